#pragma once

// The level meters of a recogniser that keeps them (the bass and the monophonic guitar
// recognisers): the input level and one level per MIDI pitch. Every analysis frame first lets
// each meter fall back by 2 %, then raises the input meter to the frame's analysed RMS and the
// meter of each sounding note to that note's newest level.
//
// Threads: decay() and raise() run on the render thread inside the recognition and allocate
// nothing; the getters may run on any thread (relaxed atomics: a reader sees an old or a new
// value).

#include "model/PitchSet.h"
#include "model/TarvexFrame.h"
#include "recognition/RecognitionProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

class RecognitionMeters
{
public:
    static constexpr float decayPerFrame = 0.98f;

    /** Every meter starts at 0. */
    RecognitionMeters() noexcept
    {
        for (auto& level : noteLevels)
            level.store (0.0f);
    }

    float getInputLevel() const noexcept { return inputLevel.load (std::memory_order_relaxed); }

    /** The meter of a MIDI pitch; 0 outside 0..127. */
    float getNoteLevel (int pitch) const noexcept
    {
        if (pitch < 0 || pitch >= RecognitionProcessor::numMidiPitches)
            return 0.0f;
        return noteLevels[(size_t) pitch].load (std::memory_order_relaxed);
    }

    /** The fall of one frame, at the start of the frame. */
    void decay() noexcept
    {
        fallBack (inputLevel);
        for (auto& level : noteLevels)
            fallBack (level);
    }

    /** Raises the input meter to the frame's RMS and the meter of every note of `frame` whose
        pitch is in `soundingSet` to the note's newest level. */
    void raise (float inputRms, const TarvexFrame& frame, uint64_t soundingSet) noexcept
    {
        raiseTo (inputLevel, inputRms);

        for (const auto& note : frame.notes)
            if (note.pitch >= 0 && note.pitch < RecognitionProcessor::numMidiPitches
                && PitchSet::contains (soundingSet, note.pitch))
                raiseTo (noteLevels[(size_t) note.pitch], note.levelHistory.latest());
    }

private:
    static void fallBack (std::atomic<float>& meter) noexcept
    {
        meter.store (std::max (0.0f, decayPerFrame * meter.load (std::memory_order_relaxed)),
                     std::memory_order_relaxed);
    }

    static void raiseTo (std::atomic<float>& meter, float level) noexcept
    {
        if (level > meter.load (std::memory_order_relaxed))
            meter.store (level, std::memory_order_relaxed);
    }

    std::atomic<float> inputLevel { 0.0f };
    std::array<std::atomic<float>, RecognitionProcessor::numMidiPitches> noteLevels;
};
