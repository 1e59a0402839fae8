#include "rack/SettingsOptions.h"

#include "platform/UserConfigFolder.h"

namespace
{
// A change is never saved by a timer: the file is written only when someone saves it.
constexpr int millisecondsBeforeSaving = -1;
} // namespace

std::unique_ptr<juce::ApplicationProperties> makeSettingsOptions (const juce::String& applicationName)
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

    auto settings = std::make_unique<juce::ApplicationProperties>();
    settings->setStorageParameters (options);

    // With an absolute folder the system-wide file would be this same file: read nothing back
    // from it.
    settings->getUserSettings()->setFallbackPropertySet (nullptr);

    return settings;
}
