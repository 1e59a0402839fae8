// The player's audio chain: the guitar chain with its sync delay, the instrument's input sources,
// the mix, the master slots and the tool, the gains, meters and recorder feed, the guard on the
// block's format, the frequency-response probe, allocation-free steady-state blocks, and the
// latency the chain reports: the delay its own blocks give the guitar's sound.

#include "effects/convolution/ReverbEffect.h"
#include "engine/TarvexPlayer.h"
#include "instruments/engine/EPianoSynth.h"
#include "model/RackSlot.h"
#include "support/AllocationGuard.h"
#include "support/PlayerFixtures.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using fixtures::ConstantModule;
using fixtures::EchoSynth;
using fixtures::MarkingModule;
using fixtures::PlayerRig;

namespace
{
/** A stereo module that passes its input through, or adds mark x (channel + 1). */
VSTHostProcessor::Ptr passThrough (float mark = 0.0f)
{
    // The returned Ptr takes the new module over, so callers pass it straight to a slot and delete
    // nothing.
    return new MarkingModule (2, 2, mark);
}

/** A module that passes its input on and reports a latency, as a hosted plug-in reports its own. */
class ReportingModule : public MarkingModule
{
public:
    // The mark of 0 leaves the samples unchanged: the module claims a latency of `samples` but
    // delays nothing. That lets a test add up the reports without running a block.
    explicit ReportingModule (int samples)
        : MarkingModule (2, 2, 0.0f),
          latency (samples)
    {
    }

    int getLatencySamples() const override { return latency; }

private:
    const int latency;
};

/** Amp and instrument gains at 1 and no sync delay, so that levels pass the chains unchanged. */
void unityChains (TarvexPlayer& player)
{
    // setTarget says where a gain is going, and the gain then moves there sample by sample. A test
    // that compares levels therefore has to settle the rig between this call and the block it
    // measures.
    player.ampGain.setTarget (1.0f);
    player.instrumentGain.setTarget (1.0f);
    player.syncDelayMs = 0.0f;
}

// The fixture for tests that need one player; googletest builds a new one for each test. Tests
// that walk a table make a PlayerRig per case instead, so that no meter peak, smoother or delayed
// sample carries over from one case to the next.
struct AudioChain : public ::testing::Test
{
    // The members are built before the constructor's body runs, so player() is valid here although
    // `rig` is declared last.
    AudioChain() { unityChains (player()); }

    TarvexPlayer& player() { return *rig.player; }

    // A test that keeps a raw pointer to the module it loads, as the tool test does, may read it
    // for as long as the slot holds the module.
    void load (int slot, VSTHostProcessor::Ptr module) { player().getRackSlot (slot).setInstance (module, 0); }

    /** Settles the smoothers, then runs one block of a constant input. */
    void runSettled (float inputValue, int numSamples = 256)
    {
        // Settling comes first: otherwise the mix and the gains set by the test would still be on
        // their way to their targets in the block that is measured.
        rig.settle();
        rig.block (numSamples, inputValue);
    }

    // Reads the latest block, as the next one overwrites rig.output. The default sample of 100
    // needs a block longer than 100 samples.
    float out (int channel, int sample = 100) const { return rig.output.getSample (channel, sample); }

    PlayerRig rig;
};
} // namespace

//==============================================================================
TEST_F (AudioChain, TheMixBlendsTheGuitarChainWithTheInstrumentChain)
{
    // The guitar arrives at 0.4 and the instrument plays 0.2, so the output is (1 - mix) x 0.4 +
    // mix x 0.2. At mix 0.25 that is 0.3 + 0.05 = 0.35. Without an instrument the second term is 0
    // but the guitar is still scaled by the mix, which gives 0.3 at 0.25 and silence at 1.
    const struct
    {
        bool instrument;
        float mix;
        float expected;
    } cases[] = {
        { false, 0.0f, 0.4f }, { false, 0.25f, 0.3f }, { false, 1.0f, 0.0f },
        { true, 0.0f, 0.4f },  { true, 0.25f, 0.35f }, { true, 1.0f, 0.2f },
    };

    for (const auto& c : cases)
    {
        PlayerRig r;
        unityChains (*r.player);
        r.player->masterMix.setTarget (c.mix);
        // An amp that passes its input through starts the guitar chain without changing its level,
        // so the mix gets the input's 0.4.
        r.player->getRackSlot (slotIndex (RackSlot::amp)).setInstance (passThrough(), 0);
        if (c.instrument)
            r.player->getRackSlot (slotIndex (RackSlot::instrument)).setInstance (new ConstantModule (0.2f), 0);
        r.settle();
        r.block (256, 0.4f);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (r.output.getSample (channel, 100), c.expected, 1.0e-6f)
                << "instrument " << c.instrument << ", mix " << c.mix;
    }
}

