// The "Edit Patch" dialog in a window of fakes: its size and layout, the operation its opener
// chooses, the name "New" proposes, the confirm button enabled only for names that can be patch
// files and that the operation may use (never another patch's file for "Save As..."; a name that
// says its sub-folder, each part checked as a name; dots inside a name taken as the name's own),
// each operation on the patch files with the patch it makes current (a save under a new name and a
// rename without a load, each into the sub-folder its name says; a name beginning with "~" among
// them), the failures
// it reports (a failed delete loads nothing), Return and Escape, and the dialog deleted by every
// path that closes it.

#include "ui/main/PatchEditComponent.h"

#include "ControlPanelFixture.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;
using Mode = PatchEditComponent::Mode;

// Gives each test a window and two user patches, "Mine" and "Alpha". Their marker equals their
// name, so a test can tell from a file's content whether it is still the one written here.
class PatchEditComponentTest : public fixtures::ControlPanelFixture
{
protected:
    void SetUp() override
    {
        ControlPanelFixture::SetUp();
        window = makeWindow();

        for (const auto* name : { "Mine", "Alpha" })
            writePatch (name, name);
    }

    // Writes through the patch store, as opposed to writeSubFolderPatch() below. A failed ASSERT
    // ends this helper, not the test that called it.
    void writePatch (const juce::String& name, const juce::String& marker)
    {
        juce::XmlElement document ("patch");
        document.setAttribute ("marker", marker);
        ASSERT_TRUE (fakes.patches.write (name, document));
    }

    /** A patch file the user put into a sub-folder, whose name no new patch could take. */
    void writeSubFolderPatch (const juce::String& name, const juce::String& marker)
    {
        // Goes to the disk directly, past the store's write() and whatever it makes of a name. The
        // sub-folder has to exist before the file can be written into it.
        const auto file = fakes.patches.getFile (name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("<patch marker=\"" + marker + "\"/>"));
    }

    // Three answers are possible: the marker, "(no file)" when the file is missing or is no XML,
    // and an empty string for a patch without the attribute, such as a blank one or one the fake
    // session has saved.
    juce::String readMarker (const juce::String& name) const
    {
        const auto document = juce::parseXML (fakes.patches.getFile (name));
        return document != nullptr ? document->getStringAttribute ("marker") : "(no file)";
    }

    /** Shows the dialog as the patch section does, with the current patch, and lets its first
        click arrive. */
    PatchEditComponent& open (Mode mode, const juce::String& current)
    {
        // Set before the dialog is built, since the dialog starts from the current patch: its name
        // is what the field shows for "Save As...", "Rename" and "Delete".
        fakes.patchFiles.currentName = current;
        window->showDialog ("Edit Patch", std::make_unique<PatchEditComponent> (*window, fakes.patchFiles, mode),
                            "Close", true, dialogColour, 1.0f);
        fixtures::deliverQueuedMessages();
        // The window owns the dialog, so the reference is good until the dialog closes. After a
        // confirmed operation or Escape the tests ask the window and the fakes, and leave the
        // dialog alone.
        return *dynamic_cast<PatchEditComponent*> (window->getDialog()->getContent());
    }

    static void type (PatchEditComponent& dialog, const juce::String& text)
    {
        // The second argument makes the editor report the change. The report travels through the
        // message queue, so the button and the reason line are up to date only after the delivery
        // below.
        dialog.getNameEditor().setText (text, true);
        fixtures::deliverQueuedMessages();
    }

    void press (PatchEditComponent& dialog, int keyCode)
    {
        // The key goes straight to the editor, so the test needs no keyboard focus. The editor
        // posts Return and Escape as messages, and without the delivery below the dialog would not
        // have acted yet.
        dialog.getNameEditor().keyPressed (juce::KeyPress (keyCode));
        fixtures::deliverQueuedMessages();
    }

    bool isOpen() const { return window->getDialog() != nullptr; }
};

