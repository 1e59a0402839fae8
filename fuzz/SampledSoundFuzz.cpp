// libFuzzer target for sampled sounds as sample banks read them and the voice filters play them:
// the sound readers (MonoSound::readSamples, StereoSound::readSamples) over an audio file, then a
// sampler voice playing the sound with the key range, loop and tuning a bank file may give it.
//
// Input: a 16-byte header, then the sound data: an Ogg Vorbis stream (the encoding bank files
// hold) when the header's flag byte says so, else raw interleaved 32-bit floats (any values, NaN
// and infinities included) read by a minimal reader, so that every sample value reaches the
// sound classes. Header bytes: 0-3 read start (int32, may be negative), 4-5 frame count
// (uint16), 6-9 loop end (int32), 10-11 loop start (int16), 12 root key, 13 tune cents (int8),
// 14 the playing frequency's key, 15 flags (bit 0: Ogg Vorbis; bit 1: read as a stereo sound;
// bit 2: a one-channel voice buffer; bit 3: raw data of two channels).
//
// Checked on every input: no memory or undefined-behaviour fault; a sound holds exactly the
// frames asked for and a finite peak; a played block is finite and within the sound's peak.
//
// Build and run with the harness: scripts/fuzz.sh --target sampled-sound [--seconds N].

#include "instruments/samples/MonoSound.h"
#include "instruments/samples/StereoSound.h"
#include "instruments/voices/SamplerTarvexFilter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr std::size_t headerSize = 16;
constexpr int blockSize = 256;
constexpr int blocks = 8;

#define require(condition) requireThat ((condition), #condition)

void requireThat (bool condition, const char* text)
{
    if (! condition)
    {
        std::fprintf (stderr, "failed: %s\n", text);
        std::abort();
    }
}

/** Interleaved native floats as a reader; frames outside the data read as zero. */
class RawFloatReader : public juce::AudioFormatReader
{
public:
    RawFloatReader (const std::uint8_t* bytes, std::size_t size, int channels)
        : AudioFormatReader (nullptr, "raw"),
          data (bytes)
    {
        sampleRate = 44100.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = (unsigned int) channels;
        lengthInSamples = (juce::int64) (size / sizeof (float) / (std::size_t) channels);
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;

            auto* out = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto frame = startSampleInFile + i;
                out[i] = 0.0f;
                if (c < (int) numChannels && frame >= 0 && frame < lengthInSamples)
                    std::memcpy (&out[i], data + ((std::size_t) frame * numChannels + (std::size_t) c) * sizeof (float),
                                 sizeof (float));
            }
        }
        return true;
    }

private:
    const std::uint8_t* data;
};

template <typename T>
T readField (const std::uint8_t* data, std::size_t offset)
{
    T value {};
    std::memcpy (&value, data + offset, sizeof (T));
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < headerSize)
        return 0;

    const auto start = readField<std::int32_t> (data, 0);
    const auto count = (int) readField<std::uint16_t> (data, 4);
    const auto loopEnd = readField<std::int32_t> (data, 6);
    const auto loopStart = (int) readField<std::int16_t> (data, 10);
    const int rootKey = data[12] & 0x7f;
    const int tuneCents = (int) (std::int8_t) data[13];
    const int playedKey = data[14] & 0x7f;
    const int flags = data[15];

    std::unique_ptr<juce::AudioFormatReader> reader;
    if ((flags & 1) != 0)
    {
        juce::OggVorbisAudioFormat ogg;
        reader.reset (
            ogg.createReaderFor (new juce::MemoryInputStream (data + headerSize, size - headerSize, false), true));
    }
    else
    {
        reader = std::make_unique<RawFloatReader> (data + headerSize, size - headerSize, (flags & 8) != 0 ? 2 : 1);
    }

    if (reader == nullptr || reader->numChannels == 0 || reader->numChannels > 8)
        return 0;

    Sampler::Sound::Ptr sound;
    if ((flags & 2) != 0)
    {
        StereoSound::Ptr stereo (new StereoSound());
        stereo->readSamples (*reader, start, count);
        require (stereo->getNumSamples() == count);
        sound = stereo.get();
    }
    else
    {
        MonoSound::Ptr mono (new MonoSound());
        mono->readSamples (*reader, start, count);
        require (mono->getNumSamples() == count);
        sound = mono.get();
    }

    sound->rootKey = rootKey;
    sound->tuneCents = tuneCents;
    sound->lowKey = 0;
    sound->highKey = 127;
    sound->loopStart = loopStart;
    sound->loopEnd = loopEnd;

    SampleBank::Ptr bank (new SampleBank());
    bank->sounds.push_back (sound);
    TarvexFilterContext context;
    context.setSampleBank (0, bank);

    const float peak = sound->getInt16Data() != nullptr ? sound->getPeak() / MonoSound::sampleScale : sound->getPeak();
    require (std::isfinite (peak));
    const float frequency = (float) (6.875 * std::pow (2.0, (playedKey + 3) / 12.0));

    SamplerTarvexFilter sampler (&context);
    juce::AudioBuffer<float> buffer ((flags & 4) != 0 ? 1 : 2, blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        sampler.setup (VoiceFilterType::sampler, 0, frequency, 0.0f, 1.0f);
        require (sampler.processWave (b * blockSize, b == blocks - 1 ? b * blockSize : 0, buffer, 0.0f, 0.0f));

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample (c, i);
                require (std::isfinite (x));
                require (std::abs (x) <= peak * 1.0001f + 1.0e-6f);
            }
    }

    return 0;
}
