// The polyphonic guitar recogniser on its own: its analyser per sample-rate family and polyphony,
// when a frame runs and what it writes into the frame, its settings and fixed meters, the
// harmonic capture of a single note, notes at the top of the pitch tables, and that its
// steady-state process allocates nothing.

#include "recognition/GuitarRecognitionProcessor7.h"

#include "model/PitchSet.h"
#include "support/AllocationGuard.h"
#include "support/PluckedString.h"
#include "support/RecogniserFeed.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
using fixtures::feed;
using fixtures::PluckedLine;
using fixtures::samplesOf;

// The rate is applied by prepare, not by the constructor, so a recogniser from here already has
// its analyser, or none when the rate fits neither family. The tests can feed it at once.
GuitarRecognitionProcessor7::Ptr makeGuitarRecogniser (int rate, int polyphony = 6,
                                                       const Tuning& tuning = Tuning::guitar())
{
    GuitarRecognitionProcessor7::Ptr recogniser (new GuitarRecognitionProcessor7 (tuning, polyphony));
    recogniser->prepare (rate);
    return recogniser;
}

// Collapsing the notes into a set drops their order and any repeated pitch, so a frame can be
// compared with a chord by ==. It cannot show that a pitch was listed twice.
std::set<int> pitchesOf (const TarvexFrame& frame)
{
    std::set<int> pitches;
    for (const auto& note : frame.notes)
        pitches.insert (note.pitch);
    return pitches;
}
} // namespace

//==============================================================================
TEST (GuitarRecognitionProcessor7, BuildsItsAnalyserForTheRatesFamily)
{
    struct Case
    {
        int rate, polyphony;
        int baseRate, window, transform, hop;
    };
    // The window lasts about 46.4 ms at the four polyphonic rates: 2048 / 44100 and 2229 / 48000
    // come to the same time. Doubling the rate doubles window, transform and hop together, so a
    // hop also keeps its duration within a family: 256 / 48000 and 512 / 96000 are both 5.33 ms.
    // With one voice only the window halves (2229 to 1114, rounded down); transform and hop stay.
    const Case cases[] = {
        { 44100, 6, 44100, 2048, 8192, 256 },  { 48000, 6, 48000, 2229, 8192, 256 },
        { 88200, 6, 44100, 4096, 16384, 512 }, { 96000, 6, 48000, 4458, 16384, 512 },
        { 44100, 1, 44100, 1024, 8192, 256 }, // one voice: half the window
        { 48000, 1, 48000, 1114, 8192, 256 },
    };

    for (const auto& c : cases)
    {
        const auto recogniser = makeGuitarRecogniser (c.rate, c.polyphony);
        const auto* analyser = recogniser->getSpectrumProcessor();
        // This has to be an ASSERT, since the checks below dereference the analyser.
        ASSERT_NE (analyser, nullptr) << c.rate;

        EXPECT_EQ (recogniser->getBaseRate(), c.baseRate) << c.rate;
        EXPECT_EQ (recogniser->getPolyphony(), c.polyphony) << c.rate;
        EXPECT_EQ (analyser->stft->getWindowLength(), c.window) << c.rate << ", polyphony " << c.polyphony;
        EXPECT_EQ (analyser->fftSize, c.transform) << c.rate;
        EXPECT_EQ (analyser->hopSize, c.hop) << c.rate;
        // Nothing has been processed yet, so the countdown to the first frame stands at one full
        // hop.
        EXPECT_EQ (recogniser->getSamplesUntilFrame(), c.hop) << c.rate;
    }
}

TEST (GuitarRecognitionProcessor7, ARateOutsideBothFamiliesRecognisesNothing)
{
    const auto recogniser = makeGuitarRecogniser (32000);
    EXPECT_EQ (recogniser->getSpectrumProcessor(), nullptr);
    EXPECT_EQ (recogniser->getSamplesUntilFrame(), 0);

    PluckedLine line (32000.0);
    // A whole second of a ringing note is fed, enough for 125 hops of 256 samples, so the zero
    // frame count is not due to a short or silent input.
    line.add ({ 52.0, 0, -1, -6.0 });
    TarvexFrame frame;
    int frames = 0;
    feed (*recogniser, line.render (32000), 512, frame, [&] (int64_t) { ++frames; });

    EXPECT_EQ (frames, 0);
    EXPECT_TRUE (frame.notes.empty());
}

