// The keyboard focus a click gives stays when the window hears of its own focus only after the
// click, as under a window manager that focuses a host's window on every click: the window's
// focus loss and late focus gain are played through its peer around real clicks. Skipped without a
// display.

#include "ui/toolkit/ClickFocusKeeper.h"

#include "support/UiRig.h"

#include <gtest/gtest.h>

namespace
{
/** A focusable field, and a button-like area that shows a focusable search on mouse down, as the
    lists open their popups. */
class Root : public juce::Component
{
public:
    Root()
    {
        setWantsKeyboardFocus (true);
        field.setWantsKeyboardFocus (true);
        search.setWantsKeyboardFocus (true);
        opener.onMouseDown = [this] {
            search.setVisible (true);
            search.grabKeyboardFocus();
        };
        addAndMakeVisible (field);
        addAndMakeVisible (opener);
        addChildComponent (search);
        field.setBounds (10, 10, 80, 30);
        opener.setBounds (110, 10, 80, 30);
        search.setBounds (10, 60, 180, 30);
        setSize (200, 100);
    }

    void focusOfChildComponentChanged (FocusChangeType) override { keeper.windowFocusMayHaveChanged(); }

    struct Opener : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { onMouseDown(); }
        std::function<void()> onMouseDown;
    };

    juce::Component field, search;
    Opener opener;
    ClickFocusKeeper keeper { *this };
};
} // namespace

class ClickFocusKeeperTest : public fixtures::StyledDisplayTest
{
};

TEST_F (ClickFocusKeeperTest, TheClickedComponentKeepsTheFocusWhenTheWindowGetsItsFocusBackLate)
{
    struct Case
    {
        const char* what;
        juce::Point<int> click;
        juce::Component Root::*expected;
    };
    const Case cases[] = {
        { "a focusable field", { 50, 25 }, &Root::field },
        { "a search opened on mouse down", { 150, 25 }, &Root::search },
    };

    for (const auto& c : cases)
    {
        Root root;
        fixtures::TestWindow shown (root);
        ASSERT_TRUE (shown.focus (root)) << c.what;
        auto* peer = root.getPeer();
        ASSERT_NE (peer, nullptr);

        peer->handleFocusLoss(); // the window manager focuses the host's window as the click begins
        shown.click (c.click);
        peer->handleFocusGain(); // the window hears only now that it has the focus again
        shown.settle();

        EXPECT_TRUE ((root.*c.expected).hasKeyboardFocus (false)) << c.what;
    }
}

TEST_F (ClickFocusKeeperTest, WithoutAClickTheFocusReturnsWhereItWas)
{
    Root root;
    fixtures::TestWindow shown (root);
    ASSERT_TRUE (shown.focus (root.field));
    auto* peer = root.getPeer();
    ASSERT_NE (peer, nullptr);

    peer->handleFocusLoss();
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    peer->handleFocusGain();
    shown.settle();

    EXPECT_TRUE (root.field.hasKeyboardFocus (false));
}
