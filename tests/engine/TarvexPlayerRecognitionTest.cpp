// The player's recognition: the factory that builds and swaps the recogniser for a mode, where
// the replaced one is destroyed, and how a block is fed to a recogniser that keeps a hop.

#include "engine/TarvexPlayer.h"
#include "recognition/BassRecognitionProcessor7.h"
#include "support/AllocationGuard.h"
#include "support/PlayerFixtures.h"
#include "support/PluckedString.h"
#include "support/RecognitionRig.h"

#include <gtest/gtest.h>

#include <vector>

using fixtures::PlayerRig;

namespace
{
BassRecognitionProcessor7* asBass (const RecognitionProcessor::Ptr& recogniser)
{
    return dynamic_cast<BassRecognitionProcessor7*> (recogniser.get());
}

/** Completes a frame every `hop` samples and records the length of every call. */
class HopRecogniser : public RecognitionProcessor
{
public:
    explicit HopRecogniser (int hopSamples)
        : hop (hopSamples)
    {
        calls.reserve (256);
    }

    int getSamplesUntilFrame() override { return hop - pending; }

    bool process (const float*, int numSamples, int, TarvexFrame& out) override
    {
        calls.push_back (numSamples);
        pending += numSamples;
        if (pending < hop)
            return false;

        pending = 0;
        ++frames;
        out.analysis.hopDuration = (double) frames;
        return true;
    }

    float getInputLevel() override { return 0.0f; }
    float getNoteLevel (int) override { return 0.0f; }
    void setNoiseGate (float) override {}
    float getPeakSalience() override { return 0.0f; }

    const int hop;
    int pending = 0;
    int frames = 0;
    std::vector<int> calls;
};
} // namespace

//==============================================================================
TEST (TarvexPlayerRecognition, BassModeInstallsTheBassRecogniserAtThePreparedRate)
{
    PlayerRig rig (96000);
    rig.player->setTuning (Tuning::guitar());
    rig.player->polyphony = 5;
    rig.player->setPitchBendMode (true, 7);

    rig.player->createRecognitionProcessor (RecognitionMode::bass);

    EXPECT_EQ (rig.player->recognitionMode, RecognitionMode::bass);
    EXPECT_EQ (rig.player->getTuning(), Tuning::bassPlayed()) << "the bass tuning, whatever it was";
    EXPECT_EQ (rig.player->polyphony, 1);

    const auto recogniser = rig.player->getRecognitionProcessor();
    auto* bass = asBass (recogniser);
    ASSERT_NE (bass, nullptr);
    EXPECT_EQ (bass->getSampleRate(), 96000);
    ASSERT_NE (bass->getShortSpectrumProcessor(), nullptr) << "prepared for the rate";
    EXPECT_EQ (bass->getShortSpectrumProcessor()->hopSize, 512);
    EXPECT_TRUE (bass->pitchBendsOn) << "the player's bend mode";
    EXPECT_EQ (bass->pitchBendRange, 7);
}

TEST (TarvexPlayerRecognition, OtherModesLeaveThePlayerWithoutARecogniser)
{
    // A value of the type that names no mode counts as none.
    for (const auto mode : { RecognitionMode::none, RecognitionMode (7), RecognitionMode (-1) })
    {
        PlayerRig rig;
        rig.player->createRecognitionProcessor (RecognitionMode::bass);
        ASSERT_NE (rig.player->getRecognitionProcessor(), nullptr);

        rig.player->setTuning (Tuning::guitar());
        rig.player->createRecognitionProcessor (mode);

        EXPECT_EQ (rig.player->recognitionMode, mode);
        EXPECT_EQ (rig.player->getRecognitionProcessor(), nullptr) << (int) mode;
        EXPECT_EQ (rig.player->getTuning(), Tuning::guitar()) << "only the bass mode changes the tuning";
        rig.block (512); // and the player runs on without one
    }
}

TEST (TarvexPlayerRecognition, APrepareAtANewRateRebuildsTheBassRecogniserForThatRate)
{
    PlayerRig rig (44100);
    rig.player->createRecognitionProcessor (RecognitionMode::bass);
    const auto first = rig.player->getRecognitionProcessor();

    rig.player->prepareActor (44100, 1024);
    EXPECT_EQ (rig.player->getRecognitionProcessor(), first) << "same rate: kept";

    rig.player->prepareActor (48000, 256);
    const auto second = rig.player->getRecognitionProcessor();
    ASSERT_NE (asBass (second), nullptr);
    EXPECT_NE (second, first);
    EXPECT_EQ (asBass (second)->getSampleRate(), 48000);
    EXPECT_EQ (asBass (second)->getBaseRate(), 48000);
}

