#pragma once

// A MIDI program change on its way to the rack. The change names a patch of the patches folder as
// the folder is when it arrives: the patch the folder numbers so, else the program's place in the
// folder's list, counted round. The observers hear which patch was asked for (patchRequested()),
// and it loads a number of controller updates later, so that a burst of changes loads only the
// last; a change naming the patch already loaded is logged and ignored, one whose patch cannot be
// loaded is logged, and one that loads tells the observers "Patch: <name>". The start-up answers a
// change that came before its rack restore by loading its patch at once; what a host's restored
// state replaces is forgotten.
//
// Message thread.

#include "engine/InterfaceObservers.h"
#include "engine/PatchLibrary.h"

#include <juce_core/juce_core.h>

#include <functional>

class ProgramChangeRequest
{
public:
    /** Where the program change's log lines go. */
    using LogFunction = std::function<void (const juce::String& text)>;

    /** Loads the named patch and makes it the current one; false when it could not be loaded. */
    using LoadFunction = std::function<bool (const juce::String& name)>;

    /** patches and observers outlive this object. */
    ProgramChangeRequest (int updatesUntilLoad, PatchLibrary& patches, InterfaceObservers& observers, LoadFunction load,
                          LogFunction log);

    /** A program change to program: logs "Program Change <program>", asks for the patch the
        folder numbers so, else the one at the program's place in the folder's list (counted
        round), as the folder is now (a numbered patch saved a moment ago, by another instance say,
        is found: a program change is rare enough for a walk of the folder), starts its countdown
        again and tells the observers the patch's name (empty when the folder holds none). */
    void receive (int program);

    /** One controller update: when the countdown ends with it, loads the patch asked for, unless
        it is currentName, which is logged ("Program Change ignored: the patch <name> is already
        loaded") instead. */
    void update (const juce::String& currentName);

    /** Loads the patch the last change asked for at once, ending its countdown, also when its
        countdown loaded it already. False when none was asked for since forget() or it could not
        be loaded. */
    bool loadNow();

    /** A host's state replaced whatever was asked for. */
    void forget();

    /** The patch the last change asked for, pending or loaded; empty when none did since
        forget(). */
    const juce::String& getRequestedName() const noexcept { return requestedName; }

    /** The updates left until the patch asked for loads (0: none). */
    int getCountdown() const noexcept { return countdown; }

private:
    /** Loads the patch; "Error loading project: <name>" is logged when it cannot be. */
    bool load (const juce::String& name);

    const int updatesUntilLoad;
    PatchLibrary& patches;
    InterfaceObservers& observers;
    const LoadFunction loadPatch;
    const LogFunction log;

    juce::String pendingName;   // counting down
    int countdown = 0;          // updates left (0: none)
    juce::String requestedName; // the last change's patch, pending or loaded

    JUCE_DECLARE_NON_COPYABLE (ProgramChangeRequest)
};
