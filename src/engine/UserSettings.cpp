#include "engine/UserSettings.h"

#include "engine/PatchLibrary.h"
#include "engine/ProcessValues.h"
#include "platform/FileLock.h"
#include "rack/settings/SettingsKeys.h"
#include "rack/settings/SettingsOptions.h"
#include "rack/settings/SettingsValues.h"

namespace
{
constexpr const char* unreadableSuffix = ".unreadable";
constexpr const char* lockSuffix = ".lock";
constexpr int mostUnreadableCopies = 100;

/** "<file>.unreadable", or "<file> 2.unreadable" and so on when that is taken. */
juce::File unreadableSibling (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    auto candidate = folder.getChildFile (file.getFileName() + unreadableSuffix);

    for (int n = 2; candidate.exists() && n <= mostUnreadableCopies; ++n)
        candidate = folder.getChildFile (file.getFileName() + " " + juce::String (n) + unreadableSuffix);

    return candidate.exists() ? juce::File() : candidate;
}
} // namespace

UserSettings::UserSettings (const juce::String& productName)
{
    const auto file = getSettingsFile (productName);
    file.getParentDirectory().createDirectory();

    // A file JUCE's properties file could not survive never reaches it: it goes aside first.
    if (const auto problem = findProblemInSettingsFile (file); problem.isNotEmpty())
        setAsideUnreadableFile (file, problem);

    settings = makeSettingsOptions (productName, ! saveRefused);

    if (! saveRefused)
    {
        // (A folder in the file's place is no file to keep: the saves fail and say so.)
        if (! getProperties().isValidFile() && file.existsAsFile())
            setAsideUnreadableFile (file, {});
        else if (const auto problem = findProblemInSettings (getProperties()); problem.isNotEmpty())
            setAsideUnreadableFile (file, problem);

        // What was read from a file that went aside, or could not, is dropped (nothing that
        // needs saving).
        if (unreadableFile != juce::File() || saveRefused)
        {
            getProperties().clear();
            getProperties().setNeedsToBeSaved (false);
        }
    }

    savedValues = getProperties().getAllProperties();
    removeRefusedValues();
}

UserSettings::~UserSettings()
{
    if (getProperties().needsToBeSaved())
        save();

    // The properties object would write the whole of this instance's copy over the file when it
    // goes: whatever is left unsaved has been tried above.
    getProperties().setNeedsToBeSaved (false);
}

void UserSettings::setAsideUnreadableFile (const juce::File& file, const juce::String& reason)
{
    const auto aside = unreadableSibling (file);
    const auto why = reason.isNotEmpty() ? " (" + reason + ")" : juce::String();

    if (aside != juce::File() && file.moveFileTo (aside))
    {
        unreadableFile = aside;

        logLines.add ("Warning: the settings file " + file.getFullPathName() + " could not be read" + why
                      + ": it is kept as " + aside.getFullPathName() + ", and the settings start from their defaults");
        notices.add ("The settings file could not be read. It is kept as " + aside.getFullPathName()
                     + "; the settings start from their defaults.");
        return;
    }

    // Never write over a file the user may still want back.
    saveRefused = true;
    logLines.add ("Error: the settings file " + file.getFullPathName() + " could not be read" + why
                  + " and could not be set aside: the settings start from their defaults and are not saved");
    notices.add ("The settings file " + file.getFullPathName()
                 + " could not be read; the settings start from their defaults and are not saved over it.");
}

void UserSettings::removeRefusedValues()
{
    auto& properties = getProperties();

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

    if (patch.isNotEmpty() && ! PatchLibrary::isValidName (patch))
    {
        properties.removeValue (SettingsKeys::patch);
        logLines.add ("Warning: setting " + juce::String (SettingsKeys::patch) + " is \"" + patch
                      + "\", not a patch name: using the default patch");
    }
}

juce::PropertiesFile& UserSettings::getProperties() const
{
    return *settings->getUserSettings();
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
    if (saveRefused)
        return false;

    auto& memory = getProperties();
    const auto file = memory.getFile();

    // Overlapping instances take turns; one that cannot get the lock in time still saves.
    FileLock lock (file.getSiblingFile (file.getFileName() + lockSuffix));
    lock.lock (saveLockTimeoutMs);

    const auto current = memory.getAllProperties();

    // The file as it is now, with this instance's changes on top. A file that has become
    // unreadable since is replaced by this instance's whole copy; so is one the XML checks refuse
    // (its document, or a name or value in it), which JUCE's parser must not be given.
    bool written = false;

    if (findProblemInSettingsFile (file).isNotEmpty())
    {
        written = writeSettingsFile (file, current);
    }
    else
    {
        juce::PropertiesFile disk (file, settings->getStorageParameters());

        if (disk.isValidFile() && findProblemInSettings (disk).isEmpty())
        {
            for (const auto& key : current.getAllKeys())
                if (! savedValues.containsKey (key) || savedValues[key] != current[key])
                    disk.setValue (key, current[key]);

            for (const auto& key : savedValues.getAllKeys())
                if (! current.containsKey (key))
                    disk.removeValue (key);
        }
        else
        {
            disk.clear();

            for (const auto& key : current.getAllKeys())
                disk.setValue (key, current[key]);
        }

        written = writeSettingsFile (file, disk.getAllProperties());
        disk.setNeedsToBeSaved (false);
    }

    if (! written)
        return false;

    savedValues = current;
    memory.setNeedsToBeSaved (false);
    return true;
}

juce::StringArray UserSettings::takeLogLines()
{
    auto lines = std::move (logLines);
    logLines.clear();
    return lines;
}
