// The WAV recorder: what it accepts while recording and after finishing, the WAV image it leaves
// (mono, 16 bits, the recording's own rate, the samples written), its bound and the chunks it
// keeps ready, read-back, a render-thread write that never allocates, and writing while the
// message thread makes room.

#include "instruments/recorder/WavMuxer.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
std::vector<float> ramp (int length, float scale = 0.9f)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = scale * std::sin ((float) i * 0.01f);
    return samples;
}

void writeBlocks (Muxer& muxer, const std::vector<float>& samples, int blockLength)
{
    for (size_t start = 0; start < samples.size(); start += (size_t) blockLength)
    {
        const float* channels[] = { samples.data() + start };
        muxer.writeAudio (channels, 1, (int) juce::jmin ((size_t) blockLength, samples.size() - start));
    }
}

std::unique_ptr<juce::AudioFormatReader> readImage (const Track& track)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::MemoryInputStream (*track.audioData, false), true));
}
} // namespace

TEST (WavMuxer, TenBlocksBecomeAMono16BitWavImageAtTheRecordingsRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        WavMuxer::Ptr muxer = new WavMuxer (rate, WavMuxer::maxRecordingSeconds, WavMuxer::Reserving::byOwner);
        EXPECT_EQ (muxer->getType(), "mwav");
        EXPECT_TRUE (muxer->recordsInput());

        const auto input = ramp (5120);
        writeBlocks (*muxer, input, 512);
        EXPECT_EQ (muxer->getNumSamplesWritten(), 5120);

        const auto track = muxer->finish();
        ASSERT_NE (track, nullptr);
        ASSERT_NE (track->audioData, nullptr);
        EXPECT_EQ (muxer->finish(), track); // the same track again

        const auto reader = readImage (*track);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        EXPECT_FALSE (reader->usesFloatingPointData);
        ASSERT_EQ (reader->lengthInSamples, 5120);

        juce::AudioBuffer<float> back (1, 5120);
        reader->read (&back, 0, 5120, 0, true, false);
        for (int i = 0; i < 5120; i += 97)
            EXPECT_NEAR (back.getSample (0, i), input[(size_t) i], 2.0f / 32767.0f) << i;
    }
}

TEST (WavMuxer, WritesAfterFinishAreIgnoredAndReadBackWaitsForTheEnd)
{
    WavMuxer::Ptr muxer = new WavMuxer (44100.0, WavMuxer::maxRecordingSeconds, WavMuxer::Reserving::byOwner);
    const auto input = ramp (3000);
    writeBlocks (*muxer, input, 1000);

    std::vector<float> out (1000);
    EXPECT_FALSE (muxer->readBack (out.data(), 1000));

    muxer->finish();
    writeBlocks (*muxer, input, 1000);
    EXPECT_EQ (muxer->getNumSamplesWritten(), 3000);

    ASSERT_TRUE (muxer->readBack (out.data(), 1000));
    ASSERT_TRUE (muxer->readBack (out.data(), 1000)); // the second thousand follows
    EXPECT_NEAR (out[10], input[1010], 2.0f / 32767.0f);
}

TEST (WavMuxer, TheRecordingIsBoundedAndLoudSamplesClip)
{
    WavMuxer::Ptr muxer = new WavMuxer (1000.0, 2, WavMuxer::Reserving::byOwner); // two seconds at 1 kHz
    std::vector<float> loud (1500, 3.0f);
    loud[1] = -3.0f;
    loud[2] = std::nanf ("");
    writeBlocks (*muxer, loud, 700);
    writeBlocks (*muxer, loud, 700);

    EXPECT_EQ (muxer->getNumSamplesWritten(), 2000);
    EXPECT_EQ (muxer->getNumSamplesDropped(), 1000);

    const auto reader = readImage (*muxer->finish());
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> back (1, 3);
    reader->read (&back, 0, 3, 0, true, false);
    EXPECT_NEAR (back.getSample (0, 0), 1.0f, 1.0e-4f);
    EXPECT_NEAR (back.getSample (0, 1), -1.0f, 1.0e-4f);
    EXPECT_EQ (back.getSample (0, 2), 0.0f);
}

TEST (WavMuxer, ChunksAreMadeReadyAheadAndAWriteNeverAllocates)
{
    WavMuxer::Ptr muxer = new WavMuxer (44100.0, WavMuxer::maxRecordingSeconds, WavMuxer::Reserving::byOwner);
    const int ready = muxer->getNumChunksReady();
    EXPECT_GE ((juce::int64) ready * WavMuxer::chunkSamples, 44100 * WavMuxer::aheadSeconds);

    // Fill past the first chunks; each block crosses chunk boundaries now and then.
    const auto block = ramp (4096);
    const float* channels[] = { block.data() };
    const int blocks = WavMuxer::chunkSamples * 3 / 4096;

    for (int i = 0; i < blocks; ++i)
        EXPECT_NO_HEAP_TRAFFIC (muxer->writeAudio (channels, 1, 4096));

    muxer->prepareAhead();
    EXPECT_EQ (muxer->getNumChunksReady(), ready + 3);
    EXPECT_EQ (muxer->getNumSamplesDropped(), 0);
}

TEST (WavMuxer, ARenderThreadWritesWhileTheMessageThreadMakesRoom)
{
    WavMuxer::Ptr muxer = new WavMuxer (44100.0, 200, WavMuxer::Reserving::byOwner);
    const auto block = ramp (4096);
    const float* channels[] = { block.data() };
    constexpr int blocks = 2000; // about 186 s: past the chunks made ready at the start
    std::atomic<bool> done { false };

    std::thread writer ([&] {
        for (int i = 0; i < blocks; ++i)
            muxer->writeAudio (channels, 1, 4096);
        done = true;
    });

    while (! done)
        muxer->prepareAhead();

    writer.join();

    // Everything that found room was kept, in order; nothing was written beyond the bound.
    EXPECT_EQ (muxer->getNumSamplesWritten() + muxer->getNumSamplesDropped(), (juce::int64) blocks * 4096);
    EXPECT_LE (muxer->getNumSamplesWritten(), muxer->getMaxSamples());

    const auto track = muxer->finish();
    const auto reader = readImage (*track);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, muxer->getNumSamplesWritten());

    juce::AudioBuffer<float> back (1, 4096);
    reader->read (&back, 0, 4096, 4096 * 10, true, false);
    EXPECT_NEAR (back.getSample (0, 123), block[123], 2.0f / 32767.0f);

    // The samples on both sides of every chunk boundary made it into the image (blocks were
    // written back to back, so sample i is the block's sample i mod its length).
    if (muxer->getNumSamplesDropped() == 0)
    {
        const auto length = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> all (1, length);
        reader->read (&all, 0, length, 0, true, false);

        for (int at = WavMuxer::chunkSamples; at < length; at += WavMuxer::chunkSamples)
            for (const int i : { at - 1, at })
                ASSERT_NEAR (all.getSample (0, i), block[(size_t) (i % 4096)], 2.0f / 32767.0f) << i;
    }
}