TEST_F (AudioChain, TheDryGuitarWaitsForTheInstrumentByTheSyncTime)
{
    // The delay is rate x milliseconds / 1000: 48000 x 20 / 1000 = 960 samples, and 44100 x 10 /
    // 1000 = 441.
    const struct
    {
        int rate;
        float syncMs;
        bool instrument;
        int delay;
    } cases[] = {
        { 48000, 20.0f, true, 960 },
        { 44100, 10.0f, true, 441 },
        { 48000, 20.0f, false, 0 }, // no instrument: no delay
        { 48000, 0.0f, true, 0 },
    };

    for (const auto& c : cases)
    {
        PlayerRig r (c.rate);
        unityChains (*r.player);
        // At mix 0 the output is the guitar chain alone, so the impulse comes out at full height
        // and clears the threshold of 0.5 below.
        r.player->masterMix.setTarget (0.0f);
        r.player->syncDelayMs = c.syncMs;
        r.player->getRackSlot (slotIndex (RackSlot::amp)).setInstance (passThrough(), 0);
        // A silent instrument is enough: its presence switches the sync delay on, and its zeros
        // add nothing that could be taken for the impulse.
        if (c.instrument)
            r.player->getRackSlot (slotIndex (RackSlot::instrument)).setInstance (new ConstantModule (0.0f), 0);
        r.settle();

        constexpr int impulseAt = 100;
        // Stays -1 if the impulse is not heard at all, which fails the comparison below, since the
        // expected positions start at 100.
        int heardAt = -1;

        // Four blocks of 512 are 2048 samples, enough for the longest case: 100 + 960 = 1060 falls
        // in the third block (k = 2) at sample 36. The loop ends with the block in which the
        // impulse is found.
        for (int k = 0; k < 4 && heardAt < 0; ++k)
        {
            r.setBlock (512);
            // The impulse goes in after setBlock has laid out the input, and into the first block
            // alone, so that one peak can be heard.
            if (k == 0)
                r.input.setSample (0, impulseAt, 1.0f);
            r.process();

            for (int i = 0; i < 512; ++i)
                if (r.output.getSample (0, i) > 0.5f)
                    heardAt = k * 512 + i;
        }

        EXPECT_EQ (heardAt, impulseAt + c.delay) << c.rate << " Hz, " << c.syncMs << " ms, instrument " << c.instrument;
        // The reported figure is held against the delay just measured in the sound, so a change to
        // the delay line and a change to the report have to be made together.
        EXPECT_EQ (r.player->getLatencySamples (c.rate), c.delay) << "the latency reported is not the delay heard";
    }
}

