#include "engine/StandaloneLocator.h"

#include "rack/scanner/ScannerChild.h"
#include "rack/settings/SettingsKeys.h"

StandaloneLocator::StandaloneLocator (juce::PropertySet& settingsToUse, Check checkToUse, juce::File itselfToUse)
    : settings (settingsToUse),
      check (checkToUse ? std::move (checkToUse) : Check ([] (const juce::String& path) {
          return ScannerChild::isValidStandaloneExecutable (path);
      })),
      itself (std::move (itselfToUse))
{
}

bool StandaloneLocator::getStandalonePath (juce::String& path) const
{
    // The standalone edition is the program that asks: no need to find or to check it.
    if (itself != juce::File())
    {
        path = itself.getFullPathName();
        return true;
    }

    const auto stored = settings.getValue (SettingsKeys::standalonePath);

    if (stored.isEmpty() || ! check (stored))
        return false;

    path = stored;
    return true;
}

bool StandaloneLocator::acceptChosen (const juce::File& chosen, juce::String& path)
{
    if (chosen == juce::File() || ! chosen.existsAsFile())
        return false;

    const auto chosenPath = chosen.getFullPathName();

    if (! check (chosenPath))
        return false;

    settings.setValue (SettingsKeys::standalonePath, chosenPath);
    path = chosenPath;
    return true;
}
