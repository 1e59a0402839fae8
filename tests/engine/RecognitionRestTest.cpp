// The recogniser's rest on a quiet input: which inputs and meters let it rest and which keep it
// running, that a sounding note keeps it running until the note is released (and the release
// reaches the MIDI output), and that the first loud block after a rest reaches the recogniser
// whole, so that the bass recogniser starts its note in the very block it would without the rest.

#include "engine/TarvexPlayer.h"
#include "recognition/BassRecognitionProcessor7.h"
#include "support/PlayerFixtures.h"
#include "support/PluckedString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using fixtures::PlayerRig;

namespace
{
constexpr int restRate = 48000;
constexpr int restBlock = 256;
// The whole blocks that fit in the quiet span. The integer division drops a remainder, and the
// tests below compare fed sample counts exactly against this number, so changing the rate or the
// block size moves every expectation with it.
constexpr int blocksBeforeRest = (int) (RecognitionRest::quietSeconds * restRate) / restBlock;
constexpr float loudValue = 0.5f;

/** A frame every restBlock samples; a frame whose samples reach loudValue starts (or holds) a
    note, which it releases after `releaseFrames` quiet frames. Counts every sample it is fed. */
class LatchingRecogniser : public RecognitionProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LatchingRecogniser>;
    static constexpr int pitch = 45;

    explicit LatchingRecogniser (int framesToRelease = 0, float inputMeter = 0.0f, float noteMeter = 0.0f)
        : releaseFrames (framesToRelease),
          inputLevel (inputMeter),
          noteLevel (noteMeter)
    {
    }

    // Stays between 1 and restBlock as long as callers stop at the frame's end, because process()
    // sets pending back to 0 when a frame completes.
    int getSamplesUntilFrame() override { return restBlock - pending; }

    // The sounding note lives in the caller's frame and not in this object, so the same
    // TarvexFrame has to be passed on each call for a note to be held and later released.
    bool process (const float* samples, int numSamples, int, TarvexFrame& out) override
    {
        samplesFed += numSamples;
        pending += numSamples;

        // The peak builds up over partial calls until the frame is full. A NaN sample leaves it
        // unchanged, since std::max keeps its first argument when the comparison is false, so NaN
        // input starts no note here.
        for (int i = 0; i < numSamples; ++i)
            framePeak = std::max (framePeak, std::abs (samples[i]));

        if (pending < restBlock)
            return false;

        // Samples beyond restBlock are not carried into the next frame, so a block should be split
        // where getSamplesUntilFrame() says.
        pending = 0;
        const bool loud = framePeak >= loudValue;
        framePeak = 0.0f;
        quietFrames = loud ? 0 : quietFrames + 1;

        // With releaseFrames at 0 the first quiet frame releases the note; with 4, the fifth does.
        // A loud frame sets the count back to 0, so the note holds for as long as the input stays
        // loud.
        if (! out.notes.empty() && quietFrames > releaseFrames)
            out.notes.clear();
        else if (! out.notes.empty())
            ++out.notes.front().frames;
        else if (loud)
            out.notes.push_back (TrackedNote::create (1, pitch, 100.0f));

        // 1000 * 256 / 48000, about 5.33 ms per frame.
        out.analysis.hopDuration = 1000.0 * restBlock / restRate;
        return true;
    }

    float getInputLevel() override { return inputLevel; }
    // Only the one pitch reports a level, so the case with a raised note meter depends on this
    // pitch being asked for.
    float getNoteLevel (int p) override { return p == pitch ? noteLevel : 0.0f; }
    void setNoiseGate (float) override {}
    float getPeakSalience() override { return 0.0f; }

    const int releaseFrames;
    const float inputLevel;
    const float noteLevel;
    int64_t samplesFed = 0;
    int pending = 0;
    int quietFrames = 0;
    float framePeak = 0.0f;
};

/** The bass recogniser, counting the samples it is fed. */
class CountingBassRecogniser : public BassRecognitionProcessor7
{
public:
    bool process (const float* samples, int numSamples, int reserved, TarvexFrame& out) override
    {
        // Counted before the base class runs, so the total covers samples that complete no frame.
        samplesFed += numSamples;
        return BassRecognitionProcessor7::process (samples, numSamples, reserved, out);
    }

    int64_t samplesFed = 0;
};

// Masking with 0xf0 ignores the channel. A note-on with velocity 0 is a release in MIDI and does
// not count.
bool hasNoteOn (const std::vector<std::vector<int>>& messages, int pitch)
{
    for (const auto& bytes : messages)
        if (bytes.size() == 3 && (bytes[0] & 0xf0) == 0x90 && bytes[1] == pitch && bytes[2] > 0)
            return true;
    return false;
}

