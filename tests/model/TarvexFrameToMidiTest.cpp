// The frame-to-MIDI conversion: exact bytes and their order for each situation.

#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

using fixtures::bytesOf;
using fixtures::note;
using Bytes = std::vector<std::vector<int>>;

namespace
{
Bytes convert (const TarvexFrame& frame, const std::vector<NoteKey>& previous)
{
    juce::MidiBuffer out;
    out.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1), 0); // replaced, never kept
    TarvexFrame::toMidi (frame, previous, out);
    return bytesOf (out);
}

struct ToMidiCase
{
    const char* what;
    std::vector<TrackedNote> notes;
    std::vector<NoteKey> previous;
    bool legato = false;
    bool afterTouch = false;
    int bendRange = 0;
    Bytes expected;
};

void PrintTo (const ToMidiCase& c, std::ostream* os)
{
    *os << c.what;
}

class ToMidiTable : public ::testing::TestWithParam<ToMidiCase>
{
};
} // namespace

TEST_P (ToMidiTable, ProducesTheseBytes)
{
    const auto& c = GetParam();
    TarvexFrame frame;
    frame.notes = c.notes;
    frame.legato = c.legato;
    frame.afterTouch = c.afterTouch;
    frame.pitchBendRange = c.bendRange;

    EXPECT_EQ (convert (frame, c.previous), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    TarvexFrame, ToMidiTable,
    ::testing::Values (
        ToMidiCase { "empty frame, no previous keys", {}, {}, false, false, 0, {} },
        ToMidiCase { "a held note sends nothing", { note (1, 40, 5) }, { { 1, 40 } }, false, false, 0, {} },
        ToMidiCase { "a held note with bends on sends its bend each frame",
                     { note (1, 40, 5, 100.0f, 40.5f) },
                     { { 1, 40 } },
                     false,
                     false,
                     2,
                     { { 0xE0, 0x00, 0x50 } } },
        ToMidiCase { "change 40 to 43 without legato: off first",
                     { note (1, 43, 1, 90.0f) },
                     { { 1, 40 } },
                     false,
                     false,
                     0,
                     { { 0x80, 40, 0 }, { 0xE0, 0x00, 0x40 }, { 0x90, 43, 90 } } },
        ToMidiCase { "change 40 to 43 with legato: off after the new note",
                     { note (1, 43, 1, 90.0f) },
                     { { 1, 40 } },
                     true,
                     false,
                     0,
                     { { 0xE0, 0x00, 0x40 }, { 0x90, 43, 90 }, { 0x80, 40, 0 } } },
        ToMidiCase { "a re-struck key without legato: off before on",
                     { note (1, 40, 1, 80.0f) },
                     { { 1, 40 } },
                     false,
                     false,
                     0,
                     { { 0x80, 40, 0 }, { 0xE0, 0x00, 0x40 }, { 0x90, 40, 80 } } },
        ToMidiCase { "a re-struck key with legato: off still before on",
                     { note (1, 40, 1, 80.0f) },
                     { { 1, 40 } },
                     true,
                     false,
                     0,
                     { { 0x80, 40, 0 }, { 0xE0, 0x00, 0x40 }, { 0x90, 40, 80 } } },
        ToMidiCase { "new note with bends and pressure: centre, on, pressure, bend",
                     { note (1, 40, 1, 100.0f, 40.0f) },
                     {},
                     false,
                     true,
                     2,
                     { { 0xE0, 0x00, 0x40 }, { 0x90, 40, 100 }, { 0xA0, 40, 100 }, { 0xE0, 0x00, 0x40 } } },
        ToMidiCase { "two notes: only the centre bends of new notes",
                     { note (1, 40, 1, 100.0f, 40.7f), note (1, 47, 3, 100.0f, 47.3f) },
                     {},
                     false,
                     false,
                     2,
                     { { 0xE0, 0x00, 0x40 }, { 0x90, 40, 100 } } },
        ToMidiCase { "bend +12 with range 2 clamps to 16383",
                     { note (1, 40, 2, 100.0f, 52.0f) },
                     { { 1, 40 } },
                     false,
                     false,
                     2,
                     { { 0xE0, 0x7F, 0x7F } } },
        ToMidiCase { "bend -12 with range 2 clamps to 1",
                     { note (1, 40, 2, 100.0f, 28.0f) },
                     { { 1, 40 } },
                     false,
                     false,
                     2,
                     { { 0xE0, 0x01, 0x00 } } },
        ToMidiCase { "zero bend is the centre 8192",
                     { note (1, 40, 2, 100.0f, 40.0f) },
                     { { 1, 40 } },
                     false,
                     false,
                     2,
                     { { 0xE0, 0x00, 0x40 } } },
        ToMidiCase { "channel 0 goes out on channel 1, 17 on channel 16",
                     { note (0, 40, 1, 100.0f), note (17, 41, 1, 100.0f) },
                     {},
                     false,
                     false,
                     0,
                     { { 0xE0, 0, 0x40 }, { 0x90, 40, 100 }, { 0xEF, 0, 0x40 }, { 0x9F, 41, 100 } } },
        ToMidiCase { "a channel-0 previous key is held by a note on any channel",
                     { note (5, 40, 4) },
                     { { 0, 40 } },
                     false,
                     false,
                     0,
                     {} },
        ToMidiCase { "a channel-0 previous key of a re-struck note gets its note-off",
                     { note (5, 40, 1, 64.0f) },
                     { { 0, 40 } },
                     false,
                     false,
                     0,
                     { { 0x80, 40, 0 }, { 0xE4, 0, 0x40 }, { 0x94, 40, 64 } } },
        ToMidiCase { "a previous key on another channel is not held",
                     { note (2, 40, 4) },
                     { { 1, 40 } },
                     false,
                     false,
                     0,
                     { { 0x80, 40, 0 } } },
        ToMidiCase { "levels round and clamp: 0.4 gives 1, 127.6 gives 127",
                     { note (1, 40, 1, 0.4f), note (1, 45, 1, 127.6f) },
                     {},
                     false,
                     true,
                     0,
                     { { 0xE0, 0, 0x40 },
                       { 0x90, 40, 1 },
                       { 0xA0, 40, 1 },
                       { 0xE0, 0, 0x40 },
                       { 0x90, 45, 127 },
                       { 0xA0, 45, 127 } } },
        ToMidiCase { "pitches outside 0..127 are skipped, never sent as status bytes",
                     { note (1, 130, 1), note (1, -1, 1), note (1, 60, 1, 50.0f) },
                     { { 1, 200 } },
                     false,
                     false,
                     0,
                     { { 0xE0, 0, 0x40 }, { 0x90, 60, 50 } } }));

TEST (TarvexFrameToMidi, FrameEventsComeFirstAndReplaceTheOutput)
{
    TarvexFrame frame;
    frame.midi.addEvent (juce::MidiMessage::controllerEvent (3, 7, 99), 0);
    frame.notes = { note (1, 40, 1, 100.0f) };

    EXPECT_EQ (convert (frame, {}), (Bytes { { 0xB2, 7, 99 }, { 0xE0, 0, 0x40 }, { 0x90, 40, 100 } }));

    frame.notes.clear();
    EXPECT_EQ (convert (frame, {}), (Bytes { { 0xB2, 7, 99 } }));
}

TEST (TarvexFrameToMidi, LegatoRecordsTheEndedKeys)
{
    TarvexFrame frame;
    frame.legato = true;
    frame.notes = { note (1, 43, 1) };
    juce::MidiBuffer out;

    TarvexFrame::toMidi (frame, { { 1, 40 }, { 1, 43 }, { 1, 45 } }, out);
    EXPECT_EQ (frame.endedNotes, (std::vector<NoteKey> { { 1, 40 }, { 1, 45 } }));
}

TEST (TarvexFrameToMidi, ConsumerStartingEmptyOnlyAnnouncesNewNotes)
{
    TarvexFrame frame;
    frame.notes = { note (1, 40, 7), note (1, 45, 1, 70.0f) };
    EXPECT_EQ (convert (frame, {}), (Bytes { { 0xE0, 0, 0x40 }, { 0x90, 45, 70 } }));
}

TEST (TarvexFrameToMidi, SteadyStateConversionDoesNotAllocate)
{
    TarvexFrame frame;
    frame.afterTouch = true;
    frame.legato = true;
    frame.pitchBendRange = 2;
    for (int p = 0; p < TarvexFrame::maxNotes; ++p)
        frame.notes.push_back (note (1, 30 + p, 1));
    frame.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 1), 0);

    std::vector<NoteKey> previous;
    for (int p = 0; p < TarvexFrame::maxNotes; ++p)
        previous.push_back ({ 1, 70 + p });

    juce::MidiBuffer out;
    TarvexFrame::toMidi (frame, previous, out); // the first call may grow the output

    EXPECT_NO_HEAP_TRAFFIC (TarvexFrame::toMidi (frame, previous, out));
    EXPECT_NO_HEAP_TRAFFIC (TarvexFrame::collectNoteKeys (frame, previous));
    EXPECT_NO_HEAP_TRAFFIC (TarvexFrame::toMidi (frame, previous, out));
}
