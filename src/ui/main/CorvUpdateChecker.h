#pragma once

// The update check of one run of the plug-in: the plug-in makes it when its first editor opens
// and keeps it until it is deleted, so that however often the editor is opened, the maker's
// server is asked once per run and a failure is logged once. It reads where the check goes
// (UpdateEndpoints, from the environment in loopback runs) when it is made, and logs the version
// file as "Update URL: " + its address, or why there is no check. The first main window's first
// tick starts the run (start()), with the update checker thread and the running version; every
// intervalMs the checker looks whether the run has finished, and on the first look that sees it
// has, it stops, takes every message of the run in order, stores an instruments text in the
// settings (the last one wins), logs a failure as "UpdateChecker Error: " + the reason, and hands
// the list, with whether the check failed, to every main window open then (MainComponent::
// takeUpdateResults()). A window opened later takes the kept list on its first tick.
//
// The update file is the server's text, so before the list is kept a new version whose
// download server the endpoints do not accept, or whose version names no package
// (UpdatePackage::fileNameFor: an offer the updates page could not follow), and a sample bank
// whose download address they do not accept, are dropped with a log line. When the endpoints
// offer a bank (a loopback run), the windows open when the list comes in show its download row.
//
// Message thread only.

#include "online/UpdateCheckerThread.h"
#include "online/UpdateEndpoints.h"
#include "ui/bridge/UiContext.h"

#include <juce_events/juce_events.h>

#include <vector>

class MainComponent;

class CorvUpdateChecker : public juce::Timer
{
public:
    static constexpr int intervalMs = 1000;
    static constexpr const char* errorPrefix = "UpdateChecker Error: ";
    static constexpr int maxDescriptionInLog = 200; // characters of a dropped message's description

    /** Reads the endpoints and logs them. The thread (not owned) and the context's collaborators
        must outlive the checker. */
    CorvUpdateChecker (UpdateCheckerThread& thread, const UiContext& context);
    ~CorvUpdateChecker() override;

    /** Starts the run, the first time only, and the checker's timer; nothing when the endpoints
        check for nothing or the running version cannot be read. */
    void start();

    /** True once start() was called. */
    bool isStarted() const noexcept { return started; }

    /** One look (see the class comment); tests call it in place of the timer. */
    void timerCallback() override;

    /** True once the run's messages were taken. */
    bool isDone() const noexcept { return done; }

    /** The run's messages that were kept, and whether the check failed; empty and false until
        isDone(). */
    const std::vector<UpdateMessage::Ptr>& getMessages() const noexcept { return messages; }
    bool hasFailed() const noexcept { return failed; }

    /** Where the check goes and which of its answers are kept. */
    const UpdateEndpoints& getEndpoints() const noexcept { return endpoints; }

    /** The windows that are handed the list when it comes in (not owned; a window leaves before
        it goes). */
    void addWindow (MainComponent& window);
    void removeWindow (MainComponent& window);

    /** Whether the endpoints let the list keep the message, and a new version of the product
        can be followed. */
    static bool isTrusted (const UpdateMessage& message, const UpdateEndpoints& endpoints,
                           const juce::String& productName);

private:
    UpdateCheckerThread& thread;
    UiContext context;
    UpdateEndpoints endpoints;
    std::vector<MainComponent*> windows;
    std::vector<UpdateMessage::Ptr> messages;
    bool started = false;
    bool done = false;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (CorvUpdateChecker)
};
