// The player's note road: host MIDI and recognised notes into the live frame, the note stages,
// the MIDI sent to the host and to the message thread, the display hand-off, long host blocks,
// the input copy and envelope, preparation, release and destruction.

#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "support/PlayerFixtures.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using fixtures::note;
using fixtures::PlayerRig;
using BlockBytes = std::vector<std::vector<int>>;

namespace
{
// The velocity stage's defaults (gain 0.5, tone 0.5, curve 0) halve every level.
const std::vector<int> centreBend { 0xe0, 0x00, 0x40 };

std::vector<int> on (int pitch, int velocity)
{
    return { 0x90, pitch, velocity };
}
std::vector<int> off (int pitch)
{
    return { 0x80, pitch, 0x00 };
}
} // namespace

//==============================================================================
TEST (TarvexPlayerNotes, HostNotesBecomeMidiNotes)
{
    PlayerRig rig;

    struct Step
    {
        const char* what;
        std::function<void (PlayerRig&)> events;
        BlockBytes expected;
    };
    const Step steps[] = {
        { "note-on", [] (PlayerRig& r) { r.noteOn (1, 40, 100); }, { centreBend, on (40, 50) } },
        { "held", [] (PlayerRig&) {}, {} },
        { "struck again", [] (PlayerRig& r) { r.noteOn (1, 40, 90); }, { off (40), centreBend, on (40, 45) } },
        { "note-off on channel 2", [] (PlayerRig& r) { r.noteOff (2, 40); }, {} },
        { "note-on velocity 0", [] (PlayerRig& r) { r.noteOn (1, 40, 0); }, { off (40) } },
        { "note-off of no held note", [] (PlayerRig& r) { r.noteOff (1, 41); }, {} },
    };

    for (const auto& step : steps)
    {
        step.events (rig);
        EXPECT_EQ (rig.block(), step.expected) << step.what;
    }
}

TEST (TarvexPlayerNotes, RecognisedNotesBecomeMidiNotes)
{
    PlayerRig rig;
    rig.installRecogniser ({
        std::vector<TrackedNote> { note (1, 45, 1, 100.0f) },
        std::vector<TrackedNote> { note (1, 45, 2, 100.0f) },
        std::nullopt,
        std::vector<TrackedNote> { note (1, 45, 1, 80.0f) }, // restarted
        std::vector<TrackedNote> {},
    });

    const struct
    {
        const char* what;
        BlockBytes expected;
    } blocks[] = {
        { "recognised", { centreBend, on (45, 50) } },
        { "held", {} },
        { "no new analysis frame", {} },
        { "restarted: off, then on in the same block", { off (45), centreBend, on (45, 40) } },
        { "ended", { off (45) } },
    };

    for (const auto& b : blocks)
        EXPECT_EQ (rig.block(), b.expected) << b.what;
}

TEST (TarvexPlayerNotes, HostAndRecognisedNotesShareTheFrame)
{
    PlayerRig rig;
    auto recogniser = rig.installRecogniser ({ std::vector<TrackedNote> { note (1, 45, 1, 60.0f) } });

    rig.noteOn (2, 52, 120);
    EXPECT_EQ (rig.block(), (BlockBytes { { 0xe1, 0x00, 0x40 }, { 0x91, 52, 60 }, centreBend, on (45, 30) }))
        << "host notes enter the live frame before the merge";
    EXPECT_EQ (rig.player->recognisedNoteCount.load(), 1);
}

TEST (TarvexPlayerNotes, LegatoSendsTheNextNoteBeforeReleasingThePrevious)
{
    PlayerRig rig;
    rig.player->setLegato (999);
    rig.installRecogniser ({
        std::vector<TrackedNote> { note (1, 40, 1) },
        std::vector<TrackedNote> { note (1, 43, 1) },
    });

    EXPECT_EQ (rig.block(), (BlockBytes { centreBend, on (40, 50) }));
    EXPECT_EQ (rig.block(), (BlockBytes { centreBend, on (43, 50) })) << "40 is held while 43 starts";
    EXPECT_EQ (rig.block(), (BlockBytes { off (40) })) << "and released one block later";
    EXPECT_EQ (rig.block(), BlockBytes {}) << "43 sounds on";
}

