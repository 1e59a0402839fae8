// The player's thread contract under load: what the message thread changes or reads while the
// render thread runs blocks. These tests start threads; the ThreadSanitizer build (tsan.*) fails
// them on any data race, and their own checks fail when the render thread waits for the message
// thread or a reader sees a frame half-written.

#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "support/AllocationGuard.h"
#include "support/PlayerFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using fixtures::note;
using fixtures::PlayerRig;

namespace
{
/** Spins (yielding) until the flag is set. */
void waitFor (const std::atomic<bool>& flag)
{
    while (! flag.load())
        std::this_thread::yield();
}

/** A recogniser that completes one analysis frame per block, each a whole frame the reader can
    check: block k recognises pitch 40 + k % 24 alone, with that pitch in the pitch set and a hop
    of k ms. */
class CountingRecogniser : public RecognitionProcessor
{
public:
    static constexpr int lowestNote = 40;
    static constexpr int numNotes = 24;

    bool process (const float*, int, int, TarvexFrame& out) override
    {
        const int pitch = lowestNote + (int) (blocks % numNotes);
        out.notes.clear();
        out.notes.push_back (note (1, pitch, 1));
        out.analysis.pitchSet = uint64_t { 1 } << (pitch - TarvexFrame::lowestSetPitch);
        out.analysis.hopDuration = (double) blocks;
        ++blocks;
        return true;
    }

    /** True when the frame is one this recogniser wrote, whole. */
    static bool isWhole (const TarvexFrame& frame)
    {
        if (frame.notes.size() != 1)
            return false;

        const int pitch = frame.notes[0].pitch;
        return frame.analysis.pitchSet == uint64_t { 1 } << (pitch - TarvexFrame::lowestSetPitch)
               && lowestNote + (int) frame.frameDuration % numNotes == pitch
               && frame.analysis.hopDuration == (double) frame.frameDuration;
    }

    float getInputLevel() override { return 0.0f; }
    float getNoteLevel (int) override { return 0.0f; }
    void setNoiseGate (float) override {}
    float getPeakSalience() override { return 0.0f; }

    int64_t blocks = 0;
};

/** A voice renderer whose destruction waits until `release` is set (or, when nothing ever sets
    it, a long time). Left in the frame a copy overwrites, it stalls that copy halfway, as a
    message thread descheduled in the middle of a copy would. */
class StallingRenderer : public TarvexFrameVoiceRenderer
{
public:
    StallingRenderer (std::atomic<bool>& enteredFlag, const std::atomic<bool>& releaseFlag, bool& releasedInTime)
        : entered (enteredFlag),
          release (releaseFlag),
          released (releasedInTime)
    {
    }

