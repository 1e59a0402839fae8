#include "online/UpdateCheckerThread.h"

UpdateCheckerThread::UpdateCheckerThread (const juce::String& productNameToCheck)
    : juce::Thread ("UpdateChecker"),
      productName (productNameToCheck)
{
}

UpdateCheckerThread::~UpdateCheckerThread()
{
    // Waits as long as the check takes; the messages still queued go with the queue.
    stopThread (-1);
}

void UpdateCheckerThread::run()
{
}

bool UpdateCheckerThread::postMessage (UpdateMessage::Ptr message)
{
    if (fifo.getFreeSpace() == 0)
        return false;

    const auto scope = fifo.write (1);
    messages[(size_t) scope.startIndex1] = std::move (message);
    return true;
}

UpdateMessage::Ptr UpdateCheckerThread::takeMessage()
{
    if (fifo.getNumReady() == 0)
        return nullptr;

    UpdateMessage::Ptr message;
    const auto scope = fifo.read (1);
    std::swap (message, messages[(size_t) scope.startIndex1]);
    return message;
}