TEST_F (PatchEditComponentTest, FillsItsBoxWithFourRadioButtonsTheNameAndTheConfirmButton)
{
    auto& dialog = open (Mode::create, "Mine");

    EXPECT_EQ (window->getDialog()->getBounds(), Rect (250, 203, 500, 260));
    EXPECT_EQ (dialog.getWidth(), 500);
    const char* texts[] = { "New", "Save As...", "Rename", "Delete" };

    for (int i = 0; i < PatchEditComponent::numModes; ++i)
    {
        // The index is cast to Mode, so the texts above stand in the order of the enum and have to
        // move with it.
        auto& radio = dialog.getRadioButton ((Mode) i);
        // The four buttons start at 8, 129, 250 and 371, 121 apart at a width of 118; the last one
        // ends at 489, inside the 500 of the dialog.
        EXPECT_EQ (radio.getBounds(), Rect (8 + 121 * i, 13, 118, 26)) << i;
        EXPECT_EQ (radio.getButtonText(), texts[i]);
        EXPECT_EQ (radio.getRadioGroupId(), PatchEditComponent::radioGroup);
    }

    EXPECT_EQ (dialog.getNameEditor().getBounds(), Rect (100, 65, 300, 31));
    EXPECT_EQ (dialog.getReasonLabel().getBounds(), Rect (0, 96, 500, 26));
    EXPECT_EQ (dialog.getConfirmButton().getBounds(), Rect (166, 122, 166, 39));
    EXPECT_EQ (dialog.getConfirmButton().getButtonText(), "Create New");

    const auto picture = fixtures::snapshot (*window, "patch-edit-dialog");
    // The point is the box's corner, 250 by 203, plus an offset of 20 by 110. That lies in the
    // reason line, which is 96 to 122 down and empty while the proposed name can be used.
    EXPECT_TRUE (fixtures::pixelIs (picture, { 250 + 20, 203 + 110 }, dialogColour, 8)) << "the dialog's ground";

    // A name that cannot be used: the line under the name says why; a usable one leaves it empty.
    auto& reason = dialog.getReasonLabel();
    // Taken in the window's coordinates, because the pictures show the whole window. The same area
    // serves both pictures: no foreign pixel while the name is usable, more than 50 once a reason
    // is written there.
    const auto reasonArea = window->getLocalArea (&reason, reason.getLocalBounds());
    EXPECT_EQ (fixtures::countPixelsOtherThan (picture, reasonArea, dialogColour, 8), 0);
    type (dialog, "../../../evilA");
    const auto refused = fixtures::snapshot (*window, "patch-edit-dialog-refused-name");
    EXPECT_GT (fixtures::countPixelsOtherThan (refused, reasonArea, dialogColour, 8), 50);
}

TEST_F (PatchEditComponentTest, EachOperationSetsTheConfirmTextAndTheName)
{
    // With 1 to 3 taken, "New" has to propose "My Patch 4". Without them it proposes "My Patch 1",
    // as the test of a new patch below relies on.
    for (int n = 1; n <= 3; ++n)
        writePatch ("My Patch " + juce::String (n), {});

    const struct
    {
        Mode mode;
        const char* confirm;
        const char* name;
        // "Delete" shows the name but locks the field, as it works on the current patch and takes
        // no other name.
        bool nameEnabled;
    } cases[] = {
        { Mode::create, "Create New", "My Patch 4", true },
        { Mode::saveAs, "Confirm Save", "Mine", true },
        { Mode::rename, "Rename It", "Mine", true },
        { Mode::remove, "Confirm Delete", "Mine", false },
    };

    for (const auto& c : cases)
    {
        auto& dialog = open (c.mode, "Mine");
        EXPECT_TRUE (dialog.getRadioButton (c.mode).getToggleState()) << c.confirm;
        EXPECT_EQ (dialog.getConfirmButton().getButtonText(), c.confirm);
        EXPECT_EQ (dialog.getNameEditor().getText(), c.name);
        EXPECT_EQ (dialog.getNameEditor().isEnabled(), c.nameEnabled) << c.confirm;
        window->closeDialog();
    }
}

TEST_F (PatchEditComponentTest, FactoryPatchesCannotBeRenamedOrDeleted)
{
    // "rhodes" stands beside "Rhodes" because a factory name has to be recognised in other
    // capitals too.
    for (const auto* current : { "Default", "Test Piano", "Rhodes", "rhodes" })
    {
        // The opener asks for "Delete", whose radio button is disabled for these patches. The
        // choice does not take hold, and the confirm button has to stay disabled as well.
        auto& dialog = open (Mode::remove, current);
        EXPECT_FALSE (dialog.getRadioButton (Mode::rename).isEnabled()) << current;
        EXPECT_FALSE (dialog.getRadioButton (Mode::remove).isEnabled()) << current;
        EXPECT_FALSE (dialog.getRadioButton (Mode::remove).getToggleState()) << "the opener's click is ignored";
        EXPECT_FALSE (dialog.getConfirmButton().isEnabled()) << current;
        window->closeDialog();
    }
}

