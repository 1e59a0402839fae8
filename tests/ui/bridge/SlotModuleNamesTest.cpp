// The slot a module's window names after the module: each rack slot by a title of its own, the
// amp group's slots as their rows and lists tell them apart.

#include "ui/bridge/SlotModuleNames.h"
#include "model/RackSlot.h"

#include <gtest/gtest.h>

TEST (SlotModuleNames, EverySlotHasATitleOfItsOwn)
{
    juce::StringArray titles;

    for (int slot = 0; slot < numRackSlots; ++slot)
    {
        const auto title = SlotModuleNames::slotTitle (slot);
        EXPECT_TRUE (title.isNotEmpty()) << slot;
        EXPECT_FALSE (titles.contains (title)) << slot << ": " << title;
        titles.add (title);
    }

    EXPECT_EQ (SlotModuleNames::slotTitle (slotIndex (RackSlot::stompEffect)), "Deep FX");
    EXPECT_EQ (SlotModuleNames::slotTitle (slotIndex (RackSlot::amp)), "Amp");
    EXPECT_EQ (SlotModuleNames::slotTitle (slotIndex (RackSlot::ampEffect)), "Amp FX");
    EXPECT_EQ (SlotModuleNames::slotTitle (slotIndex (RackSlot::midiMachine2)), "MIDI Machine 2");
    EXPECT_EQ (SlotModuleNames::slotTitle (-1), "");
    EXPECT_EQ (SlotModuleNames::slotTitle (numRackSlots), "");
}
