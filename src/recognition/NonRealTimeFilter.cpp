/*
 * Advances a beam search over sets of simultaneous pitches by one frame per call of
 * searchHypotheses. The frame's inputs are copied into the object, selectSeeds sorts pointers into
 * the old list, findNonPeaks marks pitches the frame does not support, and growSeed turns each
 * seed into several proposals. expandHypotheses models and scores each proposal in nextHypotheses,
 * and may call itself with a weak voice removed or one pitch struck anew. Only after the last seed
 * does nextHypotheses replace hypotheses, the list takeBestHypothesis reads.
 */
#include "recognition/NonRealTimeFilter.h"

#include "model/PitchSet.h"

#include <algorithm>
#include <limits>

namespace
{
using WS = SalienceWorkspace;

constexpr float goneGate = 0.3f;  // a pitch whose gate is below this is no peak
constexpr int matureSeedAge = 21; // without a seed age limit, younger seeds do not grow
constexpr float attackPerPitch = 0.002f;
constexpr int decayAfterAge = 9;
constexpr float largestVoiceSpread = 6.0f; // strongest voice peak over weakest
constexpr float fallbackExplainableEnergy = 0.01f;
constexpr float smallestExplainableEnergy = 0.00001f;
constexpr int youngestRestrikeAge = 2;
constexpr float singleReattackShare = 0.7f;
constexpr float chordReattackShare = 0.5f;

// Each lag test also reads the three entries before its own, so the rings are read up to 16
// entries back.
constexpr int lastOnsetLag = 13;
constexpr float onsetRise = 1.1f;
constexpr float onsetStep = 1.01f;

constexpr int onsetRing = TemporalTracking::LevelRing::roots; // rings read by the onset test
constexpr int levelRing = TemporalTracking::LevelRing::logs;

// An empty set and a chord both give 0, which is no set pitch, so callers can take it to mean that
// there is no single pitch.
int singlePitchOf (uint64_t set) noexcept
{
    int pitch = 0;
    return PitchSet::size (set) == 1 && PitchSet::listLowestFirst (set, &pitch, 1) == 1 ? pitch : 0;
}
} // namespace

//==============================================================================
bool isRisingAtLag (const TemporalTracking& tracking, int pitch, int lag) noexcept
{
    if (! PitchSet::isSetPitch (pitch))
        return false;

    const auto& xRing = tracking.rings[(size_t) onsetRing];
    const auto& yRing = tracking.rings[(size_t) levelRing];
    const auto x = [&] (int j) { return xRing.valueAt (pitch, j); };
    const auto y = [&] (int j) { return yRing.valueAt (pitch, j); };
    const int a = lag;

    // Three steps of 1.01 reach only about 1.03, so the 1.1 test asks for a real climb. The step
    // tests in turn reject a sudden jump: 1.0, 1.0, 1.0, 1.2 passes the total but fails two of the
    // steps.
    return x (a) / x (a + 3) > onsetRise && x (a) / x (a + 1) > onsetStep && x (a + 1) / x (a + 2) > onsetStep
           && x (a + 2) / x (a + 3) > onsetStep && y (a) / y (a + 1) > onsetStep && y (a + 1) / y (a + 2) > onsetStep
           && y (a + 2) / y (a + 3) > onsetStep;
}

bool hasRecentOnset (const TemporalTracking& tracking, int pitch) noexcept
{
    for (int lag = 0; lag <= lastOnsetLag; ++lag)
        if (isRisingAtLag (tracking, pitch, lag))
            return true;
    return false;
}

//==============================================================================
NonRealTimeFilter::NonRealTimeFilter (const TemporalTracking& owner, const Settings& s)
    : tracking (owner),
      settings (s)
{
    // The search grows only from seeds, so an empty list would stay empty for good. The empty set
    // gives the first frame something to grow.
    hypotheses.count = 1;
    hypotheses.records[0].score = 1.0;
}