TEST_F (PatchEditComponentTest, ConfirmsOnlyNamesThatCanBeFilesAndThatTheOperationMayUse)
{
    // The sentences are compared in full, so a row also fixes which rule speaks for a name.
    // "/etc/x" is refused for the empty part before its first "/", and "sub/../evilB" for the part
    // that starts with a dot.
    const juce::String backslash { "A patch name cannot contain \"\\\"; \"/\" ends the name of its sub-folder." };
    const juce::String emptyPart { "A sub-folder's name before a \"/\", and the name after it, cannot be empty or "
                                   "blank." };
    const juce::String leadingDot { "A patch name cannot start with \".\"." };
    const juce::String empty { "Type a name for the patch." };
    const juce::String taken { "A patch of this name exists." };
    const juce::String factory { "This name belongs to the factory patches." };
    const juce::String tooLong { "A patch name cannot be that long." };
    const juce::String reserved { "This name is kept for the program's own patches." };
    // 300 letters of one byte each. The other name that is too long has 112 characters of two
    // bytes each.
    const auto longName = juce::String::repeatedString ("x", 300);

    // The same text can be right for one operation and wrong for another. With "Mine" current,
    // typing "Mine" is allowed for "Save As...", which writes the file back, and refused for
    // "Rename", which needs a new name, while "MINE" is a valid rename. Names are compared whole,
    // sub-folder included, so "Sub Folder/alpha" is free although "alpha" is taken.
    const struct
    {
        Mode mode;
        const char* current;
        juce::String typed;
        bool enabled;
        // Empty exactly in the rows whose button is enabled: a refused name has to come with a
        // reason, and a usable one must not show any.
        juce::String reason; // the line under the name while the button is disabled
    } cases[] = {
        { Mode::create, "Mine", "Fresh", true, {} },
        { Mode::create, "Mine", "default", false, factory }, // listed, ignoring case
        { Mode::create, "Mine", "ALPHA", false, taken },
        { Mode::create, "Mine", "", false, empty },
        { Mode::create, "Mine", "   ", false, empty },
        { Mode::create, "Mine", "a/b", true, {} }, // "b" in the sub-folder "a"
        { Mode::create, "Mine", "a\\b", false, backslash },
        { Mode::create, "Mine", "a//b", false, emptyPart },
        { Mode::create, "Mine", "A/ /B", false, emptyPart }, // a part of blanks is no name
        { Mode::create, "Mine", " / B", false, emptyPart },
        { Mode::create, "Mine", "Live Set / Gig Tone D", true, {} }, // "Gig Tone D" in "Live Set"
        { Mode::create, "Mine", " alpha ", false, taken },           // the blanks are not the name's
        { Mode::create, "Mine", "a/", false, emptyPart },
        { Mode::create, "Mine", "a/.b", false, leadingDot },
        { Mode::create, "Mine", "a/tab\tname", false, "A patch name cannot contain control characters." },
        { Mode::create, "Mine", "..", false, leadingDot },
        { Mode::create, "Mine", ".", false, leadingDot },
        { Mode::create, "Mine", ".hidden", false, leadingDot },
        { Mode::create, "Mine", "../../../evilA", false, leadingDot },
        { Mode::create, "Mine", "sub/../evilB", false, leadingDot },
        { Mode::create, "Mine", "/etc/x", false, emptyPart },
        { Mode::create, "Mine", "a..b", true, {} }, // dots inside a name are the name's own
        { Mode::create, "Mine", "Groove...", true, {} },
        { Mode::create, "Mine", "Slap...", true, {} },
        { Mode::create, "Mine", "...", false, leadingDot },
        { Mode::create, "Mine", longName, false, tooLong },
        { Mode::create, "Mine", juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 112), false,
          tooLong }, // 224 bytes: its file could not be written
        { Mode::create, "Mine", "tab\tname", false, "A patch name cannot contain control characters." },
        { Mode::create, "Mine", "Test Thing", false, reserved }, // kept for the program's patches
        { Mode::saveAs, "Rhodes", "Rhodes", false, factory },    // a factory patch
        { Mode::saveAs, "Rhodes", "My Rhodes", true, {} },
        { Mode::saveAs, "Rhodes", "", false, empty },
        { Mode::saveAs, "Rhodes", "  ", false, empty },
        { Mode::saveAs, "Mine", "Mine", true, {} },    // the current patch's own file
        { Mode::saveAs, "Mine", "  Mine ", true, {} }, // trimmed
        { Mode::saveAs, "Mine", "Alpha", false, "Another patch has this name." },
        { Mode::saveAs, "Mine", "test thing", false, reserved },
        { Mode::saveAs, "Mine", "../Outside", false, leadingDot },
        { Mode::saveAs, "Mine", "Live Set/Gig Tone C", true, {} }, // into a new sub-folder
        { Mode::saveAs, "Mine", "x..y", true, {} },
        { Mode::saveAs, "Sub Folder/Sub Pick", "Sub Folder/Sub Pick", true, {} }, // written back where it lies
        { Mode::saveAs, "Sub Folder/Sub Pick", "Sub Folder/Other", true, {} },    // a new name in its sub-folder
        { Mode::saveAs, "Sub Folder/Sub Pick", "Other", true, {} },               // a plain name: the folder itself
        { Mode::saveAs, "Sub Folder/Sub Pick", "Sub Folder/Mine", true, {} },
        { Mode::saveAs, "Sub Folder/Sub Pick", "Sub Folder/../Mine", false, leadingDot },
        { Mode::saveAs, "Mine", "Sub Folder/Sub Pick", false, "Another patch has this name." },
        { Mode::rename, "Sub Folder/Sub Pick", "Sub Folder/Sub Pick", false, "Type a new name for the patch." },
        { Mode::rename, "Sub Folder/Sub Pick", "sub folder/sub pick", true, {} }, // its own name in other capitals
        { Mode::rename, "Sub Folder/Sub Pick", "Sub Folder / Sub Pick", false, "Type a new name for the patch." },
        { Mode::rename, "Sub Folder/Sub Pick", "Sub Folder/Sub Pick 2", true, {} },
        { Mode::rename, "Sub Folder/Sub Pick", "Sub Pick", true, {} }, // to the folder itself
        { Mode::rename, "Sub Folder/Sub Pick", "Other Folder/Sub Pick", true, {} },
        { Mode::rename,
          "Sub Folder/Sub Pick",
          "Sub Folder/alpha",
          true,
          {} }, // "Alpha" is a patch of the folder itself
        { Mode::rename, "Sub Folder/Sub Pick", "Alpha", false, taken },
        { Mode::rename, "Sub Folder/Sub Pick", "../Renamed", false, leadingDot },
        { Mode::rename, "Mine", "Sub Pick", true, {} }, // no patch of the folder itself holds it
        { Mode::rename, "Mine", "Mine", false, "Type a new name for the patch." }, // listed
        { Mode::rename, "Mine", "alpha", false, taken },
        { Mode::rename, "Mine", "MINE", true, {} },
        { Mode::rename, "Mine", "Renamed", true, {} },
        { Mode::rename, "Mine", "Sub/Renamed", true, {} },
        { Mode::rename, "Mine", "Sub Folder/Sub Pick", false, taken },
        { Mode::rename, "Mine", "Sub\\Renamed", false, backslash },
        { Mode::rename, "Mine", "", false, empty },
        { Mode::remove, "Mine", "Mine", true, {} },
    };

    // Written before the loop, so the dialogs opened in it find this patch among the names.
    writeSubFolderPatch ("Sub Folder/Sub Pick", "sub");

    // A row types and reads but confirms nothing, so the files stay the same for the rows after
    // it, and a name accepted in one row is still free in the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.mode) + " " + c.current + " \"" + c.typed + "\"");
        auto& dialog = open (c.mode, c.current);
        // When the typed text equals what the field already holds, the editor sees no change, and
        // the row checks the state the dialog opened in.
        type (dialog, c.typed);
        EXPECT_EQ (dialog.getConfirmButton().isEnabled(), c.enabled);
        EXPECT_EQ (dialog.getReasonLabel().getText(), c.reason);
        window->closeDialog();
    }
}

