// The preferences dialog from a context of fakes: its layout, each setting written and applied to
// the open window, the style change that rebuilds the panel and reopens the dialog on the next
// turn of the message loop (never from inside the list's or the button's own report), and the
// restore and folder buttons.

#include "ui/main/PreferencesComponent.h"

#include "ControlPanelFixture.h"
#include "ui/main/FooterComponent.h"

#include <gtest/gtest.h>

class PreferencesComponentTest : public fixtures::ControlPanelFixture
{
protected:
    /** The panel, with the dialog opened by the footer's button. */
    PreferencesComponent& openPreferences()
    {
        showPanel();
        auto& footer = dynamic_cast<FooterComponent&> (*getPanel().getSection (PanelSection::footer));
        footer.buttonClicked (&footer.getPreferencesButton());
        return getPreferences();
    }

    PreferencesComponent& getPreferences() const
    {
        auto* page = dynamic_cast<PreferencesComponent*> (fixtures::findById (*window, PreferencesComponent::title));
        jassert (page != nullptr);
        return *page;
    }

    bool hasPreferences() const { return fixtures::findById (*window, PreferencesComponent::title) != nullptr; }

    /** Remembers the panel now shown, for rebuilt(). */
    void notePanel() { panelBefore = &getPanel(); }

    /** The panel notePanel() saw went and the dialog shows again. */
    bool rebuilt() const { return panelBefore == nullptr && hasPreferences(); }

    juce::Component::SafePointer<AdvancedControlComponent> panelBefore;

    static int selectedId (CorvList& list)
    {
        return list.getSelectedIndex() >= 0 ? list.getItem (list.getSelectedIndex()).id : -1;
    }
};

TEST_F (PreferencesComponentTest, LaysItsRowsOutInTheDialog)
{
    auto& page = openPreferences();
    const auto* dialog = window->getDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (250, 158, 500, 350));

    // r 26, k 4, g 6, d = round (0.35 (W - 6)), control column from d + 4.
    const int w = page.getWidth();
    const int d = juce::roundToInt ((float) (w - 6) * 0.35f);
    EXPECT_EQ (page.getStyleList().getBounds(), juce::Rectangle<int> (d + 4, 4, w - 6 - d - 4, 26));
    EXPECT_EQ (page.getFontSizeSlider().getBounds(), juce::Rectangle<int> (d + 4, 34, w - 6 - d - 4, 26));
    EXPECT_EQ (page.getContrastSlider().getBounds().getY(), 64);
    EXPECT_EQ (page.getVisibilityList().getBounds().getY(), 94);
    EXPECT_EQ (page.getRestorePreferencesButton().getBounds().getY(), 124);
    const int h = (w - 6 - d - 8) / 2;
    EXPECT_EQ (page.getRestorePatchesButton().getBounds(), juce::Rectangle<int> (d + 8, 184, h, 26));
    EXPECT_EQ (page.getDataFolderButton().getBounds(), juce::Rectangle<int> (d + 12 + h, 184, h, 26));
    EXPECT_EQ (page.getRestoreMidiMachinesButton().getBounds(), juce::Rectangle<int> (d + 8, 214, h, 26));
    EXPECT_EQ (page.getLogButton().getBounds(), juce::Rectangle<int> (d + 12 + h, 214, h, 26));
    EXPECT_EQ (page.getDataFolderButton().getButtonText(), PELVANORE_PRODUCT_NAME " data folder");
    EXPECT_EQ (page.getLogButton().getButtonText(), PELVANORE_PRODUCT_NAME " log");
    EXPECT_EQ (page.getContrastSlider().getSlider().findColour (juce::Slider::backgroundColourId),
               juce::Colour (0xff242424));

    fixtures::snapshot (*window, "preferences-dialog");
}

