#pragma once

// The control panel's "Instrument" section: the synthesized sound's channel. Its rows choose the
// modules of the slots tool, instrument and instrumentEffect (RackSlot) and set the instrument gain
// (control 9) on a knob beside the channel's meter (red). The knob shows the control on the output
// sections' one gain scale (position = control x 50, up to 2); values the host, MIDI learn or a
// share code apply are followed without applying them again (OutputSection).
//
// Message thread only; the meter reads the player's display snapshot.

#include "ui/main/OutputSection.h"

#include <array>

class CorvPluginList;
class InstrumentMeterComponent;
class MainWindow;

class InstrumentOutputComponent : public OutputSection
{
public:
    static constexpr int helpPage = 65;

    /** A gain knob's position per unit of its control: the gains reach 2 at the knob's end. */
    static constexpr double gainScale = 50.0;

    /** The window and the context's collaborators outlive the section. */
    InstrumentOutputComponent (MainWindow& main, const UiContext& context);
    ~InstrumentOutputComponent() override;

    /** Fills the tool list, shows the gain, then fills the instrument and effect lists. */
    void refresh() override;

    /** Fills the three lists again from their slots: what a replaced module asks for. */
    void refreshLists();

    void resized() override;
    int getNumRows() override { return 4; }

    juce::Slider& getGainKnob() const noexcept { return *knob; }
    InstrumentMeterComponent& getMeter() const noexcept { return *meter; }
    CorvPluginList& getList (int row) const noexcept { return *lists[(size_t) row]; }
    juce::Label& getLabel (int row) const noexcept { return *labels[(size_t) row]; }

private:
    std::array<juce::Label*, 4> labels {};
    std::array<CorvPluginList*, 3> lists {};
    juce::Slider* knob = nullptr;
    InstrumentMeterComponent* meter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentOutputComponent)
};
