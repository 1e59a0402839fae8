#pragma once

// The worker of one Convolver: it sleeps until the convolver launches a far-tail job, runs it,
// signals the convolver's done event and sleeps again. Before each job it takes the scheduling of
// the render thread's workers (RenderThreadScheduling::follow()). Denormals are flushed on the
// worker, as on the render thread, so a fading tail costs no more than a loud one.
//
// Threads: created, started and destroyed by its Convolver off the render thread; run() is the
// worker itself. Destruction asks the thread to exit, wakes it and waits until it has left, which
// takes at most the job in flight.

#include <juce_core/juce_core.h>

class Convolver;

class ConvolverBackgroundThread : public juce::Thread
{
public:
    explicit ConvolverBackgroundThread (Convolver& ownerToWorkFor);
    ~ConvolverBackgroundThread() override;

    void run() override;

private:
    Convolver& owner; // outlives the thread

    JUCE_DECLARE_NON_COPYABLE (ConvolverBackgroundThread)
};