// Accepts both MIDI forms of a release: status 0x80 with any velocity, or 0x90 with velocity 0.
bool hasNoteOff (const std::vector<std::vector<int>>& messages, int pitch)
{
    for (const auto& bytes : messages)
        if (bytes.size() == 3 && bytes[1] == pitch
            && ((bytes[0] & 0xf0) == 0x80 || ((bytes[0] & 0xf0) == 0x90 && bytes[2] == 0)))
            return true;
    return false;
}

/** The first note-on's pitch of the messages, or -1. */
int firstNoteOn (const std::vector<std::vector<int>>& messages)
{
    for (const auto& bytes : messages)
        if (bytes.size() == 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] > 0)
            return bytes[1];
    return -1;
}
} // namespace

TEST (RecognitionRest, RestsOnlyOnAQuietInputWithItsMetersDown)
{
    const struct
    {
        const char* what;
        float input;
        float inputMeter;
        float noteMeter;
        bool rests;
    } cases[] = {
        { "digital silence", 0.0f, 0.0f, 0.0f, true },
        { "noise below the quiet peak", RecognitionRest::quietPeak * 0.5f, 0.0f, 0.0f, true },
        { "a level above the quiet peak", RecognitionRest::quietPeak * 2.0f, 0.0f, 0.0f, false },
        { "not a number", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, false },
        { "the input meter still up", 0.0f, RecognitionRest::meterRestLevel * 2.0f, 0.0f, false },
        { "a note meter still up", 0.0f, 0.0f, RecognitionRest::meterRestLevel * 2.0f, false },
    };

    // Each case gets its own player and recogniser, so no quiet time carries over from the case
    // before.
    for (const auto& c : cases)
    {
        PlayerRig rig (restRate);
        LatchingRecogniser::Ptr recogniser (new LatchingRecogniser (0, c.inputMeter, c.noteMeter));
        rig.player->setRecognitionProcessor (recogniser);

        // Half a quiet span more than a rest needs, so a recogniser that rests and one that runs
        // on end with clearly different sample counts.
        const int blocks = blocksBeforeRest + blocksBeforeRest / 2;
        for (int b = 0; b < blocks; ++b)
            rig.block (restBlock, c.input);

        const int64_t fedBlocks = c.rests ? blocksBeforeRest : blocks;
        EXPECT_EQ (recogniser->samplesFed, fedBlocks * restBlock) << c.what;
    }
}

TEST (RecognitionRest, ASoundingNoteKeepsTheRecogniserRunningUntilItReleasesTheNote)
{
    // The note rings on for longer than the quiet span before the recogniser releases it.
    constexpr int releaseFrames = blocksBeforeRest + 25;
    // With 10 loud blocks, the first quiet frame is block 10 and raises the quiet count to 1. The
    // count first exceeds releaseFrames in block 10 + releaseFrames, which is the block expected
    // for the note-off.
    constexpr int loudBlocks = 10;

    PlayerRig rig (restRate);
    LatchingRecogniser::Ptr recogniser (new LatchingRecogniser (releaseFrames));
    rig.player->setRecognitionProcessor (recogniser);

    int noteOnBlock = -1;
    int noteOffBlock = -1;
    // Leaves two quiet spans after the release: one for the rest to begin, and one in which
    // further feeding would show in the count.
    const int blocks = loudBlocks + releaseFrames + 2 * blocksBeforeRest;

    for (int b = 0; b < blocks; ++b)
    {
        const auto messages = rig.block (restBlock, b < loudBlocks ? loudValue : 0.0f);

        if (noteOnBlock < 0 && hasNoteOn (messages, LatchingRecogniser::pitch))
            noteOnBlock = b;
        if (noteOffBlock < 0 && hasNoteOff (messages, LatchingRecogniser::pitch))
            noteOffBlock = b;
    }

    EXPECT_EQ (noteOnBlock, 0);
    EXPECT_EQ (noteOffBlock, loudBlocks + releaseFrames) << "released when the recogniser let it go";
    // Blocks 0 to noteOffBlock make noteOffBlock + 1 blocks, followed by one full quiet span.
    // Counting the quiet from the last loud block instead would stop the feeding before the
    // release and no note-off would come.
    EXPECT_EQ (recogniser->samplesFed, (int64_t) (noteOffBlock + 1 + blocksBeforeRest) * restBlock)
        << "the quiet is counted from the release";
}

