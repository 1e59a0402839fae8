#include "engine/UserSettings.h"

#include "engine/PatchLibrary.h"
#include "engine/ProcessValues.h"
#include "platform/FileLock.h"
#include "rack/settings/SettingsKeys.h"
#include "rack/settings/SettingsOptions.h"
#include "rack/settings/SettingsTexts.h"
#include "rack/settings/SettingsValues.h"

#include <climits>
#include <map>

namespace
{
constexpr const char* lockSuffix = ".lock";

// Why a save fails when the file cannot be written over, as the save reports it.
const juce::String keptText { "it could not be read and is kept as it is" };

/** Why a stored patch name names no patch file the patches folder can hold, or empty: it must
    stay inside the folder, and each of its parts must be a name the file system holds, the last
    one with the patch file's extension. */
juce::String findPatchNameProblem (const juce::String& name)
{
    if (! PatchLibrary::isListableName (name))
        return "not a patch name";

    const auto parts = juce::StringArray::fromTokens (name, "/", {});

    for (int i = 0; i < parts.size(); ++i)
    {
        const bool last = i == parts.size() - 1;
        const auto limit = last ? PatchLibrary::maxNameBytes : NAME_MAX;

        if (parts[i].getNumBytesAsUTF8() > (size_t) limit)
            return juce::String (last ? "longer than a patch name may be"
                                      : "with a folder's name longer than a folder may have")
                   + " (" + juce::String (limit) + " bytes)";
    }

    return {};
}

/** The values on disk with the changes from before to now on top: the keys now holds with another
    value than before (or that before lacked) take now's value, the keys before held and now lacks
    are removed, and every other key keeps the disk's value. Through maps: a file may hold
    thousands of values, and a look-up in a StringPairArray looks through all of them. */
juce::StringPairArray withChanges (const juce::StringPairArray& disk, const juce::StringPairArray& before,
                                   const juce::StringPairArray& now)
{
    const auto toMap = [] (const juce::StringPairArray& values) {
        std::map<juce::String, juce::String> map;

        for (int i = 0; i < values.size(); ++i)
            map[values.getAllKeys()[i]] = values.getAllValues()[i];

        return map;
    };

    auto merged = toMap (disk);
    const auto was = toMap (before);
    const auto is = toMap (now);

    for (const auto& [key, value] : is)
        if (const auto old = was.find (key); old == was.end() || old->second != value)
            merged[key] = value;

    for (const auto& entry : was)
        if (is.count (entry.first) == 0)
            merged.erase (entry.first);

    juce::StringPairArray result (false);
    result.addMap (merged);
    return result;
}
} // namespace

UserSettings::UserSettings (const juce::String& productName)
{
    const auto file = getSettingsFile (productName);
    file.getParentDirectory().createDirectory();

    // A folder in the file's place is no file to keep: the settings start from their defaults,
    // and the saves fail and say why.
    const bool folderInPlace = file.isDirectory();
    const auto reading = folderInPlace ? SettingsFile::Reading::startEmpty : SettingsFile::Reading::readTheFile;
    settings = makeSettingsOptions (productName, reading);

    if (folderInPlace)
    {
        const auto what = file.getFullPathName() + " cannot be read or saved (" + folderInPlaceReason + ")";
        logLines.add ("Error: the settings file " + what + ": the settings start from their defaults");
        notices.add ("The settings file " + what + "; the settings start from their defaults.");
        toldSaveProblem = folderInPlaceReason;
    }

    // What a file that could not be read held is not kept (nothing that needs saving).
    if (const auto problem = settings->getReadProblem(); problem.isNotEmpty())
        setAsideUnreadableFile (file, problem, Moment::opening);

    savedValues = getProperties().getAllProperties();
    removeRefusedValues();
}

UserSettings::~UserSettings()
{
    if (getProperties().needsToBeSaved())
        writeChanges();
}

bool UserSettings::setAsideUnreadableFile (const juce::File& file, const juce::String& reason, Moment moment)
{
    const auto aside = setUnreadableFileAside (file);
    const auto why = reason.isNotEmpty() ? " (" + reason + ")" : juce::String();
    const bool opening = moment == Moment::opening;

    if (aside != juce::File())
    {
        unreadableFile = aside;

        logLines.add ("Warning: the settings file " + file.getFullPathName() + " could not be read" + why
                      + ": it is kept as " + aside.getFullPathName()
                      + (opening ? ", and the settings start from their defaults"
                                 : ", and this instance's settings are saved in its place"));
        notices.add (
            "The settings file could not be read" + why + ". It is kept as " + aside.getFullPathName()
            + (opening ? "; the settings start from their defaults." : "; this instance's settings replace it."));
        return true;
    }

    // Never write over a file the user may still want back.
    saveRefused = true;
    toldSaveProblem = keptText;
    const juce::String outcome (opening ? "the settings start from their defaults and are not saved over it"
                                        : "the settings are not saved over it");
    logLines.add ("Error: the settings file " + file.getFullPathName() + " could not be read" + why
                  + " and could not be set aside: " + outcome);
    notices.add ("The settings file " + file.getFullPathName() + " could not be read" + why + "; " + outcome + ".");
    return false;
}