TEST_F (PatchEditComponentTest, NewCreatesABlankPatchLoadsItAndCloses)
{
    auto& dialog = open (Mode::create, "Mine");
    // Return confirms the proposed name as it stands; nothing was typed.
    press (dialog, juce::KeyPress::returnKey);

    EXPECT_FALSE (isOpen());
    EXPECT_TRUE (fakes.patches.getFile ("My Patch 1").existsAsFile());
    // An empty marker, not "(no file)", means that the file exists and parses but carries no
    // content of another patch.
    EXPECT_EQ (readMarker ("My Patch 1"), "");
    // The new patch becomes current through a load, unlike a save under a new name or a rename,
    // which leave the rack as it is and adopt the name.
    EXPECT_EQ (fakes.patchFiles.loads, juce::StringArray ("My Patch 1"));
    EXPECT_TRUE (fakes.patchFiles.saves.isEmpty()) << "a blank patch";
}

TEST_F (PatchEditComponentTest, SaveWritesAPatchOfASubFolderBackWhereItLies)
{
    // A patch already on disk under a name no new patch may have (blanks at the ends of its parts)
    // is written back where it lies too, not tidied into another file.
    for (const auto* name : { "Sub Folder/Sub Pick", "Live Set / Gig Tone D" })
    {
        SCOPED_TRACE (name);
        // The list of saves is compared per pass and starts empty. The list of loads is left as it
        // is, because it has to stay empty through both passes.
        fakes.patchFiles.saves.clear();
        writeSubFolderPatch (name, "sub");
        // "x" need not exist; its path serves to find the patches folder. The listing goes into
        // the sub-folders and is taken after the patch was put there, so a tidied second file or
        // folder would show as a difference at the end.
        const auto before = fakes.patches.getFile ("x").getParentDirectory().findChildFiles (
            juce::File::findFilesAndDirectories, true, "*");
        auto& dialog = open (Mode::saveAs, name);
        EXPECT_EQ (dialog.getNameEditor().getText(), name);
        EXPECT_TRUE (dialog.getConfirmButton().isEnabled());
        EXPECT_EQ (dialog.getReasonLabel().getText(), "");

        press (dialog, juce::KeyPress::returnKey);

        EXPECT_FALSE (isOpen());
        EXPECT_EQ (fakes.patchFiles.saves, juce::StringArray (name));
        EXPECT_TRUE (fakes.patchFiles.loads.isEmpty()) << "the current patch stays";
        const auto saved = juce::parseXML (fakes.patches.getFile (name));
        ASSERT_NE (saved, nullptr);
        // The file put there before had a marker and no such attribute, so its presence shows that
        // the file was written anew.
        EXPECT_EQ (saved->getStringAttribute ("savedFrom"), name);
        EXPECT_EQ (fakes.patches.getFile ("x").getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories,
                                                                                    true, "*"),
                   before)
            << "no file or folder more";
    }
}

