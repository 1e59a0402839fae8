#include "effects/convolution/ImpulseResponseFile.h"
#include "effects/convolution/ImpulseResponseLimits.h"
#include "model/WavChunkCheck.h"
#include "platform/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace
{
using StreamOpener = std::function<std::unique_ptr<juce::InputStream>()>;

/** Formats whose data the file holds uncompressed, so that its size bounds the sample count. */
bool holdsUncompressedData (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}

juce::String refusal (const juce::String& fileName, const juce::String& reason)
{
    return "The impulse response \"" + fileName + "\" " + reason;
}

juce::String readFromReader (juce::AudioFormatReader& reader, const juce::String& fileName, juce::int64 totalBytes,
                             juce::AudioBuffer<float>& buffer, int& sampleRate)
{
    if (reader.numChannels < 1)
        return refusal (fileName, "has no audio channels.");

    if (reader.lengthInSamples < 1)
        return refusal (fileName, "holds no samples.");

    if (reader.lengthInSamples > maxResponseSamples)
        return refusal (fileName, "is too long (" + juce::String (reader.lengthInSamples)
                                      + " samples); the longest response is " + juce::String (maxResponseSamples)
                                      + " samples.");

    const double rate = std::floor (reader.sampleRate + 0.5);

    if (! std::isfinite (rate) || rate < minResponseRate || rate > maxResponseRate)
        return refusal (fileName, "has a sample rate of " + juce::String (reader.sampleRate)
                                      + " Hz; responses must lie between " + juce::String (minResponseRate) + " and "
                                      + juce::String (maxResponseRate) + " Hz.");

    const auto length = (int) reader.lengthInSamples;

    if (holdsUncompressedData (reader))
    {
        const auto bytesNeeded = (double) length * reader.numChannels * std::max (1u, reader.bitsPerSample / 8);
        if (bytesNeeded > (double) totalBytes)
            return refusal (fileName, "ends before its audio data does (the file is cut short).");
    }

    const int channels = std::min ((int) reader.numChannels, maxResponseChannels);
    juce::AudioBuffer<float> samples (channels, length);

    if (! reader.read (samples.getArrayOfWritePointers(), channels, 0, length))
        return refusal (fileName, "could not be read.");

    for (int channel = 0; channel < channels; ++channel)
    {
        const float* data = samples.getReadPointer (channel);
        if (! std::all_of (data, data + length, [] (float x) { return std::isfinite (x); }))
            return refusal (fileName, "holds samples that are not numbers (NaN or infinity).");
    }

    buffer = std::move (samples);
    sampleRate = (int) rate;
    return {};
}

juce::String readResponse (const juce::String& fileName, juce::int64 totalBytes, const StreamOpener& openStream,
                           juce::AudioBuffer<float>& buffer, int& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto extension = fileName.fromLastOccurrenceOf (".", true, false);

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (extension.isEmpty() || ! format->getFileExtensions().contains (extension, true))
            continue;

        auto stream = openStream();
        if (stream == nullptr)
            continue;

        // JUCE's WAV reader believes every chunk's header: one it cannot survive is refused first,
        // and the chunks it would parse as XML are hidden from it.
        if (dynamic_cast<juce::WavAudioFormat*> (format) != nullptr)
        {
            auto chunks = juce::Result::ok();
            stream = WavChunkCheck::prepare (std::move (stream), chunks);

            if (chunks.failed())
                return refusal (fileName, "cannot be read: " + chunks.getErrorMessage());
        }

        // The format takes the stream over, and deletes it when it makes no reader.
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
        if (reader == nullptr)
            continue;

        return readFromReader (*reader, fileName, totalBytes, buffer, sampleRate);
    }

    return refusal (fileName, "is not an audio file that can be read (WAV, AIFF, FLAC or Ogg Vorbis).");
}
} // namespace

juce::String readImpulseResponseFile (const juce::File& file, juce::AudioBuffer<float>& buffer, int& sampleRate)
{
    if (! file.exists())
        return refusal (file.getFullPathName(), "does not exist.");

    if (! isRegularFile (file))
        return refusal (file.getFullPathName(), "is not a regular file.");

    return readResponse (
        file.getFileName(), file.getSize(),
        [&file]() -> std::unique_ptr<juce::InputStream> {
            auto stream = std::make_unique<juce::FileInputStream> (file);
            if (stream->failedToOpen())
                return nullptr;
            return stream;
        },
        buffer, sampleRate);
}

juce::String readImpulseResponseData (const void* data, std::size_t numBytes, const juce::String& fileName,
                                      juce::AudioBuffer<float>& buffer, int& sampleRate)
{
    return readResponse (
        fileName, (juce::int64) numBytes,
        [data, numBytes]() -> std::unique_ptr<juce::InputStream> {
            return std::make_unique<juce::MemoryInputStream> (data, numBytes, false);
        },
        buffer, sampleRate);
}
