#pragma once

// The two-stage convolver whose far tail runs on a thread of its own (ConvolverBackgroundThread),
// so that the render thread pays only for the head, the near tail and, once per tail period, a
// swap of buffers. Each convolver owns one worker, named "v", from construction to destruction;
// without a far tail the worker just sleeps. The worker runs each job at the scheduling of the
// render thread's workers (RenderThreadScheduling): a real-time priority one below the render
// thread's when that has one, else the ordinary scheduling, so it never outranks the thread it
// serves (nor the host's other real-time work), and a loaded machine does not make it late.
//
// The render thread never waits long for the worker: at a tail period's end it waits at most the
// tail wait limit for the job launched one period earlier (normally long done), and otherwise
// goes on without it: the miss is counted and heard as a drop-out of the far tail only (see
// TwoStageFFTConvolver). Live playback keeps the limit at a fraction of a block; an offline
// render, where exact output matters more than time, may give a long one, and while the owner's
// offline mode is set (setOfflineMode(): the host renders the owner's instance offline) every job
// is waited for up to offlineWaitLimitMs at least, never for ever. Each instance of the plug-in
// has its own mode: a live one never waits so while another renders offline.
//
// Threads: construct, init() and destroy off the render thread (destruction waits for a job in
// flight, at most one far-tail period's computation, and never kills the thread). process() on
// the render thread: it allocates nothing; at a period's end it takes the done event's mutex
// briefly and wakes the worker, except while the convolver rests on silence (see ConvolverRest),
// when the worker sleeps. setTailWaitLimit() before processing starts.

#include "effects/convolution/TwoStageFFTConvolver.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class ConvolverBackgroundThread;

class Convolver : public Convolve::TwoStageFFTConvolver
{
public:
    /** The worker's name. */
    static constexpr const char* workerName = "v";

    /** A wait limit that waits until the job is done. */
    static constexpr int waitUntilDone = -1;

    /** The wait limit of an offline render, ms at least: exact output first. */
    static constexpr int offlineWaitLimitMs = 10000;

    /** The empty convolver with its worker started. */
    Convolver();
    ~Convolver() override;

    /** Milliseconds the render thread may wait for a late far-tail job (0: not at all;
        waitUntilDone: no limit). 0 until set. */
    void setTailWaitLimit (int milliseconds) noexcept { tailWaitLimit = milliseconds; }
    int getTailWaitLimit() const noexcept { return tailWaitLimit; }

    /** The offline mode the convolver follows: while it is set, a job is waited for up to
        offlineWaitLimitMs at least. The flag belongs to the owner and outlives the convolver; null
        (the default): always live. Before processing starts; the flag itself may change on any
        thread. */
    void setOfflineMode (const std::atomic<bool>* offline) noexcept { offlineMode = offline; }

    /** The longest the render thread waits for a late job now, ms (waitUntilDone: no limit). */
    int getEffectiveWaitLimit() const noexcept;

protected:
    void launchFarTail() override;
    bool awaitFarTail() override;

    /** Stops the worker once its job in flight is done. A subclass whose computeFarTail() the
        worker may be running calls it first thing in its destructor. */
    void stopWorker();

private:
    friend class ConvolverBackgroundThread;

    /** The worker's job: the far tail, then the done signal. */
    void runFarTailJob() noexcept;

    std::unique_ptr<ConvolverBackgroundThread> worker;
    juce::WaitableEvent farTailDone { true }; // manual reset: signalled while no job runs
    int tailWaitLimit = 0;
    const std::atomic<bool>* offlineMode = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Convolver)
};
