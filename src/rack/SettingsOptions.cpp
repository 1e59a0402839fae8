#include "rack/SettingsOptions.h"

#include "model/SafeXml.h"
#include "platform/UserConfigFolder.h"

namespace
{
// A change is never saved by a timer: the file is written only when someone saves it.
constexpr int millisecondsBeforeSaving = -1;

// Appended to the name of a settings file that is not read.
constexpr const char* unreadableSuffix = ".unreadable";

/** Why one of the values may not go to the XML parser (which saving sends every value to), or
    one of the names cannot be written back as it is (JUCE's binary forms hold any bytes), or
    empty. */
juce::String findProblemInValues (juce::PropertiesFile& properties)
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

/** Moves the file to a free name beside it; a file that cannot be moved (a read-only folder)
    stays where it is, unread: the options then name a file of their own that nothing holds, and
    save nothing. Says what happened, for the log. */
juce::String keepAside (const juce::File& file, juce::PropertiesFile::Options& options)
{
    auto aside = file.getSiblingFile (file.getFileName() + unreadableSuffix);

    if (aside.exists())
        aside = aside.getNonexistentSibling (false);

    if (file.moveFileTo (aside))
        return "it is kept as " + aside.getFullPathName();

    options.filenameSuffix << unreadableSuffix << ".unused";
    options.doNotSave = true;
    return "it could not be moved aside, so nothing is saved this time";
}
} // namespace

std::unique_ptr<juce::ApplicationProperties> makeSettingsOptions (const juce::String& applicationName,
                                                                  juce::String* refusal)
{
    if (refusal != nullptr)
        refusal->clear();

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

    // JUCE's properties file parses its file as soon as it is opened, and parses every value
    // again as XML when it saves: a file whose document, or one of whose values, its parser cannot
    // survive goes aside, so the user still has it and the next start is not refused again.
    const auto file = options.getDefaultFile();
    auto settings = std::make_unique<juce::ApplicationProperties>();
    auto problem = SafeXml::findProblem (file);

    if (problem.isEmpty())
    {
        settings->setStorageParameters (options);
        problem = findProblemInValues (*settings->getUserSettings());
    }

    if (problem.isNotEmpty())
    {
        const auto note = keepAside (file, options);

        // Opened again: what was read is dropped unsaved.
        settings->closeFiles();
        settings->setStorageParameters (options);

        if (refusal != nullptr)
            *refusal = "The settings file " + file.getFullPathName() + " was not read (" + problem + "): " + note
                       + "; the settings start from their defaults";
    }

    // With an absolute folder the system-wide file would be this same file: read nothing back
    // from it.
    settings->getUserSettings()->setFallbackPropertySet (nullptr);

    return settings;
}