void UserSettings::removeRefusedValues()
{
    auto& properties = getProperties();
    const auto read = properties.getAllProperties();

    // Texts longer than their setting may hold; the numbers' reader (below) has its own limits.
    for (int i = 0; i < read.size(); ++i)
    {
        const auto& key = read.getAllKeys()[i];

        if (SettingsValues::find (key) != nullptr)
            continue;

        if (const auto problem = SettingsTexts::findProblem (key, read.getAllValues()[i]); problem.isNotEmpty())
        {
            properties.removeValue (key);
            logLines.add ("Warning: setting " + problem + ": it is not kept");
        }
    }

    for (const auto& setting : SettingsValues::numberSettings)
    {
        juce::String problem;
        SettingsValues::read (properties, setting, &problem);

        if (problem.isNotEmpty())
        {
            properties.removeValue (setting.key);
            logLines.add ("Warning: setting " + problem);
        }
    }

    const auto patch = properties.getValue (SettingsKeys::patch);

    if (const auto problem = findPatchNameProblem (patch); patch.isNotEmpty() && problem.isNotEmpty())
    {
        properties.removeValue (SettingsKeys::patch);
        logLines.add ("Warning: setting " + juce::String (SettingsKeys::patch) + " is \""
                      + SettingsTexts::shorten (patch) + "\", " + problem + ": using the default patch");
    }
}

SettingsFile& UserSettings::getProperties() const
{
    return *settings;
}

juce::File UserSettings::getBaseFolder() const
{
    return getProperties().getFile().getParentDirectory();
}

juce::File UserSettings::getUserFolder (const juce::String& name) const
{
    if (name == "Patches")
    {
        const auto path = getProperties().getValue (SettingsKeys::patchesFolder);

        if (juce::File::isAbsolutePath (path))
        {
            const juce::File folder (path);

            if (folder.exists() && ! folder.existsAsFile())
                return folder;
        }

        if (ProcessValues::bassEdition)
            return getUserFolder ("BassPatches");
    }

    const auto base = getBaseFolder();
    const auto result = name.isEmpty() ? base : base.getChildFile (name);

    if (! result.exists())
        result.createDirectory();

    return result;
}

bool UserSettings::isEulaAccepted (const juce::String& version) const
{
    return getProperties().getValue (SettingsKeys::eulaPlugin) == version;
}

void UserSettings::setEulaAccepted (const juce::String& version)
{
    getProperties().setValue (SettingsKeys::eulaPlugin, version);
}

juce::String UserSettings::getStartupPatch (const juce::String& defaultName) const
{
    const auto patch = getProperties().getValue (SettingsKeys::patch);
    return patch.isNotEmpty() ? patch : defaultName;
}

void UserSettings::setValueToSave (const juce::String& key, const juce::String& value)
{
    getProperties().setValue (key, value);
    savedValues.remove (juce::StringRef (key));
}

bool UserSettings::save()
{
    const auto written = writeChanges();

    if (written.wasOk())
        return true;

    const auto path = getProperties().getFile().getFullPathName();
    const auto problem = written.getErrorMessage();
    logLines.add ("Error: could not save the settings file " + path + ": " + problem);

    // (The user has been told already why no save can succeed.)
    if (problem != toldSaveProblem)
        notices.addIfNotAlreadyThere ("The settings could not be saved to " + path + ": " + problem + ".");
    return false;
}

juce::Result UserSettings::writeChanges()
{
    if (saveRefused)
        return juce::Result::fail (keptText);

    auto& memory = getProperties();
    const auto file = memory.getFile();

    // Overlapping instances take turns; one that cannot get the lock in time still saves.
    FileLock lock (file.getSiblingFile (file.getFileName() + lockSuffix));
    lock.lock (saveLockTimeoutMs);

    const auto current = memory.getAllProperties();

    // The file as it is now, with this instance's changes on top. A file that has become
    // unreadable since (or that the checks refuse) is set aside as one found at the opening is,
    // and replaced by this instance's whole copy.
    juce::StringPairArray disk (false);

    if (juce::String problem; readSettingsFile (file, disk, problem))
    {
        disk = withChanges (disk, savedValues, current);
    }
    else if (! file.existsAsFile() || setAsideUnreadableFile (file, problem, Moment::saving))
    {
        disk = current;
    }
    else
    {
        return juce::Result::fail (keptText);
    }

    if (const auto written = writeSettingsFile (file, disk); written.failed())
        return written;

    savedValues = current;
    memory.setNeedsToBeSaved (false);
    return juce::Result::ok();
}

juce::StringArray UserSettings::takeLogLines()
{
    auto lines = std::move (logLines);
    logLines.clear();
    return lines;
}
