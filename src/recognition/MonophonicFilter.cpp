#include "recognition/MonophonicFilter.h"

#include "model/PitchSet.h"

#include <algorithm>
#include <limits>

namespace
{
using WS = SalienceWorkspace;

constexpr int decayAfterAge = 9;
constexpr float largestVoiceSpread = 5.0f; // strongest voice sum over weakest
constexpr float fallbackExplainableEnergy = 0.01f;
constexpr float smallestExplainableEnergy = 0.00001f;
constexpr int youngestRestrikeAge = 1; // the youngest pitch must be older than this
constexpr float restrikeGrowth = 2.0f; // observed harmonics over the carried model

/** The sum of a seed's modelled harmonics of a pitch; 0 when the seed does not hold it. */
float seedVoiceSum (const PitchSetHypothesis& seed, int pitch) noexcept
{
    if (! PitchSet::contains (seed.pitchSet, pitch))
        return 0.0f;

    const int position = PitchSet::size (seed.pitchSet & (PitchSet::bitOf (pitch) - 1));
    if (position >= PitchSetHypothesis::maxVoices)
        return 0.0f;

    float sum = 0.0f;
    for (const float amplitude : seed.voices[(size_t) position])
        sum += amplitude;
    return sum;
}
} // namespace

MonophonicFilter::MonophonicFilter()
{
    for (auto& slot : slots)
    {
        slot.count = 1;
        slot.records[0].score = 1.0;
    }
}

const PitchSetHypothesis& MonophonicFilter::currentBest() const noexcept
{
    const auto* best = current().findBest();
    return best != nullptr ? *best : current().records[0];
}

MonophonicFilter::List& MonophonicFilter::advance() noexcept
{
    newest = (newest + 1) % numSlots;
    auto& list = slots[(size_t) newest];
    list.count = 0;
    return list;
}

const PitchSetHypothesis* MonophonicFilter::expand (const Expansion& expansion, uint64_t set, int addedPitch) noexcept
{
    auto& list = expansion.list;
    const auto& seed = expansion.seed;
    auto& workspace = expansion.workspace;

    auto* slot = list.claimSlot();
    if (slot == nullptr)
        return nullptr;

    auto& record = *slot;
    initHypothesis (record, expansion.frame, expansion.previousSet, set, &seed.age);
    if (PitchSet::isSetPitch (addedPitch))
        record.age[(size_t) (addedPitch - PitchSet::lowestPitch)] = PitchSetHypothesis::restruckAge;

    int pitches[PitchSetHypothesis::maxVoices] {};
    const int numVoices = PitchSet::listLowestFirst (set, pitches, PitchSetHypothesis::maxVoices);
    attributeHarmonicEnergy (workspace, set, ownedBinScratch, amplitudeScratch);

    // Each pitch's model: what it owns now, merged with the seed's model of it (a young note
    // holds its peak, an older one can only fade). Observed amplitudes are kept for the
    // re-attack test, as the scratch is reused by deeper expansions.
    float observed[PitchSetHypothesis::maxVoices][WS::harmonicEntries] {};
    float voiceSums[PitchSetHypothesis::maxVoices] {};

    for (int k = 0; k < numVoices; ++k)
    {
        const int p = pitches[k];
        HarmonicRow row;
        std::copy (std::begin (amplitudeScratch[p]), std::end (amplitudeScratch[p]), row);
        std::copy (std::begin (row), std::end (row), observed[k]);

        if (record.ageOf (p) > decayAfterAge)
            mergeDecayModel (seed, p, row);
        else
            mergeAttackModel (seed, p, row);

        std::copy (row + 1, row + WS::harmonicEntries, record.voices[(size_t) k].begin());
        for (int h = 1; h <= WS::numHarmonics; ++h)
            voiceSums[k] += row[h];
    }

    // Balance: a pitch far weaker than the strongest is dropped from the set.
    if (numVoices > 0)
    {
        int weakest = 0;
        float largest = voiceSums[0];
        for (int k = 1; k < numVoices; ++k)
        {
            largest = std::max (largest, voiceSums[k]);
            if (voiceSums[k] < voiceSums[weakest])
                weakest = k;
        }

        if (largest > largestVoiceSpread * voiceSums[weakest])
            return expand (expansion, PitchSet::without (set, pitches[weakest]), 0);
    }

    // Score: per band the largest harmonic the models explain on unmasked bins, over the
    // frame's explainable energy, added to the seed's score.
    float bandMaxima[WS::maxRegions] {};
    for (int k = 0; k < numVoices; ++k)
    {
        const int p = pitches[k];
        for (int h = 1; h <= WS::numHarmonics; ++h)
        {
            const int bin = workspace.harmonicBins[p][h];
            if (bin == 0)
                break;
            if (workspace.maskedBins[bin] > 0.0f)
                continue;

            const float explained = std::min (
                { record.voices[(size_t) k][(size_t) (h - 1)], workspace.sharpenedSpectrum[bin], observed[k][h] });
            float& maximum = bandMaxima[workspace.getRegionOfBin (bin)];
            maximum = std::max (maximum, explained);
        }
    }

    float explainable = workspace.peakEnergy;
    if (explainable <= 0.0f)
        explainable = fallbackExplainableEnergy;

    record.score =
        seed.score
        + (explainable <= smallestExplainableEnergy ? 0.0 : (double) (sumOfRegions (bandMaxima) / explainable));

    const auto* kept = list.keepUnique (record);
    if (kept == nullptr || addedPitch != 0 || expansion.quiet)
        return kept;

    // Re-attack variants: once every pitch has rung a while, a pitch whose harmonics now hold
    // more than twice what the seed carried competes again as struck anew.
    int youngestAge = 0;
    for (int k = 0; k < numVoices; ++k)
    {
        const int age = kept->ageOf (pitches[k]);
        if (age != 0 && (youngestAge == 0 || age < youngestAge))
            youngestAge = age;
    }

    if (youngestAge <= youngestRestrikeAge)
        return kept;

    const PitchSetHypothesis* result = kept;
    for (int k = 0; k < numVoices; ++k)
    {
        const int p = pitches[k];
        float observedSum = 0.0f;
        for (int h = 1; h <= WS::numHarmonics; ++h)
            if (workspace.harmonicBins[p][h] != 0)
                observedSum += observed[k][h];

        if (observedSum > restrikeGrowth * seedVoiceSum (seed, p)
            && isPitchSetPlausible (workspace, p, PitchSet::without (set, p), true))
            if (const auto* variant = expand (expansion, set, p))
                result = variant;
    }

    return result;
}
