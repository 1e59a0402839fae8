// The converter that lets the recogniser hear a host running at a rate no recogniser supports:
// which rate it converts to, that a tone keeps its pitch and level, that block lengths never
// change the output or let it drift, and that converting allocates nothing.

#include "engine/RecognitionResampler.h"
#include "support/AllocationGuard.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> tone (double frequency, int rate, int length)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = 0.5f * (float) std::sin (2.0 * M_PI * frequency * i / rate);
    return samples;
}

/** Runs the whole signal through the converter in blocks of the given lengths (repeated). */
std::vector<float> convert (RecognitionResampler& resampler, const std::vector<float>& input,
                            std::initializer_list<int> blockLengths)
{
    std::vector<float> output;
    std::vector<float> block ((size_t) resampler.getMaxOutputSamples());
    size_t start = 0;

    while (start < input.size())
    {
        for (const int length : blockLengths)
        {
            const int n = (int) std::min ((size_t) length, input.size() - start);
            const int written = resampler.process (input.data() + start, n, block.data());
            output.insert (output.end(), block.begin(), block.begin() + written);
            start += (size_t) n;

            if (start >= input.size())
                break;
        }
    }

    return output;
}

/** Amplitude of the frequency in the signal (a single-bin DFT over a whole number of periods). */
double amplitudeAt (const std::vector<float>& signal, size_t from, double frequency, int rate)
{
    const auto periods = std::floor ((double) (signal.size() - from) * frequency / rate);
    const auto length = (size_t) (periods * rate / frequency);
    double re = 0.0, im = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * (double) i / rate;
        re += signal[from + i] * std::cos (phase);
        im += signal[from + i] * std::sin (phase);
    }

    return 2.0 * std::hypot (re, im) / (double) length;
}
} // namespace

TEST (RecognitionResampler, ChoosesTheRateTheRecogniserRunsAt)
{
    const std::pair<int, int> cases[] = {
        { 44100, 44100 }, { 48000, 48000 },  { 96000, 96000 }, { 192000, 192000 }, { 88200, 88200 },  { 22050, 44100 },
        { 11025, 44100 }, { 32000, 48000 },  { 16000, 48000 }, { 384000, 48000 },  { 352800, 44100 }, { 37123, 48000 },
        { 8000, 48000 },  { 768000, 48000 }, { 7999, 0 },      { 768001, 0 },      { 0, 0 },          { -44100, 0 },
    };

    for (const auto& [host, expected] : cases)
        EXPECT_EQ (RecognitionResampler::chooseRecognitionRate (host), expected) << host;
}

TEST (RecognitionResampler, ATonePassesWithItsPitchAndLevelAtEveryRate)
{
    constexpr double frequency = 110.0; // a bass's A
    const std::pair<int, int> cases[] = { { 22050, 44100 }, { 32000, 48000 }, { 384000, 48000 }, { 37123, 48000 } };

    for (const auto& [in, out] : cases)
    {
        SCOPED_TRACE (juce::String (in) + " to " + juce::String (out));

        RecognitionResampler resampler;
        resampler.prepare (in, out, 2047);
        ASSERT_TRUE (resampler.isActive());

        const auto input = tone (frequency, in, in); // one second
        const auto output = convert (resampler, input, { 512 });

        // A second in, a second out (less the converter's delay), nothing more.
        EXPECT_NEAR ((double) output.size(), (double) out, (double) out * 0.002 + 2);

        const size_t settled = (size_t) out / 10;
        EXPECT_NEAR (amplitudeAt (output, settled, frequency, out), 0.5, 0.005);
        EXPECT_LT (amplitudeAt (output, settled, frequency * 1.03, out), 0.05) << "the pitch moved";
    }
}

TEST (RecognitionResampler, DownsamplingKeepsWhatLiesAboveTheNewNyquistOut)
{
    RecognitionResampler resampler;
    resampler.prepare (384000, 48000, 2047);

    // 40 kHz would fold back to 8 kHz.
    const auto output = convert (resampler, tone (40000.0, 384000, 384000), { 2047 });
    EXPECT_LT (amplitudeAt (output, 4800, 8000.0, 48000), 0.005);
}

TEST (RecognitionResampler, BlockLengthsNeverChangeTheOutputNorLetItDrift)
{
    for (const auto& [in, out] :
         { std::pair { 22050, 44100 }, std::pair { 384000, 48000 }, std::pair { 37123, 48000 } })
    {
        SCOPED_TRACE (in);
        const auto input = tone (82.4, in, in * 3);

        RecognitionResampler whole, pieces;
        whole.prepare (in, out, 2047);
        pieces.prepare (in, out, 2047);

        const auto a = convert (whole, input, { 2047 });
        const auto b = convert (pieces, input, { 1, 7, 64, 513, 2047, 3 });
        ASSERT_EQ (a.size(), b.size());

        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_FLOAT_EQ (a[i], b[i]) << i;

        // Three seconds give three seconds' worth of output, to the sample, whatever the ratio.
        const auto expected = (double) input.size() * out / in - (double) whole.getLatencySamples() * out / in;
        EXPECT_NEAR ((double) a.size(), expected, 2.0);
    }
}

TEST (RecognitionResampler, ConvertingAllocatesNothing)
{
    RecognitionResampler resampler;
    resampler.prepare (32000, 48000, 2047);
    const auto input = tone (55.0, 32000, 2047);
    std::vector<float> output ((size_t) resampler.getMaxOutputSamples());

    for (int i = 0; i < 4; ++i)
        EXPECT_NO_HEAP_TRAFFIC (resampler.process (input.data(), 2047, output.data()));

    EXPECT_NO_HEAP_TRAFFIC (resampler.reset());
}

TEST (RecognitionResampler, EqualRatesMakeNoConverter)
{
    RecognitionResampler resampler;
    resampler.prepare (48000, 48000, 2047);
    EXPECT_FALSE (resampler.isActive());

    float sample = 1.0f, out = 0.0f;
    EXPECT_EQ (resampler.process (&sample, 1, &out), 0);
}
