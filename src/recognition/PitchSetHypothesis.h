#pragma once

// One hypothesis of the pitch-set search: a pitch set with its cumulative score, the set it grew
// from, each pitch's age in frames and a modelled amplitude for the first eleven harmonics of each
// pitch. Also the fixed-capacity lists that hold hypotheses (the search's own list of 25 and the
// bass recogniser's flat list of 150), and the record-level operations the search and the bass
// recogniser share: filling a new record, appending one to the flat list, the tuning's
// playability test and the merging of voice models.
//
// Records are plain blocks, copied whole. The lists never grow: they are arrays inside their
// owner, and an add to a full list is dropped. Everything here runs on the render thread inside
// the recognition and never allocates or locks.

#include "analysis/SalienceWorkspace.h"
#include "model/Tuning.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct PitchSetHypothesis
{
    static constexpr int numAges = 64;  // pitches 28..91
    static constexpr int maxVoices = 6; // pitches of a set, lowest first
    static constexpr int numHarmonics = 11;
    static constexpr uint8_t maxAge = 255;
    static constexpr uint8_t restruckAge = 3; // the age of a ringing pitch counted as struck anew

    int32_t frame = 0;        // frame number when the record was made
    uint64_t previousSet = 0; // set of the hypothesis this one grew from
    uint64_t pitchSet = 0;
    double score = 0.0;                                               // cumulative
    std::array<uint8_t, numAges> age {};                              // per pitch (index pitch - 28), frames present
    std::array<std::array<float, numHarmonics>, maxVoices> voices {}; // harmonics 1..11 per pitch

    /** The age of a pitch (0 outside 28..91). */
    uint8_t ageOf (int pitch) const noexcept;
};

/** A fixed array of hypotheses with a count of the records in use. */
template <int Capacity>
struct HypothesisArray
{
    static constexpr int capacity = Capacity;

    std::array<PitchSetHypothesis, Capacity> records {};
    int32_t count = 0;

    bool isFull() const noexcept { return count >= capacity; }

    PitchSetHypothesis* begin() noexcept { return records.data(); }
    PitchSetHypothesis* end() noexcept { return records.data() + count; }
    const PitchSetHypothesis* begin() const noexcept { return records.data(); }
    const PitchSetHypothesis* end() const noexcept { return records.data() + count; }

    /** The first record with the highest score, or nullptr when the list is empty. */
    const PitchSetHypothesis* findBest() const noexcept
    {
        const PitchSetHypothesis* best = nullptr;
        for (const auto& record : *this)
            if (best == nullptr || record.score > best->score)
                best = &record;
        return best;
    }

    /** The first record in use with the given set, or nullptr. */
    PitchSetHypothesis* findSet (uint64_t pitchSet) noexcept
    {
        for (auto& record : *this)
            if (record.pitchSet == pitchSet)
                return &record;
        return nullptr;
    }

    /** The free slot after the records in use, not yet counted; nullptr when the list is full,
        so that a hypothesis made then is lost. */
    PitchSetHypothesis* claimSlot() noexcept { return isFull() ? nullptr : &records[(std::size_t) count]; }

    /** Keeps the record built in the claimed slot, one record per set: when a record in use has
        the same set, the new one replaces it only with a strictly higher score. Returns the
        record that now holds the set, or nullptr when the new one was not kept. */
    PitchSetHypothesis* keepUnique (const PitchSetHypothesis& claimed) noexcept
    {
        if (auto* existing = findSet (claimed.pitchSet))
        {
            if (! (claimed.score > existing->score))
                return nullptr;
            *existing = claimed;
            return existing;
        }

        if (isFull() || &claimed != &records[(std::size_t) count])
            return nullptr;
        return &records[(std::size_t) count++];
    }
};

/** The bass recogniser's flat list of single-note hypotheses, with a per-pitch cache of the
    score a single-pitch set earns in the current frame (0 = not computed yet). */
struct HypothesisList : HypothesisArray<150>
{
    std::array<float, SalienceWorkspace::numPitches> scoreCache {};

    /** Empties the list and the score cache for a new frame. */
    void clear() noexcept
    {
        count = 0;
        scoreCache.fill (0.0f);
    }
};

/** One harmonic row of a pitch: entries 1..11 used, entry 0 unused. */
using HarmonicRow = float[SalienceWorkspace::harmonicEntries];

/** Fills a fresh record: frame, both sets, score 0, zero voices, and ages carried over from
    the seed's (when given): one more frame for every pitch that stays, 1 for a new pitch; a
    single pitch that moved one semitone keeps its age plus one. */
void initHypothesis (PitchSetHypothesis& record, int frame, uint64_t previousSet, uint64_t newSet,
                     const std::array<uint8_t, PitchSetHypothesis::numAges>* seedAges) noexcept;

/** Appends a record to the flat list (dropped when the list holds 150). A single-pitch set
    gets, the first time its pitch appears in the frame, the pitch's harmonic profile as voice 0
    and a score increment equal to its explained band energy, which the list caches for later
    records of the same pitch. Other sets add nothing to the seed's score. */
void addHypothesis (HypothesisList& list, int frame, uint64_t previousSet, uint64_t newSet,
                    const PitchSetHypothesis& seed, const SalienceWorkspace& workspace) noexcept;

/** Whether a set can be fingered on the tuning: not below the lowest string, not two (three)
    pitches crowded below the second (third) string, and the fretted pitches (those that are not
    open strings) spanning at most the tuning's range plus four semitones. */
bool isPitchSetPlayable (const Tuning& tuning, uint64_t pitchSet) noexcept;

/** Raises (attack) or lowers (decay) a pitch's harmonic row to the seed's voice of that pitch;
    nothing when the seed does not hold the pitch. */
void mergeAttackModel (const PitchSetHypothesis& seed, int pitch, HarmonicRow& row) noexcept;
void mergeDecayModel (const PitchSetHypothesis& seed, int pitch, HarmonicRow& row) noexcept;

/** The search's order of hypotheses: true when a scores higher than b. */
bool hypothesisScoreGreater (const PitchSetHypothesis& a, const PitchSetHypothesis& b) noexcept;

/** The band energy a pitch explains with a model of its harmonics (harmonic h at
    amplitudes[h - 1]): for each of its harmonics up to the first without a bin, on an unmasked
    bin, raises the maximum of the bin's peak region to the smallest of the harmonic's limited
    level, the sharpened spectrum at the bin and the modelled amplitude. */
void raiseExplainedRegions (const SalienceWorkspace& workspace, int pitch, const float* amplitudes,
                            float (&regionMaxima)[SalienceWorkspace::maxRegions]) noexcept;

/** Sum of the region maxima, in single precision. */
float sumOfRegions (const float (&regionMaxima)[SalienceWorkspace::maxRegions]) noexcept;
