// Grips: placing notes into a four-fret window (and moving the window down), the check that a
// fingering exists, and the listing of fingerings with barres and left-out fingers.

#include "instruments/song/annotators/Grip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
using Notes = std::vector<std::pair<int, int>>; // (string, fret)

/** Places the notes in order; the answer of the last placement. */
bool place (Grip& grip, const Notes& notes)
{
    bool placed = true;
    for (const auto& [string, fret] : notes)
        placed = addNoteToGrip (grip, string, fret);
    return placed;
}

std::vector<Grip> fingeringsOf (const Notes& notes, int firstFinger, bool barreAllowed, bool noAlternatives)
{
    Grip grip;
    EXPECT_TRUE (place (grip, notes));
    std::vector<Grip> results;
    enumerateFingerings (firstFinger, results, barreAllowed, noAlternatives, grip);
    return results;
}
} // namespace

TEST (Grip, NotesFitWhenTheirFretsStayWithinFourFrets)
{
    struct Case
    {
        const char* what;
        Notes before;
        std::pair<int, int> added;
        bool fits;
        int baseFret; // afterwards, when it fits
    };

    const Case cases[] {
        { "frets 1 and 6 span six frets", { { 0, 1 } }, { 1, 6 }, false, 0 },
        { "frets 1 and 4 span four", { { 0, 1 } }, { 1, 4 }, true, 1 },
        { "fret 4 below frets 5 and 7 moves the window down", { { 0, 5 }, { 1, 7 } }, { 2, 4 }, true, 4 },
        { "fret 9 above frets 5 and 7 is out of reach", { { 0, 5 }, { 1, 7 } }, { 2, 9 }, false, 0 },
        { "fret 3 below frets 5 and 7 is out of reach", { { 0, 5 }, { 1, 7 } }, { 2, 3 }, false, 0 },
        { "an open string fits any window", { { 0, 5 }, { 1, 8 } }, { 2, 0 }, true, 5 },
        { "the highest fret opens a window", {}, { 5, 255 }, true, 255 },
        { "a fret below 255 joins it", { { 5, 255 } }, { 4, 252 }, true, 252 },
        { "a seventh string has no place", {}, { 6, 1 }, false, 0 },
        { "nor has string 255", {}, { 255, 0 }, false, 0 },
        { "five fretted strings need a barre", { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 2 } }, { 4, 3 }, true, 1 },
        { "five places need five fingers when an open string bars every barre",
          { { 5, 0 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 } },
          { 4, 1 },
          false,
          0 },
        { "without the open string the index finger bars fret 1",
          { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 } },
          { 4, 1 },
          true,
          1 },
    };

    for (const auto& c : cases)
    {
        Grip grip;
        ASSERT_TRUE (place (grip, c.before)) << c.what;
        EXPECT_EQ (addNoteToGrip (grip, c.added.first, c.added.second), c.fits) << c.what;
        if (c.fits)
            EXPECT_EQ (grip.baseFret, c.baseFret) << c.what;
    }
}

TEST (Grip, MovingTheWindowDownKeepsEveryNoteOnItsFret)
{
    Grip grip;
    ASSERT_TRUE (place (grip, { { 0, 5 }, { 1, 7 }, { 3, 0 } }));
    ASSERT_TRUE (addNoteToGrip (grip, 2, 4));

    EXPECT_EQ (grip.baseFret, 4);
    EXPECT_EQ (grip.slots[2][1], Grip::usedSlot); // fret 4
    EXPECT_EQ (grip.slots[0][2], Grip::usedSlot); // fret 5
    EXPECT_EQ (grip.slots[1][4], Grip::usedSlot); // fret 7
    EXPECT_EQ (grip.slots[3][0], Grip::usedOpen);
    EXPECT_EQ (grip.slots[0][1], Grip::emptySlot);
    EXPECT_EQ (grip.complexity(), 0);
}

