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
    if (module == nullptr)
    {
        writeStored (tree, info, {}, true);
        return;
    }

    // A hosted plug-in leaves the "-32" entries to the builds that read them.
    const bool writeBoth = dynamic_cast<ExternalProcessor*> (module) == nullptr;
    const bool keepsState = info.form != PatchSlotForm::nameOnly;
    writeStored (tree, info, { displayNameOf (*module), keepsState ? stateTextOf (*module) : juce::String() },
                 writeBoth);
}

void writeStored (juce::ValueTree& tree, const RackSlotInfo& info, const StoredModule& stored, bool writeBoth)
{
    const juce::String key (info.key);

    switch (info.form)
    {
        case PatchSlotForm::nameOnly:
            setPatchValue (tree, key, stored.name);
            break;

        case PatchSlotForm::plain:
            setPatchValue (tree, key, stored.name);
            setPatchValue (tree, key + "-state", stored.stateText);
            break;

        case PatchSlotForm::pair:
            setPatchValuePair (tree, key, stored.name, writeBoth);
            setPatchValuePair (tree, key + "-state", stored.stateText, writeBoth);
            break;
    }
}

void write (juce::ValueTree& tree, const ModuleOfSlot& moduleOfSlot)
{
    for (const auto slot : writingOrder)
    {
        const auto module = moduleOfSlot (slotIndex (slot));
        writeSlot (tree, RackSlots::table[(size_t) slotIndex (slot)], module.get());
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
