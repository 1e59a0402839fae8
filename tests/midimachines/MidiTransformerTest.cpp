// The shared note-list add with voice stealing.

#include "midimachines/MidiTransformer.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

using fixtures::note;

namespace
{
std::vector<TrackedNote> fullList()
{
    std::vector<TrackedNote> notes;
    for (int i = 0; i < MidiTransformer::maxNotes; ++i)
        notes.push_back (note (1, 30 + i, 1, 100.0f)); // ratio 100 each
    return notes;
}

std::vector<int> pitchesOf (const std::vector<TrackedNote>& notes)
{
    std::vector<int> pitches;
    for (const auto& n : notes)
        pitches.push_back (n.pitch);
    return pitches;
}
} // namespace

TEST (MidiTransformer, AddsAPrimedNewNote)
{
    std::vector<TrackedNote> notes;
    ASSERT_TRUE (MidiTransformer::addNoteWithStealing (notes, 1, 40, false, 100.0f));
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].frames, 1);
    EXPECT_EQ (notes[0].pitchHistory.index, 16);
    EXPECT_EQ (notes[0].levelHistory.latest(), 100.0f);
    EXPECT_EQ (notes[0].meanPitch, 40.0f);
}

TEST (MidiTransformer, RefusesWhatItMustNotAdd)
{
    struct Case { const char* what; std::vector<TrackedNote> notes; int channel, pitch; float level; };
    const Case cases[] = {
        { "level 0", {}, 1, 40, 0.0f },
        { "negative level", {}, 1, 40, -1.0f },
        { "NaN level", {}, 1, 40, std::nanf ("") },
        { "key already held", { note (1, 40) }, 1, 40, 90.0f },
        { "channel 0 finds the pitch on any channel", { note (4, 40) }, 0, 40, 90.0f },
        { "a full list without replacement", fullList(), 1, 90, 90.0f },
    };

    for (const auto& c : cases)
    {
        auto notes = c.notes;
        EXPECT_FALSE (MidiTransformer::addNoteWithStealing (notes, c.channel, c.pitch, false, c.level)) << c.what;
        EXPECT_EQ (pitchesOf (notes), pitchesOf (c.notes)) << c.what;
    }
}

TEST (MidiTransformer, ReplacingAHeldKeyMovesAFreshNoteToTheEnd)
{
    std::vector<TrackedNote> notes { note (1, 40, 9), note (1, 45, 3) };
    ASSERT_TRUE (MidiTransformer::addNoteWithStealing (notes, 1, 40, true, 70.0f));
    EXPECT_EQ (pitchesOf (notes), (std::vector<int> { 45, 40 }));
    EXPECT_EQ (notes[1].frames, 1);
    EXPECT_EQ (notes[1].levelHistory.latest(), 70.0f);
}

TEST (MidiTransformer, FullListGivesUpTheSmallestVelocityToAgeRatio)
{
    auto notes = fullList();
    notes[5].frames = 4;  // ratio 25
    notes[9].frames = 4;  // ratio 25, later: survives
    notes[12].frames = 2; // ratio 50

    ASSERT_TRUE (MidiTransformer::addNoteWithStealing (notes, 1, 100, true, 90.0f));
    EXPECT_EQ (notes.size(), (size_t) MidiTransformer::maxNotes);
    EXPECT_EQ (TarvexFrame::findNote (notes, 0, 35), -1) << "the earlier of two equal ratios goes";
    EXPECT_NE (TarvexFrame::findNote (notes, 0, 39), -1);
    EXPECT_EQ (notes.back().pitch, 100);
}

TEST (MidiTransformer, FullListGivesUpANoteOfTheSamePitchFirst)
{
    auto notes = fullList();
    notes[0].frames = 50; // the smallest ratio, but a note of the added pitch exists
    notes[20].channel = 2; // pitch 50 on channel 2

    ASSERT_TRUE (MidiTransformer::addNoteWithStealing (notes, 1, 50, true, 90.0f));
    EXPECT_EQ (notes.size(), (size_t) MidiTransformer::maxNotes);
    EXPECT_NE (TarvexFrame::findNote (notes, 0, 30), -1);
    EXPECT_EQ (TarvexFrame::findNote (notes, 2, 50), -1);
    EXPECT_EQ (notes.back().channel, 1);
    EXPECT_EQ (notes.back().pitch, 50);
}
