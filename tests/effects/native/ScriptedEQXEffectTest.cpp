// The harmonic equaliser effect: the module's partials steer the bell bank, a band on a partial
// reaches the square of its gain at its centre, bands drift back to 1 when nobody names them, the
// module's bad numbers are kept out, bands at or above half the rate stay out of the chain, and
// blocks of any length are processed without allocating.

#include "FakeNativeModule.h"

#include "effects/native/ScriptedEQXEffect.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// An effect over a fake module, loaded and prepared, with one note in its frame. The filters and
// gains live in the effect, so successive calls of run continue one signal, and a test that needs
// a fresh start makes a new fixture.
struct Fixture
{
    // setUp runs before the effect exists, so what it puts into the module is there for loading
    // and preparing. What matters only while processing, such as fillEq, can also be changed later
    // through module.
    explicit Fixture (std::function<void (FakeNativeModule&)> setUp = {}, int rate = 48000)
    {
        auto owned = std::make_unique<FakeNativeModule>();
        // The plain pointer is taken before ownership moves into the effect; it stays usable as
        // long as the effect holds the module.
        module = owned.get();
        if (setUp)
            setUp (*module);
        effect =
            new ScriptedEQXEffect ("Test", ScriptedEffect::bassInstrumentMode, "/modules/Test.so", std::move (owned));
        effect->loadModuleInfo();
        effect->prepare (rate, 512);
        frame.notes.push_back (TrackedNote::create (1, 28, 60.0f));
    }

    /** Runs the signal through the effect in blocks of `block` samples; returns channel 0. */
    std::vector<float> run (const std::vector<float>& input, int block = 512)
    {
        std::vector<float> output (input.size());
        juce::AudioBuffer<float> buffer (2, block);

        for (size_t start = 0; start < input.size(); start += (size_t) block)
        {
            // The last block is shorter when the input is no multiple of the block length: 4800
            // samples in blocks of 512 end with one of 192.
            const int n = (int) std::min ((size_t) block, input.size() - start);
            // The last argument keeps the storage allocated for the largest block, so a shorter
            // block changes just the visible length.
            buffer.setSize (2, n, false, false, true);
            buffer.copyFrom (0, 0, input.data() + start, n);
            buffer.copyFrom (1, 0, input.data() + start, n);
            effect->process (buffer, &frame);
            std::copy_n (buffer.getReadPointer (0), n, output.begin() + (long) start);
        }

        return output;
    }

    // Owned by the effect, not by the fixture.
    FakeNativeModule* module;
    juce::ReferenceCountedObjectPtr<ScriptedEQXEffect> effect;
    TarvexFrame frame;
};

