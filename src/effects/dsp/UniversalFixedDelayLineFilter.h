#pragma once

// A delay line of whole samples in the universal comb form: one line with a feedback, a
// feedforward and a blend gain makes a feedback comb, a feedforward comb, an all-pass comb or a
// plain delay. One input port, one output port. With delay d, input x and output y:
//
//     p[t] = x[t] + feedback x p[t - d]               (the processed input the line holds)
//     y[t] = blend x p[t] + feedforward x p[t - d]
//
// The line keeps the newest lineLength processed samples across blocks (a ring, so a block costs
// its own length whatever the line's), so the result does not depend on how the input is cut
// into blocks, and a block may be of any length. A delay of 0 reads nothing from the past: the
// feedback has no earlier sample to feed back, p = x and y = (blend + feedforward) x. A sample
// that is not finite enters the line as silence, so one bad sample cannot circulate for good.
//
// Defaults: delay 0, blend 0, feedback 0, feedforward 1 (a pass-through). The line's storage is
// allocated by the constructor; setting a sampling rate clears it.
//
// Threads: as BaseFilter. The setters allocate nothing: on a running chain they belong to the
// render thread between blocks.

#include "effects/dsp/TypedBaseFilter.h"

#include <cstdint>
#include <vector>

namespace ATK
{
template <typename DataType>
class UniversalFixedDelayLineFilter : public TypedBaseFilter<DataType>
{
public:
    /** A silent line holding lineLength samples (at least 1). */
    explicit UniversalFixedDelayLineFilter (int64_t lineLength);

    int64_t getLineLength() const noexcept { return (int64_t) history.size(); }

    /** Throws std::out_of_range "Delay must be positive" for a negative delay and "Delay must be
        less than delay line size" for one of lineLength or more. */
    void setDelay (int64_t newDelay);
    int64_t getDelay() const noexcept { return delay; }

    /** Throws std::out_of_range "Feedback must be between -1 and 1 to avoid divergence" outside
        -1 .. 1. */
    void setFeedback (DataType newFeedback);
    DataType getFeedback() const noexcept { return feedback; }

    void setFeedforward (DataType newFeedforward) noexcept { feedforward = newFeedforward; }
    DataType getFeedforward() const noexcept { return feedforward; }

    void setBlend (DataType newBlend) noexcept { blend = newBlend; }
    DataType getBlend() const noexcept { return blend; }

    /** Silences the line. */
    void clearHistory() noexcept;

    /** Drops the graph's arrays as every filter does, and silences the line. */
    void fullSetup() override;

protected:
    void processImpl (int64_t size) override;

private:
    std::vector<DataType> history; // ring of processed samples; `writeIndex` is the oldest
    int64_t writeIndex = 0;
    int64_t delay = 0;
    DataType blend = 0;
    DataType feedback = 0;
    DataType feedforward = 1;
};
} // namespace ATK
