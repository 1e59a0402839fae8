#include "engine/ShareTextQueue.h"

#include "engine/CorvellaInterface.h"
#include "engine/PatchShareCodec.h"

ShareTextQueue::ShareTextQueue (CurrentPatch& currentPatch, InterfaceObservers& toTell)
    : patch (currentPatch),
      observers (toTell)
{
}

void ShareTextQueue::loadNewest (CorvellaInterface& controller)
{
    // Only the newest text counts; nothing is allocated while none waits.
    if (texts.getNumReady() == 0)
        return;

    juce::String text;
    for (juce::String taken; texts.pop (taken);)
        text = taken;

    juce::String name;
    const auto result = PatchShareCodec (controller).load (text, name);

    if (result.failed())
    {
        const auto refusal = "Share code not loaded: " + result.getErrorMessage();
        controller.logMessage (LogLevel::warning, refusal);
        observers.showMessage (refusal);
        return;
    }

    controller.logPatchChange ("Load Share Code: " + name);
    patch.adopt (name);
    observers.showMessage (name);
}
