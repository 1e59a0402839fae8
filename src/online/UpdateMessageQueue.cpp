#include "online/UpdateMessageQueue.h"

int UpdateMessageQueue::write (const UpdateMessage::Ptr* messages, int n)
{
    const auto scope = fifo.write (juce::jmax (0, n));
    auto next = messages;

    for (auto i = scope.startIndex1; i < scope.startIndex1 + scope.blockSize1; ++i)
        slots[(size_t) i] = *next++;

    for (auto i = scope.startIndex2; i < scope.startIndex2 + scope.blockSize2; ++i)
        slots[(size_t) i] = *next++;

    return scope.blockSize1 + scope.blockSize2;
}

int UpdateMessageQueue::read (UpdateMessage::Ptr* out, int n)
{
    const auto scope = fifo.read (juce::jmax (0, n));
    auto next = out;

    for (auto i = scope.startIndex1; i < scope.startIndex1 + scope.blockSize1; ++i)
        *next++ = slots[(size_t) i];

    for (auto i = scope.startIndex2; i < scope.startIndex2 + scope.blockSize2; ++i)
        *next++ = slots[(size_t) i];

    return scope.blockSize1 + scope.blockSize2;
}

void UpdateMessageQueue::post (UpdateMessage::Ptr message)
{
    if (write (&message, 1) == 1)
        return;

    UpdateMessage::Ptr oldest;
    read (&oldest, 1);
    oldest = nullptr;
    write (&message, 1);
}

void UpdateMessageQueue::clear()
{
    UpdateMessage::Ptr dropped;

    while (read (&dropped, 1) == 1)
        dropped = nullptr;

    // No one writes now, so the slots may let go of what the ring handed out before.
    for (auto& slot : slots)
        slot = nullptr;
}
