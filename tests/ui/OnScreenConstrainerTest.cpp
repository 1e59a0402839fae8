// A resize that would carry a window beyond the screen's work area stops at its edge, for each
// edge dragged, counting the window's title bar; a window already beyond an edge may shrink but
// not grow; a component off the screen and a move are left alone; a fixed aspect ratio holds.

#include "ui/toolkit/OnScreenConstrainer.h"

#include "support/MessagePump.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

/** A window with a title bar of JUCE's own around a content component it follows in size. */
struct TitledWindow : public juce::DocumentWindow
{
    TitledWindow()
        : juce::DocumentWindow ("On screen", juce::Colours::darkgrey, juce::DocumentWindow::closeButton)
    {
        content.setSize (400, 300);
        setContentNonOwned (&content, true);
    }

    juce::Component content;
};

class OnScreenConstrainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! fixtures::testDisplayReady())
            GTEST_SKIP() << fixtures::noTestDisplay;

        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        window = std::make_unique<TitledWindow>();
        window->setTopLeftPosition (100, 100);
        window->setVisible (true);
        fixtures::pumpMessagesFor (50);
        area = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds())->userArea;
    }

    void TearDown() override
    {
        window.reset();
        gui.reset();
    }

    /** The window with its content's top left at (x, y) of the screen. */
    void moveContentTo (int x, int y)
    {
        const auto offset = window->content.getScreenPosition() - window->getScreenPosition();
        window->setTopLeftPosition (x - offset.x, y - offset.y);
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<TitledWindow> window;
    Rect area;
};
} // namespace

TEST_F (OnScreenConstrainerTest, EachDraggedEdgeStopsAtTheScreensEdge)
{
    // The window's edge that a drag carries far beyond the screen lands on the area's edge: the
    // window, title bar and border included, is then exactly as large as the area leaves room for.
    auto& content = window->content;
    OnScreenConstrainer constrainer (content);
    const int huge = 4 * juce::jmax (area.getWidth(), area.getHeight());

    enum class Lands
    {
        asDragged,
        onBottomAndRight,
        onBottom,
        onRight,
        onTop,
        onLeft
    };

    const struct
    {
        const char* what;
        bool top, left, bottom, right;
        Rect change; // of the content's bounds
        Lands lands;
    } cases[] = {
        { "corner far below and right", false, false, true, true, { 0, 0, huge, huge }, Lands::onBottomAndRight },
        { "bottom edge far below", false, false, true, false, { 0, 0, 0, huge }, Lands::onBottom },
        { "right edge far right", false, false, false, true, { 0, 0, huge, 0 }, Lands::onRight },
        { "top edge far above", true, false, false, false, { 0, -huge, 0, huge }, Lands::onTop },
        { "left edge far left", false, true, false, false, { -huge, 0, huge, 0 }, Lands::onLeft },
        { "smaller: as dragged", false, false, true, true, { 0, 0, -100, -50 }, Lands::asDragged },
        { "larger within the screen: as dragged", false, false, true, true, { 0, 0, 60, 40 }, Lands::asDragged },
        { "a move: as it is", false, false, false, false, { 0, 0, huge, huge }, Lands::asDragged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        content.setSize (400, 300);
        moveContentTo (area.getX() + 300, area.getY() + 200);
        const auto outer = window->getScreenBounds();
        const Rect target (content.getX() + c.change.getX(), content.getY() + c.change.getY(),
                           content.getWidth() + c.change.getWidth(), content.getHeight() + c.change.getHeight());
        auto bounds = target;
        constrainer.checkBounds (bounds, content.getBounds(), {}, c.top, c.left, c.bottom, c.right);

        // The window as it would be at the content's new size, its edges that stay in place.
        const int grownWidth = outer.getWidth() + bounds.getWidth() - content.getWidth();
        const int grownHeight = outer.getHeight() + bounds.getHeight() - content.getHeight();
        const int bottom = outer.getY() + grownHeight;
        const int right = outer.getX() + grownWidth;

        switch (c.lands)
        {
            case Lands::asDragged:
                EXPECT_EQ (bounds.getWidth(), target.getWidth());
                EXPECT_EQ (bounds.getHeight(), target.getHeight());
                break;
            case Lands::onBottomAndRight:
                EXPECT_EQ (bottom, area.getBottom());
                EXPECT_EQ (right, area.getRight());
                break;
            case Lands::onBottom:
                EXPECT_EQ (bottom, area.getBottom());
                EXPECT_EQ (bounds.getWidth(), target.getWidth());
                break;
            case Lands::onRight:
                EXPECT_EQ (right, area.getRight());
                EXPECT_EQ (bounds.getHeight(), target.getHeight());
                break;
            case Lands::onTop:
                EXPECT_EQ (outer.getBottom() - grownHeight, area.getY()) << "the title bar stays on the screen";
                break;
            case Lands::onLeft:
                EXPECT_EQ (outer.getRight() - grownWidth, area.getX());
                break;
        }
    }
}

TEST_F (OnScreenConstrainerTest, AWindowBeyondAnEdgeMayShrinkButNotGrow)
{
    auto& content = window->content;
    OnScreenConstrainer constrainer (content);
    moveContentTo (area.getX() + 100, area.getBottom() - 100); // 200 of its 300 below the screen

    auto larger = content.getBounds().withSize (500, 400);
    constrainer.checkBounds (larger, content.getBounds(), {}, false, false, true, true);
    EXPECT_EQ (larger.getHeight(), 300) << "no taller";

    auto smaller = content.getBounds().withSize (380, 250);
    constrainer.checkBounds (smaller, content.getBounds(), {}, false, false, true, true);
    EXPECT_EQ (smaller.getHeight(), 250);
    EXPECT_EQ (smaller.getWidth(), 380);
}

TEST_F (OnScreenConstrainerTest, TheAspectRatioHoldsAndTheWindowFollowsWithinTheArea)
{
    auto& content = window->content;
    OnScreenConstrainer constrainer (content);
    constrainer.setFixedAspectRatio (1.5);
    content.setSize (300, 200);
    moveContentTo (area.getX() + 40, area.getY() + window->getTitleBarHeight() + 40);

    constrainer.setBoundsForComponent (
        &content, content.getBounds().withSize (3 * area.getWidth(), 2 * area.getWidth()), false, false, true, true);
    fixtures::pumpMessagesFor (50);

    EXPECT_NEAR ((double) content.getWidth() / content.getHeight(), 1.5, 0.01) << content.getBounds().toString();
    EXPECT_TRUE (area.contains (window->getScreenBounds()))
        << window->getScreenBounds().toString() << " in " << area.toString();
    EXPECT_GT (content.getWidth(), 300) << "it grew to the screen's edge";
}

TEST_F (OnScreenConstrainerTest, AComponentOffTheScreenIsLimitedByNothingMore)
{
    juce::Component alone;
    alone.setSize (400, 300);
    OnScreenConstrainer constrainer (alone);
    EXPECT_FALSE (constrainer.findRoom (false, false).has_value());

    Rect bounds (0, 0, 100000, 90000);
    constrainer.checkBounds (bounds, alone.getBounds(), {}, false, false, true, true);
    EXPECT_EQ (bounds, Rect (0, 0, 100000, 90000));
}
