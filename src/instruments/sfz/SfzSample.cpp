#include "instruments/sfz/SfzSample.h"

#include "model/UserFile.h"
#include "model/WavChunkCheck.h"

#include <algorithm>
#include <cmath>

namespace sfzero
{
namespace
{
/** Formats that store their frames uncompressed, so that the file's size bounds their count. */
bool storesUncompressedFrames (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}

int64_t metadataFrame (const juce::AudioFormatReader& reader, const char* key)
{
    return reader.metadataValues.getValue (key, "0").getLargeIntValue();
}
} // namespace

Sample::Sample (const juce::File& sampleFile)
    : file (sampleFile)
{
}

Sample::~Sample() = default;

int64_t Sample::getNumValues() const noexcept
{
    return buffer != nullptr ? (int64_t) buffer->getNumChannels() * buffer->getNumSamples() : 0;
}

juce::String Sample::load (juce::AudioFormatManager& formats, int64_t maxValues)
{
    if (file.isDirectory())
        return "it is a folder";

    if (! file.exists() && ! file.isSymbolicLink())
        return "the file does not exist";

    // A pipe or a device in a sample's place would hold the reader for ever.
    if (auto problem = UserFile::findProblem (file); problem.isNotEmpty())
        return problem;

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        juce::String problem;
        auto stream = UserFile::openStream (file, problem);
        if (stream == nullptr)
            return problem;

        // JUCE's WAV reader believes every chunk's header: one it cannot survive is refused first,
        // and the chunks it would parse as XML are hidden from it.
        std::unique_ptr<juce::InputStream> input = std::move (stream);

        if (dynamic_cast<juce::WavAudioFormat*> (format) != nullptr)
        {
            auto chunks = juce::Result::ok();
            input = WavChunkCheck::prepare (std::move (input), chunks);

            if (chunks.failed())
                return chunks.getErrorMessage();
        }

        // The format takes the stream over and deletes it when it makes no reader.
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (input.release(), true));
        if (reader != nullptr)
            return loadFrom (*reader, maxValues);
    }

    return file.existsAsFile() ? "not an audio file that can be read" : "the file does not exist";
}

juce::String Sample::loadFrom (juce::AudioFormatReader& reader, int64_t maxValues)
{
    const int64_t length = reader.lengthInSamples;

    if (reader.numChannels < 1)
        return "it has no audio channels";

    if (length < 1)
        return "it holds no frames";

    if (length > maxFrames)
        return "its header claims " + juce::String (length) + " frames; a sample holds at most "
               + juce::String (maxFrames);

    if (storesUncompressedFrames (reader))
    {
        const auto bytesPerFrame = (int64_t) reader.numChannels * std::max (1u, reader.bitsPerSample / 8);
        if (length * bytesPerFrame > file.getSize())
            return "its header claims " + juce::String (length) + " frames, more than the file holds (cut short?)";
    }

    if (! std::isfinite (reader.sampleRate) || reader.sampleRate < minRate || reader.sampleRate > maxRate)
        return "its sample rate " + juce::String (reader.sampleRate) + " Hz is not between "
               + juce::String ((int) minRate) + " and " + juce::String ((int) maxRate) + " Hz";

    const int channels = std::min ((int) reader.numChannels, maxChannels);
    const int frames = (int) length + paddingFrames;

    if ((int64_t) channels * frames > maxValues)
        return "the bank's samples would take more than "
               + juce::String ((juce::int64) (maxValues * (int64_t) sizeof (float) / (1024 * 1024))) + " MB left";
    auto samples = std::make_unique<juce::AudioBuffer<float>> (channels, frames);
    samples->clear();

    if (! reader.read (samples->getArrayOfWritePointers(), channels, 0, (int) length))
        return "its frames could not be read";

    for (int c = 0; c < channels; ++c)
    {
        const float* data = samples->getReadPointer (c);
        if (! std::all_of (data, data + length, [] (float x) { return std::isfinite (x); }))
            return "it holds values that are not numbers (NaN or infinity)";
    }

    buffer = std::move (samples);
    sampleRate = reader.sampleRate;
    sampleLength = length;

    if (reader.metadataValues.getValue ("NumSampleLoops", "0").getIntValue() > 0)
    {
        const auto first = metadataFrame (reader, "Loop0Start");
        const auto last = std::min<int64_t> (metadataFrame (reader, "Loop0End"), length - 1);

        if (first >= 0 && first < last)
        {
            loopStart = first;
            loopEnd = last;
        }
    }

    return {};
}
} // namespace sfzero
