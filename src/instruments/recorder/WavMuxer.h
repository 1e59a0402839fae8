#pragma once

// Records the instrument input's first channel as a mono 16-bit WAV image in a Track's audio
// data. The render thread writes 16-bit samples into fixed-size chunks that the message thread
// allocates ahead of it (at creation, then from prepareAhead(): called by the muxer's own timer,
// or only by its owner when it is made without one); the render
// thread never allocates, locks or waits. A recording is bounded to maxRecordingSeconds at its
// sample rate; samples beyond the bound, or beyond the chunks made ready, are dropped and
// counted. finish() writes the WAV image, whose header states the rate the samples were taken at,
// and frees the chunks; after it the recording can be read back.
//
// Threads: as Muxer. The timer that reserves chunks runs on the message thread.

#include "instruments/recorder/Muxer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

class WavMuxer : public Muxer,
                 private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WavMuxer>;

    static constexpr int chunkSamples = 1 << 16;
    static constexpr int maxRecordingSeconds = 60 * 60;
    static constexpr int aheadSeconds = 60; // chunks kept ready ahead of the writer
    static constexpr int reserveTimerMs = 250;
    static constexpr double fallbackRate = 44100.0;

    /** Who calls prepareAhead() while the recording runs: the muxer's own timer every
        reserveTimerMs (a recording keeps room while no editor's tick runs), or its owner alone. */
    enum class Reserving
    {
        ownTimer,
        byOwner
    };

    /** A recording at this rate (fallbackRate when not positive); chunks for the first
        aheadSeconds are allocated at once. maxSeconds bounds the recording. Message thread. */
    explicit WavMuxer (double sampleRate, int maxSeconds = maxRecordingSeconds,
                       Reserving reserving = Reserving::ownTimer);
    ~WavMuxer() override;

    bool recordsInput() override { return true; }
    juce::String getType() const override { return "mwav"; }
    juce::int64 getNumSamplesWritten() const noexcept override { return written.load (std::memory_order_acquire); }

    /** Appends the first channel, converted to 16 bits; nothing after finish(). [render thread] */
    void writeAudio (const float* const* channels, int numChannels, int numSamples) noexcept override;
    using Muxer::writeAudio;

    Track::Ptr finish() override;
    bool readBack (float* destination, int numSamples) override;
    void prepareAhead() override;

    double getSampleRate() const noexcept { return rate; }
    juce::int64 getMaxSamples() const noexcept { return maxSamples; }

    /** Samples that found no room (beyond the bound or the chunks ready). Any thread. */
    juce::int64 getNumSamplesDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

    /** Chunks allocated so far. Message thread. */
    int getNumChunksReady() const noexcept { return chunksReady.load(); }

private:
    void timerCallback() override { prepareAhead(); }
    void writeImage();

    const double rate;
    const juce::int64 maxSamples;
    const int aheadChunks;

    // Allocated on the message thread; a chunk is published by raising chunksReady after it is
    // stored, and the render thread writes only into chunks below that count.
    std::vector<std::unique_ptr<int16_t[]>> chunks;
    std::atomic<int> chunksReady { 0 };
    std::atomic<juce::int64> written { 0 };
    std::atomic<juce::int64> dropped { 0 };
    std::atomic<bool> writing { true };

    Track::Ptr track;
    std::unique_ptr<juce::AudioFormatReaderSource> readSource;
    juce::int64 samplesRead = 0;

    JUCE_DECLARE_NON_COPYABLE (WavMuxer)
};
