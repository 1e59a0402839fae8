#pragma once

// The fourteen processed rack slots as patch documents and the command line name them: each
// slot's key, its number in the player, and the catalogue list its module is chosen from.
//
// Plain data; any thread.

#include "rack/ModuleCatalogue.h"

#include <array>

struct RackSlotInfo
{
    const char* key;
    int slot;
    ModuleCatalogue::List list;
};

namespace RackSlots
{
using List = ModuleCatalogue::List;

inline constexpr int numProcessedSlots = 14;

inline constexpr std::array<RackSlotInfo, numProcessedSlots> table { {
    { "midimachine1", 0, List::midiMachines },
    { "midimachine2", 1, List::midiMachines },
    { "midimachine3", 2, List::midiMachines },
    { "midimachine4", 3, List::midiMachines },
    { "tool", 4, List::tools },
    { "instrument", 5, List::instruments },
    { "instrument-effect", 6, List::effects },
    { "stomp-effect", 7, List::effects },
    { "amp", 8, List::effects },
    { "amp-effect", 9, List::effects },
    { "amp-cabinet", 10, List::cabinets },
    { "master-effect", 11, List::effects },
    { "reverb-cabinet", 12, List::cabinets },
    { "reverb", 13, List::reverbs },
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