TEST_F (AudioChain, TheLatencyIsThatOfTheGuitarsOwnSoundOnTheChainItIsHeardThrough)
{
    // At 48 kHz, 10 ms of master sync are 480 samples. Reports: the modules' own latencies.
    using Reports = std::vector<std::pair<RackSlot, int>>;
    enum class Instrument
    {
        none,
        played,         // a synth played by the notes
        fedByTheGuitar, // a synth that hears the guitar chain's output
    };

    // A module counts if the guitar's sound runs through it. With an amp, a stomp effect and a
    // cabinet that is 100 + 28 + 5 = 133, while the instrument effect's 64 stays out because the
    // guitar joins after it. When the guitar feeds the instrument, the 64 lies on its path and
    // counts. The master slots lie behind the mix and add 32 + 2 + 7 = 41.
    const struct
    {
        const char* description;
        bool guitarChain;
        Instrument instrument;
        float mix;
        Reports reports;
        int expected;
    } cases[] = {
        { "an empty rack", false, Instrument::none, 0.5f, {}, 0 },
        { "an instrument alone (the sync delay waits for no guitar)", false, Instrument::played, 0.5f, {}, 0 },
        { "a guitar chain alone (no instrument to wait for)", true, Instrument::none, 0.5f, {}, 0 },
        { "the guitar chain mixed with an instrument", true, Instrument::played, 0.5f, {}, 480 },
        { "the guitar chain mixed out", true, Instrument::played, 1.0f, {}, 0 },
        { "the guitar chain's modules",
          true,
          Instrument::played,
          0.5f,
          { { RackSlot::stompEffect, 100 },
            { RackSlot::amp, 28 },
            { RackSlot::ampCabinet, 5 },
            { RackSlot::instrumentEffect, 64 } },
          480 + 133 },
        { "the instrument chain's modules while no guitar is heard",
          false,
          Instrument::played,
          0.5f,
          { { RackSlot::instrumentEffect, 64 } },
          64 },
        { "a guitar chain that feeds the instrument",
          true,
          Instrument::fedByTheGuitar,
          0.5f,
          { { RackSlot::amp, 28 }, { RackSlot::instrumentEffect, 64 } },
          480 + 28 + 64 },
        { "the master slots, after the mix",
          false,
          Instrument::played,
          0.5f,
          { { RackSlot::masterEffect, 32 }, { RackSlot::reverbCabinet, 2 }, { RackSlot::reverb, 7 } },
          41 },
        { "the tool, whose output is not heard", true, Instrument::played, 0.5f, { { RackSlot::tool, 300 } }, 480 },
    };

    for (const auto& c : cases)
    {
        PlayerRig r (48000);
        unityChains (*r.player);
        r.player->syncDelayMs = 10.0f;
        r.player->masterMix.setTarget (c.mix);

        // The stomp effect alone is enough to make a guitar chain; the amp slot may stay empty.
        if (c.guitarChain)
            r.player->getRackSlot (slotIndex (RackSlot::stompEffect)).setInstance (passThrough(), 0);

        if (c.instrument != Instrument::none)
        {
            // The source decides the guitar's path: with silenceInput the two chains run side by
            // side and meet in the mix, with instrumentChainInput the guitar passes through the
            // instrument's chain.
            const int source = c.instrument == Instrument::played ? Synth::silenceInput : Synth::instrumentChainInput;
            r.player->getRackSlot (slotIndex (RackSlot::instrument)).setInstance (new EchoSynth (source), 0);
        }

        // These are loaded last so that a report for the stomp effect takes the place of the
        // pass-through put there above. In the other order its 100 samples would be lost from the
        // sum.
        for (const auto& [slot, samples] : c.reports)
            r.player->getRackSlot (slotIndex (slot)).setInstance (new ReportingModule (samples), 0);

        // Nothing is settled and no block is run: the latency has to follow from the modules in
        // the slots and the mix just set, before any sound passes.
        EXPECT_EQ (r.player->getLatencySamples (48000), c.expected) << c.description;
    }
}

TEST_F (AudioChain, ACabinetAloneDoesNotStartTheGuitarChain)
{
    player().masterMix.setTarget (0.0f);
    // A running cabinet would write 0.9 over whatever it gets. The exact zeros expected at the
    // output and at the guitar's meter thus show that it was not processed and that the input of
    // 0.4 did not get through either.
    load (slotIndex (RackSlot::ampCabinet), new ConstantModule (0.9f));

    runSettled (0.4f);

    EXPECT_EQ (out (0), 0.0f);
    EXPECT_EQ (player().guitarPeak.load(), 0.0f);
}

TEST_F (AudioChain, TheInstrumentHearsTheSourceItAsksFor)
{
    // Input 0.25; the amp adds 0.1 on the left and 0.2 on the right; the instrument adds 1.0 to
    // whatever it hears and plays at half gain; the mix takes half of each chain.
    const struct
    {
        int source;
        float left;
        float right;
    } cases[] = {
        { Synth::silenceInput, 0.5f * 0.35f + 0.5f * 0.5f, 0.5f * 0.45f + 0.5f * 0.5f },
        { Synth::instrumentInput, 0.5f * 0.35f + 0.5f * 0.625f, 0.5f * 0.45f + 0.5f * 0.625f },
        { Synth::instrumentChainInput, 0.675f, 0.725f }, // no mix: the instrument chain alone
        { 7, 0.5f * 0.35f + 0.5f * 0.5f, 0.5f * 0.45f + 0.5f * 0.5f },
    };

    // The left channel, traced: the amp gives 0.25 + 0.1 = 0.35. On silence the instrument plays
    // (0 + 1) x 0.5 = 0.5, on the raw input (0.25 + 1) x 0.5 = 0.625, and on the guitar chain
    // (0.35 + 1) x 0.5 = 0.675. That last value is the output itself, as the guitar is already in
    // it. The unknown source 7 is treated as silence.
    for (const auto& c : cases)
    {
        PlayerRig r;
        unityChains (*r.player);
        // Set after unityChains, which would put the gain back to 1.
        r.player->instrumentGain.setTarget (0.5f);
        r.player->masterMix.setTarget (0.5f);
        r.player->getRackSlot (slotIndex (RackSlot::amp)).setInstance (passThrough (0.1f), 0);
        r.player->getRackSlot (slotIndex (RackSlot::instrument)).setInstance (new EchoSynth (c.source, 1.0f), 0);
        r.settle();
        r.block (256, 0.25f);

        EXPECT_NEAR (r.output.getSample (0, 100), c.left, 1.0e-6f) << "source " << c.source;
        EXPECT_NEAR (r.output.getSample (1, 100), c.right, 1.0e-6f) << "source " << c.source;
    }
}

