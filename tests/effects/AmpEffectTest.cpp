// The amp effect as the rack uses it: names, programs, parameter texts and layout, the gains of
// each kind, the 16-byte state (round trip, sizes it ignores, values from outside kept in range
// without a throw), oversampling switched by rebuilding off the render thread, tone knobs that
// reach the running chain between blocks, any block length, every channel a copy of channel 0,
// and a chain that comes back to silence after huge and NaN input.

#include "effects/AmpEffect.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"
#include "support/ToneMeasures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr AmpKind allKinds[] = { AmpKind::vorn, AmpKind::tube, AmpKind::solidState };
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Views the saved block as raw floats, in the order drive, low, mid, high. Bytes beyond the last
// whole float would be dropped by the division.
std::vector<float> stateOf (AmpEffect& effect)
{
    juce::MemoryBlock block;
    effect.getState (block);
    std::vector<float> values (block.getSize() / sizeof (float));
    std::memcpy (values.data(), block.getData(), values.size() * sizeof (float));
    return values;
}

/** Runs mono input through channel 0 of a stereo buffer in host blocks; returns channel 0. */
std::vector<float> run (AmpEffect& effect, const std::vector<float>& input, int block = 512)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, block);

    for (size_t start = 0; start < input.size(); start += (size_t) block)
    {
        // The last block takes what is left: 6000 samples in blocks of 1025 give five full blocks
        // and one of 875.
        const int n = (int) std::min<size_t> ((size_t) block, input.size() - start);
        // The flags drop the old contents and avoid reallocating, so a short last block reuses the
        // memory. The samples are undefined afterwards, which is why both channels are filled
        // again.
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, input.data() + start, n);
        buffer.copyFrom (1, 0, input.data() + start, n);
        effect.process (buffer, nullptr);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + (long) start);
    }

    return output;
}

/** The total harmonic distortion of a 110 Hz tone at -12 dBFS after the effect, over its second
    second. */
double distortionAt (AmpEffect& effect, float drive)
{
    constexpr int rate = 48000;
    effect.prepare (rate, 512);
    effect.setParameter (AmpEffect::driveParameter, drive);
    // Two seconds are run and the first is skipped, so start-up transients stay out of the
    // measurement. The measured second holds exactly 110 periods of the tone, so its harmonics
    // fall on whole cycles too.
    const auto output = run (effect, fixtures::sine (110.0, 0.25, 2 * rate, rate));
    return fixtures::totalHarmonicDistortion (output.data() + rate, rate, 110.0, rate);
}
} // namespace

TEST (AmpEffect, EachKindNamesItselfAndReportsFourParametersAndThreePrograms)
{
    // Indexed by (int) kind below, so the order must match the enumerators' values: vorn 0, tube
    // 1, solid state 2.
    const char* names[] = { "Vorn Amp", "Tube Amp", "Solid State Amp" };

    for (const auto kind : allKinds)
    {
        AmpEffect effect (kind);
        const auto* name = names[(int) kind];
        EXPECT_EQ (effect.getName(), name);
        EXPECT_EQ (effect.getTypeName(), name);
        EXPECT_EQ (effect.getEditorKind(), EditorKind::parameters);
        // Oversampling is not counted here, although it can be named, read and set through a fifth
        // index, 4.
        EXPECT_EQ (effect.getNumParameters(), 4);
        EXPECT_EQ (effect.getNumPrograms(), 3);
        EXPECT_EQ (effect.getNumInputChannels(), 2);
        EXPECT_EQ (effect.getNumOutputChannels(), 2);

        juce::PluginDescription description;
        effect.fillPluginDescription (description);
        EXPECT_EQ (description.fileOrIdentifier, name);
        EXPECT_EQ (description.pluginFormatName, "Built-in");
    }
}

TEST (AmpEffect, AFreshModuleSavesCleanDriveAndCentredKnobs)
{
    AmpEffect effect (AmpKind::tube);
    EXPECT_EQ (stateOf (effect), (std::vector<float> { 0.25f, 0.5f, 0.5f, 0.5f }));
    EXPECT_EQ (effect.getParameter (AmpEffect::oversamplingParameter), 0.0);
    EXPECT_EQ (effect.getCurrentProgramName(), "Clean");
}

