/*
 * Feeds the chord wheel from two sources. Display frames arrive in frameReady() and set the
 * pitches and the chord at once; a recorded song, advanced by tick() or renderFrame(), comes
 * through eventReached() and noteReached(), which change single pitches and no chord. The buttons
 * and the wheel share the module's parameters, and each tick reads them again. Song and video
 * modes shut each other out through two flags, and setTrack() clears both.
 */
#include "ui/editors/ChordWheelVisualization.h"

#include "model/TarvexFrame.h"

const juce::String ChordWheelVisualization::displayName { "Chord Wheel" };
const juce::String ChordWheelVisualization::tooltip {
    "Interactive Circle-of-Fifths. Drag the wheel around to change key."
};
const juce::String ChordWheelVisualization::majorText { "Major" };
const juce::String ChordWheelVisualization::minorText { "Minor" };

namespace
{
/** The wheel's top and the buttons' width, in units. */
constexpr int wheelTopUnits = 2;
constexpr int modeButtonUnits = 2;

/** The position the engine reports for its last block: it always hands the player 0. */
constexpr int engineBlockPosition = 0;

/** Where a video frame puts the wheel: its bottom right corner at this point. */
constexpr int videoRight = 1820;
constexpr int videoBottom = 780;
} // namespace

ChordWheelVisualization::ChordWheelVisualization (UiContext& context, MainWindow& main)
    : Visualization (displayName, context, main)
{
    setTooltip (tooltip);

    wheel = std::make_unique<ChordWheelComponent> (getStyle(), getProcessor());
    addAndMakeVisible (*wheel);
    wheel->reset();

    majorButton = addRadioButton (this, majorText, modeRadioGroup, {});
    minorButton = addRadioButton (this, minorText, modeRadioGroup, {});
    // No notification here, as showing the module's mode must not write it back.
    majorButton->setToggleState (true, juce::dontSendNotification);
    (wheel->isMinor() ? minorButton : majorButton)->setToggleState (true, juce::dontSendNotification);

    startTimer (tickIntervalMs);
}

ChordWheelVisualization::~ChordWheelVisualization()
{
    // frameReady() and tick() both use the wheel, so it is destroyed only after the engine is left
    // and the timer stopped.
    leaveEngine();
    stopTimer();
    wheel.reset();
    minorButton.reset();
    majorButton.reset();
}

void ChordWheelVisualization::resized()
{
    ProcessorEditor::resized();

    const int u = getStyle().unitSize;
    const int w = getWidth(), h = getHeight();
    const int b = u / bandMarginsPerUnit;

    // The wheel's area reaches the bottom edge, so the buttons lie over its lower left corner.
    wheel->setBounds (0, wheelTopUnits * u, w, h - wheelTopUnits * u);
    majorButton->setBounds (b, h - 2 * u, modeButtonUnits * u, u);
    minorButton->setBounds (b, h - u, modeButtonUnits * u, u);
}

bool ChordWheelVisualization::startFirstMode()
{
    if (secondStarted)
        return false;

    wheel->reset();
    firstStarted = true;
    return true;
}

void ChordWheelVisualization::stopFirstMode()
{
    firstStarted = false;
}

bool ChordWheelVisualization::startSecondMode()
{
    if (firstStarted)
        return false;

    secondStarted = true;
    return true;
}

void ChordWheelVisualization::stopSecondMode()
{
    secondStarted = false;
}

void ChordWheelVisualization::setTrack (Track::Ptr newTrack)
{
    Visualization::setTrack (std::move (newTrack));
    firstStarted = secondStarted = false;
    wheel->reset();
}

void ChordWheelVisualization::eventReached (const TrackEvent&, int, int)
{
    for (int pitch = 0; pitch < ChordWheelComponent::numPitches; ++pitch)
        wheel->setPitch (pitch, false);
}

void ChordWheelVisualization::noteReached (const TabNote& note, const TrackEvent&, int, int)
{
    const auto* track = getTrack();
    if (track == nullptr || note.string >= Tuning::maxStrings)
        return;

    // Fret 3 on a string tuned to 40 with capo 2 sounds 45. A result above 127 is ignored by
    // setPitch().
    const auto pitch = (std::uint8_t) (note.fret + track->tuning.pitches[(size_t) note.string] + track->tuning.capo);
    wheel->setPitch (pitch, true);
}

void ChordWheelVisualization::buttonClicked (juce::Button* button)
{
    // A button that is off writes nothing, so when the pair swaps only the one now on sets the
    // mode.
    if (button == nullptr || ! button->getToggleState())
        return;

    if (auto* module = getProcessor())
        module->setParameter (ChordWheelComponent::modeParameter, button == minorButton.get() ? 1.0 : 0.0);

    wheel->refreshKey();
    repaint();
}

void ChordWheelVisualization::frameReady (const TarvexFrame& frame)
{
    // The array is reused between frames, so the last frame's notes must go first.
    framePitches.fill (false);

    for (const auto& note : frame.notes)
        if (note.pitch >= 0 && note.pitch < ChordWheelComponent::numPitches)
            framePitches[(size_t) note.pitch] = true;

    wheel->showPitches (framePitches);
}

void ChordWheelVisualization::tick()
{
    wheel->refreshKey();
    advance (engineBlockPosition);
}

void ChordWheelVisualization::timerCallback()
{
    tick();
}

void ChordWheelVisualization::prepare (Song::Ptr song, int width, int height)
{
    setBounds (0, 0, width, height);
    setTrack (song != nullptr && ! song->tracks.empty() ? song->tracks.front() : nullptr);
}

void ChordWheelVisualization::renderFrame (juce::Graphics& g, int time)
{
    // The song moves to the frame's time before drawing, so the wheel shows the notes of that
    // moment.
    advance (time);
    // The offsets put the area's bottom right corner on the fixed point: 400 x 300 gives 1420 and
    // 480.
    wheel->drawWheel (g, videoRight - getWidth(), videoBottom - getHeight(), getWidth(), getHeight());
}
