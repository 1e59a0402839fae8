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
// A loop limit (none by default) bounds what the feedback adds: a processed sample beyond the
// knee (loopKneeShare of the limit), and beyond its input sample, is bent smoothly towards the
// limit (a tanh curve that meets the straight line with the same slope), so a feedback of 1 with
// a steady input rings on near the knee instead of growing without end. Samples within the knee
// pass unchanged, and so does the input itself: an input sample beyond the limit takes the
// limit's place, and the feedback can add nothing beyond it.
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

    /** Bounds the processed samples to magnitudes below `limit`; 0 (or less, or not a number)
        takes the bound away. */
    void setLoopLimit (DataType limit) noexcept;
    DataType getLoopLimit() const noexcept { return loopLimit; }

    /** Where the limit's curve starts, as a share of the limit. */
    static constexpr double loopKneeShare = 0.95;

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
    DataType loopLimit = 0; // 0: no bound
    DataType loopKnee = 0;  // loopKneeShare x loopLimit

    /** The processed sample p of input x, bent towards the loop limit when it passes the knee. */
    DataType limited (DataType x, DataType p) const noexcept;
};
} // namespace ATK
