// The arrow keys as X delivers them: real key events, sent by xdotool to the main window's own
// window on the test's display, walk the selected rack slot; a click on a selector popup's title
// leaves the popup the keys; Escape closes the scan console once its scan has ended; and a notice
// takes Return and Escape from the page behind it, also when the window got the focus back only
// after the notice showed. Skipped without a display or without xdotool.

#include "ui/main/MainComponent.h"

#include "support/ListFixtures.h"
#include "support/MainWindowXKeys.h"
#include "support/UiContextFixture.h"
#include "ui/main/PluginBrowser.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/CorvSelectionSlider.h"
#include "ui/toolkit/MessageBoxComponent.h"
#include "ui/toolkit/SelectionSearchEditor.h"

#include <gtest/gtest.h>

class MainComponentXKeysTest : public fixtures::MainWindowXKeysTest
{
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

// A click on a selector popup's title (not on an entry) leaves the keyboard with the popup: the
// typed search and Escape still reach it, as before the click.
TEST_F (MainComponentXKeysTest, AClickOnAPopupsTitleLeavesItTheKeys)
{
    fakes.session.acceptTerms();
    MainComponent window (context, {}, nullptr);
    window.setSize (1000, 667);
    window.heartbeat();
    fixtures::TestWindow shown (window);
    ASSERT_TRUE (shown.focus (window));

    CorvList list (window, "Select Effect", false, true);
    for (const auto* name : { "Delay", "Chorus", "Flanger" })
        list.addItem (name, list.getNumItems() + 1);

    list.mouseDown (fixtures::mouseEventAt (list, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    auto* box = window.getDialog();
    ASSERT_NE (box, nullptr);
    auto* popup = dynamic_cast<CorvSelectionSlider*> (box->getContent());
    ASSERT_NE (popup, nullptr);
    ASSERT_NE (box->getTitle(), nullptr);
    shown.settle (100);

    const auto title = box->getTitle()->getBounds();
    shown.click (window.getLocalPoint (box, title.getCentre().withX (title.getX() + title.getWidth() / 4)));

    // The window's own focus may come back from the X server after the click on a loaded machine.
    fixtures::pumpMessagesUntil ([&] { return popup->hasKeyboardFocus (true); }, 2000);
    EXPECT_TRUE (popup->hasKeyboardFocus (true));

    ASSERT_TRUE (fixtures::sendXKey ("f"));
    fixtures::pumpMessagesUntil ([&] { return popup->getSearchLine()->getSearchText() == "f"; }, 2000);
    EXPECT_EQ (popup->getSearchLine()->getSearchText(), "f");

    ASSERT_TRUE (fixtures::sendXKey ("Escape"));
    fixtures::pumpMessagesUntil ([&] { return window.getDialog() == nullptr; }, 2000);
    EXPECT_EQ (window.getDialog(), nullptr);
}

// Escape as X delivers it to the scan console, whose log has the keyboard: nothing while the scan
// runs (the console shows no close button then), and the console closes once the scan has ended.
TEST_F (MainComponentXKeysTest, RealEscapeClosesTheScanConsoleOnceItsScanHasEnded)
{
    fakes.session.acceptTerms();
    MainComponent window (context, {}, nullptr);
    window.setSize (1000, 667);
    fixtures::TestWindow shown (window);
    ASSERT_TRUE (shown.focus (window));

    ASSERT_TRUE (window.showPage (std::make_unique<PluginBrowser> (window, context), false));
    auto& browser = dynamic_cast<PluginBrowser&> (*window.getPage());
    browser.getScanUnsafeButton().triggerClick();
    fixtures::pumpMessagesUntil ([&] { return ! fakes.plugins.scans.empty(); }, 2000);
    ASSERT_EQ (fakes.plugins.scans.size(), 1u);
    browser.timerCallback();
    auto* console = browser.getScannerConsole();
    ASSERT_NE (console, nullptr);
    fixtures::pumpMessagesUntil ([&] { return console->getLogView().hasKeyboardFocus (false); }, 2000);
    EXPECT_TRUE (console->getLogView().hasKeyboardFocus (false));

    ASSERT_TRUE (fixtures::sendXKey ("Escape"));
    shown.settle (300);
    EXPECT_NE (window.getDialog(), nullptr) << "the console stays while the scan runs";

    fakes.plugins.scans[0]->scanning = false;
    browser.timerCallback();
    ASSERT_TRUE (window.getDialog()->getFirstButton()->isVisible());

    ASSERT_TRUE (fixtures::sendXKey ("Escape"));
    fixtures::pumpMessagesUntil ([&] { return window.getDialog() == nullptr; }, 2000);
    EXPECT_EQ (window.getDialog(), nullptr);
    EXPECT_FALSE (window.getShade().isVisible());
}

// A notice over the plug-in page while a button of the page has the keyboard focus (the page's
// close button, which Return would press): Return and Escape close the notice and the page stays.
// The same when the notice shows while another window has the focus (a file chooser closing), and
// the window then gives it back behind the notice: to the button there, or to the window's frame
// around the editor (as openbox and JUCE's Standalone window may); the window's next tick takes it
// into the notice. And when the notice takes the place of one that held the keys (an add's
// "examining" notice, then its outcome).
TEST_F (MainComponentXKeysTest, ANoticeTakesReturnAndEscapeFromThePageBehindIt)
{
    fakes.session.acceptTerms();
    MainComponent window (context, {}, nullptr);
    window.setSize (1000, 667);
    // The frame around the editor, as the Standalone's window and a host's hold it.
    juce::Component frame;
    frame.setWantsKeyboardFocus (true);
    frame.setSize (1000, 667);
    frame.addAndMakeVisible (window);
    fixtures::TestWindow shown (frame);
    ASSERT_TRUE (shown.focus (window));
    ASSERT_TRUE (window.showPage (std::make_unique<PluginBrowser> (window, context), false));
    auto* browser = dynamic_cast<PluginBrowser*> (window.getPage());
    ASSERT_NE (browser, nullptr);

    juce::Label elsewhere ({}, "another window");
    elsewhere.setWantsKeyboardFocus (true);
    elsewhere.setSize (200, 100);

    enum class Before
    {
        focusOnThePage,      // the page's button has the focus throughout
        focusBackOnThePage,  // another window has it while the notice shows, then the page's button
        focusBackOnTheFrame, // the same, then the frame around the editor
        aNoticeWithTheKeys   // the notice takes the place of one that has them
    };

    const struct
    {
        const char* key;
        Before before;
        const char* what;
    } cases[] = { { "Return", Before::focusOnThePage, "on the page" },
                  { "Escape", Before::focusOnThePage, "on the page" },
                  { "Return", Before::focusBackOnThePage, "back on the page" },
                  { "Escape", Before::focusBackOnThePage, "back on the page" },
                  { "Return", Before::focusBackOnTheFrame, "back on the frame" },
                  { "Escape", Before::focusBackOnTheFrame, "back on the frame" },
                  { "Return", Before::aNoticeWithTheKeys, "after a notice" },
                  { "Escape", Before::aNoticeWithTheKeys, "after a notice" } };

    // ticked: the window ticks, as the plug-in's heartbeat ticks it, until the box's button has
    // the keys.
    const auto ticked = [&window] {
        auto* ok = window.getMessageBox()->getFirstButton();
        fixtures::pumpMessagesUntil (
            [&] {
                window.heartbeat();
                return ok->hasKeyboardFocus (false);
            },
            2000);
        return ok->hasKeyboardFocus (false);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + ", " + c.what);
        ASSERT_TRUE (shown.focus (browser->getCloseButton()));
        const bool focusElsewhere = c.before == Before::focusBackOnThePage || c.before == Before::focusBackOnTheFrame;
        std::unique_ptr<fixtures::TestWindow> other;

        if (c.before == Before::aNoticeWithTheKeys)
        {
            window.showInfoBox ("Scan one file", "Examining the file");
            window.heartbeat();
            ASSERT_NE (window.getMessageBox(), nullptr);
            ASSERT_TRUE (ticked());
        }

        if (focusElsewhere)
        {
            other = std::make_unique<fixtures::TestWindow> (elsewhere, juce::Point<int> (600, 500));
            ASSERT_TRUE (other->focus (elsewhere));
        }

        window.showInfoBox ("Error", "Could not open the file");
        window.heartbeat();
        ASSERT_NE (window.getMessageBox(), nullptr);

        if (focusElsewhere)
        {
            other.reset();
            // The window hands the focus back behind the box (which may take it at once).
            shown.focus (c.before == Before::focusBackOnTheFrame ? static_cast<juce::Component&> (frame)
                                                                 : browser->getCloseButton());
        }

        EXPECT_TRUE (ticked());

        ASSERT_TRUE (fixtures::sendXKey (c.key));
        fixtures::pumpMessagesUntil ([&] { return window.getMessageBox() == nullptr; }, 2000);
        shown.settle (200);
        EXPECT_EQ (window.getMessageBox(), nullptr);
        ASSERT_EQ (window.getPage(), browser) << "the page behind the notice stays";
    }
}
