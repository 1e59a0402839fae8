#pragma once

// The pitch-set search of the polyphonic recognisers. It keeps a short list (at most 25) of
// competing pitch-set hypotheses with cumulative scores; each frame it grows a new list from the
// six best hypotheses of the previous one, by dropping pitches that are no longer peaks, letting
// a single note glide one semitone, and adding the frame's candidate pitches that the tuning can
// play and that are plausible beside the others. Every new hypothesis carries a per-pitch voice
// model (harmonics 1..11) merged from the seed's, and scores what that model explains of the
// frame's spectrum. With re-attack detection a ringing pitch that shows a fresh onset may
// compete again as struck anew.
//
// A member of its recogniser, built with it; runs on the render thread inside the recognition
// only. Its lists are fixed arrays inside the object: a search never allocates.

#include "analysis/PitchCandidateTests.h"
#include "analysis/SalienceWorkspace.h"
#include "model/Tuning.h"
#include "recognition/PitchSetHypothesis.h"
#include "recognition/TemporalTracking.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

/** True when a pitch's level rose over the three frames ending `lag` frames before the newest:
    by more than 10 % in all in ring 1, and by more than 1 % in each step in rings 1 and 0. */
bool isRisingAtLag (const TemporalTracking& tracking, int pitch, int lag) noexcept;

/** True when the pitch rose at some lag from 0 to 13 frames. */
bool hasRecentOnset (const TemporalTracking& tracking, int pitch) noexcept;

class NonRealTimeFilter
{
public:
    static constexpr int maxHypotheses = 25;
    static constexpr int maxSeeds = 6;
    static constexpr int maxCandidatesTried = 8;
    static constexpr int maxSetSize = 6;

    using List = HypothesisArray<maxHypotheses>;
    using PitchTable = float[SalienceWorkspace::numPitches];

    /** How an owner configures its search. */
    struct Settings
    {
        Tuning tuning;
        uint8_t seedAgeLimit = 0; // > 0: young pitches of a seed must stay plausible
        float peakRatio = 1.2f;   // a pitch this much weaker than a neighbour is no peak
        bool reattackDetection = false;

        /** The bass recogniser's search: four strings 40 45 50 55 (one octave up). */
        static Settings forBass() noexcept { return { Tuning::bassAnalysis(), 0, 1.2f, false }; }

        /** The polyphonic guitar recogniser's search on the player's tuning. */
        static Settings forGuitar (const Tuning& playerTuning) noexcept { return { playerTuning, 1, 2.0f, true }; }
    };

    /** How an owner steers one frame's search. */
    struct Steering
    {
        const PitchTable& prior; // per MIDI pitch; entries 28..91 are copied into `prior`
        const PitchTable& gate;  // per MIDI pitch; entries 28..91 are copied into `gate`
        float attackStrength;    // how strongly the frame shows an attack
        int maxPolyphony;        // only seeds of fewer pitches grow
    };

    /** A filter whose onset test reads the owner's rings 0 and 1. The list starts with one
        hypothesis, the empty set with score 1. */
    NonRealTimeFilter (const TemporalTracking& owner, const Settings& settings);
    virtual ~NonRealTimeFilter() = default;

    /** Runs the search of one frame and replaces the list.

        workspace     the frame's salience workspace; kept until the frame ends
        salienceList  per-pitch saliences of the frame (entered into salienceOfPitch)
        candidates    pitches to try adding, in order of preference; the first
                      maxCandidatesTried are tried
        steering      a pitch whose gate is below 0.3 is no peak; a pitch that does not
                      neighbour a single-pitch seed is added only while the attack strength
                      exceeds 0.002 / (seed pitches + 1)
    */
    void searchHypotheses (SalienceWorkspace& workspace, const std::vector<SalienceCandidate>& salienceList,
                           const std::vector<SalienceCandidate>& candidates, const Steering& steering) noexcept;

    /** The set of the best hypothesis (the earliest among equal scores). Copies its ages and
        writes each of its pitches' voice into entries 1..11 of the pitch's row of pitchTable,
        after clearing rows 28..91. */
    uint64_t takeBestHypothesis (std::array<uint8_t, PitchSetHypothesis::numAges>& ageOut,
                                 HarmonicLevelTable& pitchTable) const noexcept;

    /** The workspace of the running (or latest) search; valid until that frame ends. */
    SalienceWorkspace* getWorkspace() const noexcept { return workspace; }

    const Settings& getSettings() const noexcept { return settings; }

    /** The current list; owners may narrow its sets between searches. */
    List hypotheses;
    int32_t frameCounter = 0;

    /** The latest search's copies of its per-pitch inputs (indexed by MIDI pitch). */
    PitchTable salienceOfPitch {};
    PitchTable prior {};
    PitchTable gate {};

private:
    /** A pitch's owned bins, observed and merged amplitudes, as one expansion saw them. */
    struct VoiceEvidence
    {
        int pitch = 0;
        std::array<int32_t, SalienceWorkspace::harmonicEntries> ownedBins {};
        std::array<float, SalienceWorkspace::harmonicEntries> observed {};
        std::array<float, SalienceWorkspace::harmonicEntries> merged {};
    };

    /** Adds (or improves) one hypothesis grown from `seed` in the list being built by the
        running search. restruckPitch 0 means none. */
    void expandHypotheses (const PitchSetHypothesis& seed, uint64_t previousSet, uint64_t newSet, bool reattack,
                           int restruckPitch) noexcept;
    int selectSeeds (std::array<PitchSetHypothesis*, maxHypotheses>& seeds) noexcept;
    uint64_t findNonPeaks() const noexcept;
    void growSeed (const PitchSetHypothesis& seed, uint64_t nonPeaks, const std::vector<SalienceCandidate>& candidates,
                   float attackStrength, int maxPolyphony) noexcept;
    float scoreVoices (const PitchSetHypothesis& record) const noexcept;
    void tryReattackVariants (const PitchSetHypothesis& seed, const PitchSetHypothesis& kept,
                              const VoiceEvidence* evidence, int numVoices) noexcept;

    const TemporalTracking& tracking;
    Settings settings;
    SalienceWorkspace* workspace = nullptr;
    List nextHypotheses;

    // Scratch of the harmonic attribution; each expansion copies out what it keeps.
    HarmonicBinTable ownedBinScratch {};
    HarmonicLevelTable amplitudeScratch {};

    JUCE_DECLARE_NON_COPYABLE (NonRealTimeFilter)
};
