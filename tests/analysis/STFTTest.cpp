// The short-time spectrum analyser: the sliding sample buffer, which samples the spectrum and
// the RMS cover, the spectra of known signals for the analysers the recognition builds in both
// sample-rate families, argument checks, and no allocation on the audio thread.

#include "analysis/STFT.h"
#include "analysis/WindowFunctions.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace
{
// Magnitudes cannot be negative, so a bin still at -1 reveals that the analyser did not write it.
std::vector<float> spectrumOf (STFT& stft, int bins)
{
    std::vector<float> out ((size_t) bins, -1.0f);
    stft.getMagnitudeSpectrum (out.data(), bins);
    return out;
}

std::vector<float> ramp (int count, float start = 1.0f)
{
    std::vector<float> samples ((size_t) count);
    std::iota (samples.begin(), samples.end(), start);
    return samples;
}

//==============================================================================
TEST (STFT, NewAnalyserIsSilent)
{
    STFT stft (1152, 8192, (int32_t) WindowKind::welch, false);

    EXPECT_EQ (stft.getRMS(), 0.0f);
    for (const float m : spectrumOf (stft, 1024))
        ASSERT_EQ (m, 0.0f);
}

TEST (STFT, SampleBufferHoldsTwoWindowsBelowTwoThousandAndFortyEight)
{
    struct Case
    {
        uint32_t window;
        int capacity;
    };
    // The capacity is twice the window below 2048 and the window itself from there on, so it falls
    // from 4094 to 2048 between the third and fourth case.
    for (const auto c :
         { Case { 512, 1024 }, Case { 1024, 2048 }, Case { 2047, 4094 }, Case { 2048, 2048 }, Case { 2304, 2304 } })
    {
        STFT stft (c.window, 16384, (int32_t) WindowKind::welch, false);
        EXPECT_EQ (stft.getSampleBuffer().size(), c.capacity) << c.window;
        EXPECT_EQ (stft.getWindowLength(), (int) c.window);
        EXPECT_EQ (stft.getTransformLength(), 16384);
    }
}

TEST (STFT, PushKeepsTheNewestSamplesLastWithTheGainApplied)
{
    STFT stft (4, 32, (int32_t) WindowKind::rectangular, false); // holds 8 samples
    const auto first = ramp (5, 1.0f);
    const auto second = ramp (3, 10.0f);

    // The two blocks fill the 8 places exactly. Gain is applied to each block as it is pushed, so
    // 1..5 become 2..10 and 10..12 become 5..6, and the later gain leaves the earlier samples
    // alone.
    stft.pushSamples (first.data(), 5, 2.0f);
    stft.pushSamples (second.data(), 3, 0.5f);

    const auto& buffer = stft.getSampleBuffer();
    const std::vector<float> contents (buffer.begin(), buffer.end());
    EXPECT_EQ (contents, (std::vector<float> { 2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 5.0f, 5.5f, 6.0f }));
}

TEST (STFT, PushOfTheWholeCapacityReplacesTheBufferAndOneMoreIsDropped)
{
    STFT stft (1024, 8192, (int32_t) WindowKind::welch, false);
    const int capacity = stft.getSampleBuffer().size();

    const auto full = ramp (capacity);
    stft.pushSamples (full.data(), (uint32_t) capacity, 1.0f);
    EXPECT_TRUE (std::equal (full.begin(), full.end(), stft.getSampleBuffer().begin()));

    // An oversized push is ignored as a whole, not cut down to its newest samples: no -3 may
    // appear and the ramp must survive.
    const std::vector<float> tooMany ((size_t) capacity + 1, -3.0f);
    stft.pushSamples (tooMany.data(), (uint32_t) capacity + 1, 1.0f);
    EXPECT_TRUE (std::equal (full.begin(), full.end(), stft.getSampleBuffer().begin()));
}

TEST (STFT, ShortWindowSpectrumUsesTheNewestWindowWhileRmsCoversTheWholeBuffer)
{
    STFT stft (1024, 8192, (int32_t) WindowKind::rectangular, false);
    const std::vector<float> ones (1024, 1.0f), zeros (1024, 0.0f);

    // Ones, then zeros: the newest window is silent.
    stft.pushSamples (ones.data(), 1024, 1.0f);
    stft.pushSamples (zeros.data(), 1024, 1.0f);
    EXPECT_FLOAT_EQ (stft.getRMS(), std::sqrt (0.5f));
    for (const float m : spectrumOf (stft, 16))
        ASSERT_EQ (m, 0.0f);

    // Zeros, then ones: DC of 1024 ones, doubled.
    stft.pushSamples (ones.data(), 1024, 1.0f);
    // The first block of ones has slid out by now. Half of the 2048 samples are ones again, so the
    // RMS is the same as before although the spectrum is not.
    EXPECT_FLOAT_EQ (stft.getRMS(), std::sqrt (0.5f));
    EXPECT_NEAR (spectrumOf (stft, 1)[0], 2048.0f, 1.0e-2f);
}

TEST (STFT, LongWindowSpectrumAndRmsBothUseTheWholeBuffer)
{
    STFT stft (2048, 8192, (int32_t) WindowKind::rectangular, false);
    const std::vector<float> ones (1024, 1.0f), zeros (1024, 0.0f);

    stft.pushSamples (ones.data(), 1024, 1.0f);
    // These are the same pushes that left the short window silent. Here the window is as long as
    // the buffer, so the older ones still count and DC is 2 x 1024.
    stft.pushSamples (zeros.data(), 1024, 1.0f);

    EXPECT_FLOAT_EQ (stft.getRMS(), std::sqrt (0.5f));
    EXPECT_NEAR (spectrumOf (stft, 1)[0], 2048.0f, 1.0e-2f);
}

TEST (STFT, ZeroWindowKindsGiveZeroSpectra)
{
    // The kind is a plain integer, and values that give no window shape are accepted by the
    // constructor: they act like none and do not throw.
    for (const int32_t kind : { (int32_t) WindowKind::none, 17, 40, -1 })
    {
        STFT stft (512, 512, kind, false);
        const auto noise = ramp (1024, -300.0f);
        stft.pushSamples (noise.data(), 1024, 1.0f);

        EXPECT_GT (stft.getRMS(), 0.0f);
        // The RMS ignores the window, so it is positive while the spectrum is zero. Asking for 255
        // bins stays below half of the transform, where zeros are not automatic.
        for (const float m : spectrumOf (stft, 255))
            ASSERT_EQ (m, 0.0f) << "kind " << kind;
    }
}

TEST (STFT, RectangularImpulseAtTheNewestSample)
{
    for (const bool useJuceFFT : { false, true })
    {
        STFT stft (512, 512, (int32_t) WindowKind::rectangular, useJuceFFT);
        const float impulse = 1.0f;
        stft.pushSamples (&impulse, 1, 1.0f);

        const auto out = spectrumOf (stft, 255);
        // A lone impulse has magnitude 1 at each frequency, doubled to 2. Bin 0 is larger by sqrt
        // (2), which equals 2 x sqrt (DC^2 + Nyquist^2) with both of size 1. The blocks of ones in
        // the tests above have no Nyquist part, so their bin 0 is plain 2 x DC.
        EXPECT_NEAR (out[0], 2.0f * std::sqrt (2.0f), 1.0e-6f);
        for (size_t k = 1; k < 255; ++k)
            ASSERT_NEAR (out[k], 2.0f, 1.0e-6f) << k;
    }
}

TEST (STFT, BinsBeyondHalfTheTransformAreZero)
{
    STFT stft (32, 32, (int32_t) WindowKind::rectangular, false);
    const auto samples = ramp (64);
    stft.pushSamples (samples.data(), 64, 1.0f);

    // A transform of 32 has usable bins 0 to 15. Bin 16, at exactly half, already counts as
    // beyond, and the surplus entries must be written as zero.
    const auto out = spectrumOf (stft, 20);
    EXPECT_GT (out[15], 0.0f);
    for (size_t k = 16; k < 20; ++k)
        EXPECT_EQ (out[k], 0.0f) << k;
}

TEST (STFT, RefusesWindowsAndTransformsItCannotAnalyse)
{
    const int32_t welch = (int32_t) WindowKind::welch;
    EXPECT_THROW (STFT (1, 512, welch, false), std::invalid_argument);
    // The limit is on the window, not the transform: the last check below accepts a transform of
    // 65536 with a window one sample shorter.
    EXPECT_THROW (STFT (65536, 65536, welch, false), std::invalid_argument);
    EXPECT_THROW (STFT (1024, 512, welch, false), std::invalid_argument);
    EXPECT_THROW (STFT (1000, 1000, welch, false), std::invalid_argument); // not 2^a 3^b
    EXPECT_THROW (STFT (96, 96, welch, true), std::invalid_argument);      // JUCE: powers of two
    EXPECT_NO_THROW (STFT (96, 96, welch, false));
    EXPECT_NO_THROW (STFT (65535, 65536, welch, false));
}

TEST (STFT, AudioThreadCallsAllocateNothing)
{
    for (const bool useJuceFFT : { false, true })
    {
        STFT stft (2304, 16384, (int32_t) WindowKind::welch, useJuceFFT);
        const auto block = ramp (256);
        // Allocated before the guards, and passed to the analyser directly because spectrumOf
        // would allocate its own vector inside them.
        std::vector<float> spectrum (1024);
        float rms = 0.0f;

        EXPECT_NO_HEAP_TRAFFIC (stft.pushSamples (block.data(), 256, 2.0f));
        EXPECT_NO_HEAP_TRAFFIC (stft.getMagnitudeSpectrum (spectrum.data(), 1024));
        EXPECT_NO_HEAP_TRAFFIC (rms = stft.getRMS());
        EXPECT_GT (rms, 0.0f);
    }
}

//==============================================================================
// The recognition's analysers (Welch windows, 1024 bins) in both sample-rate families: in the
// 48 kHz family the window lengths, not the transform lengths, grow by 48000 / 44100.
struct AnalyserCase
{
    const char* name;
    uint32_t baseWindow;
    uint32_t baseTransform;
    // Multiplies the sample rate, window and transform alike, so the width of a bin in Hz does not
    // change with it.
    uint32_t rateMultiple; // K
};

struct SineCase
{
    AnalyserCase analyser;
    double baseRate; // 44100 or 48000
};

class RecognitionAnalysers : public ::testing::TestWithParam<SineCase>
{
};

TEST_P (RecognitionAnalysers, WindowedSinePeaksAtItsBin)
{
    const auto& param = GetParam();
    const uint32_t k = param.analyser.rateMultiple;
    const double rate = param.baseRate * k;
    const double familyScale = param.baseRate == 48000.0 ? 1.08843537414966 : 1.0;
    // The cast drops the fraction: 2304 x 1.0884 is 2507.75 and becomes 2507, while the transform
    // stays at 16384.
    const auto windowLength = (uint32_t) ((double) (param.analyser.baseWindow * k) * familyScale);
    const uint32_t transformLength = param.analyser.baseTransform * k;

    STFT stft (windowLength, transformLength, (int32_t) WindowKind::welch, false);
    const int bins = 1024;

    for (const int expectedBin : { 41, 163, 700 })
    {
        // A quarter of a bin above the bin's centre.
        const double frequency = (expectedBin + 0.25) * rate / transformLength;
        const int capacity = stft.getSampleBuffer().size();
        const int hop = 256 * (int) k;

        std::vector<float> block ((size_t) hop);
        // The same analyser serves all three bins, so at least a whole buffer is pushed to flush
        // the previous sine. With capacity 2304 and hop 256 that is ten blocks, 2560 samples.
        // Using start + i keeps the phase continuous from block to block.
        for (int start = 0; start < capacity + hop; start += hop)
        {
            for (int i = 0; i < hop; ++i)
                block[(size_t) i] =
                    (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (start + i) / rate));
            stft.pushSamples (block.data(), (uint32_t) hop, 2.0f);
        }

        const auto spectrum = spectrumOf (stft, bins);
        const auto peak = std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin();
        EXPECT_EQ (peak, expectedBin) << param.analyser.name << " window " << windowLength << " transform "
                                      << transformLength << " at " << rate << " Hz";

        // Amplitude 1 after the gain: the peak is about the window's sum.
        const auto window = createWindow (WindowKind::welch, windowLength);
        const double windowSum = std::accumulate (window.begin(), window.end(), 0.0);
        // A sine of amplitude 1 puts half the window's sum into its bin, and the analyser's
        // doubling restores the whole. The tolerance leaves room for the quarter-bin offset, which
        // costs little because the transform is over 3.6 times as long as the window.
        EXPECT_NEAR (spectrum[(size_t) peak] / windowSum, 1.0, 0.15);
    }
}

const AnalyserCase analysers[] = {
    { "bass short", 2304, 16384, 1 },         { "bass long", 4096, 16384, 1 },
    { "polyphonic guitar", 2048, 8192, 1 },   { "polyphonic short", 1024, 8192, 1 },
    { "monophonic guitar", 1152, 8192, 1 },   { "bass short, 2x rate", 2304, 16384, 2 },
    { "monophonic, 4x rate", 1152, 8192, 4 },
};

// Each analyser yields two neighbouring cases, 44100 first, 14 in all. GoogleTest numbers them by
// position, so case 3 is "bass long" at 48000, and reordering the table renumbers them.
std::vector<SineCase> sineCases()
{
    std::vector<SineCase> cases;
    for (const auto& analyser : analysers)
        for (const double rate : { 44100.0, 48000.0 })
            cases.push_back ({ analyser, rate });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (BothRateFamilies, RecognitionAnalysers, ::testing::ValuesIn (sineCases()));
} // namespace
