#include "engine/ShareTextQueue.h"

#include "engine/CorvellaInterface.h"
#include "engine/PatchShareCodec.h"

bool ShareTextQueue::loadNewest (CorvellaInterface& controller, juce::String& patchName, juce::String& refusal)
{
    // Only the newest text counts; nothing is allocated while none waits.
    if (texts.getNumReady() == 0)
        return false;

    juce::String text;
    for (juce::String taken; texts.pop (taken);)
        text = taken;

    juce::String name;
    const auto result = PatchShareCodec (controller).load (text, name);

    if (result.failed())
    {
        refusal = "Share code not loaded: " + result.getErrorMessage();
        controller.logMessage (LogLevel::warning, refusal);
        return false;
    }

    controller.logPatchChange ("Load Share Code: " + name);
    patchName = name;
    return true;
}
