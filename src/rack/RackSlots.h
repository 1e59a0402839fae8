#pragma once

// The fourteen processed rack slots as patch documents and the command line name them: each
// slot's key, its number in the player, the catalogue list its module is chosen from, and the form
// in which a patch document stores the slot's module.
//
// Plain data; any thread.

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

inline constexpr int numProcessedSlots = 14;

inline constexpr std::array<RackSlotInfo, numProcessedSlots> table { {
    { "midimachine1", 0, List::midiMachines, Form::plain },
    { "midimachine2", 1, List::midiMachines, Form::plain },
    { "midimachine3", 2, List::midiMachines, Form::plain },
    { "midimachine4", 3, List::midiMachines, Form::plain },
    { "tool", 4, List::tools, Form::plain },
    { "instrument", 5, List::instruments, Form::pair },
    { "instrument-effect", 6, List::effects, Form::pair },
    { "stomp-effect", 7, List::effects, Form::pair },
    { "amp", 8, List::effects, Form::pair },
    { "amp-effect", 9, List::effects, Form::pair },
    { "amp-cabinet", 10, List::cabinets, Form::nameOnly },
    { "master-effect", 11, List::effects, Form::pair },
    { "reverb-cabinet", 12, List::cabinets, Form::nameOnly },
    { "reverb", 13, List::reverbs, Form::plain },
} };

/** The slot of a key, or null for a key that names none (compared exactly). */
inline const RackSlotInfo* find (const juce::String& key)
{
    for (const auto& info : table)
        if (key == info.key)
            return &info;

    return nullptr;
}

/** The list a slot chooses from; slots outside the table choose instruments. */
inline List listOfSlot (int slot)
{
    return slot >= 0 && slot < numProcessedSlots ? table[(size_t) slot].list : List::instruments;
}
} // namespace RackSlots
