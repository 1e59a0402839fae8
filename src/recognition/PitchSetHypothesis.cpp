/*
 * Grows pitch-set records from a seed record, scores lone pitches against the current spectrum and
 * rules out sets that cannot be fingered. addHypothesis() ties the scoring together: it claims a
 * slot, has initHypothesis() overwrite it, then adds what raiseExplainedRegions() and
 * sumOfRegions() find for a lone pitch. The list's score cache is valid for one workspace only, so
 * the list must be cleared before a new frame's first add. Ages are stored by pitch but voices by
 * rank within the set, so the merge functions turn a pitch into its rank before reading a seed.
 */
#include "recognition/PitchSetHypothesis.h"

#include "analysis/PitchSetScoring.h"
#include "model/PitchSet.h"

#include <algorithm>

namespace
{
using WS = SalienceWorkspace;

constexpr float smallestExplainableEnergy = 0.00001f;
constexpr int extraFrettedSpan = 4; // semitones beyond the open strings' range

int ageIndex (int pitch) noexcept
{
    return pitch - PitchSet::lowestPitch;
}

// Stops at 255, since a wrap to 0 would make a long-held pitch look absent.
uint8_t olderByOne (uint8_t age) noexcept
{
    return age < PitchSetHypothesis::maxAge ? (uint8_t) (age + 1) : PitchSetHypothesis::maxAge;
}

/** The voice of a seed that belongs to a pitch (its position in the seed's set), or nullptr. */
const std::array<float, PitchSetHypothesis::numHarmonics>* seedVoiceOf (const PitchSetHypothesis& seed,
                                                                        int pitch) noexcept
{
    if (! PitchSet::contains (seed.pitchSet, pitch))
        return nullptr;

    // The number of set pitches below this one is its voice index: in {40, 45, 52}, pitch 45 has
    // one below it and owns voice 1.
    const uint64_t below = seed.pitchSet & (PitchSet::bitOf (pitch) - 1);
    const int position = PitchSet::size (below);
    return position < PitchSetHypothesis::maxVoices ? &seed.voices[(size_t) position] : nullptr;
}

/** The single pitch of a set, or 0 when it holds none or several. */
int singlePitchOf (uint64_t set) noexcept
{
    if (PitchSet::size (set) != 1)
        return 0;
    int pitch = 0;
    PitchSet::listLowestFirst (set, &pitch, 1);
    return pitch;
}
} // namespace

uint8_t PitchSetHypothesis::ageOf (int pitch) const noexcept
{
    return PitchSet::isSetPitch (pitch) ? age[(size_t) ageIndex (pitch)] : 0;
}

void initHypothesis (PitchSetHypothesis& record, int frame, uint64_t previousSet, uint64_t newSet,
                     const std::array<uint8_t, PitchSetHypothesis::numAges>* seedAges) noexcept
{
    record.frame = frame;
    record.previousSet = previousSet;
    record.pitchSet = newSet;
    record.score = 0.0;
    // A claimed slot may still hold an older record, so ages and voices are wiped even if nothing
    // replaces them.
    record.age.fill (0);
    for (auto& voice : record.voices)
        voice.fill (0.0f);

    if (seedAges == nullptr)
        return;

    const int previous = singlePitchOf (previousSet);
    const int next = singlePitchOf (newSet);

    if (previous != 0 && next != 0 && std::abs (next - previous) == 1)
    {
        // A single note that moved one semitone keeps its age.
        record.age[(size_t) ageIndex (next)] = olderByOne ((*seedAges)[(size_t) ageIndex (previous)]);
        return;
    }

    // Bit i and age i mean the same pitch; one the seed lacked has age 0 there and so starts at 1.
    for (int i = 0; i < PitchSetHypothesis::numAges; ++i)
        if ((newSet >> i) & 1u)
            record.age[(size_t) i] = olderByOne ((*seedAges)[(size_t) i]);
}

void raiseExplainedRegions (const SalienceWorkspace& workspace, int pitch, const float* amplitudes,
                            float (&regionMaxima)[SalienceWorkspace::maxRegions]) noexcept
{
    if (pitch < 0 || pitch >= WS::numPitches)
        return;

    for (int h = 1; h <= WS::numHarmonics; ++h)
    {
        const int bin = workspace.harmonicBins[pitch][h];
        if (bin == 0)
            break;
        if (bin < 0 || bin >= WS::numBins || workspace.maskedBins[bin] > 0.0f)
            continue;

        // The smallest value limits the claim: 0.8, 0.5 and 0.6 explain 0.5.
        const float explained =
            std::min ({ workspace.limitedLevels[pitch][h], workspace.sharpenedSpectrum[bin], amplitudes[h - 1] });
        float& maximum = regionMaxima[workspace.getRegionOfBin (bin)];
        // Harmonics sharing a region count once: 0.3 and 0.5 give 0.5, not 0.8. This also holds
        // across calls for several pitches, so the caller zeroes the maxima only before the first.
        maximum = std::max (maximum, explained);
    }
}