// The phase is computed afresh from the sample number in double precision, so no error builds up
// over long signals.
std::vector<float> sine (double frequency, double rate, double seconds, float amplitude)
{
    std::vector<float> samples ((size_t) (seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate);
    return samples;
}

// Values from -0.5 up to just below 0.5. The fixed seed makes a failure repeatable.
std::vector<float> noise (size_t length, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples (length);
    for (auto& x : samples)
        x = 0.5f * (2.0f * random.nextFloat() - 1.0f);
    return samples;
}

// The count must not exceed the number of samples: the unsigned subtraction would wrap round, the
// loop would not run and the peak would read 0.
float peakOfLast (const std::vector<float>& samples, size_t count)
{
    float peak = 0.0f;
    for (size_t i = samples.size() - count; i < samples.size(); ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

/** A module that names one partial at a MIDI position with a gain. */
std::function<void (float*, float*)> naming (int pitch, float frequency, float gain)
{
    // Captures by value, as the function is stored in the module and called after this one has
    // returned. Entries other than the named one are left as the host handed them over.
    return [=] (float* f, float* g) {
        f[pitch] = frequency;
        g[pitch] = gain;
    };
}
} // namespace

TEST (ScriptedEQXEffect, ABandOnANamedPartialReachesTheSquareOfItsGainAtItsCentre)
{
    constexpr int band = 80; // 4186 Hz: narrow enough, yet settled within a second
    constexpr double rate = 48000.0;

    struct Case
    {
        float gain;  // what the module asks for
        double peak; // the band's gain at its centre
    };

    // The band's peak is the square of the gain after it was held in range: 0.25 gives 0.0625 and
    // 2 gives 4, while 100 is held at 30 and gives 900, and 0 is held at 0.01 and gives 0.0001.
    const Case cases[] = { { 0.25f, 0.0625 }, { 2.0f, 4.0 }, { 100.0f, 900.0 }, { 0.0f, 1.0e-4 } };

    for (const auto& c : cases)
    {
        Fixture f;
        const float centre = f.effect->getBank().getCentre (band);
        f.module->fillEq = naming (EQXBandBank::lowestPitch + band, centre, c.gain);

        // Even at a gain of 900 the output peaks at 0.9.
        const float amplitude = 0.001f;
        const auto output = f.run (sine (centre, rate, 2.0, amplitude));
        // Measures the last half second of two, when the smoothed gain and the narrow filter have
        // settled; the onset would give a wrong peak.
        const double measured = peakOfLast (output, 24000) / amplitude;
        // Compares the ratio, so the two percent are relative. An absolute tolerance of 0.02 would
        // let almost anything pass for the peak of 0.0001.
        EXPECT_NEAR (measured / c.peak, 1.0, 0.02) << "gain " << c.gain;
    }
}

TEST (ScriptedEQXEffect, ANamedBandStepsTowardsItsGainByTheSmoothingAndAnUnnamedOneBackByAHundredth)
{
    // Static because the module is given its address, and because the lambda can then use it
    // without capturing it.
    static constexpr int smoothing = 90; // 10 ms
    constexpr int band = 12;

    Fixture f ([] (FakeNativeModule& m) { m.smoothingToWrite = &smoothing; });
    ASSERT_EQ (f.effect->getSmoothingSetting(), smoothing);

    const float centre = f.effect->getBank().getCentre (band);
    f.module->fillEq = naming (40, centre, 4.0f);
    // Sixteen samples make exactly one smoothing step, which is what the expected values below
    // count on.
    f.run (std::vector<float> (16, 0.0f));

    const double c = ScriptedEQXEffect::smoothingCoefficient (smoothing, 48000.0);
    // 10 ms at 48 samples per millisecond are 480 samples, so the coefficient is about 0.99695.
    EXPECT_DOUBLE_EQ (c, std::exp (-1.4663370687934272 / (10.0 * 48.0)));
    // One step from 1 towards 4 with that coefficient: 0.99695 + 0.00305 * 4, about 1.00915. It is
    // computed in double and narrowed once at the end, since the comparison below is exact.
    const float stepped = (float) (c * 1.0 + (1.0 - c) * 4.0);
    EXPECT_EQ (f.effect->getBank().getSmoothedGain (band), stepped);
    EXPECT_EQ (f.effect->getBank().getSmoothedGain (band + 1), 1.0f);

    // With nothing named, the way back ignores the smoothing setting and takes off a hundredth of
    // the distance to 1: from about 1.00915 to 1.00906.
    f.module->fillEq = nullptr;
    f.run (std::vector<float> (16, 0.0f));
    EXPECT_EQ (f.effect->getBank().getSmoothedGain (band), (float) (0.99 * (double) stepped + 0.01));
}

TEST (ScriptedEQXEffect, WithNothingNamedTheSignalPassesUnchangedOnceEveryGainIsBackAtOne)
{
    Fixture f;
    f.module->fillEq = naming (45, 110.0f, 8.0f);
    f.run (noise (4800, 1));

    f.module->fillEq = nullptr;
    // Each step back covers a hundredth of what remains, so the gains need many steps; two seconds
    // leave room for them.
    f.run (noise (48000 * 2, 2));

    // The gains have to be exactly 1, not merely close to it, or the sample-for-sample comparison
    // below could not hold.
    for (int j = 0; j < EQXBandBank::numBands; ++j)
        ASSERT_EQ (f.effect->getBank().getSmoothedGain (j), 1.0f) << "band " << j;

    const auto input = noise (4800, 3);
    // An exact comparison: a filter still ringing from the noise before, or one that altered the
    // rounding, would show up here.
    EXPECT_EQ (f.run (input), input);
}

TEST (ScriptedEQXEffect, OnlyPitchesFrom28AndPartialsAbove20HzAreUsedAndLaterPitchesWinABand)
{
    Fixture f ([] (FakeNativeModule& m) {
        m.fillEq = [] (float* F, float* G) {
            F[27] = 41.2f; // below the first band's pitch: never read
            G[27] = 0.5f;
            F[30] = 20.0f; // not above 20 Hz
            G[30] = 0.5f;
            F[40] = 82.4f; // band 12 ...
            G[40] = 2.0f;
            F[41] = 82.5f; // ... again: the later pitch wins
            G[41] = 3.0f;
            F[100] = 50000.0f; // no centre within 10 kHz: band 0
            G[100] = 0.7f;
        };
    });
    f.run (std::vector<float> (16, 0.0f));

    // The target gain is what the module asked for last, before smoothing, so one short block is
    // enough to see it.
    const auto& bank = f.effect->getBank();
    // The band follows from the frequency, not from the entry: 82.5 Hz in entry 41 lands in band
    // 12 beside the 82.4 Hz of entry 40, though counting pitches from 28 would give band 13.
    EXPECT_EQ (bank.getTargetGain (12), 3.0f);
    EXPECT_EQ (bank.getTargetGain (0), 0.7f);
    for (int j = 0; j < EQXBandBank::numBands; ++j)
        if (j != 0 && j != 12)
            EXPECT_EQ (bank.getTargetGain (j), 1.0f) << "band " << j;
}

TEST (ScriptedEQXEffect, TheModulesBadNumbersAreSkippedOrKeptInRange)
{
    // Entries the module leaves (the host zeroed them), NaN and infinite entries name nothing;
    // gains beyond the range are held at its ends.
    Fixture f ([] (FakeNativeModule& m) {
        m.fillEq = [] (float* F, float* G) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            const float inf = std::numeric_limits<float>::infinity();
            F[40] = nan, G[40] = 2.0f;
            F[41] = 100.0f, G[41] = nan;
            F[45] = inf, G[45] = 2.0f;
            F[60] = 265.0f, G[60] = inf;
            F[50] = 200.0f, G[50] = 1e30f;
            F[52] = 2000.0f, G[52] = -5.0f;
        };
    });
    f.run (std::vector<float> (16, 0.0f));

    const auto& bank = f.effect->getBank();
    // The two finite gains out of range: 1e30 ends at the maximum and -5 at the minimum. An
    // infinite gain is treated differently: entry 60 names nothing instead of being held at the
    // maximum, so its band belongs to the loop below that expects 1.
    const int big = bank.findNearestBand (200.0f), small = bank.findNearestBand (2000.0f);
    EXPECT_EQ (bank.getTargetGain (big), EQXBandBank::maximumGain);
    EXPECT_EQ (bank.getTargetGain (small), EQXBandBank::minimumGain);
    for (int j = 0; j < EQXBandBank::numBands; ++j)
        if (j != big && j != small)
            EXPECT_EQ (bank.getTargetGain (j), 1.0f) << "band " << j;

    // Keeps the module's answers in force for a whole second, with one band heading for its
    // strongest gain and one for its weakest, and requires a number in every sample.
    const auto output = f.run (noise (48000, 4));
    for (const float x : output)
        ASSERT_TRUE (std::isfinite (x));
}

TEST (ScriptedEQXEffect, TheSmoothingSettingAModuleWritesIsKeptInRange)
{
    struct Case
    {
        int written, used;
    };
    const Case cases[] = { { -1000, 0 },
                           { 0, 0 },
                           { 334, 334 },
                           { std::numeric_limits<int>::max(), ScriptedEQXEffect::maxSmoothingSetting } };

    for (const auto& c : cases)
    {
        // The module keeps a pointer into the case, which outlives the fixture made inside the
        // loop.
        Fixture f ([&c] (FakeNativeModule& m) { m.smoothingToWrite = &c.written; });
        EXPECT_EQ (f.effect->getSmoothingSetting(), c.used) << c.written;
    }

    // A module that writes no smoothing leaves the initial setting standing. The same fixture
    // shows that preparing reaches the module once, with mode, rate and eight harmonics.
    Fixture silent;
    EXPECT_EQ (silent.module->prepares, 1);
    EXPECT_EQ (silent.module->preparedMode, ScriptedEffect::bassInstrumentMode);
    EXPECT_EQ (silent.module->preparedRate, 48000);
    EXPECT_EQ (silent.module->preparedHarmonics, 8);
    EXPECT_EQ (silent.effect->getSmoothingSetting(), ScriptedEQXEffect::initialSmoothingSetting);
}

TEST (ScriptedEQXEffect, BandsAtOrAboveHalfTheRateAreLeftOut)
{
    struct Case
    {
        int rate, runningBands;
    };
    // Band 101 lies at 14 080 Hz, band 96 at 10 548 Hz, band 79 at 3951 Hz.
    const Case cases[] = { { 44100, 102 }, { 28160, 101 }, { 28000, 101 }, { 22050, 97 }, { 8000, 80 } };

    // At 28160 Hz half the rate is exactly the centre of band 101, which is already too high, so
    // bands 0 to 100 run. At 22050 Hz the limit is 11025 Hz: band 96 at 10548 Hz still runs, the
    // next one does not, which leaves 97.
    for (const auto& c : cases)
    {
        Fixture f ({}, c.rate);
        EXPECT_EQ (f.effect->getBank().getNumRunningBands(), c.runningBands) << c.rate;
    }

    // The bands at or above half the rate named at their strongest: they stay out of the chain, so
    // the signal passes as it is (run, their bell would be unstable and grow without end).
    for (const int rate : { 24000, 22050, 8000 })
    {
        Fixture f ({}, rate);
        const int running = f.effect->getBank().getNumRunningBands();
        // The count is captured by value because the function outlives this statement. The loop
        // names just the pitches of bands that do not run.
        f.module->fillEq = [running] (float* F, float* G) {
            // The equal-tempered frequency of a MIDI pitch: for 69 the exponent is 72 / 12 = 6,
            // and 6.875 * 64 = 440 Hz.
            for (int pitch = EQXBandBank::lowestPitch + running; pitch < 128; ++pitch)
                F[pitch] = (float) (6.875 * std::pow (2.0, (pitch + 3) / 12.0)), G[pitch] = 30.0f;
        };
        const auto input = noise ((size_t) rate, 5);
        EXPECT_EQ (f.run (input), input) << rate;
        // The request itself is still recorded, so it is the chain that leaves the band out, not
        // the naming.
        EXPECT_EQ (f.effect->getBank().getTargetGain (running), 30.0f) << rate;
    }
}

TEST (ScriptedEQXEffect, BlocksOfAnyLengthAreProcessedInPiecesAndBothChannelsCarryChannelZero)
{
    // 2047 samples split into three pieces of 512 and one of 511, hence the four calls counted
    // below; the effect was prepared for 512.
    const auto input = noise (2047, 6);
    const auto name = naming (52, 165.0f, 0.1f);

    Fixture whole ([&] (FakeNativeModule& m) { m.fillEq = name; });
    // A second effect with the same answers, since each effect carries its own filter state.
    Fixture pieces ([&] (FakeNativeModule& m) { m.fillEq = name; });

    juce::AudioBuffer<float> buffer (2, 2047);
    buffer.copyFrom (0, 0, input.data(), 2047);
    buffer.clear (1, 0, 2047); // channel 1 is ignored
    whole.effect->process (buffer, &whole.frame);

    EXPECT_EQ (whole.module->eqCalls, 4); // the module steers every piece of at most 512 samples
    const auto piecewise = pieces.run (input, 512);

    // The comparison is exact: one long block must give the same samples as the pieces handed in
    // singly. Channel 1 went in silent and has to come out equal to channel 0.
    for (int i = 0; i < 2047; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), piecewise[(size_t) i]) << i;
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << i;
    }

    // Without this the test would also pass if the effect did nothing at all.
    float difference = 0.0f;
    for (int i = 0; i < 2047; ++i)
        difference = std::max (difference, std::abs (buffer.getSample (0, i) - input[(size_t) i]));
    EXPECT_GT (difference, 1.0e-3f);
}

