// The overdrive pedals as the rack uses them: names, parameters (two reported, two hidden), the
// 8-byte state (round trip, sizes it ignores, values from outside kept in range without a throw),
// the drive knob's cube on both clipping stages and the output gain, the tone knob on the kind's
// circuit only, the hidden shelf that every rebuild resets, oversampling switched by rebuilding off
// the render thread, any block length, every channel a copy of channel 0, a sound that clips
// harder as Drive rises, and a chain that comes back to silence after huge and NaN input.

#include "effects/SD1Effect.h"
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
constexpr OverdriveKind bothKinds[] = { OverdriveKind::sd1, OverdriveKind::ts9 };
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
// The shelf knob runs linearly from gain 0.1 at 0 to gain 1 at 1, so this is the knob position of
// a fresh chain's gain of 0.5: 0.4 / 0.9 = 0.4444. It is worked out in float, which is why the
// tests compare it with a tolerance.
constexpr double defaultShelf = (0.5f - 0.1f) / 0.9f;

// Reads the saved state back as floats. The division drops bytes that do not fill a whole float,
// so a 9-byte state would look like two values here; the exact size of 8 bytes is checked
// separately in the round-trip test.
std::vector<float> pedalState (SD1Effect& effect)
{
    juce::MemoryBlock block;
    effect.getState (block);
    std::vector<float> values (block.getSize() / sizeof (float));
    std::memcpy (values.data(), block.getData(), values.size() * sizeof (float));
    return values;
}

/** Runs mono input through channel 0 of a stereo buffer in host blocks; returns channel 0. */
std::vector<float> runPedal (SD1Effect& effect, const std::vector<float>& input, int block = 512)
{
    // The effect is neither prepared nor reset here, so its history and settings carry on from one
    // call to the next. A test that needs a certain rate must call prepare first.
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, block);

    for (size_t start = 0; start < input.size(); start += (size_t) block)
    {
        // The last block takes what is left: 6000 samples in blocks of 1025 make five full blocks
        // and one of 875.
        const int n = (int) std::min<size_t> ((size_t) block, input.size() - start);
        // The last flag lets the buffer shrink for a short final block without reallocating. Old
        // contents are not kept, which is fine because both channels are written again before each
        // process call.
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, input.data() + start, n);
        buffer.copyFrom (1, 0, input.data() + start, n);
        effect.process (buffer, nullptr);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + (long) start);
    }

    return output;
}
} // namespace

TEST (SD1Effect, EachKindNamesItselfAndReportsTwoParametersAndOneProgram)
{
    const char* names[] = { "VD1 Overdrive", "VS9 Screamer" };

    for (const auto kind : bothKinds)
    {
        SD1Effect effect (kind);
        // The enum's value is the index into the names, so the order of that table must follow the
        // order of OverdriveKind.
        const auto* name = names[(int) kind];
        EXPECT_EQ (effect.getName(), name);
        EXPECT_EQ (effect.getTypeName(), "Overdrive Pedal");
        EXPECT_EQ (effect.getEditorKind(), EditorKind::parameters);
        EXPECT_EQ (effect.getNumParameters(), 2);
        EXPECT_EQ (effect.getNumPrograms(), 1);
        EXPECT_EQ (effect.getProgramName (0), "default");
        EXPECT_EQ (effect.getCurrentProgramName(), "Default");

        juce::PluginDescription description;
        effect.fillPluginDescription (description);
        EXPECT_EQ (description.fileOrIdentifier, name);
        EXPECT_EQ (description.descriptiveName, "Overdrive Pedal");
        EXPECT_EQ (description.pluginFormatName, "Built-in");

        std::vector<int> layout;
        effect.getParameterLayout (2, layout);
        EXPECT_EQ (layout, (std::vector<int> { 0, -2, 1 }));
    }
}

TEST (SD1Effect, AFreshModuleSavesHalfDriveAndToneAndHidesOversamplingAndShelf)
{
    SD1Effect effect (OverdriveKind::sd1);
    EXPECT_EQ (pedalState (effect), (std::vector<float> { 0.5f, 0.5f }));
    EXPECT_EQ (effect.getParameter (SD1Effect::oversamplingParameter), 1.0);
    EXPECT_NEAR (effect.getParameter (SD1Effect::shelfParameter), 0.4444444, 1e-6);

    const auto chain = effect.getChain();
    // No prepare has been called, so the constructor alone must leave a chain that can be used;
    // its stage runs at twice 44100 Hz.
    EXPECT_EQ (chain->getStageRate(), 88200) << "oversampling is on by default";
    // 0.5 cubed is 0.125, which a double holds exactly, so plain equality is enough.
    EXPECT_EQ (chain->sd1Clipper.getDrive(), 0.125);
    EXPECT_EQ (chain->sd1Tone.getTone(), 0.5f);
}

