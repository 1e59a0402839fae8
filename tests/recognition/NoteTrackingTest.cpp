// The note tracker driven with fabricated salience workspaces and analyser buffers: notes start,
// continue with refined pitches, are struck again and end; the period search; bend mode's glides
// and jumps; string assignment; harmonic amplitudes, level and brightness; pitch-table indices
// that stay inside the tables; and no allocation on the render thread.

#include "recognition/NoteTracking.h"

#include "model/PitchSet.h"
#include "support/AllocationGuard.h"
#include "support/NoteFixtures.h"
#include "support/PitchSetFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using WS = SalienceWorkspace;

constexpr double twoPi = 6.283185307179586;

/** A periodic tone at a fractional MIDI pitch: five harmonics falling as 1/h. */
std::vector<float> periodicTone (double pitch, int sampleRate, int length, float amplitude = 0.3f)
{
    // The harmonics add up to at most 0.3 x (1 + 1/2 + 1/3 + 1/4 + 1/5), about 0.69, so the
    // default amplitude stays below full scale. The phase of 0.7 per harmonic keeps them from all
    // starting at zero together.
    const double f = pitchToHz (pitch);
    std::vector<float> samples ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        double x = 0.0;
        for (int h = 1; h <= 5; ++h)
            x += amplitude / h * std::sin (twoPi * h * f * n / sampleRate + 0.7 * h);
        samples[(size_t) n] = (float) x;
    }
    return samples;
}

using fixtures::setOf;

//==============================================================================
TEST (PitchConversion, MatchesTheMidiScale)
{
    EXPECT_NEAR (pitchToHz (69.0), 440.0, 1.0e-9);
    // -3 is 72 semitones, or six octaves, below 69: 440 / 64 = 6.875. Pitches below 0 are thus
    // valid input.
    EXPECT_NEAR (pitchToHz (-3.0), 6.875, 1.0e-12);
    EXPECT_NEAR (hzToPitch (440.0), 69.0, 1.0e-9);
    EXPECT_NEAR (hzToPitch (pitchToHz (40.37)), 40.37, 1.0e-9);
}

//==============================================================================
TEST (PeriodSearch, RefinesThePitchOfAPeriodicSignalToWithinAHundredthOfAToneStep)
{
    struct Case
    {
        // The guesses are up to 0.3 semitones off, so returning the guess would fail each case.
        // For 85.45 at 44100 Hz one period is about 38.75 samples; rounding it to 39 would already
        // be 0.11 semitones wrong, so the search has to resolve more than a whole-sample period.
        double pitch;
        float guess;
        int rate;
        int length;
    };
    const Case cases[] = {
        { 33.37, 33.2f, 44100, 4096 }, // bass low E region, long window
        { 45.30, 45.0f, 48000, 4458 }, { 40.00, 40.25f, 88200, 8192 },
        { 64.66, 64.9f, 44100, 2304 }, // guitar, doubled short window
        { 69.10, 69.0f, 96000, 8916 }, { 85.45, 85.6f, 44100, 2304 },
    };

    for (const auto& c : cases)
    {
        const auto samples = periodicTone (c.pitch, c.rate, c.length);
        const float refined = findPeriodPitch (samples.data(), c.length, c.guess, c.rate);
        EXPECT_NEAR (refined, c.pitch, 0.05) << c.pitch << " at " << c.rate;
    }
}

TEST (PeriodSearch, KeepsTheGivenPitchWhenItCannotSearch)
{
    const auto samples = periodicTone (40.0, 44100, 2304);

    // Pitch 20 is about 26 Hz, a period of some 1699 samples, while half the buffer is 1152.
    EXPECT_EQ (findPeriodPitch (samples.data(), 2304, 20.0f, 44100), 20.0f)
        << "no whole period fits into half the buffer";
    EXPECT_EQ (findPeriodPitch (samples.data(), 511, 40.0f, 44100), 40.0f) << "fewer samples than compared";
    // A null buffer or a zero sample rate also gives back the guess, so neither is read from nor
    // divided by.
    EXPECT_EQ (findPeriodPitch (nullptr, 2304, 40.0f, 44100), 40.0f);
    EXPECT_EQ (findPeriodPitch (samples.data(), 2304, 40.0f, 0), 40.0f);

    std::vector<float> loud (2304);
    unsigned int state = 1u;
    for (auto& x : loud)
    {
        // A fixed seed and unsigned wrap-around give the same noise on each run. The top bit picks
        // the sign, so two samples that differ are 2000 apart and fifty such pairs already add up
        // to 100000.
        state = state * 1664525u + 1013904223u;
        x = (state >> 31) != 0 ? 1000.0f : -1000.0f;
    }
    EXPECT_EQ (findPeriodPitch (loud.data(), 2304, 60.0f, 44100), 60.0f) << "no lag differs by less than 100000";
}

