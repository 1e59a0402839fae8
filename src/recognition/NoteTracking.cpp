/*
 * Turns the pitch set of each frame into a lasting list of notes. trackNotes first fills a
 * FrameDecision without touching the list, through decideSingleNote for one pitch with bends on
 * and otherwise mostly through decideGeneralMode. It then ends, continues, starts and ages notes
 * in that order, assigns strings if one was added, and updates the timbre last, which needs the
 * new pitch and frame count. findHarmonicPeak measures pitches from the band tables and
 * findPeriodPitch refines them on the samples. Tables are indexed by analysis pitch, which is the
 * played pitch plus pitchOffset.
 */
#include "recognition/NoteTracking.h"

#include "analysis/PitchSetScoring.h"
#include "model/NoteList.h"
#include "model/PitchSet.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using WS = SalienceWorkspace;

constexpr double referenceHz = 6.875; // MIDI pitch -3
constexpr double naturalLogOf2 = 0.69314718055995;

constexpr float peakTolerance = 0.04f;   // relative frequency distance of a continuing peak
constexpr float wideTolerance = 5000.0f; // accepts any band
constexpr int newNoteChannel = 1;
constexpr float newNoteLevel = 100.0f;
// Stored in the score history of notes continued in general mode, where isJumpFrom may meet it in
// a later single-note frame.
constexpr float generalModeScore = -5.0f;
constexpr float bentSemitones = 0.5f;
constexpr int reattackAgeLimit = 10;

// Single-note bend mode
constexpr float nearestNoteSemitones = 48.0f;
constexpr float followSemitones = 4.0f; // a peak this close to the set's pitch is followed
constexpr float jumpSemitones = 1.67f;
constexpr float holdSemitones = 0.2f;
constexpr float stableJumpSemitones = 0.8f;
constexpr float stableSemitones = 0.2f;
constexpr float sameDetuneSemitones = 0.2f;
constexpr int firstGlideLag = 2;
constexpr int lastGlideLag = 7;
constexpr int firstScoredGlideLag = 5;
constexpr float scoreDropRatio = 0.8f;

// Period search
constexpr int comparedSamples = 512;
constexpr double periodStretch = 1.02;
constexpr double lagSpan = 0.02;
constexpr double largestDifference = 100000.0;

// Harmonic amplitudes
constexpr int attackFrames = 5;
constexpr float amplitudeFall = 0.9f;
constexpr float levelScale = 10.0f;
constexpr float brightnessScale = 5.0f;
constexpr float brightnessFloor = 0.2f;
constexpr float halfLoudnessLevel = 127.0f; // the level, on the velocity scale, of loudness 0.5

constexpr int lowestSetPitch = PitchSet::lowestPitch;
constexpr int highestSetPitch = PitchSet::highestPitch;
constexpr int numPlayedPitches = 128;

/** floor (x + 0.5) as a whole number in double precision; 0 for a value that is not a number. */
double roundedPitch (double x) noexcept
{
    // Halves go up, so 60.5 gives 61 and -0.5 gives 0.
    return std::isnan (x) ? 0.0 : std::floor (x + 0.5);
}

/** A rounded pitch as an int, kept far inside the int range. */
int roundedPitchInt (double x) noexcept
{
    // Clamped before the cast, because converting a double outside the int range is undefined.
    return (int) std::clamp (roundedPitch (x), -1000.0, 1000.0);
}

/** A workspace or profile row: the analysis pitch kept within 0..91. */
int clampTableIndex (double analysisPitch) noexcept
{
    // Written as a negated comparison so that a value that is not a number also ends in row 0.
    if (! (analysisPitch >= 0.0))
        return 0;
    return analysisPitch >= (double) (WS::numPitches - 1) ? WS::numPitches - 1 : (int) analysisPitch;
}

/** The row of round(pitch) + offset, kept within the tables. */
int tableIndexOf (double pitch, int pitchOffset) noexcept
{
    return clampTableIndex (roundedPitch (pitch) + pitchOffset);
}

/** A small map from played pitch to a fractional pitch; pitches outside 0..127 are never keys. */
class PitchMap
{
public:
    void set (int pitch, float v) noexcept
    {
        if (pitch < 0 || pitch >= numPlayedPitches)
            return;
        value[(size_t) pitch] = v;
        present[(size_t) pitch] = true;
    }