TEST (SD1Effect, ParameterNamesAndTexts)
{
    SD1Effect effect (OverdriveKind::ts9);
    const char* names[] = { "Drive", "Tone", "Oversampling", "Shelf" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (effect.getParameterName (i), names[i]);
    // 4 is the first index past the four parameters and -1 the last one before them. An outside
    // index gives a fixed name and value, and setting it must neither throw nor matter.
    for (const int outside : { 4, 99, -1 })
    {
        EXPECT_EQ (effect.getParameterName (outside), "error");
        EXPECT_EQ (effect.getParameter (outside), 0.0);
        EXPECT_NO_THROW (effect.setParameter (outside, 0.7));
    }

    effect.setParameter (SD1Effect::driveParameter, 0.256);
    // Texts are rounded percentages: 0.256 becomes 25.6 and shows as 26, and the default shelf of
    // 0.4444 shows as 44.
    EXPECT_EQ (effect.getParameterText (SD1Effect::driveParameter), "26");
    effect.setParameter (SD1Effect::toneParameter, 0.25);
    EXPECT_EQ (effect.getParameterText (SD1Effect::toneParameter), "25");
    EXPECT_EQ (effect.getParameterText (SD1Effect::shelfParameter), "44");
    // The two values sit on either side of the switching point: 0.49 still means off, and 0.5
    // already means on.
    effect.setParameter (SD1Effect::oversamplingParameter, 0.49);
    EXPECT_EQ (effect.getParameterText (SD1Effect::oversamplingParameter), "None");
    effect.setParameter (SD1Effect::oversamplingParameter, 0.5);
    EXPECT_EQ (effect.getParameterText (SD1Effect::oversamplingParameter), "x2");
}

TEST (SD1Effect, DriveSetsBothClippingStagesToItsCubeAtTheNextBlock)
{
    struct Case
    {
        double drive, clipping;
    };
    // The expected cubes are worked out in double. 0.2 rounded to float on its way to the stage
    // would miss 0.008 by far more than EXPECT_DOUBLE_EQ allows.
    const Case cases[] = { { 1.0, 1.0 }, { 0.5, 0.125 }, { 0.0, 0.0 }, { 0.2, 0.2 * 0.2 * 0.2 } };

    SD1Effect effect (OverdriveKind::ts9);
    effect.prepare (48000, 512);
    const auto chain = effect.getChain();

    for (const auto& c : cases)
    {
        effect.setParameter (SD1Effect::driveParameter, c.drive);
        // A knob turned on a running chain is taken over when a block is processed, so 16 samples
        // of silence carry the new Drive to the stages before they are read.
        runPedal (effect, std::vector<float> (16, 0.0f));
        EXPECT_DOUBLE_EQ (chain->sd1Clipper.getDrive(), c.clipping) << c.drive;
        // The module is a ts9, yet the other kind's clipper must follow too: Drive goes to both
        // stages, unlike Tone, which goes to one circuit.
        EXPECT_DOUBLE_EQ (chain->ts9Clipper.getDrive(), c.clipping) << c.drive;
    }
    // Reading the stages through the pointer taken before the loop is only meaningful while the
    // effect still runs that same chain.
    EXPECT_EQ (effect.getChain().get(), chain.get()) << "no rebuild";
}

TEST (SD1Effect, EachDriveComesWithItsCurveSoTheClippingStageNeverIterates)
{
    // The tone is close to full scale, so the stage is driven far into clipping, where an
    // iterative solver would have work to do.
    const auto loud = fixtures::sine (196.0, 0.9, 4096, 48000);

    for (const auto kind : bothKinds)
    {
        SD1Effect effect (kind);
        effect.prepare (48000, 512);
        const auto chain = effect.getChain();

        for (const double drive : { 0.5, 1.0, 0.05, 0.0 })
        {
            SCOPED_TRACE (drive);
            effect.setParameter (SD1Effect::driveParameter, drive);
            runPedal (effect, loud);
            effect.releaseRetired();
            EXPECT_EQ (chain->getStageStatistics().iterations, 0) << "every voltage looked up";
        }

        // A count of zero iterations would also hold for a stage that never ran, so the samples
        // are counted as well. The statistics add up over the loop: 4 Drive settings x 2 for
        // oversampling x 4096 = 32768.
        EXPECT_EQ (chain->getStageStatistics().samples, 4 * 2 * 4096) << "at the doubled rate";
    }
}

TEST (SD1Effect, TheOutputGainFallsWithDriveUpToItsKnee)
{
    // At Drive 0 the gain is 0.003 / ln(1.01) = 0.003 / 0.00995, about 0.3015.
    EXPECT_FLOAT_EQ (SD1Effect::outputGainFor (0.0f), (float) (0.003 / std::log (1.01)));
    EXPECT_NEAR (SD1Effect::outputGainFor (0.0f), 0.3015, 1e-4);
    EXPECT_NEAR (SD1Effect::outputGainFor (0.334f), 0.1942, 1e-4);
    // From 0.334 upwards the gain must be flat, so these compare exactly; below that it must still
    // be falling, which the 0.1 and 0.2 pair shows.
    EXPECT_EQ (SD1Effect::outputGainFor (0.5f), SD1Effect::outputGainFor (0.334f));
    EXPECT_EQ (SD1Effect::outputGainFor (1.0f), SD1Effect::outputGainFor (0.334f));
    EXPECT_GT (SD1Effect::outputGainFor (0.1f), SD1Effect::outputGainFor (0.2f));
}

TEST (SD1Effect, ToneActsOnTheKindsCircuitOnly)
{
    for (const auto kind : bothKinds)
    {
        SD1Effect effect (kind);
        effect.prepare (48000, 512);
        effect.setParameter (SD1Effect::toneParameter, 0.8);
        // Tone is kept as a float, so 0.8 comes back as the nearest float widened to double, and
        // comparing with plain 0.8 would fail.
        EXPECT_EQ (effect.getParameter (SD1Effect::toneParameter), (double) 0.8f);

        runPedal (effect, std::vector<float> (16, 0.0f));
        const auto chain = effect.getChain();
        const bool isSD1 = kind == OverdriveKind::sd1;
        // The circuit of the other kind must stay at 1.0. A value of 0.8 on both would mean that
        // the knob no longer picks its circuit by kind.
        EXPECT_EQ (chain->sd1Tone.getTone(), isSD1 ? 0.8f : 1.0f);
        EXPECT_EQ (chain->ts9Tone.getTone(), isSD1 ? 1.0f : 0.8f);
    }
}

TEST (SD1Effect, ShelfTiltsBothShelvesAndEveryRebuildResetsIt)
{
    SD1Effect effect (OverdriveKind::sd1);
    effect.prepare (48000, 512);

    effect.setParameter (SD1Effect::shelfParameter, 1.0);
    EXPECT_NEAR (effect.getParameter (SD1Effect::shelfParameter), 1.0, 1e-6);
    runPedal (effect, std::vector<float> (16, 0.0f));
    // The two shelves undo each other: their gains multiply to 1 at each position checked here, 1
    // x 1 at the top, 0.1 x 10 at the bottom and 0.5 x 2 after a rebuild.
    EXPECT_FLOAT_EQ (effect.getChain()->preShelf.getGain(), 1.0f);
    EXPECT_FLOAT_EQ (effect.getChain()->postShelf.getGain(), 1.0f);

    effect.setParameter (SD1Effect::shelfParameter, 0.0);
    runPedal (effect, std::vector<float> (16, 0.0f));
    EXPECT_FLOAT_EQ (effect.getChain()->preShelf.getGain(), 0.1f);
    EXPECT_FLOAT_EQ (effect.getChain()->postShelf.getGain(), 10.0f);

    // Oversampling is on by default, so 0.0 is a real change and forces a rebuild. The shelf set
    // to 0 just above must not survive it, and no block is run before the new chain's gains are
    // read.
    effect.setParameter (SD1Effect::oversamplingParameter, 0.0);
    EXPECT_NEAR (effect.getParameter (SD1Effect::shelfParameter), defaultShelf, 1e-6);
    EXPECT_EQ (effect.getChain()->preShelf.getGain(), 0.5f);
    EXPECT_EQ (effect.getChain()->postShelf.getGain(), 2.0f);
}

//==============================================================================
TEST (SD1EffectState, RoundTripsItsEightBytes)
{
    for (const auto kind : bothKinds)
    {
        SD1Effect original (kind);
        original.setParameter (SD1Effect::driveParameter, 0.83);
        original.setParameter (SD1Effect::toneParameter, 0.07);

        juce::MemoryBlock saved;
        original.getState (saved);
        ASSERT_EQ (saved.getSize(), 8u);

        SD1Effect restored (kind);
        restored.setState (saved.getData(), (int) saved.getSize());
        runPedal (restored, std::vector<float> (16, 0.0f)); // the knobs reach the chain
        juce::MemoryBlock again;
        restored.getState (again);
        EXPECT_EQ (again, saved);
        // The state holds floats, so the restored Drive is 0.83f and not 0.83. The expected cube
        // has to start from the rounded value, or the comparison would fail.
        EXPECT_DOUBLE_EQ (restored.getChain()->sd1Clipper.getDrive(), std::pow ((double) 0.83f, 3.0));
    }
}

TEST (SD1EffectState, BlocksOfAnyOtherSizeChangeNothing)
{
    // Each value differs from the default 0.5, so any that got through would show. Five floats are
    // 20 bytes, so the largest size tried below still stays inside the array.
    const float values[] = { 0.9f, 0.9f, 0.9f, 0.9f, 0.9f };

    // 7 and 9 are the neighbours of the accepted 8. At 12, 16 and 20 there would be enough bytes
    // for Drive and Tone, yet the block must be refused as a whole.
    for (const int size : { 0, 4, 7, 9, 12, 16, 20 })
    {
        SD1Effect effect (OverdriveKind::ts9);
        effect.setState (values, size);
        EXPECT_EQ (pedalState (effect), (std::vector<float> { 0.5f, 0.5f })) << size;
    }

    SD1Effect effect (OverdriveKind::ts9);
    // The size is right this time, so the size check alone would let it through; the null pointer
    // has to be caught by itself.
    effect.setState (nullptr, 8);
    EXPECT_EQ (pedalState (effect), (std::vector<float> { 0.5f, 0.5f }));
}

TEST (SD1EffectState, ValuesFromOutsideAreKeptInRangeWithoutAThrow)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float stored[2];
        float kept[2]; // from a fresh module: 0.5, 0.5
    };
    // Numbers and infinities are clamped to 0..1, while NaN leaves the value the module already
    // had. Each value is judged alone: from 0.3 and NaN the Drive of 0.3 is taken and the Tone
    // stays at 0.5.
    const Case cases[] = {
        { { 1.5f, 0.2f }, { 1.0f, 0.2f } },         { { -0.1f, 1.01f }, { 0.0f, 1.0f } },
        { { quietNaN, quietNaN }, { 0.5f, 0.5f } }, { { infinity, -infinity }, { 1.0f, 0.0f } },
        { { 0.3f, quietNaN }, { 0.3f, 0.5f } },
    };

    for (const auto& c : cases)
    {
        SD1Effect effect (OverdriveKind::sd1);
        effect.prepare (48000, 512);
        EXPECT_NO_THROW (effect.setState (c.stored, 8));
        EXPECT_EQ (pedalState (effect), std::vector<float> (c.kept, c.kept + 2));

        // The run serves two checks: the sound stays finite with these settings, and the knobs are
        // carried into the chain that is read below.
        const auto output = runPedal (effect, fixtures::sine (220.0, 0.5, 2048, 48000));
        for (const float y : output)
            ASSERT_TRUE (std::isfinite (y));

        const auto chain = effect.getChain();
        EXPECT_DOUBLE_EQ (chain->sd1Clipper.getDrive(), std::pow ((double) c.kept[0], 3.0));
        EXPECT_EQ (chain->sd1Tone.getTone(), c.kept[1]);
    }
}

