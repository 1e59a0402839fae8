// Taking a channel out of a response and bringing it to another rate: output lengths (cut at the
// longest response), the shared buffer at the same rate, refused rates, the level kept, and the
// source that plays one buffer once.

#include "effects/convolution/FloatBuffer.h"
#include "effects/convolution/FloatBufferSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (FloatBuffer, FromChannelCopiesAChannelThatExists)
{
    // Only channel 1 is filled, with a different value at each position, so a copy with samples
    // missing or out of order would not match.
    juce::AudioBuffer<float> response (2, 5);
    for (int i = 0; i < 5; ++i)
        response.setSample (1, i, (float) i);

    const auto copy = floatBufferFromChannel (&response, 1);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->samples, (std::vector<float> { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f }));

    juce::AudioBuffer<float> empty (2, 0);
    // Channel 2 is one past the last. A channel without samples gives null as well, not a buffer
    // of length zero.
    EXPECT_EQ (floatBufferFromChannel (&response, 2), nullptr);
    EXPECT_EQ (floatBufferFromChannel (&response, -1), nullptr);
    EXPECT_EQ (floatBufferFromChannel (&empty, 0), nullptr);
    EXPECT_EQ (floatBufferFromChannel (nullptr, 0), nullptr);
}

TEST (FloatBuffer, ResampledLengths)
{
    struct Case
    {
        std::size_t length;
        double from, to;
        std::size_t expected;
    };
    // The expected length is length * to / from, rounded up: 1000 * 44100 / 48000 = 918.75 gives
    // 919, and a single sample at 96000 Hz still leaves one at 44100 Hz (0.46 rounded up). The
    // last case would come to 8000000 samples without the limit.
    const Case cases[] = {
        { 1000, 44100.0, 48000.0, 1089 }, // ceil (1000 / 0.91875)
        { 1000, 48000.0, 44100.0, 919 },
        { 4, 1000.0, 768000.0, 3072 },
        { 1, 96000.0, 44100.0, 1 },
        { 2000000, 1000.0, 4000.0, (std::size_t) maxResponseSamples }, // cut at the longest response
    };

    for (const auto& c : cases)
    {
        FloatBuffer::Ptr source (new FloatBuffer (std::vector<float> (c.length, 0.5f)));
        const auto resampled = resampleFloatBuffer (source, c.from, c.to);
        ASSERT_NE (resampled, nullptr);
        EXPECT_EQ (resampled->samples.size(), c.expected) << c.length << " at " << c.from << " -> " << c.to;
    }
}

TEST (FloatBuffer, TheSameRateSharesTheBuffer)
{
    FloatBuffer::Ptr source (new FloatBuffer (std::vector<float> (100, 1.0f)));
    // The pointers are compared, so an equal copy would fail. The tiny difference survives in a
    // double at this magnitude, which means the rates really are unequal and must be matched with
    // a tolerance.
    EXPECT_EQ (resampleFloatBuffer (source, 48000.0, 48000.0 + 0.5e-7), source);
}

TEST (FloatBuffer, RatesThatAreNotPositiveNumbersAreRefused)
{
    FloatBuffer::Ptr source (new FloatBuffer (std::vector<float> (100, 1.0f)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    // NaN makes every ordered comparison false and infinity is greater than zero, so neither would
    // be caught by a plain test for rates of zero or less.
    const std::pair<double, double> rates[] = {
        { 0.0, 48000.0 }, { -44100.0, 48000.0 }, { 44100.0, 0.0 }, { nan, 48000.0 }, { 44100.0, infinity }
    };

    for (const auto& [from, to] : rates)
        EXPECT_EQ (resampleFloatBuffer (source, from, to), nullptr) << from << " -> " << to;

    EXPECT_EQ (resampleFloatBuffer (nullptr, 44100.0, 48000.0), nullptr);
}

TEST (FloatBuffer, ResamplingKeepsTheLevel)
{
    FloatBuffer::Ptr source (new FloatBuffer (std::vector<float> (4000, 0.75f)));
    const auto resampled = resampleFloatBuffer (source, 44100.0, 96000.0);
    ASSERT_NE (resampled, nullptr);

    // The output has 8708 samples (4000 * 96000 / 44100, rounded up). The check keeps away from
    // both ends, where the resampler meets the edge of the signal. The rate ratio is 320 / 147 and
    // 97 shares no factor with 320, so the samples visited fall at different fractions between
    // input samples.
    for (std::size_t i = 100; i < 8000; i += 97)
        EXPECT_NEAR (resampled->samples[i], 0.75f, 1e-3f) << "sample " << i;
}

TEST (FloatBufferSource, PlaysTheBufferOnceThenSilence)
{
    FloatBuffer::Ptr buffer (new FloatBuffer (std::vector<float> { 1.0f, 2.0f, 3.0f }));
    FloatBufferSource source (&buffer);
    source.prepareToPlay (4, 48000.0);

    juce::AudioBuffer<float> block (2, 4);
    block.clear();
    // A leftover value in the second channel shows that the source silences the channels it has no
    // sound for.
    block.setSample (1, 0, 9.0f);

    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 2));
    EXPECT_EQ (block.getSample (0, 0), 1.0f);
    EXPECT_EQ (block.getSample (0, 1), 2.0f);
    EXPECT_EQ (block.getSample (1, 0), 0.0f);

    // The position carries over between calls: one sample is left for three requested, and it must
    // land at the block's start offset of 1, with zeros after it.
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 1, 3));
    EXPECT_EQ (block.getSample (0, 1), 3.0f);
    EXPECT_EQ (block.getSample (0, 2), 0.0f);
    EXPECT_EQ (block.getSample (0, 3), 0.0f);

    source.prepareToPlay (4, 48000.0); // back to the start
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 1));
    EXPECT_EQ (block.getSample (0, 0), 1.0f);
}