    bool contains (int pitch) const noexcept
    {
        return pitch >= 0 && pitch < numPlayedPitches && present[(size_t) pitch];
    }

    float get (int pitch) const noexcept { return contains (pitch) ? value[(size_t) pitch] : 0.0f; }

private:
    std::array<float, numPlayedPitches> value {};
    // Kept apart from the values, so that a stored pitch of 0 still counts as present.
    std::array<bool, numPlayedPitches> present {};
};

/** What one frame decided before the notes are touched. */
struct FrameDecision
{
    // Keyed by the note's own pitch, not by its bent one. A note whose key is missing here is
    // ended by trackNotes.
    PitchMap continuing;
    PitchMap starting;
    std::array<uint8_t, numPlayedPitches> reattack {};
    float score = 0.0f;
};

float scoreOfSinglePitch (const WS& workspace, double pitch, int pitchOffset) noexcept
{
    return scorePitchSet (workspace, PitchSet::bitOf (roundedPitchInt (pitch) + pitchOffset));
}

// Binds the sample source and rate, so the decision functions need only pass a pitch. Without a
// transform the pitch comes back unrefined.
struct PeriodSearch
{
    const GuitarSpectrumProcessor& spectrumProcessor;
    int sampleRate;

    float operator() (float pitch) const noexcept
    {
        if (spectrumProcessor.stft == nullptr)
            return pitch;
        const auto& buffer = spectrumProcessor.stft->getSampleBuffer();
        return findPeriodPitch (buffer.getData(), buffer.size(), pitch, sampleRate);
    }
};

void decideGeneralMode (FrameDecision& decision, const std::vector<TrackedNote>& notes, uint64_t pitchSet,
                        const PitchAges& ages, int bendRange, const WS& workspace, int pitchOffset,
                        const PeriodSearch& periodPitch) noexcept
{
    decision.score = generalModeScore;

    for (const auto& note : notes)
    {
        // A note skipped here gets no entry in continuing, and that is what ends it.
        if (! PitchSet::contains (pitchSet, note.pitch))
            continue;

        float pitch = findHarmonicPeak (workspace, pitchOffset, (float) note.pitch, peakTolerance).pitch;
        // The period search compares the whole waveform, which has one period to measure only
        // while a single note sounds.
        if (notes.size() == 1)
            pitch = periodPitch (pitch);
        decision.continuing.set (note.pitch, pitch);
    }

    for (int p = lowestSetPitch; p <= highestSetPitch; ++p)
        if (PitchSet::contains (pitchSet, p) && ! decision.continuing.contains (p))
            decision.starting.set (p, findHarmonicPeak (workspace, pitchOffset, (float) p, peakTolerance).pitch);

    // A pitch the recogniser restarted more recently than the note began is struck again.
    for (const auto& note : notes)
    {
        const int key = bendRange > 0 ? roundedPitchInt (note.currentPitch()) : note.pitch;
        // A note of 30 frames whose pitch has age 3 is struck again, as 3 is below 10. A note of 3
        // frames with age 3 is not, since both began together.
        if (PitchSet::contains (pitchSet, key) && (int) ages[key] < std::min ((int) note.frames, reattackAgeLimit)
            && note.pitch >= 0 && note.pitch < numPlayedPitches)
            decision.reattack[(size_t) note.pitch] = 1;
    }
}

/** The note whose newest pitch lies nearest to p (within 48 semitones), or -1. */
int findNearestNote (const std::vector<TrackedNote>& notes, int p) noexcept
{
    int nearest = -1;
    float nearestDistance = 0.0f;

    for (int i = 0; i < (int) notes.size(); ++i)
    {
        const float distance = std::abs ((float) p - notes[(size_t) i].currentPitch());
        // The first note has to lie within 48 semitones, each later one strictly nearer than the
        // best so far; a tie keeps the earlier note.
        const float limit = nearest < 0 ? nearestNoteSemitones : nearestDistance;
        if (distance < limit)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }

    return nearest;
}

float detune (float pitch) noexcept
{
    // The result runs from -0.5 up to just under 0.5: 60.3 gives about 0.3 and 60.5 gives -0.5.
    return pitch - (float) roundedPitch (pitch);
}

