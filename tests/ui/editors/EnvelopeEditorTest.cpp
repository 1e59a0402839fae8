// The envelope editor: where its dots and segments lie and in which colours, which point the
// pointer selects, the level a release gives, the cursor of the first held note's age (none for a
// loop under half a millisecond) and when it repaints.

#include "ui/editors/EnvelopeEditor.h"

#include "model/TarvexFrame.h"
#include "support/UiContextFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace
{
/** Stands in for the editor's image cache and counts the repaints the editor asks for. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    explicit RepaintCounter (int& countToRaise)
        : count (countToRaise)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

private:
    int& count;
};

class EnvelopeEditorTest : public fixtures::UiContextFixture
{
protected:
    EnvelopeEditorTest()
    {
        const float points[][2] = { { 0.25f, 1.0f }, { 0.25f, -1.0f }, { 0.5f, 0.0f } };
        for (const auto& point : points)
            envelope.addPoint (point[0], point[1]);

        editor.setSize (200, 100);
    }

    /** Counts the repaints the action asks for. */
    template <typename Action>
    int repaintsOf (Action&& action)
    {
        int count = 0;
        editor.setVisible (true);
        editor.setCachedComponentImage (new RepaintCounter (count));
        count = 0; // setting the cache repaints
        action();
        editor.setCachedComponentImage (nullptr);
        return count;
    }

    static TarvexFrame frameWithNoteAged (int frames, float frameMs)
    {
        TarvexFrame frame;
        auto note = TrackedNote::create (1, 40, 100.0f);
        note.frames = frames;
        frame.notes.push_back (note);
        frame.frameDuration = frameMs;
        return frame;
    }

    BreakpointEnvelope envelope = BreakpointEnvelope::withoutPoints();
    std::vector<std::pair<int, float>> writes;
    EnvelopeEditor editor { context, envelope, [this] (int point, float level) {
                               writes.emplace_back (point, level);
                               envelope.points[(size_t) point].level = level;
                           } };
};

/** The strongest pure red of the area (a one-pixel line is smoothed over the pixels it crosses). */
int strongestRed (const juce::Image& picture, juce::Rectangle<int> area)
{
    int strongest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto pixel = picture.getPixelAt (x, y); pixel.getGreen() == 0 && pixel.getBlue() == 0)
                strongest = std::max (strongest, (int) pixel.getRed());
    return strongest;
}

/** Dots are smoothed at their edge and where the image cuts them. */
constexpr int dotTolerance = 8;

const juce::Colour black (EnvelopeEditor::groundColour);
const juce::Colour red (EnvelopeEditor::lineColour);
const juce::Colour blue (EnvelopeEditor::selectedColour);
} // namespace

TEST_F (EnvelopeEditorTest, OneSecondSpansTheWidthAndTheLevelsTheHeight)
{
    const std::vector<juce::Point<float>> centres { { 50.0f, 0.0f }, { 100.0f, 100.0f }, { 200.0f, 50.0f } };
    EXPECT_EQ (editor.getDotCentres(), centres);

    const auto picture = fixtures::snapshot (editor, "envelope-editor-200x100");

    // The dots, each cut by the edge it sits on; the first segment from (0, 50) up to (50, 0).
    EXPECT_TRUE (fixtures::areaIs (picture, { 48, 0, 5, 3 }, red, dotTolerance));
    EXPECT_TRUE (fixtures::areaIs (picture, { 98, 97, 5, 3 }, red, dotTolerance));
    EXPECT_TRUE (fixtures::areaIs (picture, { 197, 48, 3, 5 }, red, dotTolerance));
    for (const auto& on : { juce::Point { 2, 48 }, { 25, 25 }, { 40, 10 } })
        EXPECT_GE (strongestRed (picture, juce::Rectangle<int> (3, 3).withCentre (on)), 128) << on.toString();

    // Black around them, and the cursor's column at 0 in red (nothing selected).
    EXPECT_TRUE (fixtures::areaIs (picture, { 10, 60, 30, 30 }, black));
    EXPECT_TRUE (fixtures::areaIs (picture, { 140, 5, 40, 20 }, black));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 70, 1, 30 }, red));
    EXPECT_TRUE (fixtures::areaIs (picture, { 1, 70, 3, 30 }, black));
}

