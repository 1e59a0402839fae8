// The bass recogniser on its own: its analysers per sample-rate family, when a frame runs and
// what it writes into the frame, its meters and settings, the open choice of an empty sounding
// set, and that its steady-state process allocates nothing.

#include "recognition/BassRecognitionProcessor7.h"
#include "support/AllocationGuard.h"
#include "support/PluckedString.h"
#include "support/RecogniserFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using fixtures::feed;
using fixtures::PluckedLine;
using fixtures::samplesOf;

// Each test builds its own recogniser here, so no held note or meter carries over from another
// test. The new object goes straight into its Ptr, and prepare runs before it is handed out,
// because the analysers and the hop depend on the rate.
BassRecognitionProcessor7::Ptr makeRecogniser (int rate)
{
    BassRecognitionProcessor7::Ptr recogniser (new BassRecognitionProcessor7());
    recogniser->prepare (rate);
    return recogniser;
}

} // namespace

//==============================================================================
TEST (BassRecognitionProcessor7, BuildsTwoAnalysersForTheRatesFamily)
{
    struct Case
    {
        int rate;
        int baseRate;
        int shortWindow;
        int longWindow;
        int transform;
        int hop;
    };
    // The windows scale with the rate and drop the fraction: 2304 * 48000 / 44100 = 2507.76 gives
    // 2507, and 4096 scales to 4458. At 96000 the scaling starts again from the 44100 length, so
    // the short window is 5015 and not twice 2507. Transform and hop depend only on whether the
    // rate is doubled, which keeps them powers of two.
    const Case cases[] = {
        { 44100, 44100, 2304, 4096, 16384, 256 },
        { 48000, 48000, 2507, 4458, 16384, 256 },
        { 88200, 44100, 4608, 8192, 32768, 512 },
        { 96000, 48000, 5015, 8916, 32768, 512 },
    };

    for (const auto& c : cases)
    {
        const auto recogniser = makeRecogniser (c.rate);
        const auto* shortAnalyser = recogniser->getShortSpectrumProcessor();
        const auto* longAnalyser = recogniser->getLongSpectrumProcessor();
        // A fatal check, since the expectations below dereference both analysers.
        ASSERT_NE (shortAnalyser, nullptr) << c.rate;
        ASSERT_NE (longAnalyser, nullptr) << c.rate;

        EXPECT_EQ (recogniser->getBaseRate(), c.baseRate) << c.rate;
        EXPECT_EQ (shortAnalyser->stft->getWindowLength(), c.shortWindow) << c.rate;
        EXPECT_EQ (longAnalyser->stft->getWindowLength(), c.longWindow) << c.rate;
        EXPECT_EQ (shortAnalyser->fftSize, c.transform) << c.rate;
        EXPECT_EQ (longAnalyser->fftSize, c.transform) << c.rate;
        EXPECT_EQ (shortAnalyser->hopSize, c.hop) << c.rate;
        // Directly after prepare a whole hop is still to be filled.
        EXPECT_EQ (recogniser->getSamplesUntilFrame(), c.hop) << c.rate;
    }
}

TEST (BassRecognitionProcessor7, ARateOutsideBothFamiliesRecognisesNothing)
{
    const auto recogniser = makeRecogniser (32000);
    EXPECT_EQ (recogniser->getShortSpectrumProcessor(), nullptr);
    EXPECT_EQ (recogniser->getLongSpectrumProcessor(), nullptr);
    EXPECT_EQ (recogniser->getSamplesUntilFrame(), 0) << "no hop: the player feeds whole blocks";

    PluckedLine line (32000.0);
    // A loud note from the first sample that is never damped (-1), so the empty result below
    // cannot be put down to a silent input.
    line.add ({ 40.0, 0, -1, -6.0 });
    const auto signal = line.render (32000);

    TarvexFrame frame;
    int frames = 0;
    feed (*recogniser, signal, 512, frame, [&] (int64_t) { ++frames; });

    EXPECT_EQ (frames, 0);
    EXPECT_TRUE (frame.notes.empty());
    EXPECT_EQ (recogniser->getInputLevel(), 0.0f);
}

