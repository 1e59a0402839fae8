// Responses made from a number: the generator, the cabinet burst and the reverb tail keep the
// lengths, counts and peaks their ids promise, the same id gives the same samples bit for bit,
// and ids that differ only in their seed differ only in their noise.

#include "effects/convolution/ImpulseSynthesis.h"
#include "effects/convolution/CubicSpline.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr uint64_t defaultReverbId = 0x26303F8FA0DEAAB4ull;
constexpr uint64_t cabinetOne = 0x18FEA0939107975Eull;

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

float channelPeak (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto range = buffer.findMinMax (channel, 0, buffer.getNumSamples());
    return std::max (-range.getStart(), range.getEnd());
}
} // namespace

TEST (ImpulseNoise, FollowsThe48BitGeneratorFromTheUnscrambledSeed)
{
    // state' = state x 0x5DEECE66D + 11 (mod 2^48): from 0 the first state is 11, the second
    // 11 x 0x5DEECE66D + 11.
    ImpulseNoise noise (0);
    EXPECT_EQ (noise.next(), 0.0); // bits 47..16 of 11
    const uint64_t second = (11ull * 0x5DEECE66Dull + 11ull) & ((1ull << 48) - 1);
    EXPECT_EQ (noise.next(), (double) (uint32_t) (second >> 16) / 4294967296.0);

    // Only the low 48 bits of a seed count.
    ImpulseNoise a (0x123456789ABCull), b (0xFFFF123456789ABCull);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (a.next(), b.next());
}

TEST (CubicSpline, IsNaturalAndContinuesAlongTheFirstTangentBelowItsPoints)
{
    const CubicSpline line ({ 0.0, 0.3, 1.0 }, { 1.0, 1.6, 3.0 });
    for (double x : { -0.5, 0.0, 0.1, 0.3, 0.77, 1.0 })
        EXPECT_NEAR (line (x), 1.0 + 2.0 * x, 1e-12) << x;

    // Through (0, 0), (1, 1), (2, 0): M1 = -3, so f (0.5) = 1.5 x 0.5 - 0.5 x 0.125.
    const CubicSpline hump ({ 0.0, 1.0, 2.0 }, { 0.0, 1.0, 0.0 });
    EXPECT_NEAR (hump (0.5), 0.6875, 1e-12);
    EXPECT_NEAR (hump (1.5), 0.6875, 1e-12);
    EXPECT_NEAR (hump (1.0), 1.0, 1e-12);
    EXPECT_NEAR (hump (-1.0), -1.5, 1e-12);
}

TEST (ImpulseSynthesis, TheBuiltInCabinetIs485SamplesWithAPeakOfOne)
{
    juce::AudioBuffer<float> first, second;
    synthesiseStandardCabinet (cabinetOne, first);
    synthesiseStandardCabinet (cabinetOne, second);

    EXPECT_EQ (first.getNumChannels(), 1);
    EXPECT_EQ (first.getNumSamples(), 485);
    EXPECT_FLOAT_EQ (channelPeak (first, 0), 1.0f);
    EXPECT_TRUE (sameBits (first, second));

    // The decay: the last 100 samples lie about 57 dB below the peak region.
    const float head = first.getRMSLevel (0, 0, 40);
    const float tail = first.getRMSLevel (0, 385, 100);
    EXPECT_GT (juce::Decibels::gainToDecibels (head / tail), 40.0f);

    juce::AudioBuffer<float> other;
    synthesiseStandardCabinet (0x1756BECB8E512C1Eull, other);
    EXPECT_FALSE (sameBits (first, other));
}

TEST (ImpulseSynthesis, ACabinetIntoALargerBufferKeepsItsSizeAndClearsTheRest)
{
    juce::AudioBuffer<float> buffer (3, 1000);
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.7f, 1000);

    synthesiseStandardCabinet (cabinetOne, buffer);

    ASSERT_EQ (buffer.getNumChannels(), 3);
    ASSERT_EQ (buffer.getNumSamples(), 1000);
    juce::AudioBuffer<float> alone;
    synthesiseStandardCabinet (cabinetOne, alone);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), alone.getReadPointer (0), 485 * sizeof (float)), 0);
    EXPECT_EQ (buffer.getMagnitude (0, 485, 515), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 1000), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 1000), 0.0f);
}

