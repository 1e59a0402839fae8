#include "platform/MessageThread.h"

#include "support/GuiEnvironment.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
bool answerOnAnotherThread()
{
    bool answer = true;
    std::thread other ([&answer] { answer = isMessageThread(); });
    other.join();
    return answer;
}

class MessageThreadTest : public GuiTest
{
};
} // namespace

TEST_F (MessageThreadTest, IsTheMessageManagersThreadOnly)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    EXPECT_TRUE (isMessageThread());
    EXPECT_FALSE (answerOnAnotherThread());
}

// A tool that never made a message manager runs everything on one thread: every thread counts as
// the message thread, so controls apply at once instead of waiting for a thread that never runs.
TEST (MessageThreadWithoutManager, EveryThreadCountsAsTheMessageThread)
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        GTEST_SKIP() << "an earlier test left a message manager";

    EXPECT_TRUE (isMessageThread());
    EXPECT_TRUE (answerOnAnotherThread());
}
