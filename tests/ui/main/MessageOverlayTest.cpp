// The message layer: black at 0xe6 over the whole panel with the text white in the middle band,
// half a second after the latest of several messages, and the panel showing a message the session
// reports.

#include "ui/main/MessageOverlay.h"

#include "ControlPanelFixture.h"

#include <gtest/gtest.h>

class MessageOverlayTest : public fixtures::ControlPanelFixture
{
protected:
    double now = 1000.0;
};

TEST_F (MessageOverlayTest, CoversItsParentWithTheTextInTheMiddleBand)
{
    juce::Component parent;
    parent.setSize (400, 240);
    MessageOverlay overlay (style, [this] { return now; });
    parent.addChildComponent (overlay);
    EXPECT_FALSE (overlay.isVisible());

    overlay.showMessage ("Patch: Rhodes");
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), parent.getLocalBounds());

    const auto picture = fixtures::snapshotOn (overlay, juce::Colours::white, "message-overlay");
    const auto shade = juce::Colours::white.overlaidWith (juce::Colour (MessageOverlay::shadeColour));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 400, 100 }, shade, 1));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 131, 400, 109 }, shade, 1));
    EXPECT_GT (fixtures::countPixels (picture, { 0, 105, 400, 30 }, juce::Colours::white), 10);
}

TEST_F (MessageOverlayTest, StaysUntilHalfASecondAfterTheLatestMessage)
{
    MessageOverlay overlay (style, [this] { return now; });
    overlay.showMessage ("first");
    now += 300;
    overlay.showMessage ("second");

    now += 200; // 500 ms after the first
    overlay.timerCallback();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getText(), "second");

    now += 299;
    overlay.timerCallback();
    EXPECT_TRUE (overlay.isVisible());

    now += 1; // 500 ms after the second
    overlay.timerCallback();
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (MessageOverlayTest, ThePanelShowsTheSessionsMessages)
{
    auto& panel = showPanel();
    auto& overlay = panel.getMessageOverlay();
    EXPECT_FALSE (overlay.isVisible());

    fakes.session.patchListeners.call ([] (auto& listener) { listener.showMessage ("Patch: Rhodes"); });
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getText(), "Patch: Rhodes");
    EXPECT_EQ (overlay.getBounds(), panel.getLocalBounds());
    fixtures::snapshot (*window, "control-panel-message");
}