TEST (ScriptedEQXEffect, ABlockWithoutAFramePassesUnchanged)
{
    Fixture f ([] (FakeNativeModule& m) { m.fillEq = naming (52, 165.0f, 0.1f); });
    juce::AudioBuffer<float> buffer (2, 256);
    const auto input = noise (256, 7);
    buffer.copyFrom (0, 0, input.data(), 256);
    buffer.copyFrom (1, 0, input.data(), 256);

    f.effect->process (buffer, nullptr);

    // Although the module would name a partial, it is not asked without a frame.
    EXPECT_EQ (f.module->eqCalls, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input[(size_t) i]);
}

TEST (ScriptedEQXEffect, TheModuleHearsTheFramesFirst32NotesWithTheirFrequencyAgeAndHarmonics)
{
    Fixture f;
    f.frame.notes.clear();
    f.frame.frameDuration = 5.8f;
    // Forty notes, more than a module is handed. Pitch and first harmonic count up with the
    // position, so the assertions can tell which note arrived where.
    for (int i = 0; i < 40; ++i)
    {
        auto note = TrackedNote::create (1, 28 + i, 60.0f);
        note.harmonics[0].amplitude = (float) i;
        f.frame.notes.push_back (note);
    }

    f.run (std::vector<float> (64, 0.0f), 64);

    ASSERT_EQ (f.module->lastNoteCount, nativeMaxNotes);
    // The last note handed over is number 31 with pitch 59; the eight behind it are dropped. Pitch
    // 28 corresponds to 41.2034 Hz.
    EXPECT_EQ (f.module->lastPitches[31], 28 + 31);
    EXPECT_NEAR (f.module->lastFrequencies[0], 41.2034f, 0.001f);
    EXPECT_EQ (f.module->lastFirstHarmonics[5], 5.0f);
}

