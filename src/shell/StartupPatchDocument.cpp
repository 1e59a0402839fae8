/*
 * Tries the patch library with each candidate name in turn and falls back to a new element holding
 * only the tag, so the result is never null.
 */
#include "shell/StartupPatchDocument.h"

#include "engine/CorvellaInterface.h"
#include "rack/PatchKeys.h"
#include "rack/settings/SettingsKeys.h"

std::unique_ptr<juce::XmlElement> readStartupPatchDocument (CorvellaInterface& controller)
{
    const auto named = controller.getSettings()->getValue (SettingsKeys::patch);
    auto& patches = controller.getPatchLibrary();
    juce::String problem;

    // A read that gives null moves on to the next name, just as an empty name does.
    for (const auto& name : { named, controller.getDefaultPatchName() })
        if (name.isNotEmpty())
            if (auto document = patches.read (name, problem))
                return document;

    return std::make_unique<juce::XmlElement> (PatchKeys::documentTag);
}
