// The tuner: the dials' place and colours for one and for several notes, the pointer's colour at
// and beyond the in-tune deviation, the name of the nearest semitone, the glide of a string's
// shown pitch after a jump and from tick to tick, the later of two notes on one string, nothing
// drawn (nor repainted) when the tuner is too wide, and semitone memories near both ends of the
// pitch range.

#include "model/RackSlot.h"
#include "ui/editors/PolyTuneVisualization.h"

#include "support/UiContextFixture.h"
#include "ui/editors/ToolDisplayFixtures.h"

#include <gtest/gtest.h>

namespace
{
using Tuner = PolyTunerComponent;

/** A tracked note on a string whose newest fractional pitch is the given one. */
TrackedNote noteAt (float pitch, int string)
{
    auto note = TrackedNote::create (1, juce::jlimit (0, 127, juce::roundToInt (pitch)), 100.0f);
    note.updateLevel (pitch, 100.0f);
    note.stringIndex = string;
    return note;
}

const juce::Colour face { Tuner::faceColour };
const juce::Colour rim { Tuner::rimColour };
const juce::Colour hub { Tuner::hubColour };
const juce::Colour upperString { Tuner::upperStringColour };
} // namespace

class PolyTunerTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override { style.fillPalette(); }

    /** The tuner editor of the program's table, shown (which starts its dials over). */
    std::unique_ptr<PolyTuneVisualization> makeEditor()
    {
        fakes.rack.put (slotIndex (RackSlot::tool),
                        new fixtures::NamedModule ("Poly Tuner", EditorKind::polyTuner, {}));
        auto editor = fixtures::makeToolDisplay<PolyTuneVisualization> (
            context, main, 2, *fakes.rack.getModule (slotIndex (RackSlot::tool)));
        editor->setSize (300, 450);
        editor->setVisible (true);
        return editor;
    }

    /** The player's frame holds these notes; the engine reports a frame; the dials tick. */
    void showFrame (PolyTuneVisualization& editor, std::vector<TrackedNote> notes)
    {
        fakes.player.frame.notes = std::move (notes);
        editor.frameReady (TarvexFrame {});
        editor.getTuner().timerCallback();
    }

    fixtures::RecordingMainWindow main { style };
};

TEST_F (PolyTunerTest, TheTableBindsTheTunerToTheToolSlotUnderItsOwnName)
{
    auto editor = makeEditor();
    EXPECT_EQ (editor->getName(), "Poly Tuner");
    EXPECT_EQ (editor->getSlot(), slotIndex (RackSlot::tool)) << "asked for slot 2, bound to the tool slot";
    EXPECT_EQ (editor->getTuner().getBounds(), juce::Rectangle<int> (0, 50, 300, 400)) << "(0, 2u, w, h - 2u)";
    EXPECT_FALSE (editor->hearsEngine()) << "the fakes have no engine";
}

TEST_F (PolyTunerTest, ANoteStartsAtItsSemitoneThenGlidesTwelvePercentATick)
{
    auto editor = makeEditor();
    auto& tuner = editor->getTuner();

    showFrame (*editor, { noteAt (40.3f, 3) });
    EXPECT_FLOAT_EQ (tuner.getDisplayPitch (3), 40.0f) << "a jump starts from the semitone's memory";
    EXPECT_FLOAT_EQ (tuner.getSemitoneMemory (40), 40.0f);

    showFrame (*editor, { noteAt (40.3f, 3) });
    EXPECT_FLOAT_EQ (tuner.getDisplayPitch (3), 0.88f * 40.0f + 0.12f * 40.3f);
    EXPECT_FLOAT_EQ (tuner.getSemitoneMemory (40), 0.88f * 40.0f + 0.12f * 40.3f);

    const float shown = tuner.getDisplayPitch (3);
    tuner.timerCallback();
    EXPECT_EQ (tuner.getDisplayPitch (3), shown) << "a tick without a new frame changes nothing";

    fakes.player.busy = true; // the copy is skipped: the old frame is shown again
    editor->frameReady (TarvexFrame {});
    tuner.timerCallback();
    EXPECT_FLOAT_EQ (tuner.getDisplayPitch (3), 0.88f * shown + 0.12f * 40.3f);
    fakes.player.busy = false;

    showFrame (*editor, { noteAt (40.0f, 2), noteAt (45.2f, 2) });
    EXPECT_FLOAT_EQ (tuner.getDisplayPitch (2), 45.0f) << "the later note on one string";
    EXPECT_EQ (tuner.getDisplayPitch (3), 0.0f) << "string 3 no longer sounds";

    showFrame (*editor, {});
    for (int s = 0; s < Tuner::numStrings; ++s)
        EXPECT_EQ (tuner.getDisplayPitch (s), 0.0f) << "a frame without notes clears string " << s;
}

