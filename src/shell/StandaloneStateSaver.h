#pragma once

// Keeps the Standalone's saved state in step with the patch. JUCE's Standalone window saves the
// plug-in's state, which the next start restores in place of the settings' patch, only when it
// closes: a Standalone that is killed would start again with the patch of its last clean exit.
// This observer of the controller has the state saved again whenever a patch was loaded (from the
// patch list, by a program change or from a received share text), so the patch chosen last is the
// one the next start restores, however this run ends.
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

    void patchChanged() override;

private:
    CorvellaInterface& controller;
    const std::function<void()> saveState;

    JUCE_DECLARE_NON_COPYABLE (StandaloneStateSaver)
};
