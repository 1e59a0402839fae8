#include "ui/bridge/SlotModuleNames.h"

#include "model/RackSlot.h"
#include "rack/ModuleCatalogue.h"
#include "rack/PluginDisplayName.h"
#include "rack/RackSlots.h"

namespace SlotModuleNames
{
bool isListedIn (const juce::String& name, int slot)
{
    return RackSlots::offers (slot, name);
}

juce::StringArray listedIn (const UiContext& context, int slot)
{
    juce::StringArray names;

    if (slot < 0 || slot >= numProcessedSlots)
        return names;

    for (const auto& description : context.getCatalogue().getList (RackSlots::listOfSlot (slot)).getTypes())
        if (isListedIn (description.name, slot))
            names.add (pluginDisplayName (description));

    return names;
}

juce::String ofModuleIn (UiContext::Rack& rack, int slot)
{
    const auto module = rack.getModule (slot);

    if (module == nullptr)
        return {};

    juce::PluginDescription description;
    module->fillPluginDescription (description);
    return pluginDisplayName (description);
}

juce::String titleOf (VSTHostProcessor& module)
{
    juce::PluginDescription description;
    module.fillPluginDescription (description);

    if (const auto withIdentifier = pluginNameWithIdentifier (description);
        withIdentifier.isNotEmpty() && description.descriptiveName == withIdentifier)
        return withIdentifier;

    return module.getName();
}

juce::String slotTitle (int slot)
{
    const auto rackSlot = rackSlotAt (slot);

    if (! rackSlot.has_value())
        return {};

    switch (*rackSlot)
    {
        case RackSlot::midiMachine1:
        case RackSlot::midiMachine2:
        case RackSlot::midiMachine3:
        case RackSlot::midiMachine4:
            return "MIDI Machine " + juce::String (slot - slotIndex (RackSlot::midiMachine1) + 1);
        case RackSlot::tool:
            return "Tool";
        case RackSlot::instrument:
            return "Instrument";
        case RackSlot::instrumentEffect:
            return "Instrument FX";
        case RackSlot::stompEffect:
            return "Deep FX";
        case RackSlot::amp:
            return "Amp";
        case RackSlot::ampEffect:
            return "Amp FX";
        case RackSlot::ampCabinet:
            return "Amp Cabinet";
        case RackSlot::masterEffect:
            return "Master FX";
        case RackSlot::reverbCabinet:
            return "Master Cabinet";
        case RackSlot::reverb:
            return "Reverb";
        case RackSlot::description:
            return "Description";
    }

    return {};
}
} // namespace SlotModuleNames