TEST_F (PatchEditComponentTest, NamesWithDotsInsideAreCreatedAndListed)
{
    auto& dialog = open (Mode::create, "Mine");
    type (dialog, "Groove...");
    press (dialog, juce::KeyPress::returnKey);

    EXPECT_FALSE (isOpen());
    EXPECT_TRUE (fakes.patches.getFile ("Groove...").existsAsFile());
    // The three dots belong to the name, and the extension is appended to it, which makes four in
    // a row. Replacing everything after the last dot instead would give "Groove...opatch", with
    // three.
    EXPECT_EQ (fakes.patches.getFile ("Groove...").getFileName(), "Groove....opatch");
    EXPECT_EQ (fakes.patchFiles.loads, juce::StringArray ("Groove..."));
    // The listing has to cut off just the extension and give back the name with its dots.
    EXPECT_TRUE (fakes.patchFiles.getNames (true).contains ("Groove..."));
}

TEST_F (PatchEditComponentTest, SaveAsNeverWritesOverAnotherPatch)
{
    auto& dialog = open (Mode::saveAs, "Mine");
    type (dialog, "Alpha");
    press (dialog, juce::KeyPress::returnKey);
    // Calls the handler directly, past the disabled button. The refusal therefore has to hold in
    // the operation itself and not just in the button's state.
    dialog.buttonClicked (&dialog.getConfirmButton());

    EXPECT_TRUE (isOpen()) << "nothing was saved";
    EXPECT_TRUE (fakes.patchFiles.saves.isEmpty());
    EXPECT_TRUE (fakes.patchFiles.loads.isEmpty());
    // The markers are those written in SetUp(), so neither file was touched.
    EXPECT_EQ (readMarker ("Alpha"), "Alpha");
    EXPECT_EQ (readMarker ("Mine"), "Mine");
}