TEST_F (PreferencesComponentTest, TheFontSizeSliderShowsAndWritesTheRows)
{
    const struct
    {
        const char* stored; // null: absent
        double shown;
    } cases[] = { { nullptr, 25.0 }, { "25", 25.0 }, { "30", 20.0 }, { "28", 22.0 }, { "40", 20.0 }, { "10", 25.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "absent");
        fakes.settings.removeValue ("numlines");

        if (c.stored != nullptr)
            fakes.settings.setValue ("numlines", c.stored);

        EXPECT_EQ (openPreferences().getFontSizeSlider().getSlider().getValue(), c.shown);
    }

    fakes.settings.removeValue ("numlines");
    auto& slider = openPreferences().getFontSizeSlider().getSlider();
    const auto rowsBefore = getPanel().getSection (PanelSection::patchManager)->getHeight();
    const int savesBefore = fakes.session.saves;
    slider.setValue (20.0, juce::sendNotificationSync);

    EXPECT_EQ (fakes.settings.getValue ("numlines"), "30");
    EXPECT_EQ (fakes.session.saves, savesBefore + 1) << "saved at once";
    EXPECT_EQ (window->getNumLayoutRows(), 30);
    EXPECT_EQ (window->getRowHeight(), 667 / 30);
    EXPECT_LT (getPanel().getSection (PanelSection::patchManager)->getHeight(), rowsBefore) << "the rows shrink";
}

