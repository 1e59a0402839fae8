#pragma once

// One "Similar" search, off the message thread: a thread of its own reads the reference (a
// cabinet id in decimal or an impulse-response file's path), tries random cabinets in batches for
// the given time (CabinetSearch::findNearest) and hands the id it found back to the message
// thread, where the owner hears it once, through the callback given at construction. Deleting the
// job stops the search: the thread checks the stop flag before every batch, so the destructor
// waits one batch at most (bounded by stopTimeoutMs), and the callback never runs afterwards.
//
// Threads: construction, destruction, isFinished(), waitUntilFinished() and deliverNow() on the
// message thread; the callback runs there too. The search itself runs on the job's thread and
// shares only the stop flag and the result, both atomic, with it.

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

class CabinetSearchJob : private juce::Thread,
                         private juce::AsyncUpdater
{
public:
    /** The id found (0 when the search was stopped before its first batch or found nothing). */
    using Finished = std::function<void (int64_t id)>;

    /** The longest the destructor waits for the thread to see its stop flag. */
    static constexpr int stopTimeoutMs = 10000;

    /** Starts the search at once. */
    CabinetSearchJob (const juce::String& reference, double seconds, Finished onFinished);

    /** Stops the search and waits for its thread; a result not yet delivered is dropped. */
    ~CabinetSearchJob() override;

    /** Whether the search has ended and its result waits to be delivered (or was). */
    bool isFinished() const noexcept { return finished.load(); }

    /** Waits until the search has ended, at most timeoutMs; whether it has. For tests and for
        owners that cannot return to the message loop. */
    bool waitUntilFinished (int timeoutMs);

    /** Delivers a waiting result now instead of on the message loop's next turn. */
    void deliverNow() { handleUpdateNowIfNeeded(); }

private:
    void run() override;
    void handleAsyncUpdate() override;

    const juce::String reference;
    const double seconds;
    Finished onFinished;
    std::atomic<bool> stop { false };
    std::atomic<bool> finished { false };
    std::atomic<int64_t> found { 0 };
    bool delivered = false; // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetSearchJob)
};