//==============================================================================
/** A workspace with no bands, a zero profile, an empty frame and an analyser buffer. */
class NoteTrackerTest : public ::testing::Test
{
protected:
    static constexpr int sampleRate = 44100;

    NoteTrackerTest()
    {
        resetSalienceWorkspace (*workspace);
        // Set after the reset. showBand() divides by this width to turn Hz into bins, so it must
        // be in place before a band is shown.
        workspace->binWidthHz = (float) (44100.0 / 8192.0);
        clearBands();
    }

    void clearBands()
    {
        for (int p = 0; p < WS::numPitches; ++p)
        {
            // A band without a fundamental needs both values: a frequency of 0 and the salience
            // that marks it as empty.
            workspace->bandF0[p] = 0.0f;
            workspace->bandSalience[p] = WS::noBandSalience;
        }
    }

    /** Shows a band fundamental at fractional analysis pitch q, in the band of round(q) unless
        another band is given. */
    void showBand (double q, float level = 10.0f, int band = -1)
    {
        // Rounds to the nearest pitch, so 45.1 goes to band 45 and 45.6 to band 46. Tests name the
        // band themselves where rounding would leave the table, as 91.6 would.
        if (band < 0)
            band = (int) std::floor (q + 0.5);
        // bandF0 is kept in bins, not in Hz: 440 Hz is stored as about 81.7.
        workspace->bandF0[band] = (float) (pitchToHz (q) / workspace->binWidthHz);
        workspace->bandSalience[band] = level;
    }

    /** One frame of a single tone: its band and the analyser's buffer. */
    void showTone (double playedPitch)
    {
        // Drops the bands of earlier calls, so a test that wants further bands must add them after
        // showTone().
        clearBands();
        // The band is placed on the analysis scale, with the offset added, while the samples below
        // sound at the played pitch.
        showBand (playedPitch + pitchOffset);
        // As many samples as the buffer holds, so nothing of an earlier tone is left for the
        // period search.
        const int length = analyser.stft->getSampleBuffer().size();
        const auto samples = periodicTone (playedPitch, sampleRate, length);
        analyser.stft->pushSamples (samples.data(), (uint32_t) length, 1.0f);
    }

    // Advances the same frame on each call, so the notes carry over. A test sets the bands and
    // ages first, because the tracker reads them as the recogniser's answer for this frame.
    void track (uint64_t set, bool bendsOn = false, int bendRange = 0)
    {
        trackNotes (frame, { set, ages, *workspace, profile, binHz },
                    { pitchOffset, bendsOn, bendRange, sampleRate, analyser });
    }

    /** The frame holds one note, started in this frame on channel 1: one frame old, its pitch
        history primed with its key. */
    void expectOnlyNewNoteAt (int pitch)
    {
        // A fatal failure returns from this helper only; the calling test goes on.
        ASSERT_EQ (frame.notes.size(), 1u);
        EXPECT_EQ (frame.notes[0].channel, 1);
        EXPECT_EQ (frame.notes[0].pitch, pitch);
        EXPECT_EQ (frame.notes[0].frames, 1);
        EXPECT_EQ (frame.notes[0].currentPitch(), (float) pitch);
    }

    // Channel 0 finds the notes here although they carry channel 1. The pointer leads into
    // frame.notes, which tracking can add to or erase from, so tests fetch it again after track().
    const TrackedNote* noteAt (int pitch) const
    {
        const int index = TarvexFrame::findNote (frame.notes, 0, pitch);
        return index < 0 ? nullptr : &frame.notes[(size_t) index];
    }

    std::unique_ptr<SalienceWorkspace> workspace = std::make_unique<SalienceWorkspace>();
    HarmonicLevelTable profile {};
    PitchAges ages {};
    TarvexFrame frame;
    GuitarSpectrumProcessor analyser { 4096, 16384, 256 };
    // Added to a played pitch to get the analysis pitch: with 12, played 40 is looked up at 52.
    int pitchOffset = 0;
    // The bin width the tracker uses for harmonic frequencies. It equals the workspace's width
    // unless a test changes it.
    double binHz = 44100.0 / 8192.0;
};

