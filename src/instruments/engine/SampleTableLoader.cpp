/*
 * Reads one FLAC entry from the embedded zip archive into a 16-bit table, giving an empty vector
 * as soon as a step or a format check fails, so callers never see a partial table.
 */
#include "instruments/engine/SampleTableLoader.h"

#include "instruments/engine/InstrumentSampleArchive.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace SampleTableLoader
{
std::vector<int16_t> load (const char* entry, int rate, int length)
{
    // The stream reads the embedded bytes in place (false: no copy) and the archive deletes it
    // (true). The reader below pulls from the archive, so it must be destroyed first, as the
    // declaration order ensures.
    juce::ZipFile archive (
        new juce::MemoryInputStream (InstrumentSampleArchive::data, InstrumentSampleArchive::size, false), true);
    const auto index = archive.getIndexOfFileName (entry);

    if (index < 0)
        return {};

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (archive.createStreamForEntry (index), true));

    if (reader == nullptr || reader->numChannels != 1 || reader->lengthInSamples != length
        || (int) reader->sampleRate != rate || reader->bitsPerSample != 16)
        return {};

    std::vector<int> decoded ((size_t) length);
    int* channels[] = { decoded.data() };

    if (! reader->read (channels, 1, 0, length, false))
        return {};

    // The reader gives integer samples left-aligned in 32 bits.
    std::vector<int16_t> samples ((size_t) length);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (int16_t) (decoded[i] >> 16);

    return samples;
}
} // namespace SampleTableLoader