TEST (AmpEffect, TheProgramNameFollowsDriveAtItsThresholds)
{
    struct Case
    {
        float drive;
        const char* name;
    };
    // The name is worked out from the current drive, not from the last program chosen. The pairs
    // bracket the limits: Crunch starts above 0.32 and no later than 0.33, Overdrive above 0.65
    // and no later than 0.66.
    const Case cases[] = { { 0.66f, "Overdrive" }, { 0.65f, "Crunch" },   { 0.33f, "Crunch" },
                           { 0.32f, "Clean" },     { 1.0f, "Overdrive" }, { 0.0f, "Clean" } };

    AmpEffect effect (AmpKind::tube);
    for (const auto& c : cases)
    {
        effect.setParameter (AmpEffect::driveParameter, c.drive);
        EXPECT_EQ (effect.getCurrentProgramName(), c.name) << c.drive;
    }
}

TEST (AmpEffect, ProgramsSetDriveAndCentreTheToneKnobs)
{
    AmpEffect effect (AmpKind::solidState);
    const float drives[] = { 0.25f, 0.5f, 0.75f };

    for (int p = 0; p < 3; ++p)
    {
        effect.setParameter (AmpEffect::lowParameter, 0.9);
        effect.setCurrentProgram (p);
        EXPECT_EQ ((float) effect.getParameter (AmpEffect::driveParameter), drives[p]);
        EXPECT_EQ (effect.getParameter (AmpEffect::lowParameter), 0.5);
    }
    EXPECT_EQ (effect.getProgramName (0), "Clean");
    EXPECT_EQ (effect.getProgramName (1), "Crunch");
    EXPECT_EQ (effect.getProgramName (2), "Overdrive");
    EXPECT_EQ (effect.getProgramName (3), "default");

    // Another program leaves Drive and still centres the tone.
    effect.setParameter (AmpEffect::highParameter, 0.1);
    effect.setCurrentProgram (7);
    EXPECT_EQ ((float) effect.getParameter (AmpEffect::driveParameter), 0.75f);
    EXPECT_EQ (effect.getParameter (AmpEffect::highParameter), 0.5);
}

