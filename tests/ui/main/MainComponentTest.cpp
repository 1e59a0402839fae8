// The main window from a context of fakes: its layout on the rows of the setting "numlines", its
// boxes over the shade, the keys, the terms page that stands in for every page until the terms are
// accepted, and the control panel its tick builds.

#include "ui/main/MainComponent.h"

#include "support/UiContextFixture.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/EULAComponent.h"

#include <gtest/gtest.h>

namespace
{
/** A page that says when it goes. */
class TracedPage : public CorvComponent
{
public:
    // The flag belongs to the caller and is held by reference, so it must outlive the page. A test
    // that leaves such a page in a window has to destroy the window before the flag goes out of
    // scope.
    TracedPage (UiStyle& style, bool& goneFlag)
        : CorvComponent (style),
          gone (goneFlag)
    {
    }
    // Setting the flag here lets a test see a deletion that happens inside the window, after it
    // has given up its own pointer.
    ~TracedPage() override { gone = true; }

private:
    bool& gone;
};

// Keeps the answers in the order they arrive, as pairs of dialog id and result. Comparing the
// whole list also shows that no extra answer came.
class RecordingListener : public DialogListener2
{
public:
    void dialogFinished (int dialogId, int result) override { answers.emplace_back (dialogId, result); }
    std::vector<std::pair<int, int>> answers;
};

// Builds a key press with no text character (the 0), so a test names just the key code and its
// modifiers.
juce::KeyPress key (int code, juce::ModifierKeys modifiers = {})
{
    return juce::KeyPress (code, modifiers, 0);
}
} // namespace

class MainComponentTest : public fixtures::UiContextFixture
{
protected:
    // The style belongs to the fixture and is shared by the windows and pages of a test, so its
    // palette is filled before the first of them is built.
    void SetUp() override { style.fillPalette(); }

    /** A window of that size over the fakes' settings, its timer stopped (the test ticks it). */
    std::unique_ptr<MainComponent> makeWindow (int width = 1000, int height = 667)
    {
        // The window starts with an empty list of page records. It has no page until heartbeat()
        // is called, and setSize() gives it the bounds that the layout checks rely on.
        auto window = std::make_unique<MainComponent> (context, std::vector<PageRecord> {}, nullptr);
        window->setSize (width, height);
        return window;
    }

    void acceptTerms() { fakes.session.acceptTerms(); }

    /** A window showing the control panel. */
    std::unique_ptr<MainComponent> makeWindowWithPanel (int width = 1000, int height = 667)
    {
        // The terms are accepted before the tick. Otherwise the panel that the tick builds would
        // give way to the terms page, and the tests would find the wrong page.
        acceptTerms();
        auto window = makeWindow (width, height);
        window->heartbeat();
        return window;
    }
};