TEST_F (PreferencesComponentTest, TheContrastSliderSetsTheShade)
{
    auto& slider = openPreferences().getContrastSlider().getSlider();
    EXPECT_EQ (slider.getValue(), 80.0);

    for (const auto& [value, written, shade] :
         { std::tuple { 0.0, 0.0, 1.0f }, { 100.0, 1.0, 0.0f }, { 35.0, 0.35, 0.65f } })
    {
        slider.setValue (value, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (fakes.settings.getDoubleValue ("contrast"), written);
        EXPECT_FLOAT_EQ (style.shade, shade);
    }
}

TEST_F (PreferencesComponentTest, OnePluginVisibleClosesEveryModuleEditor)
{
    auto& list = openPreferences().getVisibilityList();
    EXPECT_EQ (selectedId (list), 2);
    auto& modules = window->getOpenModules();
    modules.setExpanded (3, true);
    modules.setExpanded (5, true);

    list.selectItemWithId (1, true);
    EXPECT_EQ (fakes.settings.getValue ("pluginvisibility"), "1");
    EXPECT_FALSE (modules.areSeveralVisible());

    for (int slot = 0; slot < OpenModuleState::numSlotFlags; ++slot)
        EXPECT_FALSE (modules.isExpanded (slot)) << slot;

    list.selectItemWithId (2, true);
    EXPECT_EQ (fakes.settings.getValue ("pluginvisibility"), "2");
    EXPECT_TRUE (modules.areSeveralVisible());
    EXPECT_TRUE (modules.isExpanded (7));
}

TEST_F (PreferencesComponentTest, OldSchoolRebuildsThePanelAndReopensTheDialogOnTheNextTurn)
{
    auto& page = openPreferences();
    EXPECT_EQ (selectedId (page.getStyleList()), 1);

    notePanel();
    page.getStyleList().selectItemWithId (2, true);
    EXPECT_EQ (fakes.settings.getValue ("style"), "2");
    EXPECT_FALSE (style.useBebasForLabels);
    EXPECT_EQ (&getPreferences(), &page) << "nothing is deleted inside the list's own report";

    ASSERT_TRUE (fixtures::pumpMessagesUntil ([this] { return rebuilt(); }));
    EXPECT_EQ (selectedId (getPreferences().getStyleList()), 2) << "the reopened page shows Old School";
    EXPECT_NE (dynamic_cast<AdvancedControlComponent*> (window->getPage()), nullptr);

    fixtures::snapshot (*window, "preferences-old-school");
}

TEST_F (PreferencesComponentTest, RestorePreferencesWritesTheDefaultsAndReopensEvenWhenModern)
{
    for (const bool alreadyDefault : { true, false })
    {
        SCOPED_TRACE (alreadyDefault ? "defaults already" : "changed");

        if (! alreadyDefault)
        {
            fakes.settings.setValue ("numlines", 30);
            fakes.settings.setValue ("contrast", 0.2);
            fakes.settings.setValue ("pluginvisibility", 1);
            fakes.settings.setValue ("style", 2);
        }

        auto& page = openPreferences();
        notePanel();

        // The panels the user left: the instrument's open, the first MIDI machine's and the
        // tool's closed.
        auto& modules = window->getOpenModules();
        modules.collapseAll();
        modules.setExpanded (5, true);

        // A real click: the button's own report runs on after its listener returns.
        page.getRestorePreferencesButton().triggerClick();
        ASSERT_TRUE (fixtures::pumpMessagesUntil ([this] { return rebuilt(); }));

        // The visibility already "Multiple plugins visible" leaves them so; coming from "One
        // plugin visible" the change opens them all.
        for (const int slot : { 0, 4 })
            EXPECT_EQ (modules.isExpanded (slot), ! alreadyDefault) << slot;
        EXPECT_TRUE (modules.isExpanded (5));

        EXPECT_EQ (fakes.settings.getValue ("style"), "1");
        EXPECT_EQ (fakes.settings.getValue ("pluginvisibility"), "2");
        EXPECT_EQ (window->getNumLayoutRows(), 25);
        EXPECT_FLOAT_EQ (style.shade, 0.2f);
        EXPECT_TRUE (style.useBebasForLabels);
        EXPECT_EQ (selectedId (getPreferences().getStyleList()), 1);

        if (! alreadyDefault)
        {
            EXPECT_EQ (fakes.settings.getIntValue ("numlines"), 25);
            EXPECT_DOUBLE_EQ (fakes.settings.getDoubleValue ("contrast"), 0.8);
        }

        window.reset();
    }
}

TEST_F (PreferencesComponentTest, TheRestoreAndFolderButtonsReachTheProgram)
{
    auto& page = openPreferences();
    page.buttonClicked (&page.getRestorePatchesButton());
    EXPECT_EQ (fakes.session.presetRestores, 1);
    page.buttonClicked (&page.getRestoreMidiMachinesButton());
    EXPECT_EQ (fakes.session.midiMachineRestores, 1);

    const auto folder = fakes.getUserFolder ("logs");
    const auto logFile = folder.getChildFile ("log.txt");
    const struct
    {
        const char* name;
        juce::File log;
        bool write;
        juce::Array<juce::File> revealed;
    } cases[] = {
        { "the log file", logFile, true, { logFile } },
        { "no log file yet: its folder", folder.getChildFile ("later.txt"), false, { folder } },
        { "no folder either: nothing", folder.getChildFile ("gone").getChildFile ("log.txt"), false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.write)
            ASSERT_TRUE (c.log.replaceWithText ("Start"));

        fakes.session.logFile = c.log;

        for (auto* button : { &page.getDataFolderButton(), &page.getLogButton() })
        {
            fakes.launcher.folders.clear();
            page.buttonClicked (button);
            EXPECT_EQ (fakes.launcher.folders, c.revealed);
        }
    }
}

TEST_F (PreferencesComponentTest, TheFolderButtonsSayWhenTheFolderCouldNotBeOpened)
{
    auto& page = openPreferences();
    const auto folder = fakes.getUserFolder ("logs");
    const auto logFile = folder.getChildFile ("log.txt");
    ASSERT_TRUE (logFile.replaceWithText ("Start"));

    // No program opens folders, or the folder to show is gone: each button says so.
    const struct
    {
        const char* name;
        juce::File log;
        bool launcherFails;
        juce::String text;
    } cases[] = {
        { "nothing opens folders", logFile, true, "The folder " + folder.getFullPathName() + " could not be opened." },
        { "the log's folder is gone", folder.getChildFile ("gone").getChildFile ("log.txt"), false,
          "The folder " + folder.getChildFile ("gone").getFullPathName() + " could not be opened." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fakes.session.logFile = c.log;
        fakes.launcher.failing = c.launcherFails;

        for (auto* button : { &page.getDataFolderButton(), &page.getLogButton() })
        {
            window->queueMessageBox (nullptr);
            page.buttonClicked (button);
            ASSERT_NE (window->getPendingMessageBox(), nullptr);
            EXPECT_EQ (window->getPendingMessageBox()->getTitle()->getText(), "Error");
            EXPECT_EQ (window->getPendingMessageBox()->getMessageText(), c.text);
        }
    }

    fakes.launcher.failing = false;
    window->queueMessageBox (nullptr);
    fakes.session.logFile = logFile;
    page.buttonClicked (&page.getLogButton());
    EXPECT_EQ (window->getPendingMessageBox(), nullptr) << "a folder that opens is no error";
}