//==============================================================================
TEST_F (NoteTrackerTest, HarmonicPeakIsTheRoundedBandUnlessANeighbourQualifiesStronger)
{
    showBand (45.1, 10.0f);
    EXPECT_NEAR (findHarmonicPeak (*workspace, 0, 45.0f, 0.04f).pitch, 45.1f, 1.0e-4f);
    EXPECT_EQ (findHarmonicPeak (*workspace, 0, 45.0f, 0.04f).level, 10.0f);

    // 0.6 semitones are a frequency ratio of about 1.035, so the neighbour qualifies, and at level
    // 20 it beats the rounded band's 10.
    showBand (45.6, 20.0f); // band 46, within 4 % of pitch 45
    EXPECT_NEAR (findHarmonicPeak (*workspace, 0, 45.0f, 0.04f).pitch, 45.6f, 1.0e-4f);

    showBand (44.45, 30.0f); // band 44, stronger still
    EXPECT_NEAR (findHarmonicPeak (*workspace, 0, 45.0f, 0.04f).pitch, 44.45f, 1.0e-4f);

    // This overwrites band 44. Being the strongest does not help it outside the tolerance, so the
    // answer falls back to 45.6, the stronger of the two that still qualify.
    showBand (43.9, 40.0f); // band 44 again, but 6 % away
    EXPECT_NEAR (findHarmonicPeak (*workspace, 0, 45.0f, 0.04f).pitch, 45.6f, 1.0e-4f);

    clearBands();
    // Nothing within the tolerance gives pitch 0 and level 0, the values the tracker then carries
    // for a lost peak.
    showBand (46.0, 10.0f); // a semitone is 6 % away
    const auto none = findHarmonicPeak (*workspace, 0, 45.0f, 0.04f);
    EXPECT_EQ (none.pitch, 0.0f);
    EXPECT_EQ (none.level, 0.0f);
    EXPECT_NEAR (findHarmonicPeak (*workspace, 0, 45.0f, 5000.0f).pitch, 46.0f, 1.0e-4f)
        << "a wide tolerance takes any band";
}

