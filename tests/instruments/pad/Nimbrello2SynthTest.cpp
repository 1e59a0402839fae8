// The pad synthesizer: its parameters and state, its sweep, when its bank is generated and
// handed over, what a note sounds like once it is, released voices ending, and a render that
// allocates nothing.

#include "instruments/pad/Nimbrello2Synth.h"
#include "instruments/samples/PadSampleBank.h"
#include "support/AllocationGuard.h"
#include "support/Fundamental.h"
#include "support/MessagePump.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
constexpr int blockSize = 256;
constexpr double rate = 44100.0;
constexpr float blockMs = (float) (blockSize * 1000.0 / rate);

// A held note's waveform repeats every loopSamples output samples: at the bank's own rate its
// sampler steps one sample at a time. The pad's partials are narrow bands of bins with random
// phases (and the read heads start at random places), so a stretch shorter than the loop beats
// with those phases and its pitch wanders by cents from one bank to the next. Over two whole loops
// the Hann window sees every bin apart from its neighbours, and the phases no longer move the
// measured pitch (within half a cent for any phases).
static_assert (rate == PadSampleBank::generatedRate, "a note plays its loop sample by sample");
constexpr int loopSamples = PadSampleBank::fftSize;
constexpr int measuredSamples = 2 * loopSamples;
constexpr int settledSamples = 176 * blockSize; // past the envelope's attack and decay (1.015 s)

/** One synthesizer with its bank, made once for the tests that play notes (generation takes a
    second or two). */
class PlayedNimbrello : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        gui = new juce::ScopedJuceInitialiser_GUI();
        synth = new Nimbrello2Synth();
        synth->incReferenceCount();
        synth->prepare ((int) rate, blockSize);
        ASSERT_TRUE (fixtures::pumpMessagesUntil ([] { return synth->hasBank(); }, 30000));
    }

    static void TearDownTestSuite()
    {
        synth->decReferenceCount();
        synth = nullptr;
        delete gui;
        gui = nullptr;
    }

    /** Plays `blocks` blocks with the frame's notes; the frame's notes age every block. */
    static juce::AudioBuffer<float> play (TarvexFrame& frame, int blocks)
    {
        juce::AudioBuffer<float> out (2, blocks * blockSize);
        juce::AudioBuffer<float> block (2, blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            synth->process (block, &frame);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
            for (auto& note : frame.notes)
                note.updateLevel (note.currentPitch(), note.levelHistory.latest(), frame.frameDuration);
        }
        return out;
    }

    static TarvexFrame frameWith (std::initializer_list<int> pitches)
    {
        TarvexFrame frame;
        frame.frameDuration = blockMs;
        for (const auto pitch : pitches)
            frame.notes.push_back (fixtures::note (1, pitch, 1, 100.0f, (float) pitch));
        return frame;
    }

    static juce::ScopedJuceInitialiser_GUI* gui;
    static Nimbrello2Synth* synth;
};

juce::ScopedJuceInitialiser_GUI* PlayedNimbrello::gui = nullptr;
Nimbrello2Synth* PlayedNimbrello::synth = nullptr;
} // namespace

