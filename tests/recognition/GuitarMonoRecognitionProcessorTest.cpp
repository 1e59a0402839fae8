// The monophonic guitar recogniser on its own: its analyser per sample-rate family, when a frame
// runs and what it writes, its settings, weights and meters, the string pitches, one note at a
// time, a damped note that ends once without being struck again while it fades, and that its
// steady-state process allocates nothing.

#include "recognition/GuitarMonoRecognitionProcessor.h"

#include "model/PitchSet.h"
#include "support/AllocationGuard.h"
#include "support/PluckedString.h"
#include "support/RecogniserFeed.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using fixtures::feed;
using fixtures::PluckedLine;
using fixtures::samplesOf;

// Returns a prepared recogniser, as the analyser is chosen from the rate. A new one for each case
// keeps note ages, meters and changed settings from leaking into the next.
GuitarMonoRecognitionProcessor::Ptr makeMonoRecogniser (int rate)
{
    GuitarMonoRecognitionProcessor::Ptr recogniser (new GuitarMonoRecognitionProcessor());
    recogniser->prepare (rate);
    return recogniser;
}

} // namespace

//==============================================================================
TEST (GuitarMonoRecognitionProcessor, BuildsItsAnalyserForTheRatesFamily)
{
    struct Case
    {
        int rate, baseRate, window, transform, hop;
    };
    // The window scales from 1152 at 44100 and loses its fraction: 1253.88 becomes 1253 at 48000,
    // and 2507.76 becomes 2507 at 96000, one more than twice 1253. Transform and hop simply double
    // with the doubled rates.
    const Case cases[] = {
        { 44100, 44100, 1152, 8192, 256 },
        { 48000, 48000, 1253, 8192, 256 },
        { 88200, 44100, 2304, 16384, 512 },
        { 96000, 48000, 2507, 16384, 512 },
    };

    for (const auto& c : cases)
    {
        const auto recogniser = makeMonoRecogniser (c.rate);
        const auto* analyser = recogniser->getSpectrumProcessor();
        // Stops the test before a null analyser is dereferenced below.
        ASSERT_NE (analyser, nullptr) << c.rate;

        EXPECT_EQ (recogniser->getBaseRate(), c.baseRate) << c.rate;
        EXPECT_EQ (analyser->stft->getWindowLength(), c.window) << c.rate;
        EXPECT_EQ (analyser->fftSize, c.transform) << c.rate;
        EXPECT_EQ (analyser->hopSize, c.hop) << c.rate;
        EXPECT_EQ (recogniser->getSamplesUntilFrame(), c.hop) << c.rate;
    }
}

TEST (GuitarMonoRecognitionProcessor, ARateOutsideBothFamiliesRecognisesNothing)
{
    const auto recogniser = makeMonoRecogniser (32000);
    EXPECT_EQ (recogniser->getSpectrumProcessor(), nullptr);
    EXPECT_EQ (recogniser->getSamplesUntilFrame(), 0);

    PluckedLine line (32000.0);
    // An undamped note from sample 0, so there is something to recognise and only the rate can
    // explain the missing frames.
    line.add ({ 52.0, 0, -1, -6.0 });
    TarvexFrame frame;
    int frames = 0;
    feed (*recogniser, line.render (32000), 512, frame, [&] (int64_t) { ++frames; });

    EXPECT_EQ (frames, 0);
    EXPECT_TRUE (frame.notes.empty());
    EXPECT_EQ (recogniser->getInputLevel(), 0.0f);
}