TEST (GuitarRecognitionProcessor7, ABlockShorterThanTheHopLeavesFrameAndRingsAlone)
{
    const auto recogniser = makeGuitarRecogniser (44100);
    PluckedLine line (44100.0);
    line.add ({ 52.0, 0, -1, -12.0 });
    const auto signal = line.render (2048);

    TarvexFrame frame;
    // 123 ms is a marker that no frame at this rate would write; finding it unchanged shows that
    // process left the frame untouched.
    frame.analysis.hopDuration = 123.0;
    // The rings as they stand before any input, kept for comparison after the short block and
    // again after the first frame.
    const auto ringsBefore = recogniser->rings;

    // 100 of the hop's 256 samples arrive, so process returns false and 256 - 100 = 156 remain on
    // the countdown.
    EXPECT_FALSE (recogniser->process (signal.data(), 100, 0, frame));
    EXPECT_EQ (frame.analysis.hopDuration, 123.0);
    EXPECT_EQ (recogniser->getSamplesUntilFrame(), 156);
    for (size_t r = 0; r < ringsBefore.size(); ++r)
    {
        EXPECT_EQ (recogniser->rings[r].newest, ringsBefore[r].newest) << r;
        EXPECT_EQ (recogniser->rings[r].value, ringsBefore[r].value) << r;
    }

    // The next block continues the signal at sample 100 and brings exactly the 156 missing
    // samples, so the frame falls on its last sample. The reported hop is 256 / 44.1 = 5.805 ms;
    // counting this block alone would give 156 / 44.1 = 3.54 ms.
    EXPECT_TRUE (recogniser->process (signal.data() + 100, 156, 0, frame));
    EXPECT_NEAR (frame.analysis.hopDuration, 256.0 / 44.1, 1.0e-3) << "the short block's samples count";
    EXPECT_FLOAT_EQ (recogniser->getFrameDurationMs(), (float) (256.0 / 44.1));
    EXPECT_NE (recogniser->rings[0].newest, ringsBefore[0].newest) << "a frame pushes its level sums";
}

TEST (GuitarRecognitionProcessor7, SettingsAndFixedMeters)
{
    Tuning dropD = Tuning::guitar();
    // Lowering one string makes the tuning differ from the default, so the comparisons below would
    // fail if the recogniser or its search fell back to the standard one.
    dropD.pitches[0] = 38;
    const auto recogniser = makeGuitarRecogniser (44100, 6, dropD);

    EXPECT_EQ (recogniser->getTuning(), dropD);
    const auto& search = recogniser->getFilter().getSettings();
    EXPECT_EQ (search.tuning, dropD) << "the search keeps the player's tuning too";
    EXPECT_EQ (search.seedAgeLimit, 1);
    EXPECT_FLOAT_EQ (search.peakRatio, 2.0f);
    EXPECT_TRUE (search.reattackDetection);

    EXPECT_FLOAT_EQ (recogniser->getNoiseGate(), 0.15f);
    recogniser->setNoiseGate (0.4f);
    EXPECT_FLOAT_EQ (recogniser->getNoiseGate(), 0.4f);
    // No frame has run, so this is the starting value of 5.8 ms and not the measured 256 / 44.1 =
    // 5.805 ms, which the float comparison would tell apart.
    EXPECT_FLOAT_EQ (recogniser->getFrameDurationMs(), 5.8f);
    // These two meters read 0.5 although no sample has been fed, while the peak salience starts at
    // zero.
    EXPECT_EQ (recogniser->getInputLevel(), 0.5f);
    EXPECT_EQ (recogniser->getNoteLevel (40), 0.5f);
    EXPECT_EQ (recogniser->getPeakSalience(), 0.0f);
}