TEST_F (PatchEditComponentTest, SaveAsWritesTheCurrentPatchOrANewOneAndReportsAFailedWrite)
{
    {
        // Saving under the current name writes the file and changes nothing else. No name is
        // adopted either: the list checked in the next block holds "Copy" alone.
        auto& dialog = open (Mode::saveAs, "Mine");
        press (dialog, juce::KeyPress::returnKey);
        EXPECT_FALSE (isOpen());
        EXPECT_EQ (fakes.patchFiles.saves, juce::StringArray ("Mine"));
        EXPECT_TRUE (fakes.patchFiles.loads.isEmpty()) << "the current patch stays";
    }
    {
        auto& dialog = open (Mode::saveAs, "Mine");
        type (dialog, "Copy");
        press (dialog, juce::KeyPress::returnKey);
        EXPECT_FALSE (isOpen());
        // The list covers both blocks, "Mine" from the first and "Copy" from this one.
        EXPECT_EQ (fakes.patchFiles.saves, juce::StringArray ("Mine", "Copy"));
        EXPECT_TRUE (fakes.patchFiles.loads.isEmpty()) << "the rack is what the new file holds";
        EXPECT_EQ (fakes.patchFiles.adopts, juce::StringArray ("Copy"));
        EXPECT_EQ (fakes.patchFiles.currentName, "Copy");
        // The new file holds what the session saved. A copy of the old file would have brought the
        // marker "Mine" with it.
        EXPECT_EQ (readMarker ("Copy"), "");
    }

    fakes.patchFiles.failSaves = true;

    // A failed write is tried on the current patch's own file and on a new name. Both have to
    // leave the dialog open under the message box, and the new name must not leave a file behind.
    for (const auto* typed : { "Copy", "Another" })
    {
        auto& dialog = open (Mode::saveAs, "Copy");
        type (dialog, typed);
        press (dialog, juce::KeyPress::returnKey);
        EXPECT_TRUE (isOpen()) << typed;
        ASSERT_NE (window->getPendingMessageBox(), nullptr);
        EXPECT_EQ (window->getPendingMessageBox()->getTitle()->getText(), "Error");
        EXPECT_EQ (window->getPendingMessageBox()->getMessageText(), "Could not save the patch file.");
        EXPECT_FALSE (fakes.patches.getFile ("Another").existsAsFile());
        window->closeDialog();
    }
}

TEST_F (PatchEditComponentTest, RenameMovesTheFileAndKeepsItCurrentOrReportsATakenName)
{
    {
        auto& dialog = open (Mode::rename, "Mine");
        type (dialog, "Renamed");
        press (dialog, juce::KeyPress::returnKey);
        EXPECT_FALSE (isOpen());
        EXPECT_FALSE (fakes.patches.getFile ("Mine").existsAsFile());
        EXPECT_TRUE (fakes.patches.getFile ("Renamed").existsAsFile());
        // Renaming touches the file and the current name, not the sound: the name is adopted and
        // no load takes place.
        EXPECT_TRUE (fakes.patchFiles.loads.isEmpty()) << "the rack stays as it is";
        EXPECT_EQ (fakes.patchFiles.adopts, juce::StringArray ("Renamed"));
        EXPECT_EQ (fakes.patchFiles.currentName, "Renamed");
    }

    auto& dialog = open (Mode::rename, "Renamed");
    // The dialog does not know this name yet, so its button stays enabled, and the collision is
    // found when the rename runs. That has to end in a message with both files left as they were.
    writePatch ("Later", "Later"); // after the dialog read the names
    type (dialog, "Later");
    press (dialog, juce::KeyPress::returnKey);
    EXPECT_TRUE (isOpen());
    ASSERT_NE (window->getPendingMessageBox(), nullptr);
    EXPECT_EQ (window->getPendingMessageBox()->getMessageText(),
               "There is already a project named Later. Please select a different name");
    EXPECT_EQ (readMarker ("Later"), "Later");
    EXPECT_TRUE (fakes.patches.getFile ("Renamed").existsAsFile());
}

TEST_F (PatchEditComponentTest, APatchRenamedOnlyInItsCapitalsIsRenamed)
{
    // The old and the new name are equal when capitals are ignored, so a check for taken names
    // that did not leave out the patch itself would refuse this rename.
    writePatch ("Plain One", "plain");
    auto& dialog = open (Mode::rename, "Plain One");
    type (dialog, "plain one");
    ASSERT_TRUE (dialog.getConfirmButton().isEnabled()) << dialog.getReasonLabel().getText();
    press (dialog, juce::KeyPress::returnKey);
    EXPECT_FALSE (isOpen());
    EXPECT_EQ (window->getPendingMessageBox(), nullptr);

    const auto names = fakes.patches.getNames (true);
    // The second argument is ignoreCase. With false the comparison is exact, which is what tells
    // the two spellings apart.
    EXPECT_TRUE (names.contains ("plain one", false));
    EXPECT_FALSE (names.contains ("Plain One", false));
    const auto folder = fakes.getUserFolder ("Patches");
    EXPECT_TRUE (folder.getChildFile ("plain one.opatch").existsAsFile());
    // This holds on a file system that tells capitals apart; elsewhere the old spelling would
    // still find the renamed file.
    EXPECT_FALSE (folder.getChildFile ("Plain One.opatch").exists());
    EXPECT_EQ (fakes.patchFiles.currentName, "plain one");
}