TEST (GuitarMonoRecognitionProcessor, AFrameRunsWhenAHopIsCompleteAndMeasuresItsLength)
{
    const auto recogniser = makeMonoRecogniser (44100);
    const std::vector<float> silence (2048, 0.0f);

    TarvexFrame frame;
    // No hop in this test lasts 123 ms, so the value survives only if the frame is not written.
    frame.analysis.hopDuration = 123.0;
    EXPECT_FLOAT_EQ (recogniser->getFrameDurationMs(), 5.8f);

    EXPECT_FALSE (recogniser->process (silence.data(), 100, 0, frame)) << "a block shorter than the hop";
    EXPECT_EQ (frame.analysis.hopDuration, 123.0) << "the frame is untouched";
    // Samples that are merely waiting for a full hop do not advance the counter.
    EXPECT_EQ (recogniser->getFrameCounter(), 0);

    EXPECT_TRUE (recogniser->process (silence.data(), 156, 0, frame));
    // The 100 samples held back and the 156 new ones make one hop of 256, about 5.80 ms.
    EXPECT_NEAR (frame.analysis.hopDuration, 256.0 / 44.1, 1.0e-3) << "the short block's samples count";
    EXPECT_EQ (recogniser->getFrameCounter(), 1);

    // Fed whole 512-sample blocks, the recogniser runs one frame per block, 11.6 ms long.
    EXPECT_TRUE (recogniser->process (silence.data(), 512, 0, frame));
    EXPECT_NEAR (frame.analysis.hopDuration, 512.0 / 44.1, 1.0e-3);
    // A frame also runs on silence; it reports its length and an empty pitch set.
    EXPECT_EQ (frame.analysis.pitchSet, 0u);
}

TEST (GuitarMonoRecognitionProcessor, SettingsWeightsAndStringPitches)
{
    const auto recogniser = makeMonoRecogniser (44100);

    EXPECT_FLOAT_EQ (recogniser->getInputGain(), 0.33f);
    recogniser->setInputGain (0.5f);
    EXPECT_FLOAT_EQ (recogniser->getInputGain(), 0.5f);
    EXPECT_FLOAT_EQ (recogniser->getNoiseGate(), 0.15f);
    recogniser->setNoiseGate (0.3f);
    EXPECT_FLOAT_EQ (recogniser->getNoiseGate(), 0.3f);

    EXPECT_FLOAT_EQ (recogniser->getNoteWeight (28), 0.7f);
    // Twenty steps above pitch 40 on a ramp of 47 gives about 0.828. Pitch 28 lies below the ramp
    // and gets its lowest value, pitch 100 lies above it and gets the full weight.
    EXPECT_FLOAT_EQ (recogniser->getNoteWeight (60), 0.7f + 0.3f * 20.0f / 47.0f);
    EXPECT_FLOAT_EQ (recogniser->getNoteWeight (100), 1.0f);
    recogniser->setNoteWeight (60, 0.25f);
    EXPECT_FLOAT_EQ (recogniser->getNoteWeight (60), 0.25f);
    recogniser->setNoteWeight (128, 0.5f); // out of range: ignored
    EXPECT_EQ (recogniser->getNoteLevel (-1), 0.0f);
    EXPECT_EQ (recogniser->getNoteLevel (128), 0.0f);

    // The list starts with three stray values to show that the call replaces the contents instead
    // of appending: exactly six pitches come back.
    std::vector<int> pitches { 1, 2, 3 };
    recogniser->getStringPitches (40, pitches);
    EXPECT_EQ (pitches, (std::vector<int> { 40, 45, 50, 55, 59, 64 }));
    recogniser->getStringPitches (38, pitches);
    // Only the lowest string follows the argument. Going from 40 to 38 lowers the first entry and
    // leaves the other five where they were.
    EXPECT_EQ (pitches, (std::vector<int> { 38, 45, 50, 55, 59, 64 }));
}