TEST (Nimbrello2Synth, FreshParametersStateAndNames)
{
    Nimbrello2Synth synth;
    EXPECT_EQ (synth.getName(), "Nimbrello");
    EXPECT_EQ (synth.getTypeName(), "Pelvanore");
    EXPECT_EQ (synth.getNumParameters(), 6);

    const char* names[] = { "Waveform", "SwCenter", "SwRange", "SwSpeed", "Resonance", "Drive" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (synth.getParameterName (i), names[i]);
    EXPECT_EQ (synth.getParameterName (6), "");

    juce::MemoryBlock state;
    synth.getState (state);
    ASSERT_EQ (state.getSize(), 24u);
    const auto* values = static_cast<const float*> (state.getData());
    const float expected[] = { 0.0f, 0.7f, 0.3f, 0.15f, 0.3f, 0.5f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (values[i], expected[i]) << i;

    // Only a block of exactly six floats is taken; values are kept within 0..1.
    const float changed[] = { 0.9f, 0.1f, 0.2f, 2.0f, -1.0f, 0.25f };
    synth.setState (changed, 20);
    EXPECT_FLOAT_EQ ((float) synth.getParameter (1), 0.7f);
    synth.setState (changed, 24);
    EXPECT_EQ (synth.getParameter (0), 0.0);
    EXPECT_FLOAT_EQ ((float) synth.getParameter (1), 0.1f);
    EXPECT_EQ (synth.getParameter (3), 1.0);
    EXPECT_EQ (synth.getParameter (4), 0.0);
    synth.setParameter (5, std::nan (""));
    EXPECT_FLOAT_EQ ((float) synth.getParameter (5), 0.25f);

    std::vector<int> layout;
    synth.getParameterLayout (10, layout);
    EXPECT_EQ (layout, (std::vector<int> { 1, 2, -2, 3, -1, 4, -2, 5 }));

    juce::PluginDescription description;
    synth.fillPluginDescription (description);
    EXPECT_EQ (description.name, "Nimbrello");
    EXPECT_EQ (description.descriptiveName, "Nimbrello");
}

TEST (Nimbrello2Synth, SweepShapeAndCutoffRange)
{
    Nimbrello2Synth synth;
    const auto& shape = synth.getSweepShape();
    EXPECT_EQ (shape.points.size(), 8u);
    EXPECT_TRUE (shape.loop);
    EXPECT_FLOAT_EQ (shape.loopLength, 1.0f);

    const float f0 = 100.0f;
    EXPECT_NEAR (Nimbrello2Synth::sweepCutoff (f0, -1.0f, 0.7f, 0.3f), 0.5f * f0 * (14.0f - 4.8f), 1e-3);
    EXPECT_NEAR (Nimbrello2Synth::sweepCutoff (f0, 1.0f, 0.7f, 0.3f), 0.5f * f0 * (14.0f + 4.8f), 1e-3);
}

TEST (Nimbrello2Synth, TheEditorSetsASweepPointsLevelAndNothingElse)
{
    Nimbrello2Synth synth;
    const auto before = synth.getSweepShape().points;

    const struct
    {
        int index;
        float level;
        float expected; // the point's level afterwards; NaN: every point as before
    } cases[] = {
        { 1, 0.5f, 0.5f },
        { 1, 2.0f, 2.0f }, // beyond the range: kept
        { 7, -3.0f, -3.0f },
        { -1, 0.25f, NAN },
        { 8, 0.25f, NAN },
        { 2, std::numeric_limits<float>::quiet_NaN(), NAN },
        { 2, std::numeric_limits<float>::infinity(), NAN },
    };

    for (const auto& c : cases)
    {
        auto expected = synth.getSweepShape().points;
        if (! std::isnan (c.expected))
            expected[(size_t) c.index].level = c.expected;

        synth.setSweepPointLevel (c.index, c.level);

        const auto& after = synth.getSweepShape().points;
        ASSERT_EQ (after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
        {
            EXPECT_EQ (after[i].level, expected[i].level) << c.index << " " << c.level << " point " << i;
            EXPECT_EQ (after[i].duration, before[i].duration);
        }
    }

    EXPECT_FLOAT_EQ (synth.getSweepShape().loopLength, 1.0f);
}

TEST (Nimbrello2Synth, MakingAndDescribingItGeneratesNothing)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Nimbrello2Synth synth;
    juce::PluginDescription description;
    synth.fillPluginDescription (description);

    EXPECT_FALSE (synth.isGenerating());
    EXPECT_FALSE (synth.hasBank());
}

TEST (Nimbrello2Synth, DeletingItMidGenerationStopsTheGenerationQuickly)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    {
        Nimbrello2Synth synth;
        synth.prepare (48000, blockSize);
        ASSERT_TRUE (synth.isGenerating());
        juce::Thread::sleep (50);
    }
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1500.0);
}

