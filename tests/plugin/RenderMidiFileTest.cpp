// The renderer's record of the MIDI a plug-in sent and the standard MIDI file made from it: the
// record keeps every message with its time and bytes in the order of their times, and the file
// holds, byte for byte, what JUCE's juce::MidiFile writes of the same messages (running status,
// system exclusive lengths, metas, the end of the track), with the notes still sounding at the
// end closed there, in about the memory of the file.

#include "MidiReport.h"
#include "RecordedMidi.h"
#include "model/TarvexFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace
{
constexpr double rate = 44100.0;

/** What the renderer wrote before its own writer: JUCE's juce::MidiFile of the messages. */
juce::MemoryBlock writtenByJuce (const RecordedMidi& midi, juce::int64 endSample, const juce::String& trackName)
{
    juce::MidiMessageSequence track;
    auto name = juce::MidiMessage::textMetaEvent (3, trackName);
    name.setTimeStamp (0.0);
    track.addEvent (name);
    auto tempo = juce::MidiMessage::tempoMetaEvent (MidiReport::microsecondsPerQuarterNote);
    tempo.setTimeStamp (0.0);
    track.addEvent (tempo);

    juce::MidiMessageSequence messages;
    midi.forEach ([&messages] (const RecordedMidi::Message& m) { messages.addEvent (m.toMidiMessage()); });

    std::multiset<std::pair<int, int>> sounding;
    for (const auto* holder : messages)
    {
        const auto& m = holder->message;
        const auto key = std::make_pair (m.getChannel(), m.getNoteNumber());
        if (m.isNoteOn())
            sounding.insert (key);
        else if (const auto found = sounding.find (key); m.isNoteOff() && found != sounding.end())
            sounding.erase (found);
    }
    for (const auto& [channel, pitch] : sounding)
        messages.addEvent (juce::MidiMessage::noteOff (channel, pitch),
                           (double) std::max (endSample, midi.getLastSample()));

    for (const auto* holder : messages)
    {
        auto message = holder->message;
        message.setTimeStamp (std::round (message.getTimeStamp() / rate * MidiReport::ticksPerSecond));
        track.addEvent (message);
    }
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (MidiReport::ticksPerQuarterNote);
    file.addTrack (track);
    juce::MemoryOutputStream bytes;
    file.writeTo (bytes, 1);
    return bytes.getMemoryBlock();
}

/** A message of the kinds a plug-in sends; a note-on only of a key not sounding (JUCE's sequence
    would close it first), a note-off only of one that is. */
juce::MidiMessage randomMessage (std::mt19937& random, std::set<std::pair<int, int>>& sounding)
{
    const int channel = 1 + (int) (random() % 3), key = 36 + (int) (random() % 6);

    switch (random() % 9)
    {
        case 0:
        case 1:
            if (sounding.insert ({ channel, key }).second)
                return juce::MidiMessage::noteOn (channel, key, (juce::uint8) (1 + random() % 127));
            sounding.erase ({ channel, key });
            return random() % 2 ? juce::MidiMessage::noteOff (channel, key)
                                : juce::MidiMessage::noteOn (channel, key, (juce::uint8) 0);
        case 2:
            return juce::MidiMessage::controllerEvent (channel, (int) (random() % 128), (int) (random() % 128));
        case 3:
            return juce::MidiMessage::pitchWheel (channel, (int) (random() % 16384));
        case 4:
            return juce::MidiMessage::aftertouchChange (channel, key, (int) (random() % 128));
        case 5:
            return juce::MidiMessage::channelPressureChange (channel, (int) (random() % 128));
        case 6:
            return juce::MidiMessage::programChange (channel, (int) (random() % 128));
        case 7:
        {
            std::vector<juce::uint8> data ((size_t) (random() % 300));
            for (auto& b : data)
                b = (juce::uint8) (random() % 128);
            return juce::MidiMessage::createSysExMessage (data.data(), (int) data.size());
        }
        default:
            return juce::MidiMessage (0xf8); // a clock tick: one byte
    }
}
} // namespace

