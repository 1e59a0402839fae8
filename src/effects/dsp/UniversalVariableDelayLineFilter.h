#pragma once

// A delay line whose delay is read per sample from a second input, in the universal comb form.
// Input port 0 is the signal x, input port 1 the delay D in samples; one output port. Fractional
// delays are read through a first-order all-pass interpolator; the feedback path uses a fixed
// whole delay, `centralDelay`, not the modulated one. With P the processed input the line holds,
// k = D truncated and f = D - k, for each sample:
//
//     a = P[t - k - 1] + (1 - f) x (P[t - k] - previous a)      (the interpolated read)
//     P[t] = x[t] + feedback x P[t - centralDelay]             (just x[t] when feedback is 0)
//     y = feedforward x a + blend x P[t]
//
// From a silent start with a constant whole D the read is P exactly D samples back; a fraction f
// delays low frequencies by k + f / (2 - f), which approaches k + 1 as f approaches 1. Every delay is taken within 1 .. maxDelay - 1 samples
// (a NaN counts as 1), so the read never reaches the sample being written nor runs past the
// history; `centralDelay` is kept within 1 .. maxDelay. A sample that is not finite enters the
// line as silence.
//
// The line keeps maxDelay samples of history (in a ring, so a block costs its own length) and
// allocates only in its constructor; setting a sampling rate clears it. Defaults: centralDelay
// maxDelay / 2, blend 0, feedback 0, feedforward 1.
//
// Threads: as BaseFilter. The setters allocate nothing: on a running chain they belong to the
// render thread between blocks.

#include "effects/dsp/TypedBaseFilter.h"

#include <cstdint>
#include <vector>

namespace ATK
{
template <typename DataType>
class UniversalVariableDelayLineFilter : public TypedBaseFilter<DataType>
{
public:
    /** The shortest history a line keeps, so that the delay's range 1 .. maxDelay - 1 is not empty. */
    static constexpr int64_t minMaxDelay = 2;

    /** A silent line with maxDelay samples of history (at least minMaxDelay). */
    explicit UniversalVariableDelayLineFilter (int64_t maxDelay);

    int64_t getMaxDelay() const noexcept { return maxDelay; }

    /** The feedback path's delay, kept within 1 .. maxDelay. */
    void setCentralDelay (int64_t samples) noexcept;
    int64_t getCentralDelay() const noexcept { return centralDelay; }

    void setBlend (DataType value) noexcept { blend = value; }
    DataType getBlend() const noexcept { return blend; }

    void setFeedback (DataType value) noexcept { feedback = value; }
    DataType getFeedback() const noexcept { return feedback; }

    void setFeedforward (DataType value) noexcept { feedforward = value; }
    DataType getFeedforward() const noexcept { return feedforward; }

    /** Silences the history and the interpolator. */
    void clearHistory() noexcept;

    /** Drops the graph's arrays as every filter does, and silences the line. */
    void fullSetup() override;

protected:
    void processImpl (int64_t size) override;

private:
    int64_t maxDelay;
    std::vector<DataType> history; // ring of processed samples, a power of two longer than maxDelay
    int64_t mask;
    int64_t writeIndex = 0;
    DataType lastInterpolated = 0;
    int64_t centralDelay;
    DataType blend = 0;
    DataType feedback = 0;
    DataType feedforward = 1;
};
} // namespace ATK