TEST (AmpEffect, ParameterTextsNamesAndLayout)
{
    AmpEffect effect (AmpKind::tube);

    // The text is the percentage rounded to a whole number: 25.6 becomes 26, where cutting off
    // would give 25.
    effect.setParameter (AmpEffect::driveParameter, 0.256);
    EXPECT_EQ (effect.getParameterText (AmpEffect::driveParameter), "26");
    effect.setParameter (AmpEffect::driveParameter, 0.25);
    EXPECT_EQ (effect.getParameterText (AmpEffect::driveParameter), "25");
    effect.setParameter (AmpEffect::oversamplingParameter, 0.5);
    EXPECT_EQ (effect.getParameterText (AmpEffect::oversamplingParameter), "x2");
    effect.setParameter (AmpEffect::oversamplingParameter, 0.49);
    EXPECT_EQ (effect.getParameterText (AmpEffect::oversamplingParameter), "None");

    const char* names[] = { "Drive", "Low", "Mid", "High", "Oversampling" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (effect.getParameterName (i), names[i]);
    for (const int outside : { 5, 99, -1 })
    {
        EXPECT_EQ (effect.getParameterName (outside), "error");
        EXPECT_EQ (effect.getParameter (outside), 0.0);
        EXPECT_NO_THROW (effect.setParameter (outside, 0.7));
    }

    // The layout does not depend on which of these slot counts is passed in, and it leaves out
    // index 4, oversampling.
    for (const int slots : { 1, 4, 9 })
    {
        std::vector<int> layout;
        effect.getParameterLayout (slots, layout);
        EXPECT_EQ (layout, (std::vector<int> { 0, -2, 1, 2, 3, -2 })) << slots;
    }
}

TEST (AmpEffect, GainsOfEachKind)
{
    const auto tubeClean = AmpEffect::gainsFor (AmpKind::tube, 0.0f);
    EXPECT_EQ (tubeClean.input, 1.0f);
    EXPECT_EQ (tubeClean.output, (float) (1.7 / (400.0 * std::tanh ((double) 0.1f))));

    // Tube output gain is 1.7 / (400 x tanh (0.1 x input gain)). At drive 0.5 the input gain is
    // 13.5, so the tanh takes 1.35 and the output gain falls from about 0.0426 at drive 0 to about
    // 0.0049, countering the hotter input.
    const auto tubeCrunch = AmpEffect::gainsFor (AmpKind::tube, 0.5f);
    EXPECT_FLOAT_EQ (tubeCrunch.input, 13.5f);
    EXPECT_FLOAT_EQ (tubeCrunch.output, (float) (1.7 / (400.0 * std::tanh (1.35))));

    // Solid state output gain is 27.2 / tanh (16 x input gain), with 27.2 = 1.7 x 16. At full
    // drive 16 x 0.0725 = 1.16 gives about 33.1; the 0.16 at drive 0 gives about 171.
    const auto solid = AmpEffect::gainsFor (AmpKind::solidState, 1.0f);
    EXPECT_FLOAT_EQ (solid.input, 0.0725f);
    EXPECT_FLOAT_EQ (solid.output, (float) (1.7 * 16.0 / std::tanh (0.0725 * 16.0)));
    EXPECT_FLOAT_EQ (AmpEffect::gainsFor (AmpKind::solidState, 0.0f).output, (float) (27.2 / std::tanh (0.16)));

    for (const float drive : { 0.0f, 0.4f, 1.0f })
    {
        const auto vorn = AmpEffect::gainsFor (AmpKind::vorn, drive);
        EXPECT_EQ (vorn.input, 1.0f);
        EXPECT_EQ (vorn.output, 1.0f);
    }
}

TEST (AmpEffect, TheVornAmpSoundsTheSameAtEveryDrive)
{
    const auto input = fixtures::sine (220.0, 0.5, 4800, 48000);
    // Two effects are used rather than one run twice, because filter history left by a first run
    // could make the outputs differ even at equal drive.
    AmpEffect low (AmpKind::vorn), high (AmpKind::vorn);
    low.prepare (48000, 512);
    high.prepare (48000, 512);
    low.setParameter (AmpEffect::driveParameter, 0.1);
    high.setParameter (AmpEffect::driveParameter, 0.9);
    EXPECT_EQ (run (low, input), run (high, input));
}

TEST (AmpEffect, TheTubeAmpsDistortionRisesWithDrive)
{
    AmpEffect effect (AmpKind::tube);
    const double clean = distortionAt (effect, 0.25f);
    const double crunch = distortionAt (effect, 0.5f);
    const double overdrive = distortionAt (effect, 0.75f);
    EXPECT_LT (clean, crunch);
    EXPECT_LT (crunch, overdrive);
    EXPECT_GT (overdrive, 0.1);
}

//==============================================================================
TEST (AmpEffectState, RoundTripsItsSixteenBytes)
{
    AmpEffect original (AmpKind::tube);
    original.setParameter (AmpEffect::driveParameter, 0.61);
    original.setParameter (AmpEffect::lowParameter, 0.12);
    original.setParameter (AmpEffect::midParameter, 0.93);
    original.setParameter (AmpEffect::highParameter, 0.0);

    juce::MemoryBlock saved;
    original.getState (saved);
    // Four floats with no version in front, unlike the ATKEffect state, so the size is the only
    // thing that tells a readable block from another.
    ASSERT_EQ (saved.getSize(), 16u);

    AmpEffect restored (AmpKind::tube);
    restored.setState (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    restored.getState (again);
    // Comparing the second save with the first byte for byte avoids the rounding question: 0.61 is
    // not exact in float, but the float once stored must come back unchanged.
    EXPECT_EQ (again, saved);
}

TEST (AmpEffectState, BlocksOfAnyOtherSizeChangeNothing)
{
    // Five values, so that the largest size tried, 20 bytes, still lies within the array. None of
    // them is a default, so a partly applied block would show.
    const float values[] = { 0.9f, 0.9f, 0.9f, 0.9f, 0.9f };

    for (const int size : { 0, 4, 12, 15, 17, 20 })
    {
        AmpEffect effect (AmpKind::tube);
        effect.setState (values, size);
        EXPECT_EQ (stateOf (effect), (std::vector<float> { 0.25f, 0.5f, 0.5f, 0.5f })) << size;
    }

    AmpEffect effect (AmpKind::tube);
    effect.setState (nullptr, 16);
    EXPECT_EQ (stateOf (effect), (std::vector<float> { 0.25f, 0.5f, 0.5f, 0.5f }));
}

TEST (AmpEffectState, ValuesFromOutsideAreKeptInRangeWithoutAThrow)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float stored[4];
        float kept[4]; // from a fresh module: 0.25, 0.5, 0.5, 0.5
    };
    // Finite values and infinities are limited to 0..1, while a NaN leaves the parameter as it
    // was. In the fourth row 2 becomes 1, -infinity 0 and infinity 1; in the last, the NaN mid
    // stays at the fresh 0.5.
    const Case cases[] = {
        { { 0.3f, 1.5f, 0.5f, 0.5f }, { 0.3f, 1.0f, 0.5f, 0.5f } },
        { { 0.3f, -0.1f, 0.5f, 0.5f }, { 0.3f, 0.0f, 0.5f, 0.5f } },
        { { notANumber, notANumber, notANumber, notANumber }, { 0.25f, 0.5f, 0.5f, 0.5f } },
        { { 2.0f, 0.2f, -infinity, infinity }, { 1.0f, 0.2f, 0.0f, 1.0f } },
        { { -3.0f, 0.2f, notANumber, 0.7f }, { 0.0f, 0.2f, 0.5f, 0.7f } },
    };

    for (const auto& c : cases)
    {
        AmpEffect effect (AmpKind::tube);
        effect.prepare (48000, 512);
        EXPECT_NO_THROW (effect.setState (c.stored, 16));
        EXPECT_EQ (stateOf (effect), std::vector<float> (c.kept, c.kept + 4));

        // The running chain's tone stack takes the kept values at the next block.
        run (effect, std::vector<float> (64, 0.1f));
        const auto chain = effect.getChain();
        EXPECT_EQ (chain->toneStack.getLow(), c.kept[1]);
        EXPECT_EQ (chain->toneStack.getMiddle(), c.kept[2]);
        EXPECT_EQ (chain->toneStack.getHigh(), c.kept[3]);
    }
}