TEST_F (PolyTunerTest, SemitoneMemoriesNearBothEndsOfThePitchRangeStayInTheTable)
{
    // Every memory starts at its own pitch; the three candidates and the written entry stay
    // within 0 to 127 (an address sanitizer build reports any access outside the table).
    const struct
    {
        float pitch;
        float shown;
    } cases[] = {
        { 0.2f, 0.0f },     { 27.6f, 28.0f },
        { 28.4f, 28.0f },   { 91.4f, 91.0f },
        { 91.6f, 92.0f },   { 127.4f, 127.0f },
        { 127.0f, 127.0f }, { 130.0f, 0.0f },
        { -1.0f, 0.0f },    { std::numeric_limits<float>::quiet_NaN(), 0.0f }, // not shown
    };

    for (const auto& c : cases)
    {
        auto editor = makeEditor();
        showFrame (*editor, { noteAt (60.0f, 0) });
        showFrame (*editor, { noteAt (c.pitch, 0) }); // a jump: the memories of three semitones are read
        EXPECT_FLOAT_EQ (editor->getTuner().getDisplayPitch (0), c.shown) << "pitch " << c.pitch;

        if (c.shown > 0.0f)
            EXPECT_FLOAT_EQ (editor->getTuner().getSemitoneMemory ((int) c.shown), c.shown);
    }

    auto editor = makeEditor();
    showFrame (*editor, { noteAt (50.0f, 6), noteAt (50.0f, -1) });
    EXPECT_EQ (editor->getTuner().getDisplayPitch (6), 0.0f) << "only strings 0 to 5 have dials";
}

TEST_F (PolyTunerTest, OneNoteGivesOneLargeDialAndSeveralNotesOneSmallDialEach)
{
    auto editor = makeEditor();
    const int w = 300;
    const int h = 400;

    showFrame (*editor, { noteAt (45.0f, 1) });
    auto picture = fixtures::snapshot (editor->getTuner(), "poly-tuner-one-note");
    const int cx = w / 2;
    const int cy = (int) (w * 0.36); // 108, radius w/3 = 100
    EXPECT_TRUE (fixtures::pixelIs (picture, { cx - 50, cy + 50 }, face));
    EXPECT_TRUE (fixtures::pixelIs (picture, { cx, cy + 5 }, hub));
    EXPECT_TRUE (fixtures::pixelIs (picture, { cx, cy + 99 }, rim, 40)) << "a rim 3 wide on the circle";
    EXPECT_TRUE (fixtures::pixelIs (picture, { cx, cy + 104 }, juce::Colours::transparentBlack));
    EXPECT_TRUE (fixtures::pixelIs (picture, { 2, cy }, upperString)) << "the string's line across the tuner";
    EXPECT_TRUE (fixtures::pixelIs (picture, { cx - 102, cy + 50 }, juce::Colours::transparentBlack));

    // Strings 5 and 0: dials of radius w/7 = 42 at (w/7 + (7 - s)w/9, w/7 + (5 - s)h/8).
    showFrame (*editor, { noteAt (64.0f, 5), noteAt (40.0f, 0) });
    picture = fixtures::snapshot (editor->getTuner(), "poly-tuner-two-notes");
    const struct
    {
        int cx, cy;
    } dials[] = { { 42 + 2 * 300 / 9, 42 + 0 }, { 42 + 7 * 300 / 9, 42 + 5 * 400 / 8 } };

    for (const auto& d : dials)
        EXPECT_TRUE (fixtures::pixelIs (picture, { d.cx - 20, d.cy + 20 }, face)) << d.cx << ", " << d.cy;

    EXPECT_TRUE (fixtures::pixelIs (picture, { dials[0].cx, dials[0].cy + 2 }, hub));

    EXPECT_TRUE (fixtures::pixelIs (picture, { 2, dials[1].cy }, juce::Colour (Tuner::lowerStringColour)))
        << "the lower half's line";
    EXPECT_EQ (fixtures::countPixelsOtherThan (picture, { 150, 120, 100, 40 }, juce::Colours::transparentBlack), 0)
        << "nothing between the two dials";
}

