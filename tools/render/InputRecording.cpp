#include "InputRecording.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
/** Longest recording read, in samples per channel after resampling: a buffer's length is an
        int, and an hour at 192 kHz stays well inside it. */
constexpr juce::int64 maxSamples = (juce::int64) std::numeric_limits<int>::max() / 2;
} // namespace

juce::Result InputRecording::load (const juce::File& file, double requestedRate, int channel)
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

    if (channel > (int) reader->numChannels)
        return juce::Result::fail (name + " has " + juce::String (reader->numChannels)
                                   + (reader->numChannels == 1 ? " channel" : " channels") + ", no channel "
                                   + juce::String (channel));

    formatName = reader->getFormatName();
    fileRate = reader->sampleRate;
    fileChannels = (int) reader->numChannels;

    const int length = (int) reader->lengthInSamples;
    samples.setSize (hostChannels, length);
    samples.clear();

    bool read = false;

    if (channel > 0)
    {
        // Only the chosen channel is read (the reader skips the others), then fed to both inputs.
        std::vector<float*> destinations ((size_t) reader->numChannels, nullptr);
        destinations[(size_t) channel - 1] = samples.getWritePointer (0);
        read = reader->read (destinations.data(), (int) reader->numChannels, 0, length);
        samples.copyFrom (1, 0, samples, 0, 0, length);
    }
    else
    {
        // The reader copies a mono file's channel into both.
        read = reader->read (&samples, 0, length, 0, true, true);
    }

    if (! read)
        return juce::Result::fail (name + " could not be read to its end");

    checkSilence (*reader, channel, file.getFileName());

    hostRate = fileRate;

    if (std::abs (rate - fileRate) > 1.0e-9)
        resampleTo (rate);

    return juce::Result::ok();
}

void InputRecording::checkSilence (juce::AudioFormatReader& reader, int channel, const juce::String& name)
{
    silenceWarning.clear();

    const int numChannels = (int) reader.numChannels;

    if (numChannels < 2)
        return;

    std::vector<juce::Range<float>> levels ((size_t) numChannels);
    reader.readMaxLevels (0, reader.lengthInSamples, levels.data(), numChannels);

    const auto sounds = [&levels] (int index) {
        return levels[(size_t) index].getStart() != 0.0f || levels[(size_t) index].getEnd() != 0.0f;
    };

    const int first = channel > 0 ? channel - 1 : 0;
    const int last = channel > 0 ? channel - 1 : juce::jmin (numChannels, hostChannels) - 1;

    for (int c = first; c <= last; ++c)
        if (sounds (c))
            return;

    for (int c = 0; c < numChannels; ++c)
    {
        if (c >= first && c <= last)
            continue;

        if (sounds (c))
        {
            const auto played = first == last
                                    ? "channel " + juce::String (first + 1)
                                    : "channels " + juce::String (first + 1) + " and " + juce::String (last + 1);
            silenceWarning = played + " of " + name + (first == last ? " is" : " are") + " silent, but channel "
                             + juce::String (c + 1) + " is not: --channel " + juce::String (c + 1) + " plays it";
            return;
        }
    }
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
