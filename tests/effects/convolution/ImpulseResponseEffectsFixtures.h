#pragma once

// Helpers for the cabinet and reverb tests: a WAV response file written with JUCE's writer, a
// stereo buffer of noise, and the effect's output for a block run in pieces of one length.

#include "model/TarvexFrame.h"
#include "model/VSTHostProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace impulse_fixtures
{
/** Writes `response` (any channels) as a 32-bit float WAV file at `rate`. */
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& response, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        file.createOutputStream().release(), rate, (unsigned) response.getNumChannels(), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
}

/** Stereo noise of the given length, reproducible from the seed. */
inline juce::AudioBuffer<float> noise (int length, int seed, float level = 0.5f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

/** The module's output for input, processed in calls of `piece` samples. */
inline juce::AudioBuffer<float> run (VSTHostProcessor& module, const juce::AudioBuffer<float>& input, int piece)
{
    juce::AudioBuffer<float> output (input);
    TarvexFrame frame;
    for (int start = 0; start < output.getNumSamples(); start += piece)
    {
        const int n = std::min (piece, output.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
        module.process (view, &frame);
    }
    return output;
}
} // namespace impulse_fixtures