TEST_F (PolyTunerTest, ThePointerIsDarkGreenWithinATenthOfASemitone)
{
    const struct
    {
        float pitch;
        juce::uint32 pointer;
    } cases[] = {
        { 40.0f, Tuner::inTuneColour },     { 40.1f, Tuner::inTuneColour },    { 0.1f, Tuner::inTuneColour },
        { 40.12f, Tuner::outOfTuneColour }, { 40.3f, Tuner::outOfTuneColour },
    };

    Tuner tuner (style);
    tuner.setSize (300, 300);

    for (const auto& c : cases)
    {
        juce::Image picture (juce::Image::ARGB, 300, 300, true);
        juce::Graphics g (picture);
        tuner.drawDial (g, 150, 150, 100, c.pitch, juce::Font (20.0f));

        // The right leg of the pointer's V, from (cx + 5, cy - r - 5) to (cx, cy - 0.9r), halfway.
        EXPECT_TRUE (fixtures::pixelIs (picture, { 152, 52 }, face.overlaidWith (juce::Colour (c.pointer)), 8))
            << "pitch " << c.pitch;
    }
}

TEST_F (PolyTunerTest, TheDialNamesTheNearestSemitoneAndTurnsByTheDeviation)
{
    const struct
    {
        float pitch;
        const char* name;
        float degrees; // clockwise
    } cases[] = {
        { 40.5f, "F", 15.0f }, { 40.49f, "E", -14.7f }, { 45.0f, "A", 0.0f },
        { 0.2f, "C", -6.0f },  { 127.4f, "G", -12.0f },
    };

    Tuner tuner (style);
    tuner.setSize (300, 300);

    for (const auto& c : cases)
    {
        EXPECT_EQ (Tuner::nameOfNearestSemitone (c.pitch), c.name) << c.pitch;

        juce::Image picture (juce::Image::ARGB, 300, 300, true);
        juce::Graphics g (picture);
        tuner.drawDial (g, 150, 150, 100, c.pitch, juce::Font (20.0f));

        // The mark, 0.8r to r from the centre, turned with the dial: black at 0.85r on its line.
        const auto angle = juce::degreesToRadians (c.degrees);
        const juce::Point<int> mark { (int) std::floor (150.0f + 85.0f * std::sin (angle)),
                                      (int) std::floor (150.0f - 85.0f * std::cos (angle)) };
        EXPECT_TRUE (fixtures::pixelIs (picture, mark, juce::Colours::black, 60)) << "pitch " << c.pitch;
    }
}

class PolyTunerWindowTest : public fixtures::StyledDisplayTest
{
protected:
    /** Counts its paints. */
    class CountingTuner : public PolyTunerComponent
    {
    public:
        using PolyTunerComponent::PolyTunerComponent;

        void paint (juce::Graphics& g) override
        {
            ++paints;
            PolyTunerComponent::paint (g);
        }

        int paints = 0;
    };
};

TEST_F (PolyTunerWindowTest, ATunerWiderThanFiveTimesItsHeightIsNotRepaintedByItsTicks)
{
    const struct
    {
        int width, height;
        bool repainted;
    } cases[] = { { 500, 100, true }, { 501, 100, false } };

    for (const auto& c : cases)
    {
        CountingTuner tuner (style);
        tuner.setSize (c.width, c.height);
        fixtures::TestWindow window (tuner);
        window.settle();
        tuner.paints = 0;

        tuner.getFrame().notes = { noteAt (45.0f, 2) };
        tuner.frameArrived();
        tuner.timerCallback();
        window.settle();

        EXPECT_EQ (tuner.paints > 0, c.repainted) << c.width << " x " << c.height;
        const auto picture = fixtures::snapshot (tuner, "poly-tuner-" + juce::String (c.width) + "-wide");
        EXPECT_EQ (fixtures::countPixelsOtherThan (picture, tuner.getLocalBounds(), juce::Colours::transparentBlack)
                       > 0,
                   c.repainted)
            << "a tuner wider than five times its height draws nothing";
        EXPECT_FLOAT_EQ (tuner.getDisplayPitch (2), 45.0f) << "the pitches follow the frame all the same";
    }
}
