#include "engine/HostStateName.h"

#include "engine/PatchLibrary.h"
#include "rack/PatchKeys.h"

void HostStateName::write (juce::XmlElement& state, const juce::String& patchName)
{
    if (patchName.isEmpty())
        state.removeAttribute (PatchKeys::stateName);
    else
        state.setAttribute (PatchKeys::stateName, patchName);
}

juce::String HostStateName::take (juce::XmlElement& state)
{
    const auto name = state.getStringAttribute (PatchKeys::stateName);
    state.removeAttribute (PatchKeys::stateName);
    return isValid (name) ? name : juce::String();
}

bool HostStateName::isValid (const juce::String& name)
{
    if (name.isEmpty() || name.length() > maxLength)
        return false;

    for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
        if (! PatchLibrary::isValidName (part))
            return false;

    return true;
}
