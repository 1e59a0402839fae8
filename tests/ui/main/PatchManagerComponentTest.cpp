// The "Patch" section built on a window of fakes: its list and four buttons on the unit grid, the
// current patch selected (case-sensitively, "Default" for none), "Delete" only for user patches,
// a chosen patch loaded, the popup listing the patches folder as it is when it opens (a patch
// copied in while the program runs, one in a sub-folder, one removed), a patch that fails to load
// reported with the current one selected again,
// the missing-instrument box with the announced bank's download (or the notice that it cannot be
// downloaded), and the dialogs each button opens.

#include "ui/main/PatchManagerComponent.h"

#include "ControlPanelFixture.h"
#include "UpdateWindowFixture.h"
#include "support/ListFixtures.h"
#include "support/MessagePump.h"
#include "ui/main/CorvUpdateChecker.h"
#include "ui/main/DownloadComponent.h"
#include "ui/main/PatchEditComponent.h"
#include "ui/main/PatchShareComponent.h"
#include "ui/toolkit/CorvSelectionSlider.h"
#include "ui/toolkit/SelectorComponent.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;
constexpr int sectionWidth = 245;
constexpr int sectionHeight = 81;

class PatchManagerComponentTest : public fixtures::ControlPanelFixture
{
protected:
    void SetUp() override
    {
        ControlPanelFixture::SetUp();
        window = makeWindow();

        for (const auto* name : { "Mine", "Alpha", "Needs Strings" })
            ASSERT_TRUE (fakes.patches.write (name, juce::XmlElement ("patch")));
    }

    std::unique_ptr<PatchManagerComponent> make()
    {
        auto section = std::make_unique<PatchManagerComponent> (*window, context);
        section->setBounds (0, 0, sectionWidth, sectionHeight);
        return section;
    }

    static juce::String selectedName (const PatchManagerComponent& section)
    {
        const auto& list = section.getPatchList();
        return list.getSelectedIndex() >= 0 ? list.getItem (list.getSelectedIndex()).name : "(none)";
    }

    static void choose (PatchManagerComponent& section, const juce::String& name)
    {
        auto& list = section.getPatchList();

        for (int i = 0; i < list.getNumItems(); ++i)
            if (list.getItem (i).name == name)
                list.setSelectedIndex (i, true);
    }

    MessageBoxComponent* pendingBox() const { return window->getPendingMessageBox(); }
};

TEST_F (PatchManagerComponentTest, ItsListAndFourButtonsSitOnTheUnitGrid)
{
    auto section = make();

    EXPECT_EQ (section->getPatchList().getBounds(), Rect (30, 6, 209, 36));
    const struct
    {
        CorvButton& button;
        const char* text;
        int x;
    } buttons[] = { { section->getNewButton(), "New", 30 },
                    { section->getDeleteButton(), "Delete", 83 },
                    { section->getSaveButton(), "Save", 136 },
                    { section->getShareButton(), "Share", 189 } };

    for (const auto& b : buttons)
    {
        EXPECT_EQ (b.button.getBounds(), Rect (b.x, 48, 53, 26)) << b.text;
        EXPECT_EQ (b.button.getButtonText(), b.text);
    }

    EXPECT_EQ (section->getNumRows(), 2);
    EXPECT_TRUE (section->getPatchList().hasSearch());
    EXPECT_FALSE (section->getPatchList().hasArrows());

    const auto picture = fixtures::snapshot (*section, "patch-manager");
    for (const auto& b : buttons)
        EXPECT_GT (fixtures::countPixelsOtherThan (picture, b.button.getBounds().reduced (2), juce::Colours::black, 30),
                   40 * 20)
            << b.text << " shows its face";

    EXPECT_GT (fixtures::countPixelsOtherThan (picture, { 30, 6, 209, 36 }, juce::Colours::black, 30), 200)
        << "the list shows its face";
}

TEST_F (PatchManagerComponentTest, SelectsTheCurrentPatchCaseSensitivelyAndOffersDeleteOnlyForUserPatches)
{
    const struct
    {
        const char* current;
        const char* selected;
        bool deletable;
    } cases[] = {
        { "", "Default", false },         { "Mine", "Mine", true },        { "mine", "Alpha", true },
        { "Unlisted", "Alpha", true },    { "Rhodes", "Rhodes", false },   { "rhodes", "Alpha", false },
        { "Test Piano", "Alpha", false }, { "Default", "Default", false },
    };

    auto section = make();
    EXPECT_EQ (section->getPatchList().getItem (0).name, "Alpha") << "sorted ignoring case";
    EXPECT_EQ (section->getPatchList().getItem (0).id, 1);

    for (const auto& c : cases)
    {
        fakes.patchFiles.currentName = c.current;
        fakes.session.reportPatchChange();
        EXPECT_EQ (selectedName (*section), c.selected) << c.current;
        EXPECT_EQ (section->getDeleteButton().isEnabled(), c.deletable) << c.current;

        auto built = make();
        EXPECT_EQ (selectedName (*built), c.selected) << c.current << " when built";
        EXPECT_EQ (built->getDeleteButton().isEnabled(), c.deletable) << c.current << " when built";
    }

    EXPECT_TRUE (fakes.patchFiles.loads.isEmpty()) << "showing a patch loads nothing";
}

