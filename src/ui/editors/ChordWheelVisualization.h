#pragma once

// The editor of the tool module "Chord Wheel": the circle of fifths (ChordWheelComponent) below
// the header band and two radio buttons, "Major" and "Minor", in its lower left corner. The key is
// the module's "Root" parameter, which the wheel writes as the user turns it; the buttons write
// the module's "Mode" parameter (1 minor, 0 major), so that both are kept with the patch and a
// rebuilt editor shows them again. Each engine display frame's notes light the wheel's inner ring
// and its chord's segment; a 40 ms timer lets the wheel follow a key or mode changed elsewhere and
// walks the recorded song given to it (setTrack(), or a video through VideoRenderer).
//
// Reads: the tool module's parameters, the engine's display frames. Message thread only.

#include "ui/editors/ChordWheelComponent.h"
#include "ui/editors/VideoRenderer.h"
#include "ui/editors/Visualization.h"

#include <memory>

class ChordWheelVisualization : public Visualization,
                                public VideoRenderer,
                                public juce::Button::Listener,
                                private juce::Timer,
                                public juce::SettableTooltipClient
{
public:
    static const juce::String displayName;
    static const juce::String tooltip;
    static const juce::String majorText;
    static const juce::String minorText;

    static constexpr int tickIntervalMs = 40;
    static constexpr int modeRadioGroup = 1;

    ChordWheelVisualization (UiContext& context, MainWindow& main);
    ~ChordWheelVisualization() override;

    /** The program list as the base places it; with u the unit size: wheel (0, 2u, w, h - 2u),
        "Major" (u/6, h - 2u, 2u, u), "Minor" (u/6, h - u, 2u, u). */
    void resized() override;

    /** Playing a song and making a video exclude each other; starting the first resets the wheel. */
    bool startFirstMode() override;
    void stopFirstMode() override;
    bool startSecondMode() override;
    void stopSecondMode() override;

    /** Keeps the track, then resets the wheel. */
    void setTrack (Track::Ptr newTrack) override;

    /** A song's note: its pitch sounds (a new event first silences the previous one's). */
    void eventReached (const TrackEvent& event, int eventIndex, int time) override;
    void noteReached (const TabNote& note, const TrackEvent& event, int eventIndex, int noteIndex) override;

    /** Writes the mode of the button switched on. */
    void buttonClicked (juce::Button* button) override;

    /** The frame's notes light the wheel and name its chord. */
    void frameReady (const TarvexFrame& frame) override;

    /** One tick of the timer, open to a test's clock: the wheel follows the module's key and mode,
        and the song advances. */
    void tick();

    void prepare (Song::Ptr song, int width, int height) override;
    void renderFrame (juce::Graphics& g, int time) override;

    ChordWheelComponent& getWheel() noexcept { return *wheel; }
    juce::Button& getMajorButton() noexcept { return *majorButton; }
    juce::Button& getMinorButton() noexcept { return *minorButton; }

private:
    void timerCallback() override;

    std::unique_ptr<juce::TextButton> majorButton, minorButton;
    std::unique_ptr<ChordWheelComponent> wheel;
    ChordWheelComponent::Pitches framePitches {};
    bool firstStarted = false;
    bool secondStarted = false;

    JUCE_DECLARE_NON_COPYABLE (ChordWheelVisualization)
};
