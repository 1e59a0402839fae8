#pragma once

// What the control panel asks of each of its sections beyond the component hooks every section
// already answers (CorvComponent::update(), getNumRows(), addHelpAreas()): to show the program's
// current state again. The panel calls it on every refresh, section by section in a fixed order;
// rebuildModules is set when the rack may have changed (the details area then builds its module
// editors anew; the other sections ignore it).
//
// Message thread only.

/** How many units thick the header bar of every section of the panel, and of its dialogs, is. */
inline constexpr float sectionHeaderFactor = 0.75f;

class ControlPanelSection
{
public:
    virtual ~ControlPanelSection() = default;

    /** Re-reads what the section shows. */
    virtual void refreshSection (bool rebuildModules) = 0;
};
