#pragma once

// Keeps the Standalone's saved state in step with the patch chosen last. JUCE's Standalone window
// saves the plug-in's state, which the next start restores in place of the settings' patch, only
// when it closes: a Standalone that is killed would start again with the patch of its last clean
// exit. This observer of the controller has the state saved again whenever a patch is chosen (from
// the patch list, by a program change, from a received share text, or saved), so the patch chosen
// last is the one the next start restores, however this run ends. The start-up's own restore
// saves nothing: the next start would restore the same.
//
// Message thread.

#include "engine/CorvellaInterface.h"

#include <functional>

class StandaloneStateSaver : public CorvellaInterfaceObserver
{
public:
    /** Watches the controller, which must outlive this object; saveState writes the plug-in's
        state where the next start restores it. */
    StandaloneStateSaver (CorvellaInterface& controller, std::function<void()> saveState);
    ~StandaloneStateSaver() override;

    void patchChosen (const juce::String& name) override;

private:
    CorvellaInterface& controller;
    const std::function<void()> saveState;

    JUCE_DECLARE_NON_COPYABLE (StandaloneStateSaver)
};
