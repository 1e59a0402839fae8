// The convolver processor: block sizes asked of its convolvers, its output gain, the stereo and
// mono paths against a direct convolution, silence without a usable response, host blocks longer
// than prepared, no allocation while playing, and preparation while the render thread plays.

#include "effects/convolution/ConvolverProcessor.h"
#include "effects/convolution/ConvolutionFixtures.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace convolution_fixtures;

namespace
{
// The buffer takes its length from the first channel, so no later channel may be longer than that.
// An empty list gives a buffer without channels or samples.
juce::AudioBuffer<float> responseOf (const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), channels.empty() ? 0 : (int) channels[0].size());
    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());
    return buffer;
}

// Both channels must have the same length: playInPlace(), monoSum() and isSilent() take the length
// from `left` and index `right` with it.
struct Stereo
{
    std::vector<float> left, right;
};

/** Runs the samples through the processor in place, in host blocks of blockSize. */
void playInPlace (ConvolverProcessor& processor, Stereo& samples, int blockSize)
{
    // One empty MIDI buffer serves all the calls. HostBlocksLongerThanPreparedArePlayedInPieces
    // runs this function under the allocation guard, so nothing here may use the heap.
    juce::MidiBuffer midi;

    for (size_t start = 0; start < samples.left.size(); start += (size_t) blockSize)
    {
        const int count = (int) std::min ((size_t) blockSize, samples.left.size() - start);
        float* channels[] = { samples.left.data() + start, samples.right.data() + start };
        // The block refers to the caller's samples and the result overwrites them. The last block
        // may be shorter: 8000 samples in blocks of 256 end with one of 64.
        juce::AudioBuffer<float> block (channels, 2, count);
        processor.processBlock (block, midi);
    }
}

// Works on a copy, so that the input is still there for the reference convolution. The copy
// allocates, which is why the guarded test calls playInPlace() directly.
Stereo play (ConvolverProcessor& processor, const Stereo& input, int blockSize)
{
    Stereo output = input;
    playInPlace (processor, output, blockSize);
    return output;
}

// directConvolution() knows nothing of the processor's gain, so the reference is multiplied by it
// before the two are compared.
std::vector<double> scaled (std::vector<double> signal, double gain)
{
    for (auto& x : signal)
        x *= gain;
    return signal;
}

// This is the mean of the two channels: 1.0 on both sides gives 1.0, and 1.0 on one side gives
// 0.5.
std::vector<float> monoSum (const Stereo& input)
{
    std::vector<float> sum (input.left.size());
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = 0.5f * (input.left[i] + input.right[i]);
    return sum;
}

// The comparison is exact. A NaN differs from 0 and therefore counts as sound, so it cannot pass
// for silence.
bool isSilent (const Stereo& output)
{
    for (size_t i = 0; i < output.left.size(); ++i)
        if (output.left[i] != 0.0f || output.right[i] != 0.0f)
            return false;
    return true;
}

// Tests that compare with directConvolution() use responses at this same rate, because the
// reference does no resampling.
constexpr double rate = 48000.0;
} // namespace

TEST (ConvolverProcessor, BlockSizesAskedOfTheConvolvers)
{
    const auto response = responseOf ({ decayingNoise (100, 1) });
    ConvolverProcessor processor (&response, 48000);

    // The head size is the next power of two at or above the block, and at least 16: 100 gives
    // 128, 256 stays 256, and 1 gives 16.
    const std::pair<int, int> cases[] = { { 100, 128 }, { 16384, 16384 }, { 256, 256 }, { 8, 16 }, { 1, 16 } };

    for (const auto& [block, head] : cases)
    {
        // One processor goes through all the cases, so each preparation must replace the sizes of
        // the one before, whether larger or smaller.
        processor.prepareToPlay (rate, block);
        EXPECT_EQ (processor.getHeadSize(), head) << "block " << block;
        EXPECT_EQ (processor.getTailSize(), 8192) << "block " << block;
        EXPECT_EQ (processor.getNumConvolvers(), 2);
    }
}

