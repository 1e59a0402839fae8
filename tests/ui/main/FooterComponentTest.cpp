// The footer of the control panel from a context of fakes: its buttons on the unit grid, the
// blinking that draws the eye to Help, Interface and the update button, the update button's texts,
// and what its clicks open.

#include "ui/main/FooterComponent.h"

#include "ControlPanelFixture.h"
#include "online/UpdateMessage.h"
#include "ui/main/PreferencesComponent.h"
#include "ui/toolkit/HelpComponent.h"

#include <gtest/gtest.h>

class FooterComponentTest : public fixtures::ControlPanelFixture
{
protected:
    FooterComponent& getFooter() const
    {
        return dynamic_cast<FooterComponent&> (*getPanel().getSection (PanelSection::footer));
    }
};

TEST_F (FooterComponentTest, PlacesItsButtonsAlongThePanelsTopOnItsDarkGround)
{
    showPanel();
    window->setUpdateCheckFailed (true);
    window->refresh();
    auto& footer = getFooter();

    const struct
    {
        const char* id;
        const char* text;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { "interface", "Interface", { 4, 1, 82, 26 } },        { "preferences", "Preferences", { 86, 1, 82, 26 } },
        { "plugins", "Plugins", { 168, 1, 82, 26 } },          { "help", "Help", { 914, 1, 82, 26 } },
        { "update", "Check for update", { 791, 1, 123, 26 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (fixtures::boundsAre (footer, c.id, c.bounds));
        EXPECT_EQ (dynamic_cast<juce::Button*> (fixtures::findById (footer, c.id))->getButtonText(), c.text);
    }

    EXPECT_TRUE (footer.isOpaque());
    EXPECT_EQ (footer.getNumRows(), 1);
    const auto picture = fixtures::snapshot (footer, "footer");
    EXPECT_TRUE (fixtures::areaIs (picture, { 260, 0, 520, 33 }, juce::Colour (0xff303030)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 28, 1000, 5 }, juce::Colour (0xff303030))) << "below the buttons";
    EXPECT_GT (fixtures::countPixels (picture, { 4, 1, 82, 26 }, juce::Colour (0xff5f5f5f)), 500) << "Interface";
}

TEST_F (FooterComponentTest, HelpBlinksUntilTheTourWasOpenedFromIt)
{
    const struct
    {
        const char* stored; // null: absent
        bool blinks;
    } cases[] = { { nullptr, true }, { "0", true }, { "1", true }, { "2", false }, { "7", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "absent");
        fakes.settings.removeValue ("help-visited");

        if (c.stored != nullptr)
            fakes.settings.setValue ("help-visited", c.stored);

        showPanel();
        EXPECT_EQ (getFooter().getHelpButton().isBlinking(), c.blinks);
    }

    fakes.settings.removeValue ("help-visited");
    showPanel();
    auto& help = getFooter().getHelpButton();
    EXPECT_EQ (help.getBlinkTimerInterval(), CorvButton::blinkIntervalMs);
    EXPECT_EQ (help.getCurrentColour(), juce::Colour (0xff5f5f5f));
    help.advanceBlink();
    EXPECT_EQ (help.getCurrentColour(), juce::Colour (0xffd9f0ff));
    help.advanceBlink();
    EXPECT_EQ (help.getCurrentColour(), juce::Colour (0xff5f5f5f));

    // A click opens the tour; the blinking stops with the next refresh and stays stopped in a new
    // panel.
    help.triggerClick();
    fixtures::pumpMessagesUntil ([this] { return window->getHelpOverlay() != nullptr; });
    EXPECT_EQ (fakes.settings.getValue ("help-visited"), "2");
    window->refresh();
    EXPECT_FALSE (getFooter().getHelpButton().isBlinking());
    window->closeSecondaryPage();
    showPanel();
    EXPECT_FALSE (getFooter().getHelpButton().isBlinking());
}

TEST_F (FooterComponentTest, HelpOpensTheTourWithTheSetUpColumnAndLeavesThePatchAlone)
{
    showPanel();
    fakes.controls.applyValue (2, 0.25);
    const auto before = fakes.controls.getValue (2);
    const int savesBefore = fakes.session.saves;

    getFooter().buttonClicked (&getFooter().getHelpButton());
    EXPECT_EQ (fakes.session.saves, savesBefore + 1) << "help-visited is saved at once";

    auto* tour = dynamic_cast<HelpComponent*> (window->getHelpOverlay());
    ASSERT_NE (tour, nullptr);
    EXPECT_EQ (tour->getCurrentIndex(), 0);
    EXPECT_EQ (tour->getPageIds().size(), 15);
    EXPECT_EQ (tour->getPageLabel()->getText(), "Page 1 of 15");
    EXPECT_TRUE (window->isSetupColumnVisible());
    EXPECT_TRUE (getPanel().getSection (PanelSection::pluginStatus)->isVisible());
    EXPECT_TRUE (window->getCloseButton().isVisible());
    EXPECT_EQ (fakes.settings.getValue ("help-visited"), "2");

    // The patch is not reloaded: the changed control keeps its value.
    for (const auto& line : fakes.session.log)
        EXPECT_FALSE (line.startsWith ("Load Patch:")) << line;

    EXPECT_EQ (fakes.controls.getValue (2), before);

    fixtures::snapshot (*window, "control-panel-help");

    // A second click replaces the tour.
    getFooter().buttonClicked (&getFooter().getHelpButton());
    EXPECT_NE (window->getHelpOverlay(), nullptr);
    EXPECT_TRUE (window->getCloseButton().isVisible());
}

TEST_F (FooterComponentTest, InterfaceShowsAndHidesTheSetUpColumnAndBlinksWhileItShows)
{
    auto& panel = showPanel();
    auto& interface = getFooter().getInterfaceButton();
    const auto firstColumnX = [&panel] { return panel.getSection (PanelSection::patchManager)->getX(); };

    EXPECT_FALSE (interface.isBlinking());
    EXPECT_EQ (interface.getTooltip(), "Setup your audio-interface, external MIDI-controller and adjust looks.");
    EXPECT_EQ (firstColumnX(), 4);

    getFooter().buttonClicked (&interface);
    EXPECT_TRUE (window->isSetupColumnVisible());
    EXPECT_TRUE (interface.isBlinking());
    EXPECT_EQ (interface.getTooltip(), "When you are all set, hide the left column for a better screen layout.");
    EXPECT_EQ (firstColumnX(), 203);
    EXPECT_TRUE (panel.getSection (PanelSection::midiRouting)->isVisible());

    getFooter().buttonClicked (&interface);
    EXPECT_FALSE (window->isSetupColumnVisible());
    EXPECT_FALSE (interface.isBlinking());
    EXPECT_EQ (interface.getTooltip(), "Setup your audio-interface, external MIDI-controller and adjust looks.");
    EXPECT_EQ (firstColumnX(), 4);
    EXPECT_FALSE (panel.getSection (PanelSection::pluginStatus)->isVisible());
}

TEST_F (FooterComponentTest, TheUpdateButtonShowsOnlyWithSomethingToSay)
{
    showPanel();
    const juce::String goodNews { "Good news! An update has been released with new features and/or other "
                                  "improvements over this version." };

    const struct
    {
        const char* name;
        bool failed;
        bool newVersion;
        bool visible;
        const char* text;
        bool blinks;
    } cases[] = {
        { "nothing posted", false, false, false, "Check for update", false },
        { "a failed check", true, false, true, "Check for update", false },
        { "a new version", false, true, true, "Update available!", true },
        { "a new version after a failed check", true, true, true, "Update available!", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        window->getUpdateMessages().clear();
        window->getUpdateMessages().push_back (new UpdateCheckerLatestMessage());

        if (c.newVersion)
            window->getUpdateMessages().push_back (new UpdateCheckerNewVersionMessage ("example.invalid", "1.3.0", {}));

        window->setUpdateCheckFailed (c.failed);
        window->refresh();

        auto& update = getFooter().getUpdateButton();
        EXPECT_EQ (update.isVisible(), c.visible);
        EXPECT_EQ (update.getButtonText(), c.text);
        EXPECT_EQ (update.isBlinking(), c.blinks);
        EXPECT_EQ (update.getTooltip(),
                   c.newVersion ? goodNews
                                : "The automatic update server could not be reached (probably because the host is "
                                  "sandboxed). Click here to manually check for a version newer than 1.2.1.");
    }
}

TEST_F (FooterComponentTest, PreferencesOpensItsDialog)
{
    showPanel();
    getFooter().buttonClicked (&getFooter().getPreferencesButton());

    auto* dialog = window->getDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (250, 158, 500, 350));
    EXPECT_NE (dynamic_cast<PreferencesComponent*> (fixtures::findById (*window, PreferencesComponent::title)),
               nullptr);
    EXPECT_TRUE (window->getShade().closesOnClick());

    getFooter().buttonClicked (&getFooter().getPluginsButton());
    EXPECT_EQ (window->getPage(), &getPanel()) << "the plug-in browser is still to come";
}
