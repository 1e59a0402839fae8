#include "effects/convolution/ConvolverBackgroundThread.h"
#include "effects/convolution/Convolver.h"

#include "platform/RenderThreadScheduling.h"

#include <juce_audio_basics/juce_audio_basics.h>

ConvolverBackgroundThread::ConvolverBackgroundThread (Convolver& ownerToWorkFor)
    : juce::Thread (Convolver::workerName),
      owner (ownerToWorkFor)
{
}

ConvolverBackgroundThread::~ConvolverBackgroundThread()
{
    signalThreadShouldExit();
    notify();
    stopThread (-1); // the job in flight is bounded work: wait for it rather than kill the thread
}

void ConvolverBackgroundThread::run()
{
    const juce::ScopedNoDenormals noDenormals;
    ThreadScheduling scheduling; // started ordinary

    while (! threadShouldExit())
    {
        wait (-1);

        if (threadShouldExit())
            break;

        RenderThreadScheduling::follow (scheduling);
        owner.runFarTailJob();
    }
}