TEST (ConvolverProcessor, TheHeadBlockIsHeldToTheResponseAndToALimit)
{
    // The host's longest block, the response's length, and the head block the convolvers run.
    struct Case
    {
        int block, responseLength, partition;
    };
    // The partition is the smallest of three sizes: the head size, the response's length rounded
    // up to a power of two, and the limit. A block of 2047 gives a head of 2048, but 485 response
    // samples need only 512. A block of 8 gives 16, although the 100 response samples would allow
    // 128.
    const Case cases[] = {
        { 2047, 485, 512 },
        { 2047, 20000, ConvolverProcessor::maxHeadPartition },
        { 16384, 100000, ConvolverProcessor::maxHeadPartition },
        { 100, 20000, 128 },
        { 256, 100, 128 },
        { 8, 100, 16 },
    };

    for (const auto& c : cases)
    {
        const auto response = responseOf ({ decayingNoise ((size_t) c.responseLength, 2) });
        ConvolverProcessor processor (&response, (int) rate);
        processor.prepareToPlay (rate, c.block);
        // The head size follows the block alone, so it stays at 2048 for a block of 2047 even
        // where the partition is held lower.
        EXPECT_EQ (processor.getHeadSize(), (int) Convolve::nextPowerOfTwo ((size_t) std::max (c.block, 16)));
        EXPECT_EQ (processor.getHeadPartition(), c.partition) << "block " << c.block << ", " << c.responseLength;
    }
}

TEST (ConvolverProcessor, CallsShorterThanThePreparedBlockAreExact)
{
    // Prepared for long blocks, called with short ones of varying length, as hosts do.
    const auto left = decayingNoise (20000, 5);
    const auto right = decayingNoise (20000, 6);
    const auto response = responseOf ({ left, right });
    ConvolverProcessor processor (&response, (int) rate);
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, 2047);

    Stereo input { testInput (30000, 8, 9000), testInput (30000, 9, 17000) };
    Stereo output = input;
    juce::MidiBuffer midi;
    // One round of these lengths is 2957 samples, so calls start at changing offsets from the
    // power-of-two blocks inside. The 30000 samples take ten rounds and a last call cut from 512
    // to 430.
    const int lengths[] = { 512, 64, 1, 333, 2047 };

    for (size_t start = 0, call = 0; start < output.left.size(); ++call)
    {
        const int count = (int) std::min ((size_t) lengths[call % std::size (lengths)], output.left.size() - start);
        float* channels[] = { output.left.data() + start, output.right.data() + start };
        juce::AudioBuffer<float> block (channels, 2, count);
        processor.processBlock (block, midi);
        start += (size_t) count;
    }

    // With a stereo response both outputs start from the same mono signal and differ only in the
    // response channel applied to it.
    const auto mono = monoSum (input);
    const double gain = processor.getOutputGain();
    const auto expectedLeft = scaled (directConvolution (mono, left, mono.size()), gain);
    const auto expectedRight = scaled (directConvolution (mono, right, mono.size()), gain);
    // The allowed error is relative to the loudest expected sample, 1e-5 of it or -100 dB, so it
    // does not depend on the gain.
    EXPECT_LE (maxError (output.left, expectedLeft), 1e-5 * peakOf (expectedLeft));
    EXPECT_LE (maxError (output.right, expectedRight), 1e-5 * peakOf (expectedRight));
}

TEST (ConvolverProcessor, OutputGain)
{
    struct Case
    {
        const char* description;
        std::vector<std::vector<float>> channels;
        int responseRate;
        double hostRate;
        float gain;
    };

    const std::vector<float> unit { 1.0f };
    const std::vector<float> quiet (1000, 0.01f); // energy 0.1, and about 0.11 at 48 kHz
    const std::vector<float> loud (1000, 0.1f);   // energy 10, and about 21.8 at 96 kHz

    // The gain is 1 / sqrt (energy) of the loudest channel at the response's own rate, never above
    // 1, times response rate / host rate. Energy 4 gives 0.5, and energy 0.25 would give 2 but is
    // held at 1. The loud response at 48 kHz gives 0.3162 * 0.91875, about 0.2905. Taking the
    // energy after resampling would make the level change with the host rate.
    const Case cases[] = {
        { "unit energy", { unit }, 44100, 44100.0, 1.0f },
        { "less than unit energy is not boosted", { { 0.5f } }, 44100, 44100.0, 1.0f },
        { "energy 4 in channel 1", { unit, { 2.0f } }, 44100, 44100.0, 0.5f },
        { "a 96 kHz response at 96 kHz keeps its level", { unit }, 96000, 96000.0, 1.0f },
        { "44.1 kHz to 48 kHz: the rate ratio", { quiet }, 44100, 48000.0, 0.91875f },
        // Energy 10 at its own rate: the same unit-energy gain at every host rate, times the ratio.
        { "a loud response at 44.1 kHz", { loud }, 44100, 44100.0, (float) (1.0 / std::sqrt (10.0)) },
        { "a loud response at 48 kHz", { loud }, 44100, 48000.0, (float) (0.91875 / std::sqrt (10.0)) },
        { "a loud response at 96 kHz", { loud }, 44100, 96000.0, (float) (44100.0 / 96000.0 / std::sqrt (10.0)) },
        { "a loud response at 192 kHz", { loud }, 44100, 192000.0, (float) (44100.0 / 192000.0 / std::sqrt (10.0)) },
    };

    for (const auto& c : cases)
    {
        // The processor is given the address of this buffer, so it is declared first and destroyed
        // after the processor.
        const auto response = responseOf (c.channels);
        ConvolverProcessor processor (&response, c.responseRate);
        processor.prepareToPlay (c.hostRate, 256);
        EXPECT_NEAR (processor.getOutputGain(), c.gain, 1e-6f) << c.description;
    }
}