TEST_F (AudioChain, AnInstrumentThatRendersNothingLeavesSilenceNotTheLastBlock)
{
    /** An instrument that processes nothing (its wrapper answers false). */
    struct MuteModule : ConstantModule
    {
        MuteModule()
            : ConstantModule (0.0f)
        {
        }
        bool processWrapper (juce::AudioBuffer<float>&, juce::AudioBuffer<float>&, int, int, TarvexFrame*) override
        {
            // The buffer is left as it was found. Whatever the player had in it would be heard as
            // the instrument's sound if the player did not act on this answer.
            return false;
        }
    };

    player().masterMix.setTarget (0.5f);
    load (slotIndex (RackSlot::amp), passThrough());
    load (slotIndex (RackSlot::instrument), new MuteModule());

    runSettled (0.4f);
    // A second block is run because stale sound would show here: samples left in the instrument's
    // buffer by the block before would come out again. What remains is half of the guitar's 0.4,
    // and the instrument's meter reads exactly 0.
    rig.block (256, 0.4f);

    EXPECT_NEAR (out (0), 0.5f * 0.4f, 1.0e-6f);
    EXPECT_EQ (player().instrumentPeak.load(), 0.0f);
}

TEST_F (AudioChain, TheToolHearsTheSignalBeforeTheMasterGainAndIsNotHeard)
{
    player().masterMix.setTarget (1.0f);
    player().masterGain.setTarget (0.5f);
    load (slotIndex (RackSlot::instrument), new ConstantModule (0.4f));
    // The raw pointer is kept to read what the tool saw; the slot holds the module. The mark of
    // 100 is far above the signal, so any of the tool's output that leaked into the mix would push
    // the result well away from 0.2.
    auto* tool = new MarkingModule (2, 2, 100.0f);
    load (slotIndex (RackSlot::tool), tool);

    runSettled (0.0f);

    // The tool sees the instrument's 0.4 untouched by the master gain, while the host gets 0.4 x
    // 0.5 = 0.2 on both channels.
    EXPECT_NEAR (tool->firstSamplesSeen[0], 0.4f, 1.0e-6f);
    EXPECT_NEAR (out (0), 0.2f, 1.0e-6f);
    EXPECT_NEAR (out (1), 0.2f, 1.0e-6f);
}

TEST_F (AudioChain, TheMasterSlotsProcessTheMixInOrder)
{
    player().masterMix.setTarget (1.0f);
    load (slotIndex (RackSlot::instrument), new ConstantModule (0.25f));
    load (slotIndex (RackSlot::masterEffect), passThrough (0.5f));   // +0.5 left, +1 right
    load (slotIndex (RackSlot::reverbCabinet), passThrough (0.25f)); // +0.25 left, +0.5 right
    load (slotIndex (RackSlot::reverb), passThrough (1.0f));         // +1 left, +2 right

    runSettled (0.0f);

    // The sums are 2.0 on the left and 3.75 on the right. Since a mark counts double on the right
    // channel, a slot that is skipped, run twice or given swapped channels changes at least one of
    // them.
    EXPECT_NEAR (out (0), 0.25f + 0.5f + 0.25f + 1.0f, 1.0e-6f);
    EXPECT_NEAR (out (1), 0.25f + 1.0f + 0.5f + 2.0f, 1.0e-6f);
}