//==============================================================================
TEST (GuitarMonoRecognitionProcessor, ANoteSoundsOnceAndEndsOnceAfterItsDamp)
{
    // While a damped note fades, the recogniser may hold it as long as it stays the strongest
    // candidate; the held note keeps its age, so it is neither struck again nor ended early.
    for (const int rate : { 44100, 48000 })
    {
        // A low, a middle and a high pitch, each with a fresh recogniser, at one rate from each
        // family.
        for (const double pitch : { 45.0, 60.0, 76.0 })
        {
            const auto recogniser = makeMonoRecogniser (rate);
            const int64_t damp = samplesOf (0.4, rate);
            PluckedLine line (rate);
            line.add ({ pitch, samplesOf (0.1, rate), damp, -12.0 });
            const auto signal = line.render (samplesOf (0.7, rate));

            TarvexFrame frame;
            // Starts and ends are counted separately: a note struck again while it fades would
            // raise the starts, and one that drops out and returns would raise the ends as well.
            int starts = 0, ends = 0;
            bool sounding = false;
            float inputLevel = 0.0f;

            feed (*recogniser, signal, 256, frame, [&] (int64_t position) {
                ASSERT_LE (frame.notes.size(), 1u) << "one note at a time";
                inputLevel = std::max (inputLevel, recogniser->getInputLevel());
                const bool now = ! frame.notes.empty();
                if (now)
                {
                    EXPECT_EQ (frame.notes.front().pitch, (int) pitch) << rate << " Hz at " << position;
                    EXPECT_EQ (frame.analysis.pitchSet, PitchSet::bitOf ((int) pitch));
                    // A note has an age of 1 only in its first frame, so this counts onsets and
                    // not sounding frames.
                    starts += frame.notes.front().frames == 1 ? 1 : 0;
                }
                // An end is a step from a sounding frame to an empty one, so the comparison must
                // come before the flag is updated. Going straight from one note to another would
                // count as a start but not as an end.
                ends += sounding && ! now ? 1 : 0;
                sounding = now;
            });

            EXPECT_EQ (starts, 1) << pitch << " at " << rate << " Hz";
            EXPECT_EQ (ends, 1) << pitch << " at " << rate << " Hz";
            EXPECT_GT (inputLevel, 0.0f) << "the input meter follows the analysed level";
            EXPECT_LT (recogniser->getInputLevel(), inputLevel) << "... and falls back";
            // Read after the whole signal, 0.3 s past the damp: the note's own meter is still
            // above zero although the input meter has dropped from its peak.
            EXPECT_GT (recogniser->getNoteLevel ((int) pitch), 0.0f) << "the note's meter was raised";
        }
    }
}

TEST (GuitarMonoRecognitionProcessor, ALegatoLineIsFollowedNoteByNote)
{
    constexpr int rate = 48000;
    const auto recogniser = makeMonoRecogniser (rate);
    const std::vector<double> pitches { 64, 62, 60, 59, 57 };
    PluckedLine line (rate);
    // The line starts at 0.1 s and moves on every 0.2 s; its five notes fit within the 1.3 s
    // rendered.
    line.addLegato (pitches, samplesOf (0.1, rate), samplesOf (0.2, rate));
    const auto signal = line.render (samplesOf (1.3, rate));

    TarvexFrame frame;
    std::vector<int> started;
    // Blocks of 128 are half the hop of 256 at this rate, so each frame is put together from two
    // calls.
    feed (*recogniser, signal, 128, frame, [&] (int64_t) {
        ASSERT_LE (frame.notes.size(), 1u);
        ASSERT_LE (PitchSet::size (frame.analysis.pitchSet), 1);
        // Taking only notes of age 1 gives one entry per onset, however many frames the note then
        // lasts.
        if (! frame.notes.empty() && frame.notes.front().frames == 1)
            started.push_back (frame.notes.front().pitch);
    });

    // The exact list also rules out extras: a repeated strike or a brief wrong pitch between two
    // notes would add an entry.
    EXPECT_EQ (started, (std::vector<int> { 64, 62, 60, 59, 57 }));
}

//==============================================================================
TEST (GuitarMonoRecognitionProcessor, ProcessAllocatesNothing)
{
    // No warm-up: the workspace, the hypothesis ring and the spectra are reserved when the
    // recogniser is built.
    for (const int rate : { 44100, 96000 })
    {
        const auto recogniser = makeMonoRecogniser (rate);
        // Pitch bends are switched on with a range of 2, so the work they add also falls under the
        // allocation check.
        recogniser->setPitchBendMode (true, 2);

        PluckedLine line (rate);
        line.addLegato ({ 52.0, 55.0, 57.0, 59.0, 62.0 }, samplesOf (0.05, rate), samplesOf (0.2, rate));
        fixtures::expectTracksWithoutAllocating (*recogniser, line.render (samplesOf (1.3, rate)), rate);
    }
}
