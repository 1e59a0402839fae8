#pragma once

// What the sound tests of the effects compare with: the example recording as samples (channel 1
// of examples/bass-line.flac, 44.1 kHz), read once and shared by the suites of a process, and the
// residual of an output against its stored reference (the difference's energy over the
// reference's, in decibels). Message thread or the test's own thread.

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace fixtures
{
/** Channel 1 of the example recording; empty when it cannot be read. */
inline const std::vector<float>& exampleRecordingSamples()
{
    static const std::vector<float> samples = [] {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (juce::File (PELVANORE_SOURCE_DIR).getChildFile ("examples/bass-line.flac")));
        std::vector<float> result;

        if (reader != nullptr)
        {
            juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
            result.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        }
        return result;
    }();
    return samples;
}

/** Accumulates the energies of a difference and of its reference, sample by sample. */
struct Residual
{
    double difference = 0.0;
    double reference = 0.0;

    void add (double output, double expected)
    {
        difference += (output - expected) * (output - expected);
        reference += expected * expected;
    }

    /** The difference's energy over the reference's, in dB (-3000 dB when they are equal). */
    double decibels() const { return 10.0 * std::log10 (std::max (difference, 1e-300) / std::max (reference, 1e-300)); }
};

/** The residual of output[0 .. count) against reference[0 .. count), in dB. */
inline double residualDecibels (const float* output, const float* reference, std::size_t count)
{
    Residual residual;
    for (std::size_t i = 0; i < count; ++i)
        residual.add (output[i], reference[i]);
    return residual.decibels();
}
} // namespace fixtures
