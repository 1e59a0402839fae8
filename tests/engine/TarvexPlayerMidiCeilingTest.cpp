// The ceiling of what the rack sends in a host block, through the player: a machine that floods its
// output and a host that floods the input reach the host and the message thread's queue with at
// most the ceiling of a frame's MIDI, long host blocks run as sub-blocks share one ceiling, every
// note's message goes whatever was dropped, the drops are counted and said once, and a flooded
// block allocates nothing.

#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "support/AllocationGuard.h"
#include "support/PlayerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using fixtures::PlayerRig;

namespace
{
/** A machine that passes its input on and then adds `count` control changes to its output. */
struct FloodingMachine : public MidiProcessor
{
    explicit FloodingMachine (int messages)
        : MidiProcessor (EditorKind::parameters),
          count (messages)
    {
    }

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override
    {
        // The base class runs first, with or without a frame; the flood is then added to the
        // output it leaves.
        MidiProcessor::process (buffer, frame);

        if (frame == nullptr)
            return;

        // The notes are handed on so that the note played by the host still leaves the rack behind
        // the flood.
        outputFrame.notes = frame->notes;

        // The value wraps at 128 to stay within the 0 to 127 of a control change.
        for (int i = 0; i < count; ++i)
            outputFrame.addMidi (juce::MidiMessage::controllerEvent (1, 7, i % 128));
    }

    const int count;
};

struct Counts
{
    int controls = 0, noteOns = 0, noteOffs = 0;
};

Counts midiCountsOf (const juce::MidiBuffer& midi)
{
    Counts counts;

    for (const auto event : midi)
    {
        const auto message = event.getMessage();
        counts.controls += message.isController() ? 1 : 0;
        // JUCE takes a note-on with velocity 0 as a note-off, so such a message would be counted
        // on the next line and not here.
        counts.noteOns += message.isNoteOn() ? 1 : 0;
        counts.noteOffs += message.isNoteOff() ? 1 : 0;
    }

    return counts;
}

// Counting empties the queue. A test therefore calls this after each block it checks, or the next
// count would include the messages of the block before.
int queuedCeilingMessages (TarvexPlayer& player)
{
    int count = 0;
    juce::MidiMessage message;

    while (player.getMidiOutFifo().pop (&message, 1) == 1)
        ++count;

    return count;
}
} // namespace

TEST (TarvexPlayerMidiCeiling, AFloodingMachineSendsTheCeilingPerHostBlockAndEveryNote)
{
    const struct
    {
        int blockLength, flood;
    } cases[] = {
        { 256, 100 }, { 256, 1000 }, { 2047, 5000 }, { 4096, 1000 }, { 8000, 300 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.blockLength) + " samples, " + juce::String (c.flood) + " messages");
        PlayerRig rig;
        rig.player->getRackSlot (slotIndex (RackSlot::midiMachine2)).setInstance (new FloodingMachine (c.flood), 0);
        // Rounds up: with 2047 samples to a sub-block, 4096 samples need 3 and 8000 need 4, while
        // 2047 fit in one.
        const int subBlocks = (c.blockLength + TarvexPlayer::maxBlockSamples - 1) / TarvexPlayer::maxBlockSamples;

        // The machine floods once per sub-block, but the host block has one ceiling. With 300
        // messages in 4 sub-blocks, 1200 are offered and 128 go out; with 100 in a single one, all
        // 100 do.
        const int sent = std::min (c.flood * subBlocks, TarvexFrame::maxMidiMessages);

        // The note starts on the last sample, when the floods of the earlier sub-blocks may
        // already have used up the ceiling.
        rig.noteOn (1, 40, 100, c.blockLength - 1);
        rig.setBlock (c.blockLength);
        rig.process();
        const auto started = midiCountsOf (rig.midiOut);
        // The count equals the control changes alone: the note-on that the host also receives is
        // not among the queued messages.
        EXPECT_EQ (queuedCeilingMessages (*rig.player), sent) << "the message thread's queue takes what the host takes";

        rig.noteOff (1, 40);
        rig.setBlock (c.blockLength);
        rig.process();
        const auto ended = midiCountsOf (rig.midiOut);
        EXPECT_EQ (queuedCeilingMessages (*rig.player), sent);

        EXPECT_EQ (started.controls, sent);
        EXPECT_EQ (ended.controls, sent);
        EXPECT_EQ (started.noteOns, 1);
        EXPECT_EQ (ended.noteOffs, 1) << "the note's end goes past the ceiling";
        EXPECT_LE (rig.midiOut.data.size(), TarvexFrame::reservedMidiBytes);
        // Two host blocks have run, hence the factor 2. At 8000 samples each drops 1200 - 128 =
        // 1072, which makes 2144.
        EXPECT_EQ (rig.player->getMidiCeiling().getDropped(), 2 * (c.flood * subBlocks - sent));
    }
}

TEST (TarvexPlayerMidiCeiling, AHostsFloodIsCutToTheCeilingAndTheDropsAreSaidOnce)
{
    PlayerRig rig;

    // The positions wrap at the 256 samples of the block, so the flood is spread over it and not
    // heaped at its start.
    for (int i = 0; i < 300; ++i)
        rig.midiIn.addEvent (juce::MidiMessage::controllerEvent (2, 1, i % 128), i % 256);

    EXPECT_EQ ((int) rig.block().size(), TarvexFrame::maxMidiMessages);
    EXPECT_EQ (rig.player->getMidiCeiling().getDropped(), 300 - TarvexFrame::maxMidiMessages);

    juce::String line;
    ASSERT_TRUE (rig.player->popMidiCeilingLine (line));
    // 300 messages against a ceiling of 128 leave 172 dropped.
    EXPECT_EQ (line, juce::String (MidiOutputCeiling::logPrefix) + "172 " + TarvexFrame::midiCeilingNotice());

    for (int i = 0; i < 300; ++i)
        rig.midiIn.addEvent (juce::MidiMessage::controllerEvent (2, 1, 1), 0);
    // The second flood raises the count to 344 but gives no new line, as the first one has been
    // taken.
    rig.block();
    EXPECT_FALSE (rig.player->popMidiCeilingLine (line)) << "later drops are only counted";
    EXPECT_EQ (rig.player->getMidiCeiling().getDropped(), 2 * (300 - TarvexFrame::maxMidiMessages));
}

TEST (TarvexPlayerMidiCeiling, AFloodedHostBlockAllocatesNothing)
{
    PlayerRig rig;
    // The machine adds 20000 messages per sub-block, so the 4096-sample block, which runs as
    // three, offers 60000.
    rig.player->getRackSlot (slotIndex (RackSlot::midiMachine1)).setInstance (new FloodingMachine (20000), 0);

    for (const int length : { 256, 4096 })
    {
        // A note is started and ended unguarded at the same length first, so that buffers reach
        // their size before the guard counts.
        rig.noteOn (1, 40, 100);
        rig.block (length);
        rig.noteOff (1, 40);
        rig.block (length);

        rig.setBlock (length);
        // The input is written outside the guard, which watches process() alone.
        rig.noteOn (1, 41, 100);
        EXPECT_NO_HEAP_TRAFFIC (rig.process());
        rig.setBlock (length);
        rig.noteOff (1, 41);
        EXPECT_NO_HEAP_TRAFFIC (rig.process());
        // Empties the queue, so the next length does not start with this one's messages still
        // waiting.
        queuedCeilingMessages (*rig.player);
    }
}