TEST (ScriptedEQXEffect, AModuleThatFaultedIsLeftAloneWhileItsBandsDriftBackToOne)
{
    Fixture f ([] (FakeNativeModule& m) { m.fillEq = naming (52, 165.0f, 0.1f); });
    f.run (noise (4800, 8));
    // Taken before the fault, so that any later call to the module would change the count.
    const int calls = f.module->eqCalls;

    f.module->faulted = true;
    // The band is no longer named by anyone, so it drifts back over these two seconds just as it
    // does with a module that names nothing.
    f.run (noise (48000 * 2, 9));

    EXPECT_EQ (f.module->eqCalls, calls);
    EXPECT_EQ (f.effect->getBank().getSmoothedGain (f.effect->getBank().findNearestBand (165.0f)), 1.0f);
    const auto input = noise (1000, 10);
    EXPECT_EQ (f.run (input), input);
}

TEST (ScriptedEQXEffect, ProcessingAllocatesNothing)
{
    Fixture f ([] (FakeNativeModule& m) {
        m.fillEq = [] (float* F, float* G) {
            for (int pitch = 28; pitch < 100; pitch += 3)
                F[pitch] = (float) (6.875 * std::pow (2.0, (pitch + 3) / 12.0)), G[pitch] = 0.5f;
        };
    });
    // Fills the frame with 32 notes, as many as a module is handed, and the module above names 24
    // partials, from pitch 28 to 97.
    f.frame.notes.assign (32, TrackedNote::create (1, 40, 60.0f));

    juce::AudioBuffer<float> buffer (2, 2047);
    buffer.clear();
    // This first block runs outside the check; those measured below are the blocks after it.
    f.effect->process (buffer, &f.frame);

    // A single sample, one smoothing step, a length just under a full piece, and a block that
    // needs four pieces.
    for (const int length : { 1, 16, 511, 2047 })
    {
        // Stays outside the measured expression and reuses the storage of the 2047 samples.
        buffer.setSize (2, length, false, false, true);
        EXPECT_NO_HEAP_TRAFFIC (f.effect->process (buffer, &f.frame));
    }
}
