// The arrow keys as X delivers them: real key events, sent by xdotool to the main window's own
// window on the test's display, walk the selected rack slot. Skipped without a display or without
// xdotool.

#include "ui/main/MainComponent.h"

#include "support/UiContextFixture.h"
#include "support/XKeys.h"

#include <gtest/gtest.h>

class MainComponentXKeysTest : public fixtures::StyledDisplayTest
{
protected:
    void SetUp() override
    {
        StyledDisplayTest::SetUp();

        if (! IsSkipped() && ! fixtures::hasXdotool())
            GTEST_SKIP() << "needs xdotool";

        style.fillPalette();
    }

    fixtures::FakeUiCollaborators fakes;
    UiContext context { fakes.makeContext (style) };
};

TEST_F (MainComponentXKeysTest, RealArrowKeysWalkTheSelectedSlot)
{
    fakes.session.acceptTerms();
    MainComponent window (context, {}, nullptr);
    window.setSize (1000, 667);
    fixtures::TestWindow shown (window);
    ASSERT_TRUE (shown.focus (window));

    auto& modules = window.getOpenModules();
    modules.setSeveralVisible (false);

    const struct
    {
        const char* key;
        int from, to;
        std::vector<int> expanded;
    } cases[] = {
        { "Right", 12, 13, { 13 } },
        { "Right", 13, 13, { 13 } }, // the last processed slot
        { "Left", 5, 4, { 4 } },
        { "Left", 0, 0, { 4 } }, // the first slot: nothing changes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " from " + juce::String (c.from));
        modules.setSelectedSlot (c.from);
        ASSERT_TRUE (fixtures::sendXKey (c.key));
        fixtures::pumpMessagesUntil ([&] { return modules.getSelectedSlot() == c.to; }, 2000);
        shown.settle (100);

        EXPECT_EQ (modules.getSelectedSlot(), c.to);
        std::vector<int> expanded;
        for (int slot = 0; slot < OpenModuleState::numSlotFlags; ++slot)
            if (modules.isExpanded (slot))
                expanded.push_back (slot);
        EXPECT_EQ (expanded, c.expanded);
    }

    // A key the window does not use leaves the selection alone, and Space reaches the pedal.
    ASSERT_TRUE (fixtures::sendXKey ("space"));
    fixtures::pumpMessagesUntil ([&] { return fakes.session.sustainToggles == 1; }, 2000);
    EXPECT_EQ (fakes.session.sustainToggles, 1);
}
