#include "InputRecording.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
/** Longest recording read, in samples per channel after resampling: a buffer's length is an
        int, and an hour at 192 kHz stays well inside it. */
constexpr juce::int64 maxSamples = (juce::int64) std::numeric_limits<int>::max() / 2;
} // namespace

juce::Result InputRecording::load (const juce::File& file, double requestedRate)
{
    const auto name = file.getFullPathName();

    if (file.isDirectory())
        return juce::Result::fail (name + " is a folder, not a recording");

    if (! file.existsAsFile())
        return juce::Result::fail (name + " does not exist");

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return juce::Result::fail (name + " is not a WAV or FLAC recording that can be read");

    if (reader->lengthInSamples < 1 || reader->numChannels < 1)
        return juce::Result::fail (name + " holds no samples");

    if (reader->sampleRate < 1.0)
        return juce::Result::fail (name + " has no valid sample rate");

    const double rate = requestedRate > 0.0 ? requestedRate : reader->sampleRate;
    const auto hostLength = (juce::int64) std::ceil ((double) reader->lengthInSamples * rate / reader->sampleRate);

    if (reader->lengthInSamples > maxSamples || hostLength > maxSamples)
        return juce::Result::fail (name + " is too long to render in one piece");

    formatName = reader->getFormatName();
    fileRate = reader->sampleRate;
    fileChannels = (int) reader->numChannels;

    const int length = (int) reader->lengthInSamples;
    samples.setSize (hostChannels, length);
    samples.clear();

    // The reader copies a mono file's channel into both.
    if (! reader->read (&samples, 0, length, 0, true, true))
        return juce::Result::fail (name + " could not be read to its end");

    hostRate = fileRate;

    if (std::abs (rate - fileRate) > 1.0e-9)
        resampleTo (rate);

    return juce::Result::ok();
}

double InputRecording::getLengthSeconds() const noexcept
{
    return hostRate > 0.0 ? (double) samples.getNumSamples() / hostRate : 0.0;
}

void InputRecording::resampleTo (double rate)
{
    // A windowed-sinc interpolator per channel. Its output lags by its latency (in input samples,
    // scaled by the ratio), which is dropped so that the recording starts where it did; past the
    // input's end it reads silence.
    const double ratio = fileRate / rate;
    const int inputLength = samples.getNumSamples();
    const int outputLength = (int) std::ceil ((double) inputLength / ratio);
    const int latency = (int) std::lround (juce::WindowedSincInterpolator::getBaseLatency() / ratio);

    juce::AudioBuffer<float> resampled (hostChannels, outputLength);
    juce::HeapBlock<float> scratch ((size_t) (outputLength + latency));

    for (int channel = 0; channel < hostChannels; ++channel)
    {
        juce::WindowedSincInterpolator interpolator;
        interpolator.process (ratio, samples.getReadPointer (channel), scratch.get(), outputLength + latency,
                              inputLength, 0);
        resampled.copyFrom (channel, 0, scratch.get() + latency, outputLength);
    }

    samples = std::move (resampled);
    hostRate = rate;
}
