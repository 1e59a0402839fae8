// The on-screen keyboard: its key geometry, the notes it plays with the mouse (through the
// session's note queue), the engine's notes it lights and the octave buttons.

#include "ui/toolkit/CorvMidiKeyboardComponent.h"

#include "support/AllocationGuard.h"
#include "support/ListFixtures.h"
#include "support/UiContextFixture.h"
#include "ui/bridge/KeyboardEngineLink.h"

#include <gtest/gtest.h>

namespace
{
using Notes = std::vector<std::pair<int, int>>;

TarvexFrame frameWith (std::initializer_list<int> pitches)
{
    TarvexFrame frame;
    for (int pitch : pitches)
        frame.notes.push_back (TrackedNote::create (1, pitch, 0.5f));
    return frame;
}
} // namespace

class CorvMidiKeyboardComponentTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        keyboard.setSize (600, 80);
    }

    juce::Point<int> centreOf (int note) const { return keyboard.getKeyBounds (note).getCentre(); }

    CorvMidiKeyboardComponent keyboard { style, CorvMidiKeyboardComponent::Orientation::horizontal };
    KeyboardEngineLink link { context, keyboard };
};

TEST_F (CorvMidiKeyboardComponentTest, KeysSitAtTheirOctaveFractions)
{
    const struct
    {
        int note, start, width;
    } cases[] = {
        { 0, 0, 16 },  { 1, 9, 11 },   { 3, 28, 11 },   { 6, 56, 11 },
        { 8, 74, 11 }, { 10, 93, 11 }, { 60, 560, 16 }, { 61, 569, 11 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (CorvMidiKeyboardComponent::keyStart (c.note), c.start) << c.note;
        EXPECT_EQ (CorvMidiKeyboardComponent::keyLength (c.note), c.width) << c.note;
    }

    // Black keys are 0.7 of the thickness long and hit first.
    EXPECT_EQ (keyboard.getKeyBounds (61).getHeight(), 56);
    EXPECT_EQ (keyboard.getKeyBounds (60).getHeight(), 80);
    EXPECT_EQ (keyboard.getNoteAt (keyboard.getKeyBounds (61).getCentre()), 61);
    EXPECT_EQ (keyboard.getNoteAt ({ keyboard.getKeyBounds (61).getCentreX(), 70 }), 60);
}

TEST_F (CorvMidiKeyboardComponentTest, PressDragAndReleasePlayIntoTheQueue)
{
    keyboard.mouseDown (fixtures::mouseEventAt (keyboard, centreOf (60)));
    keyboard.mouseDrag (fixtures::mouseEventAt (keyboard, centreOf (60)));
    keyboard.mouseDrag (fixtures::mouseEventAt (keyboard, centreOf (62)));
    keyboard.mouseUp (fixtures::mouseEventAt (keyboard, centreOf (62)));
    keyboard.mouseExit (fixtures::mouseEventAt (keyboard, { -5, -5 }));

    EXPECT_EQ (fakes.session.notes, (Notes { { 60, 100 }, { 60, 0 }, { 62, 63 }, { 62, 0 } }));
    EXPECT_EQ (keyboard.getHeldNote(), -1);
}

TEST_F (CorvMidiKeyboardComponentTest, DraggingOutEndsTheNoteOnExit)
{
    keyboard.mouseDown (fixtures::mouseEventAt (keyboard, centreOf (60)));
    keyboard.mouseDrag (fixtures::mouseEventAt (keyboard, { 700, 200 }));
    keyboard.mouseUp (fixtures::mouseEventAt (keyboard, { 700, 200 }));
    EXPECT_EQ (fakes.session.notes, (Notes { { 60, 100 } }));

    keyboard.mouseExit (fixtures::mouseEventAt (keyboard, { 700, 200 }));
    EXPECT_EQ (fakes.session.notes, (Notes { { 60, 100 }, { 60, 0 } }));
}

TEST_F (CorvMidiKeyboardComponentTest, AReleaseOnAnotherKeyEndsTheHeldNote)
{
    keyboard.mouseDown (fixtures::mouseEventAt (keyboard, centreOf (60)));
    keyboard.mouseUp (fixtures::mouseEventAt (keyboard, centreOf (64)));
    EXPECT_EQ (fakes.session.notes, (Notes { { 60, 100 }, { 60, 0 } })) << "no note is left sounding";
}

TEST_F (CorvMidiKeyboardComponentTest, TheComputerKeyboardPlaysNothing)
{
    EXPECT_TRUE (keyboard.getWantsKeyboardFocus());
    EXPECT_FALSE (keyboard.keyPressed (juce::KeyPress ('a', {}, 'a')));
    EXPECT_FALSE (keyboard.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (fakes.session.notes.empty());
}

TEST_F (CorvMidiKeyboardComponentTest, RepaintsOnlyWhenTheSumOfTheNotesChanges)
{
    const auto first = frameWith ({ 61, 63 });
    const auto sameSum = frameWith ({ 60, 64 });
    const auto otherSum = frameWith ({ 60, 65 });

    EXPECT_TRUE (keyboard.showNotes (first));
    EXPECT_FALSE (keyboard.showNotes (sameSum));
    EXPECT_TRUE (keyboard.isKeyDown (60) && keyboard.isKeyDown (64) && ! keyboard.isKeyDown (61));

    EXPECT_NO_ALLOCATION (keyboard.showNotes (sameSum));
    EXPECT_TRUE (keyboard.showNotes (otherSum));

    const auto picture = fixtures::snapshot (keyboard, "keyboard-notes-60-65");
    const auto pressed = style.palette[3];
    EXPECT_EQ (pressed, juce::Colour (0xffc95d63));
    EXPECT_TRUE (fixtures::pixelIs (picture, { keyboard.getKeyBounds (60).getX() + 5, 70 }, pressed));
    EXPECT_TRUE (fixtures::pixelIs (picture, { keyboard.getKeyBounds (62).getX() + 5, 70 }, juce::Colours::white));
}

TEST_F (CorvMidiKeyboardComponentTest, TheKeyUnderTheMouseIsLitAtHalfAlpha)
{
    keyboard.mouseMove (fixtures::mouseEventAt (keyboard, { centreOf (62).x, 70 }));
    EXPECT_EQ (keyboard.getHoveredNote(), 62);

    const auto picture = fixtures::snapshot (keyboard, "keyboard-hover-62");
    const auto hover = juce::Colours::white.overlaidWith (juce::Colour (0x7fc95d63));
    EXPECT_TRUE (fixtures::pixelIs (picture, { keyboard.getKeyBounds (62).getX() + 5, 70 }, hover, 1));
}

TEST_F (CorvMidiKeyboardComponentTest, OctaveButtonsStepToTheNextCAndClampToTheRange)
{
    const struct
    {
        float from;
        bool up;
        float expected;
    } cases[] = { { 48.0f, true, 60.0f }, { 48.0f, false, 36.0f }, { 120.0f, true, 127.0f }, { 5.0f, false, 0.0f } };

    for (const auto& c : cases)
    {
        keyboard.setLowestVisibleKey (c.from);
        keyboard.stepOctave (c.up);
        EXPECT_EQ (keyboard.getLowestVisibleKey(), c.expected) << c.from << (c.up ? " up" : " down");
    }
}