TEST_F (PlayedNimbrello, TheHandedOverBankHoldsOneLoopingSoundPerPitch26To87)
{
    EXPECT_FALSE (synth->isGenerating());
    const auto bank = synth->getSampleBank (Nimbrello2Synth::padBankId);
    ASSERT_NE (bank, nullptr);
    ASSERT_EQ (bank->sounds.size(), 62u);

    for (int i = 0; i < 62; ++i)
    {
        const auto& sound = *bank->sounds[(size_t) i];
        EXPECT_EQ (sound.rootKey, 26 + i);
        EXPECT_EQ (sound.numSamples, 262144);
        EXPECT_EQ (sound.loopEnd, 262144);
        EXPECT_EQ (sound.getPeak(), 32700.0f);
    }

    EXPECT_NE (bank->findSound (26, 100), nullptr);
    EXPECT_NE (bank->findSound (87, 100), nullptr);
    EXPECT_EQ (bank->findSound (90, 100), nullptr);
}

TEST_F (PlayedNimbrello, ANoteSoundsAtItsPitchAndEndsAfterRelease)
{
    auto frame = frameWith ({ 45 });
    const auto held = play (frame, (settledSamples + measuredSamples + blockSize - 1) / blockSize); // 13 s

    const double expected = fixtures::midiToHz (45);
    const auto found =
        fixtures::measureFundamental (held.getReadPointer (0) + settledSamples, measuredSamples, rate, expected);
    EXPECT_NEAR (fixtures::centsBetween (found.hz, expected), 0.0, 10.0);
    EXPECT_GT (held.getMagnitude (0, 8192, 16384), 0.01f);
    EXPECT_EQ (synth->getHeldNotes().size(), 1u);

    frame.notes.clear();
    const auto after = play (frame, 60);
    EXPECT_TRUE (synth->getHeldNotes().empty());
    EXPECT_TRUE (synth->getReleasedNotes().empty()) << "the released voice ended";
    EXPECT_LT (after.getMagnitude (0, after.getNumSamples() - blockSize, blockSize), 1.0e-4f);
}

TEST_F (PlayedNimbrello, PitchesWithoutASoundOrBeyondTheKeyboardStaySilent)
{
    for (const int pitch : { 90, 127, 200 })
    {
        auto frame = frameWith ({ pitch });
        const auto out = play (frame, 20);
        EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f) << pitch;
        frame.notes.clear();
        play (frame, 5);
    }
}

TEST_F (PlayedNimbrello, ANoteRestartedWhileFadingGetsASecondVoice)
{
    auto frame = frameWith ({ 50 });
    play (frame, 10);
    frame.notes.front().frames = 1; // the recogniser restarted the key
    play (frame, 1);
    EXPECT_EQ (synth->getHeldNotes().size(), 1u);
    EXPECT_EQ (synth->getReleasedNotes().size(), 1u);

    frame.notes.clear();
    play (frame, 60);
    EXPECT_TRUE (synth->getReleasedNotes().empty());
}

TEST_F (PlayedNimbrello, RendersAnyBlockLengthWithoutAllocating)
{
    auto frame = frameWith ({ 40, 47, 52, 56, 59, 64 });
    play (frame, 4);

    for (const int length : { 1, 64, 2047, 2048, 2049, 5000 })
    {
        SCOPED_TRACE (length);
        juce::AudioBuffer<float> block (2, length);
        block.clear();
        EXPECT_NO_HEAP_TRAFFIC (synth->process (block, &frame));
        EXPECT_TRUE (std::isfinite (block.getMagnitude (0, length))) << length;
        EXPECT_GT (block.getMagnitude (0, length), 0.0f) << length;
    }

    // Notes ending and new ones starting reuse pooled voices.
    for (int round = 0; round < 40; ++round)
    {
        TarvexFrame next = frameWith ({ 30 + round % 20, 60 + round % 7 });
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        EXPECT_NO_HEAP_TRAFFIC (synth->process (block, &next));
    }

    frame.notes.clear();
    play (frame, 80);
    EXPECT_TRUE (synth->getReleasedNotes().empty());
}
