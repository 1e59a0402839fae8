#include "shell/StandaloneSettings.h"

#include "model/SafeXml.h"
#include "platform/UserConfigFolder.h"

namespace StandaloneSettings
{
juce::File getFile (const juce::String& productName)
{
    return getMakerFolder().getChildFile (productName + " Standalone.settings");
}

std::unique_ptr<SettingsFile> open (const juce::String& productName, juce::StringArray& logLines)
{
    const auto file = getFile (productName);
    auto settings = std::make_unique<SettingsFile> (file, SettingsFile::Reading::readTheFile);

    if (const auto problem = settings->getReadProblem(); problem.isNotEmpty())
    {
        const auto start =
            "the Standalone's settings file " + file.getFullPathName() + " could not be read (" + problem + ")";

        if (const auto aside = setUnreadableFileAside (file); aside != juce::File())
        {
            logLines.add ("Warning: " + start + ": it is kept as " + aside.getFullPathName()
                          + ", and the Standalone's settings start from their defaults");
        }
        else
        {
            settings->refuseSaves();
            logLines.add ("Error: " + start + " and could not be set aside: the Standalone's settings start from "
                          + "their defaults and are not saved over it");
        }
    }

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