TEST (TarvexPlayerRecognition, TheReplacedRecogniserIsDestroyedOnTheMessageThreadAfterTheBlock)
{
    PlayerRig rig;
    rig.player->createRecognitionProcessor (RecognitionMode::bass);

    // What the render thread holds for a block in progress, and a witness of the recogniser's
    // life: its analyser, which it holds until it is destroyed.
    auto blockReference = rig.player->getRecognitionProcessor();
    GuitarSpectrumProcessor::Ptr analyser (
        const_cast<GuitarSpectrumProcessor*> (asBass (blockReference)->getShortSpectrumProcessor()));
    ASSERT_EQ (analyser->getReferenceCount(), 2);

    rig.player->createRecognitionProcessor (RecognitionMode::bass);
    EXPECT_NE (rig.player->getRecognitionProcessor(), blockReference) << "a new one is installed";

    blockReference = nullptr; // the block ends: the render thread's reference is not the last
    EXPECT_EQ (analyser->getReferenceCount(), 2) << "not destroyed on the render thread";

    rig.player->releasePending(); // the message thread's tick
    EXPECT_EQ (analyser->getReferenceCount(), 1) << "destroyed on the message thread";
}

//==============================================================================
TEST (TarvexPlayerRecognition, ABlockIsFedUpToTheEndOfEachHopSoThatEveryFrameReachesTheMerge)
{
    PlayerRig rig;
    HopRecogniser::Ptr hopped (new HopRecogniser (100));
    auto* recogniser = dynamic_cast<HopRecogniser*> (hopped.get());
    rig.player->setRecognitionProcessor (hopped);

    rig.block (256);
    rig.block (256);

    EXPECT_EQ (recogniser->calls, (std::vector<int> { 100, 100, 56, 44, 100, 100, 12 }));
    EXPECT_EQ (recogniser->frames, 5);

    TarvexFrame frame;
    ASSERT_TRUE (rig.player->copyRecognitionFrame (frame));
    EXPECT_EQ (frame.frameDuration, 5.0f) << "the last frame's values reach the recognition frame";
}

TEST (TarvexPlayerRecognition, BassFramesAreOneHopLongAtEveryHostBlockSize)
{
    for (const int block : { 128, 256, 512, 1024, 2000 })
    {
        fixtures::RecognitionRig rig (44100, block);
        rig.run (std::vector<float> ((size_t) block * 4, 0.0f));

        TarvexFrame frame;
        ASSERT_TRUE (rig.player->copyRecognitionFrame (frame));
        EXPECT_NEAR (frame.frameDuration, 256.0f / 44.1f, 0.01f) << block;
    }
}

TEST (TarvexPlayerRecognition, TheBassRecogniserRunsThroughThePlayerWithoutAllocating)
{
    // Notes start, change and end on the render thread: the recogniser, the merge into the live
    // frame and the MIDI sent for the notes allocate nothing, from the first block on.
    constexpr int rate = 48000;
    constexpr int block = 300;
    PlayerRig rig (rate);
    rig.player->createRecognitionProcessor (RecognitionMode::bass);

    fixtures::PluckedLine line (rate);
    line.addLegato ({ 33.0, 37.0, 40.0, 42.0 }, fixtures::samplesOf (0.05, rate), fixtures::samplesOf (0.25, rate));
    const auto signal = line.render (fixtures::samplesOf (1.3, rate));

    int noteOns = 0, noteOffs = 0;
    AllocationGuard guard;

    for (size_t start = 0; start + block <= signal.size(); start += block)
    {
        rig.setBlock (block);
        std::copy (signal.begin() + (std::ptrdiff_t) start, signal.begin() + (std::ptrdiff_t) (start + block),
                   rig.input.getWritePointer (0));
        rig.process();

        for (const auto metadata : rig.midiOut)
        {
            noteOns += metadata.getMessage().isNoteOn() ? 1 : 0;
            noteOffs += metadata.getMessage().isNoteOff() ? 1 : 0;
        }
        rig.midiOut.clear();
    }

    EXPECT_EQ (guard.allocations(), 0) << guard.bytesAllocated() << " bytes";
    EXPECT_GE (noteOns, 4) << "notes started ...";
    EXPECT_GE (noteOffs, 4) << "... and ended";
}
