#include "engine/CurrentPatch.h"

#include "engine/HostStateName.h"

CurrentPatch::CurrentPatch (const PatchLibrary& patchLibrary, InterfaceObservers& toTell, RestoreFunction restore,
                            ChooseFunction chooseFunction, LogFunction logFunction)
    : patches (patchLibrary),
      observers (toTell),
      restoreDocument (std::move (restore)),
      choose (std::move (chooseFunction)),
      log (std::move (logFunction))
{
}

bool CurrentPatch::load (const juce::String& patchName, juce::String& errorText)
{
    if (! loadWithoutChoosing (patchName, errorText))
        return false;

    choose (patchName);
    return true;
}

bool CurrentPatch::loadWithoutChoosing (const juce::String& patchName, juce::String& errorText)
{
    log ("Load Patch: " + patchName);

    juce::String problem;
    const auto document = patches.read (patchName, problem);

    if (document == nullptr)
    {
        errorText = "Could not read patch " + patchName + (problem.isNotEmpty() ? ": " + problem : juce::String());
        log ("Error: " + errorText);
        return false;
    }

    name = patchName;
    return restore (*document, errorText);
}

bool CurrentPatch::restore (const juce::XmlElement& document, juce::String& errorText)
{
    if (! restoreDocument (document, errorText))
        return false;

    observers.patchChanged();
    return true;
}

bool CurrentPatch::restoreHostState (const juce::XmlElement& state, juce::String& errorText)
{
    auto document = state;
    const auto previousName = std::exchange (name, HostStateName::take (document));

    if (restore (document, errorText))
        return true;

    name = previousName;
    return false;
}

void CurrentPatch::adopt (const juce::String& patchName)
{
    name = patchName;
    choose (patchName);
    observers.patchChanged();
}
