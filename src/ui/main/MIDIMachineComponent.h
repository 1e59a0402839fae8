#pragma once

// The control panel's "MIDI Machines" section: the four chained MIDI machine slots (rack slots 0 to
// 3: the first processes the recognised notes, each further one the output of the one before),
// a row each with the label "MIDI FX" and the slot's list (CorvPluginList, with the entry "Create
// custom MIDI effects..."), laid out on the section grid of the panel's unit. The lists load their
// choices themselves; the panel's refresh fills them again.
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/toolkit/SectionComponent.h"

#include <array>

class CorvPluginList;
class MainWindow;

class MIDIMachineComponent : public SectionComponent,
                             public ControlPanelSection
{
public:
    static constexpr int numMachines = 4;

    /** The main window and the context's collaborators must outlive the section. */
    MIDIMachineComponent (MainWindow& main, const UiContext& context);
    ~MIDIMachineComponent() override;

    void resized() override;
    int getNumRows() override { return numMachines; }

    /** Fills the four lists again from the slots, in slot order. */
    void refreshSection (bool rebuildModules) override;

    CorvPluginList& getList (int machine) const { return *lists[(size_t) machine]; }
    juce::Label& getLabel (int machine) const { return *labels[(size_t) machine]; }

    /** The tooltip of the machine's list. */
    static juce::String tooltipOf (int machine);

private:
    std::array<juce::Label*, numMachines> labels {};
    std::array<CorvPluginList*, numMachines> lists {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIMachineComponent)
};
