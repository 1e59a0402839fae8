#include "effects/convolution/Convolver.h"

#include "effects/convolution/ConvolverBackgroundThread.h"

#include <algorithm>

Convolver::Convolver()
{
    // Ordinary at first: the worker takes the render thread's workers' scheduling itself, before
    // each job.
    worker = std::make_unique<ConvolverBackgroundThread> (*this);
    worker->startThread (juce::Thread::Priority::normal);

    farTailDone.signal(); // no job runs: the first wait returns at once
}

Convolver::~Convolver()
{
    stopWorker();
}

void Convolver::stopWorker()
{
    worker.reset();
}

void Convolver::launchFarTail()
{
    if (worker == nullptr) // stopped by a subclass on its way out
    {
        computeFarTail();
        return;
    }

    farTailDone.reset();
    worker->notify();
}

int Convolver::getEffectiveWaitLimit() const noexcept
{
    const bool offline = offlineMode != nullptr && offlineMode->load (std::memory_order_relaxed);
    return offline && tailWaitLimit != waitUntilDone ? std::max (tailWaitLimit, offlineWaitLimitMs) : tailWaitLimit;
}

bool Convolver::awaitFarTail()
{
    return farTailDone.wait (getEffectiveWaitLimit());
}

void Convolver::runFarTailJob() noexcept
{
    computeFarTail();
    farTailDone.signal();
}
