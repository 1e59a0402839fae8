// The rack's slots keep the numbers the module lists, share codes and the renderer's --slot use,
// each under its key in a patch document; a number outside the rack names no slot.

#include "model/RackSlot.h"
#include "rack/RackSlots.h"

#include <gtest/gtest.h>

#include <iterator>
#include <tuple>

TEST (RackSlot, EverySlotKeepsItsNumberAndItsKey)
{
    const std::tuple<RackSlot, int, const char*> table[] = {
        { RackSlot::midiMachine1, 0, "midimachine1" },
        { RackSlot::midiMachine2, 1, "midimachine2" },
        { RackSlot::midiMachine3, 2, "midimachine3" },
        { RackSlot::midiMachine4, 3, "midimachine4" },
        { RackSlot::tool, 4, "tool" },
        { RackSlot::instrument, 5, "instrument" },
        { RackSlot::instrumentEffect, 6, "instrument-effect" },
        { RackSlot::stompEffect, 7, "stomp-effect" },
        { RackSlot::amp, 8, "amp" },
        { RackSlot::ampEffect, 9, "amp-effect" },
        { RackSlot::ampCabinet, 10, "amp-cabinet" },
        { RackSlot::masterEffect, 11, "master-effect" },
        { RackSlot::reverbCabinet, 12, "reverb-cabinet" },
        { RackSlot::reverb, 13, "reverb" },
        { RackSlot::description, 14, nullptr },
    };

    EXPECT_EQ (std::size (table), (size_t) numRackSlots);
    EXPECT_EQ (numProcessedSlots, 14);
    EXPECT_EQ (numMidiMachineSlots, 4);

    for (const auto& [slot, number, key] : table)
    {
        EXPECT_EQ (slotIndex (slot), number);
        EXPECT_EQ (rackSlotAt (number), slot) << number;

        if (key != nullptr)
        {
            ASSERT_NE (RackSlots::find (key), nullptr) << key;
            EXPECT_EQ (RackSlots::find (key)->slot, number) << key;
        }
    }
}

TEST (RackSlot, ANumberOutsideTheRackNamesNoSlot)
{
    for (const int number : { -1, 15, 16, 1000 })
        EXPECT_FALSE (rackSlotAt (number).has_value()) << number;
}