TEST (TarvexPlayerNotes, MidiMachinesTransformTheFrameAndNarrowTheRecognitionRange)
{
    PlayerRig rig;
    auto recogniser = rig.installRecogniser ({ std::nullopt, std::nullopt });
    rig.player->getRackSlot (slotIndex (RackSlot::midiMachine1)).setInstance (new fixtures::ConstantModule (0.0f), 0);
    rig.player->getRackSlot (slotIndex (RackSlot::midiMachine3)).setInstance (new fixtures::PassingMachine (60), 0);

    rig.noteOn (1, 40, 100);
    EXPECT_EQ (rig.block(), (BlockBytes { centreBend, on (40, 50) })) << "a slot holding no MIDI machine is skipped";

    TarvexFrame copy;
    ASSERT_TRUE (rig.player->copyRecognitionFrame (copy));
    EXPECT_EQ (copy.lowestPitch, 20);
    EXPECT_EQ (copy.highestPitch, 60) << "the last machine's range stays until the next block";

    rig.block();
    EXPECT_EQ (recogniser->limitsSeen, std::make_pair (20, 127)) << "every block starts with the full range";
}

TEST (TarvexPlayerNotes, NotesAMachineMovesOutsideTheMidiRangeNeverReachTheOutput)
{
    /** A machine that passes its input notes on, every key moved by `shift`. */
    struct ShiftingMachine : public MidiProcessor
    {
        explicit ShiftingMachine (int semitones)
            : MidiProcessor (EditorKind::parameters),
              shift (semitones)
        {
        }

        void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override
        {
            MidiProcessor::process (buffer, frame);
            if (frame == nullptr)
                return;
            outputFrame.notes = frame->notes;
            for (auto& n : outputFrame.notes)
                n.pitch += shift;
        }

        const int shift;
    };

    const struct
    {
        int shift;
        BlockBytes started;
        BlockBytes ended;
    } cases[] = {
        { 100, {}, {} }, // 140
        { -50, {}, {} }, // -10
        { 88, {}, {} },  // 128
        { 87, { centreBend, on (127, 50) }, { off (127) } },
        { -40, { centreBend, on (0, 50) }, { off (0) } },
    };

    for (const auto& c : cases)
    {
        PlayerRig rig;
        rig.player->getRackSlot (slotIndex (RackSlot::midiMachine2)).setInstance (new ShiftingMachine (c.shift), 0);

        rig.noteOn (1, 40, 100);
        EXPECT_EQ (rig.block(), c.started) << "shift " << c.shift << ": the note starts";
        EXPECT_EQ (rig.block(), BlockBytes {}) << "shift " << c.shift << ": held";
        rig.noteOff (1, 40);
        EXPECT_EQ (rig.block(), c.ended) << "shift " << c.shift << ": the note ends";
    }
}

TEST (TarvexPlayerNotes, FrameMessagesReachTheHostAndTheMessageThreadButBendsAreDropped)
{
    PlayerRig rig;
    rig.midiIn.addEvent (juce::MidiMessage::controllerEvent (3, 7, 99), 17);
    rig.midiIn.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 18);

    EXPECT_EQ (rig.block(), (BlockBytes { { 0xb2, 7, 99 } }));

    juce::MidiMessage queued;
    ASSERT_EQ (rig.player->getMidiOutFifo().pop (&queued, 1), 1);
    EXPECT_TRUE (queued.isControllerOfType (7));
    EXPECT_EQ (queued.getTimeStamp(), 0.0) << "the frame carries host messages at sample 0";
    EXPECT_EQ (rig.player->getMidiOutFifo().getNumReady(), 0);
}

TEST (TarvexPlayerNotes, AFullMessageQueueKeepsTheNewestMessages)
{
    PlayerRig rig;
    for (int k = 0; k < 250; ++k)
    {
        rig.midiIn.addEvent (juce::MidiMessage::controllerEvent (1, 1, k % 128), 0);
        rig.block (32);
    }

    auto& fifo = rig.player->getMidiOutFifo();
    ASSERT_EQ (fifo.getNumReady(), TarvexPlayer::midiOutCapacity - 1);

    juce::MidiMessage oldest;
    fifo.pop (&oldest, 1);
    EXPECT_EQ (oldest.getControllerValue(), (250 - (TarvexPlayer::midiOutCapacity - 1)) % 128);
}

