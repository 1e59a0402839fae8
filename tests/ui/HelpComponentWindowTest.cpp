// The help viewer in a real window on the test's display: real X arrow keys, sent by xdotool, page
// a three-page tour (and stop at its ends), and real clicks reach a button in the hole but not one
// under the shade. Skipped without a display or without xdotool.

#include "ui/toolkit/HelpComponent.h"

#include "support/FakeMainWindow.h"
#include "support/UiRig.h"
#include "support/XKeys.h"

#include <gtest/gtest.h>

// Drives the help viewer with real key presses and clicks in a shown window, then reads back its
// page index, label, focus and the buttons' click counts. SetUp lays owner over the whole of main;
// open builds a viewer for owner, shows its page and hands it to main. Help areas must be
// registered on owner before open, which passes them to the viewer's constructor.
class HelpComponentWindowTest : public fixtures::StyledXKeysTest
{
protected:
    void SetUp() override
    {
        StyledXKeysTest::SetUp();
        style.setUnitSize (26);
        main.addAndMakeVisible (owner);
        owner.setBounds (main.getLocalBounds());
    }

    HelpComponent& open (const juce::Array<int>& pageIds)
    {
        auto viewer = std::make_unique<HelpComponent> (style, owner, 666, pageIds, owner.getHelpAreas(), 0, 3,
                                                       HelpWords { "Dunmerro", "Bass" });
        // The reference is taken before the move, since viewer is empty afterwards; it is good as
        // long as main keeps the component.
        auto& help = *viewer;
        help.showPage();
        main.showHelpOverlay (std::move (viewer));
        return help;
    }

    fixtures::FakeMainWindow main { style, 1000, 667, 26 };
    CorvComponent owner { style };
};

TEST_F (HelpComponentWindowTest, RealArrowKeysPageTheTour)
{
    fixtures::TestWindow shown (main);
    shown.settle();
    auto& help = open ({ 1, 2, 9 });
    fixtures::pumpMessagesUntil ([&] { return help.hasKeyboardFocus (false); }, 2000);
    ASSERT_TRUE (help.hasKeyboardFocus (false)) << "the viewer takes the keys as soon as it is shown";

    const struct
    {
        const char* key;
        int index;
    } presses[] = { { "Right", 1 }, { "Right", 2 }, { "Right", 2 }, { "Left", 1 }, { "Left", 0 }, { "Left", 0 } };

    for (const auto& press : presses)
    {
        SCOPED_TRACE (press.key);
        ASSERT_TRUE (fixtures::sendXKey (press.key));
        // At the ends of the tour the wanted index holds already, as in the third press where 2
        // stays 2, so the wait below has nothing to wait for. This pause gives a wrong page turn
        // time to show.
        shown.settle (100);
        fixtures::pumpMessagesUntil ([&] { return help.getCurrentIndex() == press.index; }, 2000);
        EXPECT_EQ (help.getCurrentIndex(), press.index);
        EXPECT_EQ (help.getPageLabel()->getText(), "Page " + juce::String (press.index + 1) + " of 3");
        EXPECT_TRUE (help.hasKeyboardFocus (false)) << "the new page keeps the keys";
    }
}

TEST_F (HelpComponentWindowTest, AClickInTheHoleReachesTheControlBeneathAndOneOnTheShadeDoesNothing)
{
    int insideClicks = 0, outsideClicks = 0;
    juce::TextButton inside ("inside"), outside ("outside");
    inside.onClick = [&] { ++insideClicks; };
    outside.onClick = [&] { ++outsideClicks; };
    owner.addAndMakeVisible (inside);
    owner.addAndMakeVisible (outside);
    // owner starts at main's top left corner, so these places hold in main too: (150, 85) and
    // (955, 305) are the centres of the two buttons.
    inside.setBounds (120, 70, 60, 30);
    outside.setBounds (930, 290, 50, 30);

    juce::Array<int> pageIds;
    owner.addHelpArea (30, pageIds, &inside);
    fixtures::TestWindow shown (main);
    open (pageIds);
    shown.settle();

    shown.click ({ 150, 85 });
    shown.click ({ 955, 305 });
    shown.settle();

    EXPECT_EQ (insideClicks, 1);
    EXPECT_EQ (outsideClicks, 0);
}