TEST_F (MainComponentTest, LaysItsPageAndCloseButtonOutOnTheRowsOfTheNumlinesSetting)
{
    // The expected numbers follow from the row height u, the window height divided by the rows and
    // cut to a whole number: 667 / 25 gives 26, 660 / 20 gives 33. The page starts at u / 6 (4 or
    // 5) and takes the remaining height, 667 - 4 = 663. The close button is 2u square, u / 2 from
    // the top, with its left edge 2.5u from the right: 1000 - 65 = 935, and 990 - 82.5 cut to 907.
    const struct
    {
        const char* name;
        const char* numlines; // null: not set
        int width, height;
        int rowHeight, rows, rowsBelowFirst;
        juce::Rectangle<int> page, closeButton;
        bool logged;
    } cases[] = {
        { "25 rows by default", nullptr, 1000, 667, 26, 25, 25, { 0, 4, 1000, 663 }, { 935, 13, 52, 52 }, false },
        { "20 rows at 660 high", "20", 990, 660, 33, 20, 19, { 0, 5, 990, 655 }, { 907, 16, 66, 66 }, false },
        { "a stored 0 gives 25 rows", "0", 1000, 667, 26, 25, 25, { 0, 4, 1000, 663 }, { 935, 13, 52, 52 }, true },
        { "abc gives 25 rows", "abc", 1000, 667, 26, 25, 25, { 0, 4, 1000, 663 }, { 935, 13, 52, 52 }, true },
    };

    acceptTerms();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The session outlives each window, so the warning from the stored 0 would otherwise still
        // be in the log and satisfy the "abc" case as well.
        fakes.session.log.clear();

        // A null stands for a missing setting, so the value is removed rather than skipped. The
        // case then tests the default whatever ran before it.
        if (c.numlines != nullptr)
            fakes.settings.setValue ("numlines", c.numlines);
        else
            fakes.settings.removeValue ("numlines");

        // Each case gets a new window, built after its setting is stored.
        auto window = makeWindow (c.width, c.height);
        window->heartbeat();

        EXPECT_EQ (window->getNumLayoutRows(), c.rows);
        EXPECT_EQ (window->getRowHeight(), c.rowHeight);
        EXPECT_EQ (style.unitSize, c.rowHeight) << "the style's layout unit";
        ASSERT_NE (window->getPage(), nullptr);
        EXPECT_EQ (window->getPage()->getBounds(), c.page);
        EXPECT_EQ (window->getCloseButton().getBounds(), c.closeButton);
        EXPECT_FALSE (window->getCloseButton().isVisible()) << "no help overlay";
        EXPECT_EQ (window->getShade().getBounds(), window->getLocalBounds());
        // This count is rounded while the row height is cut, so the two can differ: (667 - 26) /
        // 26 = 24.65 gives 25, but (660 - 33) / 33 gives exactly 19.
        EXPECT_EQ (window->getNumRows(), c.rowsBelowFirst) << "(height - u) / u, rounded";
        // The log is joined into one string because the warning is looked for as a fragment.
        // Asking the string array itself would compare whole entries.
        EXPECT_EQ (fakes.session.log.joinIntoString ("\n").contains ("Warning: setting numlines is"), c.logged)
            << fakes.session.log.joinIntoString ("\n");
    }

    // The last case left "abc" stored. Removing it puts the picture on the default 25 rows without
    // going through the warning.
    fakes.settings.removeValue ("numlines");
    auto window = makeWindowWithPanel();
    const auto picture = fixtures::snapshot (*window, "main-window-panel");
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 1000, 4 }, juce::Colour (0xff202020))) << "the window's ground";
    EXPECT_TRUE (fixtures::areaIs (picture, { 249, 130, 4, 100 }, juce::Colour (0xff202020)))
        << "between the panel's columns";
}

TEST_F (MainComponentTest, ReadsContrastStyleAndModuleVisibilityThroughTheirRanges)
{
    // The first row holds the defaults, the second accepted values that differ from them, and the
    // third values out of range. Each bad value falls back to its default and logs one problem,
    // hence 3.
    const struct
    {
        const char *contrast, *labelStyle, *visibility;
        float shade;
        bool bebas, several;
        int problems;
    } cases[] = {
        { nullptr, nullptr, nullptr, 0.2f, true, true, 0 },
        { "0.5", "2", "1", 0.5f, false, false, 0 },
        { "1.5", "3", "0", 0.2f, true, true, 3 },
    };

    for (const auto& c : cases)
    {
        fakes.session.log.clear();
        const std::pair<const char*, const char*> values[] = { { "contrast", c.contrast },
                                                               { "style", c.labelStyle },
                                                               { "pluginvisibility", c.visibility } };

        for (auto& [k, v] : values)
            if (v != nullptr)
                fakes.settings.setValue (k, v);
            else
                fakes.settings.removeValue (k);

        // No tick is needed here: the settings have reached the style and the module state once
        // the window is built and sized.
        auto window = makeWindow();
        EXPECT_NEAR (style.shade, c.shade, 1e-6);
        EXPECT_EQ (style.useBebasForLabels, c.bebas);
        EXPECT_EQ (window->getOpenModules().areSeveralVisible(), c.several);
        // The size of the whole log is compared, so an unrelated entry written while the window is
        // built would fail the case too.
        EXPECT_EQ (fakes.session.log.size(), c.problems) << fakes.session.log.joinIntoString ("\n");
    }
}

