#pragma once

// The MIDI monitor's list: the newest ringSize messages the tool slot's "MIDI Monitor" module
// logged, newest first, each line numbered by its place among all messages taken in and described
// in words ("Note on C3 Velocity 100 Channel 1"). Every 66 ms, shown or not, it empties the
// module's log into its ring and repaints; a slot holding another module gives nothing, an empty
// slot not even a repaint. It paints no ground and takes no clicks.
//
// Reads: the module's log through MidiMonitorLog (a lock-free queue the render thread fills; this
// list is its one reader). Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvComponent.h"

#include <array>

class MidiMonitorComponent : public CorvComponent,
                             public juce::Timer
{
public:
    /** How many of the newest messages the list shows. */
    static constexpr int ringSize = 20;

    /** How often the module's log is emptied. */
    static constexpr int readIntervalMs = 66;

    /** Text colour of the lines. */
    static constexpr juce::uint32 lineColour = 0xff808080;

    /** The slot whose module is read. The context must outlive the list. */
    MidiMonitorComponent (UiContext& context, int slot);
    ~MidiMonitorComponent() override;

    /** Takes in the module's logged messages and repaints. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** How many messages were taken in since the list was made. */
    int getMessageCount() const noexcept { return messageCount; }

    /** The shown line i (0 the newest); empty beyond the lines shown. */
    juce::String getLine (int i) const;

    /** Where line i is drawn, in the list's coordinates. */
    juce::Rectangle<float> getLineArea (int i) const noexcept;

private:
    void describeLines();

    UiContext& context;
    const int slot;
    std::array<juce::MidiMessage, ringSize> messages;
    int newestIndex = 0;  // the ring entry of the newest message
    int messageCount = 0; // messages taken in since construction

    // What paint() draws, prepared when messages arrive and when the size changes.
    std::array<juce::String, ringSize> lines;
    juce::Font lineFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitorComponent)
};
