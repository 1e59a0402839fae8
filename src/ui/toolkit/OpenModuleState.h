#pragma once

// Which rack modules the control panel shows open: one flag per rack slot, whether several may be
// open at once (the setting "pluginvisibility"), and the slot last selected, which the arrow keys
// move along the processed slots. The main window keeps one; the control panel, the module
// headers and the module lists read and change it. Plain value; message thread only.

#include "model/RackSlot.h"

#include <array>

class OpenModuleState
{
public:
    static constexpr int numSlotFlags = 20;

    bool isExpanded (int slot) const noexcept;
    void setExpanded (int slot, bool expanded) noexcept;

    /** Every slot closed. */
    void collapseAll() noexcept;

    /** Opens the slot: alone when only one module may be open, else beside the others. */
    void expand (int slot) noexcept;

    /** The left arrow: from the selected slot to the one before it, opening it (alone unless
        several may be open). Nothing at the first slot. True when the selection moved. */
    bool selectPrevious() noexcept;

    /** The right arrow: to the next slot up to the last processed slot, as selectPrevious(). */
    bool selectNext() noexcept;

    int getSelectedSlot() const noexcept { return selectedSlot; }
    void setSelectedSlot (int slot) noexcept { selectedSlot = slot; }

    bool areSeveralVisible() const noexcept { return multiplePluginsVisible; }
    void setSeveralVisible (bool several) noexcept { multiplePluginsVisible = several; }

private:
    bool select (int slot) noexcept;

    std::array<bool, numSlotFlags> slotExpanded {};
    bool multiplePluginsVisible = true;
    int selectedSlot = slotIndex (RackSlot::instrument); // selected at the start
};
