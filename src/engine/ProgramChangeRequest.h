#pragma once

// The patch the last program change asked for, and its countdown: a program change loads its patch
// a number of controller updates after it arrives (so a burst of changes loads only the last), or
// at once when the start-up answers a change that came before its rack restore. What a host's
// restored state replaces is forgotten.
//
// Message thread.

#include <juce_core/juce_core.h>

class ProgramChangeRequest
{
public:
    explicit ProgramChangeRequest (int updatesUntilLoad);

    /** A program change asked for this patch: its countdown starts again. */
    void request (const juce::String& name);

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