TEST (BassRecognitionProcessor7, AFrameRunsWhenAHopIsCompleteAndMeasuresItsLength)
{
    const auto recogniser = makeRecogniser (44100);
    const std::vector<float> silence (2048, 0.0f);

    TarvexFrame frame;
    // A marker value no real hop gives here, so an early write to the frame would show.
    frame.analysis.hopDuration = 123.0;

    EXPECT_FALSE (recogniser->process (silence.data(), 100, 0, frame)) << "a block shorter than the hop";
    EXPECT_EQ (frame.analysis.hopDuration, 123.0) << "the frame is untouched";
    // 256 - 100 = 156: the samples of a short block are kept towards the next frame.
    EXPECT_EQ (recogniser->getSamplesUntilFrame(), 156);

    EXPECT_TRUE (recogniser->process (silence.data(), 156, 0, frame));
    // 100 + 156 samples last about 5.80 ms. Counting only the block that completed the hop would
    // give 156 / 44.1, about 3.54 ms.
    EXPECT_NEAR (frame.analysis.hopDuration, 256.0 / 44.1, 1.0e-3) << "the short block's samples count";
    EXPECT_EQ (recogniser->getSamplesUntilFrame(), 256);

    // Fed whole 512-sample blocks, the recogniser runs one frame per block, 11.6 ms long.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE (recogniser->process (silence.data(), 512, 0, frame));
        EXPECT_NEAR (frame.analysis.hopDuration, 512.0 / 44.1, 1.0e-3);
    }
}

TEST (BassRecognitionProcessor7, InitialSettingsAndWeights)
{
    const auto recogniser = makeRecogniser (44100);

    EXPECT_EQ (recogniser->getSampleRate(), 44100);
    // The nominal duration is the rounded 5.8, not the exact 256 / 44.1 = 5.805 that a frame
    // measures; the float comparison is tight enough to tell them apart.
    EXPECT_FLOAT_EQ (recogniser->getFrameDurationMs(), 5.8f);
    EXPECT_TRUE (recogniser->monophonic);
    EXPECT_EQ (recogniser->playedTuning, Tuning::bassPlayed());
    EXPECT_FALSE (recogniser->pitchBendsOn);
    EXPECT_EQ (recogniser->pitchBendRange, 0);

    EXPECT_FLOAT_EQ (recogniser->getNoteWeight (28), 0.7f);
    // About 0.828. The three values fit a straight ramp from 0.7 at pitch 40 to 1.0 at pitch 87,
    // flat on either side: pitch 60 lies 20 of the 47 steps along it.
    EXPECT_FLOAT_EQ (recogniser->getNoteWeight (60), 0.7f + 0.3f * 20.0f / 47.0f);
    EXPECT_FLOAT_EQ (recogniser->getNoteWeight (100), 1.0f);

    recogniser->setNoteWeight (60, 0.25f);
    EXPECT_FLOAT_EQ (recogniser->getNoteWeight (60), 0.25f);
    recogniser->setNoteWeight (-1, 0.5f); // out of range: ignored
    recogniser->setNoteWeight (128, 0.5f);
    // -1 and 128 are the first values outside the pitch range 0 to 127; reading a level there
    // gives zero.
    EXPECT_EQ (recogniser->getNoteLevel (-1), 0.0f);
    EXPECT_EQ (recogniser->getNoteLevel (128), 0.0f);
}

