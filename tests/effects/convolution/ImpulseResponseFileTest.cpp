// Reading impulse responses: good files of every kind the reader takes, and bad ones (empty, too
// long, rates out of range, cut short, not numbers, not audio), each refused with a message that
// leaves the caller's response and rate as they were.

#include "effects/convolution/ImpulseResponseFile.h"
#include "effects/convolution/ImpulseResponseLimits.h"
#include "effects/convolution/WavBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>

#include <limits>

namespace
{
// For a refused file the last three fields stay at zero and are not looked at.
struct FileCase
{
    const char* description;
    const char* fileName;
    std::vector<uint8_t> bytes;
    const char* refusal; // a part of the message; null for a file that must be read
    int channels = 0;
    int frames = 0;
    int rate = 0;
};

// Repeats seven levels from -0.5 to 0.5, well inside full scale so that integer formats do not
// clip them. Neighbouring samples always differ, which exposes a shift by one frame or one
// channel.
std::vector<float> ramp (int count)
{
    std::vector<float> samples ((size_t) count);
    for (int i = 0; i < count; ++i)
        samples[(size_t) i] = 0.5f * (float) ((i % 7) - 3) / 3.0f;
    return samples;
}

std::vector<FileCase> fileCases()
{
    using namespace wav_bytes;
    // Integer samples cannot hold these two values, so the cases that use them are written as
    // float32.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const std::string text = "This is not a sound.\n";

    // The counts given to ramp are interleaved samples: 8 * 100 makes 100 frames of eight
    // channels. The huge file holds just 64 samples, yet must be refused for its claimed length
    // and not for being cut short. The truncated one holds 200 16-bit samples, or 400 bytes,
    // against an announced 4 * 1000. The two high rates bracket the upper limit: 384000 Hz is
    // read, 768000 Hz is not. The last case has sound bytes and fails by its extension alone.
    return {
        { "an empty file", "empty.wav", {}, "is not an audio file" },
        { "one sample", "one.wav", make ({ SampleFormat::pcm16, 1, 48000, { 0.5f } }), nullptr, 1, 1, 48000 },
        { "eight channels (two are read)", "eight.wav", make ({ SampleFormat::pcm16, 8, 44100, ramp (8 * 100) }),
          nullptr, 2, 100, 44100 },
        { "a NaN sample", "nan.wav", make ({ SampleFormat::float32, 1, 48000, { 0.5f, nan, 0.25f } }), "not numbers" },
        { "an infinite sample", "inf.wav", make ({ SampleFormat::float32, 2, 48000, { 0.5f, 0.1f, -infinity, 0.2f } }),
          "not numbers" },
        { "a header claiming 2^31 frames", "huge.wav",
          make ({ SampleFormat::pcm8, 1, 48000, ramp (64), (int64_t) 1 << 31 }), "too long" },
        { "a rate of 500 Hz", "slow.wav", make ({ SampleFormat::pcm16, 1, 500, ramp (100) }), "sample rate" },
        { "a rate of 384 kHz", "fast.wav", make ({ SampleFormat::pcm16, 1, 384000, ramp (100) }), nullptr, 1, 100,
          384000 },
        { "a rate of 768 kHz", "faster.wav", make ({ SampleFormat::pcm16, 1, 768000, ramp (100) }), "sample rate" },
        { "a truncated data chunk", "cut.wav", make ({ SampleFormat::pcm16, 2, 48000, ramp (200), 4 * 1000 }),
          "cut short" },
        { "a text file named .wav", "text.wav", std::vector<uint8_t> (text.begin(), text.end()),
          "is not an audio file" },
        { "a good file with a name no format claims", "response.txt",
          make ({ SampleFormat::pcm16, 1, 48000, ramp (100) }), "is not an audio file" },
    };
}
} // namespace

TEST (ImpulseResponseFile, FilesAreReadOrRefusedWithAReason)
{
    for (const auto& c : fileCases())
    {
        SCOPED_TRACE (c.description);

        // No case yields three channels, seven frames or a rate of 12345, so a change by a refused
        // read would show. The marker sits in the very last sample, where a resize or a clear
        // would lose it.
        juce::AudioBuffer<float> buffer (3, 7);
        buffer.clear();
        buffer.setSample (2, 6, 42.0f);
        int rate = 12345;

        const auto message = readImpulseResponseData (c.bytes.data(), c.bytes.size(), c.fileName, buffer, rate);

        if (c.refusal != nullptr)
        {
            // A refusal has to give both the reason and the file's name.
            EXPECT_TRUE (message.contains (c.refusal)) << message;
            EXPECT_TRUE (message.contains (c.fileName)) << message;
            EXPECT_EQ (buffer.getNumChannels(), 3);
            EXPECT_EQ (buffer.getNumSamples(), 7);
            EXPECT_EQ (buffer.getSample (2, 6), 42.0f);
            EXPECT_EQ (rate, 12345);
        }
        else
        {
            // An empty message is the sign of success, and the buffer must then have taken the
            // file's shape in place of its own.
            EXPECT_TRUE (message.isEmpty()) << message;
            EXPECT_EQ (buffer.getNumChannels(), c.channels);
            EXPECT_EQ (buffer.getNumSamples(), c.frames);
            EXPECT_EQ (rate, c.rate);
        }
    }
}