TEST (ConvolverProcessor, AStereoResponseConvolvesTheMonoSumOfTheInput)
{
    const std::vector<float> left = decayingNoise (20000, 1), right = decayingNoise (20000, 2);
    const auto response = responseOf ({ left, right });
    ConvolverProcessor processor (&response, 48000);
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, 256);
    ASSERT_EQ (processor.getResponseChannels(), 2);

    // The seeds and burst positions differ, so the two inputs are unlike each other. Convolving
    // left with left and right with right, without the sum, would fail.
    const Stereo input { testInput (40000, 1, 5000), testInput (40000, 2, 9000) };
    const auto output = play (processor, input, 256);

    const double gain = processor.getOutputGain();
    const auto mono = monoSum (input);
    const auto expectedLeft = scaled (directConvolution (mono, left, mono.size()), gain);
    const auto expectedRight = scaled (directConvolution (mono, right, mono.size()), gain);

    EXPECT_LE (maxError (output.left, expectedLeft), 1e-5 * peakOf (expectedLeft));
    EXPECT_LE (maxError (output.right, expectedRight), 1e-5 * peakOf (expectedRight));
    // No tail period may have been missed in this offline run.
    EXPECT_EQ (processor.getMissedTailPeriods(), 0);
}

TEST (ConvolverProcessor, AMonoResponseConvolvesEachInputChannel)
{
    const auto h = decayingNoise (3000, 3);
    const auto response = responseOf ({ h });

    const Stereo different { testInput (8000, 1, 500), testInput (8000, 2, 3000) };
    const Stereo same { different.left, different.left };

    // Different channels, then a silent block (which must not count as one signal on both
    // channels), then different channels again: each output follows its own input throughout.
    Stereo withSilence = different;
    // Samples 2048 to 2303 are exactly one host block of 256, the ninth, so the processor sees a
    // call with zeros on both channels while the 3000-sample response is still ringing.
    std::fill (withSilence.left.begin() + 2048, withSilence.left.begin() + 2304, 0.0f);
    std::fill (withSilence.right.begin() + 2048, withSilence.right.begin() + 2304, 0.0f);

    const Stereo* inputs[] = { &different, &same, &withSilence };

    for (const auto* input : inputs)
    {
        // A new processor for each input keeps the tail of one signal out of the next.
        ConvolverProcessor processor (&response, 48000);
        processor.setNonRealtime (true);
        processor.prepareToPlay (rate, 256);
        ASSERT_EQ (processor.getResponseChannels(), 1);

        const auto output = play (processor, *input, 256);
        const double gain = processor.getOutputGain();
        const auto expectedLeft = scaled (directConvolution (input->left, h, input->left.size()), gain);
        const auto expectedRight = scaled (directConvolution (input->right, h, input->right.size()), gain);

        EXPECT_LE (maxError (output.left, expectedLeft), 1e-5 * peakOf (expectedLeft));
        EXPECT_LE (maxError (output.right, expectedRight), 1e-5 * peakOf (expectedRight));

        if (input == &same)
            EXPECT_EQ (output.left, output.right) << "one convolution, heard on both sides";
    }
}