//==============================================================================
TEST (TarvexPlayerNotes, TheDisplayHandOffNeverWaits)
{
    PlayerRig rig;

    {
        const TarvexPlayer::ScopedDisplayFrame held (*rig.player);
        rig.noteOn (1, 40, 100);
        EXPECT_EQ (rig.block(), (BlockBytes { centreBend, on (40, 50) }))
            << "the block runs on while the display is held";
        EXPECT_TRUE (held.getFrame().notes.empty()) << "and leaves the held frame alone";
    }

    rig.block();
    TarvexFrame display;
    rig.player->copyDisplayFrame (display);
    EXPECT_EQ (fixtures::pitchesOf (display.notes), std::vector<int> { 40 });
}

TEST (TarvexPlayerNotes, DisplayReadersOnAnotherThreadNeverStallTheRenderThread)
{
    PlayerRig rig;
    std::atomic<bool> stop { false };
    std::atomic<int> copies { 0 };

    std::thread reader ([&] {
        TarvexFrame display;
        while (! stop)
        {
            rig.player->copyDisplayFrame (display);
            ++copies;
        }
    });

    // Blocks go on until the reader has copied many frames, however the threads run.
    constexpr int minimumCopies = 200;
    for (int k = 0; k < 2000 || copies.load() < minimumCopies; ++k)
    {
        if (k % 2 == 0)
            rig.noteOn (1, 40 + k % 24, 100);
        rig.block (64);
    }

    stop = true;
    reader.join();
    EXPECT_GE (copies.load(), minimumCopies);
}

TEST (TarvexPlayerNotes, CopyingTheRecognitionFrameDuringRecognitionGivesTheLastWholeFrame)
{
    PlayerRig rig;
    auto recogniser = rig.installRecogniser ({
        std::vector<TrackedNote> { note (1, 45, 1) },
        std::vector<TrackedNote> { note (1, 47, 1) },
    });

    TarvexFrame copy;
    copy.frameDuration = 123.0f;
    bool copied = false;

    recogniser->whileProcessing = [&] {
        std::thread ui ([&] { copied = rig.player->copyRecognitionFrame (copy); });
        ui.join();
    };

    rig.block();
    EXPECT_TRUE (copied) << "the copy does not wait for the recognition";
    EXPECT_TRUE (copy.notes.empty()) << "no block has handed a frame over yet";
    EXPECT_EQ (copy.frameDuration, 0.0f);

    rig.block();
    EXPECT_TRUE (copied);
    EXPECT_EQ (fixtures::pitchesOf (copy.notes), std::vector<int> { 45 }) << "the previous block's frame, whole";
    EXPECT_FLOAT_EQ (copy.frameDuration, (float) fixtures::ScriptedRecogniser::hopMs);

    recogniser->whileProcessing = nullptr;
    ASSERT_TRUE (rig.player->copyRecognitionFrame (copy));
    EXPECT_EQ (fixtures::pitchesOf (copy.notes), std::vector<int> { 47 });
}

//==============================================================================
TEST (TarvexPlayerBlocks, TheRecognitionHearsTheMonoMixOfTheFirstTwoChannels)
{
    const struct
    {
        int channels;
        float expected;
    } cases[] = {
        { 1, 0.5f },
        { 2, (0.5f + 0.25f) * 0.5f },
        { 3, (0.5f + 0.25f) * 0.5f },
    };

    for (const auto& c : cases)
    {
        PlayerRig rig (48000, c.channels);
        auto recogniser = rig.installRecogniser ({});
        rig.setBlock (64);
        const float values[] = { 0.5f, 0.25f, 8.0f };
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (rig.input.getWritePointer (ch), values[ch], 64);
        rig.process();

        ASSERT_EQ (recogniser->samplesSeen.size(), 64u) << c.channels << " channels";
        EXPECT_EQ (recogniser->samplesSeen.front(), c.expected) << c.channels << " channels";
    }
}

