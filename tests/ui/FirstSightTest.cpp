// A component's first time on screen: told once, when the component and all its parents are
// visible in a window of the desktop, however it got there (the window put on the desktop, a parent
// made visible, the component added to a window already there), and never for a component that
// went without being on screen.

#include "ui/toolkit/FirstSight.h"

#include "support/GuiEnvironment.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

class FirstSightTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        // The process's own display with a window manager's atoms, before JUCE first connects.
        fixtures::prepareTestDisplay();
        DisplayTest::SetUp();
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->removeFromDesktop();

        DisplayTest::TearDown();
    }

    std::unique_ptr<juce::Component> window = std::make_unique<juce::Component>();
    juce::Component middle, page;
    int seen = 0;
};

TEST_F (FirstSightTest, TellsOnceWhenTheWindowGoesOnTheDesktop)
{
    window->setSize (200, 100);
    window->addAndMakeVisible (middle);
    middle.addAndMakeVisible (page);
    FirstSight sight (page, [this] { ++seen; });

    EXPECT_EQ (seen, 0) << "a window nobody put on the desktop";
    EXPECT_FALSE (sight.wasSeen());

    window->addToDesktop (0);
    window->setVisible (true);
    EXPECT_EQ (seen, 1);
    EXPECT_TRUE (sight.wasSeen());

    // Hidden and shown again, moved off the desktop and back: seen already.
    middle.setVisible (false);
    middle.setVisible (true);
    window->removeFromDesktop();
    window->addToDesktop (0);
    EXPECT_EQ (seen, 1);
}

TEST_F (FirstSightTest, TellsWhenAHiddenParentIsShownOrTheComponentJoinsAWindowOnScreen)
{
    window->setSize (200, 100);
    window->addToDesktop (0);
    window->setVisible (true);
    window->addChildComponent (middle); // hidden
    middle.addAndMakeVisible (page);

    FirstSight sight (page, [this] { ++seen; });
    EXPECT_EQ (seen, 0) << "under a hidden parent";

    middle.setVisible (true);
    EXPECT_EQ (seen, 1);

    juce::Component later;
    int laterSeen = 0;
    FirstSight laterSight (later, [&laterSeen] { ++laterSeen; });
    window->addAndMakeVisible (later);
    EXPECT_EQ (laterSeen, 1) << "added to a window on screen";

    int atOnce = 0;
    FirstSight alreadyShowing (page, [&atOnce] { ++atOnce; });
    EXPECT_EQ (atOnce, 1) << "on screen when the watch began";

    window->removeChildComponent (&later);
}

TEST_F (FirstSightTest, AComponentThatGoesUnseenIsNeverTold)
{
    {
        juce::Component dropped;
        middle.addAndMakeVisible (dropped);
        FirstSight sight (dropped, [this] { ++seen; });
        window->addAndMakeVisible (middle);
    }

    EXPECT_EQ (seen, 0);
}
