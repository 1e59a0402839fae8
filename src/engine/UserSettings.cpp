#include "engine/UserSettings.h"

#include "engine/ProcessValues.h"
#include "rack/SettingsKeys.h"
#include "rack/SettingsOptions.h"

UserSettings::UserSettings (const juce::String& productName)
    : settings (makeSettingsOptions (productName, &openingProblem))
{
    getBaseFolder().createDirectory();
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

juce::String UserSettings::takeStartupPatch (const juce::String& defaultName)
{
    auto& properties = getProperties();
    auto patch = properties.getValue (SettingsKeys::patch);

    if (patch.isEmpty())
        patch = defaultName;

    properties.setValue (SettingsKeys::patch, juce::String());
    properties.save();
    properties.setValue (SettingsKeys::patch, patch);
    return patch;
}

void UserSettings::save()
{
    getProperties().save();
}
