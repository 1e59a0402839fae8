#include "ui/bridge/ResponseCaptureWatch.h"

ResponseCaptureWatch::~ResponseCaptureWatch()
{
    settle();
}

void ResponseCaptureWatch::viewOpened() noexcept
{
    ++views;
}

void ResponseCaptureWatch::viewClosed (UiContext::Player& playerToStop)
{
    views = juce::jmax (0, views - 1);
    player = &playerToStop;

    if (views == 0)
        triggerAsyncUpdate();
}

void ResponseCaptureWatch::settle()
{
    if (isUpdatePending())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
}

void ResponseCaptureWatch::handleAsyncUpdate()
{
    if (views == 0 && player != nullptr && player->isCapturingResponse())
        player->setCapturingResponse (false);
}