/** True when the note's recent pitches show a jump to `refined` rather than a glide. */
bool isJumpFrom (const TrackedNote& note, float refined, float score) noexcept
{
    const auto& ring = note.pitchHistory;
    const auto& scores = note.scoreHistory;
    // The smaller jumps below count only once the new pitch has settled, that is, when it is
    // within 0.2 of the latest entry.
    const bool holding = std::abs (refined - ring.latest()) < holdSemitones;

    for (int m = firstGlideLag; m <= lastGlideLag; ++m)
    {
        const float x = ring.back (m);
        const float distance = std::abs (x - refined);

        if (distance > jumpSemitones)
            return true;

        // From here on the distance lies between 0.8 and 1.67 semitones, where a bend and a new
        // fret look alike, so further signs are needed.
        if (! holding || ! (distance > stableJumpSemitones))
            continue;

        // A history resting at 60.0 before a refined pitch of 61.0 passes both tests: the old
        // pitch stood still and both are equally far from their semitone. The lookup reaches one
        // entry past m, so up to 8 back.
        const bool wasStable = std::abs (x - ring.back (m + 1)) < stableSemitones;
        const bool sameDetune = std::abs (detune (x) - detune (refined)) < sameDetuneSemitones;
        if (! (wasStable && sameDetune))
            continue;

        // At lags 2 to 4 these signs are enough; at 5 to 7 the score must also have dipped in
        // between.
        if (m < firstScoredGlideLag)
            return true;

        float lowestRecentScore = scores.back (1);
        for (int j = 2; j < m; ++j)
            lowestRecentScore = std::min (lowestRecentScore, scores.back (j));

        // A lowest score of 0.5 between ends of 0.9 and 0.8 gives about 0.56, a clear enough dip
        // to mean a new stroke.
        if (lowestRecentScore / std::max (score, scores.back (m)) < scoreDropRatio)
            return true;
    }

    return false;
}

void decideSingleNote (FrameDecision& decision, const std::vector<TrackedNote>& notes, int p, const PitchAges& ages,
                       const WS& workspace, int pitchOffset, const PeriodSearch& periodPitch) noexcept
{
    const int nearest = findNearestNote (notes, p);

    // With no note near, the pitch starts at the measured peak, or at p itself when no peak was
    // found.
    if (nearest < 0)
    {
        const float found = findHarmonicPeak (workspace, pitchOffset, (float) p, wideTolerance).pitch;
        const float start = found > 0.0f ? found : (float) p;
        decision.starting.set (p, start);
        decision.score = scoreOfSinglePitch (workspace, start, pitchOffset);
        return;
    }

    const auto& note = notes[(size_t) nearest];
    const float v = note.currentPitch();
    // Searched around the note's current pitch, not its key, so a bend is followed from frame to
    // frame.
    const float followed = findHarmonicPeak (workspace, pitchOffset, v, peakTolerance).pitch;
    // The 0 stands for no usable peak. It makes final fall back to the peak near p, and makes
    // isJumpFrom see a jump from any normal pitch.
    const float refined = std::abs (followed - (float) p) <= followSemitones ? periodPitch (followed) : 0.0f;
    const float wide = findHarmonicPeak (workspace, pitchOffset, (float) p, wideTolerance).pitch;
    const float final = refined > 0.0f ? refined : wide;
    decision.score = scoreOfSinglePitch (workspace, final, pitchOffset);

    // Only one key is entered on any path through this method, so notes with other keys end in
    // this frame.
    if ((int) ages[p] < std::min ((int) note.frames, reattackAgeLimit))
    {
        decision.starting.set (p, wide); // struck again: the old note ends
        return;
    }

    if (isJumpFrom (note, refined, decision.score))
        decision.starting.set (p, refined);
    else
        decision.continuing.set (note.pitch, final); // the note bends; its key stays
}

/** The band among k, k + 1 and k - 1 with the highest level, k first. */
int strongestNeighbourBand (const WS& workspace, int k) noexcept
{
    // k must already be a valid row, since it is read unclamped. Both neighbours need a strictly
    // higher level, so a tie keeps k.
    int choice = k;
    const int above = clampTableIndex (k + 1);
    const int below = clampTableIndex (k - 1);

    if (workspace.bandSalience[above] > workspace.bandSalience[choice])
        choice = above;
    if (workspace.bandSalience[below] > workspace.bandSalience[choice])
        choice = below;

    return choice;
}

