/*
 * Runs one cabinet search on its own thread and hands the result to a callback on the message
 * thread, at most once.
 */
#include "ui/bridge/CabinetSearchJob.h"

#include "effects/convolution/CabinetSearch.h"

CabinetSearchJob::CabinetSearchJob (const juce::String& referenceToUse, double secondsToSearch, Finished callback)
    : juce::Thread ("Cabinet search"),
      reference (referenceToUse),
      seconds (secondsToSearch),
      onFinished (std::move (callback))
{
    // Started last, when reference and seconds are already set for run().
    startThread();
}

CabinetSearchJob::~CabinetSearchJob()
{
    // The flag lets the search end early; the pending update is cancelled only after the thread
    // can no longer trigger one.
    stop = true;
    stopThread (stopTimeoutMs);
    cancelPendingUpdate();
}

bool CabinetSearchJob::waitUntilFinished (int timeoutMs)
{
    return waitForThreadToExit (timeoutMs) && finished.load();
}

void CabinetSearchJob::run()
{
    const auto profile = CabinetSearch::referenceProfile (reference);
    found = CabinetSearch::findNearest (profile, seconds, stop);
    // Set after found, so whoever sees finished also sees the result.
    finished = true;
    triggerAsyncUpdate();
}

void CabinetSearchJob::handleAsyncUpdate()
{
    if (delivered || ! finished.load())
        return;

    delivered = true;

    // The owner may delete the job from its callback: nothing of the job is used after it.
    if (auto callback = onFinished)
        callback (found.load());
}