TEST (TarvexPlayerBlocks, AnInputWithoutChannelsSkipsRecognitionButNotTheNotes)
{
    PlayerRig rig (48000, 0);
    auto recogniser = rig.installRecogniser ({ std::vector<TrackedNote> { note (1, 45, 1) } });

    rig.noteOn (1, 40, 100);
    EXPECT_EQ (rig.block (128), (BlockBytes { centreBend, on (40, 50) }));
    EXPECT_TRUE (recogniser->blockLengths.empty());
    EXPECT_EQ (rig.player->getInputEnvelope(), 0.0);
}

TEST (TarvexPlayerBlocks, TheInputGainScalesWhatTheRecognitionAndTheMeterSee)
{
    const struct
    {
        float gain;
        float expected;
    } cases[] = { { 1.0f, 0.5f }, { 0.0f, 0.0f }, { 0.5f, 0.25f } };

    for (const auto& c : cases)
    {
        PlayerRig rig;
        auto recogniser = rig.installRecogniser ({});
        rig.player->inputGain = c.gain;
        rig.block (64, 0.5f);

        EXPECT_EQ (recogniser->samplesSeen.back(), c.expected) << "gain " << c.gain;
        EXPECT_EQ (rig.player->inputPeak.load(), c.expected) << "gain " << c.gain;
    }
}

TEST (TarvexPlayerBlocks, LongHostBlocksAreRecognisedAndProcessedInSubBlocks)
{
    for (const int length : { 2048, 4096, 6000 })
    {
        PlayerRig rig;
        auto recogniser = rig.installRecogniser ({});
        rig.player->getRackSlot (slotIndex (RackSlot::instrument))
            .setInstance (new fixtures::ConstantModule (0.25f), 0);
        rig.player->masterMix.setTarget (1.0f);
        rig.player->instrumentGain.setTarget (1.0f);
        rig.settle();
        recogniser->samplesSeen.clear();
        recogniser->blockLengths.clear();

        rig.setBlock (length);
        for (int i = 0; i < length; ++i)
            rig.input.setSample (0, i, (float) i / (float) length);
        rig.noteOn (1, 40, 100, length - 10);
        rig.process();

        int total = 0;
        for (const int n : recogniser->blockLengths)
        {
            EXPECT_LE (n, TarvexPlayer::maxBlockSamples);
            total += n;
        }
        EXPECT_EQ (total, length) << "every sample reaches the recognition";
        ASSERT_EQ (recogniser->samplesSeen.size(), (size_t) length);
        EXPECT_EQ (recogniser->samplesSeen[(size_t) length - 1], (float) (length - 1) / (float) length);

        for (const int i : { 0, length / 2, length - 1 })
            EXPECT_NEAR (rig.output.getSample (1, i), 0.25f, 1.0e-6f)
                << "the audio chain ran at sample " << i << " of " << length;

        const int lastSubBlockStart =
            (int) ((int64_t) length * (recogniser->blockLengths.size() - 1) / recogniser->blockLengths.size());
        std::vector<int> positions;
        for (const auto event : rig.midiOut)
            positions.push_back (event.samplePosition);
        EXPECT_EQ (positions, (std::vector<int> { lastSubBlockStart, lastSubBlockStart }))
            << "the note's bend and note-on leave at the start of the sub-block that received it";
    }
}

//==============================================================================
TEST (TarvexPlayerBlocks, TheInputEnvelopeRisesIn5MsAndFallsIn200Ms)
{
    PlayerRig rig; // 48 kHz: 5 ms = 240 samples, 200 ms = 9600 samples

    rig.block (239, 1.0f);
    EXPECT_LT (rig.player->getInputEnvelope(), 0.99);
    rig.block (1, 1.0f);
    EXPECT_NEAR (rig.player->getInputEnvelope(), 0.99, 1.0e-3);

    for (int k = 0; k < 10; ++k)
        rig.block (1000, 1.0f);
    EXPECT_NEAR (rig.player->getInputEnvelope(), 1.0, 1.0e-9);

    for (int k = 0; k < 6; ++k)
        rig.block (1600, 0.0f);
    EXPECT_NEAR (rig.player->getInputEnvelope(), 0.01, 1.0e-4);

    TarvexFrame display;
    rig.player->copyDisplayFrame (display);
    EXPECT_FLOAT_EQ (display.inputEnvelope, (float) rig.player->getInputEnvelope());

    // Without a flush of denormals (hosts do not all set one) the decay would stall among the
    // denormals short of zero, and every silent block after it would still run the envelope.
    for (int k = 0; k < 300; ++k)
        rig.block (2048, 0.0f);
    EXPECT_EQ (rig.player->getInputEnvelope(), 0.0) << "a long silence takes the envelope to zero";
}