void NonRealTimeFilter::searchHypotheses (SalienceWorkspace& ws, const std::vector<SalienceCandidate>& salienceList,
                                          const std::vector<SalienceCandidate>& candidates,
                                          const Steering& steering) noexcept
{
    const auto& priorIn = steering.prior;
    const auto& gateIn = steering.gate;

    // Must be set before the helpers below run, since they read the frame through this pointer.
    workspace = &ws;

    std::fill (std::begin (salienceOfPitch), std::end (salienceOfPitch), 0.0f);
    for (const auto& entry : salienceList)
        if (PitchSet::isSetPitch (entry.pitch))
            salienceOfPitch[entry.pitch] = entry.salience;

    // findNonPeaks reads the gate member, not the argument, so the copy has to come before it.
    for (int p = PitchSet::lowestPitch; p <= PitchSet::highestPitch; ++p)
    {
        prior[p] = priorIn[p];
        gate[p] = gateIn[p];
    }

    // This list still holds the records copied out at the end of the previous search, so both the
    // count and the records are reset.
    nextHypotheses.count = 0;
    for (auto& record : nextHypotheses.records)
        record = {};

    // The seeds point into hypotheses, which therefore has to stay in place until the last one has
    // been grown.
    std::array<PitchSetHypothesis*, maxHypotheses> seeds {};
    const int numSeeds = selectSeeds (seeds);
    const uint64_t nonPeaks = findNonPeaks();

    for (int i = 0; i < numSeeds; ++i)
        growSeed (*seeds[(size_t) i], nonPeaks, candidates, steering.attackStrength, steering.maxPolyphony);

    hypotheses = nextHypotheses;
    // Advanced only here, so all hypotheses of one search are initialised with the same frame
    // number.
    ++frameCounter;
}

int NonRealTimeFilter::selectSeeds (std::array<PitchSetHypothesis*, maxHypotheses>& seeds) noexcept
{
    int count = 0;
    // With a limit of 1, pitches of age 2 or less must be plausible beside the rest of their set;
    // one that is not disqualifies the whole record.
    const int youngAge = 2 * settings.seedAgeLimit;

    for (auto& record : hypotheses)
    {
        bool isSeed = true;

        if (settings.seedAgeLimit > 0)
        {
            for (int p = PitchSet::lowestPitch; p <= PitchSet::highestPitch && isSeed; ++p)
                if (PitchSet::contains (record.pitchSet, p) && record.ageOf (p) <= youngAge)
                    isSeed = isPitchSetPlausible (*workspace, p, PitchSet::without (record.pitchSet, p), false);
        }

        if (isSeed)
            seeds[(size_t) count++] = &record;
    }

    // Best first; equal scores keep their list order.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && hypothesisScoreGreater (*seeds[(size_t) j], *seeds[(size_t) j - 1]); --j)
            std::swap (seeds[(size_t) j], seeds[(size_t) j - 1]);

    count = std::min (count, maxSeeds);

    // Keep the scores bounded: take half the weakest kept score off every kept seed.
    if (count > 0)
    {
        // Scores of 8, 7 and 6 become 5, 4 and 3. Every seed loses the same amount, so their order
        // and distances stay, and the children start from the reduced scores.
        const float lowest = (float) seeds[(size_t) count - 1]->score;
        if (lowest > 0.0f)
            for (int i = 0; i < count; ++i)
                seeds[(size_t) i]->score -= 0.5 * (double) lowest;
    }

    return count;
}

uint64_t NonRealTimeFilter::findNonPeaks() const noexcept
{
    const auto& sum = workspace->rawHarmonicSum;
    const float ratio = settings.peakRatio;
    uint64_t nonPeaks = 0;

    for (int p = PitchSet::lowestPitch; p <= PitchSet::highestPitch; ++p)
    {
        // With a ratio of 2, a sum of 3 beside a sum of 7 is no peak, because 3 is below 3.5. One
        // stronger neighbour is enough, and the two end pitches are compared with their single
        // neighbour.
        const bool belowUpper = p < PitchSet::highestPitch && sum[p] < sum[p + 1] / ratio;
        const bool belowLower = p > PitchSet::lowestPitch && sum[p] < sum[p - 1] / ratio;
        if (gate[p] < goneGate || belowUpper || belowLower)
            nonPeaks |= PitchSet::bitOf (p);
    }

    return nonPeaks;
}