//==============================================================================
TEST (AmpEffect, OversamplingRebuildsTheChainAtTwiceTheRateAndKeepsTheSettings)
{
    AmpEffect effect (AmpKind::tube);
    effect.prepare (44100, 512);
    effect.setState (std::vector<float> { 0.6f, 0.1f, 0.2f, 0.3f }.data(), 16);
    // Holding a counted reference keeps the old chain alive, so its address cannot be reused by
    // the new one and the pointer comparison below is meaningful.
    const auto before = effect.getChain();
    EXPECT_EQ (before->getStageRate(), 44100);

    effect.setParameter (AmpEffect::oversamplingParameter, 1.0);
    const auto after = effect.getChain();
    EXPECT_NE (after.get(), before.get());
    EXPECT_EQ (after->getStageRate(), 88200);
    EXPECT_EQ (after->triode.getInputSamplingRate(), 88200);
    // The doubled rate applies to the triode stage; the tone stack stays at the host's 44100.
    EXPECT_EQ (after->toneStack.getInputSamplingRate(), 44100);
    // No block has run since the rebuild, so the new chain must have received the knob settings
    // while being built.
    EXPECT_EQ (after->toneStack.getLow(), 0.1f);
    EXPECT_EQ (stateOf (effect), (std::vector<float> { 0.6f, 0.1f, 0.2f, 0.3f }));

    // The same choice again keeps the running chain and its history.
    effect.setParameter (AmpEffect::oversamplingParameter, 0.8);
    EXPECT_EQ (effect.getChain().get(), after.get());

    // The state leaves oversampling out: a module restored from it runs without.
    juce::MemoryBlock saved;
    effect.getState (saved);
    AmpEffect restored (AmpKind::tube);
    restored.setState (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.getParameter (AmpEffect::oversamplingParameter), 0.0);
}