TEST_F (AudioChain, AGainChangeRampsSampleBySampleAcrossTheChannels)
{
    player().masterMix.setTarget (1.0f);
    load (slotIndex (RackSlot::instrument), new ConstantModule (0.4f));
    runSettled (0.0f);
    // The ramp below is computed from 0.4, so the test stops here if the level is not settled
    // there.
    ASSERT_NEAR (out (0), 0.4f, 1.0e-6f);

    player().masterGain.setTarget (0.0f);
    rig.block (256);

    // The factor is not reset between the channels: the gain ramps through the left channel and
    // goes on from there in the right one. The first left sample has already moved one step, the
    // last has moved 256, and the first right sample 257.
    float factor = 1.0f;
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < 256; ++i)
        {
            factor *= SmoothedGain::rampRetention;
            ASSERT_NEAR (rig.output.getSample (channel, i), 0.4f * factor, 1.0e-5f)
                << "channel " << channel << ", sample " << i;
        }
    }
}

TEST_F (AudioChain, MetersHoldTheirPeaksAndDecayPerBlock)
{
    player().masterMix.setTarget (0.5f);
    load (slotIndex (RackSlot::amp), passThrough());
    load (slotIndex (RackSlot::instrument), new ConstantModule (0.2f));
    runSettled (0.4f);

    EXPECT_FLOAT_EQ (player().inputPeak.load(), 0.4f);
    EXPECT_FLOAT_EQ (player().guitarPeak.load(), 0.4f);
    EXPECT_FLOAT_EQ (player().instrumentPeak.load(), 0.2f);
    // Half of each chain: 0.5 x 0.4 + 0.5 x 0.2 = 0.3.
    EXPECT_FLOAT_EQ (player().outputPeak.load(), 0.3f);

    player().getRackSlot (slotIndex (RackSlot::instrument)).releaseInstance();
    rig.block (256, 0.0f); // the released instrument fades out in this block
    rig.block (256, 0.0f);

    // A meter whose input falls silent keeps 98 % of its value per block, whatever the block's
    // length in time. Two blocks take the input from 0.4 to 0.38416 and the instrument from 0.2 to
    // 0.19208.
    EXPECT_FLOAT_EQ (player().inputPeak.load(), 0.4f * 0.98f * 0.98f);
    EXPECT_FLOAT_EQ (player().instrumentPeak.load(), 0.2f * 0.98f * 0.98f);
}

TEST_F (AudioChain, EachBlockHandsTheOutputLevelsToTheMeters)
{
    player().masterMix.setTarget (0.5f);
    load (slotIndex (RackSlot::amp), passThrough());
    load (slotIndex (RackSlot::instrument), new ConstantModule (0.2f));
    runSettled (0.4f);

    OutputLevels levels;
    ASSERT_TRUE (player().copyOutputLevels (levels));
    EXPECT_FLOAT_EQ (levels.instrument, 0.2f);
    EXPECT_FLOAT_EQ (levels.amp, 0.4f);
    EXPECT_FLOAT_EQ (levels.mix, 0.3f);

    player().getRackSlot (slotIndex (RackSlot::instrument)).releaseInstance();
    rig.block (256, 0.0f);
    rig.block (256, 0.0f);
    ASSERT_TRUE (player().copyOutputLevels (levels));
    // The instrument is silent by the second block, yet its level equals the held peak. What the
    // block hands over is the decaying meter and not the level of the block itself.
    EXPECT_FLOAT_EQ (levels.instrument, player().instrumentPeak.load());
    EXPECT_FLOAT_EQ (levels.mix, player().outputPeak.load());
}

TEST_F (AudioChain, TheRecorderGetsTheDryInputOrTheOutputWithPositionsSinceThePrepare)
{
    for (const bool recordsInput : { true, false })
    {
        PlayerRig r;
        unityChains (*r.player);
        // The recorder's dry input is taken behind the input gain, so 0.8 arrives there as 0.4.
        // The output at mix 1 is the instrument's constant 0.3, which tells the two recordings
        // apart.
        r.player->inputGain = 0.5f;
        r.player->masterMix.setTarget (1.0f);
        r.player->getRackSlot (slotIndex (RackSlot::instrument)).setInstance (new ConstantModule (0.3f), 0);
        r.settle();

        // The test keeps its own reference so that it can read the recorded blocks after handing
        // the recorder to the player.
        juce::ReferenceCountedObjectPtr<fixtures::KeepingRecorder> recorder (
            new fixtures::KeepingRecorder (recordsInput));
        r.player->setRecorder (recorder);
        // The settling has already moved the sample position on; this prepare sets it back to 0.
        // The recorder was set after the settling as well, so it holds just the two blocks below.
        r.player->prepareActor (r.sampleRate, 100);
        r.block (100, 0.8f);
        r.block (100, 0.8f);

        ASSERT_EQ (recorder->blocks.size(), 2u);
        const auto& second = recorder->blocks[1];
        EXPECT_EQ (second.numChannels, recordsInput ? 1 : 2);
        EXPECT_EQ (second.numSamples, 100);
        // The end is exclusive: the second block of 100 samples covers 100 to 200 and starts where
        // the first one ended.
        EXPECT_EQ (second.start, 100);
        EXPECT_EQ (second.end, 200);
        EXPECT_EQ (recorder->blocks[0].start, 0) << "positions restart at every prepare";
        EXPECT_NEAR (second.firstLeft, recordsInput ? 0.4f : 0.3f, 1.0e-6f);
    }
}