void NonRealTimeFilter::growSeed (const PitchSetHypothesis& seed, uint64_t nonPeaks,
                                  const std::vector<SalienceCandidate>& candidates, float attackStrength,
                                  int maxPolyphony) noexcept
{
    const auto& sum = workspace->rawHarmonicSum;
    const uint64_t s = seed.pitchSet;
    const int n = PitchSet::size (s);
    const int single = singlePitchOf (s);

    // The seed's weakest pitch.
    int weakest = 0;
    // An empty seed leaves this at the maximum and weakest at 0. Among equal sums the lowest pitch
    // is taken.
    float weakestSum = std::numeric_limits<float>::max();
    for (int p = PitchSet::lowestPitch; p <= PitchSet::highestPitch; ++p)
    {
        if (PitchSet::contains (s, p) && sum[p] < weakestSum)
        {
            weakest = p;
            weakestSum = sum[p];
        }
    }

    // The empty set is proposed for every seed, so silence competes with all other continuations.
    expandHypotheses (seed, s, 0, settings.reattackDetection, 0);

    const uint64_t peaks = s & ~nonPeaks;
    if (PitchSet::size (peaks) <= 1 || isPitchSetPlayable (settings.tuning, peaks))
        expandHypotheses (seed, s, peaks, settings.reattackDetection, 0);

    // A single note may glide one semitone onto the frame's strongest pitch.
    if (single != 0)
    {
        // Runs before the polyphony check because a glide swaps the pitch instead of adding one:
        // with maxPolyphony 1, a note on 60 can still move to 61.
        for (const int neighbour : { single + 1, single - 1 })
        {
            if (! PitchSet::isSetPitch (neighbour) || PitchSet::contains (nonPeaks, neighbour))
                continue;

            const bool strongest =
                neighbour == workspace->firstPlausiblePitch
                || (! workspace->sortedCandidates.empty() && neighbour == workspace->sortedCandidates.front().pitch);
            if (strongest)
                expandHypotheses (seed, s, PitchSet::bitOf (neighbour), settings.reattackDetection, 0);
        }
    }

    if (n >= maxPolyphony)
        return;

    // One pitch younger than 21 frames blocks growth of the whole seed; the empty seed has no ages
    // to check and may grow at once.
    if (settings.seedAgeLimit == 0)
        for (int p = PitchSet::lowestPitch; p <= PitchSet::highestPitch; ++p)
            if (PitchSet::contains (s, p) && seed.ageOf (p) < matureSeedAge)
                return;

    // A candidate that is skipped below still uses up one of the tries.
    const int numTried = std::min ((int) candidates.size(), maxCandidatesTried);
    for (int i = 0; i < numTried; ++i)
    {
        const int c = candidates[(size_t) i].pitch;
        if (! PitchSet::isSetPitch (c) || PitchSet::contains (s, c))
            continue;

        const bool adjacent = single != 0 && std::abs (c - single) == 1;
        // The needed attack strength falls as the seed gets fuller: 0.002 for an empty seed, 0.001
        // for one pitch and 0.0005 for three.
        if (! adjacent && attackStrength <= attackPerPitch / (float) (n + 1))
            continue;

        if (PitchSet::contains (nonPeaks, c))
            continue;

        // Adding c also sheds the seed's pitches that are no longer peaks; c itself survives the
        // mask because it was checked just above.
        uint64_t grown = PitchSet::with (s, c) & ~nonPeaks;
        // Reached only from a seed of six surviving pitches, so weakest is still in the set and
        // taking it out brings the size back to six.
        if (PitchSet::size (grown) > maxSetSize)
        {
            if (weakestSum >= sum[c])
                continue;
            grown = PitchSet::without (grown, weakest);
        }

        // Tested while c's semitone neighbours are still in the set. They are taken out only for
        // the expansion, so 60 growing by 61 ends as 61 alone.
        if (PitchSet::size (grown) >= 2 && ! isPitchSetPlayable (settings.tuning, grown))
            continue;

        // An adjacent candidate replaces the pitch it neighbours.
        if (isPitchSetPlausible (*workspace, c, PitchSet::without (grown, c), false))
            expandHypotheses (seed, s, PitchSet::without (PitchSet::without (grown, c - 1), c + 1),
                              settings.reattackDetection, 0);
    }
}