TEST_F (NoteTrackerTest, HarmonicPeakAnswersInPlayedPitchesAndStaysInsideTheTables)
{
    showBand (52.2);
    // Searched at analysis pitch 52 and answered as 52.2 - 12 = 40.2.
    EXPECT_NEAR (findHarmonicPeak (*workspace, 12, 40.0f, 0.04f).pitch, 40.2f, 1.0e-4f);

    showBand (91.3);
    showBand (0.2);
    // These lie on, just past or far beyond the ends of the bands, or cannot be rounded to a band
    // at all. The edge bands are filled so that there is something to find there.
    for (const float pitch : { 0.0f, -0.6f, -40.0f, 91.0f, 91.6f, 150.0f, 1.0e9f, -1.0e9f,
                               std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        const auto peak = findHarmonicPeak (*workspace, 0, pitch, 0.04f);
        EXPECT_FALSE (std::isnan (peak.pitch)) << pitch;
    }
    // 91.6 rounds to 92, one past the last band, yet band 91 is still found because 91.3 is within
    // 4 %.
    EXPECT_NEAR (findHarmonicPeak (*workspace, 0, 91.6f, 0.04f).pitch, 91.3f, 1.0e-3f);
}

//==============================================================================
TEST_F (NoteTrackerTest, NoteStartsContinuesIsStruckAgainAndEnds)
{
    showTone (45.1);
    // The age is the recogniser's count of frames since the pitch began. While it keeps pace with
    // the note's own count, the note continues.
    ages[45] = 1;
    track (setOf ({ 45 }));
    expectOnlyNewNoteAt (45);

    // Continues: the history receives the refined pitch, not the key.
    for (int f = 2; f <= 4; ++f)
    {
        showTone (45.1);
        ages[45] = (uint8_t) f;
        track (setOf ({ 45 }));
        ASSERT_EQ (frame.notes.size(), 1u);
        EXPECT_EQ (frame.notes[0].frames, f);
        EXPECT_NEAR (frame.notes[0].currentPitch(), 45.1f, 0.05f);
        EXPECT_EQ (frame.notes[0].bent, 0);
    }

    // Struck again: the recogniser restarted the pitch after the note began.
    showTone (45.1);
    // The note has lasted 4 frames, but the pitch now claims to be 1 frame old, so it must have
    // begun after the note did. The note starts over with its history primed to 45, not to the
    // 45.1 it had reached.
    ages[45] = 1;
    track (setOf ({ 45 }));
    expectOnlyNewNoteAt (45);

    // Ends in the frame its pitch leaves the set.
    track (0);
    EXPECT_TRUE (frame.notes.empty());
}

TEST_F (NoteTrackerTest, ALoneNoteTakesThePeriodSearchPitchAndChordNotesTheBandPitch)
{
    // The analyser hears 45.15 while the band fundamental reads 45.0.
    showTone (45.15);
    // Changes the band alone. The analyser's buffer still holds 45.15, so the two sources disagree
    // and the result shows which one was used.
    clearBands();
    showBand (45.0);
    ages[45] = 1;
    track (setOf ({ 45 }));
    ages[45] = 2;
    track (setOf ({ 45 }));
    EXPECT_NEAR (noteAt (45)->currentPitch(), 45.15f, 0.03f);

    // Starts over, so that the value checked below cannot come from the history of the lone note.
    frame.notes.clear();
    showBand (52.0);
    ages[45] = ages[52] = 1;
    track (setOf ({ 45, 52 }));
    ages[45] = ages[52] = 2;
    track (setOf ({ 45, 52 }));
    // With a second pitch in the set the same buffer is passed over and the band's 45.0 is taken.
    EXPECT_NEAR (noteAt (45)->currentPitch(), 45.0f, 1.0e-3f);
}

TEST_F (NoteTrackerTest, PitchesEnterAndLeaveIndependently)
{
    clearBands();
    showBand (40.0);
    showBand (47.0);
    ages[40] = 1;
    track (setOf ({ 40 }));

    ages[40] = 2;
    ages[47] = 1;
    track (setOf ({ 40, 47 }));
    ASSERT_EQ (frame.notes.size(), 2u);
    EXPECT_EQ (noteAt (40)->frames, 2);
    EXPECT_EQ (noteAt (47)->frames, 1);
    EXPECT_EQ (noteAt (47)->channel, 1);

    // Only 40 leaves the set. The remaining note must keep counting, from 1 to 2, although its
    // neighbour is removed.
    ages[47] = 2;
    track (setOf ({ 47 }));
    ASSERT_EQ (frame.notes.size(), 1u);
    EXPECT_EQ (frame.notes[0].pitch, 47);
    EXPECT_EQ (frame.notes[0].frames, 2);
}

TEST_F (NoteTrackerTest, AHeldNoteWhosePeakIsLostCarriesPitchZero)
{
    showBand (40.0);
    showBand (52.0);
    ages[40] = ages[52] = 1;
    track (setOf ({ 40, 52 }));

    // Pitch 40 stays in the set but has no band any more. The note is held rather than ended: 0
    // enters its history, and it counts as bent because 0 is not near its key.
    clearBands();
    showBand (52.0);
    ages[40] = ages[52] = 2;
    track (setOf ({ 40, 52 }));
    ASSERT_EQ (frame.notes.size(), 2u);
    EXPECT_EQ (noteAt (40)->currentPitch(), 0.0f);
    EXPECT_EQ (noteAt (40)->bent, 1);
    EXPECT_EQ (noteAt (52)->currentPitch(), 52.0f);
}

TEST_F (NoteTrackerTest, WithABendRangeAReattackIsJudgedAtTheSoundingPitch)
{
    // A note on 45 bent up to 46.2 while the recogniser restarts 46.
    auto framesAfterRestartOf46 = [this] (bool bendsOn, int bendRange) {
        frame.notes.clear();
        clearBands();
        showBand (45.0);
        showBand (46.0);
        ages[45] = 1;
        track (setOf ({ 45 }));
        // Stands in for a real glide: the note is made 8 frames old and its latest pitch is set by
        // hand.
        frame.notes[0].frames = 8;
        frame.notes[0].pitchHistory.push (46.2f);

        // The key 45 is 30 frames old, older than the note, so judged there the note continues
        // with 9 frames. The sounding pitch 46.2 rounds to 46, whose age of 2 is younger than the
        // note, so judged there it restarts at 1.
        ages[45] = 30;
        ages[46] = 2;
        track (setOf ({ 45, 46 }), bendsOn, bendRange);
        return noteAt (45)->frames;
    };

    EXPECT_EQ (framesAfterRestartOf46 (true, 2), 1) << "struck again at its sounding pitch";
    EXPECT_EQ (framesAfterRestartOf46 (true, 0), 9) << "without a bend range only the key counts";
    EXPECT_EQ (framesAfterRestartOf46 (false, 2), 9) << "with bends off the range counts for nothing";
}

//==============================================================================
class BendModeTest : public NoteTrackerTest
{
protected:
    // 255 is the highest age the type holds, so no pitch looks newly struck and a new note can
    // only come from the movement of the pitch.
    BendModeTest()
    {
        for (auto& age : ages)
            age = 255;
    }

    // The set follows the rounded pitch, as a recogniser's would: at 45.56 it changes from {45} to
    // {46} while the tone is still gliding.
    void glide (double playedPitch)
    {
        showTone (playedPitch);
        track (setOf ({ (int) std::floor (playedPitch + 0.5) }), true, 2);
    }

    void hold (double playedPitch, int frames)
    {
        for (int f = 0; f < frames; ++f)
            glide (playedPitch);
    }
};

TEST_F (BendModeTest, AGlideWithinTheBendLimitKeepsOneNote)
{
    glide (45.0);
    ASSERT_EQ (frame.notes.size(), 1u);

    double pitch = 45.0;
    for (int f = 0; f < 15; ++f)
    {
        // Fifteen steps of 0.08 reach 46.2, which is 1.2 semitones above the key. From the seventh
        // step on the set holds 46, so the key can no longer be found in it and the note must live
        // on through its history.
        pitch += 0.08;
        glide (pitch);
        ASSERT_EQ (frame.notes.size(), 1u) << pitch;
        EXPECT_EQ (frame.notes[0].pitch, 45) << "the key stays";
        EXPECT_NEAR (frame.notes[0].currentPitch(), pitch, 0.05) << "only the history moves";
    }

    EXPECT_EQ (frame.notes[0].frames, 16);
    EXPECT_EQ (frame.notes[0].bent, 1);
}

TEST_F (BendModeTest, AFastSlideBeyondTheLimitStartsANewNote)
{
    hold (45.0, 6);
    // Two steps of 0.6 are within the limit even though the set already holds 46 at the second.
    // The third step exceeds it, and the new note takes its key from the rounded pitch, 47.
    glide (45.6);
    glide (46.2);
    ASSERT_EQ (frame.notes.size(), 1u);
    EXPECT_EQ (frame.notes[0].pitch, 45) << "1.2 semitones: still a glide";

    glide (46.8); // 1.8 semitones above the note two frames ago
    expectOnlyNewNoteAt (47);
}

TEST_F (BendModeTest, AJumpOutOfReachStartsANewNoteAndSilenceEndsIt)
{
    hold (45.0, 4);
    // 3.3 semitones in a single frame cannot be a glide. The new note's history starts at its key
    // 48, not at 48.3.
    glide (48.3);
    expectOnlyNewNoteAt (48);

    track (0, true, 2);
    EXPECT_TRUE (frame.notes.empty());
}

TEST_F (BendModeTest, ANewAttackOfTheSetsPitchRestartsTheNote)
{
    hold (45.0, 4);
    // The pitch does not move at all; the age of 1 against a note of 4 frames is the only sign of
    // the new attack.
    ages[45] = 1;
    glide (45.0);
    expectOnlyNewNoteAt (45);
}

//==============================================================================
TEST_F (NoteTrackerTest, HarmonicsFollowTheStrongestNeighbouringBandOnTheCallersScale)
{
    pitchOffset = 12;
    // Half the workspace's bin width. The band's fundamental is stored in bins for analysis pitch
    // 52.2, so reading it with this width lands an octave lower, at the played 40.2, about 83.4
    // Hz. Using the workspace's own width would put each harmonic an octave too high.
    binHz = 44100.0 / 16384.0;
    showTone (40.2); // analysis band 52
    // A neighbour at level 2 against the tone's 10, which must not be chosen.
    showBand (51.0, 2.0f);
    ages[40] = 1;
    track (setOf ({ 40 }));
    ages[40] = 2;
    track (setOf ({ 40 }));

    ASSERT_EQ (frame.notes.size(), 1u);
    const auto& note = frame.notes[0];
    EXPECT_NEAR (note.currentPitch(), 40.2f, 0.05f);
    const double f0 = workspace->bandF0[52] * binHz;
    EXPECT_NEAR (f0, pitchToHz (40.2), 0.01);
    for (int h = 1; h <= TrackedNote::numHarmonics; ++h)
        EXPECT_NEAR (note.harmonics[(size_t) (h - 1)].frequency, h * f0, 1.0e-9);
}

TEST_F (NoteTrackerTest, AmplitudesRiseForFiveFramesThenFallByAtMostATenthPerFrame)
{
    clearBands();
    showBand (50.0);

    // Sets the first harmonic apart from the other ten, so that one can fall while the rest rise.
    auto setProfile = [this] (float first, float rest) {
        profile[50][1] = first;
        for (int h = 2; h <= 11; ++h)
            profile[50][h] = rest;
    };

    setProfile (4.0f, 1.0f);
    ages[50] = 1;
    track (setOf ({ 50 }));
    const auto* note = noteAt (50);
    EXPECT_EQ (note->harmonics[0].amplitude, 4.0f);
    EXPECT_EQ (note->harmonics[5].amplitude, 1.0f);
    // The eleven amplitudes add up to 4 + 10 x 1 = 14.
    EXPECT_FLOAT_EQ (note->levelHistory.latest(), 10.0f * 14.0f);
    EXPECT_FLOAT_EQ (note->loudness, 140.0f / (140.0f + 127.0f)) << "level / (level + 127)";

    // Each amplitude is weighted by h squared / 121, so harmonic 11 counts in full and harmonic 1
    // hardly at all. Here the sum is 509 / 121, about 4.21, which gives a brightness of about
    // 0.64.
    float weighted = 4.0f / 121.0f;
    for (int h = 2; h <= 11; ++h)
        weighted += (float) (h * h) / 121.0f;
    EXPECT_FLOAT_EQ (note->brightness, std::max (0.0f, weighted / 5.0f - 0.2f));

    // The first harmonic is now offered less than it has and keeps 4; the others are offered more
    // and rise to 3.
    setProfile (2.0f, 3.0f); // frames 2..5 keep the peak of each harmonic
    for (int f = 2; f <= 5; ++f)
    {
        ages[50] = (uint8_t) f;
        track (setOf ({ 50 }));
    }
    note = noteAt (50);
    EXPECT_EQ (note->harmonics[0].amplitude, 4.0f);
    EXPECT_EQ (note->harmonics[5].amplitude, 3.0f);

    // The first harmonic is offered 0 but loses only a tenth, 4 x 0.9 = 3.6. The others are
    // offered 5 and stay at 3, because the rising frames are over.
    setProfile (0.0f, 5.0f); // afterwards: fall by at most 10 %, never rise
    ages[50] = 6;
    track (setOf ({ 50 }));
    note = noteAt (50);
    EXPECT_FLOAT_EQ (note->harmonics[0].amplitude, 3.6f);
    EXPECT_EQ (note->harmonics[5].amplitude, 3.0f);
    EXPECT_FLOAT_EQ (note->levelHistory.latest(), 10.0f * (3.6f + 10.0f * 3.0f));
    EXPECT_FLOAT_EQ (note->loudness, 336.0f / (336.0f + 127.0f));

    setProfile (0.0f, 0.5f); // the level falls below the velocity scale's top; the loudness follows
    // After these 24 frames the first harmonic is down to about 0.29 and the others have settled
    // at 0.5. The level is then about 53 and the loudness about 0.29, between the two bounds
    // checked below.
    for (int f = 7; f <= 30; ++f)
    {
        ages[50] = (uint8_t) f;
        track (setOf ({ 50 }));
        SCOPED_TRACE (f);
        const float level = noteAt (50)->levelHistory.latest();
        EXPECT_FLOAT_EQ (noteAt (50)->loudness, level / (level + 127.0f));
    }
    EXPECT_LT (noteAt (50)->loudness, 0.5f);
    EXPECT_GT (noteAt (50)->loudness, 0.2f);

    setProfile (0.0f, 0.0f);
    // Seventy more frames at nine tenths each leave less than a thousandth of the level. The
    // amplitudes never reach 0 by this rule, so the loudness is compared with a bound and not with
    // 0, while the brightness is cut off at 0.
    for (int f = 31; f <= 100; ++f)
    {
        ages[50] = (uint8_t) f;
        track (setOf ({ 50 }));
    }
    EXPECT_EQ (noteAt (50)->brightness, 0.0f);
    const float faded = noteAt (50)->levelHistory.latest();
    EXPECT_FLOAT_EQ (noteAt (50)->loudness, faded / (faded + 127.0f));
    EXPECT_LT (noteAt (50)->loudness, 0.001f);
}

//==============================================================================
TEST_F (NoteTrackerTest, PitchTableIndicesStayInsideTheTablesAtBothEdges)
{
    // Lower edge: a held note whose peak is lost carries pitch 0; with no offset its
    // neighbour below would be pitch -1.
    workspace->bandF0[0] = 1.0f;
    workspace->bandSalience[0] = 1.0f;
    workspace->bandF0[1] = 2.0f;
    workspace->bandSalience[1] = 5.0f;
    showBand (60.0);
    ages[40] = ages[60] = 1;
    // The first call starts the notes with their keys as pitch; only the second looks for a peak
    // near 40, finds none and pushes 0. The ages may stay at 1, which does not restart a note that
    // is one frame old.
    track (setOf ({ 40, 60 }));
    track (setOf ({ 40, 60 }));
    const auto* low = noteAt (40);
    ASSERT_NE (low, nullptr);
    EXPECT_EQ (low->currentPitch(), 0.0f);
    EXPECT_NEAR (low->harmonics[0].frequency, 2.0 * binHz, 1.0e-9) << "the stronger of bands 0 and 1";

    // Upper edge: with the bass offset, a note sounding above analysis pitch 91 keeps its timbre.
    frame.notes.clear();
    clearBands();
    pitchOffset = 12;
    // The band has to be given, as 91.6 would be rounded to 92 and written past the bands that
    // exist.
    showBand (91.6, 10.0f, 91); // played 79.6, rounds to analysis 92
    showBand (60.0);
    for (int h = 1; h <= 11; ++h)
        profile[91][h] = 7.0f;
    // Key 79 is analysis pitch 91, the last one, so the first call finds its timbre there. From
    // the second call on the sounding 79.6 rounds to 92, where there is no row to read.
    ages[79] = ages[48] = 1;
    track (setOf ({ 48, 79 }), true);
    const float levelBefore = noteAt (79)->levelHistory.latest();
    track (setOf ({ 48, 79 }), true);
    const auto* high = noteAt (79);
    ASSERT_NE (high, nullptr);
    EXPECT_NEAR (high->currentPitch(), 79.6f, 1.0e-3f);
    EXPECT_EQ (high->levelHistory.latest(), levelBefore) << "nothing pushed beyond pitch 91";
    EXPECT_NEAR (high->harmonics[0].frequency, workspace->bandF0[91] * binHz, 1.0e-6);
}

TEST_F (NoteTrackerTest, PitchHistoriesFarOutsideTheTablesAreReadSafely)
{
    showBand (40.0);
    showBand (50.0);
    showBand (60.0);
    ages[40] = ages[50] = ages[60] = 1;
    track (setOf ({ 40, 50, 60 }));

    // Values no real note would carry: below the tables, above them, and one that cannot be
    // rounded to an index.
    frame.notes[0].pitchHistory.push (-50.0f);
    frame.notes[1].pitchHistory.push (500.0f);
    frame.notes[2].pitchHistory.push (std::numeric_limits<float>::quiet_NaN());
    for (auto& note : frame.notes)
        note.frames = 20;

    // Older than the notes' 20 frames, so the keys themselves give no reason for a restart.
    ages[40] = ages[50] = ages[60] = 30;
    track (setOf ({ 40, 50, 60 }), true, 2); // reattack keys come from the histories
    ASSERT_EQ (frame.notes.size(), 3u);
    // The bands sit exactly on the keys, so one frame is enough to bring each note back to a sound
    // pitch.
    for (const auto& note : frame.notes)
        EXPECT_EQ (note.currentPitch(), (float) note.pitch);
}

//==============================================================================
struct StringCase
{
    // strings[i] is the string expected for pitches[i]. Strings count from 0 for the lowest, and
    // the last case lists the six open pitches in order.
    std::vector<int> pitches;
    std::vector<int> strings;
};

TEST (StringAssignment, PlacesPitchesAtTheLeastCostLowestStringsFirstOnTies)
{
    // The costs noted here fit the square of the distance above the open string, with 6 added to
    // the distance for a pitch below it. 39 on string 0 is (1 + 6) squared = 49 and on string 1 (6
    // + 6) squared = 144; 62 on string 4 is 3 squared = 9 and on string 5 (2 + 6) squared = 64.
    const StringCase cases[] = {
        { { 40 }, { 0 } },        { { 39 }, { 0 } }, // 49 on string 0 beats 144 on string 1
        { { 64 }, { 5 } },        { { 62 }, { 4 } }, // 9 on string 4 beats 64 on string 5
        { { 45, 40 }, { 1, 0 } }, { { 55, 59, 64 }, { 3, 4, 5 } },
        { { 52, 57 }, { 2, 3 } }, { { 40, 45, 50, 55, 59, 64 }, { 0, 1, 2, 3, 4, 5 } },
    };

    for (const auto& c : cases)
    {
        std::vector<TrackedNote> notes;
        for (const int p : c.pitches)
            notes.push_back (fixtures::note (1, p));
        // A value that is no string, so a note that assignStrings() passed over would show up.
        for (auto& n : notes)
            n.stringIndex = -7;

        assignStrings (notes);
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ (notes[i].stringIndex, c.strings[i])
                << "pitch " << c.pitches[i] << " of case starting " << c.pitches[0];
    }
}

TEST (StringAssignment, SharedPitchesShareAStringAndASeventhPitchKeepsItsOwn)
{
    std::vector<TrackedNote> notes;
    // Eight notes with seven different pitches, as 41 occurs twice. They are out of order, so the
    // strings must follow from the pitches and not from the position in the list; the highest
    // pitch is the one left over.
    for (const int p : { 70, 41, 44, 52, 41, 58, 61, 66 })
        notes.push_back (fixtures::note (1, p));
    for (auto& n : notes)
        n.stringIndex = 3;

    assignStrings (notes);

    const int expected[] = { 3, 0, 1, 2, 0, 3, 4, 5 }; // 41 44 52 58 61 66 on 0..5; 70 keeps 3
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ (notes[i].stringIndex, expected[i]) << notes[i].pitch;
}

TEST_F (NoteTrackerTest, StringsAreAssignedWhenANoteStarts)
{
    clearBands();
    showBand (40.0);
    showBand (64.0);
    // A single frame is enough: both notes have their strings in the frame they start in, each on
    // the open string of its own pitch.
    ages[40] = ages[64] = 1;
    track (setOf ({ 40, 64 }));
    EXPECT_EQ (noteAt (40)->stringIndex, 0);
    EXPECT_EQ (noteAt (64)->stringIndex, 5);
}

//==============================================================================
TEST_F (NoteTrackerTest, TrackingAllocatesNothingOnTheRenderThread)
{
    // Filling the analyser builds a vector of samples, so it is done before the guarded calls.
    showTone (45.2);
    showBand (52.0);
    showBand (57.0);
    ages[45] = 1;
    EXPECT_NO_HEAP_TRAFFIC (track (setOf ({ 45 }))); // a note starts
    ages[45] = 2;
    EXPECT_NO_HEAP_TRAFFIC (track (setOf ({ 45 }))); // period search
    ages[52] = ages[57] = 1;
    EXPECT_NO_HEAP_TRAFFIC (track (setOf ({ 45, 52, 57 }))); // chords and strings
    ages[52] = ages[57] = 2;
    EXPECT_NO_HEAP_TRAFFIC (track (setOf ({ 45, 52, 57 })));
    ages[52] = 1;
    EXPECT_NO_HEAP_TRAFFIC (track (setOf ({ 45, 52, 57 }))); // re-attack
    // Confirms that the guarded call above really went through a restart; otherwise it would have
    // measured only the continuing path again.
    EXPECT_EQ (noteAt (52)->frames, 1);
    EXPECT_NO_HEAP_TRAFFIC (track (setOf ({ 52 }), true, 2)); // bend mode
    EXPECT_NO_HEAP_TRAFFIC (track (0));
    EXPECT_TRUE (frame.notes.empty());
}
} // namespace
