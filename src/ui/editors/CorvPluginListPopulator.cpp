/*
 * Supplies the entries of a slot's list and carries out choices on the rack. The module filler
 * finds modules by display name and, at each populate(), also brings the companion and the program
 * list in line with the slot, so refilling the list updates them too. The help entry touches no
 * module itself: for slots below numMidiMachineSlots its replacesModule() makes the list call the
 * module filler's clear(), which empties the slot.
 */
#include "ui/editors/CorvPluginListPopulator.h"

#include "model/RackSlot.h"
#include "ui/bridge/SlotModuleNames.h"
#include "ui/toolkit/CorvProgramList.h"
#include "ui/toolkit/MakerWebsite.h"

const juce::String CorvPluginListPopulatorHelp::pluginsPagePath { "/plugins" };

juce::String processorDisplayName (UiContext::Rack& rack, int slot)
{
    return SlotModuleNames::ofModuleIn (rack, slot);
}

//==============================================================================
CorvPluginListPopulatorPlugin::CorvPluginListPopulatorPlugin (const UiContext& contextToUse, int slotToFill,
                                                              juce::Component* companionToShow,
                                                              CorvProgramList* programListToFill)
    : context (contextToUse),
      slot (slotToFill),
      companion (companionToShow),
      programList (programListToFill)
{
}

int CorvPluginListPopulatorPlugin::populate (juce::StringArray& names)
{
    const auto current = processorDisplayName (context.getRack(), slot);
    int currentIndex = -1;

    for (const auto& text : SlotModuleNames::listedIn (context, slot))
    {
        // The size before the add is the entry's position, which is right only while names arrives
        // empty, as refresh() passes it. An empty slot has an empty name and matches nothing.
        if (current.isNotEmpty() && text == current)
            currentIndex = names.size();

        names.add (text);
    }

    showCompanion();

    if (programList != nullptr)
    {
        const auto module = context.getRack().getModule (slot);
        programList->refreshPrograms();
        // One program leaves nothing to choose, so the program list shows from two programs up.
        programList->setVisible (module != nullptr && module->getNumPrograms() > 1);
    }

    return currentIndex < 0 ? -1 : currentIndex;
}

void CorvPluginListPopulatorPlugin::showCompanion()
{
    if (companion == nullptr)
        return;

    const auto module = context.getRack().getModule (slot);
    companion->setVisible (module != nullptr && module->getEditorKind() != EditorKind::none);
}

juce::String CorvPluginListPopulatorPlugin::choose (CorvList&, const juce::String& text)
{
    const auto error = context.getRack().loadModule (slot, text);
    // Done whether or not the load failed, since it asks the rack what the slot now holds.
    showCompanion();

    if (programList != nullptr)
        programList->refreshPrograms();

    return error;
}

juce::String CorvPluginListPopulatorPlugin::clear (CorvList&, int)
{
    // An empty name empties the slot, as it does when choose() gets the empty text of "None".
    const auto error = context.getRack().loadModule (slot, {});

    if (companion != nullptr)
        companion->setVisible (false);

    if (programList != nullptr)
        programList->setVisible (false);

    return error;
}

//==============================================================================
CorvPluginListPopulatorHelp::CorvPluginListPopulatorHelp (const UiContext& contextToUse, int slotToHelp)
    : context (contextToUse),
      slot (slotToHelp)
{
}

juce::String CorvPluginListPopulatorHelp::helpTextOf (int slot)
{
    const auto named = rackSlotAt (slot);

    if (! named.has_value())
        return {};

    // Stays in force for the four effect slots, whose cases only break.
    const char* category = "Effects";

    switch (*named)
    {
        case RackSlot::midiMachine1:
        case RackSlot::midiMachine2:
        case RackSlot::midiMachine3:
        case RackSlot::midiMachine4:
            return "Create custom MIDI effects...";
        case RackSlot::tool:
        case RackSlot::description:
            return {};
        case RackSlot::instrument:
            category = "Instruments";
            break;
        case RackSlot::amp:
            category = "Amps";
            break;
        case RackSlot::ampCabinet:
            category = "Amp Cabinets";
            break;
        case RackSlot::reverbCabinet:
            category = "Cabinets";
            break;
        case RackSlot::reverb:
            category = "Reverbs";
            break;
        case RackSlot::instrumentEffect:
        case RackSlot::stompEffect:
        case RackSlot::ampEffect:
        case RackSlot::masterEffect:
            break;
    }

    return juce::String ("Where to get more ") + category + " ?";
}

int CorvPluginListPopulatorHelp::populate (juce::StringArray& names)
{
    const auto text = helpTextOf (slot);

    // A slot without a text adds nothing and so counts 0 entries in the list.
    if (text.isNotEmpty())
        names.add (text);

    // The help entry never stands for the slot's module.
    return -1;
}

juce::String CorvPluginListPopulatorHelp::choose (CorvList&, const juce::String& text)
{
    // "None" arrives here as an empty text and must open no page.
    if (slot >= numMidiMachineSlots && text.isNotEmpty())
    {
        const auto address = MakerWebsite::addressOf (makerWebHost + pluginsPagePath);

        // An empty address ends the test before the launcher is asked.
        if (address.isEmpty() || ! context.getLauncher().openWebPage (juce::URL (address)))
            return MakerWebsite::describeOpenFailure (makerWebHost + pluginsPagePath);
    }

    return {};
}

bool CorvPluginListPopulatorHelp::replacesModule() const
{
    return slot < numMidiMachineSlots;
}
