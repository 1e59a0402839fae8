// The ring that carries one update check's messages: it holds 99, keeps their order, and drops
// the oldest rather than the newest when it is full.

#include "online/UpdateMessageQueue.h"

#include <gtest/gtest.h>

namespace
{
// The number travels as the instruments text, which numberOf() reads back. The returned pointer
// holds the only reference, and the reference counts checked below start from that.
UpdateMessage::Ptr numbered (int i)
{
    return new UpdateCheckerBlacklistMessage (juce::String (i));
}

// A null pointer or a message of another type gives "?", so a lost message shows up as a failed
// comparison rather than a crash.
juce::String numberOf (const UpdateMessage::Ptr& message)
{
    const auto* instruments = dynamic_cast<const UpdateCheckerBlacklistMessage*> (message.get());
    return instruments == nullptr ? juce::String ("?") : instruments->instruments;
}
} // namespace

TEST (UpdateMessageQueue, HoldsNinetyNineInOrderAndRefusesAWriteBeyond)
{
    UpdateMessageQueue queue;
    EXPECT_EQ (UpdateMessageQueue::capacity, 99);

    for (int i = 0; i < UpdateMessageQueue::capacity; ++i)
    {
        const auto message = numbered (i);
        ASSERT_EQ (queue.write (&message, 1), 1);
    }

    const auto extra = numbered (-1);
    EXPECT_EQ (queue.write (&extra, 1), 0) << "one slot always stays free";
    // The count of 1 is extra's own reference; a slot that had stored the message would make it 2.
    EXPECT_EQ (extra->getReferenceCount(), 1) << "a refused write takes no reference";

    std::vector<UpdateMessage::Ptr> out ((size_t) UpdateMessageQueue::bufferSize);
    // Asks for more than can be waiting: the result is the number actually read, here 99.
    ASSERT_EQ (queue.read (out.data(), UpdateMessageQueue::bufferSize), UpdateMessageQueue::capacity);

    for (int i = 0; i < UpdateMessageQueue::capacity; ++i)
        EXPECT_EQ (numberOf (out[(size_t) i]), juce::String (i));

    // Reading an emptied queue returns 0 at once instead of waiting for a message.
    EXPECT_EQ (queue.read (out.data(), 1), 0);
}

TEST (UpdateMessageQueue, PostingToAFullQueueDropsTheOldestAndKeepsTheNewest)
{
    UpdateMessageQueue queue;
    const auto posted = 150;

    for (int i = 0; i < posted; ++i)
        queue.post (numbered (i));

    ASSERT_EQ (queue.getNumReady(), UpdateMessageQueue::capacity);

    UpdateMessage::Ptr message;

    // Of 150 posted, the first 150 - 99 = 51 (0 to 50) were dropped, so reading starts at 51 and
    // ends at 149.
    for (int i = posted - UpdateMessageQueue::capacity; i < posted; ++i)
    {
        ASSERT_EQ (queue.read (&message, 1), 1);
        EXPECT_EQ (numberOf (message), juce::String (i));
    }

    // Wrapping round the ring many times keeps the order.
    for (int i = 0; i < 1000; ++i)
    {
        queue.post (numbered (i));
        ASSERT_EQ (queue.read (&message, 1), 1);
        ASSERT_EQ (numberOf (message), juce::String (i));
    }
}

TEST (UpdateMessageQueue, ClearDropsEverythingAndReleasesTheMessages)
{
    UpdateMessageQueue queue;
    const auto kept = numbered (7);
    queue.post (kept);
    queue.post (numbered (8));

    UpdateMessage::Ptr taken;
    ASSERT_EQ (queue.read (&taken, 1), 1);
    // Lets go of the reader's own reference, so that the count below covers only kept and the
    // slot.
    taken = nullptr;
    EXPECT_EQ (kept->getReferenceCount(), 2) << "a slot keeps its reference after a read";

    queue.clear();
    EXPECT_EQ (queue.getNumReady(), 0);
    // clear() also empties slots whose message was already read, not just those still waiting;
    // only kept's reference is left.
    EXPECT_EQ (kept->getReferenceCount(), 1);

    queue.post (numbered (9));
    ASSERT_EQ (queue.read (&taken, 1), 1);
    // Message 8 was still unread when the queue was cleared, so getting 9 first shows that it is
    // really gone.
    EXPECT_EQ (numberOf (taken), "9");
}
