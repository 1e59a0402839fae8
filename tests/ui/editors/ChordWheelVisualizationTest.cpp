// The chord wheel: the root of the chord the frame's pitches form, the inner ring lit by every
// sounding pitch, the key turned with the mouse and snapped on release into the module's "Root",
// the mode buttons writing "Mode", flats from position 6, the layout in units, a wheel too low to
// draw, the picture's lit, dark and plain segments, and the start/stop pairs excluding each other.

#include "ui/editors/ChordWheelVisualization.h"
#include "model/RackSlot.h"

#include "midimachines/ChordWheelProcessor.h"
#include "support/MessagePump.h"
#include "support/UiContextFixture.h"
#include "ui/editors/ToolDisplayFixtures.h"

#include <gtest/gtest.h>

namespace
{
// Drives the wheel in three ways: by static functions on pitch sets and key positions, by frames
// of notes given to a built editor, and by mouse events and clicks whose effect is read back from
// the module. Positions run clockwise in fifths from C at 0, and the rotation at rest is minus the
// key times 30 degrees. The module holds root and mode, so an editor built later on the same
// module shows the same key.
constexpr float pi = juce::MathConstants<float>::pi;

ChordWheelComponent::Pitches pitchesOf (std::initializer_list<int> pitches)
{
    ChordWheelComponent::Pitches set {};
    for (const int pitch : pitches)
        set[(size_t) pitch] = true;
    return set;
}

TarvexFrame frameOf (std::initializer_list<int> pitches)
{
    TarvexFrame frame;
    for (const int pitch : pitches)
        frame.notes.push_back (TrackedNote::create (1, pitch, 100.0f));
    return frame;
}
} // namespace

class ChordWheelVisualizationTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        style.setUnitSize (25);
    }

    // Puts the shared module into the tool slot and builds the display for it. With the default
    // 400 by 450 and a unit of 25 the wheel gets the 400 by 400 square under a strip of two units.
    std::unique_ptr<ChordWheelVisualization> makeEditor (int width = 400, int height = 450)
    {
        fakes.rack.put (slotIndex (RackSlot::tool), module);
        auto editor = fixtures::makeToolDisplay<ChordWheelVisualization> (context, main, 2, *module);
        editor->setSize (width, height);
        return editor;
    }

    ChordWheelProcessor::Ptr module { new ChordWheelProcessor() };
    fixtures::RecordingMainWindow main { style };
};

TEST_F (ChordWheelVisualizationTest, ThePitchesOfAChordNameItsRoot)
{
    // A root is a pitch class from 0 to 11, and -1 means no chord. With 28, 36, 40, 48, 52 and 64
    // there are only the classes 4 and 0, and the bass gives 4. Adding 67 changes nothing because
    // it is the seventh pitch; in place of 64 it is the sixth, the classes are 0, 4 and 7, and the
    // root is 0.
    const struct
    {
        std::initializer_list<int> pitches;
        int root;
        const char* what;
    } cases[] = {
        { { 48, 52, 55 }, 0, "C E G" },
        { { 45, 48, 52 }, 9, "A C E" },
        { { 40, 48, 55 }, 0, "E C G: C and E score alike, the lower pitch class wins" },
        { { 43, 47, 50, 53 }, 7, "G B D F" },
        { { 48, 55 }, 0, "C with its fifth" },
        { { 47, 50, 53 }, 11, "B D F" },
        { { 48, 60 }, -1, "one pitch class twice" },
        { { 48 }, -1, "one pitch" },
        { {}, -1, "silence" },
        { { 20, 27, 76, 90 }, -1, "pitches outside 28 to 75 take no part" },
        { { 27, 48, 52, 55, 76 }, 0, "C E G between pitches that take no part" },
        { { 28, 36, 40, 48, 52, 64 }, 4, "E and C alone: the bass E" },
        { { 28, 36, 40, 48, 52, 64, 67 }, 4, "a seventh pitch, G, would make it C: the lowest six decide" },
        { { 28, 36, 40, 48, 52, 67 }, 0, "with G among the lowest six: C" },
    };

    for (const auto& c : cases)
    {
        std::uint64_t mask = 0;
        EXPECT_EQ (ChordWheelComponent::findChordRoot (pitchesOf (c.pitches), mask), c.root) << c.what;
    }
}

