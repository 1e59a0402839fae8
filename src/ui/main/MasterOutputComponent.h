#pragma once

// The control panel's "Mixer" section: the mix of the instrument and its own channel, and what
// follows it. Its knobs set the mix (control 11, hard right the instrument, hard left the
// instrument's own channel), the own channel's sync delay (control 12, whole milliseconds 0 to 20)
// and the master gain (control 13, position = control x 50, up to 2); its rows choose the modules
// of the slots masterEffect, reverbCabinet and reverb (RackSlot); its meter (purple) shows the
// output mix; its places are the table MixerLayout in MasterOutputComponent.cpp. Values the host,
// MIDI learn or a share code apply are followed without applying them again (OutputSection).
//
// Message thread only; the meter reads the player's display snapshot.

#include "ui/main/OutputSection.h"

#include <array>

class CorvPluginList;
class MainWindow;
class MixerMeterComponent;

class MasterOutputComponent : public OutputSection
{
public:
    static constexpr int helpPage = 70;
    static constexpr int numLists = 3;
    static constexpr double mixScale = 100.0;
    static constexpr double syncScale = 1.0;

    /** The window and the context's collaborators outlive the section. */
    MasterOutputComponent (MainWindow& main, const UiContext& context);
    ~MasterOutputComponent() override;

    /** Shows the three knobs and their colours, then fills the three lists. */
    void refresh() override;

    /** Fills the three lists again from their slots: what a replaced cabinet or reverb asks for. */
    void refreshLists();

    void resized() override;
    int getNumRows() override { return 3; }

    juce::Slider& getMixKnob() const noexcept { return *mixKnob; }
    juce::Slider& getSyncKnob() const noexcept { return *syncKnob; }
    juce::Slider& getGainKnob() const noexcept { return *gainKnob; }
    juce::Label& getMixLabel() const noexcept { return *mixLabel; }
    juce::Label& getSyncLabel() const noexcept { return *syncLabel; }
    juce::Label& getGainLabel() const noexcept { return *gainLabel; }
    MixerMeterComponent& getMeter() const noexcept { return *meter; }
    CorvPluginList& getList (int row) const noexcept { return *lists[(size_t) row]; }
    juce::Label& getListLabel (int row) const noexcept { return *listLabels[(size_t) row]; }

private:
    MainWindow& main;
    juce::Label* mixLabel = nullptr;
    juce::Slider* mixKnob = nullptr;
    juce::Label* syncLabel = nullptr;
    juce::Slider* syncKnob = nullptr;
    std::array<juce::Label*, numLists> listLabels {};
    std::array<CorvPluginList*, numLists> lists {};
    juce::Label* gainLabel = nullptr;
    juce::Slider* gainKnob = nullptr;
    MixerMeterComponent* meter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterOutputComponent)
};
