#include "RecordingLength.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace
{
constexpr const char* wavFormatName = "WAV file";   // JUCE's WavAudioFormat
constexpr const char* flacFormatName = "FLAC file"; // JUCE's FlacAudioFormat

constexpr int wavSampleSizes[] = { 8, 16, 24, 32 }; // the bits JUCE's WAV reader decodes
constexpr int maxFlacBits = 32;

/** A rate in whole hertz, as the header holds it (not in scientific notation). */
juce::String describeWholeNumber (double value)
{
    constexpr double largestWritten = 1.0e15;
    return std::isfinite (value) && std::abs (value) < largestWritten
               ? juce::String ((juce::int64) std::llround (value))
               : juce::String (value);
}

juce::uint32 chunkName (const char* name) noexcept
{
    return juce::ByteOrder::littleEndianInt (name);
}

/** Where the sample data JUCE's WAV reader reads starts, and the size the header gives it: the
    last "data" chunk in the RIFF (or RF64) chunk list, walked as the reader walks it. */
struct WavData
{
    juce::int64 start = 0;
    juce::uint32 declaredSize = 0;
};

std::optional<WavData> findWavData (juce::InputStream& in)
{
    const auto first = (juce::uint32) in.readInt();
    const bool rf64 = first == chunkName ("RF64");

    if (! rf64 && first != chunkName ("RIFF"))
        return std::nullopt;

    const auto riffSize = (juce::uint32) in.readInt();
    const auto end = rf64 ? in.getTotalLength() : (juce::int64) riffSize + in.getPosition();

    if ((juce::uint32) in.readInt() != chunkName ("WAVE"))
        return std::nullopt;

    std::optional<WavData> data;

    while (in.getPosition() < end && ! in.isExhausted())
    {
        const auto type = (juce::uint32) in.readInt();
        const auto size = (juce::uint32) in.readInt();
        const auto start = in.getPosition();

        if (type == chunkName ("data"))
            data = WavData { start, size };

        if (! in.setPosition (start + (juce::int64) size + (size & 1)))
            break;
    }

    return data;
}

/** Samples of a FLAC stream that its frames decode to, and what its STREAMINFO says. */
struct FlacCount
{
    juce::uint64 decoded = 0;
    juce::uint64 announced = 0;
};

FLAC__StreamDecoderWriteStatus countFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const*, void* count)
{
    static_cast<FlacCount*> (count)->decoded += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void readStreamInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* count)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<FlacCount*> (count)->announced = metadata->data.stream_info.total_samples;
}

void ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*)
{
}

FlacCount countFlacSamples (const juce::File& file)
{
    FlacCount count;
    auto* decoder = FLAC__stream_decoder_new();

    if (decoder == nullptr)
        return count;

    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), countFrame, readStreamInfo,
                                        ignoreError, &count)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        // Frames are counted until the stream ends or can no longer be decoded.
        while (FLAC__stream_decoder_get_state (decoder) < FLAC__STREAM_DECODER_END_OF_STREAM)
            if (! FLAC__stream_decoder_process_single (decoder))
                break;

        FLAC__stream_decoder_finish (decoder);
    }

    FLAC__stream_decoder_delete (decoder);
    return count;
}
} // namespace

juce::Result RecordingLength::checkHeader (const juce::AudioFormatReader& reader, bool isWav)
{
    const auto channels = (int) reader.numChannels;
    const auto bits = (int) reader.bitsPerSample;

    if (channels < 1 || channels > maxChannels)
        return juce::Result::fail ("its header gives it " + juce::String (channels) + " channels (at most "
                                   + juce::String (maxChannels) + " are read)");

    if (! std::isfinite (reader.sampleRate) || reader.sampleRate < minRate || reader.sampleRate > maxRate)
        return juce::Result::fail ("its header gives it a sample rate of " + describeWholeNumber (reader.sampleRate)
                                   + " Hz, which no recording has");

    const bool sizeKnown =
        isWav ? std::find (std::begin (wavSampleSizes), std::end (wavSampleSizes), bits) != std::end (wavSampleSizes)
              : bits >= 1 && bits <= maxFlacBits;

    if (! sizeKnown)
        return juce::Result::fail ("its header gives it samples of " + juce::String (bits)
                                   + " bits, which are not read");

    return juce::Result::ok();
}

void RecordingLength::measureWav (const juce::AudioFormatReader& reader, const juce::File& file, Measure& result)
{
    result.announced = reader.lengthInSamples;
    result.samples = 0;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return;

    const auto data = findWavData (in);
    const auto bytesPerFrame = (juce::int64) reader.numChannels * reader.bitsPerSample / 8;

    if (! data.has_value() || bytesPerFrame < 1)
        return;

    const auto held = juce::jmax ((juce::int64) 0, (in.getTotalLength() - data->start) / bytesPerFrame);
    const bool placeholder = std::find (std::begin (streamingSizes), std::end (streamingSizes), data->declaredSize)
                             != std::end (streamingSizes);

    result.samples = juce::jmin (held, reader.lengthInSamples);
    result.cutShort = held < reader.lengthInSamples && ! placeholder;

    if (placeholder)
        result.announced = 0;
}

void RecordingLength::measureFlac (const juce::AudioFormatReader& reader, const juce::File& file, Measure& result)
{
    const auto count = countFlacSamples (file);
    const auto decoded =
        (juce::int64) juce::jmin (count.decoded, (juce::uint64) std::numeric_limits<juce::int64>::max());

    result.announced =
        (juce::int64) juce::jmin (count.announced, (juce::uint64) std::numeric_limits<juce::int64>::max());
    result.samples = juce::jmin (decoded, reader.lengthInSamples);
    result.cutShort = result.announced > 0 && decoded < result.announced;
}

juce::Result RecordingLength::measure (const juce::AudioFormatReader& reader, const juce::File& file, Measure& result)
{
    result = {};
    const auto format = reader.getFormatName();
    const bool isWav = format == wavFormatName;

    if (const auto header = checkHeader (reader, isWav); header.failed())
        return header;

    if (isWav)
    {
        measureWav (reader, file, result);
    }
    else if (format == flacFormatName)
    {
        measureFlac (reader, file, result);
    }
    else
    {
        result.samples = reader.lengthInSamples;
        result.announced = reader.lengthInSamples;
    }

    return juce::Result::ok();
}