TEST (RecognitionRest, TheFirstLoudBlockAfterARestReachesTheRecogniserWhole)
{
    PlayerRig rig (restRate);
    LatchingRecogniser::Ptr recogniser (new LatchingRecogniser (4));
    rig.player->setRecognitionProcessor (recogniser);

    for (int b = 0; b < 2 * blocksBeforeRest; ++b)
        rig.block (restBlock);

    // The rest must be proven first, or the checks on waking up would pass with a recogniser that
    // had simply kept running.
    ASSERT_EQ (recogniser->samplesFed, (int64_t) blocksBeforeRest * restBlock) << "resting";

    const auto messages = rig.block (restBlock, loudValue);
    // Exactly one more block: losing even the samples before the level was noticed would make the
    // count smaller and leave the frame incomplete, so no note would start in this block.
    EXPECT_EQ (recogniser->samplesFed, (int64_t) (blocksBeforeRest + 1) * restBlock);
    EXPECT_TRUE (hasNoteOn (messages, LatchingRecogniser::pitch)) << "the note starts in the loud block";

    // It runs on through the quiet that follows, until the note is released.
    bool released = false;
    // The recogniser releases on its fifth quiet frame, so 8 blocks leave some room.
    for (int b = 0; b < 8 && ! released; ++b)
        released = hasNoteOff (rig.block (restBlock), LatchingRecogniser::pitch);
    EXPECT_TRUE (released);
}

// Both recognisers get the same signal cut into the same blocks, so the block index of the first
// note can be compared directly.
TEST (RecognitionRest, TheBassRecogniserStartsANoteAfterARestInTheBlockItWouldWithout)
{
    // Silence long enough to rest, then a plucked A1, played through the player and, as the
    // reference, fed straight to a second bass recogniser that never rests.
    const int64_t onset = (int64_t) (RecognitionRest::quietSeconds * restRate) * 3 / 2 + 100;
    std::vector<float> signal ((size_t) (onset + restRate / 2), 0.0f);
    fixtures::addPluckedNote (signal, restRate, { 33.0, onset, -1, -12.0 });
    // Rounds down, so each block read from the signal is complete and a shorter tail is left out.
    const int blocks = (int) signal.size() / restBlock;

    juce::ReferenceCountedObjectPtr<CountingBassRecogniser> reference (new CountingBassRecogniser());
    reference->prepare (restRate);
    TarvexFrame frame;
    int referenceBlock = -1;
    int referencePitch = -1;

    for (int b = 0; b < blocks && referenceBlock < 0; ++b)
    {
        const float* samples = signal.data() + (size_t) b * restBlock;

        for (int start = 0; start < restBlock;)
        {
            const int wanted = reference->getSamplesUntilFrame();
            // Stops at the frame's end or the block's end, whichever comes first: with 100 samples
            // wanted and 256 left it feeds 100 and asks again. When the recogniser names no
            // positive number, it gets the rest of the block, so the loop always advances.
            const int length = wanted > 0 ? std::min (wanted, restBlock - start) : restBlock - start;

            if (reference->process (samples + start, length, 0, frame))
                for (const auto& note : frame.notes)
                    if (note.frames == 1 && referenceBlock < 0)
                    {
                        referenceBlock = b;
                        referencePitch = note.pitch;
                    }

            start += length;
        }
    }

    // Without this, two recognisers that both found nothing would agree on -1 and the comparisons
    // at the end would pass.
    ASSERT_GE (referenceBlock, 0) << "the reference recognises the note";

    PlayerRig rig (restRate);
    juce::ReferenceCountedObjectPtr<CountingBassRecogniser> recogniser (new CountingBassRecogniser());
    recogniser->prepare (restRate);
    rig.player->setRecognitionProcessor (recogniser);

    int playedBlock = -1;
    int playedPitch = -1;

    for (int b = 0; b < blocks && playedBlock < 0; ++b)
    {
        rig.setBlock (restBlock);
        std::copy_n (signal.data() + (size_t) b * restBlock, restBlock, rig.input.getWritePointer (0));
        rig.process();

        if (const int pitch = firstNoteOn (fixtures::bytesOf (rig.midiOut)); pitch >= 0)
        {
            playedBlock = b;
            playedPitch = pitch;
        }
    }

    // A recogniser that never rested would have been fed everything up to the note's block, which
    // is past the onset. The silence is one and a half quiet spans long, so the skipped half
    // outweighs the few blocks needed to recognise the note.
    EXPECT_LT (recogniser->samplesFed, onset) << "it rested in the silence";
    EXPECT_EQ (playedBlock, referenceBlock);
    EXPECT_EQ (playedPitch, referencePitch);
}