float sumOfRegions (const float (&regionMaxima)[SalienceWorkspace::maxRegions]) noexcept
{
    float sum = 0.0f;
    for (const float maximum : regionMaxima)
        sum += maximum;
    return sum;
}

void addHypothesis (HypothesisList& list, int frame, uint64_t previousSet, uint64_t newSet,
                    const PitchSetHypothesis& seed, const SalienceWorkspace& workspace) noexcept
{
    auto* slot = list.claimSlot();
    if (slot == nullptr)
        return;

    auto& record = *slot;
    initHypothesis (record, frame, previousSet, newSet, &seed.age);

    float increment = 0.0f;
    if (const int pitch = singlePitchOf (newSet); pitch != 0)
    {
        float& cached = list.scoreCache[(size_t) pitch];
        // Zero marks an empty entry, so a pitch that scores 0 is computed again. On a cache hit
        // voice 0 stays at zero.
        if (cached == 0.0f)
        {
            float levels[WS::harmonicEntries];
            float profile[WS::harmonicEntries];
            computeHarmonicProfile (workspace, pitch, levels, profile);
            std::copy (profile + 1, profile + WS::harmonicEntries, record.voices[0].begin());

            float regionMaxima[WS::maxRegions] {};
            raiseExplainedRegions (workspace, pitch, profile + 1, regionMaxima);
            cached = sumOfRegions (regionMaxima);
        }
        increment = cached;
    }

    // Applied after caching, so the cache keeps the unsuppressed score.
    if (workspace.peakEnergy > 0.0f && workspace.peakEnergy <= smallestExplainableEnergy)
        increment = 0.0f;

    record.score = seed.score + increment;
    ++list.count;
}

bool isPitchSetPlayable (const Tuning& tuning, uint64_t pitchSet) noexcept
{
    if (pitchSet == 0)
        return true;

    int q[PitchSetHypothesis::maxVoices] {};
    const int count = PitchSet::listLowestFirst (pitchSet, q, PitchSetHypothesis::maxVoices);
    const int o0 = tuning.pitches[0];
    const int o1 = tuning.pitches[1];
    const int o2 = tuning.pitches[2];

    if (q[0] < o0)
        return false;
    // With open strings 40 and 45, pitches 41 and 43 both need the lowest string, which can sound
    // only one.
    if (count >= 2 && q[0] < o1 && q[1] < o1)
        return false;
    if (count >= 3 && q[0] < o1 && q[1] < o2 && q[2] < o2)
        return false;

    int lowestOpen = 255, highestOpen = 0;
    uint64_t fretted = pitchSet;
    for (int s = 0; s < tuning.numStrings(); ++s)
    {
        const int open = tuning.pitches[(size_t) s];
        lowestOpen = std::min (lowestOpen, open);
        highestOpen = std::max (highestOpen, open);
        fretted &= ~PitchSet::bitOf (open);
    }

    // Also guarantees two fretted pitches for the span below.
    if (PitchSet::size (fretted) <= 1)
        return true;

    const int openRange = tuning.numStrings() > 0 ? (int) (uint8_t) (highestOpen - lowestOpen) : 0;
    int frettedPitches[PitchSetHypothesis::maxVoices] {};
    const int frettedCount = PitchSet::listLowestFirst (fretted, frettedPitches, PitchSetHypothesis::maxVoices);
    // Open strings 40 to 64 give a range of 24 and a limit of 28: fretted 41 and 69 pass, 41 and
    // 70 do not.
    return frettedPitches[frettedCount - 1] - frettedPitches[0] <= openRange + extraFrettedSpan;
}

void mergeAttackModel (const PitchSetHypothesis& seed, int pitch, HarmonicRow& row) noexcept
{
    if (const auto* voice = seedVoiceOf (seed, pitch))
        for (int h = 1; h <= PitchSetHypothesis::numHarmonics; ++h)
            row[h] = std::max (row[h], (*voice)[(size_t) (h - 1)]);
}

// A row value of 0.4 against a voice value of 0.6 stays 0.4 here but becomes 0.6 in
// mergeAttackModel(). A seed voice left at zero pulls the whole row to 0.
void mergeDecayModel (const PitchSetHypothesis& seed, int pitch, HarmonicRow& row) noexcept
{
    if (const auto* voice = seedVoiceOf (seed, pitch))
        for (int h = 1; h <= PitchSetHypothesis::numHarmonics; ++h)
            row[h] = std::min (row[h], (*voice)[(size_t) (h - 1)]);
}

// Strict comparison, as standard sorting requires: equal scores give false both ways, leaving
// their order open.
bool hypothesisScoreGreater (const PitchSetHypothesis& a, const PitchSetHypothesis& b) noexcept
{
    return a.score > b.score;
}
