#pragma once

// The list of the programs (presets) of the module in one rack slot, on the module editor's
// header: choosing an item selects the module's first program of that name (program 0 when none
// has it), and showCurrentProgram(), which the module details area calls on its beat, keeps the
// face on the module's current program, however it changed. It
// reads the module through the slot's holder (the player's slot, which outlives the list), so an
// emptied slot leaves the face as it was. The face follows the module while the selection is what
// an editor or the last choice set, so the two may name different programs (the reverb's editor
// selects by rounding its room size, the reverb names its program by ranges): a choice in the popup
// is applied to the module even when it is the entry the list holds selected.
//
// Message thread only.

#include "ui/toolkit/CorvList.h"

class CorvProgramList : public CorvList,
                        public CorvListListener
{
public:
    /** The slot holder must outlive the list. The list is its own listener. */
    CorvProgramList (MainWindow& main, const juce::String& name, SlotEditorHolder& slot);
    ~CorvProgramList() override;

    /** Refills the items from the slot's module (ids from 1, in program order) with nothing
        selected, shows the current program's name and is visible only with two or more
        programs. An empty slot leaves an empty, hidden list with an empty face. */
    void refreshPrograms();

    /** Shows the current program's name when the slot holds a module (and repaints only when it
        changed). */
    void showCurrentProgram();

    SlotEditorHolder* getRackSlotHolder() const override { return &slot; }
    bool highlightsSelectionInPopup() const override;

    /** A choice in the popup: always applied to the module, through listChanged(). */
    void itemSelected (CorvSelectionSlider& popup, int index) override;

    /** The list's own choice: selects the module's program of the chosen name, else program 0. */
    void listChanged (CorvList& list) override;

private:
    SlotEditorHolder& slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvProgramList)
};
