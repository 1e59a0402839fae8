#pragma once

// Feeds a signal straight into a recogniser, without a player, in blocks of a fixed size, and
// calls back after each completed analysis frame; and the shared check that a recogniser tracks a
// noisy line without allocating.
//
//     fixtures::feed (*recogniser, signal, 512, frame, [&] (int64_t samplesSoFar) { ... });
//     fixtures::expectTracksWithoutAllocating (*recogniser, line.render (n), rate);
//
// Test code.

#include "recognition/RecognitionProcessor.h"
#include "support/AllocationGuard.h"
#include "support/PluckedString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fixtures
{
/** Feeds signal in blocks and calls onFrame with the sample count so far after every frame. */
template <typename OnFrame>
void feed (RecognitionProcessor& recogniser, const std::vector<float>& signal, int block, TarvexFrame& frame,
           OnFrame&& onFrame)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, signal.size() - start);
        if (recogniser.process (signal.data() + start, n, 0, frame))
            onFrame ((int64_t) (start + (size_t) n));
    }
}

/** Runs a line of notes under -50 dBFS noise through a recogniser in odd 333-sample blocks and
    expects no allocation at all, while the notes are tracked in many frames. */
inline void expectTracksWithoutAllocating (RecognitionProcessor& recogniser, std::vector<float> signal, int rate)
{
    constexpr double noiseDb = -50.0;
    constexpr int oddBlock = 333;

    const auto noise = whiteNoise ((int64_t) signal.size(), noiseDb);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] += noise[i];

    TarvexFrame frame;
    int frames = 0, framesWithNotes = 0;

    AllocationGuard guard;
    feed (recogniser, signal, oddBlock, frame, [&] (int64_t) {
        ++frames;
        framesWithNotes += frame.notes.empty() ? 0 : 1;
    });
    EXPECT_EQ (guard.allocations(), 0) << rate << " Hz: " << guard.bytesAllocated() << " bytes";

    EXPECT_GT (frames, 100) << rate;
    EXPECT_GT (framesWithNotes, 50) << rate << ": the notes were tracked";
}
} // namespace fixtures