//==============================================================================
TEST (GuitarRecognitionProcessor7, AChordBecomesTrackedNotesAndItsAnalysisValues)
{
    constexpr int rate = 48000;
    const auto recogniser = makeGuitarRecogniser (rate);
    const std::set<int> chord { 45, 52, 57 };

    const int64_t damp = samplesOf (0.5, rate);
    PluckedLine line (rate);
    for (const int pitch : chord)
        line.add ({ (double) pitch, samplesOf (0.1, rate), damp, -14.0 });
    const auto signal = line.render (samplesOf (0.7, rate));

    TarvexFrame frame;
    bool wholeChord = false, changed = false;
    float peakSalience = 0.0f;
    // Starting from the empty set makes the first frame count as changed only if it already
    // reports a pitch.
    uint64_t previousSet = 0;

    feed (*recogniser, signal, 256, frame, [&] (int64_t position) {
        const auto& analysis = frame.analysis;
        EXPECT_EQ (analysis.pitchSet, recogniser->getLatestOutput());
        // The flag must agree with the sets of two successive frames in both directions: raised
        // when they differ, and clear when a chord is merely held.
        EXPECT_EQ (analysis.outputChanged, analysis.pitchSet != previousSet) << position;
        changed = changed || analysis.outputChanged;
        previousSet = analysis.pitchSet;
        peakSalience = std::max (peakSalience, recogniser->getPeakSalience());

        for (const auto& note : frame.notes)
        {
            EXPECT_EQ (chord.count (note.pitch), 1u) << "no other pitch: " << note.pitch << " at " << position;
            EXPECT_TRUE (PitchSet::contains (analysis.pitchSet, note.pitch));
            EXPECT_EQ (note.channel, 1);
        }

        // The strings need not be recognised in the same frame, so the checks on the full chord
        // wait until all three pitches are present. The wholeChord flag proves afterwards that
        // this branch ran at least once.
        if (pitchesOf (frame) == chord)
        {
            wholeChord = true;
            EXPECT_GT (analysis.setScore, 0.5f);
            EXPECT_GT (analysis.inputLevel, 0.0f);
            // The salience table begins at pitch 28, so the chord's pitches 45, 52 and 57 are read
            // at indices 17, 24 and 29. A pitch below 28 would index before its start.
            for (const int pitch : chord)
                EXPECT_GT (analysis.pitchSalience[pitch - 28], 0.0f) << pitch;

            // The strings are given distinct strings of the guitar.
            std::set<int> strings;
            for (const auto& note : frame.notes)
                strings.insert (note.stringIndex);
            // Two notes placed on the same string would collapse into one entry and leave the set
            // smaller than the chord.
            EXPECT_EQ (strings.size(), chord.size());
        }
    });

    EXPECT_TRUE (wholeChord);
    EXPECT_TRUE (changed);
    EXPECT_GT (peakSalience, 0.0f);
    // The signal runs on for 0.2 s after the damp, and the frame still holds what the last
    // analysis wrote, so this looks at the state well after the strings stopped.
    EXPECT_TRUE (frame.notes.empty()) << "the damp ends every note";
    EXPECT_EQ (frame.analysis.pitchSet, 0u);
}

TEST (GuitarRecognitionProcessor7, PitchesBelowTheLowestStringAreNeverReported)
{
    // Tuned up a whole tone (lowest string 42), the low E of a standard guitar cannot sound.
    Tuning raised = Tuning::guitar();
    // Adding 2 promotes the pitch to int, so the result is cast back to the stored 8-bit type.
    for (auto& pitch : raised.pitches)
        pitch = (uint8_t) (pitch + 2);

    constexpr int rate = 44100;
    PluckedLine line (rate);
    line.add ({ 40.0, samplesOf (0.05, rate), -1, -12.0 });
    const auto signal = line.render (samplesOf (0.5, rate));

    // Both tunings hear the same signal. The standard one must report pitch 40, which shows that
    // the note is detectable and that its absence under the raised tuning comes from the range
    // limit.
    for (const auto& tuning : { Tuning::guitar(), raised })
    {
        const auto recogniser = makeGuitarRecogniser (rate, 6, tuning);
        TarvexFrame frame;
        bool reported = false;
        feed (*recogniser, signal, 256, frame,
              [&] (int64_t) { reported = reported || PitchSet::contains (frame.analysis.pitchSet, 40); });
        EXPECT_EQ (reported, tuning == Tuning::guitar());
    }
}

