/*
 * Gathers mono audio in a list of chunks and turns it into a WAV image once recording ends. Two
 * counters link the threads: prepareAhead() raises chunksReady as it fills slots, and writeAudio()
 * advances written inside the filled ones. finish() closes the recording, builds the image from
 * the chunks and then drops them. Only after that does readBack() deliver anything, reading the
 * image through a source that keeps its place between calls.
 */
#include "instruments/recorder/WavMuxer.h"

#include <cmath>

namespace
{
constexpr int bitsPerSample = 16;
constexpr float fullScale = 32767.0f;
constexpr int imageBlockSamples = 4096;
constexpr size_t imageHeaderRoom = 1024; // the WAV header, with room to spare

// Rounds up: 0 samples need 0 chunks, 65536 need 1 and 65537 need 2.
int chunksFor (juce::int64 samples)
{
    return (int) ((samples + WavMuxer::chunkSamples - 1) / WavMuxer::chunkSamples);
}
} // namespace

// The rate is settled first because both limits derive from it. At 44100 Hz, 60 seconds ahead are
// 2,646,000 samples, which take 41 chunks.
WavMuxer::WavMuxer (double sampleRate, int maxSeconds, Reserving reserving)
    : rate (sampleRate > 0.0 ? sampleRate : fallbackRate),
      maxSamples ((juce::int64) std::ceil (rate * juce::jmax (0, maxSeconds))),
      aheadChunks (juce::jmax (1, chunksFor ((juce::int64) std::ceil (rate * aheadSeconds)))),
      track (new Track())
{
    // All slots exist from the start, still empty, so the vector never reallocates while the
    // render thread indexes it.
    chunks.resize ((size_t) chunksFor (maxSamples));
    prepareAhead();

    if (reserving == Reserving::ownTimer)
        startTimer (reserveTimerMs);
}

WavMuxer::~WavMuxer()
{
    stopTimer();
}

void WavMuxer::prepareAhead()
{
    if (! writing.load())
        return;

    // Counts from the chunks already begun: with 100,000 samples written at 44100 Hz, 2 + 41 = 43
    // chunks are wanted, or fewer if the bound comes first.
    const int wanted = juce::jmin ((int) chunks.size(), chunksFor (getNumSamplesWritten()) + aheadChunks);

    for (int i = chunksReady.load(); i < wanted; ++i)
    {
        chunks[(size_t) i].reset (new int16_t[(size_t) chunkSamples]);
        // Release pairs with the acquire load in writeAudio(): whoever sees the new count also
        // sees the chunk pointer stored before it.
        chunksReady.store (i + 1, std::memory_order_release);
    }
}

void WavMuxer::writeAudio (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! writing.load (std::memory_order_acquire) || channels == nullptr || numChannels < 1 || numSamples <= 0)
        return;

    const float* source = channels[0];
    // Relaxed is enough, since this method alone changes the position.
    auto position = written.load (std::memory_order_relaxed);
    const auto room =
        juce::jmin (maxSamples, (juce::int64) chunksReady.load (std::memory_order_acquire) * chunkSamples);
    // With one chunk ready and the position at 65500, a block of 512 stores 36 samples and drops
    // 476. Dropped samples do not advance the position, so later audio follows on directly.
    const int count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, room - position);

    for (int i = 0; i < count;)
    {
        auto* chunk = chunks[(size_t) (position / chunkSamples)].get();
        const int offset = (int) (position % chunkSamples);
        // Stops at the chunk's end; the next pass continues in the following chunk.
        const int n = juce::jmin (count - i, chunkSamples - offset);

        for (int k = 0; k < n; ++k)
        {
            const float x = source[i + k];
            // NaN fails x == x and becomes silence, so lrint() gets only values within full scale.
            const float clipped = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : (x == x ? x : 0.0f));
            chunk[offset + k] = (int16_t) std::lrint (clipped * fullScale);
        }

        i += n;
        position += n;
    }

    written.store (position, std::memory_order_release);

    if (count < numSamples)
        dropped.fetch_add (numSamples - count, std::memory_order_relaxed);
}

Track::Ptr WavMuxer::finish()
{
    // The exchange lets only the first call build the image; later calls just return the same
    // track.
    if (writing.exchange (false))
    {
        stopTimer();
        // Must come before the chunks are cleared, because it reads them.
        writeImage();
        chunks.clear();
        chunksReady = 0;
    }

    return track;
}

void WavMuxer::writeImage()
{
    const auto total = getNumSamplesWritten();

    // Room for the whole image at once, so that it is never copied while it grows; each chunk
    // is freed as soon as it is in the image, so the recording is held about once, not twice.
    track->audioData = std::make_unique<juce::MemoryBlock>();
    track->audioData->ensureSize ((size_t) total * sizeof (int16_t) + imageHeaderRoom);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (*track->audioData, false), rate, 1, bitsPerSample, {}, 0));

    if (writer == nullptr)
        return;

    // The writer takes left-justified 32-bit integers for a 16-bit file.
    std::vector<int> block ((size_t) imageBlockSamples);

    for (juce::int64 done = 0; done < total;)
    {
        const int n = (int) juce::jmin ((juce::int64) imageBlockSamples, total - done);

        for (int k = 0; k < n; ++k)
        {
            const auto at = done + k;
            // Moves the sample into the upper 16 bits; 32767 * 65536 = 2147418112 still fits an
            // int.
            block[(size_t) k] = (int) chunks[(size_t) (at / chunkSamples)][(size_t) (at % chunkSamples)] * 65536;
        }

        // The writer expects a channel list that ends with a null pointer.
        const int* channels[] = { block.data(), nullptr };
        writer->write (channels, n);

        // Chunks wholly behind the image's end go.
        const auto firstNeeded = (size_t) ((done + n) / chunkSamples);
        for (auto c = (size_t) (done / chunkSamples); c < firstNeeded; ++c)
            chunks[c].reset();

        done += n;
    }
}

bool WavMuxer::readBack (float* destination, int numSamples)
{
    if (writing.load() || destination == nullptr || numSamples <= 0)
        return false;

    if (readSource == nullptr && track->audioData != nullptr)
    {
        juce::WavAudioFormat wav;
        // The stream reads the track's block in place, so that block must stay unchanged while the
        // source exists.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (*track->audioData, false), true));

        if (reader != nullptr && (reader->sampleRate <= 0.0 || reader->numChannels == 0))
            reader.reset();

        if (reader != nullptr)
            readSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    }

    // Stays silent if there is no source, and the call still succeeds.
    juce::AudioBuffer<float> buffer (1, numSamples);
    buffer.clear();

    if (readSource != nullptr)
        readSource->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, numSamples));

    std::copy_n (buffer.getReadPointer (0), numSamples, destination);
    samplesRead += numSamples;
    return true;
}
