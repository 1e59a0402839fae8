// The note-event stream a frame produces, the ended-note rule, and the shared note-list add with
// voice stealing.

#include "midimachines/MidiTransformer.h"
#include "support/AllocationGuard.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using fixtures::note;
using fixtures::pitchesOf;

namespace
{
// Entry i has pitch 30 + i on channel 1, which the stealing tests use to turn an index into a
// pitch: entry 5 is pitch 35, entry 20 is pitch 50.
std::vector<TrackedNote> fullList()
{
    std::vector<TrackedNote> notes;
    for (int i = 0; i < MidiTransformer::maxNotes; ++i)
        notes.push_back (note (1, 30 + i, 1, 100.0f)); // ratio 100 each
    return notes;
}

/** Writes every event it receives as one line of text. */
struct RecordingTransformer : MidiTransformer
{
    void noteOn (int channel, int pitch, uint8_t velocity) override
    {
        add ("on " + std::to_string (channel) + " " + std::to_string (pitch) + " " + std::to_string (velocity));
    }

    void notePressure (int channel, int pitch, int pressure) override
    {
        add ("pressure " + std::to_string (channel) + " " + std::to_string (pitch) + " " + std::to_string (pressure));
    }

    // With %g a whole number prints without decimals, so the expected lines read "0" and "0.5"
    // instead of carrying trailing zeros.
    void pitchBend (int channel, int pitch, double deviation) override
    {
        char text[64];
        std::snprintf (text, sizeof (text), "bend %d %d %g", channel, pitch, deviation);
        add (text);
    }

    // The bytes are written in decimal, so a status byte of 0xB0 appears as 176 in the expected
    // lines.
    void midiMessage (const juce::MidiMessage& message) override
    {
        std::string text = "midi";
        for (int i = 0; i < message.getRawDataSize(); ++i)
            text += " " + std::to_string (message.getRawData()[i]);
        add (text + " @" + std::to_string ((int) message.getTimeStamp()));
    }

    void add (std::string line) { events.push_back (std::move (line)); }

    std::vector<std::string> events;
};

// The ended keys are given by hand and not derived from the notes, so the order of events can be
// tested apart from findEndedNotes.
struct FrameEventsCase
{
    const char* what;
    std::vector<TrackedNote> notes;
    std::vector<NoteKey> ended;
    std::vector<std::vector<uint8_t>> midi; // each at sample position 10 × its index
    std::vector<std::string> expected;
};
} // namespace

TEST (MidiTransformer, FrameProducesTheseEventsInOrder)
{
    // Pressure drops the fraction of the level, so 63.9 gives 63, while the start velocity rounds
    // to the nearest: 126.5 gives 127 but a pressure of 126. A start velocity never falls below 1,
    // because 0 would read as the end of the note. The bend is the note's mean pitch minus its
    // key: 45.5 - 45 = 0.5 and 49.75 - 50 = -0.25. Pitches 0 and 127 still count as valid.
    const FrameEventsCase cases[] = {
        { "an empty frame", {}, {}, {}, {} },
        { "a new note: start, pressure, bend",
          { note (1, 40, 1, 100.0f) },
          {},
          {},
          { "on 1 40 100", "pressure 1 40 100", "bend 1 40 0" } },
        { "a held note: pressure and bend only",
          { note (2, 45, 7, 63.9f, 45.5f) },
          {},
          {},
          { "pressure 2 45 63", "bend 2 45 0.5" } },
        { "ended keys first, in order, then notes in list order",
          { note (1, 50, 3, 80.0f, 49.75f), note (1, 43, 1, 90.0f) },
          { { 1, 40 }, { 3, 41 } },
          {},
          { "on 1 40 0", "on 3 41 0", "pressure 1 50 80", "bend 1 50 -0.25", "on 1 43 90", "pressure 1 43 90",
            "bend 1 43 0" } },
        { "a key struck again ends before it starts",
          { note (1, 40, 1, 70.0f) },
          { { 1, 40 } },
          {},
          { "on 1 40 0", "on 1 40 70", "pressure 1 40 70", "bend 1 40 0" } },
        { "raw MIDI comes last, in buffer order, stamped with its sample position",
          { note (1, 40, 4, 50.0f) },
          {},
          { { 0xB0, 7, 100 }, { 0xC1, 5 } },
          { "pressure 1 40 50", "bend 1 40 0", "midi 176 7 100 @0", "midi 193 5 @10" } },
        { "velocity rounds up from 0.4 to 1",
          { note (1, 40, 1, 0.4f) },
          {},
          {},
          { "on 1 40 1", "pressure 1 40 0", "bend 1 40 0" } },
        { "velocity caps at 127, pressure does not",
          { note (1, 40, 1, 200.0f) },
          {},
          {},
          { "on 1 40 127", "pressure 1 40 200", "bend 1 40 0" } },
        { "126.5 rounds to 127",
          { note (1, 40, 1, 126.5f) },
          {},
          {},
          { "on 1 40 127", "pressure 1 40 126", "bend 1 40 0" } },
        { "just below 126.5 rounds to 126",
          { note (1, 40, 1, 126.49f) },
          {},
          {},
          { "on 1 40 126", "pressure 1 40 126", "bend 1 40 0" } },
        { "a NaN level starts softly with pressure 0",
          { note (1, 40, 1, std::nanf ("")) },
          {},
          {},
          { "on 1 40 1", "pressure 1 40 0", "bend 1 40 0" } },
        { "a huge level saturates the pressure",
          { note (1, 40, 3, 1.0e30f) },
          {},
          {},
          { "pressure 1 40 2147483647", "bend 1 40 0" } },
        { "notes and keys outside 0..127 produce nothing",
          { note (1, 128, 1), note (1, -1, 1), note (1, 127, 2, 10.0f), note (1, 0, 2, 10.0f) },
          { { 1, 200 }, { 1, -5 }, { 1, 0 } },
          {},
          { "on 1 0 0", "pressure 1 127 10", "bend 1 127 0", "pressure 1 0 10", "bend 1 0 0" } },
    };

    for (const auto& c : cases)
    {
        TarvexFrame frame;
        frame.notes = c.notes;
        // The first message lands on sample 0 and the second on sample 10, which gives the "@0"
        // and "@10" in the expected lines.
        for (size_t i = 0; i < c.midi.size(); ++i)
            frame.midi.addEvent (c.midi[i].data(), (int) c.midi[i].size(), (int) (10 * i));

        // A new recorder for each case, so no events carry over from the case before.
        RecordingTransformer transformer;
        transformer.processFrame (frame, c.ended);
        EXPECT_EQ (transformer.events, c.expected) << c.what;
    }
}