TEST (GuitarRecognitionProcessor7, NotesAtTheTopOfThePitchTablesStayInsideThem)
{
    // The rise of a pitch is compared with those an octave and a twelfth above, which lie beyond
    // the tables for the highest pitches: they read as no rise. High notes, a high fifth and
    // pitches above the analysed range are recognised or ignored without reading outside any
    // table.
    constexpr int rate = 44100;
    // For 74 the octave above is 86 but the twelfth is 93; from 78 up even the octave, 90, passes
    // the highest analysed pitch at this rate, 86. The cases 88 and 91 are themselves beyond it.
    const std::vector<std::vector<double>> cases { { 74 }, { 78 }, { 82 }, { 86 }, { 88 }, { 91 }, { 74, 81 } };

    for (const auto& pitches : cases)
    {
        const auto recogniser = makeGuitarRecogniser (rate);
        PluckedLine line (rate);
        for (const double pitch : pitches)
            line.add ({ pitch, samplesOf (0.05, rate), samplesOf (0.4, rate), -12.0 });

        TarvexFrame frame;
        // Pitches gather over every frame, so a wrong pitch that appears in a single frame is
        // enough to fail the case.
        std::set<int> heard;
        feed (*recogniser, line.render (samplesOf (0.5, rate)), 256, frame, [&] (int64_t) {
            for (const auto& note : frame.notes)
                heard.insert (note.pitch);
        });

        // For 88 and 91 this set is empty, so those cases demand complete silence; the fifth 74
        // and 81 demands both notes.
        const std::set<int> inRange = [&] {
            std::set<int> expected;
            for (const double pitch : pitches)
                if (pitch <= 86)
                    expected.insert ((int) pitch);
            return expected;
        }();
        EXPECT_EQ (heard, inRange) << pitches.front();
    }
}

//==============================================================================
TEST (GuitarRecognitionProcessor7, CapturesTheHarmonicsOfOneRingingNote)
{
    constexpr int rate = 44100;
    const auto recogniser = makeGuitarRecogniser (rate);

    EXPECT_TRUE (recogniser->startHarmonicCapture (57));
    // The refusal comes before any audio is fed: a capture occupies the recogniser from the moment
    // it is requested, not from the first frame of its note.
    EXPECT_FALSE (recogniser->startHarmonicCapture (60)) << "one capture at a time";
    EXPECT_FALSE (recogniser->isHarmonicCaptureDone());

    PluckedLine line (rate);
    line.add ({ 57.0, samplesOf (0.05, rate), samplesOf (0.3, rate), -12.0 });
    TarvexFrame frame;
    int framesWithTheNote = 0;
    feed (*recogniser, line.render (samplesOf (0.5, rate)), 256, frame, [&] (int64_t) {
        // Only frames where 57 sounds alone are counted, and the pair count below is held to
        // exactly eleven times this number. Ten such frames would mean 110 pairs.
        if (frame.notes.size() == 1 && frame.notes.front().pitch == 57)
            ++framesWithTheNote;
    });

    ASSERT_TRUE (recogniser->isHarmonicCaptureDone()) << "the note ended";
    const auto& capture = recogniser->getHarmonicCapture();
    ASSERT_EQ ((int) capture.size(), 11 * framesWithTheNote) << "eleven pairs a frame of the note";
    float strongest = 0.0f;
    for (const auto& [amplitude, rawLevel] : capture)
    {
        EXPECT_GE (amplitude, 0.0f);
        EXPECT_GE (rawLevel, 0.0f);
        strongest = std::max (strongest, amplitude);
    }
    EXPECT_GT (strongest, 0.0f);

    EXPECT_TRUE (recogniser->startHarmonicCapture (60)) << "another capture may start";
    // Starting a new capture discards the pairs of the finished one, so a caller that needs them
    // must read them first.
    EXPECT_TRUE (recogniser->getHarmonicCapture().empty());
}

TEST (GuitarRecognitionProcessor7, ACaptureWaitsForItsNote)
{
    constexpr int rate = 44100;
    const auto recogniser = makeGuitarRecogniser (rate);
    ASSERT_TRUE (recogniser->startHarmonicCapture (64));

    // Another note, then silence: nothing is captured and the capture stays open.
    PluckedLine line (rate);
    // The signal holds only pitch 57, which starts and ends while the capture waits for 64.
    // Neither its sounding nor its ending may complete the capture.
    line.add ({ 57.0, samplesOf (0.05, rate), samplesOf (0.3, rate), -12.0 });
    TarvexFrame frame;
    feed (*recogniser, line.render (samplesOf (0.5, rate)), 256, frame, [] (int64_t) {});

    EXPECT_FALSE (recogniser->isHarmonicCaptureDone());
    EXPECT_TRUE (recogniser->getHarmonicCapture().empty());
    // A capture still waiting for its note blocks a new one just as a running one does, even for
    // the pitch that has just been played.
    EXPECT_FALSE (recogniser->startHarmonicCapture (57));
}