TEST (RenderMidiFile, TheFileHoldsWhatJucesMidiFileWritesOfTheSameMessages)
{
    std::mt19937 random (4711);

    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE (round);
        RecordedMidi midi;
        std::set<std::pair<int, int>> sounding;
        juce::int64 blockStart = 0;

        for (int block = 0, blocks = (int) (random() % 40); block < blocks; ++block)
        {
            // Positions in order, so that each key's note-ons and note-offs alternate in time too.
            std::vector<int> positions ((size_t) (random() % 12));
            for (auto& position : positions)
                position = (int) (random() % 512);
            std::sort (positions.begin(), positions.end());

            juce::MidiBuffer buffer;
            for (const int position : positions)
                buffer.addEvent (randomMessage (random, sounding), position);
            midi.addBlock (buffer, blockStart);
            blockStart += 512 + (juce::int64) (random() % 3) * 100000; // far apart too: long distances
        }

        const auto end = blockStart + (juce::int64) (random() % 1000);
        const MidiReport report (midi, rate, end);
        const auto trackName = juce::String ("Dunmerro: take ") + juce::String (round) + " \xc3\xa9";
        const auto ours = report.makeMidiFile (trackName);
        const auto juces = writtenByJuce (midi, end, trackName);
        ASSERT_EQ (ours, juces) << "ours " << ours.getSize() << " bytes, JUCE's " << juces.getSize();
    }
}

TEST (RenderMidiFile, TheRecordKeepsEachMessageInTheOrderOfItsTime)
{
    RecordedMidi midi;
    EXPECT_TRUE (midi.isEmpty());

    juce::MidiBuffer inOrder;
    inOrder.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1), 3);
    inOrder.addEvent (juce::MidiMessage::controllerEvent (1, 7, 2), 3);
    inOrder.addEvent (juce::MidiMessage (0xf8), 10);
    midi.addBlock (inOrder, 0);

    // A block whose messages are not in the order of their positions (a MidiBuffer filled in
    // place): put in order, those of one position in the order the block held them.
    juce::MidiBuffer outOfOrder;
    const juce::uint8 late[] = { 0x90, 40, 100 }, early[] = { 0xb0, 1, 9 }, alsoEarly[] = { 0xb0, 1, 10 };
    for (const auto* bytes : { late, early, alsoEarly })
    {
        const juce::int32 position = bytes == late ? 200 : 5;
        const juce::uint16 size = 3;
        outOfOrder.data.addArray (reinterpret_cast<const juce::uint8*> (&position), 4);
        outOfOrder.data.addArray (reinterpret_cast<const juce::uint8*> (&size), 2);
        outOfOrder.data.addArray (bytes, 3);
    }
    midi.addBlock (outOfOrder, 1000000000000);

    std::vector<std::pair<juce::int64, std::vector<int>>> seen;
    midi.forEach ([&seen] (const RecordedMidi::Message& m) {
        seen.push_back ({ m.sample, std::vector<int> (m.bytes, m.bytes + m.size) });
    });

    const std::vector<std::pair<juce::int64, std::vector<int>>> expected {
        { 3, { 0xb0, 7, 1 } },
        { 3, { 0xb0, 7, 2 } },
        { 10, { 0xf8 } },
        { 1000000000005, { 0xb0, 1, 9 } },
        { 1000000000005, { 0xb0, 1, 10 } },
        { 1000000000200, { 0x90, 40, 100 } },
    };
    EXPECT_EQ (seen, expected);
    EXPECT_EQ (midi.getNumMessages(), 6);
    EXPECT_EQ (midi.getLastSample(), 1000000000200);
}

TEST (RenderMidiFile, ARenderOfManyMessagesTakesAboutTheMemoryOfItsFile)
{
    // 128 control changes a block for 2000 blocks of 512 samples: a flood of 23 s.
    RecordedMidi midi;
    juce::MidiBuffer block;
    for (int i = 0; i < TarvexFrame::maxMidiMessages; ++i)
        block.addEvent (juce::MidiMessage::controllerEvent (1, 7, i), 0);

    for (juce::int64 b = 0; b < 2000; ++b)
        midi.addBlock (block, b * 512);

    const MidiReport report (midi, rate, 2000 * 512);
    const auto file = report.makeMidiFile ("flood");
    EXPECT_EQ (midi.getNumMessages(), 2000 * TarvexFrame::maxMidiMessages);
    EXPECT_LE (midi.getStoredBytes(), 2 * file.getSize()) << "the record is about the size of the file";
}