TEST_F (ChordWheelVisualizationTest, EverySoundingPitchLightsTheInnerRingButOnlyPitches28To75FormTheChord)
{
    auto editor = makeEditor();
    auto& wheel = editor->getWheel();

    editor->frameReady (frameOf ({ 20, 48, 52, 55, 100 }));
    EXPECT_EQ (wheel.getChordRoot(), 0);
    // Bit 0 stands for pitch 28, so 48, 52 and 55 set bits 20, 24 and 27; 20 and 100 lie outside
    // and have no bit, though both still sound.
    EXPECT_EQ (wheel.getPitchMask(), (1ull << 20) | (1ull << 24) | (1ull << 27));

    for (const int pitch : { 20, 48, 52, 55, 100 })
        EXPECT_TRUE (wheel.isSounding (pitch)) << pitch;
    EXPECT_FALSE (wheel.isSounding (60));

    editor->frameReady (frameOf ({ 20, 100 }));
    EXPECT_EQ (wheel.getChordRoot(), -1);
    EXPECT_EQ (wheel.getPitchMask(), 0u);
    EXPECT_TRUE (wheel.isSounding (100));
    EXPECT_FALSE (wheel.isSounding (48));
}

TEST_F (ChordWheelVisualizationTest, DraggingOneStepClockwiseChoosesFAndReleasingSnapsToTheStep)
{
    auto editor = makeEditor();
    auto& wheel = editor->getWheel();
    ASSERT_EQ (wheel.getBounds(), juce::Rectangle<int> (0, 50, 400, 400));
    EXPECT_FLOAT_EQ (wheel.getRotation(), 0.0f);

    const juce::Point<int> centre (200, 200);
    // Maps an angle, clockwise from the top, to a point 150 pixels from the wheel's centre: 0
    // degrees gives (200, 50), 25 degrees gives (263, 64).
    const auto at = [&centre] (float degrees) {
        const float a = degrees * pi / 180.0f;
        return centre + juce::Point<float> (150.0f * std::sin (a), -150.0f * std::cos (a)).roundToInt();
    };

    wheel.mouseDown (fixtures::mouseEventAt (wheel, at (0.0f)));
    wheel.mouseDrag (fixtures::mouseEventAt (wheel, at (25.0f)));
    // Turning by 25 degrees is nearer to one step of 30 than to none; clockwise lowers the
    // position, so 0 becomes -1, which wraps to 11. The root parameter is normalised, 11 / 11 =
    // 1.0.
    EXPECT_EQ (wheel.getKey(), 11); // F, already while dragging
    EXPECT_NEAR (module->getParameter (ChordWheelProcessor::rootParameter), 1.0, 1.0e-9);
    EXPECT_NEAR (wheel.getRotation(), 25.0f * pi / 180.0f, 0.01f);

    wheel.mouseUp (fixtures::mouseEventAt (wheel, at (25.0f)));
    EXPECT_EQ (wheel.getKey(), 11);
    EXPECT_EQ (module->getRoot(), 11);
    // The snapped rotation is computed from the key, so it is -330 degrees, the same place on the
    // circle as the 30 nearest to the drag.
    EXPECT_NEAR (wheel.getRotation(), 11.0f * -pi / 6.0f, 1.0e-5f);
    EXPECT_EQ (ChordWheelComponent::keyName (wheel.getKey(), wheel.isMinor()), "F");

    // Two steps back the other way from there: D (position 2).
    wheel.mouseDown (fixtures::mouseEventAt (wheel, at (90.0f)));
    wheel.mouseDrag (fixtures::mouseEventAt (wheel, at (30.0f)));
    wheel.mouseUp (fixtures::mouseEventAt (wheel, at (30.0f)));
    // From 90 to 30 degrees is two steps anticlockwise: 11 + 2 = 13, which wraps to position 1.
    EXPECT_EQ (module->getRoot(), 1);
}

TEST_F (ChordWheelVisualizationTest, TheModeButtonsWriteTheModulesModeAndARebuiltEditorShowsBoth)
{
    auto editor = makeEditor();
    EXPECT_EQ (editor->getName(), "Chord Wheel");
    EXPECT_EQ (editor->getTooltip(), ChordWheelVisualization::tooltip);
    EXPECT_TRUE (editor->getMajorButton().getToggleState());
    EXPECT_EQ (editor->getMajorButton().getBounds(), juce::Rectangle<int> (4, 400, 50, 25));
    EXPECT_EQ (editor->getMinorButton().getBounds(), juce::Rectangle<int> (4, 425, 50, 25));

    module->setParameter (ChordWheelProcessor::rootParameter, 1.0);
    editor->getMinorButton().triggerClick();
    // The click is posted, so the module's mode changes only once the message loop has run.
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([this] { return module->getMode() == 1; }));
    EXPECT_TRUE (editor->getWheel().isMinor());
    EXPECT_EQ (ChordWheelComponent::keyName (11, true), "D");

    // Deleted first, because assigning the new editor directly would have had both alive on one
    // module while it was built.
    editor.reset();
    editor = makeEditor();
    EXPECT_TRUE (editor->getMinorButton().getToggleState());
    EXPECT_FALSE (editor->getMajorButton().getToggleState());
    EXPECT_EQ (editor->getWheel().getKey(), 11);
    EXPECT_NEAR (editor->getWheel().getRotation(), 11.0f * -pi / 6.0f, 1.0e-5f);

    editor->getMajorButton().triggerClick();
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([this] { return module->getMode() == 0; }));
}