TEST_F (MainComponentTest, ADialogWithoutASizeOfItsOwnIsHalfTheWindowOverTheShade)
{
    // The boxes are centred, with halves cut: x is (1000 - 500) / 2 = 250, and y is (667 - 260) /
    // 2 = 203 in the first case and (640 - 338) / 2 = 151 in the second.
    const struct
    {
        int width, height;
        float heightFactor;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { 1000, 667, 1.0f, { 250, 203, 500, 260 } }, // u 26
        { 1000, 640, 1.5f, { 250, 151, 500, 338 } }, // u 25
    };

    for (const auto& c : cases)
    {
        auto window = makeWindowWithPanel (c.width, c.height);
        // The content is never given a size, which is what makes the dialog choose its own. The
        // true after the button text is what lets a click on the shade close it.
        window->showDialog ({}, std::make_unique<juce::Component>(), "Close", true, panelColour, c.heightFactor);

        ASSERT_NE (window->getDialog(), nullptr);
        EXPECT_EQ (window->getDialog()->getBounds(), c.bounds);
        EXPECT_TRUE (window->getShade().isVisible());
        EXPECT_TRUE (window->getShade().closesOnClick());
    }

    auto window = makeWindowWithPanel();
    window->showDialog ("Pick", std::make_unique<juce::Component>(), "Close", false, panelColour, 1.0f);

    bool secondGone = false;
    auto second = std::make_unique<TracedPage> (style, secondGone);
    // The window takes ownership of the content even when it refuses the dialog, so a refused call
    // must delete it. The flag shows that it is neither kept nor queued for later.
    window->showDialog ("Another", std::move (second), "Close", false, panelColour, 1.0f);
    EXPECT_TRUE (secondGone) << "one dialog at a time: the second's content is deleted at once";

    const auto picture = fixtures::snapshot (*window, "main-window-dialog");
    // The expected colour is computed as the shade paints it: 0.6 of 255 is alpha 153, so a ground
    // channel of 0x20 (32) keeps 40 percent and ends near 13.
    const auto shaded = juce::Colour (0xff202020).overlaidWith (juce::Colours::black.withAlpha (0.6f));
    EXPECT_EQ (juce::Colours::black.withAlpha (0.6f).getAlpha(), 153);
    // This area ends at x 240, left of a centred dialog of half the width, which starts at 250. It
    // therefore shows shaded panel and no part of the box.
    EXPECT_TRUE (fixtures::areaIs (picture, { 10, 340, 230, 14 }, shaded, 1)) << "the shade over the panel";
    EXPECT_TRUE (fixtures::areaIs (picture, { 300, 280, 400, 150 }, panelColour)) << "the dialog's ground";

    window->closeDialog();
    EXPECT_EQ (window->getDialog(), nullptr);
    EXPECT_FALSE (window->getShade().isVisible());
}

TEST_F (MainComponentTest, InfoBoxesWaitForTheTickAndTheNewestOneWins)
{
    // Notices wait in a single pending place, so a second one before the tick replaces the first
    // instead of queueing behind it. "First" is never shown.
    auto window = makeWindowWithPanel();
    window->showInfoBox ("First", "The first notice.");
    window->showInfoBox ("Second", "The second notice.");
    EXPECT_EQ (window->getMessageBox(), nullptr) << "shown on the next tick";

    window->heartbeat();
    auto* box = window->getMessageBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getTitle()->getText(), "Second");
    EXPECT_EQ (window->getPendingMessageBox(), nullptr);
    // The box is two thirds of the window wide, 1000 * 2 / 3 cut to 666, which leaves (1000 - 666)
    // / 2 = 167 on the left. Its height is not fixed here, so the vertical check uses the height
    // it really has.
    EXPECT_EQ (box->getWidth(), 666);
    EXPECT_EQ (box->getBackground(), juce::Colour (0xffc8c8c8));
    EXPECT_EQ (box->getPosition(), juce::Point<int> (167, (667 - box->getHeight()) / 2)) << "centred";
    EXPECT_TRUE (window->getShade().closesOnClick());

    const auto picture = fixtures::snapshot (*window, "main-window-info-box");
    // The button's bounds are relative to the box. Adding the box's position turns them into
    // window coordinates, which the picture and the box's own bounds use.
    const auto okButton = box->getFirstButton()->getBounds() + box->getPosition();
    EXPECT_EQ (okButton.getWidth(), 100);
    EXPECT_EQ (box->getBounds().getBottom() - okButton.getBottom(), 13);
    EXPECT_GT (fixtures::countPixels (picture, okButton.reduced (3), juce::Colour (0xff5f5f5f)), 500)
        << "the button colour (its lower part shaded)";
    EXPECT_GT (fixtures::countPixels (picture, box->getBounds().reduced (20), juce::Colour (0xff555555)), 10)
        << "dark grey text on the light ground";

    // A newer notice on the next tick replaces the one shown.
    window->showInfoBox ("Third", "The third notice.");
    window->heartbeat();
    // The box is fetched again because the tick has replaced the earlier one, and the old pointer
    // must not be used any more.
    ASSERT_NE (window->getMessageBox(), nullptr);
    EXPECT_EQ (window->getMessageBox()->getTitle()->getText(), "Third");

    // The click is delivered by calling the handler directly. The window drops the box during that
    // call, so the checks after it ask the window and not the box.
    window->getMessageBox()->buttonClicked (window->getMessageBox()->getFirstButton());
    EXPECT_EQ (window->getMessageBox(), nullptr);
    EXPECT_FALSE (window->getShade().isVisible());
}