//==============================================================================
TEST (SD1Effect, OversamplingRebuildsTheChainAndKeepsDriveAndTone)
{
    SD1Effect effect (OverdriveKind::ts9);
    effect.prepare (44100, 512);
    // No block follows this call, so the running chain may not have the new values yet. The
    // rebuild must take Drive and Tone from the module itself, which is why they are read from the
    // new chain without processing anything.
    effect.setState (std::vector<float> { 0.6f, 0.1f }.data(), 8);
    const auto before = effect.getChain();
    EXPECT_EQ (before->getStageRate(), 88200);

    effect.setParameter (SD1Effect::oversamplingParameter, 0.0);
    const auto after = effect.getChain();
    EXPECT_NE (after.get(), before.get());
    EXPECT_EQ (after->getStageRate(), 44100);
    EXPECT_EQ (after->ts9Clipper.getInputSamplingRate(), 44100);
    EXPECT_EQ (after->ts9Tone.getTone(), 0.1f);
    EXPECT_DOUBLE_EQ (after->ts9Clipper.getDrive(), std::pow ((double) 0.6f, 3.0));
    EXPECT_EQ (pedalState (effect), (std::vector<float> { 0.6f, 0.1f }));

    // The same choice again keeps the running chain and its history.
    effect.setParameter (SD1Effect::oversamplingParameter, 0.2);
    // 0.0 and 0.2 both lie below the switching point of 0.5, so the choice is unchanged although
    // the number is not.
    EXPECT_EQ (effect.getChain().get(), after.get());
}

