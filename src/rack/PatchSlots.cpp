#include "rack/PatchSlots.h"

#include "rack/ModuleStateText.h"
#include "rack/PatchTreeValues.h"
#include "rack/PluginDisplayName.h"
#include "rack/hosted/ExternalProcessor.h"

namespace PatchSlots
{
juce::String displayNameOf (VSTHostProcessor& module)
{
    juce::PluginDescription description;
    module.fillPluginDescription (description);
    return pluginDisplayName (description);
}

juce::String stateTextOf (VSTHostProcessor& module)
{
    juce::MemoryBlock state;
    module.getState (state);
    return state.isEmpty() ? juce::String() : ModuleStateText::encode (state);
}

void writeSlot (juce::ValueTree& tree, const RackSlotInfo& info, VSTHostProcessor* module)
{
    const juce::String key (info.key);
    const auto name = module != nullptr ? displayNameOf (*module) : juce::String();

    switch (info.form)
    {
        case PatchSlotForm::nameOnly:
            setPatchValue (tree, key, name);
            break;

        case PatchSlotForm::plain:
            setPatchValue (tree, key, name);
            setPatchValue (tree, key + "-state", module != nullptr ? stateTextOf (*module) : juce::String());
            break;

        case PatchSlotForm::pair:
        {
            const bool writeBoth = module == nullptr || dynamic_cast<ExternalProcessor*> (module) == nullptr;
            setPatchValuePair (tree, key, name, writeBoth);
            setPatchValuePair (tree, key + "-state", module != nullptr ? stateTextOf (*module) : juce::String(),
                               writeBoth);
            break;
        }
    }
}

void write (juce::ValueTree& tree, const ModuleOfSlot& moduleOfSlot)
{
    for (const int slot : writingOrder)
    {
        const auto module = moduleOfSlot (slot);
        writeSlot (tree, RackSlots::table[(size_t) slot], module.get());
    }
}

StoredModule read (const juce::ValueTree& tree, const RackSlotInfo& info)
{
    const juce::String key (info.key);

    if (info.form == PatchSlotForm::pair)
        return { readTreeValueByKey (tree, key), readTreeValueByKey (tree, key + "-state") };

    return { readTreeValue (tree, key), readTreeValue (tree, key + "-state") };
}
} // namespace PatchSlots
