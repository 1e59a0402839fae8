#pragma once

// The dark layer over the whole control panel that shows one short message from the program (a
// patch a MIDI program change loaded, a received share text) for half a second: black at alpha
// 0xe6, the text white in optima at an eighth of the height, centred. A new message restarts the
// half second. Built hidden; it fits itself to its parent.
//
// Message thread only. The clock is injected so that tests drive the timer directly.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class UiStyle;

class MessageOverlay : public juce::Component,
                       private juce::Timer
{
public:
    static constexpr int showMs = 500;
    static constexpr juce::uint32 shadeColour = 0xe6000000;

    /** Milliseconds of a steady clock. */
    using Clock = std::function<double()>;

    /** The style must outlive the overlay. */
    explicit MessageOverlay (UiStyle& style, Clock clock = &juce::Time::getMillisecondCounterHiRes);
    ~MessageOverlay() override;

    /** Shows the text from now until showMs after the latest message. */
    void showMessage (const juce::String& message);

    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;

    /** Hides the overlay once its time is up, else waits for the rest. */
    void timerCallback() override;

    const juce::String& getText() const noexcept { return text; }

private:
    void fitToParent();

    UiStyle& style;
    Clock clock;
    juce::String text;
    double hideAt = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageOverlay)
};
