#pragma once

// One request of the download client and everything its thread touches: the URL with its POST
// body, the limits it runs under, the progress counters, and, once it has ended, the status and
// the reply. The object is shared by reference count between the client and the request thread,
// so a client that goes while its request is still blocked (in a name look-up, say) only drops
// its own reference: the thread keeps the request alive until it has finished with it, and it
// never touches the client.
//
// The request thread is named "TarvexClient", runs at the default (non-real-time) priority and
// ends when the request has ended; it holds its own reference to the request until then.
//
// Threads: construction, start(), the reply and getStatus() on the message thread, the reply
// only once hasEnded() is true; run on the request thread; cancel(), hasEnded(),
// waitUntilEnded() and the progress counters from any thread.

#include "online/HttpConnection.h"

#include <juce_core/juce_core.h>

#include <atomic>

class TarvexRequest : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TarvexRequest>;

    struct Limits
    {
        static constexpr juce::int64 anySize = HttpReplyParser::noLimit;
        static constexpr int noDeadline = HttpConnection::Options::noDeadline;

        int connectionTimeoutMs = 10000;     // the longest any connect, send or receive may wait
        juce::int64 maxReplyBytes = anySize; // a longer reply aborts the request
        int deadlineMs = noDeadline;         // the longest the whole request may take
    };

    /** A request for the URL (with the POST body it carries), not yet started. The expected
        total is what progress is measured against until the server announces a length. */
    TarvexRequest (const juce::URL& url, const Limits& limits, juce::int64 presetExpectedTotal);
    ~TarvexRequest() override;

    /** Starts the request thread. False (and the request has ended with no reply) when no
        thread could be started. Message thread; once. */
    bool start();

    /** Ends the request at its next wait; its reply is then empty. Any thread. */
    void cancel() noexcept;

    /** Waits until the request has ended or the time is up; true when it has ended. */
    bool waitUntilEnded (int timeoutMs);

    bool hasEnded() const noexcept { return ended.load (std::memory_order_acquire); }

    juce::int64 getReceived() const noexcept { return received.load (std::memory_order_relaxed); }

    /** The length the server announced, -1 when it announced none, the preset before the
        reply's header arrives. */
    juce::int64 getExpectedTotal() const noexcept { return expectedTotal.load (std::memory_order_relaxed); }

    const juce::URL& getUrl() const noexcept { return url; }
    const Limits& getLimits() const noexcept { return limits; }

    // Once hasEnded():

    /** The status of the reply, or 0 when no status line arrived. */
    int getStatus() const noexcept { return status; }

    /** The reply's body: empty unless a whole reply arrived within the limits. */
    juce::MemoryBlock& getResponse() noexcept { return response; }

    HttpConnection::Outcome getOutcome() const noexcept { return outcome; }

    /** Why the request ended, for the log: "complete", "timed out", ... */
    juce::String describeOutcome() const;

    /** The request procedure; the request thread calls it. Public so that tests can run it on a
        thread of their own. */
    void run();

private:
    const juce::URL url;
    const Limits limits;
    HttpConnection connection;

    std::atomic<juce::int64> received { 0 }, expectedTotal;
    std::atomic<bool> ended { false };
    juce::WaitableEvent endedEvent { true };

    // Written by the request thread before `ended` is set; read after.
    juce::MemoryBlock response;
    int status = 0;
    HttpConnection::Outcome outcome = HttpConnection::Outcome::cancelled;
    HttpReplyParser::Failure replyFailure = HttpReplyParser::Failure::none;

    void finish (HttpConnection::Outcome result);

    JUCE_DECLARE_NON_COPYABLE (TarvexRequest)
};
