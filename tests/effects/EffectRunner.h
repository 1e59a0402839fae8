#pragma once

// Runs a built-in effect over a stereo signal as the rack does: prepared at a rate for the
// player's largest block, then fed through its process wrapper in host blocks of a given length.
// Shared by the delay-line effects' tests.

#include "effects/Effect.h"
#include "model/TarvexFrame.h"

#include <algorithm>
#include <vector>

namespace effect_tests
{
/** Two channels of samples. */
struct Stereo
{
    std::vector<float> left, right;

    Stereo() = default;
    Stereo (std::vector<float> l, std::vector<float> r)
        : left (std::move (l)),
          right (std::move (r))
    {
    }

    size_t size() const { return left.size(); }
};

/** The same samples on both channels. */
inline Stereo bothChannels (const std::vector<float>& samples)
{
    return { samples, samples };
}

/** An impulse of `height` at `at` in `length` samples of silence. */
inline std::vector<float> impulse (size_t length, size_t at = 0, float height = 1.0f)
{
    std::vector<float> samples (length, 0.0f);
    samples[at] = height;
    return samples;
}

/** Processes the signal through the effect's wrapper in blocks of blockLength samples. The
    effect must be prepared already. */
inline Stereo runBlocks (VSTHostProcessor& effect, const Stereo& input, int blockLength, int sampleRate)
{
    Stereo output { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    TarvexFrame frame;
    juce::AudioBuffer<float> buffer (2, blockLength);

    for (size_t start = 0; start < input.size(); start += (size_t) blockLength)
    {
        const int n = (int) std::min ((size_t) blockLength, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, input.left.data() + start, n);
        buffer.copyFrom (1, 0, input.right.data() + start, n);

        effect.processWrapper (buffer, buffer, 0, sampleRate, &frame);

        std::copy_n (buffer.getReadPointer (0), n, output.left.begin() + (long) start);
        std::copy_n (buffer.getReadPointer (1), n, output.right.begin() + (long) start);
    }

    return output;
}

/** Prepares the effect as the slot loader does, then runs the signal through it. */
inline Stereo prepareAndRun (VSTHostProcessor& effect, const Stereo& input, int blockLength, int sampleRate)
{
    effect.prepare (sampleRate, 2047);
    return runBlocks (effect, input, blockLength, sampleRate);
}

/** A state block of 32-bit floats. */
inline juce::MemoryBlock floatBlock (std::initializer_list<float> values)
{
    juce::MemoryBlock block;
    for (float v : values)
        block.append (&v, sizeof (v));
    return block;
}
} // namespace effect_tests
