#pragma once

// The background thread that checks the maker's server for updates and posts what it finds as
// update messages for the main window to show. The plug-in processor makes one per instance and
// never starts it; the main window starts it on its first timer tick. The check itself and the
// messages' content belong to the online services; what is here is the thread's lifetime and its
// message queue.
//
// Threads: the constructor and destructor on the message thread; postMessage() on the checker
// thread (the queue's one producer); takeMessage() on the message thread (its one consumer).

#include <juce_core/juce_core.h>

#include <array>

/** One message for the user from the update check (a new version, a news item). Shared by
    reference count between the checker thread and the window that shows it. */
class UpdateMessage : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<UpdateMessage>;

    explicit UpdateMessage (const juce::String& textToShow)
        : text (textToShow)
    {
    }

    const juce::String text;
};

class UpdateCheckerThread : public juce::Thread
{
public:
    static constexpr int queueCapacity = 100;

    /** A thread named "UpdateChecker" with an empty queue, for the product its owner names (the
        plug-in processor passes the name the running controller publishes). Not started. */
    explicit UpdateCheckerThread (const juce::String& productNameToCheck);

    /** Asks the thread to exit, waits until it has ended (however long that takes), then
        releases the messages still queued. */
    ~UpdateCheckerThread() override;

    /** The check runs here once the online services are built; until then the thread ends at
        once. */
    void run() override;

    /** Queues a message; false (nothing queued) when the queue holds queueCapacity messages.
        Checker thread; lock-free. */
    bool postMessage (UpdateMessage::Ptr message);

    /** The oldest queued message, or null. Message thread; lock-free. */
    UpdateMessage::Ptr takeMessage();

    const juce::String& getProductName() const noexcept { return productName; }

private:
    juce::AbstractFifo fifo { queueCapacity + 1 };
    std::array<UpdateMessage::Ptr, (size_t) queueCapacity + 1> messages;
    const juce::String productName;

    JUCE_DECLARE_NON_COPYABLE (UpdateCheckerThread)
};