TEST (TarvexPlayerBlocks, WithoutASampleRateEverythingStaysFinite)
{
    for (const int rate : { 0, -48000, 250000 })
    {
        PlayerRig rig (rate);
        rig.player->getRackSlot (slotIndex (RackSlot::instrument))
            .setInstance (new fixtures::ConstantModule (0.25f), 0);
        rig.setBlock (256, 0.5f);
        juce::FloatVectorOperations::fill (rig.output.getWritePointer (0), 0.75f, 256);
        rig.noteOn (1, 40, 100);
        rig.process();

        EXPECT_TRUE (std::isfinite (rig.player->getInputEnvelope())) << rate;
        EXPECT_GT (rig.player->getInputEnvelope(), 0.0) << rate;
        EXPECT_EQ (rig.output.getSample (0, 100), 0.75f) << "no audio chain at rate " << rate;
        EXPECT_EQ (rig.player->outputPeak.load(), 0.0f) << rate;
        EXPECT_EQ (fixtures::bytesOf (rig.midiOut).size(), 2u) << "MIDI still flows at rate " << rate;

        TarvexFrame display;
        rig.player->copyDisplayFrame (display);
        EXPECT_TRUE (std::isfinite (display.frameDuration)) << rate;
    }
}

//==============================================================================
TEST (TarvexPlayerLifecycle, APrepareAtANewRateRebuildsTheRecogniser)
{
    PlayerRig rig;
    auto recogniser = rig.installRecogniser ({});

    rig.player->prepareActor (48000, 256);
    EXPECT_EQ (rig.player->getRecognitionProcessor(), recogniser) << "same rate: kept";

    rig.block (100);
    EXPECT_EQ (rig.player->getSamplePosition(), 100);

    rig.player->prepareActor (44100, 256);
    EXPECT_EQ (rig.player->getRecognitionProcessor(), nullptr) << "new rate: rebuilt for mode 0, which has none";
    EXPECT_EQ (rig.player->getSamplePosition(), 0);
}

TEST (TarvexPlayerLifecycle, ReleaseUnpreparesTheProcessedSlotsOnly)
{
    PlayerRig rig;
    std::vector<fixtures::ConstantModule*> modules;

    for (int slot = 0; slot < numRackSlots; ++slot)
    {
        auto* module = new fixtures::ConstantModule (0.0f);
        module->prepared = true;
        rig.player->getRackSlot (slot).setInstance (module, 0);
        modules.push_back (module);
    }

    rig.player->releaseActor();

    for (int slot = 0; slot < numRackSlots; ++slot)
        EXPECT_EQ (modules[(size_t) slot]->prepared.load(), slot == slotIndex (RackSlot::description))
            << "slot " << slot;
}

TEST (TarvexPlayerLifecycle, DestructionLogsAndReleasesEveryModule)
{
    std::atomic<int> live { 0 };
    std::vector<std::pair<LogLevel, juce::String>> lines;

    {
        TarvexPlayer::Ptr player (new TarvexPlayer (
            [&lines] (LogLevel level, const juce::String& text) { lines.emplace_back (level, text); }));
        for (int slot = 0; slot < numRackSlots; ++slot)
            player->getRackSlot (slot).setInstance (new fixtures::ConstantModule (0.0f, &live), 0);
        EXPECT_EQ (live.load(), numRackSlots);
    }

    EXPECT_EQ (live.load(), 0);
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0], std::make_pair (LogLevel::info, juce::String ("Destroying Plugin Managers")));
}
