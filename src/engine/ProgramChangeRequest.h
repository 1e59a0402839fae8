#pragma once

// The patch the last program change asked for, and its countdown: a program change loads its patch
// a number of controller updates after it arrives (so a burst of changes loads only the last), or
// at once when the start-up answers a change that came before its rack restore. What a host's
// restored state replaces is forgotten.
//
// Message thread.

#include "engine/PatchLibrary.h"

#include <juce_core/juce_core.h>

class ProgramChangeRequest
{
public:
    explicit ProgramChangeRequest (int updatesUntilLoad);

    /** A program change to program: the patch the folder numbers so, else the program's place in
        the folder's list (counted round), as the folder is now (a numbered patch saved a moment
        ago, by another instance say, is found: a program change is rare enough for a walk of the
        folder). Its countdown starts again. The patch's name, empty when the folder holds none. */
    juce::String request (int program, PatchLibrary& patches);

    /** One controller update: the patch whose countdown ends with it, else an empty name. */
    juce::String countDown();

    /** Ends the countdown, if any, and gives the patch the last change asked for (pending or
        already loaded; empty when none did since forget()). */
    juce::String endCountdown();

    /** A host's state replaced whatever was asked for. */
    void forget();

    const juce::String& getRequestedName() const noexcept { return requestedName; }
    int getCountdown() const noexcept { return countdown; }

private:
    const int updatesUntilLoad;
    juce::String pendingName;   // counting down
    int countdown = 0;          // updates left (0: none)
    juce::String requestedName; // the last change's patch, pending or loaded
};