TEST_F (AudioChain, ABlockTheChainCannotTakeLeavesTheOutputAlone)
{
    player().masterMix.setTarget (1.0f);
    load (slotIndex (RackSlot::instrument), new ConstantModule (0.4f));
    rig.settle();
    // Both are read after the settling, so that any change found later comes from the refused
    // block alone.
    const float peakBefore = player().outputPeak.load();
    const int positionBefore = player().getSamplePosition();

    juce::AudioBuffer<float> input (1, 256), mono (1, 256);
    input.clear();
    // The fill of 0.75 is a value the chain would not produce here. Clearing the buffer, or
    // writing the instrument's 0.4 to it, would both be noticed.
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 0.75f, 256);
    juce::MidiBuffer midi;
    // The player is called directly because this block pairs its input with an output of one
    // channel, in place of the rig's own stereo output.
    player().processActorBlock (input, mono, midi, nullptr, 0, rig.sampleRate);

    EXPECT_EQ (mono.getSample (0, 10), 0.75f);
    EXPECT_EQ (player().outputPeak.load(), peakBefore);
    EXPECT_EQ (player().getSamplePosition(), positionBefore);
}

//==============================================================================
TEST_F (AudioChain, TheProbeMeasuresTheRackForAnyBlockLengthWhileTheHostHearsSilence)
{
    // The counts fit one measurement per 4096 samples, with the incomplete rest left out: 16 x 512
    // = 8192 gives 2, 9 x 1000 = 9000 gives 2, 5 x 2047 = 10235 gives 2 and 3 x 4096 gives 3. With
    // 1000-sample blocks the measurements end inside a block, so one has to carry on across block
    // borders.
    const struct
    {
        int blockLength;
        int blocks;
        int measurements;
    } cases[] = {
        { 512, 16, 2 },
        { 1000, 9, 2 },
        { 2047, 5, 2 },
        { 4096, 3, 3 },
    };

    for (const auto& c : cases)
    {
        PlayerRig r;
        unityChains (*r.player);
        r.player->masterMix.setTarget (1.0f);
        r.player->getRackSlot (slotIndex (RackSlot::instrument))
            .setInstance (new EchoSynth (Synth::instrumentInput, 0.0f), 0);
        // Settled before the probe is set: a gain still moving during the measurement would bend
        // the flat response expected below.
        r.settle();

        ImpulseProbe::Ptr probe (new ImpulseProbe());
        r.player->setImpulseProbe (probe);
        float loudest = 0.0f;

        for (int k = 0; k < c.blocks; ++k)
        {
            // The input is not silent, so the zero output shows that the guitar is kept from the
            // host during the probe as well as the impulse.
            r.block (c.blockLength, 0.3f);
            loudest = juce::jmax (loudest, r.output.getMagnitude (0, c.blockLength));
        }

        EXPECT_EQ (probe->getNumMeasurements(), c.measurements) << c.blockLength << "-sample blocks";
        EXPECT_EQ (loudest, 0.0f) << "the host hears silence with " << c.blockLength << "-sample blocks";

        // The rack passes the impulse through: a flat response, 2 |X_k| = 2.
        for (int bin = 1; bin < ImpulseProbe::measuredBins; bin += 97)
            EXPECT_NEAR (probe->getSpectrum()[bin], 2.0f, 1.0e-4f)
                << "bin " << bin << ", " << c.blockLength << "-sample blocks";
    }
}