TEST (ConvolverProcessor, ResponsesOfMoreThanTwoChannelsUseTheFirstTwo)
{
    const auto left = decayingNoise (2000, 1), right = decayingNoise (2000, 2);
    const auto twoChannels = responseOf ({ left, right });
    // The third channel is far louder than the others, with an energy of 2000 * 1000² = 2e9. If it
    // took part in the mix or in the choice of gain, the outputs would clearly differ.
    const auto threeChannels = responseOf ({ left, right, std::vector<float> (2000, 1000.0f) });

    const Stereo input { testInput (6000, 1, 100), testInput (6000, 2, 2000) };
    Stereo outputs[2];

    for (int i = 0; i < 2; ++i)
    {
        ConvolverProcessor processor (i == 0 ? &twoChannels : &threeChannels, 48000);
        processor.setNonRealtime (true);
        processor.prepareToPlay (rate, 128);
        outputs[i] = play (processor, input, 128);
    }

    // Both runs do the same arithmetic on the same samples, so the outputs must match exactly.
    EXPECT_EQ (outputs[0].left, outputs[1].left);
    EXPECT_EQ (outputs[0].right, outputs[1].right);
}

TEST (ConvolverProcessor, WithoutAUsableResponseTheOutputIsSilence)
{
    struct Case
    {
        const char* description;
        juce::AudioBuffer<float> response;
        int responseRate;
        double hostRate;
        bool prepare;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case spoils one thing and keeps the rest usable. The NaN sits between two ordinary
    // samples, so checking only the ends of the response would not find it.
    Case cases[] = {
        { "an empty response", juce::AudioBuffer<float> (2, 0), 48000, rate, true },
        { "a response at 500 Hz", responseOf ({ decayingNoise (100, 1) }), 500, rate, true },
        { "a host at 4000 Hz", responseOf ({ decayingNoise (100, 1) }), 48000, 4000.0, true },
        { "a response that is not a number", responseOf ({ { 0.5f, nan, 0.5f } }), 48000, rate, true },
        { "no preparation", responseOf ({ decayingNoise (100, 1) }), 48000, rate, false },
    };

    const Stereo input { testInput (3000, 1, 100), testInput (3000, 2, 200) };

    for (auto& c : cases)
    {
        ConvolverProcessor processor (&c.response, c.responseRate);
        if (c.prepare)
            processor.prepareToPlay (c.hostRate, 256);

        // The input is not silent, so the processor has to overwrite the block and not just leave
        // it alone.
        EXPECT_TRUE (isSilent (play (processor, input, 256))) << c.description;
    }

    // A null response is allowed: it counts as zero channels, and preparing and playing still
    // work.
    ConvolverProcessor withoutResponse (nullptr, 48000);
    withoutResponse.prepareToPlay (rate, 256);
    EXPECT_TRUE (isSilent (play (withoutResponse, input, 256)));
    EXPECT_EQ (withoutResponse.getResponseChannels(), 0);
}

TEST (ConvolverProcessor, ResponsesAtOtherRatesAreResampled)
{
    // A 384 kHz response heard at 48 kHz: one eighth as many samples at eight times the gain.
    std::vector<float> h (8000, 0.0f);
    // The energy is 0.25, below 1, so nothing lowers the gain and it is the rate ratio alone:
    // 384000 / 48000 = 8.
    h[0] = 0.5f;
    const auto response = responseOf ({ h });
    ConvolverProcessor processor (&response, 384000);
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, 256);

    ASSERT_EQ (processor.getNumConvolvers(), 2);
    EXPECT_NEAR (processor.getOutputGain(), 8.0f, 1e-5f);
}

TEST (ConvolverProcessor, HostBlocksLongerThanPreparedArePlayedInPieces)
{
    const auto h = decayingNoise (30000, 4);
    const auto response = responseOf ({ h });
    ConvolverProcessor processor (&response, 48000);
    processor.setNonRealtime (true);
    // Prepared for 64 samples but played in blocks of 1000, so each call is many times longer than
    // was announced.
    processor.prepareToPlay (rate, 64);

    // The left burst covers samples 8000 to 8299 and so crosses 8192, the tail's block size.
    const Stereo input { testInput (50000, 1, 8000), testInput (50000, 2, 20000) };
    Stereo output = input;
    EXPECT_NO_HEAP_TRAFFIC (playInPlace (processor, output, 1000));

    const double gain = processor.getOutputGain();
    const auto expected = scaled (directConvolution (input.left, h, input.left.size()), gain);
    EXPECT_LE (maxError (output.left, expected), 1e-5 * peakOf (expected));
}

