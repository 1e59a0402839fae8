// Recording from end to end: the player starts a WAV recorder, feeds it the input block by block,
// the engine hands the recording over when the host's transport moves back (on the render thread,
// without allocating), and the next update finishes it and passes one track with a valid mono
// 16-bit WAV image at the host's rate to every observer; the same with the render thread and the
// message thread running at once. Also the finished-recordings queue.

#include "engine/TarvexEngine.h"
#include "engine/TarvexPlayer.h"
#include "instruments/recorder/WavMuxer.h"
#include "model/PointerFifo.h"
#include "support/AllocationGuard.h"
#include "support/GuiEnvironment.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
class FinishedTracks : public TarvexEngineObserver
{
public:
    void recordingFinished (TarvexPlayer&, Track::Ptr track) override { tracks.push_back (track); }
    std::vector<Track::Ptr> tracks;
};

class RecordingHandOverTest : public GuiTest
{
protected:
    RecordingHandOverTest() { folder.createDirectory(); }

    ~RecordingHandOverTest() override
    {
        engine = nullptr;
        logger = nullptr;
        folder.deleteRecursively();
    }

    TarvexEngine& makeEngine (int rate)
    {
        logger = std::make_unique<juce::FileLogger> (folder.getChildFile ("log.txt"), "", -1);
        engine = new TarvexEngine (folder.getFullPathName(),
                                   [this] (const juce::String& line) { logger->logMessage (line); });
        engine->prepare (rate, blockLength);
        return *engine;
    }

    TarvexPlayer& player() { return *engine->getPlayer(); }

    /** One block of a sine at this transport position; returns the block's input. */
    void block (juce::int64 transport)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockLength; ++i)
                input.setSample (c, i, 0.5f * std::sin ((float) (played + i) * 0.05f));
        played += blockLength;
        engine->setTransportPosition (transport);
        engine->processBlock (input, output, midiIn, nullptr);
    }

    static constexpr int blockLength = 512;
    juce::File folder { fixtures::makeTemporaryFolder ("pelvanore-recording-") };
    std::unique_ptr<juce::FileLogger> logger;
    TarvexEngine::Ptr engine;
    juce::AudioBuffer<float> input { 2, blockLength }, output { 2, blockLength };
    juce::MidiBuffer midiIn;
    int played = 0;
};
} // namespace

TEST_F (RecordingHandOverTest, AStartedRecordingStaysUntilHandedOverAndSetsTheBeatWhenAsked)
{
    makeEngine (48000);
    EXPECT_FALSE (player().startRecording (0, true, 120, 0, 0, true)); // asked not to start
    EXPECT_EQ (player().getRecorder(), nullptr);
    EXPECT_EQ (player().getBeatLengthSamples(), 24000);

    ASSERT_TRUE (player().startRecording (0, false, 120, 0, 0, false));
    const auto first = player().getRecorder();
    EXPECT_FALSE (player().startRecording (0, false, 100, 0, 0, true));
    EXPECT_EQ (player().getRecorder(), first);

    auto* muxer = dynamic_cast<WavMuxer*> (first.get());
    ASSERT_NE (muxer, nullptr);
    EXPECT_EQ (muxer->getSampleRate(), 48000.0);

    engine = nullptr;
    makeEngine (44100);
    player().startRecording (0, true, 100, 0, 0, true);
    EXPECT_EQ (player().getBeatLengthSamples(), 26460);
}