TEST_F (ChordWheelVisualizationTest, NamesUseFlatsFromPositionSixAndElevenIsCb)
{
    // A minor key takes its name from three positions further on: 11 + 3 = 14, position 2, D. The
    // spelling follows the key's own position, so 3 in minor is F#, while position 6 in major is
    // Gb.
    const struct
    {
        int position;
        bool minor;
        const char* name;
    } cases[] = {
        { 0, false, "C" }, { 5, false, "B" }, { 6, false, "Gb" }, { 7, false, "Db" },
        { 1, false, "G" }, { 3, true, "F#" }, { 7, true, "Bb" },  { 11, true, "D" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChordWheelComponent::keyName (c.position, c.minor), c.name) << c.position;

    EXPECT_EQ (ChordWheelComponent::pitchClassName (11, true), "Cb");
    EXPECT_EQ (ChordWheelComponent::pitchClassName (11, false), "B");
}

TEST_F (ChordWheelVisualizationTest, TheWheelLightsTheChordDarkensTheKeysOutsideAndDrawsNothingWhenLow)
{
    auto editor = makeEditor (400, 450);
    auto& wheel = editor->getWheel();
    editor->frameReady (frameOf ({ 48, 52, 55 }));
    const auto picture = fixtures::snapshot (wheel, "chord-wheel-c-major");

    // Key C: the top segment (C, position 0, hue 4/12) is the tonic and the chord: lit. Position 6
    // (F#, at the bottom) is outside the key: dark. Position 3 (A, at three o'clock) is plain.
    const auto colourOf = [] (int position, float saturation, float brightness) {
        // Subtracting from 28 rather than 4 keeps the dividend positive for positions up to 11: 28
        // - 6 = 22 gives hue 10/12, 28 - 3 = 25 gives 1/12.
        return juce::Colour::fromHSV ((float) ((28 - position) % 12) / 12.0f, saturation, brightness, 1.0f);
    };
    const int m = 400, cx = 200, cy = 200 + ChordWheelComponent::paintOffsetY;
    const int r = (int) (0.435 * m) - 8; // inside the outer segment, outside the ring of qualities
    EXPECT_TRUE (fixtures::pixelIs (picture, { cx - 4, cy - r }, colourOf (0, 0.5f, 1.0f), 2));
    EXPECT_TRUE (fixtures::pixelIs (picture, { cx - 4, cy + r }, colourOf (6, 0.3f, 0.25f), 2));
    EXPECT_TRUE (fixtures::pixelIs (picture, { cx + r, cy + 12 }, colourOf (3, 0.5f, 0.5f), 2));

    // The inner ring: E (position 4) sounds, B (position 5) does not.
    const float inner = 0.75f * (float) (m / 5);
    const auto innerAt = [&] (int position) {
        const float a = (float) position * pi / 6.0f;
        return juce::Point<int> (cx + (int) (inner * std::sin (a)), cy - (int) (inner * std::cos (a)));
    };
    EXPECT_TRUE (fixtures::pixelIs (picture, innerAt (4), colourOf (4, 0.5f, 1.0f), 2));
    EXPECT_TRUE (fixtures::pixelIs (picture, innerAt (5), colourOf (5, 0.5f, 0.5f), 2));

    // The cast cuts 62.5 to 62, at which nothing may be painted; one pixel more, 63, is above two
    // and a half units and must show something.
    wheel.setSize (400, (int) (2.5f * 25));
    EXPECT_EQ (fixtures::countPixelsOtherThan (fixtures::snapshot (wheel, "chord-wheel-too-low"),
                                               wheel.getLocalBounds(), juce::Colours::transparentBlack),
               0);
    wheel.setSize (400, (int) (2.5f * 25) + 1);
    EXPECT_GT (fixtures::countPixelsOtherThan (fixtures::snapshot (wheel, "chord-wheel-just-tall-enough"),
                                               wheel.getLocalBounds(), juce::Colours::transparentBlack),
               0);
}

TEST_F (ChordWheelVisualizationTest, PlayingASongAndMakingAVideoExcludeEachOther)
{
    auto editor = makeEditor();

    // The second mode is refused while the first runs, and stopping the first is what frees it;
    // then the roles swap.
    EXPECT_TRUE (editor->startFirstMode());
    EXPECT_FALSE (editor->startSecondMode());
    editor->stopFirstMode();
    EXPECT_TRUE (editor->startSecondMode());
    EXPECT_FALSE (editor->startFirstMode());
    editor->stopSecondMode();
    EXPECT_TRUE (editor->startFirstMode());
}