void continueNote (TrackedNote& note, float pitch, float score, double binHz, const WS& workspace,
                   int pitchOffset) noexcept
{
    // Pushed first, because the band lookup below reads the note's current pitch.
    note.pitchHistory.push (pitch);
    // Half a semitone away from the key marks the note as bent, and coming back does not clear the
    // mark here.
    if (std::abs (pitch - (float) note.pitch) > bentSemitones)
        note.bent = 1;

    note.scoreHistory.push (score);

    const int band = strongestNeighbourBand (workspace, tableIndexOf (note.currentPitch(), pitchOffset));
    // The band's fundamental is held in bins and becomes a frequency here. The partials are exact
    // multiples: 110 Hz gives 110, 220, 330 and so on.
    const double f0 = (double) workspace.bandF0[band] * binHz;
    for (int h = 1; h <= TrackedNote::numHarmonics; ++h)
        note.harmonics[(size_t) (h - 1)].frequency = h * f0;
}

void updateTimbre (TrackedNote& note, bool bendsOn, const HarmonicLevelTable& profile, int pitchOffset) noexcept
{
    // With bends on, the profile row follows the sounding pitch, since the recogniser reports a
    // bent note under the pitch it has reached.
    const double key = bendsOn ? roundedPitch (note.currentPitch()) : (double) note.pitch;
    const double analysisPitch = key + pitchOffset;
    if (analysisPitch > (double) (WS::numPitches - 1))
        return; // beyond the profile: the note keeps its amplitudes, level and brightness

    const auto& row = profile[clampTableIndex (analysisPitch)];
    float sum = 0.0f;
    float weighted = 0.0f;

    for (int h = 1; h <= TrackedNote::numHarmonics; ++h)
    {
        float& amplitude = note.harmonics[(size_t) (h - 1)].amplitude;
        const float modelled = row[h];

        // Frame 1 takes the model as it is, frames 2 to 5 let an amplitude only rise, and later
        // frames let it only fall, by at most a tenth each. From 10, a model of 5 gives 9, one of
        // 9.5 gives 9.5 and one of 12 leaves 10.
        if (note.frames == 1)
            amplitude = modelled;
        else if (note.frames <= attackFrames)
            amplitude = std::max (amplitude, modelled);
        else
            amplitude = std::max (amplitudeFall * amplitude, std::min (amplitude, modelled));

        // Squaring favours the upper harmonics: the top one counts in full, one at half its number
        // only a quarter.
        const float position = (float) h / (float) TrackedNote::numHarmonics;
        sum += amplitude;
        weighted += position * position * amplitude;
    }

    const float level = levelScale * sum;
    note.levelHistory.push (level);
    // Amplitudes summing to 12.7 give level 127 and loudness 0.5; louder notes approach 1 without
    // passing it.
    note.loudness = level > 0.0f ? level / (level + halfLoudnessLevel) : 0.0f;
    // The weighted sum has to exceed 1 before any brightness shows, as 1 / 5 just equals the floor
    // of 0.2.
    note.brightness = sum > 0.0f ? std::max (0.0f, weighted / brightnessScale - brightnessFloor) : 0.0f;
}

void tryPlacements (const int* pitches, int count, int position, int firstString,
                    std::array<int32_t, FingeringChoice::numStrings>& strings, FingeringChoice& best) noexcept
{
    // Every complete placement is handed to fingeringCost together with the best choice so far.
    // With no pitches this happens at once, with all strings empty.
    if (position == count)
    {
        fingeringCost (best, strings);
        return;
    }

    // Leaves a string for each pitch still to come: with three pitches on six strings the first
    // may go no higher than index 3. Starting the next call at s + 1 keeps ascending pitches on
    // ascending strings.
    const int lastString = FingeringChoice::numStrings - (count - position);
    for (int s = lastString; s >= firstString; --s)
    {
        strings[(size_t) s] = pitches[position];
        tryPlacements (pitches, count, position + 1, s + 1, strings, best);
        // Undone so that the next placement does not start with this pitch on two strings.
        strings[(size_t) s] = FingeringChoice::noNote;
    }
}
} // namespace

//==============================================================================
double pitchToHz (double pitch) noexcept
{
    // Pitch 69 gives 72 / 12 = 6 octaves above the reference, and 6.875 * 64 = 440 Hz.
    return referenceHz * std::pow (2.0, (pitch + 3.0) / 12.0);
}

