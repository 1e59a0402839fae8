#pragma once

// When a two-stage convolver may rest: stop convolving and stop handing its far tail to a job
// while its input stays silent, at no cost but a check that each call's input is all zero.
//
// A convolver is a finite filter: once its input has been exactly zero for longer than its
// response, everything it holds is zero, and so is everything it would play. mayRest() asks
// exactly that at the end of a tail period, the one moment when the far tail's job of the period
// before has been collected and no job runs: the head, the near tail and the far tail are quiet
// (their input spectra, overlaps and gathered blocks are zero), the period's input, which the
// next job would convolve, is zero, the near tail's and the far tail's outputs waiting to be
// played next period are zero, and no late job left periods for the far tail to skip. From then
// on a silent period leaves every buffer as it was, and the only things that change are the
// positions in the blocks and the rings, which the resting convolver keeps moving (so that, once
// sound comes back, it is cut into the same blocks as by a convolver that never rested, and its
// output is the same sample for sample).
//
// A convolver of the head alone asks at the end of every call.
//
// Threads: the render thread, at a period's end, with no far-tail job running.

#include "effects/convolution/FFTConvolver.h"

#include <cstddef>

namespace Convolve
{
/** A two-stage convolver at the end of a tail period, after its near tail's outputs have swapped
    and its far tail's last job has been collected. Empty buffers stand for stages it lacks. */
struct PeriodEnd
{
    const FFTConvolver& head;
    const FFTConvolver& nearTail;
    const FFTConvolver& farTail;
    const Buffer<float>& periodInput;   // the period's input, which the next job would convolve
    const Buffer<float>& nearTailReady; // played next period
    const Buffer<float>& farTailReady;  // played next period
    std::size_t periodsToSkip;          // left by late jobs for the next one
};

/** True when everything the convolver holds is zero, so that silent input from here on gives
    silence with no work. The cheap facts are asked first: while sound plays this is a few flags.
    Render thread, at a period's end, with no far-tail job running. */
bool mayRest (const PeriodEnd& end) noexcept;
} // namespace Convolve
