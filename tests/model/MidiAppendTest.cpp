// Events put at the end of a MIDI buffer at once are the buffer JUCE's own addEvent makes of the
// same events in the same order, byte for byte: a note, a control change, a pitch bend, a program
// change, a system exclusive message and a one-byte clock, at positions that never go back; whole
// buffers appended with and without a shift of their positions; and a frame's MIDI, all at sample
// 0, in the order it came. An event of no bytes is left out, as JUCE leaves it out.

#include "model/MidiAppend.h"
#include "model/TarvexFrame.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<juce::MidiMessage> messages()
{
    const juce::uint8 sysex[] = { 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7f, 0x00, 0x41 };
    return { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
             juce::MidiMessage::controllerEvent (2, 7, 127),
             juce::MidiMessage::pitchWheel (3, 12000),
             juce::MidiMessage::programChange (4, 5),
             juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)),
             juce::MidiMessage::midiClock(),
             juce::MidiMessage::noteOff (1, 60) };
}

std::vector<juce::uint8> rawBytesOf (const juce::MidiBuffer& buffer)
{
    return { buffer.data.begin(), buffer.data.end() };
}
} // namespace

TEST (MidiAppend, EventsAppendedInTimeOrderAreTheBufferAddEventMakes)
{
    const std::vector<int> positionRuns[] = { { 0, 0, 0, 0, 0, 0, 0 }, { 0, 1, 1, 5, 9, 9, 300 } };

    for (const auto& positions : positionRuns)
    {
        juce::MidiBuffer appended, added;
        const auto list = messages();

        for (size_t i = 0; i < list.size(); ++i)
        {
            MidiAppend::message (appended, list[i], positions[i]);
            added.addEvent (list[i], positions[i]);
        }

        EXPECT_EQ (rawBytesOf (appended), rawBytesOf (added));
        EXPECT_EQ (appended.getNumEvents(), (int) list.size());
    }
}

TEST (MidiAppend, AWholeBufferAppendedIsTheBufferAddEventsMakes)
{
    juce::MidiBuffer source;
    for (const auto& message : messages())
        source.addEvent (message, 3);

    for (const int delta : { 0, 64 })
        for (const bool startEmpty : { true, false })
        {
            SCOPED_TRACE (::testing::Message() << "delta " << delta << (startEmpty ? ", empty" : ", after an event"));
            juce::MidiBuffer appended, added;

            if (! startEmpty)
            {
                appended.addEvent (juce::MidiMessage::allNotesOff (1), 1);
                added.addEvent (juce::MidiMessage::allNotesOff (1), 1);
            }

            MidiAppend::events (appended, source, delta);
            added.addEvents (source, 0, -1, delta);
            EXPECT_EQ (rawBytesOf (appended), rawBytesOf (added));
        }
}

TEST (MidiAppend, AFramesMessagesLieAtSampleZeroInTheOrderTheyCame)
{
    TarvexFrame frame;
    juce::MidiBuffer expected;
    const juce::uint8 control[3] = { 0xb0, 1, 64 };

    // As many as a frame holds (TarvexFrame::maxMidiBytes).
    for (int i = 0; i < TarvexFrame::maxMidiMessages - 1; ++i)
    {
        frame.addMidi (juce::MidiMessage::controllerEvent (1, 7, i % 128));
        expected.addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), 0);
    }

    frame.addMidi (control, 3);
    expected.addEvent (control, 3, 0);
    frame.addMidi (control, 0);

    EXPECT_EQ (rawBytesOf (frame.midi), rawBytesOf (expected));
}