//==============================================================================
TEST_F (AudioChain, SteadyStateBlocksWithEveryModuleLoadedDoNotAllocate)
{
    for (int slot = slotIndex (RackSlot::midiMachine1); slot < numMidiMachineSlots; ++slot)
        load (slot, new fixtures::PassingMachine (100));
    for (int slot = slotIndex (RackSlot::tool); slot < numRackSlots; ++slot)
        load (slot, passThrough (0.01f));
    // Loaded after the loops, so the instrument slot ends up with the synth whatever they put
    // there. On this source the guitar chain runs into the instrument, so the whole rack is in
    // use.
    load (slotIndex (RackSlot::instrument), new EchoSynth (Synth::instrumentChainInput));
    player().setLegato (50);
    player().setPitchBendMode (true, 2);
    player().afterTouchEnabled = true;
    player().setRecorder (new fixtures::KeepingRecorder (false));

    // The script is built ahead of the measured run, as growing these vectors allocates. A pitch
    // lasts ten steps and rises from 40 to 51 before it starts over: step 25 plays 42, step 120
    // plays 40 again. Every third step is empty, so notes also break off.
    std::vector<fixtures::ScriptedRecogniser::Step> script;
    for (int k = 0; k < 400; ++k)
    {
        const int pitch = 40 + (k / 10) % 12;
        script.push_back (k % 3 == 2 ? fixtures::ScriptedRecogniser::Step {}
                                     : std::vector<TrackedNote> {
                                         fixtures::note (1, pitch, k % 10 == 0 ? 1 : 2, 90.0f, (float) pitch + 0.3f) });
    }
    rig.installRecogniser (std::move (script));

    const auto run = [this] (int count) {
        for (int k = 0; k < count; ++k)
        {
            // Block 24 of every 25 is longer than the player's longest block and is split into
            // sub-blocks.
            const int length = k % 25 == 24 ? 4096 : 256;
            rig.setBlock (length, 0.1f);
            if (k % 7 == 0)
                rig.noteOn (2, 60 + k % 5, 100, 3);
            // A note ends three blocks after it began, and k - 3 gives back its pitch: block 7
            // starts 62, block 10 ends 62.
            if (k % 7 == 3)
                rig.noteOff (2, 60 + (k - 3) % 5, 5);
            rig.midiIn.addEvent (juce::MidiMessage::controllerEvent (1, 1, k % 128), 1);
            rig.process();
        }
    };

    // The warm-up covers the same pattern as the measured run, with the long blocks 24 and 49 in
    // it. The guard also watches the rig's own steps inside `run`, so the rig's MIDI and audio
    // buffers must have reached their size here too.
    run (60);
    EXPECT_NO_HEAP_TRAFFIC (run (100));
}

TEST_F (AudioChain, TheFirstBlockOfTheLongestLengthDoesNotAllocate)
{
    // The player's own buffers hold the longest block from the start: a first block of 2047
    // samples, or a host block split into sub-blocks that long, must not grow them.
    for (const int length : { TarvexPlayer::maxBlockSamples, 2 * TarvexPlayer::maxBlockSamples })
    {
        // A new player for each length: on a shared one, the first length could have grown buffers
        // that the second then finds large enough.
        PlayerRig r;
        unityChains (*r.player);
        r.player->getRackSlot (slotIndex (RackSlot::amp)).setInstance (passThrough(), 0);
        r.player->getRackSlot (slotIndex (RackSlot::instrument)).setInstance (new EchoSynth (Synth::silenceInput), 0);
        r.block (64, 0.1f); // the modules prepare themselves in their first block

        SCOPED_TRACE (length);
        // The input is laid out ahead of the guard, because the rig's buffers may grow here and
        // the player's may not.
        r.setBlock (length, 0.1f);
        EXPECT_NO_HEAP_TRAFFIC (r.process());
    }
}

TEST_F (AudioChain, AProbeMeasuresWithoutAllocating)
{
    player().masterMix.setTarget (1.0f);
    load (slotIndex (RackSlot::instrument), new EchoSynth (Synth::instrumentInput, 0.0f));
    rig.settle();

    ImpulseProbe::Ptr probe (new ImpulseProbe());
    player().setImpulseProbe (probe);
    // The first block with the probe runs unguarded. With the 16 that follow, 17 x 512 = 8704
    // samples pass, so both measurements, at 4096 and at 8192 samples, are completed inside the
    // guard.
    rig.block (512);

    const auto run = [this] {
        for (int k = 0; k < 16; ++k)
        {
            rig.setBlock (512);
            rig.process();
        }
    };

    EXPECT_NO_HEAP_TRAFFIC (run());
    EXPECT_EQ (probe->getNumMeasurements(), 2);
}

