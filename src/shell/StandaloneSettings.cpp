#include "shell/StandaloneSettings.h"

#include "model/SafeXml.h"
#include "platform/UserConfigFolder.h"

namespace StandaloneSettings
{
juce::File getFile (const juce::String& productName)
{
    return getMakerFolder().getChildFile (productName + " Standalone.settings");
}

std::unique_ptr<SettingsFile> open (const juce::String& productName)
{
    auto settings = std::make_unique<SettingsFile> (getFile (productName), SettingsFile::Reading::readTheFile);
    auto& values = settings->getAllProperties();

    if (const auto setUp = values[audioSetupKey]; setUp.isNotEmpty())
    {
        // As JUCE's window writes it: the element on one line, without a declaration.
        juce::String problem;

        if (const auto tree = SafeXml::parse (setUp, problem))
            values.set (audioSetupKey, tree->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        else
            values.remove (juce::StringRef (audioSetupKey));
    }

    settings->saveChangesAfter (millisecondsBeforeSaving);
    return settings;
}

bool hearInputUnlessChosen (juce::PropertySet& settings)
{
    if (settings.containsKey (shouldMuteInputKey))
        return false;

    settings.setValue (shouldMuteInputKey, false);
    return true;
}
} // namespace StandaloneSettings