TEST_F (MainComponentTest, AQuestionIsShownAtOnceAndRefusedWhileOneIsOpen)
{
    auto window = makeWindowWithPanel();
    RecordingListener listener;

    // With neither title nor text the request is dropped. The listener hears nothing of it, as the
    // answers checked at the end show.
    window->showMessageBox ({}, {}, 3, &listener);
    EXPECT_EQ (window->getMessageBox(), nullptr) << "nothing to ask";

    window->showMessageBox ("Question", "Replace it?", 3, &listener);
    auto* box = window->getMessageBox();
    ASSERT_NE (box, nullptr);
    // A question has to be answered with one of its buttons, so a click on the shade must not
    // dismiss it as it does an info box.
    EXPECT_FALSE (window->getShade().closesOnClick());

    window->showMessageBox ("Another", "Ask again?", 4, &listener);
    EXPECT_EQ (window->getMessageBox(), box) << "refused while one is shown";

    box->buttonClicked (box->getSecondButton());
    // The pair is the id given with the question and 1 for the second button. As it is the sole
    // entry, neither the empty request nor the refused one with id 4 was reported as answered.
    EXPECT_EQ (listener.answers, (std::vector<std::pair<int, int>> { { 3, 1 } }));
    EXPECT_EQ (window->getMessageBox(), nullptr);
}