TEST (SD1Effect, SwitchingOversamplingAndTurningKnobsNeverAllocatesOnTheRenderThread)
{
    SD1Effect effect (OverdriveKind::sd1);
    effect.prepare (48000, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    const auto tone = fixtures::sine (220.0, 0.5, 512, 48000);

    // Each round flips oversampling, beginning with off against the default on, so every round
    // hands the render side a newly built chain along with new knob values.
    for (int i = 0; i < 12; ++i)
    {
        // Message thread.
        effect.setParameter (SD1Effect::oversamplingParameter, i % 2 == 0 ? 0.0 : 1.0);
        effect.setParameter (SD1Effect::driveParameter, 0.1 * (i % 10));
        effect.setParameter (SD1Effect::toneParameter, 0.05 * i);
        effect.setParameter (SD1Effect::shelfParameter, 0.08 * i);

        // Several blocks are checked for heap use, so both the block that takes over the change
        // and those after it are covered. The buffer is refilled each time because process writes
        // its output over the input.
        for (int block = 0; block < 3; ++block)
        {
            buffer.copyFrom (0, 0, tone.data(), 512);
            buffer.copyFrom (1, 0, tone.data(), 512);
            EXPECT_NO_HEAP_TRAFFIC (effect.process (buffer, nullptr));
        }
        // Chains that were replaced are freed here, on the message thread's side and outside the
        // heap check. The count of 0 at the end shows that none are left waiting.
        effect.releaseRetired();
    }

    EXPECT_EQ (effect.getNumRetiredChains(), 0);
}

TEST (SD1Effect, AnyBlockLengthIsProcessedLikeOneLongStream)
{
    for (const auto kind : bothKinds)
    {
        SCOPED_TRACE ((int) kind);
        const auto input = fixtures::sine (97.0, 0.4, 6000, 48000);
        SD1Effect whole (kind), pieces (kind);
        whole.prepare (48000, 4096);
        pieces.prepare (48000, 4096);

        // One call gets all 6000 samples at once, more than the 4096 prepared for; the other gets
        // pieces of 1025, a length that divides neither number. The outputs must match exactly,
        // not just closely.
        const auto a = runPedal (whole, input, 6000);
        const auto b = runPedal (pieces, input, 1025);
        EXPECT_EQ (a, b);
        // If both runs merely passed the input through, they would still equal each other, so the
        // result is also compared with the input.
        EXPECT_NE (a, input) << "a block longer than the chain's largest is processed, not passed";
    }
}

TEST (SD1Effect, EveryChannelIsACopyOfTheProcessedChannelZero)
{
    SD1Effect effect (OverdriveKind::ts9);
    effect.prepare (48000, 512);
    // Channels 1 and 2 start at constant 0.9 and -0.9, unlike the sine on channel 0, so a channel
    // left untouched cannot pass for a copy.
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

TEST (SD1Effect, ClipsHarderAsDriveRises)
{
    // A 220 Hz sine at -20 dBFS, a guitar's level: at Drive 0 the stages hardly conduct. The
    // clipped part adds to the input (the amplifier's output is the input plus the feedback
    // voltage), so the screamer's crest factor falls as its symmetric clipping squares the wave,
    // while the overdrive's asymmetric clipping adds even harmonics that can lift one peak.
    constexpr int rate = 48000;
    // Two seconds are played and only the second one is measured, after the pedal has settled. One
    // second holds whole cycles of 220, 440 and 660 Hz, so the harmonics can be measured without
    // leaking into each other.
    const auto input = fixtures::sine (220.0, 0.1, 2 * rate, rate);

    for (const auto kind : bothKinds)
    {
        SCOPED_TRACE ((int) kind);
        std::vector<double> crest, third, second;

        for (const double drive : { 0.0, 0.5, 0.75, 1.0 })
        {
            SD1Effect effect (kind);
            effect.prepare (rate, 512);
            effect.setParameter (SD1Effect::driveParameter, drive);
            const auto output = runPedal (effect, input);
            const float* steady = output.data() + rate;
            const double fundamental = fixtures::amplitudeAt (steady, rate, 220.0, rate);

            crest.push_back (fixtures::crestFactor (steady, rate));
            // Harmonics are taken relative to the fundamental because the output gain itself
            // changes with Drive; absolute amplitudes would mix the two effects.
            second.push_back (fixtures::amplitudeAt (steady, rate, 440.0, rate) / fundamental);
            third.push_back (fixtures::amplitudeAt (steady, rate, 660.0, rate) / fundamental);
            std::cout << SD1Effect::nameOf (kind) << " at Drive " << drive << ": crest factor " << crest.back()
                      << ", second harmonic " << second.back() << ", third " << third.back() << "\n";
        }

        EXPECT_NEAR (crest.front(), std::sqrt (2.0), 1e-3) << "a clean sine at Drive 0";
        EXPECT_LT (third.front(), 1e-3);
        // Both kinds must end with a lower crest factor than they began with, but only the ts9 has
        // to fall at each step, as checked in the loop below.
        EXPECT_LT (crest.back(), crest.front() - 0.02);
        for (size_t i = 1; i < third.size(); ++i)
        {
            EXPECT_GT (third[i], third[i - 1]) << i;
            if (kind == OverdriveKind::ts9)
                EXPECT_LT (crest[i], crest[i - 1]) << i;
        }

        // Symmetric clipping makes no even harmonics; the asymmetric kind makes them.
        const double mostSecond = *std::max_element (second.begin(), second.end());
        // The limit applies to the largest value over the four Drive settings. The ts9 must
        // therefore stay below it at every setting, while the sd1 needs to exceed its own limit at
        // just one.
        if (kind == OverdriveKind::ts9)
            EXPECT_LT (mostSecond, 1e-9);
        else
            EXPECT_GT (mostSecond, 1e-3);
    }
}

TEST (SD1Effect, TheOutputCouplingKeepsTheClippingsDCOut)
{
    // Loud low tones clipped hard: the asymmetric clipping makes a DC part that the pedal's output
    // coupling takes out, at every rate and with either oversampling choice.
    for (const int rate : { 44100, 96000 })
    {
        for (const auto kind : bothKinds)
        {
            for (const double drive : { 0.5, 1.0 })
            {
                for (const double oversampling : { 0.0, 1.0 })
                {
                    SCOPED_TRACE (testing::Message() << SD1Effect::nameOf (kind) << " at " << rate << " Hz, Drive "
                                                     << drive << ", oversampling " << oversampling);
                    SD1Effect effect (kind);
                    effect.prepare (rate, 512);
                    effect.setParameter (SD1Effect::oversamplingParameter, oversampling);
                    effect.setParameter (SD1Effect::driveParameter, drive);

                    // Three seconds are played and the first two skipped, which gives the output
                    // coupling time to settle. In the last second both tones complete whole
                    // cycles, 110 and 165, so they add nothing to the mean and what remains is DC.
                    auto input = fixtures::sine (110.0, 0.5, 3 * rate, rate);
                    const auto fifth = fixtures::sine (165.0, 0.3, 3 * rate, rate);
                    for (size_t i = 0; i < input.size(); ++i)
                        input[i] += fifth[i];

                    const auto output = runPedal (effect, input);
                    double sum = 0.0, energy = 0.0;
                    for (size_t i = 2 * (size_t) rate; i < output.size(); ++i)
                    {
                        sum += output[i];
                        energy += (double) output[i] * output[i];
                    }
                    // The loop above covers exactly one second, which is rate samples, hence the
                    // divisor here and in the RMS below.
                    const double mean = sum / rate;
                    EXPECT_LT (std::abs (mean), 1e-3);
                    // A silent output would have no DC either, so the RMS level must show that
                    // there is still sound.
                    EXPECT_GT (std::sqrt (energy / rate), 0.01) << "the pedal still plays";
                }
            }
        }
    }
}

TEST (SD1Effect, ComesBackToSilenceAfterHugeThenNaNInput)
{
    constexpr int rate = 48000;
    std::vector<float> input;
    // The sign changes every 100 samples, giving a 240 Hz square wave at ten times full scale for
    // half a second. A quarter second of NaN and two seconds of silence follow.
    for (int i = 0; i < rate / 2; ++i)
        input.push_back ((i / 100) % 2 == 0 ? 10.0f : -10.0f);
    input.insert (input.end(), rate / 4, quietNaN);
    input.insert (input.end(), (size_t) (2 * rate), 0.0f);

    for (const auto kind : bothKinds)
        for (const double oversampling : { 0.0, 1.0 })
        {
            SCOPED_TRACE (testing::Message() << (int) kind << ", oversampling " << oversampling);
            SD1Effect effect (kind);
            effect.prepare (rate, 512);
            effect.setParameter (SD1Effect::driveParameter, 1.0);
            effect.setParameter (SD1Effect::oversamplingParameter, oversampling);

            const auto output = runPedal (effect, input);
            // The whole output is checked, including the stretch where the input itself is NaN:
            // the pedal must not even pass a bad sample on.
            for (size_t i = 0; i < output.size(); ++i)
                ASSERT_TRUE (std::isfinite (output[i])) << "sample " << i;

            // Only the last tenth of a second is held to silence, which leaves the chain 1.9
            // seconds to ring out. The comparison is by magnitude, so a negative remainder counts
            // too.
            const auto tail = output.end() - rate / 10;
            EXPECT_LT (std::abs (*std::max_element (tail, output.end(),
                                                    [] (float x, float y) { return std::abs (x) < std::abs (y); })),
                       1e-4f);
        }
}

TEST (SD1EffectStress, TheRenderThreadNeverAllocatesWhileTheMessageThreadRebuildsAndTurnsKnobs)
{
    SD1Effect effect (OverdriveKind::ts9);
    effect.prepare (48000, 512);

    // The two threads share these flags and counters besides the effect itself, so they are
    // atomic. GoogleTest's checks are made on the main thread after the join.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<long> renderAllocations { 0 };
    std::atomic<bool> finite { true };

    std::thread render ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        const auto tone = fixtures::sine (220.0, 0.5, 256, 48000);
        while (running.load())
        {
            buffer.copyFrom (0, 0, tone.data(), 256);
            {
                // The guard's scope holds just the process call and the reading of its count. The
                // test tone is made before the loop, so its allocation is not charged to the
                // render thread.
                AllocationGuard guard;
                effect.process (buffer, nullptr);
                renderAllocations += guard.allocations();
            }
            if (! std::isfinite (buffer.getSample (0, 255)))
                finite = false;
            ++blocks;
        }
    });

    const float states[][2] = { { 0.2f, 0.9f }, { 1.5f, quietNaN } };
    // 200 rounds may be over before the render thread has done much, so the loop also goes on
    // until 100 blocks were played. That way rebuilds and processing really overlap.
    for (int i = 0; i < 200 || blocks.load() < 100; ++i)
    {
        // On for one round in three: the setting changes in rounds 1, 3, 4, 6 and so on, and stays
        // the same in between, so real rebuilds and repeated choices are mixed.
        effect.setParameter (SD1Effect::oversamplingParameter, i % 3 == 0 ? 1.0 : 0.0);
        effect.setParameter (SD1Effect::shelfParameter, 0.01 * (i % 100));
        // Every odd round loads a Drive above the range and a NaN Tone, so the clamping is also
        // exercised while blocks are being processed.
        effect.setState (states[i % 2], 8);
        // Rounds 0, 14, 28 prepare for 44100 Hz and rounds 7, 21, 35 for 48000, so the rate
        // changes under the running render thread as well.
        if (i % 7 == 0)
            effect.prepare (i % 2 == 0 ? 44100 : 48000, 512);
        effect.releaseRetired();
    }

    running = false;
    // The render thread must have ended before the last release. While it runs, a block could
    // still be using a replaced chain, and the final count of 0 would not be certain.
    render.join();
    effect.releaseRetired();

    EXPECT_EQ (renderAllocations.load(), 0);
    EXPECT_TRUE (finite.load());
    EXPECT_EQ (effect.getNumRetiredChains(), 0);
}
