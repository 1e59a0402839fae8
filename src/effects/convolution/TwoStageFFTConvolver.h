#pragma once

// A convolver with no latency for long responses: the head, a convolver of small blocks H,
// covers the response's first T samples; the near tail, also of block H, covers samples T to 2T
// (reusing the head's forward transform of each block) and its output is played one tail period
// (T samples) later; the far tail, of block T, covers
// the rest and its output is played two periods later. Those offsets are exactly the segments'
// places in the response, so the sum follows the input sample by sample.
//
// The far tail runs once per tail period as a job: launchFarTail() starts it on a copy of the
// period's input and awaitFarTail() is asked for it one period later. Here the job runs at once
// in launchFarTail(); Convolver moves it to a thread of its own. When awaitFarTail() reports the
// job late, the caller does not wait: the far tail plays silence for the coming period and for
// the one after it (the late job's output arrives after its time and is dropped), the late
// period's input skips the far tail (its ring moves on as if that input were silent, so later
// periods stay in time), and the count of missed periods goes up. A late job is heard as a short
// drop-out of the far tail only.
//
// Once everything the input left in the convolver is zero (see ConvolverRest), the convolver
// rests: a call whose input is all zero writes zeros and only moves the positions in its blocks
// and rings on, with no transforms and no far-tail job. The first call with sound resumes it,
// and its output from then on is what a convolver that never rested gives, sample for sample.
//
// Threads: init() and reset() allocate (off the render thread) and must not run while a job
// runs. process() runs on one thread (the render thread), allocates nothing and takes no lock
// of its own. getMissedTailPeriods() from any thread.

#include "effects/convolution/ConvolverRest.h"
#include "effects/convolution/FFTConvolver.h"

#include <atomic>
#include <cstddef>

namespace Convolve
{
class TwoStageFFTConvolver
{
public:
    TwoStageFFTConvolver() = default;
    virtual ~TwoStageFFTConvolver();

    /** Sets up head block H (the smaller of the two sizes, raised to a power of two of at least
        minimumBlockSize) and tail block T (the larger, raised likewise) for the response's first
        `length` samples, after trimming. False, with nothing set up, when either size is 0; a
        response that trims to nothing gives true and silence. Throws std::bad_alloc when memory
        runs out. */
    bool init (std::size_t headBlockSize, std::size_t tailBlockSize, const float* response, std::size_t length);

    /** Writes `length` output samples for `length` input samples; input and output may be the
        same array. Render thread. */
    void process (const float* input, float* output, std::size_t length) noexcept;

    /** Back to the empty, silent state, freeing everything. */
    void reset();

    std::size_t getHeadBlockSize() const noexcept { return headBlockSize; }
    std::size_t getTailBlockSize() const noexcept { return tailBlockSize; }
    bool hasNearTail() const noexcept { return ! nearTailReady.isEmpty(); }
    bool hasFarTail() const noexcept { return ! farTailReady.isEmpty(); }

    /** Whether the convolver rests (see ConvolverRest): its last call ended in silence that
        needs no work. Render thread. */
    bool isResting() const noexcept { return resting; }

    /** For a caller that has seen its input silent: while resting, moves on by `length` samples
        of silence, as process() would for them (writing nothing: the output would be zeros), and
        gives true; otherwise does nothing and gives false. Render thread. */
    bool restThrough (std::size_t length) noexcept;

    /** Tail periods whose far-tail job was not done in time (each heard as a drop-out of the far
        tail). Any thread. */
    int getMissedTailPeriods() const noexcept { return missedTailPeriods.load (std::memory_order_relaxed); }

protected:
    /** Starts the far-tail job on farTailJobInput; by default it runs here and now. */
    virtual void launchFarTail();

    /** True once the job launched last has finished (or none runs); false when it is late.
        By default always true. */
    virtual bool awaitFarTail();

    /** The job: catches the far tail up on periods skipped while a job was late, then convolves
        farTailJobInput (T samples) into farTailOutput. Runs wherever launchFarTail() puts it. */
    virtual void computeFarTail() noexcept;

    /** Whether the convolver may rest at this period's end: mayRest() (ConvolverRest). A test's
        convolver that never rests, to compare with, answers false. Render thread, no job running. */
    virtual bool mayRestAt (const PeriodEnd& end) const noexcept;

private:
    /** At a period's end: collects the far-tail job launched one period earlier. False when it is
        late (it still runs). */
    bool collectFarTail() noexcept;

    /** At a period's end, with no job running: launches the job on this period's input. */
    void launchFarTailJob() noexcept;

    /** At a period's end, with no job running and mayRestAt() true: rests. */
    void beginRest() noexcept;

    /** Moves a resting convolver on by `length` silent samples. */
    void passRest (std::size_t length) noexcept;

    std::size_t headBlockSize = 0; // H
    std::size_t tailBlockSize = 0; // T
    FFTConvolver head;             // response [0, min (L, T))
    FFTConvolver nearTail;         // response [T, min (L, 2T)), block H
    Buffer<float> nearTailOutput;  // T: written during this period
    Buffer<float> nearTailReady;   // T: written last period, played now
    FFTConvolver farTail;          // response [2T, L), block T
    Buffer<float> farTailOutput;   // T: written by the job
    Buffer<float> farTailReady;    // T: played now
    Buffer<float> tailInput;       // T: this period's input
    std::size_t tailInputFill = 0;
    std::size_t readyPos = 0;
    Buffer<float> farTailJobInput; // T: the input the job convolves

    // Late jobs (render thread): hand-offs that found the job running since it was launched, and
    // periods whose input the far tail has not seen; the count goes to the job at its launch.
    std::size_t handOffsSinceLaunch = 0;
    std::size_t periodsToSkip = 0;
    std::size_t jobPeriodsToSkip = 0; // read by the job
    std::atomic<int> missedTailPeriods { 0 };

    // Rest (render thread): every buffer above is zero, no job runs, and silent calls only move
    // the positions on.
    bool resting = false;

    TwoStageFFTConvolver (const TwoStageFFTConvolver&) = delete;
    TwoStageFFTConvolver& operator= (const TwoStageFFTConvolver&) = delete;
};
} // namespace Convolve