// A dialog its shade does not close (the scan console) closes on Escape as its round close
// button does, and only while it shows that button; a box with text buttons only stays.
TEST_F (MainComponentTest, EscapeOnADialogTheShadeKeepsPressesItsCloseButtonWhileItShows)
{
    const struct
    {
        const char* name;
        const char* buttonText;
        bool buttonShown;
        bool closes;
    } cases[] = {
        { "close button shown", "Close", true, true },
        { "close button hidden (a scan running)", "Close", false, false },
        { "a text button", "Cancel", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto window = makeWindowWithPanel();
        auto content = std::make_unique<juce::Component>();
        // Content with a size of its own, unlike the bare components of the dialog test above,
        // which leave the choice of size to the window.
        content->setSize (300, 200);
        window->showDialog ("Scanning for your Plugins", std::move (content), c.buttonText, false,
                            juce::Colour (0xffc8c8c8), 1.0f);
        auto* box = window->getDialog();
        ASSERT_NE (box, nullptr);
        ASSERT_NE (box->getFirstButton(), nullptr);
        // Hiding the button stands in for a running scan. Escape must then leave the dialog open
        // and report the key as unused.
        box->getFirstButton()->setVisible (c.buttonShown);

        EXPECT_EQ (window->keyPressed (key (juce::KeyPress::escapeKey), window.get()), c.closes);
        // A successful Escape removes the dialog, so from here on the box pointer may be stale and
        // the window is asked instead.
        EXPECT_EQ (window->getDialog() == nullptr, c.closes);
        EXPECT_EQ (window->getShade().isVisible(), ! c.closes);
    }
}

TEST_F (MainComponentTest, KeysCloseBoxesAndTheHelpOverlayToggleTheSustainPedalAndWalkTheSlots)
{
    // A new overlay for each call, since the window takes ownership of the one it is given.
    const auto helpOverlay = [this] { return std::make_unique<CorvComponent> (style); };

    {
        SCOPED_TRACE ("Escape keeps a question and closes the help overlay behind it");
        auto window = makeWindowWithPanel();
        window->showHelpOverlay (helpOverlay());
        EXPECT_TRUE (window->getCloseButton().isVisible());
        window->setSetupColumnVisible (true);
        window->showMessageBox ("Question", "Really?", 1, nullptr);

        // One Escape does two things here, closing the overlay and hiding the setup column, while
        // the question stays in front because it still needs an answer.
        EXPECT_TRUE (window->keyPressed (key (juce::KeyPress::escapeKey), window.get()));
        EXPECT_NE (window->getMessageBox(), nullptr);
        EXPECT_EQ (window->getHelpOverlay(), nullptr);
        EXPECT_FALSE (window->getCloseButton().isVisible());
        EXPECT_FALSE (window->isSetupColumnVisible());
    }
    {
        SCOPED_TRACE ("Escape closes an info box before the help overlay");
        auto window = makeWindowWithPanel();
        window->showHelpOverlay (helpOverlay());
        window->showInfoBox ("Notice", "Something happened.");
        window->heartbeat();

        // The result tells whether the key was consumed, not whether anything happened: closing
        // the info box returns false, closing the overlay returns true. Callers must not read
        // false as "nothing changed".
        EXPECT_FALSE (window->keyPressed (key (juce::KeyPress::escapeKey), window.get())) << "not consumed";
        EXPECT_EQ (window->getMessageBox(), nullptr);
        EXPECT_NE (window->getHelpOverlay(), nullptr);

        EXPECT_TRUE (window->keyPressed (key (juce::KeyPress::escapeKey), window.get()));
        EXPECT_EQ (window->getHelpOverlay(), nullptr);
        EXPECT_FALSE (window->keyPressed (key (juce::KeyPress::escapeKey), window.get())) << "nothing left to close";
    }

    auto window = makeWindowWithPanel();
    auto* advanced = dynamic_cast<AdvancedControlComponent*> (window->getPage());
    ASSERT_NE (advanced, nullptr);
    // The patch section reads the patch names once on each refresh of the panel.
    const auto panelRefreshes = [this] { return fakes.patchFiles.nameReads; };
    auto& modules = window->getOpenModules();

    // Return is consumed even with no box open.
    EXPECT_TRUE (window->keyPressed (key (juce::KeyPress::returnKey), window.get()));

    EXPECT_TRUE (window->keyPressed (key (juce::KeyPress::spaceKey), window.get()));
    EXPECT_EQ (fakes.session.sustainToggles, 1);
    EXPECT_FALSE (window->keyPressed (key (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier), window.get()));
    EXPECT_EQ (fakes.session.sustainToggles, 1) << "not with a modifier";

    modules.setSelectedSlot (12);
    // The count is taken after the slot is selected directly, so the difference of 1 belongs to
    // the arrow key alone.
    const int refreshes = panelRefreshes();
    EXPECT_TRUE (window->keyPressed (key (juce::KeyPress::rightKey), window.get()));
    EXPECT_EQ (modules.getSelectedSlot(), 13);
    EXPECT_TRUE (modules.isExpanded (13));
    EXPECT_EQ (panelRefreshes(), refreshes + 1) << "the panel shows the new slot";
    // Slot 13 is the end of the walk. The key is still consumed there, but the selection does not
    // wrap round or move past it.
    EXPECT_TRUE (window->keyPressed (key (juce::KeyPress::rightKey), window.get())) << "at 13 only consumed";
    EXPECT_EQ (modules.getSelectedSlot(), 13);

    // With several modules visible switched off, the walk must also collapse the slot it leaves.
    // Slot 5 is expanded first so that there is something to collapse.
    modules.setSeveralVisible (false);
    modules.setSelectedSlot (5);
    modules.setExpanded (5, true);
    EXPECT_TRUE (window->keyPressed (key (juce::KeyPress::leftKey), window.get()));
    // Going through the whole range of flags catches a slot left open anywhere, not just at 5.
    for (int slot = 0; slot < OpenModuleState::numSlotFlags; ++slot)
        EXPECT_EQ (modules.isExpanded (slot), slot == 4) << slot;

    // An arrow with a modifier is neither consumed nor acted on, so the selection stays at 4.
    EXPECT_FALSE (window->keyPressed (key (juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier), window.get()));
    EXPECT_EQ (modules.getSelectedSlot(), 4);
    EXPECT_FALSE (window->keyPressed (key ('a'), window.get()));
}

TEST_F (MainComponentTest, TheTermsPageStandsInForEveryPageUntilTheyAreAccepted)
{
    // The terms are deliberately not accepted here, which is why this test does not use
    // makeWindowWithPanel().
    auto window = makeWindow();
    window->heartbeat();

    auto* terms = dynamic_cast<EULAComponent*> (window->getPage());
    ASSERT_NE (terms, nullptr) << "the tick's panel gives way to the terms page";
    EXPECT_FALSE (fakes.session.log.contains ("Show EULA")) << "a window off screen shows the user nothing";
    EXPECT_EQ (terms->getBounds(), juce::Rectangle<int> (0, 4, 1000, 663));
    // These bounds are relative to the page, which starts at y 4 in the window. The text at 175 is
    // therefore looked for at 179 in the picture below, and the button at 578 at 582. The button
    // follows the text by 20 pixels: 175 + 383 + 20 = 578.
    EXPECT_EQ (terms->getText().getBounds(), juce::Rectangle<int> (20, 175, 960, 383));
    EXPECT_EQ (terms->getAcceptButton().getBounds(), juce::Rectangle<int> (400, 578, 200, 25));
    EXPECT_EQ (terms->getAcceptButton().getButtonText(), "I Accept the Terms");
    EXPECT_TRUE (terms->getText().getText().startsWith ("END-USER LICENSE AGREEMENT FOR \"" PELVANORE_PRODUCT_NAME));
    ASSERT_NE (terms->getLogo(), nullptr);
    EXPECT_EQ (terms->getLogo()->getX(), 300);
    EXPECT_EQ (terms->getLogo()->getY(), 30);
    EXPECT_EQ (terms->getLogo()->getWidth(), 400);

    const auto picture = fixtures::snapshot (*window, "terms-page");
    EXPECT_TRUE (fixtures::areaIs (picture, { 2, 180, 15, 380 }, juce::Colour (0xffc8c8c8))) << "the page's ground";
    EXPECT_TRUE (fixtures::areaIs (picture, { 22, 540, 956, 20 }, juce::Colour (0xfff5f5f5))) << "the text's ground";
    EXPECT_GT (fixtures::countPixelsOtherThan (picture, { 20, 179, 960, 100 }, juce::Colour (0xfff5f5f5), 40), 2000)
        << "its text";
    EXPECT_GT (fixtures::countPixels (picture, { 400, 582, 200, 25 }, juce::Colour (0xff5f5f5f)), 1500)
        << "the accept button";

    // Any page offered meanwhile gives way too.
    bool offeredGone = false;
    // The call returns true although the offered page is deleted at once, because the terms page
    // is shown in its place. True does not mean that the caller's page is on screen.
    EXPECT_TRUE (window->showPage (std::make_unique<TracedPage> (style, offeredGone), false));
    EXPECT_TRUE (offeredGone);
    EXPECT_NE (dynamic_cast<EULAComponent*> (window->getPage()), nullptr);
    // Cleared so that the check for an empty log below covers only what accepting the terms
    // writes.
    fakes.session.log.clear();

    // Accepting stores the version, saves at once and closes the page; the next tick builds the panel.
    dynamic_cast<EULAComponent*> (window->getPage())
        ->buttonClicked (&dynamic_cast<EULAComponent*> (window->getPage())->getAcceptButton());
    // The running version is stored rather than a plain yes, so the setting records which version
    // the terms were accepted for.
    EXPECT_EQ (fakes.settings.getValue ("eula-plugin"), fixtures::RecordingSession::runningVersion);
    EXPECT_EQ (fakes.session.saves, 1);
    EXPECT_EQ (window->getPage(), nullptr);
    EXPECT_TRUE (fakes.session.log.isEmpty()) << "a page never on screen leaves unseen";

    window->heartbeat();
    ASSERT_NE (window->getControlPanel(), nullptr);
    EXPECT_EQ (window->getPage()->getComponentID(), "Advanced");
    EXPECT_EQ (window->getPage()->getBounds(), juce::Rectangle<int> (0, 4, 1000, 663));

    // Once accepted, an offered page is shown.
    bool shownGone = false;
    auto offered = std::make_unique<TracedPage> (style, shownGone);
    // The plain pointer is taken before the move, since the unique_ptr is null afterwards and
    // could not be compared with the window's page.
    auto* offeredPage = offered.get();
    EXPECT_TRUE (window->showPage (std::move (offered), false));
    EXPECT_EQ (window->getPage(), offeredPage);
    EXPECT_FALSE (shownGone);

    // The window was declared before the flag and would be destroyed after it. Resetting it here
    // makes the page write to the flag while it still exists, and lets the result be checked.
    window.reset();
    EXPECT_TRUE (shownGone) << "the window deletes its page";
}

TEST_F (MainComponentTest, PagesAreRefusedWhileABoxOrTheHelpOverlayIsOpenAndNoPanelIsBuiltBehindADialog)
{
    auto window = makeWindowWithPanel();
    auto* panel = window->getPage();

    window->showDialog ("Pick", std::make_unique<juce::Component>(), "Close", true, panelColour, 1.0f);
    bool gone = false;
    // Without closeDialogs an open dialog refuses the page: the call returns false, the offered
    // page is deleted and the panel stays.
    EXPECT_FALSE (window->showPage (std::make_unique<TracedPage> (style, gone), false));
    EXPECT_TRUE (gone);
    EXPECT_EQ (window->getPage(), panel);

    // The page closes itself while the dialog is open: no page until the dialog closes.
    window->closePage (*panel);
    EXPECT_EQ (window->getPage(), nullptr);
    // A tick normally builds the panel when there is no page. The open dialog holds that back, and
    // the first tick after it closes makes up for it.
    window->heartbeat();
    EXPECT_EQ (window->getPage(), nullptr);
    window->closeDialog();
    window->heartbeat();
    EXPECT_NE (window->getControlPanel(), nullptr);

    // With closeDialogs the topmost box goes first.
    window->showDialog ("Pick", std::make_unique<juce::Component>(), "Close", true, panelColour, 1.0f);
    gone = false;
    auto page = std::make_unique<TracedPage> (style, gone);
    auto* pagePointer = page.get();
    EXPECT_TRUE (window->showPage (std::move (page), true));
    EXPECT_EQ (window->getPage(), pagePointer);
    EXPECT_EQ (window->getDialog(), nullptr);

    window->showHelpOverlay (std::make_unique<CorvComponent> (style));
    gone = false;
    EXPECT_FALSE (window->showPage (std::make_unique<TracedPage> (style, gone), false));
    EXPECT_TRUE (gone);

    // The round close button reports to the window itself, so its handler is called directly. It
    // takes the overlay away and then has nothing left to close, so it hides too.
    window->buttonClicked (&window->getCloseButton());
    EXPECT_EQ (window->getHelpOverlay(), nullptr);
    EXPECT_FALSE (window->getCloseButton().isVisible());

    window.reset(); // before the flag its page writes when it goes
}

TEST_F (MainComponentTest, NoTickOpensAPageForAnAnnouncedUpdateByItself)
{
    auto window = makeWindowWithPanel();
    auto* panel = window->getPage();
    // Both update states are set, a new version announced and a failed check, so that neither may
    // open a page from the tick.
    window->getUpdateMessages().push_back (new UpdateCheckerNewVersionMessage ("127.0.0.1", "9.9.9", { "Faster" }));
    window->setUpdateCheckFailed (true);

    window->heartbeat();
    // A second tick catches a page that would open one tick late.
    window->heartbeat();
    EXPECT_EQ (window->getPage(), panel) << "an announced update waits for the user to ask for it";
    // The message and the failure flag must survive the ticks, so that they are still there when
    // the user asks.
    EXPECT_EQ (window->getUpdateMessages().size(), 1u);
    EXPECT_TRUE (window->hasUpdateCheckFailed());
}