double hzToPitch (double frequencyHz) noexcept
{
    return 12.0 * (std::log (frequencyHz / referenceHz) / naturalLogOf2) - 3.0;
}

HarmonicPeak findHarmonicPeak (const SalienceWorkspace& workspace, int pitchOffset, float pitch,
                               float tolerance) noexcept
{
    const double target = pitchToHz ((double) pitchOffset + (double) pitch);
    const int k = tableIndexOf (pitch, pitchOffset);
    // The nominal band comes first, which the choice below depends on. At the table's ends
    // clamping may repeat a band, which does no harm.
    const int bands[] = { k, clampTableIndex (k + 1), clampTableIndex (k - 1) };

    double chosenHz = 0.0;
    float level = 0.0f;

    for (int i = 0; i < 3; ++i)
    {
        const int band = bands[i];
        const double candidateHz = (double) (workspace.bandF0[band] * workspace.binWidthHz);
        // The narrow tolerance of 0.04 is about 0.7 of a semitone. The negated form also skips a
        // ratio that is not a number.
        if (! (std::abs (1.0 - candidateHz / target) < (double) tolerance))
            continue;

        // The nominal band is accepted at any level. A neighbour has to be louder than it, or
        // louder than 0 when it was out of tolerance.
        if (i == 0 || workspace.bandSalience[band] > level)
        {
            chosenHz = candidateHz;
            level = workspace.bandSalience[band];
        }
    }

    if (chosenHz == 0.0)
        return {};
    // Below 1 Hz the result is the played pitch that stands for analysis pitch 0.
    if (chosenHz < 1.0)
        return { (float) -pitchOffset, level };
    return { (float) (hzToPitch (chosenHz) - pitchOffset), level };
}

float findPeriodPitch (const float* samples, int numSamples, float pitch, int sampleRate) noexcept
{
    if (samples == nullptr || sampleRate <= 0 || numSamples < comparedSamples || ! std::isfinite (pitch))
        return pitch;

    const double period = (double) sampleRate / pitchToHz (pitch);
    // Counts the periods, each stretched by 2 %, that fit in half the buffer. At 44100 Hz with
    // 4096 samples and pitch 69, the period is about 100.23 samples and 20 of them fit.
    const double periodsInHalf = 0.5 * numSamples / (periodStretch * period);
    if (! (periodsInHalf >= 1.0) || ! std::isfinite (periodsInHalf))
        return pitch;

    // Searching across many periods divides the one-sample step of the lag: over 20 periods it is
    // 0.05 samples per period. In the example the centre is 2005 and the span 40, so lags 1965 to
    // 2045 are tried.
    const int periods = (int) periodsInHalf;
    const double searchedLength = periods * period;
    const int centre = (int) std::floor (searchedLength + 0.5);
    const int span = (int) std::floor (lagSpan * searchedLength + 0.5);

    // A lag may reach back at most to the oldest sample.
    const int firstLag = std::max (1, centre - span);
    const int lastLag = std::min (centre + span, numSamples - comparedSamples);
    const float* newest = samples + (numSamples - comparedSamples);

    // Also a limit on how poor a match may be: if no lag gets below it, bestLag stays 0 and the
    // given pitch is returned.
    double smallest = largestDifference;
    int bestLag = 0;

    for (int lag = firstLag; lag <= lastLag; ++lag)
    {
        double difference = 0.0;
        for (int i = 0; i < comparedSamples; ++i)
        {
            const double d = (double) newest[i] - (double) newest[i - lag];
            difference += d * d;
        }

        if (difference < smallest)
        {
            smallest = difference;
            bestLag = lag;
        }
    }

    if (bestLag == 0)
        return pitch;

    // A best lag of 2005 over 20 periods is a period of 100.25 samples, or about 439.9 Hz.
    const double refinedHz = (double) sampleRate / ((double) bestLag / periods);
    return refinedHz < 1.0 ? 0.0f : (float) hzToPitch (refinedHz);
}