TEST (ImpulseResponseFile, TheFirstChannelsKeepTheirSamples)
{
    const auto samples = ramp (8 * 100);
    // Float samples come back bit for bit, which allows the exact comparison below; 16-bit ones
    // would be rounded.
    const auto bytes = wav_bytes::make ({ wav_bytes::SampleFormat::float32, 8, 48000, samples });

    juce::AudioBuffer<float> buffer;
    int rate = 0;
    ASSERT_TRUE (readImpulseResponseData (bytes.data(), bytes.size(), "eight.wav", buffer, rate).isEmpty());

    for (int frame = 0; frame < 100; ++frame)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (buffer.getSample (channel, frame), samples[(size_t) (8 * frame + channel)]);
}

TEST (ImpulseResponseFile, CompressedAndOtherContainersAreRead)
{
    const juce::String names[] = { "response.flac", "response.aiff", "response.ogg" };
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::AudioBuffer<float> source (2, 2000);
    for (int i = 0; i < 2000; ++i)
    {
        source.setSample (0, i, 0.5f * std::sin (0.01f * (float) i));
        source.setSample (1, i, 0.25f * std::cos (0.02f * (float) i));
    }

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        // Gives the part after the last dot, "flac" for the first name. The format found belongs
        // to the manager, so it is not deleted here.
        auto* format = formats.findFormatForFileExtension (name.fromLastOccurrenceOf (".", false, false));
        ASSERT_NE (format, nullptr);

        juce::MemoryBlock block;
        {
            // The writer takes over the stream and deletes it. Both must be gone before the block
            // is read, because the encoder finishes its output and the stream trims the block to
            // its final size only on destruction; the inner scope sees to that.
            auto* stream = new juce::MemoryOutputStream (block, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (stream, 44100.0, 2, 16, {}, format->getQualityOptions().size() - 1));
            ASSERT_NE (writer, nullptr);
            writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples());
        }

        juce::AudioBuffer<float> buffer;
        int rate = 0;
        const auto message = readImpulseResponseData (block.getData(), block.getSize(), name, buffer, rate);
        EXPECT_TRUE (message.isEmpty()) << message;
        EXPECT_EQ (rate, 44100);
        EXPECT_EQ (buffer.getNumChannels(), 2);
        // A codec that works in packets may return some padding after the last sample, so the
        // length is a lower bound. Samples are not compared, since Ogg Vorbis is lossy.
        EXPECT_GE (buffer.getNumSamples(), 2000);
    }
}

TEST (ImpulseResponseFile, ReadsFromDiskAndNamesAMissingFile)
{
    const auto bytes = wav_bytes::make ({ wav_bytes::SampleFormat::pcm16, 2, 96000, ramp (2 * 300) });
    // This only picks an unused path; the file comes into being with replaceWithData.
    const auto file = juce::File::createTempFile (".wav");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    juce::AudioBuffer<float> buffer;
    int rate = 0;
    EXPECT_TRUE (readImpulseResponseFile (file, buffer, rate).isEmpty());
    EXPECT_EQ (rate, 96000);
    EXPECT_EQ (buffer.getNumSamples(), 300);

    // Deleting the file tidies up and also sets up the missing-file case, in which the 300 frames
    // read before must survive.
    file.deleteFile();
    const auto message = readImpulseResponseFile (file, buffer, rate);
    EXPECT_TRUE (message.contains ("does not exist")) << message;
    EXPECT_EQ (buffer.getNumSamples(), 300);
}

TEST (ImpulseResponseFile, AWavChunkTheReaderWouldBelieveIsRefusedFirst)
{
    // A valid response followed by a cue chunk announcing megabytes the file does not hold: JUCE's
    // reader would list cue points for a minute.
    auto bytes = wav_bytes::make ({ wav_bytes::SampleFormat::pcm16, 1, 48000, ramp (64) });
    wav_bytes::putTag (bytes, "cue ");
    // The chunk's size field promises 8000000 bytes, but only the four bytes of the next line
    // follow.
    wav_bytes::put32 (bytes, 8000000);
    wav_bytes::put32 (bytes, 0);
    // The RIFF size at byte 4 counts everything after the first eight bytes. It is renewed after
    // the chunk is added so that the chunk lies inside the RIFF form; with the old size a reader
    // could stop before reaching it. The copy stores the number in the machine's byte order, which
    // matches the format on little-endian machines.
    const auto riffSize = (uint32_t) bytes.size() - 8;
    std::memcpy (bytes.data() + 4, &riffSize, 4);

    juce::AudioBuffer<float> buffer (1, 3);
    int rate = 123;
    const auto message = readImpulseResponseData (bytes.data(), bytes.size(), "cued.wav", buffer, rate);
    EXPECT_TRUE (message.contains ("cued.wav")) << message;
    EXPECT_TRUE (message.contains ("cue")) << message;
    EXPECT_EQ (buffer.getNumSamples(), 3);
    EXPECT_EQ (rate, 123);
}
