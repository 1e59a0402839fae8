#pragma once

// The fourteen processed rack slots as patch documents and the command line name them: each
// slot's key, its number in the player, the catalogue list its module is chosen from, and the form
// in which a patch document stores the slot's module.
//
// Plain data; any thread.

#include "model/RackSlot.h"
#include "rack/ModuleCatalogue.h"

#include <array>

/** How a patch document stores a slot's module under the slot's key. */
enum class PatchSlotForm
{
    plain,   // key: the module's name; key + "-state": its state text
    pair,    // key + "-64" / "-32": the name; key + "-state-64" / "-state-32": the state text
    nameOnly // key: the name; no state is written (an older document's key + "-state" is read)
};

struct RackSlotInfo
{
    const char* key;
    int slot;
    ModuleCatalogue::List list;
    PatchSlotForm form;
};

namespace RackSlots
{
using List = ModuleCatalogue::List;
using Form = PatchSlotForm;

inline constexpr std::array<RackSlotInfo, numProcessedSlots> table { {
    { "midimachine1", slotIndex (RackSlot::midiMachine1), List::midiMachines, Form::plain },
    { "midimachine2", slotIndex (RackSlot::midiMachine2), List::midiMachines, Form::plain },
    { "midimachine3", slotIndex (RackSlot::midiMachine3), List::midiMachines, Form::plain },
    { "midimachine4", slotIndex (RackSlot::midiMachine4), List::midiMachines, Form::plain },
    { "tool", slotIndex (RackSlot::tool), List::tools, Form::plain },
    { "instrument", slotIndex (RackSlot::instrument), List::instruments, Form::pair },
    { "instrument-effect", slotIndex (RackSlot::instrumentEffect), List::effects, Form::pair },
    { "stomp-effect", slotIndex (RackSlot::stompEffect), List::effects, Form::pair },
    { "amp", slotIndex (RackSlot::amp), List::effects, Form::pair },
    { "amp-effect", slotIndex (RackSlot::ampEffect), List::effects, Form::pair },
    { "amp-cabinet", slotIndex (RackSlot::ampCabinet), List::cabinets, Form::nameOnly },
    { "master-effect", slotIndex (RackSlot::masterEffect), List::effects, Form::pair },
    { "reverb-cabinet", slotIndex (RackSlot::reverbCabinet), List::cabinets, Form::nameOnly },
    { "reverb", slotIndex (RackSlot::reverb), List::reverbs, Form::plain },
} };

/** The slot of a key, or null for a key that names none (compared exactly). */
inline const RackSlotInfo* find (const juce::String& key)
{
    for (const auto& info : table)
        if (key == info.key)
            return &info;

    return nullptr;
}

/** Whether the slot's list offers the catalogue entry of this name (compared exactly): every entry
    of the list the slot chooses from, but those that belong to one slot only: "Direct" to the amp
    slot, "Varu Dorezizoz" and "Duzu Razedava ZA" to the stomp-effect slot, "Bassline only" to the
    first MIDI machine slot. */
inline bool offers (int slot, const juce::String& name)
{
    if (name == "Direct")
        return slot == slotIndex (RackSlot::amp);

    if (name == "Varu Dorezizoz" || name == "Duzu Razedava ZA")
        return slot == slotIndex (RackSlot::stompEffect);

    if (name == "Bassline only")
        return slot == slotIndex (RackSlot::midiMachine1);

    return true;
}

/** The list a slot chooses from; slots outside the table choose instruments. */
inline List listOfSlot (int slot)
{
    return slot >= 0 && slot < numProcessedSlots ? table[(size_t) slot].list : List::instruments;
}
} // namespace RackSlots
