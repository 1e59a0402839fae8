#pragma once

// The rack's slots, named as patch documents key them: the four MIDI machines ("midimachine1" to
// "midimachine4"), the "tool", the "instrument" and its effect, the guitar chain ("stomp-effect",
// "amp", "amp-effect", "amp-cabinet"), the "master-effect", the "reverb-cabinet", the "reverb",
// and the patch's description module, which the player never processes. The player, the rack's
// patch reader and writer, the share codes and the UI all name a slot through this type, and the
// counts below are the only ones there are.
//
// A slot's number is its index in the player's slot array and the number the module lists, the
// editors, share codes and the renderer's --slot use; the numbers are written out and none may
// change. Code that indexes an array or takes a number from outside converts at that place
// (slotIndex(), rackSlotAt()).
//
// Plain values: any thread.

#include <optional>

enum class RackSlot : int
{
    midiMachine1 = 0,
    midiMachine2 = 1,
    midiMachine3 = 2,
    midiMachine4 = 3,
    tool = 4,
    instrument = 5,
    instrumentEffect = 6,
    stompEffect = 7,
    amp = 8,
    ampEffect = 9,
    ampCabinet = 10,
    masterEffect = 11,
    reverbCabinet = 12,
    reverb = 13,
    description = 14 // the patch's description: never processed
};

/** The slot's number: its index in arrays of slots. */
constexpr int slotIndex (RackSlot slot) noexcept
{
    return static_cast<int> (slot);
}

/** Every slot, the description's included: numbers 0 to numRackSlots - 1. */
inline constexpr int numRackSlots = slotIndex (RackSlot::description) + 1;

/** The slots that hold rack modules, every slot before the description: 0 to numProcessedSlots - 1. */
inline constexpr int numProcessedSlots = slotIndex (RackSlot::description);

/** The MIDI machine slots: 0 to numMidiMachineSlots - 1. */
inline constexpr int numMidiMachineSlots = slotIndex (RackSlot::midiMachine4) + 1;

/** The slot a number names; nothing for a number outside 0 to numRackSlots - 1. */
constexpr std::optional<RackSlot> rackSlotAt (int index) noexcept
{
    if (index < 0 || index >= numRackSlots)
        return std::nullopt;

    return static_cast<RackSlot> (index);
}