TEST (ImpulseSynthesis, ABumpAndADelayShapeTheUnfilteredBurst)
{
    // Mode 0: no filter; 10 samples of silence, a 40-sample bump, 20 of decay, then held.
    juce::AudioBuffer<float> buffer;
    synthesiseCabinetImpulse (0, 7, 2, 1000, buffer, 0.010, 0.040, 0.020, 0.050, 1.0);
    ASSERT_EQ (buffer.getNumSamples(), 80); // t1 is not part of the length
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 10), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 10, 70), 0.0f);
    EXPECT_FALSE (std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1), 80 * sizeof (float)) == 0)
        << "each channel draws its own noise";

    // A zero decay length neither divides by zero nor leaves numbers that are not finite.
    synthesiseCabinetImpulse (1, 7, 1, 44100, buffer, 0.0, 0.0, 0.0, 0.009, 0.95);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

TEST (ImpulseSynthesis, ReverbIdsGiveTheirLengthsPointsAndReflections)
{
    struct Case
    {
        uint64_t id;
        int samples, points, reflections;
    };

    const Case cases[] = {
        { defaultReverbId, 19456, 12, 11 },
        { 0x0000000000000000ull, 512, 2, 1 },
        { 0xFF00FF0000000001ull, 130560, 32, 164 },
        { 0x01FF000000000000ull, 512, 2, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.id).toStdString());
        const auto fields = ReverbIdFields::of (c.id);
        EXPECT_EQ (fields.numSamples, c.samples);
        EXPECT_EQ (fields.envelopePoints, c.points);
        EXPECT_EQ (numEarlyReflections (fields.earlyByte), c.reflections);

        juce::AudioBuffer<float> response (5, 7);
        synthesiseReverbImpulse (c.id, 44100, response);
        EXPECT_EQ (response.getNumChannels(), 2);
        EXPECT_EQ (response.getNumSamples(), c.samples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.samples; ++i)
                ASSERT_TRUE (std::isfinite (response.getSample (ch, i)));
    }
}

TEST (ImpulseSynthesis, TheSameReverbIdGivesTheSameSamplesAndTheSeedOnlyTheNoise)
{
    juce::AudioBuffer<float> first, second, variation;
    synthesiseReverbImpulse (defaultReverbId, 44100, first);
    synthesiseReverbImpulse (defaultReverbId, 48000, second); // the rate is not used
    EXPECT_TRUE (sameBits (first, second));

    // The right channel runs on from the left's filters and noise: not a copy.
    EXPECT_NE (std::memcmp (first.getReadPointer (0), first.getReadPointer (1), sizeof (float) * 19456), 0);
    EXPECT_GT (first.getRMSLevel (1, 0, 19456), 0.0f);

    synthesiseReverbImpulse ((defaultReverbId & ~((1ull << 40) - 1)) | 0x12345ull, 44100, variation);
    EXPECT_EQ (variation.getNumSamples(), first.getNumSamples());
    EXPECT_FALSE (sameBits (first, variation));

    // Both tails fall: the last tenth is far quieter than the first.
    for (const auto* response : { &first, &variation })
        EXPECT_GT (response->getRMSLevel (0, 0, 1945), 10.0f * response->getRMSLevel (0, 17510, 1945));
}

TEST (ImpulseSynthesis, EarlyReflectionsStartWithinTheirSpreadAndAreHeldFromThere)
{
    struct Case
    {
        int earlyByte;
        int reflections;
    };

    for (const auto c : { Case { 0, 1 }, Case { 63, 11 }, Case { 255, 164 } })
    {
        SCOPED_TRACE (c.earlyByte);
        EXPECT_EQ (numEarlyReflections (c.earlyByte), c.reflections);

        juce::AudioBuffer<float> envelope (1, 20000);
        envelope.clear();
        ImpulseNoise noise (99);
        writeEarlyReflectionEnvelope (noise, c.earlyByte, envelope, 0.005f, 0.25f);

        const float* e = envelope.getReadPointer (0);
        int first = 0;
        while (first < 20000 && e[first] == 0.0f)
            ++first;

        ASSERT_LT (first, 20000);
        // One reflection has amplitude 1; with more, reflections crowd the start and a later one
        // may take the earliest place, with an amplitude of at most 1 / ln 2.
        if (c.reflections == 1)
            EXPECT_EQ (e[first], 1.0f);
        else
            EXPECT_LE (e[first], 1.0f / std::log (2.0f));
        EXPECT_GT (e[first], 0.0f);
        EXPECT_GE (first, (int) std::floor (0.005 * 20000));
        EXPECT_LT (first, (int) std::ceil (0.255 * 20000));

        // Never falling faster than the hold, and never below 0.
        for (int j = first + 1; j < 20000; ++j)
            ASSERT_GE (e[j], (float) (0.993 * e[j - 1]) * 0.99999f - 1e-30f) << j;

        if (c.reflections == 1)
            EXPECT_NEAR (e[first + 100], std::pow (0.993, 100.0), 1e-5);
    }
}
