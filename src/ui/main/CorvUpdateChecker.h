#pragma once

// The update poller: carries one run of the update checker thread to the main window. The window
// starts it (start()) on its first tick, right after the thread; every intervalMs it looks whether
// the run has finished, and on the first tick that sees it does, it stops, takes every message of
// the run in order and hands the list to the window, whose footer, sampler editors and patch
// manager read it. Itself it stores an instruments text in the settings (the last one wins) and,
// for a failure, sets the window's failed flag and logs "UpdateChecker Error: " + the reason.
//
// The update file is the server's text, so before the list is handed over a new version whose
// download server the window's UpdateEndpoints do not accept, or whose version names no package
// (UpdatePackage::fileNameFor: an offer the updates page could not follow), and a sample bank
// whose download address they do not accept, are dropped with a log line. When the endpoints offer a bank (a loopback run), its
// download row is shown once the list is in.
//
// Message thread only.

#include "online/UpdateCheckerThread.h"
#include "online/UpdateEndpoints.h"

#include <juce_events/juce_events.h>

class MainComponent;

class CorvUpdateChecker : public juce::Timer
{
public:
    static constexpr int intervalMs = 1000;
    static constexpr const char* errorPrefix = "UpdateChecker Error: ";
    static constexpr int maxDescriptionInLog = 200; // characters of a dropped message's description

    /** The thread (not owned) and the window must outlive the poller. */
    CorvUpdateChecker (UpdateCheckerThread& thread, MainComponent& mainWindow);
    ~CorvUpdateChecker() override;

    /** Starts the poller's timer. */
    void start() { startTimer (intervalMs); }

    /** One look (see the class comment); tests call it in place of the timer. */
    void timerCallback() override;

    /** True once the run's messages were handed to the window. */
    bool isDone() const noexcept { return done; }

    /** Whether the endpoints let the window keep the message, and a new version of the product
        can be followed. */
    static bool isTrusted (const UpdateMessage& message, const UpdateEndpoints& endpoints,
                           const juce::String& productName);

private:
    UpdateCheckerThread& thread;
    MainComponent& mainWindow;
    bool done = false;

    JUCE_DECLARE_NON_COPYABLE (CorvUpdateChecker)
};