TEST_F (PatchEditComponentTest, ANameBeginningWithATildeRenamesThePatchInsideItsFolder)
{
    // A leading "~" names no home folder here: the patch stays in the patches folder.
    auto& dialog = open (Mode::rename, "Mine");
    type (dialog, "~Mine");
    ASSERT_TRUE (dialog.getConfirmButton().isEnabled());
    press (dialog, juce::KeyPress::returnKey);
    EXPECT_FALSE (isOpen());

    const auto folder = fakes.getUserFolder ("Patches");
    // juce::File takes a path that begins with "~" as absolute and resolves it to a home folder,
    // so getChildFile ("~Mine.opatch") would leave the patches folder. Joined as text, the path
    // begins with the folder and the tilde is an ordinary character.
    EXPECT_TRUE (juce::File (folder.getFullPathName() + "/~Mine.opatch").existsAsFile()); // not getChildFile's "~"
    EXPECT_FALSE (folder.getChildFile ("Mine.opatch").exists());
    EXPECT_TRUE (fakes.patches.getNames (true).contains ("~Mine"));
    EXPECT_EQ (fakes.patchFiles.adopts, juce::StringArray ("~Mine"));
}

TEST_F (PatchEditComponentTest, SaveAsAndRenameOfASubFolderPatchGoWhereTheNameSays)
{
    // Blanks at the ends of a part are not the name's: "Live Set / Gig Tone D" is "Gig Tone D" in
    // "Live Set", not a file " Gig Tone D" in a second folder "Live Set ". A sub-folder a rename
    // leaves empty goes.
    const struct
    {
        Mode mode;
        const char* typed;
        bool keepsTheOld;  // "Save As..." writes a new file beside the old one; a rename moves it
        // Set where the typed text has blanks around its parts, to give the name that has to come
        // out. "  Live Set  /  Moved Again " becomes "Live Set/Moved Again".
        const char* means; // the patch's name: the typed one when null
    } cases[] = {
        { Mode::saveAs, "Live Set/Gig Tone C", true, nullptr }, // its own sub-folder, made for it
        { Mode::saveAs, "Sub Folder/Sub Pick C", true, nullptr },
        { Mode::saveAs, "Gig Tone C", true, nullptr }, // a plain name: the patches folder itself
        { Mode::saveAs, "Live Set / Gig Tone D", true, "Live Set/Gig Tone D" },
        { Mode::rename, "Sub Folder/Sub Pick 2", false, nullptr },
        { Mode::rename, "Live Set/Moved", false, nullptr },
        { Mode::rename, "Moved Up", false, nullptr },
        { Mode::rename, "  Live Set  /  Moved Again ", false, "Live Set/Moved Again" },
    };

    for (const auto& c : cases)
    {
        const juce::String name (c.means != nullptr ? c.means : c.typed);
        SCOPED_TRACE (juce::String ((int) c.mode) + " \"" + c.typed + "\"");
        // A row starts with both sub-folders gone and a fresh source patch, so whether a folder
        // exists afterwards is the work of that row alone. Patches saved to the patches folder
        // itself stay, which is why no name there is used twice.
        fakes.patches.getFile ("Sub Folder/Sub Pick").getParentDirectory().deleteRecursively();
        fakes.patches.getFile ("Live Set/x").getParentDirectory().deleteRecursively();
        fakes.patchFiles.adopts.clear();
        writeSubFolderPatch ("Sub Folder/Sub Pick", "sub");
        auto& dialog = open (c.mode, "Sub Folder/Sub Pick");

        // The field holds the whole name, its sub-folder too.
        EXPECT_EQ (dialog.getNameEditor().getText(), "Sub Folder/Sub Pick");

        // A rename opens on the unchanged name, which it refuses, so the button is disabled until
        // something else is typed. "Save As..." accepts that name and is not checked here.
        if (c.mode == Mode::rename)
        {
            EXPECT_EQ (dialog.getReasonLabel().getText(), "Type a new name for the patch.");
            EXPECT_FALSE (dialog.getConfirmButton().isEnabled());
            const auto picture = fixtures::snapshot (*window, "patch-edit-rename-sub-folder");
            auto& field = dialog.getNameEditor();
            // Trimmed by 3 pixels on each side to leave out the field's border, so the pixels that
            // are not white come from the text.
            const auto fieldArea = window->getLocalArea (&field, field.getLocalBounds()).reduced (3);
            EXPECT_GT (fixtures::countPixelsOtherThan (picture, fieldArea, juce::Colours::white, 8), 50);
        }

        type (dialog, c.typed);
        EXPECT_EQ (dialog.getReasonLabel().getText(), "");
        press (dialog, juce::KeyPress::returnKey);

        EXPECT_FALSE (isOpen());
        const auto written = juce::parseXML (fakes.patches.getFile (name));
        ASSERT_NE (written, nullptr);
        // The source file had just a marker, so the rename rows too end with a newly written
        // document and not merely a moved file. The attribute names the old patch, in both
        // operations.
        EXPECT_EQ (written->getStringAttribute ("savedFrom"), "Sub Folder/Sub Pick");
        EXPECT_EQ (fakes.patches.getFile ("Sub Folder/Sub Pick").existsAsFile(), c.keepsTheOld);
        // Renaming to "Sub Folder/Sub Pick 2" leaves the folder in use, while renaming to "Live
        // Set/Moved" or "Moved Up" empties it and it has to go. "Save As..." keeps the old file
        // and with it the folder.
        EXPECT_EQ (fakes.patches.getFile ("Sub Folder/Sub Pick").getParentDirectory().isDirectory(),
                   c.keepsTheOld || name.startsWith ("Sub Folder/"))
            << "a sub-folder the rename emptied goes";
        EXPECT_TRUE (fakes.patches.getNames (true).contains (name));
        EXPECT_EQ (fakes.patchFiles.adopts, juce::StringArray (name));
        EXPECT_EQ (fakes.patchFiles.currentName, name);
        EXPECT_TRUE (fakes.patchFiles.loads.isEmpty());

        const auto folder = fakes.patches.getFile ("x").getParentDirectory();

        // Goes through sub-folders too. A folder "Live Set " or a file that starts with a blank
        // would differ from its own trimmed name and fail here.
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            EXPECT_EQ (entry.getFileName(), entry.getFileName().trim()) << entry.getFullPathName();
    }
}

