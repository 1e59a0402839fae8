/*
 * Guards each access to the slot flags: reading outside the array gives false and writing there
 * does nothing. The two arrow moves go through select(), which opens the target and then records
 * it as selected.
 */
#include "ui/toolkit/OpenModuleState.h"

#include <cstddef>

bool OpenModuleState::isExpanded (int slot) const noexcept
{
    return slot >= 0 && slot < numSlotFlags && slotExpanded[(size_t) slot];
}

void OpenModuleState::setExpanded (int slot, bool expanded) noexcept
{
    if (slot >= 0 && slot < numSlotFlags)
        slotExpanded[(size_t) slot] = expanded;
}

void OpenModuleState::collapseAll() noexcept
{
    slotExpanded.fill (false);
}

void OpenModuleState::expand (int slot) noexcept
{
    if (! multiplePluginsVisible)
        collapseAll();

    setExpanded (slot, true);
}

bool OpenModuleState::select (int slot) noexcept
{
    // Tested before expand(), so a step past either end leaves the open modules alone as well as
    // the selection.
    if (slot < 0 || slot >= numProcessedSlots)
        return false;

    expand (slot);
    selectedSlot = slot;
    return true;
}

bool OpenModuleState::selectPrevious() noexcept
{
    return select (selectedSlot - 1);
}

bool OpenModuleState::selectNext() noexcept
{
    return select (selectedSlot + 1);
}
