#include "rack/settings/SettingsOptions.h"

#include "platform/UserConfigFolder.h"

juce::File getSettingsFile (const juce::String& applicationName)
{
    return getMakerFolder().getChildFile (applicationName + ".settings");
}

std::unique_ptr<SettingsFile> makeSettingsOptions (const juce::String& applicationName, SettingsFile::Reading reading)
{
    return std::make_unique<SettingsFile> (getSettingsFile (applicationName), reading);
}
