/*
 * Checks the bank name stored in a patch against the display names in the instrument list.
 */
#include "rack/MissingInstrument.h"

#include "rack/PatchSlots.h"
#include "rack/PluginDisplayName.h"
#include "rack/RackSlots.h"

juce::String findMissingInstrument (const juce::ValueTree& patchTree, const ModuleList& instruments)
{
    const auto* slot = RackSlots::find ("instrument");

    if (slot == nullptr)
        return {};

    const auto name = PatchSlots::read (patchTree, *slot).name;

    // The length test drops a name that is nothing but the suffix, 6 characters with no bank in
    // front.
    if (! name.endsWith (sfzBankSuffix) || name.length() == (int) juce::String (sfzBankSuffix).length())
        return {};

    for (const auto& description : instruments.getTypes())
        if (pluginDisplayName (description) == name)
            return {};

    return name;
}