TEST_F (EnvelopeEditorTest, ThePointerSelectsTheNearestPointWithinTheWidthAndATieTheEarlier)
{
    const struct
    {
        int x;
        int selected;
        bool repaints;
    } steps[] = {
        { 500, -1, false },                    // 450, 400 and 300 away: beyond the width
        { 120, 1, true },                      // 70, 20 and 80 away
        { 75, 0, true },                       // 25 from points 0 and 1
        { 75, 0, false },                      // no change, no repaint
        { 160, 2, true },   { 400, 2, false }, // nothing within reach keeps the selection
    };

    for (const auto& s : steps)
    {
        const int repaints = repaintsOf ([&] { editor.pointerAt (s.x); });
        EXPECT_EQ (editor.getSelectedPoint(), s.selected) << s.x;
        EXPECT_EQ (repaints > 0, s.repaints) << s.x;
    }

    editor.pointerAt (120);
    const auto picture = fixtures::snapshot (editor, "envelope-editor-point-1-selected");
    // The next segment, drawn after the dot, crosses its right half in red.
    EXPECT_TRUE (fixtures::areaIs (picture, { 97, 97, 2, 3 }, blue, dotTolerance));
    EXPECT_TRUE (fixtures::areaIs (picture, { 48, 0, 5, 3 }, red, dotTolerance));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 70, 1, 30 }, red)) << "the last point is not the selected one";
}

TEST_F (EnvelopeEditorTest, AReleaseGivesTheSelectedPointTheLevelOfItsHeight)
{
    editor.releasedAt (25);
    EXPECT_TRUE (writes.empty()) << "nothing selected";

    editor.pointerAt (75);
    const struct
    {
        int y;
        float level;
    } releases[] = { { 25, 0.5f }, { -50, 2.0f }, { 100, -1.0f }, { 50, 0.0f } };

    for (const auto& r : releases)
    {
        writes.clear();
        const int repaints = repaintsOf ([&] { editor.releasedAt (r.y); });
        ASSERT_EQ (writes.size(), 1u) << r.y;
        EXPECT_EQ (writes[0].first, 0);
        EXPECT_FLOAT_EQ (writes[0].second, r.level) << r.y;
        EXPECT_GT (repaints, 0);
        EXPECT_FLOAT_EQ (editor.getDotCentres()[0].y, (1.0f - (r.level + 1.0f) / 2.0f) * 100.0f) << "shown at once";
    }
}

TEST_F (EnvelopeEditorTest, TheCursorFollowsTheFirstNotesAgeAndAFrameWithoutNotesSendsItBack)
{
    int repaints = repaintsOf ([&] { editor.frameReady (frameWithNoteAged (300, 5.0f)); });
    EXPECT_EQ (editor.getPositionMs(), 1500);
    EXPECT_EQ (editor.getCursorX(), 100);
    EXPECT_GT (repaints, 0);

    const auto picture = fixtures::snapshot (editor, "envelope-editor-cursor-1500ms");
    EXPECT_TRUE (fixtures::areaIs (picture, { 100, 60, 1, 35 }, red));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 70, 1, 30 }, black));

    repaints = repaintsOf ([&] { editor.frameReady (TarvexFrame()); });
    EXPECT_EQ (editor.getPositionMs(), 0);
    EXPECT_EQ (repaints, 0);
}

TEST_F (EnvelopeEditorTest, ALoopUnderHalfAMillisecondHasNoCursorAndPaintsSafely)
{
    editor.frameReady (frameWithNoteAged (7, 1.0f));

    const struct
    {
        float loopSeconds;
        std::optional<int> cursor;
    } cases[] = {
        { 0.0f, std::nullopt }, { 0.0004f, std::nullopt },  { -1.0f, std::nullopt },
        { NAN, std::nullopt },  { INFINITY, std::nullopt }, { 0.0005f, 0 }, // n = 1: 7 mod 1 = 0
        { 0.004f, 150 },                                                    // 7 mod 4 = 3 of 4 ms
    };

    for (const auto& c : cases)
    {
        envelope.loopLength = c.loopSeconds;
        editor.layOut();
        EXPECT_EQ (editor.getCursorX(), c.cursor) << c.loopSeconds;

        const auto picture = fixtures::snapshot (editor, "envelope-editor-short-loop");
        EXPECT_TRUE (fixtures::areaIs (picture, { 10, 60, 30, 30 }, black)) << c.loopSeconds;
    }
}

TEST_F (EnvelopeEditorTest, WithoutPointsItSelectsNothingAndPaintsBlack)
{
    envelope.points.clear();
    editor.layOut();
    editor.pointerAt (50);
    editor.releasedAt (10);
    EXPECT_EQ (editor.getSelectedPoint(), -1);
    EXPECT_TRUE (writes.empty());

    const auto picture = fixtures::snapshot (editor, "envelope-editor-no-points");
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 200, 100 }, black));
}
