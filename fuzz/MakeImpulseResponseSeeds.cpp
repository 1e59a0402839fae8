// Writes the seed corpus of the impulse-response fuzz target: small files of every format the
// reader takes, good and broken, each behind the byte that chooses its file name (0 WAV, 1 AIFF,
// 2 FLAC, 3 Ogg Vorbis; see ImpulseResponseFuzz.cpp).
//
//   make-impulse-response-seeds <folder>

#include "effects/convolution/WavBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
// The values are written into the seeds as they stand, so changing one changes what existing seeds
// mean. The one-byte underlying type lets an enumerator pass as the nameByte argument without a
// cast.
enum NameByte : uint8_t
{
    wav = 0,
    aiff = 1,
    flac = 2,
    ogg = 3
};

// Starts the block with the name byte and appends the contents, so the format's own data begins at
// offset 1 of the seed. An existing seed of the same name is replaced, which lets the tool run
// again over the same folder.
void writeSeed (const juce::File& folder, const juce::String& name, uint8_t nameByte, const void* data, size_t size)
{
    juce::MemoryBlock block (&nameByte, 1);
    block.append (data, size);
    folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}

void writeWav (const juce::File& folder, const juce::String& name, const wav_bytes::Description& description)
{
    const auto bytes = wav_bytes::make (description);
    writeSeed (folder, name, wav, bytes.data(), bytes.size());
}

// Encodes 300 samples per channel of a decaying sine as 16-bit audio in memory. Each channel runs
// one sample ahead of the one before, so stereo channels differ.
void writeWithFormat (const juce::File& folder, const juce::String& name, uint8_t nameByte, juce::AudioFormat& format,
                      int channels, double rate)
{
    juce::AudioBuffer<float> samples (channels, 300);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            samples.setSample (c, i, 0.5f * std::exp (-0.02f * (float) i) * std::sin (0.3f * (float) (i + c)));

    juce::MemoryBlock block;
    {
        // The writer owns the stream and must be destroyed before the block is used: only then are
        // the header and the last data complete. Hence the inner scope.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            new juce::MemoryOutputStream (block, false), rate, (unsigned int) channels, 16, {}, 0));
        if (writer == nullptr)
            return;
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }

    writeSeed (folder, name, nameByte, block.getData(), block.getSize());
}

// The count covers all channels together: 2 * 150 gives 150 stereo frames. Signs alternate from a
// negative start: -0.8, then about 0.792.
std::vector<float> decay (int count)
{
    std::vector<float> samples ((size_t) count);
    for (int i = 0; i < count; ++i)
        samples[(size_t) i] = 0.8f * std::exp (-0.01f * (float) i) * ((i % 2) != 0 ? 1.0f : -1.0f);
    return samples;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make-impulse-response-seeds <folder>\n");
        return 2;
    }

    // An absolute argument is taken as it is, a relative one from the working directory.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    using wav_bytes::SampleFormat;
    writeWav (folder, "wav-pcm16-mono", { SampleFormat::pcm16, 1, 48000, decay (200) });
    writeWav (folder, "wav-float-stereo", { SampleFormat::float32, 2, 44100, decay (2 * 150) });
    writeWav (folder, "wav-pcm8-eight-channels", { SampleFormat::pcm8, 8, 96000, decay (8 * 40) });
    writeWav (folder, "wav-one-sample", { SampleFormat::pcm16, 1, 48000, { 0.5f } });
    // Needs the float format, as integer PCM cannot hold a NaN.
    writeWav (folder, "wav-nan",
              { SampleFormat::float32, 1, 48000, { 0.5f, std::numeric_limits<float>::quiet_NaN() } });
    // Only 32 samples stand behind the claim. The cast comes before the shift because 2^31 does
    // not fit an int.
    writeWav (folder, "wav-claims-2^31-frames", { SampleFormat::pcm8, 1, 48000, decay (32), (int64_t) 1 << 31 });
    writeWav (folder, "wav-500-hz", { SampleFormat::pcm16, 1, 500, decay (50) });
    writeWav (folder, "wav-384-khz", { SampleFormat::pcm16, 1, 384000, decay (50) });
    // 100 samples over two channels are 50 frames, against the 4000 claimed.
    writeWav (folder, "wav-truncated", { SampleFormat::pcm16, 2, 48000, decay (100), 4000 });

    const char text[] = "This is not a sound.\n";
    // Leaves out the literal's terminating zero.
    writeSeed (folder, "text-named-wav", wav, text, sizeof (text) - 1);

    juce::AiffAudioFormat aiffFormat;
    juce::FlacAudioFormat flacFormat;
    juce::OggVorbisAudioFormat oggFormat;
    writeWithFormat (folder, "aiff-stereo", aiff, aiffFormat, 2, 44100.0);
    writeWithFormat (folder, "flac-mono", flac, flacFormat, 1, 48000.0);
    writeWithFormat (folder, "ogg-stereo", ogg, oggFormat, 2, 44100.0);
    return 0;
}