//==============================================================================
TEST (BassRecognitionProcessor7, APluckedNoteBecomesOneTrackedNoteThatADampEnds)
{
    constexpr int rate = 44100;
    const auto recogniser = makeRecogniser (rate);

    const int64_t onset = samplesOf (0.1, rate), damp = samplesOf (0.5, rate);
    PluckedLine line (rate);
    // Pitch, onset, damp and level in dB: the string sounds from sample 4410 to 22050, and the
    // signal runs on to 35280 so that the ending can be seen.
    line.add ({ 40.0, onset, damp, -12.0 });
    const auto signal = line.render (samplesOf (0.8, rate));

    TarvexFrame frame;
    int64_t firstNoteAt = -1, lastNoteAt = -1;
    float peakSalience = 0.0f, inputLevel = 0.0f;

    feed (*recogniser, signal, 256, frame, [&] (int64_t position) {
        // A fatal check inside the lambda leaves only this call, not the test; later frames are
        // still fed and checked.
        ASSERT_LE (frame.notes.size(), 1u) << "one note at a time";
        // Both meters are gathered as running maxima, because after the damp their final values no
        // longer show how high they rose.
        peakSalience = std::max (peakSalience, recogniser->getPeakSalience());
        inputLevel = std::max (inputLevel, recogniser->getInputLevel());

        // The note list and the pitch set must agree in every frame: no note means no bit. The
        // early return also keeps front() away from an empty list.
        if (frame.notes.empty())
        {
            EXPECT_EQ (frame.analysis.pitchSet, 0u);
            return;
        }

        const auto& note = frame.notes.front();
        EXPECT_EQ (note.pitch, 40);
        EXPECT_EQ (note.channel, 1);
        // The refined pitch is held to a tenth of a semitone only while the string rings; after
        // the damp just the whole-numbered pitch is checked.
        if (position < damp)
            EXPECT_NEAR (note.currentPitch(), 40.0f, 0.1f) << "the refined pitch follows the string";
        // Bit 0 stands for pitch 28, so pitch 40 sets bit 12, the value 4096. The 64-bit one keeps
        // the shift in the width of the set.
        EXPECT_EQ (frame.analysis.pitchSet, uint64_t { 1 } << (40 - 28));
        EXPECT_GT (frame.analysis.inputLevel, 0.0f);
        EXPECT_FALSE (frame.analysis.outputChanged);

        if (firstNoteAt < 0)
        {
            firstNoteAt = position;
            // A note's age counts the frame it starts in, so it begins at 1 and not 0.
            EXPECT_EQ (note.frames, 1);
        }
        lastNoteAt = position;
    });

    // Still -1 if no frame ever held a note, in which case the comparisons below would mean
    // nothing.
    ASSERT_GE (firstNoteAt, 0) << "the note was recognised";
    EXPECT_GT (firstNoteAt, onset);
    EXPECT_LT (lastNoteAt, damp + samplesOf (0.1, rate)) << "the damp ends the note";
    // The frame keeps what the last run wrote, so this looks at the end of the signal.
    EXPECT_TRUE (frame.notes.empty());
    EXPECT_GT (peakSalience, 0.0f);
    EXPECT_GT (inputLevel, 0.0f) << "the input meter follows the analysed level";
    EXPECT_LT (recogniser->getInputLevel(), inputLevel) << "... and falls back after the damp";
}

TEST (BassRecognitionProcessor7, TheNoteEndsInTheFrameItStartsToFade)
{
    // An empty sounding set clears the held pitch at once: the note ends in the first frame in
    // which nothing sounds, not 20 frames later.
    constexpr int rate = 44100;
    const auto recogniser = makeRecogniser (rate);

    const int64_t damp = samplesOf (0.5, rate);
    PluckedLine line (rate);
    line.add ({ 45.0, samplesOf (0.1, rate), damp, -12.0 });
    const auto signal = line.render (samplesOf (0.8, rate));

    TarvexFrame frame;
    int64_t endedAt = -1;
    bool sounded = false;
    feed (*recogniser, signal, 256, frame, [&] (int64_t position) {
        // The flag keeps the silent frames before the onset from counting as the end, and the test
        // on endedAt keeps the first empty frame rather than the last.
        if (! frame.notes.empty())
            sounded = true;
        else if (sounded && endedAt < 0)
        {
            endedAt = position;
            EXPECT_EQ (recogniser->getHeldPlayedPitch(), 0);
        }
    });

    // Fails both for a note that stopped before its damp and for one that never stopped, which
    // leaves -1.
    ASSERT_GT (endedAt, damp);
    // 0.06 s is 2646 samples, a little over ten hops of 256. Holding the pitch for 20 more frames
    // would take 5120 samples and fail.
    EXPECT_LT (endedAt - damp, samplesOf (0.06, rate)) << "within a few hops of the damp";
}