TEST (AudioChainSilence, HostSilenceRestsTheRackMarkedAndSoundsAsSilenceTheChainMustLookAt)
{
    // Two players with an electric piano and a reverb hear a note, a long silence and notes
    // again. One host passes silence as positive zeros, which the player marks as silence; the
    // other as negative zeros, which it must look at sample by sample. Both must sound the same
    // to the bit, and the resting rack must hand the host marked silence without heap traffic.
    struct Rack
    {
        // Both racks are built the same way and differ in the value their host sends for silence.
        explicit Rack (float silence)
            : silence (silence)
        {
            unityChains (*rig.player);
            rig.player->getRackSlot (slotIndex (RackSlot::instrument)).setInstance (new EPianoSynth(), 0);
            rig.player->getRackSlot (slotIndex (RackSlot::reverb))
                .setInstance (new ReverbEffect (ReverbEffect::defaultReverbId, 0.3f, 48000, 512), 0);

            // Faster than real time, as an offline host renders: the reverb's far tail is waited
            // for, however loaded the machine.
            rig.player->setRenderingOffline (true);
        }

        // A pitch of 0 means no event. The offsets are fractions of the length, so they stay
        // inside the block even when it is a single sample long.
        void block (int length, int pitchOn, int pitchOff)
        {
            rig.setBlock (length, silence);
            if (pitchOn > 0)
                rig.noteOn (1, pitchOn, 100, length / 3);
            if (pitchOff > 0)
                rig.noteOff (1, pitchOff, length / 2);
            rig.process();
        }

        float silence;
        PlayerRig rig;
    };

    // The two zeros compare as equal but differ in their sign bit, so a check of the samples'
    // values does not tell them apart.
    Rack positive (0.0f), negative (-0.0f);
    // A fixed seed repeats the same block lengths in every run of the test.
    juce::Random random (5);
    bool heard = false;

    const auto run = [&] (int blocks, int firstBlock) {
        for (int b = firstBlock; b < firstBlock + blocks; ++b)
        {
            // Every ninth block has a random length from 1 to 2047. It is drawn once for both
            // racks, which have to see identical blocks to stay comparable.
            const int length = b % 9 == 8 ? 1 + random.nextInt (2047) : 256;
            // Block 0 starts pitch 48 and block 40 ends it; block 1500 starts 49 and block 1540
            // ends it. Everything between is the silence in which the rack comes to rest.
            const int on = b % 1500 == 0 ? 48 + b / 1500 : 0;
            const int off = b % 1500 == 40 ? 48 + b / 1500 : 0;

            for (auto* rack : { &positive, &negative })
                rack->block (length, on, off);

            for (int c = 0; c < 2; ++c)
            {
                // Bytes are compared, not values, so even a zero with the other sign counts as a
                // difference. A failure leaves this lambda, not the test.
                ASSERT_EQ (std::memcmp (positive.rig.output.getReadPointer (c), negative.rig.output.getReadPointer (c),
                                        sizeof (float) * (size_t) length),
                           0)
                    << "block " << b << ", channel " << c;
                // Two racks that are both silent would also match; this makes sure that there was
                // something to compare.
                heard = heard || positive.rig.output.getMagnitude (c, 0, length) > 1.0e-3f;
            }
        }
    };

    run (1400, 0);
    ASSERT_TRUE (heard);
    // The buffer's own cleared flag is checked: samples that merely happen to be zero would not
    // set it.
    EXPECT_TRUE (positive.rig.output.hasBeenCleared()) << "the resting rack hands the host marked silence";

    positive.rig.setBlock (256, 0.0f);
    EXPECT_NO_HEAP_TRAFFIC (for (int k = 0; k < 50; ++k) positive.rig.process());
    // The other rack runs the same 50 blocks outside the guard, so that both have taken the same
    // number of samples when the comparison goes on.
    for (int k = 0; k < 50; ++k)
        negative.block (256, 0, 0);

    heard = false;
    // Starts at 1500 because that block number triggers the next note at once. `heard` was reset
    // above, so it now speaks for this note alone.
    run (200, 1500);
    EXPECT_TRUE (heard) << "the note after the rest sounds";
}
