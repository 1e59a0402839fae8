/*
 * Asks the existing JUCE message manager without ever creating one, and builds a lock only for a
 * caller on another thread.
 */
#include "platform/MessageThread.h"

#include <juce_events/juce_events.h>

bool isMessageThread() noexcept
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

std::unique_ptr<juce::MessageManagerLock> holdMessageThread()
{
    if (isMessageThread())
        return nullptr;

    return std::make_unique<juce::MessageManagerLock>();
}
