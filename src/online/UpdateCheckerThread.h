#pragma once

// The background thread that asks the maker's server which versions of the product and which
// sample banks exist, and queues what it finds as update messages (UpdateMessage.h) for the main
// window. The plug-in processor makes one per instance and never starts it; the main window
// starts a run with start() (on its first timer tick, each time the editor opens), polls
// isFinished() and then takes the run's messages with takeMessage().
//
// One run: a bounded HTTP GET of the version-file URL (http:// only; at most waitLimitMs for any
// connect, send or receive, deadlineMs for the whole fetch, maxFileBytes of body, no redirects),
// the document read by UpdateFileReader, and its messages posted in order. A run that cannot
// fetch posts one failure: "Update URL is not well formed: " + URL for an address the connection
// cannot send, "Could not download version file: " + URL for no connection, a time-out, a reply
// other than 200, a body cut short, an empty body or one longer than maxFileBytes. A document
// that is not JSON posts nothing. Whatever happens, the run ends by setting the finished flag.
//
// The queue holds UpdateMessageQueue::capacity messages and drops the oldest when full, so a run
// keeps its last messages and its final result. It has one reader at a time: takeMessage()
// hands nothing out until the run has finished, and start() empties the queue and clears the
// flag before a new run, so each window sees its own run's messages and never an earlier run's.
//
// The destructor cancels a fetch in progress (every wait of the connection ends at once) and
// waits for the thread, which then ends within milliseconds; a stalled server cannot hold up
// the host while the plug-in unloads.
//
// Threads: construction, start(), takeMessage(), the settings and the destructor on the message
// thread; run() on the checker thread, the queue's one producer; isFinished() from any thread.

#include "model/Edition.h"
#include "online/HttpConnection.h"
#include "online/UpdateMessageQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class UpdateCheckerThread : private juce::Thread
{
public:
    /** What the owner sets before each run. */
    struct Settings
    {
        juce::String versionFileUrl;          // "http://<maker's host>" + versionFilePath
        int ownVersion = -1;                  // the running version, as parseVersionNumber gives it
        bool betasRankedLikeReleases = false; // the highest version wins, beta or not
    };

    /** The path of the version file on the maker's web site. */
    static constexpr const char* versionFilePath = "/downloads/updateinfo.json";

    static constexpr int waitLimitMs = 10000;            // the longest any connect, send or receive waits
    static constexpr int deadlineMs = 30000;             // the longest the whole fetch may take
    static constexpr juce::int64 maxFileBytes = 1 << 20; // a longer version file is not read

    static constexpr const char* notWellFormedText = "Update URL is not well formed: ";
    static constexpr const char* downloadFailedText = "Could not download version file: ";

    /** A thread named "UpdateChecker" with an empty queue, for the product its owner names (the
        plug-in processor passes the name the running controller publishes). Not started. */
    explicit UpdateCheckerThread (const juce::String& productNameToCheck);

    /** Cancels a fetch in progress, waits for the thread to end, then releases the messages
        still queued. */
    ~UpdateCheckerThread() override;

    /** The settings for the running program: its version text parsed, and betas ranked like
        releases in the guitar edition (where the newest version wins whether it is a beta or
        not); in the bass edition a release outranks every beta. */
    static Settings makeSettings (const juce::String& versionFileUrl, const juce::String& versionText, Edition edition);

    /** Starts a run with these settings: clears the finished flag, drops what an earlier run
        left queued and starts the thread. False while a run is still going (nothing changes; its
        results are then the ones to take), and false when no thread could be started (finished
        is then set, with nothing queued). Message thread. */
    bool start (const Settings& settingsForRun);

    /** True once the latest run has posted everything it will post; false from start() until
        then, and before the first start. Any thread. */
    bool isFinished() const noexcept { return finished.load (std::memory_order_acquire); }

    /** The run's next message, oldest first; null until the run has finished, and once every
        message has been taken. Message thread. */
    UpdateMessage::Ptr takeMessage();

    const juce::String& getProductName() const noexcept { return productName; }

    /** The settings of the latest start. Message thread. */
    const Settings& getSettings() const noexcept { return settings; }

    using juce::Thread::getThreadName;
    using juce::Thread::isThreadRunning;

private:
    UpdateMessageQueue queue;
    const juce::String productName;
    Settings settings;                          // written by start() before the thread starts
    std::unique_ptr<HttpConnection> connection; // one per run, made by start(); cancelled by the destructor
    std::atomic<bool> finished { false };

    void run() override;
    void check();
    void post (UpdateMessage::Ptr message);

    JUCE_DECLARE_NON_COPYABLE (UpdateCheckerThread)
};