TEST (Grip, TwoPlacesOnAStringCountTowardsComplexity)
{
    Grip grip;
    ASSERT_TRUE (place (grip, { { 0, 0 }, { 0, 2 }, { 1, 3 }, { 1, 4 }, { 1, 5 } }));
    EXPECT_EQ (grip.complexity(), 1 + 2);
}

TEST (Grip, AnOpenChordIsFingeredOneFingerPerFretFromTheIndexFinger)
{
    // C major: A string fret 3, D string fret 2, B string fret 1, two open strings.
    const auto results = fingeringsOf ({ { 1, 3 }, { 2, 2 }, { 3, 0 }, { 4, 1 }, { 5, 0 } }, 1, true, true);

    ASSERT_EQ (results.size(), 1u);
    const auto& c = results.front();
    EXPECT_EQ (c.baseFret, 1);
    EXPECT_EQ (c.slots[4][1], 1);
    EXPECT_EQ (c.slots[2][2], 2);
    EXPECT_EQ (c.slots[1][3], 3);
    EXPECT_EQ (c.barreSlot, 0);
}

TEST (Grip, StringsSharingTheLowestFretWithNothingBelowThemAreABarre)
{
    // F major on all six strings: the index finger bars fret 1.
    const Notes f { { 0, 1 }, { 1, 3 }, { 2, 3 }, { 3, 2 }, { 4, 1 }, { 5, 1 } };
    const auto results = fingeringsOf (f, 1, true, true);

    ASSERT_EQ (results.size(), 1u);
    const auto& grip = results.front();
    EXPECT_EQ (grip.barreSlot, 1);
    EXPECT_EQ (grip.barreFinger, 1);
    for (int string : { 0, 4, 5 })
        EXPECT_EQ (grip.slots[(size_t) string][1], 1) << string;
    EXPECT_EQ (grip.slots[3][2], 2);
    EXPECT_EQ (grip.slots[1][3], 3);
    EXPECT_EQ (grip.slots[2][3], 4);

    // Without barres it needs six fingers.
    EXPECT_TRUE (fingeringsOf (f, 1, false, true).empty());
}

TEST (Grip, AlternativesAddTheTwoStringSlotWithoutBarreAndLeftOutFingers)
{
    // Frets 1 on the two highest strings, then fret 3 on the G string with fret 2 empty.
    const Notes notes { { 4, 1 }, { 5, 1 }, { 3, 3 } };

    const auto only = fingeringsOf (notes, 1, true, true);
    ASSERT_EQ (only.size(), 1u);
    EXPECT_EQ (only.front().barreSlot, 1);
    EXPECT_EQ (only.front().slots[3][3], 2);

    const auto all = fingeringsOf (notes, 1, true, false);
    // Without the barre: fingers 1 and 2 at fret 1, then 3 (or 4, leaving 3 out) at fret 3; with
    // it: finger 1 bars fret 1, then 2 (or 3, leaving 2 out) at fret 3.
    std::vector<std::pair<int, int>> found; // (barre finger, finger at fret 3)
    for (const auto& grip : all)
        found.emplace_back (grip.barreSlot != 0 ? grip.barreFinger : 0, grip.slots[3][3]);

    for (const auto& expected : std::vector<std::pair<int, int>> { { 0, 3 }, { 0, 4 }, { 1, 2 }, { 1, 3 } })
        EXPECT_NE (std::find (found.begin(), found.end(), expected), found.end())
            << expected.first << " " << expected.second;

    for (const auto& grip : all)
        for (const auto& string : grip.slots)
            for (int slot = Grip::firstFretSlot; slot <= Grip::lastFretSlot; ++slot)
                EXPECT_NE (string[(size_t) slot], Grip::usedSlot); // every used slot has a finger
}

TEST (Grip, NoCallListsMoreThanItsBound)
{
    // Every fret slot branches: two strings at fret 1 and fret 3 each with fret 2 and 4 empty.
    const auto all = fingeringsOf ({ { 0, 1 }, { 1, 1 }, { 2, 3 }, { 3, 3 } }, 1, true, false);
    EXPECT_FALSE (all.empty());
    EXPECT_LE ((int) all.size(), maxFingerings);
}
