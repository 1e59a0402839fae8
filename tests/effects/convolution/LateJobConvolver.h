#pragma once

// A two-stage convolver whose far-tail job runs inline when it is awaited, except at one
// hand-off, whose job is late (the convolver then skips periods as it does when its worker falls
// behind). It counts the hand-offs.
//
// Render thread (the test's thread).

#include "effects/convolution/TwoStageFFTConvolver.h"

namespace fixtures
{
class LateJobConvolver : public Convolve::TwoStageFFTConvolver
{
public:
    /** The lateHandOffNumber-th hand-off (from 1) finds its job late. */
    explicit LateJobConvolver (int lateHandOffNumber)
        : lateHandOff (lateHandOffNumber)
    {
    }

    int getHandOffs() const noexcept { return handOffs; }

protected:
    void launchFarTail() override { jobPending = true; }

    bool awaitFarTail() override
    {
        if (++handOffs == lateHandOff)
            return false;

        if (jobPending)
            computeFarTail();

        jobPending = false;
        return true;
    }

private:
    const int lateHandOff;
    int handOffs = 0;
    bool jobPending = false;
};
} // namespace fixtures