TEST (BassRecognitionProcessor7, ANoteLeftToRingEndsOnceItSinksUnderTheNoiseGate)
{
    // A note that is never damped fades slowly, far too slowly for the fall test: it ends when
    // its salience is no longer above the gate, rather than being held until the next note.
    constexpr int rate = 44100;
    const auto recogniser = makeRecogniser (rate);
    recogniser->setNoiseGate (0.4f);

    PluckedLine line (rate);
    // The -1 leaves the string undamped, so only its own decay can bring the salience down to the
    // gate.
    line.add ({ 40.0, samplesOf (0.1, rate), -1, -12.0 });
    const auto signal = line.render (samplesOf (8.0, rate));

    TarvexFrame frame;
    int64_t soundedUntil = -1;
    // The position is overwritten in each frame that has a note, so it finishes as the last
    // sounding one.
    feed (*recogniser, signal, 512, frame, [&] (int64_t position) {
        if (! frame.notes.empty())
            soundedUntil = position;
    });

    // Also fails if the note was never recognised, since the position is then still -1.
    EXPECT_GT (soundedUntil, samplesOf (1.0, rate)) << "the note rings for a while";
    EXPECT_LT (soundedUntil, samplesOf (7.0, rate)) << "and ends before the signal does";
    EXPECT_TRUE (frame.notes.empty());
}

TEST (BassRecognitionProcessor7, ARaisedNoiseGateIgnoresAQuietNote)
{
    constexpr int rate = 48000;
    PluckedLine line (rate);
    line.add ({ 43.0, samplesOf (0.1, rate), samplesOf (0.5, rate), -40.0 });
    const auto signal = line.render (samplesOf (0.7, rate));

    // The same signal goes through both gates. Hearing it at 0.15 shows that the note can be
    // recognised at all, so its absence at 1.0 is the gate's doing.
    for (const float gate : { 0.15f, 1.0f })
    {
        const auto recogniser = makeRecogniser (rate);
        recogniser->setNoiseGate (gate);

        TarvexFrame frame;
        bool sounded = false;
        // Once true the flag stays true, so a single frame with a note is enough.
        feed (*recogniser, signal, 256, frame, [&] (int64_t) { sounded = sounded || ! frame.notes.empty(); });
        // One expression covers both cases: a note is expected at 0.15 and none at 1.0.
        EXPECT_EQ (sounded, gate < 0.5f) << "gate " << gate;
    }
}

//==============================================================================
TEST (BassRecognitionProcessor7, ProcessAllocatesNothing)
{
    // No warm-up: the workspaces, lists and spectra are reserved when the recogniser is built.
    for (const int rate : { 44100, 48000, 96000 })
    {
        const auto recogniser = makeRecogniser (rate);

        PluckedLine line (rate);
        // A legato line and then a separate pluck with its own damp, so the run covers changes of
        // pitch as well as a fresh attack and an ending.
        line.addLegato ({ 40.0, 47.0, 35.0 }, samplesOf (0.05, rate), samplesOf (0.25, rate));
        line.add ({ 35.0, samplesOf (1.0, rate), samplesOf (1.3, rate), -6.0 });
        fixtures::expectTracksWithoutAllocating (*recogniser, line.render (samplesOf (1.5, rate)), rate);
    }
}