TEST_F (PatchEditComponentTest, DeleteRemovesTheCurrentPatchAndAFailedOneLoadsNothing)
{
    {
        auto& dialog = open (Mode::remove, "Mine");
        // The button's handler is called directly, as the name field, through which the other
        // tests press Return, is disabled for "Delete".
        dialog.buttonClicked (&dialog.getConfirmButton());
        EXPECT_FALSE (isOpen());
        EXPECT_FALSE (fakes.patches.getFile ("Mine").existsAsFile());
        // With its file gone the patch cannot stay current, so "Default" takes its place.
        EXPECT_EQ (fakes.patchFiles.currentName, "Default");
        EXPECT_EQ (window->getPendingMessageBox(), nullptr);
    }

    // The delete fails because there is no file to remove. The dialog closes all the same, and the
    // error appears in a box of the window, which outlives it.
    auto& dialog = open (Mode::remove, "Ghost"); // a user patch without a file
    dialog.buttonClicked (&dialog.getConfirmButton());
    EXPECT_FALSE (isOpen());
    ASSERT_NE (window->getPendingMessageBox(), nullptr);
    EXPECT_EQ (window->getPendingMessageBox()->getTitle()->getText(), "Error");
    EXPECT_EQ (window->getPendingMessageBox()->getMessageText(), "Could not delete project Ghost");
    // The list was not cleared since the first block, so the check covers the successful delete as
    // well, which made "Default" current without an entry here.
    EXPECT_TRUE (fakes.patchFiles.loads.isEmpty()) << "the rack stays";
    EXPECT_EQ (fakes.patchFiles.currentName, "Ghost");
}

TEST_F (PatchEditComponentTest, EscapeClosesAndADisabledConfirmIgnoresReturn)
{
    {
        auto& dialog = open (Mode::create, "Mine");
        // "Alpha" is taken, so the confirm button is disabled and Return must neither act nor
        // close the dialog. Escape has to close it regardless of the name in the field.
        type (dialog, "Alpha");
        press (dialog, juce::KeyPress::returnKey);
        EXPECT_TRUE (isOpen());
        EXPECT_FALSE (fakes.patches.getFile ("alpha").existsAsFile());
        press (dialog, juce::KeyPress::escapeKey);
        EXPECT_FALSE (isOpen());
    }

    // Neither the ignored Return nor closing with Escape may have touched the current patch.
    EXPECT_TRUE (fakes.patchFiles.loads.isEmpty());
    EXPECT_TRUE (fakes.patchFiles.saves.isEmpty());
}
} // namespace