TEST (MidiTransformer, EndedNotesAreKeysGoneOrStruckAgain)
{
    struct Case
    {
        const char* what;
        std::vector<TrackedNote> notes;
        std::vector<NoteKey> previous, expected;
    };
    // A previous key has ended if no note matches it, or if the matching note has age 1 and so was
    // started anew. Key { 1, 40 } with a note of age 5 goes on; with a note of age 1 it ends, and
    // the frame then starts it again.
    const Case cases[] = {
        { "nothing before", { note (1, 40, 1) }, {}, {} },
        { "a held key has not ended", { note (1, 40, 5) }, { { 1, 40 } }, {} },
        { "a key without a note has ended", { note (1, 45, 5) }, { { 1, 40 }, { 1, 45 } }, { { 1, 40 } } },
        { "a key struck again has ended", { note (1, 40, 1) }, { { 1, 40 } }, { { 1, 40 } } },
        { "another channel is another key", { note (2, 40, 5) }, { { 1, 40 } }, { { 1, 40 } } },
        { "a channel-0 key matches any channel", { note (9, 40, 5) }, { { 0, 40 } }, {} },
        { "order of the previous keys is kept",
          {},
          { { 1, 50 }, { 1, 40 }, { 2, 45 } },
          { { 1, 50 }, { 1, 40 }, { 2, 45 } } },
    };

    for (const auto& c : cases)
    {
        TarvexFrame frame;
        frame.notes = c.notes;
        std::vector<NoteKey> ended { { 7, 7 } }; // replaced, never kept
        // Works from the keys of the earlier frame and the notes of the current one, and writes
        // the result in the order of the earlier keys.
        MidiTransformer::findEndedNotes (c.previous, frame, ended);
        EXPECT_EQ (ended, c.expected) << c.what;
    }
}

TEST (MidiTransformer, WalkingAFrameDoesNotAllocate)
{
    TarvexFrame frame;
    frame.notes = { note (1, 40, 1), note (1, 45, 3) };
    frame.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    // Key 40 is struck again and key 50 is gone, so the walk has two ended notes to report as well
    // as a start, a held note and a raw message.
    const std::vector<NoteKey> previous { { 1, 40 }, { 1, 50 } };

    std::vector<NoteKey> ended;
    // Room is made before the measurement, so storing the ended keys does not count as an
    // allocation.
    ended.reserve (MidiTransformer::maxNotes);
    // The plain base class is used because RecordingTransformer builds strings and grows its log,
    // which would be counted.
    MidiTransformer transformer;

    EXPECT_NO_HEAP_TRAFFIC (MidiTransformer::findEndedNotes (previous, frame, ended);
                            transformer.processFrame (frame, ended));
}

