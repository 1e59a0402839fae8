#pragma once

// The controller's observers (CorvellaInterfaceObserver) and the notifications it sends them: a
// changed patch, a patch a MIDI program change requested, a patch chosen to start next, a short
// message for the user, the engine's log lines and a changed latency of the rack.
//
// Threads: the set changes on the message thread, and every notification but logLine() is sent
// there. logLine() may come from the thread the host prepares the plug-in on; the lock keeps the
// set whole while it does. Never used on the render thread.

#include "engine/TarvexEngineObserver.h"

#include <juce_core/juce_core.h>

#include <set>

class CorvellaInterfaceObserver;

class InterfaceObservers
{
public:
    /** Once remove() has returned, the observer is not called any more. Message thread. */
    void add (CorvellaInterfaceObserver* observer);
    void remove (CorvellaInterfaceObserver* observer);

    void patchChanged();
    void patchRequested (const juce::String& name);
    void patchChosen (const juce::String& name);
    void showMessage (const juce::String& text);
    void latencyChanged (int samples);

    /** Any thread but the render thread. */
    void logLine (LogLevel level, const juce::String& text);

private:
    juce::CriticalSection lock;
    std::set<CorvellaInterfaceObserver*> observers;
};