TEST_F (RecordingHandOverTest, MovingTheTransportBackDeliversOneFinishedTrackOnTheNextUpdate)
{
    makeEngine (48000);
    FinishedTracks observer;
    engine->addObserver (&observer);
    ASSERT_TRUE (player().startRecording (0, false, 120, 0, 0, false));

    for (int i = 0; i < 10; ++i)
        block (i * blockLength);

    EXPECT_EQ (dynamic_cast<Muxer*> (player().getRecorder().get())->getNumSamplesWritten(), 10 * blockLength);

    // The transport moves back: the recording is handed over before this block plays.
    {
        AllocationGuard guard;
        block (0);
        EXPECT_EQ (guard.allocations(), 0);
    }
    block (blockLength);
    EXPECT_TRUE (observer.tracks.empty()); // nothing reaches observers on the render thread

    engine->update();
    ASSERT_EQ (observer.tracks.size(), 1u);
    EXPECT_EQ (player().getRecorder(), nullptr);

    const auto& track = *observer.tracks.front();
    ASSERT_NE (track.audioData, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (*track.audioData, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->lengthInSamples, 10 * blockLength);

    juce::AudioBuffer<float> back (1, 10 * blockLength);
    reader->read (&back, 0, 10 * blockLength, 0, true, false);
    EXPECT_NEAR (back.getSample (0, 1000), 0.5f * std::sin (1000 * 0.05f), 1.0e-3f);

    engine->update();
    EXPECT_EQ (observer.tracks.size(), 1u); // delivered once

    // A new recording may start now.
    EXPECT_TRUE (player().startRecording (0, false, 120, 0, 0, false));
    engine->removeObserver (&observer);
}

TEST_F (RecordingHandOverTest, RecordingsHandedOverWhileTheRenderThreadPlaysArriveWholeAndInOrder)
{
    // The render thread plays blocks whose samples all hold the block's number and moves the
    // transport back every few blocks; the message thread updates and starts a new recording
    // whenever none runs. The render thread (a test's, so it may) waits after each move back until
    // a new recording runs, so every pass is recorded: one track per move back, each an image of
    // whole, consecutive blocks, the first pass whole and the later ones from their first or
    // second block.
    constexpr int blocks = 600;
    constexpr int blocksPerPass = 23;
    constexpr int distinctValues = 100;
    constexpr int passes = (blocks - 1) / blocksPerPass; // moves back
    const auto valueOf = [] (int blockNumber) { return (float) (blockNumber % distinctValues + 1) / 128.0f; };

    makeEngine (48000);
    FinishedTracks observer;
    engine->addObserver (&observer);
    ASSERT_TRUE (player().startRecording (0, false, 120, 0, 0, false));

    std::atomic<bool> done { false }, stalled { false };
    std::thread renderThread ([&] {
        for (int b = 0; b < blocks && ! stalled; ++b)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (input.getWritePointer (c), valueOf (b), blockLength);

            engine->setTransportPosition ((juce::int64) (b % blocksPerPass) * blockLength);
            engine->processBlock (input, output, midiIn, nullptr);

            if (b > 0 && b % blocksPerPass == 0)
            {
                const auto deadline = juce::Time::getMillisecondCounter() + 10000;

                for (;;)
                {
                    const auto recorder = player().getRecorder();

                    if (recorder != nullptr && ! recorder->handedOver.load())
                        break;

                    if (juce::Time::getMillisecondCounter() > deadline)
                    {
                        stalled = true;
                        break;
                    }

                    std::this_thread::yield();
                }
            }
        }

        done = true;
    });

    while (! done)
    {
        engine->update();

        if (player().getRecorder() == nullptr)
            player().startRecording (0, false, 120, 0, 0, false);

        std::this_thread::yield();
    }

    renderThread.join();
    engine->update();
    engine->removeObserver (&observer);

    ASSERT_FALSE (stalled) << "no new recording started within 10 s of a hand-over";
    ASSERT_EQ ((int) observer.tracks.size(), passes);

    for (size_t t = 0; t < observer.tracks.size(); ++t)
    {
        SCOPED_TRACE ("track " + std::to_string (t));
        const auto& track = observer.tracks[t];
        ASSERT_NE (track->audioData, nullptr);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (*track->audioData, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->numChannels, 1u);

        // A recording started while the block that moved back still plays may begin with that
        // block (it plays at the pass's start); else it begins with the next one.
        ASSERT_EQ (reader->lengthInSamples % blockLength, 0);
        const int numBlocks = (int) (reader->lengthInSamples / blockLength);

        if (t == 0)
            ASSERT_EQ (numBlocks, blocksPerPass);
        else
            ASSERT_TRUE (numBlocks == blocksPerPass || numBlocks == blocksPerPass - 1) << numBlocks;

        const int firstBlock = (int) t * blocksPerPass + (t == 0 ? 0 : blocksPerPass - numBlocks);

        const int length = numBlocks * blockLength;
        juce::AudioBuffer<float> back (1, length);
        reader->read (&back, 0, length, 0, true, false);

        // Each block whole, and each the block played after the one before it.
        for (int k = 0; k < numBlocks; ++k)
        {
            const int start = k * blockLength;
            const int number = (int) std::lround (back.getSample (0, start) * 128.0f) - 1;
            EXPECT_EQ (number, (firstBlock + k) % distinctValues) << start;
            EXPECT_EQ (back.findMinMax (0, start, blockLength).getLength(), 0.0f) << start;
        }
    }
}

TEST (PointerFifo, HoldsReferencesInOrderAndRefusesWhenFull)
{
    PointerFifo<Track> fifo (2);
    Track::Ptr a = new Track(), b = new Track(), c = new Track();

    EXPECT_TRUE (fifo.push (a.get()));
    EXPECT_TRUE (fifo.push (b.get()));
    EXPECT_FALSE (fifo.push (c.get()));
    EXPECT_FALSE (fifo.push (nullptr));
    EXPECT_EQ (a->getReferenceCount(), 2);
    EXPECT_EQ (c->getReferenceCount(), 1);

    EXPECT_EQ (fifo.pop(), a);
    EXPECT_EQ (a->getReferenceCount(), 1);
    EXPECT_TRUE (fifo.push (c.get()));
    EXPECT_EQ (fifo.pop(), b);
    EXPECT_EQ (fifo.pop(), c);
    EXPECT_EQ (fifo.pop(), nullptr);

    fifo.push (a.get());
    {
        PointerFifo<Track> other (1);
        other.push (b.get());
        EXPECT_EQ (b->getReferenceCount(), 2);
    }
    EXPECT_EQ (b->getReferenceCount(), 1); // released with the queue
}