TEST (MidiTransformer, AddsAPrimedNewNote)
{
    std::vector<TrackedNote> notes;
    ASSERT_TRUE (MidiTransformer::addNoteWithStealing (notes, 1, 40, false, 100.0f));
    ASSERT_EQ (notes.size(), 1u);
    // A note added this way has age 1, the age at which the event walk reports a start.
    EXPECT_EQ (notes[0].frames, 1);
    EXPECT_EQ (notes[0].pitchHistory.index, 16);
    EXPECT_EQ (notes[0].levelHistory.latest(), 100.0f);
    // The mean pitch equals the key from the outset, so the first bend computed from it is 0.
    EXPECT_EQ (notes[0].meanPitch, 40.0f);
}

TEST (MidiTransformer, RefusesWhatItMustNotAdd)
{
    struct Case
    {
        const char* what;
        std::vector<TrackedNote> notes;
        int channel, pitch;
        float level;
    };
    // Each row should fail for its own reason alone: the rows about held keys and the full list
    // use a valid level, and the rows about levels use an empty list.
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
        // Works on a copy, so the case's own list stays available to show that a refused add
        // leaves the notes unchanged.
        auto notes = c.notes;
        EXPECT_FALSE (MidiTransformer::addNoteWithStealing (notes, c.channel, c.pitch, false, c.level)) << c.what;
        EXPECT_EQ (pitchesOf (notes), pitchesOf (c.notes)) << c.what;
    }
}

TEST (MidiTransformer, ReplacingAHeldKeyMovesAFreshNoteToTheEnd)
{
    std::vector<TrackedNote> notes { note (1, 40, 9), note (1, 45, 3) };
    // The old note had age 9 and stood first. Afterwards the key is last with age 1 and the new
    // level, so the entry was replaced and not updated in place.
    ASSERT_TRUE (MidiTransformer::addNoteWithStealing (notes, 1, 40, true, 70.0f));
    EXPECT_EQ (pitchesOf (notes), (std::vector<int> { 45, 40 }));
    EXPECT_EQ (notes[1].frames, 1);
    EXPECT_EQ (notes[1].levelHistory.latest(), 70.0f);
}

TEST (MidiTransformer, FullListGivesUpTheSmallestVelocityToAgeRatio)
{
    auto notes = fullList();
    // The ratio is level divided by age: 100 / 4 = 25 here, against 50 for entry 12 and 100 for
    // the untouched entries.
    notes[5].frames = 4;  // ratio 25
    notes[9].frames = 4;  // ratio 25, later: survives
    notes[12].frames = 2; // ratio 50

    ASSERT_TRUE (MidiTransformer::addNoteWithStealing (notes, 1, 100, true, 90.0f));
    // One note leaves for the one that comes in, so the list stays at its limit.
    EXPECT_EQ (notes.size(), (size_t) MidiTransformer::maxNotes);
    // Channel 0 searches all channels, and -1 means not found. Pitch 35 is entry 5 and pitch 39 is
    // entry 9.
    EXPECT_EQ (TarvexFrame::findNote (notes, 0, 35), -1) << "the earlier of two equal ratios goes";
    EXPECT_NE (TarvexFrame::findNote (notes, 0, 39), -1);
    EXPECT_EQ (notes.back().pitch, 100);
}

TEST (MidiTransformer, FullListGivesUpANoteOfTheSamePitchFirst)
{
    auto notes = fullList();
    // Its ratio is 100 / 50 = 2, so by age and level alone this note would be the one to go.
    notes[0].frames = 50;  // the smallest ratio, but a note of the added pitch exists
    // On another channel it is a different key from the one added, so this is not the plain
    // replacement of a held key. It is given up only because the pitches are equal.
    notes[20].channel = 2; // pitch 50 on channel 2

    ASSERT_TRUE (MidiTransformer::addNoteWithStealing (notes, 1, 50, true, 90.0f));
    EXPECT_EQ (notes.size(), (size_t) MidiTransformer::maxNotes);
    // Pitch 30 is entry 0, which survives in spite of its lowest ratio.
    EXPECT_NE (TarvexFrame::findNote (notes, 0, 30), -1);
    EXPECT_EQ (TarvexFrame::findNote (notes, 2, 50), -1);
    EXPECT_EQ (notes.back().channel, 1);
    EXPECT_EQ (notes.back().pitch, 50);
}
