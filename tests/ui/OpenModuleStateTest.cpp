// The open-module state the arrow keys walk: the selection moves one slot at a time within the
// processed slots, opening the new slot alone or beside the others.

#include "ui/toolkit/OpenModuleState.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<int> expandedSlots (const OpenModuleState& state)
{
    std::vector<int> slots;

    for (int slot = 0; slot < OpenModuleState::numSlotFlags; ++slot)
        if (state.isExpanded (slot))
            slots.push_back (slot);

    return slots;
}
} // namespace

TEST (OpenModuleState, TheArrowsWalkTheProcessedSlotsOpeningTheNewOne)
{
    const struct
    {
        const char* name;
        bool several;
        int from;
        bool right;
        std::vector<int> expandedBefore;
        bool moved;
        int selected;
        std::vector<int> expanded;
    } cases[] = {
        { "right from 12 selects 13", true, 12, true, {}, true, 13, { 13 } },
        { "right at 13 stays", true, 13, true, { 13 }, false, 13, { 13 } },
        { "right at the description slot 14 stays", true, 14, true, {}, false, 14, {} },
        { "left from 5, one module visible, leaves only 4", false, 5, false, { 5, 7 }, true, 4, { 4 } },
        { "left from 5, several visible, opens 4 beside the others", true, 5, false, { 5, 7 }, true, 4, { 4, 5, 7 } },
        { "left at 0 stays", true, 0, false, { 0 }, false, 0, { 0 } },
        { "left from 14 selects 13", false, 14, false, {}, true, 13, { 13 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OpenModuleState state;
        state.setSeveralVisible (c.several);
        state.setSelectedSlot (c.from);

        for (auto slot : c.expandedBefore)
            state.setExpanded (slot, true);

        EXPECT_EQ (c.right ? state.selectNext() : state.selectPrevious(), c.moved);
        EXPECT_EQ (state.getSelectedSlot(), c.selected);
        EXPECT_EQ (expandedSlots (state), c.expanded);
    }
}

TEST (OpenModuleState, StartsOnTheInstrumentSlotWithNothingOpenAndIgnoresSlotsOutOfRange)
{
    OpenModuleState state;
    EXPECT_EQ (state.getSelectedSlot(), 5);
    EXPECT_TRUE (expandedSlots (state).empty());

    state.setExpanded (-1, true);
    state.setExpanded (OpenModuleState::numSlotFlags, true);
    EXPECT_TRUE (expandedSlots (state).empty());
    EXPECT_FALSE (state.isExpanded (OpenModuleState::numSlotFlags));
}