TEST_F (PatchManagerComponentTest, ItsPopupListsThePatchesFolderAsItIsWhenItOpens)
{
    fakes.patchFiles.currentName = "Mine";
    auto section = make();
    auto& list = section->getPatchList();
    ASSERT_EQ (list.getNumItems(), 5);

    // While the program runs, a patch is copied into the folder, one into a sub-folder, and one
    // is removed.
    ASSERT_TRUE (fakes.patches.getFile ("Fresh").replaceWithText ("<patch/>"));
    ASSERT_TRUE (fakes.patches.getFile ("Later/Pick").getParentDirectory().createDirectory());
    ASSERT_TRUE (fakes.patches.getFile ("Later/Pick").replaceWithText ("<patch/>"));
    ASSERT_TRUE (fakes.patches.getFile ("Alpha").deleteFile());

    list.mouseDown (fixtures::mouseEventAt (list, { 1, 1 }));
    ASSERT_NE (window->getDialog(), nullptr);
    auto* popup = dynamic_cast<CorvSelectionSlider*> (window->getDialog()->getContent());
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getGrid().getShownEntries(),
               juce::StringArray ({ "Default", "Fresh", "Later/Pick", "Mine", "Needs Strings", "Rhodes" }));
    EXPECT_EQ (selectedName (*section), "Mine") << "the current patch stays selected";

    // The new patch is chosen like any other.
    popup->setSize (400, 200);
    popup->getGrid().setHighlighted (2);
    EXPECT_TRUE (popup->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (fakes.patchFiles.loads, juce::StringArray ("Later/Pick"));
    EXPECT_EQ (selectedName (*section), "Later/Pick");
}

TEST_F (PatchManagerComponentTest, LoadsTheChosenPatchAndReselectsTheCurrentOneWhenALoadFails)
{
    fakes.patchFiles.currentName = "Rhodes";
    auto section = make();

    choose (*section, "Mine");
    EXPECT_EQ (fakes.patchFiles.loads, juce::StringArray ("Mine"));
    EXPECT_EQ (selectedName (*section), "Mine");
    EXPECT_TRUE (section->getDeleteButton().isEnabled());
    EXPECT_EQ (pendingBox(), nullptr);

    fakes.patchFiles.failingLoads.add ("Alpha");
    choose (*section, "Alpha");
    EXPECT_EQ (fakes.patchFiles.loads, juce::StringArray ("Mine", "Alpha"));
    EXPECT_EQ (fakes.patchFiles.currentName, "Mine") << "the rack stays as it was";
    EXPECT_EQ (selectedName (*section), "Mine") << "the list shows the current patch again";
    ASSERT_NE (pendingBox(), nullptr);
    EXPECT_EQ (pendingBox()->getTitle()->getText(), "Error");
    EXPECT_EQ (pendingBox()->getMessageText(), "Patch: Alpha could not be loaded");

    // The reason the files give is shown with it.
    window->heartbeat(); // shows and so clears the box
    window->closeDialog();
    fakes.patchFiles.loadProblem = "Could not read patch Alpha: it is longer than 64.0 MB";
    choose (*section, "Alpha");
    ASSERT_NE (pendingBox(), nullptr);
    EXPECT_EQ (pendingBox()->getMessageText(),
               "Patch: Alpha could not be loaded. Could not read patch Alpha: it is longer than 64.0 MB");
}