TEST (AmpEffect, SwitchingOversamplingNeverAllocatesOnTheRenderThread)
{
    AmpEffect effect (AmpKind::tube);
    effect.prepare (48000, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    const auto tone = fixtures::sine (110.0, 0.25, 512, 48000);

    for (int i = 0; i < 12; ++i)
    {
        // Even passes switch on and odd passes switch off, starting from off, so each of the 12
        // passes causes a rebuild.
        effect.setParameter (AmpEffect::oversamplingParameter, i % 2 == 0 ? 1.0 : 0.0); // message thread
        effect.setParameter (AmpEffect::highParameter, 0.1 * (i % 10));

        for (int block = 0; block < 3; ++block)
        {
            buffer.copyFrom (0, 0, tone.data(), 512);
            buffer.copyFrom (1, 0, tone.data(), 512);
            // There is no unguarded warm-up block: the first block after each switch, which picks
            // up the new chain and the pending tone value, is checked as well.
            EXPECT_NO_HEAP_TRAFFIC (effect.process (buffer, nullptr));
        }
        effect.releaseRetired();
    }

    EXPECT_EQ (effect.getNumRetiredChains(), 0);
}

TEST (AmpEffect, AChainABlockHoldsIsReleasedOnTheMessageThreadAfterTheBlock)
{
    AmpEffect effect (AmpKind::solidState);
    effect.prepare (48000, 512);

    auto held = effect.getChain(); // a block in progress
    effect.prepare (44100, 512);
    EXPECT_EQ (effect.getNumRetiredChains(), 1);
    EXPECT_EQ (held->getReferenceCount(), 2) << "the block's and the release queue's";

    held = nullptr; // the block ends; its reference is never the last
    EXPECT_EQ (effect.getNumRetiredChains(), 1);
    effect.releaseRetired();
    EXPECT_EQ (effect.getNumRetiredChains(), 0);
}

TEST (AmpEffect, ToneKnobsReachTheRunningChainAtTheNextBlockWithoutARebuild)
{
    AmpEffect effect (AmpKind::tube);
    effect.prepare (48000, 512);
    // Keeping this reference shows two things later: that the knob waits for the next block, and
    // that this block changes the same chain instead of a new one.
    const auto chain = effect.getChain();

    effect.setParameter (AmpEffect::highParameter, 1.0);
    EXPECT_EQ (chain->toneStack.getHigh(), 0.5f) << "the message thread does not touch the running chain";

    run (effect, std::vector<float> (32, 0.0f));
    EXPECT_EQ (effect.getChain().get(), chain.get());
    EXPECT_EQ (chain->toneStack.getHigh(), 1.0f);
}

TEST (AmpEffect, AnyBlockLengthIsProcessedLikeOneLongStream)
{
    for (const auto kind : allKinds)
    {
        SCOPED_TRACE ((int) kind);
        const auto input = fixtures::sine (97.0, 0.4, 6000, 48000);
        AmpEffect whole (kind), pieces (kind);
        whole.prepare (48000, 4096);
        // Both are prepared for 4096, so the 6000-sample block is longer than announced and has to
        // be split inside the effect.
        pieces.prepare (48000, 4096);

        const auto a = run (whole, input, 6000);
        const auto b = run (pieces, input, 1025);
        // Exact equality needs the chain's filter state to carry over each split, both the
        // effect's own and those between host blocks.
        EXPECT_EQ (a, b);
        EXPECT_NE (a, input) << "a block longer than the chain's largest is processed, not passed";
    }
}

TEST (AmpEffect, EveryChannelIsACopyOfTheProcessedChannelZero)
{
    AmpEffect effect (AmpKind::tube);
    effect.prepare (48000, 512);
    juce::AudioBuffer<float> buffer (3, 256);
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 0.3f * std::sin (0.05f * (float) i));
        buffer.setSample (1, i, 0.9f);
        buffer.setSample (2, i, -0.9f);
    }

    effect.process (buffer, nullptr);
    for (int c = 1; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), buffer.getSample (0, i)) << c << ", " << i;
}

