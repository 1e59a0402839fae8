// The update checker's thread object: the product name its owner gives it, its name, and its
// message queue (in order, bounded). The thread is never started here.

#include "online/UpdateCheckerThread.h"

#include <gtest/gtest.h>

TEST (UpdateCheckerThread, TakesTheProductNameItsOwnerGives)
{
    UpdateCheckerThread checker ("Some Product");

    EXPECT_EQ (checker.getProductName(), "Some Product");
    EXPECT_EQ (checker.getThreadName(), "UpdateChecker");
    EXPECT_FALSE (checker.isThreadRunning());
}

TEST (UpdateCheckerThread, QueuesMessagesInOrderUpToItsCapacity)
{
    UpdateCheckerThread checker ("Some Product");
    EXPECT_EQ (checker.takeMessage(), nullptr) << "a new queue is empty";

    for (int i = 0; i < UpdateCheckerThread::queueCapacity; ++i)
        ASSERT_TRUE (checker.postMessage (new UpdateMessage (juce::String (i))));

    EXPECT_FALSE (checker.postMessage (new UpdateMessage ("one too many")));

    for (int i = 0; i < UpdateCheckerThread::queueCapacity; ++i)
    {
        const auto message = checker.takeMessage();
        ASSERT_NE (message, nullptr);
        EXPECT_EQ (message->text, juce::String (i));
    }

    EXPECT_EQ (checker.takeMessage(), nullptr);
}
