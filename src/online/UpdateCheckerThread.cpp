#include "online/UpdateCheckerThread.h"

#include "engine/CorvellaInterface.h"

UpdateCheckerThread::UpdateCheckerThread()
    : juce::Thread ("UpdateChecker"),
      productName (ProcessValues::productName)
{
}

UpdateCheckerThread::~UpdateCheckerThread()
{
    signalThreadShouldExit();

    while (isThreadRunning())
        juce::Thread::sleep (exitPollMs);

    while (takeMessage() != nullptr) {}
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