TEST (AmpEffect, ComesBackToSilenceAfterHugeThenNaNInput)
{
    constexpr int rate = 48000;
    std::vector<float> input;
    // Half a second of a square wave at amplitude 10, its sign changing every 100 samples, then a
    // quarter second of NaN and two seconds of silence.
    for (int i = 0; i < rate / 2; ++i)
        input.push_back ((i / 100) % 2 == 0 ? 10.0f : -10.0f);
    input.insert (input.end(), rate / 4, notANumber);
    input.insert (input.end(), (size_t) (2 * rate), 0.0f);

    for (const auto kind : allKinds)
        for (const double oversampling : { 0.0, 1.0 })
        {
            SCOPED_TRACE (testing::Message() << (int) kind << ", oversampling " << oversampling);
            AmpEffect effect (kind);
            effect.prepare (rate, 512);
            effect.setCurrentProgram (2);
            effect.setParameter (AmpEffect::oversamplingParameter, oversampling);

            const auto output = run (effect, input);
            // The output must be finite during the NaN input too, not just after it. A NaN that
            // got into a recursive filter's state would stay there, since later zeros cannot
            // remove it.
            for (size_t i = 0; i < output.size(); ++i)
                ASSERT_TRUE (std::isfinite (output[i])) << "sample " << i;

            // Just the last tenth of a second, 4800 samples, is held to the limit, which leaves
            // about 1.9 s of silence for the chain to decay.
            const auto tail = output.end() - rate / 10;
            EXPECT_LT (std::abs (*std::max_element (tail, output.end(),
                                                    [] (float x, float y) { return std::abs (x) < std::abs (y); })),
                       1e-4f);
        }
}

TEST (AmpEffectStress, TheRenderThreadNeverAllocatesWhileTheMessageThreadRebuildsAndTurnsKnobs)
{
    AmpEffect effect (AmpKind::tube);
    effect.prepare (48000, 512);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<long> renderAllocations { 0 };
    std::atomic<bool> finite { true };

    std::thread render ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        const auto tone = fixtures::sine (110.0, 0.25, 256, 48000);
        while (running.load())
        {
            // Only channel 0 is refilled, because process makes the other channel a copy of it.
            buffer.copyFrom (0, 0, tone.data(), 256);
            {
                // The guard's scope holds just the process call and the reading of its count, so
                // the allocations for the buffer and the tone stay out of the total.
                AllocationGuard guard;
                effect.process (buffer, nullptr);
                renderAllocations += guard.allocations();
            }
            if (! std::isfinite (buffer.getSample (0, 255)))
                finite = false;
            ++blocks;
        }
    });

    // The second state mixes in an out-of-range 1.5, a NaN and -2, so the limiting is exercised
    // while blocks run as well.
    const float states[][4] = { { 0.2f, 0.1f, 0.9f, 0.4f }, { 0.8f, 1.5f, notANumber, -2.0f } };
    for (int i = 0; i < 200 || blocks.load() < 100; ++i)
    {
        // Two of three passes change the choice and the third repeats it, so both the rebuilding
        // and the keeping path run beside the render thread.
        effect.setParameter (AmpEffect::oversamplingParameter, i % 3 == 0 ? 1.0 : 0.0);
        effect.setParameter (AmpEffect::lowParameter, 0.01 * (i % 100));
        effect.setState (states[i % 2], 16);
        if (i % 7 == 0)
            effect.prepare (i % 2 == 0 ? 44100 : 48000, 512);
        effect.releaseRetired();
    }

    running = false;
    // Joining first means no block still holds a chain, so the final releaseRetired can empty the
    // queue.
    render.join();
    effect.releaseRetired();

    EXPECT_EQ (renderAllocations.load(), 0);
    EXPECT_TRUE (finite.load());
    EXPECT_EQ (effect.getNumRetiredChains(), 0);
}
