// The ceiling of a frame's MIDI: what fits, what is dropped and counted, that nothing past it
// allocates, and the output stage's share of it (the first whole messages, with every note's
// message).

#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using fixtures::bytesOf;
using fixtures::note;

namespace
{
/** Adds `count` messages of `size` bytes (a status byte first, then data bytes). */
int addCeilingMessages (TarvexFrame& frame, int count, int size)
{
    std::vector<juce::uint8> bytes ((size_t) size, 0x01);
    bytes[0] = size == 1 ? 0xf8 : size == 3 ? 0xb0 : 0xf0;

    if (size > 3)
        bytes.back() = 0xf7;

    int added = 0;

    for (int i = 0; i < count; ++i)
        added += frame.addMidi (bytes.data(), size) ? 1 : 0;

    return added;
}
} // namespace

TEST (TarvexFrameMidiCeiling, AFrameKeepsMessagesUpToItsCeilingAndCountsTheRest)
{
    const struct
    {
        const char* what;
        int count, size, kept;
    } cases[] = {
        { "128 control changes fit, the rest is dropped", 200, 3, TarvexFrame::maxMidiMessages },
        { "as many one-byte messages as their bytes allow", 500, 1, TarvexFrame::maxMidiBytes / 7 },
        { "a system exclusive message that fills the ceiling alone", 2, TarvexFrame::maxMidiBytes - 6, 1 },
        { "a message longer than the ceiling", 1, TarvexFrame::maxMidiBytes, 0 },
        { "a message of 64 KB", 1, 65535, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TarvexFrame frame;
        EXPECT_EQ (addCeilingMessages (frame, c.count, c.size), c.kept);
        EXPECT_EQ (frame.midi.getNumEvents(), c.kept);
        EXPECT_EQ (frame.midiDropped, c.count - c.kept);
        EXPECT_LE (frame.midi.data.size(), TarvexFrame::maxMidiBytes);
    }
}

TEST (TarvexFrameMidiCeiling, ASmallMessageStillFitsWhereALargerOneDidNot)
{
    TarvexFrame frame;
    ASSERT_EQ (addCeilingMessages (frame, TarvexFrame::maxMidiMessages - 1, 3), TarvexFrame::maxMidiMessages - 1);

    EXPECT_EQ (addCeilingMessages (frame, 1, 4), 0); // 10 bytes of the 9 left
    EXPECT_EQ (addCeilingMessages (frame, 1, 3), 1);
    EXPECT_EQ (frame.midiDropped, 1);
    EXPECT_EQ (frame.midi.data.size(), TarvexFrame::maxMidiBytes);
}

TEST (TarvexFrameMidiCeiling, NothingPastTheCeilingAllocatesAndClearingForgetsTheDrops)
{
    TarvexFrame frame;
    const juce::uint8 control[] = { 0xb0, 7, 5 };

    EXPECT_NO_HEAP_TRAFFIC ({
        for (int i = 0; i < 100000; ++i)
            frame.addMidi (control, 3);
    });
    EXPECT_EQ (frame.midiDropped, 100000 - TarvexFrame::maxMidiMessages);

    frame.clearMidi();
    EXPECT_TRUE (frame.midi.isEmpty());
    EXPECT_EQ (frame.midiDropped, 0);
}

TEST (TarvexFrameMidiCeiling, TheOutputTakesTheFirstWholeMessagesThatFitAndEveryNoteMessage)
{
    TarvexFrame frame;
    for (int i = 0; i < 5; ++i)
        frame.addMidi (juce::MidiMessage::controllerEvent (1, i, 1));
    frame.addMidi (juce::MidiMessage::createSysExMessage ("abcdef", 6)); // 8 bytes
    frame.addMidi (juce::MidiMessage::controllerEvent (1, 9, 1));
    frame.notes = { note (1, 45, 1, 70.0f) };

    const struct
    {
        int room, expectedBytes, expectedPast;
    } cases[] = {
        { TarvexFrame::maxMidiBytes, 5 * 9 + 14 + 9, 0 },
        { 5 * 9 + 14, 5 * 9 + 14, 1 },
        { 5 * 9 + 13, 5 * 9, 2 }, // the sysex does not fit: neither do the messages after it
        { 8, 0, 7 },
        { 0, 0, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.room);
        int past = -1;
        EXPECT_EQ (TarvexFrame::fittingMidiBytes (frame.midi, c.room, past), c.expectedBytes);
        EXPECT_EQ (past, c.expectedPast);

        juce::MidiBuffer out;
        TarvexFrame::toMidi (frame, { { 1, 40 } }, out, c.expectedBytes);
        const auto bytes = bytesOf (out);
        const auto frameMessages = (size_t) (7 - c.expectedPast);
        ASSERT_EQ (bytes.size(), frameMessages + 3);
        EXPECT_EQ (bytes[frameMessages], (std::vector<int> { 0x80, 40, 0 })) << "the note-off always goes";
        EXPECT_EQ (bytes.back(), (std::vector<int> { 0x90, 45, 70 }));
    }
}

TEST (TarvexFrameMidiCeiling, AFullFrameAndEveryNoteMessageFitTheOutputsReservedRoom)
{
    TarvexFrame frame;
    frame.afterTouch = true;
    for (int p = 0; p < TarvexFrame::maxNotes; ++p)
        frame.notes.push_back (note (1, 30 + p, 1));
    addCeilingMessages (frame, TarvexFrame::maxMidiMessages, 3);

    std::vector<NoteKey> previous;
    for (int p = 0; p < TarvexFrame::maxNotes; ++p)
        previous.push_back ({ 1, 70 + p });

    juce::MidiBuffer out;
    out.ensureSize (TarvexFrame::reservedMidiBytes);
    EXPECT_NO_ALLOCATION (TarvexFrame::toMidi (frame, previous, out));
    EXPECT_LE (out.data.size(), TarvexFrame::reservedMidiBytes);
    EXPECT_EQ (out.getNumEvents(), TarvexFrame::maxMidiMessages + TarvexFrame::maxNoteMessages - 1);
}