//==============================================================================
TEST (GuitarRecognitionProcessor7, ProcessAllocatesNothing)
{
    // No warm-up: the workspace, lists and spectra are reserved when the recogniser is built.
    for (const int rate : { 44100, 96000 })
    {
        // The two rates cover both analyser sizes, with transforms of 8192 and 16384.
        const auto recogniser = makeGuitarRecogniser (rate);
        recogniser->setPitchBendMode (true, 2);

        PluckedLine line (rate);
        for (const double pitch : { 40.0, 47.0, 52.0, 56.0, 59.0, 64.0 })
            line.add ({ pitch, samplesOf (0.05, rate), samplesOf (0.6, rate), -16.0 });
        // The line starts 0.1 s after the chord's damp and lasts 3 x 0.2 s, to 1.3 s. One run
        // therefore passes through six voices, their release, note changes and a final silence.
        line.addLegato ({ 57.0, 60.0, 62.0 }, samplesOf (0.7, rate), samplesOf (0.2, rate));
        fixtures::expectTracksWithoutAllocating (*recogniser, line.render (samplesOf (1.5, rate)), rate);
    }
}

TEST (GuitarRecognitionProcessor7, ARunningCaptureAllocatesNothingInItsReservedRoom)
{
    constexpr int rate = 44100;
    const auto recogniser = makeGuitarRecogniser (rate);
    ASSERT_TRUE (recogniser->startHarmonicCapture (52));

    PluckedLine line (rate);
    line.add ({ 52.0, samplesOf (0.05, rate), -1, -12.0 });
    // The signal is rendered before the guard exists, so the memory it needs is not charged to the
    // recogniser.
    const auto signal = line.render (samplesOf (1.0, rate));

    TarvexFrame frame;
    AllocationGuard guard;
    feed (*recogniser, signal, 256, frame, [] (int64_t) {});
    EXPECT_EQ (guard.allocations(), 0);
    // Without captured pairs the zero count would prove nothing about a running capture. One
    // second gives at most 172 frames, or 1892 pairs, far below the reserved room.
    EXPECT_FALSE (recogniser->getHarmonicCapture().empty());
}

TEST (GuitarRecognitionProcessor7, ACaptureThatFillsItsReservedRoomEnds)
{
    // Room for 10,000 pairs, eleven a frame: a note that rings longer than 909 frames ends the
    // capture instead of growing it on the render thread.
    constexpr int rate = 44100;
    const auto recogniser = makeGuitarRecogniser (rate);
    ASSERT_TRUE (recogniser->startHarmonicCapture (52));
    const auto capacity = recogniser->getHarmonicCapture().capacity();
    ASSERT_GE (capacity, (size_t) GuitarRecognitionProcessor7::captureReservedPairs);

    fixtures::PluckShape longRinging;
    // The slow decay keeps the note sounding for the whole six seconds. These hold about 1033 hops
    // of 256 samples, some eight of them before the onset, which leaves more than the 909 frames
    // that fit.
    longRinging.decaySeconds = 8.0;
    PluckedLine line (rate, longRinging);
    line.add ({ 52.0, samplesOf (0.05, rate), -1, -12.0 });
    const auto signal = line.render (samplesOf (6.0, rate));

    TarvexFrame frame;
    bool noteRangUntilTheEnd = false;
    AllocationGuard guard;
    // The flag is overwritten at each frame, so it ends up describing the last one. A note still
    // ringing there rules out the note's end as the reason the capture finished.
    feed (*recogniser, signal, 256, frame,
          [&] (int64_t) { noteRangUntilTheEnd = frame.notes.size() == 1 && frame.notes.front().pitch == 52; });
    EXPECT_EQ (guard.allocations(), 0);

    ASSERT_TRUE (noteRangUntilTheEnd);
    EXPECT_TRUE (recogniser->isHarmonicCaptureDone());
    // An unchanged capacity shows that the list was never regrown, in addition to the allocation
    // count.
    EXPECT_EQ (recogniser->getHarmonicCapture().capacity(), capacity);
    // The capture stops when another eleven pairs would not fit, not at an exact size. With a
    // capacity of 10,000 it ends at 909 x 11 = 9999 pairs, and 9999 + 11 exceeds the capacity.
    EXPECT_GT (recogniser->getHarmonicCapture().size() + 11, capacity) << "it ended full";
}
