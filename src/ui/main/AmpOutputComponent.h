#pragma once

// The control panel's section of the instrument's own channel, titled "Bass" or "Guitar" by
// edition: the audio of the instrument itself. Its rows choose the modules of the slots stompEffect
// (the effect before the amp), amp, ampEffect and ampCabinet (RackSlot), and set the amp gain
// (control 10) on a knob beside the channel's meter (blue). The knob shows the control on the
// output sections' one gain scale (position = control x 50, up to 2); values the host, MIDI learn
// or a share code apply are followed without applying them again (OutputSection).
//
// Message thread only; the meter reads the player's display snapshot.

#include "model/Edition.h"
#include "ui/main/OutputSection.h"

#include <array>

class AmpMeterComponent;
class CorvPluginList;
class MainWindow;

class AmpOutputComponent : public OutputSection
{
public:
    static constexpr int helpPage = 58;
    static constexpr int numLists = 4;

    /** The window and the context's collaborators outlive the section. */
    AmpOutputComponent (MainWindow& main, const UiContext& context, Edition edition);
    ~AmpOutputComponent() override;

    /** Shows the gain, then fills the four lists. */
    void refresh() override;

    /** Fills the four lists again from their slots: what a replaced amp or cabinet asks for. */
    void refreshLists();

    void resized() override;
    int getNumRows() override { return 5; }

    juce::Slider& getGainKnob() const noexcept { return *knob; }
    AmpMeterComponent& getMeter() const noexcept { return *meter; }
    CorvPluginList& getList (int row) const noexcept { return *lists[(size_t) row]; }
    juce::Label& getLabel (int row) const noexcept { return *labels[(size_t) row]; }

private:
    MainWindow& main;
    std::array<juce::Label*, numLists + 1> labels {};
    std::array<CorvPluginList*, numLists> lists {};
    juce::Slider* knob = nullptr;
    AmpMeterComponent* meter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpOutputComponent)
};