void NonRealTimeFilter::expandHypotheses (const PitchSetHypothesis& seed, uint64_t previousSet, uint64_t newSet,
                                          bool reattack, int restruckPitch) noexcept
{
    // Without a slot the proposal is dropped, so the order in which growSeed makes its proposals
    // matters.
    auto* slot = nextHypotheses.claimSlot();
    if (slot == nullptr)
        return;

    auto& record = *slot;
    initHypothesis (record, frameCounter, previousSet, newSet, &seed.age);
    // Has to follow initHypothesis, which sets the ages from the seed, and precede the choice of
    // model below, which reads them.
    if (PitchSet::isSetPitch (restruckPitch))
        record.age[(size_t) (restruckPitch - PitchSet::lowestPitch)] = PitchSetHypothesis::restruckAge;

    attributeHarmonicEnergy (*workspace, newSet, ownedBinScratch, amplitudeScratch);

    // Merge each pitch's observed harmonics with the seed's model of it.
    int pitches[PitchSetHypothesis::maxVoices] {};
    const int numVoices = PitchSet::listLowestFirst (newSet, pitches, PitchSetHypothesis::maxVoices);
    VoiceEvidence evidence[PitchSetHypothesis::maxVoices];

    for (int k = 0; k < numVoices; ++k)
    {
        const int p = pitches[k];
        auto& voice = evidence[k];
        voice.pitch = p;
        std::copy (std::begin (ownedBinScratch[p]), std::end (ownedBinScratch[p]), voice.ownedBins.begin());
        std::copy (std::begin (amplitudeScratch[p]), std::end (amplitudeScratch[p]), voice.observed.begin());

        HarmonicRow row;
        std::copy (voice.observed.begin(), voice.observed.end(), row);
        // With re-attack detection on, age 9 still takes the attack model and age 10 the decay
        // model; with it off, the attack model serves every age.
        if (reattack && record.ageOf (p) > decayAfterAge)
            mergeDecayModel (seed, p, row);
        else
            mergeAttackModel (seed, p, row);

        std::copy (std::begin (row), std::end (row), voice.merged.begin());
        // Harmonic 1 lands in entry 0 of the voice. Voice k belongs to the k-th lowest pitch of
        // the set, an order that scoreVoices and takeBestHypothesis rely on.
        std::copy (row + 1, row + SalienceWorkspace::harmonicEntries, record.voices[(size_t) k].begin());
    }

    // Balance: a voice far weaker than the strongest is dropped from the set.
    if (numVoices > 0)
    {
        float largestPeak = 0.0f;
        float smallestPeak = std::numeric_limits<float>::max();
        int weakestPitch = 0;

        for (int k = 0; k < numVoices; ++k)
        {
            const auto& amplitudes = record.voices[(size_t) k];
            const float peak = std::max (0.0f, *std::max_element (amplitudes.begin(), amplitudes.end()));
            largestPeak = std::max (largestPeak, peak);
            if (peak < smallestPeak)
            {
                smallestPeak = peak;
                weakestPitch = pitches[k];
            }
        }

        // Peaks of 3.0 and 0.5 both stay, while 3.5 against 0.5 drops the weaker. A lone voice
        // never fails, as its peak is not negative. The smaller set is expanded afresh, because
        // the harmonic energy was attributed for the larger one, and the recursion ends as each
        // retry has one pitch fewer.
        if (largestPeak > largestVoiceSpread * smallestPeak)
        {
            expandHypotheses (seed, previousSet, PitchSet::without (newSet, weakestPitch), reattack, 0);
            return;
        }
    }

    record.score = seed.score + (double) scoreVoices (record);

    const auto* kept = nextHypotheses.keepUnique (record);
    // A variant with a restruck pitch makes no further variants of the same set, which keeps this
    // recursion finite.
    if (kept != nullptr && reattack && restruckPitch == 0)
        tryReattackVariants (seed, *kept, evidence, numVoices);
}

