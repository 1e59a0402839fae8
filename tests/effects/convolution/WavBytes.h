/*
 * Builds a complete WAV file in memory from a Description. make encodes the samples into a buffer
 * first, so their size is known when it writes the 44-byte header field by field, and appends them
 * last. The channel count, rate and claimed length go into the header unchecked, so they may
 * contradict the samples. put16 and put32 shift the bytes out lowest first, which gives
 * little-endian fields on any host.
 */
#pragma once

// Hand-made WAV files for the response reader's tests (and the fuzz corpus): PCM or float data
// with any channel count, rate and claimed data length, so that broken headers can be built.

#include <cstdint>
#include <cstring>
#include <vector>

namespace wav_bytes
{
enum class SampleFormat
{
    pcm8,
    pcm16,
    float32
};

struct Description
{
    SampleFormat format = SampleFormat::pcm16;
    int channels = 1;
    uint32_t sampleRate = 48000;
    std::vector<float> samples;    // interleaved
    int64_t claimedDataBytes = -1; // -1: the size of the samples
};

inline void put32 (std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((uint8_t) (value >> (8 * i)));
}

inline void put16 (std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back ((uint8_t) value);
    bytes.push_back ((uint8_t) (value >> 8));
}

inline void putTag (std::vector<uint8_t>& bytes, const char* tag)
{
    bytes.insert (bytes.end(), tag, tag + 4);
}

inline std::vector<uint8_t> make (const Description& d)
{
    const int bytesPerSample = d.format == SampleFormat::pcm8 ? 1 : d.format == SampleFormat::pcm16 ? 2 : 4;

    std::vector<uint8_t> data;
    // Nothing clamps the samples, so they should lie within -1 to 1. pcm8 is unsigned around 128:
    // -1, 0 and 1 become 1, 128 and 255.
    for (const float x : d.samples)
    {
        if (d.format == SampleFormat::pcm8)
            data.push_back ((uint8_t) (128 + (int) (x * 127.0f)));
        else if (d.format == SampleFormat::pcm16)
            put16 (data, (uint16_t) (int16_t) (x * 32767.0f));
        else
        {
            uint32_t bits;
            std::memcpy (&bits, &x, 4);
            put32 (data, bits);
        }
    }

    const auto dataBytes = d.claimedDataBytes >= 0 ? (uint32_t) d.claimedDataBytes : (uint32_t) data.size();

    std::vector<uint8_t> bytes;
    putTag (bytes, "RIFF");
    // Counts the bytes after this field: WAVE (4), the fmt chunk (24), the data chunk's header (8)
    // and the real data, whatever length is claimed. Two pcm16 samples give 40.
    put32 (bytes, (uint32_t) (4 + 24 + 8 + data.size()));
    putTag (bytes, "WAVE");
    putTag (bytes, "fmt ");
    put32 (bytes, 16);
    put16 (bytes, d.format == SampleFormat::float32 ? 3 : 1);
    put16 (bytes, (uint16_t) d.channels);
    put32 (bytes, d.sampleRate);
    put32 (bytes, d.sampleRate * (uint32_t) (d.channels * bytesPerSample));
    put16 (bytes, (uint16_t) (d.channels * bytesPerSample));
    put16 (bytes, (uint16_t) (8 * bytesPerSample));
    putTag (bytes, "data");
    put32 (bytes, dataBytes);
    bytes.insert (bytes.end(), data.begin(), data.end());
    return bytes;
}
} // namespace wav_bytes
