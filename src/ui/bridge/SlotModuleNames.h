#pragma once

// The names a rack slot's list shows, read from the module catalogue and the rack: the entries of
// the slot's catalogue list under their pluginDisplayName(), in the catalogue's order, less the
// entries that belong to one slot only (RackSlots::offers(), which the module listing names too),
// the display name of the module a slot holds, and the title a module is shown under.
//
// Message thread only.

#include "ui/bridge/UiContext.h"

namespace SlotModuleNames
{
/** The display names of the slot's list; none for a slot that is not chosen from a list (the
    slots from numProcessedSlots on). */
juce::StringArray listedIn (const UiContext& context, int slot);

/** Whether a catalogue entry of this name belongs in the slot's list. */
bool isListedIn (const juce::String& name, int slot);

/** The display name of the module in the rack slot; empty when the slot is empty. */
juce::String ofModuleIn (UiContext::Rack& rack, int slot);

/** The title a module is shown under (its panel, its window): its own name, or, for a hosted
    plug-in listed under its name with its identifier (a second plug-in of one name), that listed
    name, which tells it from the other. */
juce::String titleOf (VSTHostProcessor& module);

/** The rack slot as a window of its module names it after the module's title ("Simple amplifier
    - Deep FX"): the slot's row of the control panel, told apart where two rows share a label
    ("Amp", "Amp FX"); empty for a number that is no slot. */
juce::String slotTitle (int slot);
} // namespace SlotModuleNames