    ~StallingRenderer() override
    {
        entered = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (! release.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        released = release.load();
    }

    void setSamplePosition (double) override {}
    void reassignPitch (double) override {}

private:
    std::atomic<bool>& entered;
    const std::atomic<bool>& release;
    bool& released;
};
} // namespace

//==============================================================================
TEST (TarvexPlayerThreads, TheTuningChangesWhileBlocksRun)
{
    PlayerRig rig;
    auto& velocity = rig.player->getVelocityProcessor();
    velocity.tone = 1.0f; // the lowest open string silent, three octaves up full
    velocity.gain = 1.0f;

    const Tuning tunings[] = { Tuning::guitar(), Tuning::bassPlayed() };
    std::atomic<bool> started { false }, stop { false };

    std::thread messageThread ([&] {
        for (int k = 0; ! stop.load(); ++k)
        {
            rig.player->setTuning (tunings[k % 2]);
            started = true;
        }
    });

    waitFor (started);
    rig.noteOn (1, 64, 100);
    for (int k = 0; k < 500; ++k)
        rig.block (64); // the velocity stage refreshes the held note's level every block

    stop = true;
    messageThread.join();

    // The stage measures from the tuning set last, from the next block on.
    rig.player->setTuning (Tuning::guitar());
    rig.block (64);
    EXPECT_FLOAT_EQ (rig.player->computeVelocity (40, 80.0f), 0.0f) << "guitar: 40 is the lowest string";

    rig.player->setTuning (Tuning::bassPlayed());
    rig.block (64);
    EXPECT_FLOAT_EQ (rig.player->computeVelocity (28, 80.0f), 0.0f) << "bass: 28 is the lowest string";
    EXPECT_GT (rig.player->computeVelocity (40, 80.0f), 0.0f);
}

//==============================================================================
TEST (TarvexPlayerThreads, TheRenderThreadNeverWaitsForACopyOfTheRecognitionFrame)
{
    PlayerRig rig;
    rig.installRecogniser (
        { std::vector<TrackedNote> { note (1, 45, 1) }, std::vector<TrackedNote> { note (1, 47, 1) } });
    rig.block();

    // The message thread copies the recognition frame and is stalled in the middle of the copy.
    std::atomic<bool> copyStalled { false }, blockDone { false };
    bool blockRanDuringTheCopy = false;
    TarvexFrame copy;
    copy.notes.push_back (note (1, 60, 1));
    copy.notes.back().voiceRenderer = new StallingRenderer (copyStalled, blockDone, blockRanDuringTheCopy);

    bool copied = false;
    std::thread messageThread ([&] { copied = rig.player->copyRecognitionFrame (copy); });
    waitFor (copyStalled);

    TarvexFrame secondCopy;
    secondCopy.frameDuration = 123.0f;
    EXPECT_FALSE (rig.player->copyRecognitionFrame (secondCopy)) << "a second copy at the same time gives up";
    EXPECT_EQ (secondCopy.frameDuration, 123.0f) << "and leaves its frame as it was";

    rig.block(); // the next block, while the copy is under way
    blockDone = true;
    messageThread.join();

    EXPECT_TRUE (blockRanDuringTheCopy) << "the render thread waited for the message thread";
    ASSERT_TRUE (copied);
    EXPECT_EQ (fixtures::pitchesOf (copy.notes), std::vector<int> { 45 }) << "the frame handed over before the copy";

    rig.block(); // a block after the copy hands its frame over again
    ASSERT_TRUE (rig.player->copyRecognitionFrame (copy));
    EXPECT_EQ (fixtures::pitchesOf (copy.notes), std::vector<int> { 47 });
}

TEST (TarvexPlayerThreads, RecognitionFrameReadersOnAnotherThreadSeeWholeFrames)
{
    PlayerRig rig;
    rig.player->setRecognitionProcessor (new CountingRecogniser());
    rig.player->getRackSlot (slotIndex (RackSlot::midiMachine1)).setInstance (new fixtures::PassingMachine (90), 0);

    std::atomic<bool> stop { false };
    std::atomic<int> copies { 0 }, brokenCopies { 0 }, narrowedCopies { 0 };

    std::thread messageThread ([&] {
        TarvexFrame copy;
        while (! stop.load())
        {
            if (! rig.player->copyRecognitionFrame (copy) || copy.notes.empty())
                continue;

            ++copies;
            brokenCopies += CountingRecogniser::isWhole (copy) ? 0 : 1;
            narrowedCopies += copy.highestPitch == 90 ? 1 : 0;
        }
    });

    // Blocks go on until the reader has copied many frames, however the threads run. Only the
    // render thread's allocations are counted: its hand-offs allocate nothing.
    constexpr int minimumCopies = 200;
    rig.setBlock (64);
    rig.process();

    AllocationGuard guard;
    for (int k = 0; k < 2000 || copies.load() < minimumCopies; ++k)
    {
        rig.setBlock (64);
        rig.process();
    }
    const long allocations = guard.allocations();

    stop = true;
    messageThread.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_GE (copies.load(), minimumCopies);
    EXPECT_EQ (brokenCopies.load(), 0) << "a copy mixed two frames";
    EXPECT_EQ (narrowedCopies.load(), copies.load()) << "every copy carries the MIDI machines' pitch range";
}
