// The grip and finger annotators on a short tab: chords and single-note lines split into hand
// positions, fingers chosen across them, what "only if needed" leaves alone, and tracks they do
// not take.

#include "instruments/song/annotators/FingerAnnotator.h"
#include "instruments/song/annotators/GlobalGripAnnotator.h"

#include "support/TabTrackFixtures.h"

#include <gtest/gtest.h>

using namespace tabfixtures;

namespace
{
/** C, Am, F, G, a line of six notes within frets 5 to 8, a line of two at frets 10 and 12. */
Track::Ptr progressionAndLines()
{
    return trackOf ({ cMajor,
                      aMinor,
                      fMajor,
                      gMajor,
                      { { 0, 5 } },
                      { { 0, 8 } },
                      { { 1, 5 } },
                      { { 1, 7 } },
                      { { 2, 5 } },
                      { { 2, 7 } },
                      { { 3, 10 } },
                      { { 3, 12 } } });
}

std::vector<int> gripsOf (const Track& track)
{
    std::vector<int> grips;
    for (const auto* event : track.events)
        grips.push_back (event->grip);
    return grips;
}

/** The finger of the note on a string in an event; -1 when the event has none there. */
int fingerOn (const Track& track, int event, int string)
{
    for (const auto& note : track.events[event]->notes)
        if (note.string == string)
            return note.finger;
    return -1;
}
} // namespace

TEST (SearchAnnotators, EachChordIsAGripAndEachLineWithinFourFretsIsOne)
{
    auto track = progressionAndLines();
    ASSERT_TRUE (GlobalGripAnnotator().annotate (*track, true));

    const auto grips = gripsOf (*track);
    const std::vector<int> runs { 0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 5, 5 }; // which run each event is in
    for (size_t i = 1; i < grips.size(); ++i)
        EXPECT_EQ (grips[i] == grips[i - 1], runs[i] == runs[i - 1]) << i;

    // The grip list holds one merged event per run, with each distinct note once.
    ASSERT_EQ (track->grips.size(), 6);
    EXPECT_EQ (track->grips[4]->notes.size(), 6u);
    EXPECT_EQ (track->grips[5]->notes.size(), 2u);
}

TEST (SearchAnnotators, ChordsGetTheirUsualFingersAndOpenStringsNone)
{
    auto track = progressionAndLines();
    ASSERT_TRUE (GlobalGripAnnotator().annotate (*track, true));
    ASSERT_TRUE (FingerAnnotator().annotate (*track, true));

    // C: ring finger on the A string, middle on D, index on B.
    EXPECT_EQ (fingerOn (*track, 0, 1), 3);
    EXPECT_EQ (fingerOn (*track, 0, 2), 2);
    EXPECT_EQ (fingerOn (*track, 0, 4), 1);
    // Am keeps index and middle finger where they were and moves the ring finger to G.
    EXPECT_EQ (fingerOn (*track, 1, 4), 1);
    EXPECT_EQ (fingerOn (*track, 1, 2), 2);
    EXPECT_EQ (fingerOn (*track, 1, 3), 3);

    for (const auto* event : track->events)
    {
        for (const auto& note : event->notes)
        {
            if (note.fret == 0)
                EXPECT_EQ (note.finger, 0);
            else
                EXPECT_TRUE (note.finger >= 1 && note.finger <= 4) << (int) note.string << " " << (int) note.fret;
        }
    }

    // The line at frets 5 to 8 on three strings: the index finger bars fret 5, the little
    // finger takes fret 8, and fret 7 one of the two between.
    for (int i = 4; i < 10; ++i)
    {
        const auto& n = track->events[i]->notes.front();
        if (n.fret == 5)
            EXPECT_EQ (n.finger, 1) << i;
        else if (n.fret == 8)
            EXPECT_EQ (n.finger, 4) << i;
        else
            EXPECT_TRUE (n.finger == 2 || n.finger == 3) << i;
    }

    // The rebuilt grip list carries the fingers.
    for (const auto* grip : track->grips)
        for (const auto& note : grip->notes)
            EXPECT_EQ (note.finger == 0, note.fret == 0);
}

TEST (SearchAnnotators, OnlyIfNeededLeavesAnnotatedTracksAlone)
{
    {
        auto track = progressionAndLines();
        for (auto* event : track->events)
            event->grip = 0;
        track->events[5]->grip = 3;

        EXPECT_TRUE (GlobalGripAnnotator().annotate (*track, true));
        std::vector<int> expected (12, 0);
        expected[5] = 3;
        EXPECT_EQ (gripsOf (*track), expected);
        EXPECT_EQ (track->grips.size(), 3); // rebuilt: before, the grip of 3, after

        EXPECT_TRUE (GlobalGripAnnotator().annotate (*track, false));
        EXPECT_NE (gripsOf (*track), expected);
    }
    {
        // Grip numbers of 255 say nothing, like 0.
        auto track = progressionAndLines();
        for (auto* event : track->events)
            event->grip = 255;
        EXPECT_TRUE (GlobalGripAnnotator().annotate (*track, true));
        EXPECT_EQ (track->grips.size(), 6);
    }
    {
        auto track = progressionAndLines();
        ASSERT_TRUE (GlobalGripAnnotator().annotate (*track, true));
        track->events[7]->notes[0].finger = 2;

        EXPECT_TRUE (FingerAnnotator().annotate (*track, true));
        EXPECT_EQ (fingerOn (*track, 0, 1), 0); // not fingered
        EXPECT_EQ (track->events[7]->notes[0].finger, 2);

        EXPECT_TRUE (FingerAnnotator().annotate (*track, false));
        EXPECT_EQ (fingerOn (*track, 0, 1), 3);
    }
}

TEST (SearchAnnotators, TracksOfMoreThanSixStringsAreLeftAsTheyWere)
{
    for (const int strings : { 7, 200 })
    {
        auto track = progressionAndLines();
        track->tuning.stringCount = (uint8_t) strings;
        track->events[2]->grip = 9;
        track->events[2]->notes[0].finger = 4;

        EXPECT_FALSE (GlobalGripAnnotator().annotate (*track, false)) << strings;
        EXPECT_FALSE (FingerAnnotator().annotate (*track, false)) << strings;

        std::vector<int> expected (12, 0);
        expected[2] = 9;
        EXPECT_EQ (gripsOf (*track), expected);
        EXPECT_EQ (track->events[2]->notes[0].finger, 4);
        EXPECT_EQ (fingerOn (*track, 0, 1), 0);
        EXPECT_EQ (track->grips.size(), 0);
    }
}

TEST (SearchAnnotators, AChordNoHandCanGripIsAGripOfItsOwnAndItsNeighboursAreGrippedAsUsual)
{
    // Frets 1 and 6 in one chord, between two notes that share a window with each other.
    auto track = trackOf ({ { { 0, 3 } }, { { 0, 1 }, { 1, 6 } }, { { 0, 4 } }, { { 1, 5 } } });
    ASSERT_TRUE (GlobalGripAnnotator().annotate (*track, false));
    ASSERT_TRUE (FingerAnnotator().annotate (*track, false));

    const auto grips = gripsOf (*track);
    EXPECT_NE (grips[0], grips[1]);
    EXPECT_NE (grips[1], grips[2]);
    EXPECT_EQ (grips[2], grips[3]);

    EXPECT_EQ (fingerOn (*track, 1, 0), 0); // no fingers for what no hand holds
    EXPECT_EQ (fingerOn (*track, 1, 1), 0);
    EXPECT_EQ (fingerOn (*track, 2, 0), 1);
    EXPECT_EQ (fingerOn (*track, 3, 1), 2);
}
