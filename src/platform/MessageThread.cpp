#include "platform/MessageThread.h"

#include <juce_events/juce_events.h>

bool isMessageThread() noexcept
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}
