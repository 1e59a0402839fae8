#pragma once

// The pitch-set search of the monophonic guitar recogniser. It keeps the hypothesis lists of the
// last 100 frames in a ring, at most six hypotheses a frame, and grows each frame's list from the
// single best hypothesis of the previous frame: the recogniser expands that hypothesis to the
// empty set, to its own pitches that may stay, and to the frame's strongest candidate. Every
// expansion models each pitch's harmonics from what the pitch owns of the spectrum merged with
// the predecessor's model, drops a pitch far weaker than the others, scores what the model
// explains, and lets a ringing pitch whose harmonics jump compete again as struck anew.
//
// A member of its recogniser, built with it; runs on the render thread inside the recognition
// only. Every list is a fixed array inside the object: nothing here allocates.

#include "analysis/PitchCandidateTests.h"
#include "analysis/SalienceWorkspace.h"
#include "recognition/PitchSetHypothesis.h"

#include <array>
#include <cstdint>

class MonophonicFilter
{
public:
    static constexpr int numSlots = 100;
    static constexpr int maxHypotheses = 6;

    using List = HypothesisArray<maxHypotheses>;

    /** One frame's growth of a seed hypothesis into the frame's list. */
    struct Expansion
    {
        List& list;                     // the frame's list, which keeps the grown hypotheses
        int frame;                      // the frame number stored in the records
        uint64_t previousSet;           // the previous frame's set, stored in the records
        const PitchSetHypothesis& seed; // the hypothesis grown
        SalienceWorkspace& workspace;   // the frame's salience workspace
        bool quiet;                     // no strong candidate in this frame: no re-attack variants
    };

    /** Every slot starts with one hypothesis: the empty set with score 1. */
    MonophonicFilter();

    /** The list of the newest frame. */
    const List& current() const noexcept { return slots[(size_t) newest]; }

    /** The first hypothesis of the newest frame with the highest score. */
    const PitchSetHypothesis& currentBest() const noexcept;

    /** Moves the ring on by one frame and returns the emptied list of the new frame. */
    List& advance() noexcept;

    /** Adds (or improves) in the expansion's list the hypothesis that grows its seed into `set`,
        and returns the record that holds it, or nullptr when it was not kept. `addedPitch` is a
        pitch counted as struck anew (its age set to PitchSetHypothesis::restruckAge), 0 for none. */
    const PitchSetHypothesis* expand (const Expansion& expansion, uint64_t set, int addedPitch) noexcept;

private:
    std::array<List, numSlots> slots {};
    int newest = 0;

    // Scratch of the harmonic attribution; each expansion copies out what it keeps.
    HarmonicBinTable ownedBinScratch {};
    HarmonicLevelTable amplitudeScratch {};
};