float NonRealTimeFilter::scoreVoices (const PitchSetHypothesis& record) const noexcept
{
    float regionMaxima[SalienceWorkspace::maxRegions] {};
    int pitches[PitchSetHypothesis::maxVoices] {};
    const int numVoices = PitchSet::listLowestFirst (record.pitchSet, pitches, PitchSetHypothesis::maxVoices);

    for (int k = 0; k < numVoices; ++k)
        raiseExplainedRegions (*workspace, pitches[k], record.voices[(size_t) k].data(), regionMaxima);

    // A peak energy of zero or less is replaced by 0.01 to keep the division defined; a tiny
    // positive one scores 0 instead of giving a huge ratio.
    float explainable = workspace->peakEnergy;
    if (explainable <= 0.0f)
        explainable = fallbackExplainableEnergy;

    return explainable <= smallestExplainableEnergy ? 0.0f : sumOfRegions (regionMaxima) / explainable;
}

void NonRealTimeFilter::tryReattackVariants (const PitchSetHypothesis& seed, const PitchSetHypothesis& kept,
                                             const VoiceEvidence* evidence, int numVoices) noexcept
{
    // Only a set whose youngest pitch has rung a while can hold a pitch struck again.
    int youngestAge = 0;
    for (int k = 0; k < numVoices; ++k)
    {
        const int age = kept.ageOf (evidence[k].pitch);
        if (age != 0 && (youngestAge == 0 || age < youngestAge))
            youngestAge = age;
    }

    // The youngest age is still 0 when the set is empty or has no aged pitch, so those cases leave
    // here too.
    if (youngestAge < youngestRestrikeAge)
        return;

    // Copied before the loop, because the expansions in it change the list being built while kept
    // is still referred to.
    const uint64_t set = kept.pitchSet;
    const uint64_t previousSet = kept.previousSet;
    // A lone pitch observed at 10 needs a model below 7 to count as struck again, a pitch in a
    // chord a model below 5.
    const float share = numVoices == 1 ? singleReattackShare : chordReattackShare;

    for (int k = 0; k < numVoices; ++k)
    {
        const auto& voice = evidence[k];
        float observed = 0.0f;
        float modelled = 0.0f;

        for (int h = 1; h <= SalienceWorkspace::numHarmonics; ++h)
        {
            // Harmonics without owned bins are left out of both sums, so the two totals cover the
            // same harmonics.
            if (voice.ownedBins[(size_t) h] == 0)
                continue;
            observed += voice.observed[(size_t) h];
            modelled += voice.merged[(size_t) h];
        }

        if (observed * share > modelled && hasRecentOnset (tracking, voice.pitch)
            && isPitchSetPlausible (*workspace, voice.pitch, PitchSet::without (set, voice.pitch), true))
            expandHypotheses (seed, previousSet, set, true, voice.pitch);
    }
}

uint64_t NonRealTimeFilter::takeBestHypothesis (std::array<uint8_t, PitchSetHypothesis::numAges>& ageOut,
                                                HarmonicLevelTable& pitchTable) const noexcept
{
    // Cleared before the search for the best record, so that no old voice remains even when there
    // is none.
    for (int p = PitchSet::lowestPitch; p <= PitchSet::highestPitch; ++p)
        std::fill (std::begin (pitchTable[p]), std::end (pitchTable[p]), 0.0f);

    const auto* best = hypotheses.findBest();
    if (best == nullptr)
    {
        ageOut.fill (0);
        return 0;
    }

    ageOut = best->age;

    int pitches[PitchSetHypothesis::maxVoices] {};
    const int numVoices = PitchSet::listLowestFirst (best->pitchSet, pitches, PitchSetHypothesis::maxVoices);
    for (int k = 0; k < numVoices; ++k)
        std::copy (best->voices[(size_t) k].begin(), best->voices[(size_t) k].end(), pitchTable[pitches[k]] + 1);

    return best->pitchSet;
}
