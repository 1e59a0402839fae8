#pragma once

// Keeps the rack's frequency-response capture from outliving the views that show it. While a
// capture runs, the rack hears impulses in place of the instrument and the plug-in sends silence,
// so a capture that no view shows any more must end. Each view of the capture counts itself in
// while it lives; when the last one goes, the watch waits for the end of the current message
// (a rebuilt panel makes its new view in the same message, and that view goes on showing the
// running capture), then stops the capture if no view came back. A watch that goes while no view
// counts itself in stops a capture at once.
//
// One watch per user-interface context, shared by its copies (UiContext::getCaptureWatch()).
// Message thread only.

#include "ui/bridge/UiContext.h"

#include <juce_events/juce_events.h>

class ResponseCaptureWatch : private juce::AsyncUpdater
{
public:
    ResponseCaptureWatch() = default;

    /** Stops the capture when no view is left and a stop was due. */
    ~ResponseCaptureWatch() override;

    /** A view of the capture was made. */
    void viewOpened() noexcept;

    /** A view went; when it was the last, the player's capture stops after the current message,
        unless a view is opened before. The player must outlive the watch. */
    void viewClosed (UiContext::Player& player);

    /** Runs a stop that is due now, instead of after the current message (tests, shutdown). */
    void settle();

    int getNumViews() const noexcept { return views; }

private:
    void handleAsyncUpdate() override;

    int views = 0;
    UiContext::Player* player = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ResponseCaptureWatch)
};
