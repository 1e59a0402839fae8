#pragma once

// The sections of the control panel and the one table that makes them: a line per section, in the
// order the panel builds them, with the maker of the section's component. The panel finds each
// section by its PanelSection, places it (AdvancedControlComponent) and drives it through the
// component hooks and ControlPanelSection.
//
// Message thread only.

#include "model/Edition.h"
#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvComponent.h"

#include <functional>
#include <memory>
#include <vector>

class MainComponent;

/** The control panel's sections, in the order the panel builds them. */
enum class PanelSection
{
    helpRack,         // the hint box
    topRight,         // the CPU area at the top right
    footer,           // the button bar along the top
    pluginDetails,    // the rack modules' editors below the sections
    patchManager,     // "Patch"
    pluginStatus,     // "Host Information", in the set-up column
    midiRouting,      // "MIDI Interface", in the set-up column
    ampOutput,        // the instrument's own channel: "Bass" or "Guitar"
    recognition,      // "Tracking"
    midiVelocity,     // "MIDI Velocity"
    midiPitch,        // "Articulation"
    midiMachines,     // "MIDI Machines"
    instrumentOutput, // "Instrument"
    masterOutput,     // "Mixer"
};

inline constexpr int numPanelSections = (int) PanelSection::masterOutput + 1;

/** The section's name, also its component ID in the panel ("patchManager"). */
juce::String getPanelSectionName (PanelSection section);

/** The edition's instrument as the panel names it: "Bass" or "Guitar". */
juce::String getInstrumentName (Edition edition);

/** What a maker builds a section from. */
struct PanelSectionSource
{
    MainComponent& main;
    const UiContext& context;
    Edition edition;
};

/** One line of the table: the section and how it is made. */
struct PanelSectionLine
{
    PanelSection section;
    std::function<std::unique_ptr<CorvComponent> (const PanelSectionSource&)> make;
};

/** The program's table, a line per section in building order. */
std::vector<PanelSectionLine> makePanelSectionTable();