TEST (ConvolverProcessor, PlayingAllocatesNothing)
{
    // At 44.1 kHz for a 48 kHz host, this response also brings the resampled path under the
    // allocation check.
    const auto response = responseOf ({ decayingNoise (60000, 1), decayingNoise (60000, 2) });
    ConvolverProcessor processor (&response, 44100);
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, 256);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;

    // 200 blocks of 256 are 51200 samples, a little over six tail blocks of 8192. The guarded loop
    // below runs as long again, so it crosses tail boundaries too.
    for (int i = 0; i < 200; ++i) // warm: several tail periods, every stage running
    {
        block.setSample (0, 0, 1.0f);
        block.setSample (1, 7, -1.0f);
        processor.processBlock (block, midi);
    }

    for (int i = 0; i < 200; ++i)
    {
        block.setSample (0, 0, 1.0f);
        EXPECT_NO_HEAP_TRAFFIC (processor.processBlock (block, midi));
    }
}

TEST (ConvolverProcessor, PreparingWhileTheRenderThreadPlays)
{
    const auto left = decayingNoise (40000, 1), right = decayingNoise (40000, 2);
    const auto response = responseOf ({ left, right });
    ConvolverProcessor processor (&response, 48000);

    // Every block is a fresh train of pulses of 0.5 on both channels, so no output can exceed the
    // gain times the mono pulse height times the largest response's sum of magnitudes (doubled for
    // the resampled response at 44.1 kHz and the crossfades of a preparation).
    auto sumOfMagnitudes = [] (const std::vector<float>& samples) {
        double sum = 0.0;
        for (const auto sample : samples)
            sum += std::abs (sample);
        return sum;
    };
    // The render thread may play at either rate, so the bound uses the larger of the two gains.
    double largestGain = 0.0;
    for (const double hostRate : { 44100.0, rate })
    {
        processor.prepareToPlay (hostRate, 256);
        largestGain = std::max (largestGain, (double) processor.getOutputGain());
    }
    const double peakBound = 2.0 * largestGain * 0.5 * std::max (sumOfMagnitudes (left), sumOfMagnitudes (right));
    // Prepared once more before the thread starts, so its first blocks already have a response to
    // play.
    processor.prepareToPlay (rate, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> allFinite { true };
    // Only the render thread writes the peak, so reading it and then storing a new value needs no
    // compare-and-swap. The main thread reads it after the join.
    std::atomic<float> peak { 0.0f };

    std::thread render ([&] {
        // 300 samples are more than three of the prepared sizes (64, 100 and 256) and fewer than
        // 1024, so blocks are played both in pieces and whole while the sizes change.
        juce::AudioBuffer<float> block (2, 300);
        juce::MidiBuffer midi;
        while (! stop)
        {
            block.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 300; i += 37)
                    block.setSample (c, i, 0.5f);

            processor.processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 300; ++i)
                {
                    const auto sample = block.getSample (c, i);
                    // Tested before the peak, because a NaN compares false with `>` and would
                    // leave no trace there.
                    if (! std::isfinite (sample))
                        allFinite = false;
                    else if (std::abs (sample) > peak)
                        peak = std::abs (sample);
                }

            ++blocks;
        }
    });

    // Preparations go on until the render thread has played many blocks across them.
    const int blockSizes[] = { 64, 256, 100, 1024 };
    // At least eight rounds, and more until 400 blocks have been played, so a slow start of the
    // render thread cannot end the test early.
    for (int round = 0; round < 8 || blocks < 400; ++round)
    {
        // Rates repeat every 3 rounds, block sizes every 4 and releases every 5, so the
        // combinations keep shifting and a release is followed by different settings.
        processor.prepareToPlay (round % 3 == 0 ? 44100.0 : rate, blockSizes[round % 4]);
        if (round % 5 == 4)
            processor.releaseResources();
        std::this_thread::yield();
    }

    // The flag has to be set before join(), or the render loop would never end. The join comes
    // before the checks and before the locals captured by reference go away.
    stop = true;
    render.join();
    EXPECT_TRUE (allFinite);
    EXPECT_LT (peak.load(), peakBound);
}
