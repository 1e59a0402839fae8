/*
 * Moves MIDI machines out of and into the player's rack slots, addressed by slot number from 0 to
 * numMidiMachineSlots - 1. takeMachine() empties a slot and hands its machine to the caller, and
 * putMachine() fills a slot or, given null, empties it. Without a player, or with a slot out of
 * range, both leave the rack alone.
 */
#include "ui/bridge/ControllerScripts.h"

#include "engine/CorvellaInterface.h"
#include "engine/TarvexEngine.h"
#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "rack/ModuleCatalogue.h"

namespace
{
bool isMidiMachineSlot (int slot) noexcept
{
    return slot >= 0 && slot < numMidiMachineSlots;
}
} // namespace

ControllerScripts::ControllerScripts (CorvellaInterface& controllerToUse)
    : controller (controllerToUse)
{
}

VSTHostProcessor::Ptr ControllerScripts::takeMachine (int slot)
{
    auto* player = controller.getPlayer();

    if (player == nullptr || ! isMidiMachineSlot (slot))
        return nullptr;

    auto& manager = player->getRackSlot (slot);
    // Fetched before the release, because the slot no longer has the machine to give afterwards.
    auto machine = manager.getInstance();

    if (manager.hasInstance())
        manager.releaseInstance();

    return machine;
}

void ControllerScripts::putMachine (int slot, VSTHostProcessor::Ptr machine)
{
    auto* player = controller.getPlayer();
    auto* engine = controller.getEngine();

    if (player == nullptr || engine == nullptr || ! isMidiMachineSlot (slot))
        return;

    auto& manager = player->getRackSlot (slot);

    if (machine == nullptr)
    {
        if (manager.hasInstance())
            manager.releaseInstance();

        return;
    }

    // The engine prepares the machine before the slot receives it, so the player is not handed an
    // unprepared one.
    engine->prepareModule (*machine);
    manager.setInstance (machine, player->bendRange.load());
}

void ControllerScripts::allNotesOff()
{
    if (auto* engine = controller.getEngine())
        engine->allNotesOff();
}

void ControllerScripts::rebuildMachineList()
{
    auto& list = controller.getCatalogue().getList (ModuleCatalogue::List::midiMachines);
    list.clear();
    controller.rebuildMidiMachineList (list);
}