TEST_F (PatchManagerComponentTest, EachButtonOpensItsDialogAndOnlyOneAtATime)
{
    fakes.patchFiles.currentName = "Mine";
    auto section = make();

    const struct
    {
        CorvButton& button;
        const char* title;
        int mode; // -1: the share dialog
    } cases[] = { { section->getNewButton(), "Edit Patch", (int) PatchEditComponent::Mode::create },
                  { section->getSaveButton(), "Edit Patch", (int) PatchEditComponent::Mode::saveAs },
                  { section->getDeleteButton(), "Edit Patch", (int) PatchEditComponent::Mode::remove },
                  { section->getShareButton(), "Share Your Patch", -1 } };

    for (const auto& c : cases)
    {
        c.button.triggerClick();
        fixtures::deliverQueuedMessages();
        auto* dialog = window->getDialog();
        ASSERT_NE (dialog, nullptr) << c.title;
        EXPECT_EQ (dialog->getTitle()->getText(), c.title);

        if (c.mode < 0)
        {
            EXPECT_NE (dynamic_cast<PatchShareComponent*> (dialog->getContent()), nullptr);
        }
        else
        {
            auto* edit = dynamic_cast<PatchEditComponent*> (dialog->getContent());
            ASSERT_NE (edit, nullptr);

            for (int mode = 0; mode < PatchEditComponent::numModes; ++mode)
                EXPECT_EQ (edit->getRadioButton ((PatchEditComponent::Mode) mode).getToggleState(), mode == c.mode)
                    << c.mode;
        }

        section->getNewButton().triggerClick();
        fixtures::deliverQueuedMessages();
        EXPECT_EQ (window->getDialog(), dialog) << "a second dialog is not shown";
        window->closeDialog();
    }
}

//==============================================================================
class PatchManagerMissingBankTest : public fixtures::UpdateWindowFixture
{
protected:
    /** The server's update file, announcing the banks (JSON objects, comma-separated). */
    std::string updateFile (const juce::String& banks) const
    {
        return ("{\"server\": \"127.0.0.1:" + juce::String (server.getPort())
                + "\", \"products\": [], \"samplebanks\": [" + banks + "]}")
            .toStdString();
    }

    juce::String stringsBank() const
    {
        return "{\"name\": \"Strings\", \"format\": \"SFZ\", \"version\": \"1\", \"download\": \""
               + server.getBankUrl ("Strings.zip") + "\", \"copyright\": \"Jane Doe\"}";
    }

    /** A window whose update check has run against the server, its panel's patch section. */
    PatchManagerComponent& runCheckAndFindSection()
    {
        window = makeWindow (&thread);
        window->heartbeat();
        EXPECT_TRUE (waitUntilFinished (thread));
        window->getUpdatePoller()->timerCallback();

        auto* panel = dynamic_cast<AdvancedControlComponent*> (window->getPage());
        jassert (panel != nullptr);
        auto* section = dynamic_cast<PatchManagerComponent*> (panel->getSection (PanelSection::patchManager));
        jassert (section != nullptr);
        return *section;
    }

    void chooseNeedsStrings (PatchManagerComponent& section)
    {
        ASSERT_TRUE (fakes.patches.write ("Needs Strings", juce::XmlElement ("patch")));
        fakes.patchFiles.missingInstrument = "Strings (SFZ)";
        section.refresh();
        auto& list = section.getPatchList();

        for (int i = 0; i < list.getNumItems(); ++i)
            if (list.getItem (i).name == "Needs Strings")
                list.setSelectedIndex (i, true);

        ASSERT_EQ (fakes.patchFiles.loads, juce::StringArray ("Needs Strings"));
    }

    std::unique_ptr<MainComponent> window;
};

TEST_F (PatchManagerMissingBankTest, OffersTheAnnouncedBanksDownloadAtTheNextTick)
{
    server.setUpdateFile (updateFile (stringsBank()));
    auto& section = runCheckAndFindSection();
    chooseNeedsStrings (section);

    EXPECT_EQ (window->getMessageBox(), nullptr) << "only at the next tick";
    window->heartbeat();
    auto* box = window->getMessageBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getTitle()->getText(), "Missing: Strings (SFZ)");
    auto* content = dynamic_cast<PatchManagerComponent::InstrumentsDownloadComponent*> (box->getContent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getText().getText(), "This patch makes use of an instrument: Strings (SFZ), which has not yet "
                                             "been downloaded. You can get it here:");
    EXPECT_EQ (content->getText().getBounds(), Rect (13, 0, 494, 59));
    EXPECT_EQ (content->getDownload().getButton().getButtonText(), "Download Strings");
    EXPECT_EQ (content->getDownload().getBounds(), Rect (520 / 4, 65, 520 / 2, 26));
    fixtures::snapshot (*window, "patch-manager-missing-bank");
}

TEST_F (PatchManagerMissingBankTest, SaysTheBankCannotBeDownloadedWhenNoneWasAnnounced)
{
    server.setUpdateFile (updateFile ({}));
    auto& section = runCheckAndFindSection();
    chooseNeedsStrings (section);

    auto* box = window->getPendingMessageBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getTitle()->getText(), "Missing: Strings (SFZ)");
    EXPECT_EQ (box->getMessageText(), "Dunmerro was not able to download it from the server.");
    EXPECT_EQ (fakes.patchFiles.currentName, "Needs Strings") << "the patch stays loaded";
}
} // namespace
