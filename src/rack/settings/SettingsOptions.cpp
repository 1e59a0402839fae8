#include "rack/settings/SettingsOptions.h"

#include "model/SafeXml.h"
#include "model/UserFile.h"
#include "platform/UserConfigFolder.h"
#include "platform/WholeFile.h"

namespace
{
// A change is never saved by a timer: the file is written only when someone saves it.
constexpr int millisecondsBeforeSaving = -1;

// Far more values than the program keeps; a file of many more would take JUCE's properties
// file minutes to read (each value it reads is looked for among those it holds).
constexpr int maxSettingsValues = 2000;

// Appended to the suffix of a file that is opened instead of the settings file, never read.
constexpr const char* unreadSuffix = ".unread";

juce::PropertiesFile::Options makeOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "settings";

    // JUCE puts a Linux properties file in the home folder's child of this name; an absolute
    // path places it in the user configuration folder instead.
    options.folderName = getMakerFolder().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = millisecondsBeforeSaving;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
} // namespace

juce::File getSettingsFile (const juce::String& applicationName)
{
    return makeOptions (applicationName).getDefaultFile();
}

std::unique_ptr<juce::ApplicationProperties> makeSettingsOptions (const juce::String& applicationName, bool readTheFile)
{
    auto options = makeOptions (applicationName);

    if (! readTheFile)
    {
        options.filenameSuffix << unreadSuffix;
        options.doNotSave = true;
    }

    auto settings = std::make_unique<juce::ApplicationProperties>();
    settings->setStorageParameters (options);

    // With an absolute folder the system-wide file would be this same file: read nothing back
    // from it.
    settings->getUserSettings()->setFallbackPropertySet (nullptr);

    return settings;
}

juce::String findProblemInSettingsFile (const juce::File& file)
{
    // A folder in the file's place is not the program's to move: the saves fail and say so.
    if (file.isDirectory())
        return {};

    if (auto problem = SafeXml::findProblem (file); problem.isNotEmpty())
        return problem;

    // JUCE writes each value's element on one line as it reads it. (The checks above let the
    // parser have the file.)
    if (const auto document = juce::parseXML (file))
    {
        if (auto problem = SafeXml::findProblemInTree (*document); problem.isNotEmpty())
            return problem;

        // JUCE's properties file looks through the values it holds for each one it reads.
        if (document->getNumChildElements() > maxSettingsValues)
            return "it holds more than " + juce::String (maxSettingsValues) + " values";
    }

    // JUCE's binary forms: a magic number, then (compressed or not) the count of values.
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    const auto magic = in.readInt();
    int count = 0;

    if (magic == (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'))
    {
        count = in.readInt();
    }
    else if (magic == (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'))
    {
        juce::SubregionStream compressed (&in, 4, -1, false);
        juce::GZIPDecompressorInputStream values (compressed);
        count = values.readInt();
    }

    return count < 0 || count > maxSettingsValues ? "it announces " + juce::String (count) + " values" : juce::String();
}

bool writeSettingsFile (const juce::File& file, const juce::StringPairArray& values)
{
    // A settings file that is a link keeps it: the new file replaces the link's target.
    const auto target = UserFile::resolveLinks (file);

    // (JUCE's move of the finished file would copy it into a folder in the file's place.)
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;

    // The names JUCE's properties file reads back.
    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < values.size(); ++i)
    {
        const auto& key = values.getAllKeys()[i];

        if (key.isEmpty())
            continue;

        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", key);
        value->setAttribute ("val", values.getAllValues()[i]);
    }

    return WholeFile::writeText (target, document.toString());
}

juce::String findProblemInSettings (juce::PropertiesFile& properties)
{
    const auto& values = properties.getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        if (const auto problem = SafeXml::findProblem (values.getAllKeys()[i]); problem.isNotEmpty())
            return "the name of its value " + juce::String (i + 1) + ": " + problem;

        if (const auto problem = SafeXml::findProblem (values.getAllValues()[i]); problem.isNotEmpty())
            return "its value \"" + values.getAllKeys()[i] + "\": " + problem;
    }

    return {};
}
