#pragma once

// The synthetic note matrix of the bass recogniser's accuracy tests and of its benchmark: one
// plucked string per case, run through a player with the bass recogniser exactly as a host feeds
// it (host blocks of a fixed size at a fixed rate), with the note-ons and note-offs the player
// sends. Every case knows the sample of its pluck and of its damp, so latencies are counted in
// samples and are exact.
//
//     const auto outcome = fixtures::runPluck ({ 44100, 256, 40, -12.0 });
//     const auto latency = outcome.noteOnLatency (40);     // samples from the pluck, -1 if none
//
// The pluck's onset moves with the pitch (by 53 samples a semitone, modulo 512), so that across a
// range of pitches the onset falls at every position within the recogniser's hop.
//
// Test and benchmark code: allocates freely.

#include "support/PluckedString.h"
#include "support/RecognitionRig.h"

#include <cstdint>
#include <vector>

namespace fixtures
{
/** One cell of the matrix: a host configuration and a note. */
struct PluckCase
{
    int sampleRate = 44100;
    int blockSize = 256;
    int pitch = 40;
    double levelDb = -12.0;
};

/** Timing of every matrix note. */
struct PluckTiming
{
    static constexpr double leadSeconds = 0.05;  // silence before the earliest pluck
    static constexpr int onsetStepSamples = 53;  // onset shift per semitone ...
    static constexpr int onsetSpanSamples = 512; // ... modulo this (the longest hop)
    static constexpr double ringSeconds = 0.35;  // from the pluck to the damp
    static constexpr double tailSeconds = 0.15;  // after the damp
};

/** What the player sent for one case. */
struct PluckOutcome
{
    PluckCase pluck;
    int64_t onset = 0, damp = 0;
    std::vector<NoteEvent> events;

    /** Samples from the pluck to the first note-on of a pitch, or -1 when there is none. */
    int64_t noteOnLatency (int pitch) const
    {
        for (const auto& event : events)
            if (event.on && event.pitch == pitch)
                return event.sentAt - onset;
        return -1;
    }

    /** Samples from the damp to the first note-off of a pitch after it, or -1 when there is none. */
    int64_t noteOffLatency (int pitch) const
    {
        for (const auto& event : events)
            if (! event.on && event.pitch == pitch && event.sentAt >= damp)
                return event.sentAt - damp;
        return -1;
    }

    int countEvents (bool on) const
    {
        int count = 0;
        for (const auto& event : events)
            count += event.on == on ? 1 : 0;
        return count;
    }
};

inline int64_t pluckOnsetOf (const PluckCase& c)
{
    return samplesOf (PluckTiming::leadSeconds, c.sampleRate)
           + (int64_t) ((c.pitch * PluckTiming::onsetStepSamples) % PluckTiming::onsetSpanSamples);
}

/** Plucks the case's note, damps it after ringSeconds, and runs it through a fresh player. */
inline PluckOutcome runPluck (const PluckCase& c, const PluckShape& shape = {})
{
    PluckOutcome outcome;
    outcome.pluck = c;
    outcome.onset = pluckOnsetOf (c);
    outcome.damp = outcome.onset + samplesOf (PluckTiming::ringSeconds, c.sampleRate);

    PluckedLine line ((double) c.sampleRate, shape);
    line.add ({ (double) c.pitch, outcome.onset, outcome.damp, c.levelDb });
    const auto signal =
        line.render (outcome.damp + samplesOf (PluckTiming::tailSeconds, c.sampleRate), (unsigned) c.pitch);

    RecognitionRig rig (c.sampleRate, c.blockSize);
    rig.run (signal);
    outcome.events = rig.events;
    return outcome;
}

/** Samples from `from` to the end of the host block in which the moment `boundMs` after `from`
    falls: the latest a message may leave under that bound, given that the player sends a
    block's messages at the block's end. */
inline int64_t hostBound (double boundMs, int sampleRate, int blockSize, int64_t from)
{
    const auto decided = from + (int64_t) std::ceil (boundMs * 0.001 * sampleRate);
    const auto blockEnd = (decided + blockSize - 1) / blockSize * blockSize;
    return blockEnd - from;
}
} // namespace fixtures