void assignStrings (std::vector<TrackedNote>& notes) noexcept
{
    constexpr int numStrings = FingeringChoice::numStrings;

    // The lowest six distinct pitches, ascending.
    int pitches[numStrings] {};
    int count = 0;

    for (const auto& note : notes)
    {
        const int p = note.pitch;
        if (p < 0 || std::find (pitches, pitches + count, p) != pitches + count)
            continue;

        int at = count;
        while (at > 0 && pitches[at - 1] > p)
            --at;
        // The table is full and this pitch is above all in it, so it gets no place.
        if (at >= numStrings)
            continue;

        // In a full table the highest pitch falls off the end: 43 entering 40 45 50 55 59 64
        // leaves 40 43 45 50 55 59.
        for (int i = std::min (count, numStrings - 1); i > at; --i)
            pitches[i] = pitches[i - 1];
        pitches[at] = p;
        count = std::min (count + 1, numStrings);
    }

    FingeringChoice best;
    // Six pitches on six strings in ascending order leave only one placement, so no search is
    // needed.
    if (count == numStrings)
    {
        for (int s = 0; s < numStrings; ++s)
            best.strings[(size_t) s] = pitches[s];
    }
    else
    {
        std::array<int32_t, numStrings> strings;
        strings.fill (FingeringChoice::noNote);
        tryPlacements (pitches, count, 0, 0, strings, best);
    }

    // A note whose pitch got no string keeps the stringIndex it had.
    for (auto& note : notes)
        for (int s = 0; s < numStrings; ++s)
            if (note.pitch >= 0 && best.strings[(size_t) s] == note.pitch)
                note.stringIndex = s;
}

void trackNotes (TarvexFrame& frame, const NoteTrackingInput& input, const NoteTrackingSpec& spec)
{
    const uint64_t pitchSet = input.pitchSet;
    const auto& ages = input.ages;
    const auto& workspace = input.workspace;
    const int pitchOffset = spec.pitchOffset;
    const bool bendsOn = spec.bendsOn;

    auto& notes = frame.notes;
    const PeriodSearch periodPitch { spec.periodSource, spec.sampleRate };
    FrameDecision decision;

    // 1-3: decide which notes go on and which pitches start.
    const int setSize = PitchSet::size (pitchSet);
    // With bends on, an empty set enters neither branch; the decision stays empty and step 4 ends
    // every note.
    if (bendsOn && setSize == 1)
    {
        int p = 0;
        PitchSet::listLowestFirst (pitchSet, &p, 1);
        decideSingleNote (decision, notes, p, ages, workspace, pitchOffset, periodPitch);
    }
    else if (! (bendsOn && setSize == 0))
    {
        // With bends off a note keeps its key: a re-attack keyed on the rounded tracked pitch
        // would restart a ringing note whose pitch drifted onto the next one, at its old pitch.
        const int keyBendRange = bendsOn ? spec.bendRange : 0;
        decideGeneralMode (decision, notes, pitchSet, ages, keyBendRange, workspace, pitchOffset, periodPitch);
    }

    // 4: end the notes that do not go on.
    notes.erase (
        std::remove_if (notes.begin(), notes.end(),
                        [&decision] (const TrackedNote& note) { return ! decision.continuing.contains (note.pitch); }),
        notes.end());

    // 5: continue the others.
    for (auto& note : notes)
        continueNote (note, decision.continuing.get (note.pitch), decision.score, input.binHz, workspace, pitchOffset);

    // 6: start new and struck-again notes.
    bool added = false;
    for (int p = lowestSetPitch; p <= highestSetPitch; ++p)
    {
        const bool struckAgain = decision.reattack[(size_t) p] != 0;
        if (! decision.starting.contains (p) && ! struckAgain)
            continue;

        // A struck-again note may have survived step 4, so it is taken out before its successor of
        // the same pitch is added.
        if (struckAgain)
            TarvexFrame::removeNote (notes, newNoteChannel, p);

        if (NoteList::addNoteWithStealing (notes, newNoteChannel, p, true, newNoteLevel))
        {
            // Step 7 raises this to 1 in the same frame, the count at which updateTimbre takes the
            // amplitudes straight from the profile.
            notes.back().frames = 0;
            added = true;
        }
    }

    // 7: age every note.
    for (auto& note : notes)
        ++note.frames;

    // 8: strings, when the set of notes grew.
    if (added)
        assignStrings (notes);

    // 9: harmonics, level and brightness.
    for (auto& note : notes)
        updateTimbre (note, bendsOn, input.profile, pitchOffset);
}
