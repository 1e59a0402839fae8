#include "shell/StandaloneSettings.h"

#include "platform/UserConfigFolder.h"

namespace StandaloneSettings
{
juce::PropertiesFile::Options makeOptions (const juce::String& productName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName + " Standalone";
    options.filenameSuffix = "settings";

    // An absolute folder: JUCE would otherwise take the name as a child of the home folder.
    options.folderName = getMakerFolder().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

bool hearInputUnlessChosen (juce::PropertySet& settings)
{
    if (settings.containsKey (shouldMuteInputKey))
        return false;

    settings.setValue (shouldMuteInputKey, false);
    return true;
}
} // namespace StandaloneSettings
