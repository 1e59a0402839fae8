// The script editor page over a context of fakes and the real Lua loader: the machine lists'
// "Create custom MIDI effects..." opens it with the template script playing in the slot of that
// list and gives the other slots their machines back when it closes, unless a patch was loaded
// meanwhile; its layout; the console; script files written, renamed and deleted without losing a
// script; the help tour.

#include "ui/editors/MidiMachineMode.h"
#include "model/RackSlot.h"

#include "support/ScriptFixtures.h"
#include "support/UiContextFixture.h"
#include "ui/editors/CorvPluginList.h"
#include "ui/editors/ScriptFiles.h"
#include "ui/editors/VSTEditorViewport.h"
#include "ui/main/MainComponent.h"
#include "ui/toolkit/CorvMidiKeyboardComponent.h"
#include "ui/toolkit/HelpComponent.h"

#include <gtest/gtest.h>

namespace
{
// Reads the raw bytes, so the zero byte that ends a script file stays visible; a string would stop
// at it. The result of the read is not looked at: a file that is not there gives an empty block,
// which is why the caller checks the size before it indexes from the end.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace

class MidiMachineModeTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        // The palette, the scripts and the accepted terms are in place before the window is built,
        // since the window gets the context in its constructor. The size matters as well: the
        // layout test's numbers hold for 1000 by 667.
        style.fillPalette();
        context.setScripts (&scripts);
        fakes.session.acceptTerms();
        window = std::make_unique<MainComponent> (context, std::vector<PageRecord> {}, nullptr);
        window->setSize (1000, 667);
        window->heartbeat(); // the control panel
    }

    // The window was built over the context, so it goes while the context and the fakes are still
    // alive.
    void TearDown() override { window.reset(); }

    /** Chooses "Create custom MIDI effects..." in a list of the MIDI machine slot. */
    MidiMachineMode* openFromSlot (int slot)
    {
        // The list is built and filled by hand and its selection passed straight to the window, so
        // no mouse event or open popup is needed. Row 1 is the row for custom effects. The cast
        // gives null if another page is showing, so a test asserts the result before using it.
        CorvPluginList list (*window, context, "Select MIDI Machine", slot);
        list.addPopulator (std::make_unique<CorvPluginListPopulatorHelp> (context, slot));
        list.refresh();
        list.setSelectedIndex (1, false);
        window->handleListSelection (list);
        auto* page = dynamic_cast<MidiMachineMode*> (window->getPage());

        // From here the tests call timerCallback themselves, so the console changes at a known
        // point and not whenever a real tick happens to fall.
        if (page != nullptr)
            page->stopTimer();

        return page;
    }

    juce::File folder() const { return fakes.getUserFolder ("MIDIMachines"); }

    /** Writes a script and opens it from the list. */
    void openScript (MidiMachineMode& page, const juce::String& name, const juce::String& text)
    {
        // The file is written first because the page reads the script from disk. The name may hold
        // a sub-folder, but that folder has to exist already.
        folder().getChildFile (name).replaceWithText (text);
        page.selectScript (folder().getChildFile (name));
    }

    // Declared before the window, so it is destroyed after it; it works on the same fake rack that
    // the tests inspect.
    fixtures::FakeScripts scripts { fakes.rack };
    std::unique_ptr<MainComponent> window;
};

// Runs the whole open, edit and close cycle once for each machine slot, because the slot to play
// in comes from the list that was used and the others have to be put back around it.
TEST_F (MidiMachineModeTest, CreateCustomInAnyMachineListPlaysTheTemplateThereAndClosingGivesTheOtherSlotsBack)
{
    for (int slot = 0; slot < numMidiMachineSlots; ++slot)
    {
        // Without this the second round would find the script that the first one saved with "--
        // edited" at its top, and the comparison with the template would fail.
        folder().deleteRecursively();
        // These references keep the four machines alive while the page has them out of the rack,
        // so the check at the end can compare the very same objects and not just their names.
        std::vector<VSTHostProcessor::Ptr> held;

        for (int k = 0; k < 4; ++k)
        {
            held.push_back (new fixtures::NamedModule ("Machine " + juce::String (k), EditorKind::none));
            fakes.rack.put (k, held.back());
        }

        auto* page = openFromSlot (slot);
        ASSERT_NE (page, nullptr) << slot;
        EXPECT_EQ (page->getName(), "Midi Machine");

        const auto script = folder().getChildFile ("My MIDI Machine.lua");
        const auto bytes = bytesOf (script);
        // An assertion and not an expectation: the two lines below index at size - 1 and size - 2,
        // which would wrap round on an empty block.
        ASSERT_GT (bytes.getSize(), 2u);
        EXPECT_EQ (bytes[bytes.getSize() - 1], 0) << "one zero byte ends the file";
        EXPECT_NE (bytes[bytes.getSize() - 2], 0);
        // The length leaves out the closing zero. A file of 101 bytes is compared as 100 bytes of
        // UTF-8 text.
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize() - 1),
                   MidiMachineMode::templateText());

        ASSERT_NE (page->getMachine(), nullptr) << page->getOutputPane().getText();
        EXPECT_EQ (page->getWorkingSlot(), slot);
        // While the page is open the working slot alone is filled. Opened from slot 2, the rack
        // reads null, null, machine, null, so nothing but the script handles the MIDI.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (fakes.rack.getModule (k).get(), k == slot ? page->getMachine() : nullptr) << k;
        EXPECT_EQ (page->getOutputPane().getText(), "Running...");
        EXPECT_EQ (page->getNameLabel().getText(), "My MIDI Machine");
        EXPECT_EQ (page->getLinkButton().getURL().toString (false), MidiMachineMode::templateLink);

        // This changes the document in memory and not the file; closing has to write it, as the
        // first check after closePage shows.
        page->getDocument().insertText (0, "-- edited\n");
        // Counted just before closing, because opening the page may have caused rebuilds of its
        // own; the check is on the difference of one.
        const int rebuilds = scripts.rebuilds;
        // Fetched while the page is still open, since the page is not touched after closePage. The
        // rack's slot is then expected to hold this same object.
        auto* machine = page->getMachine();
        window->closePage (*page);

        EXPECT_TRUE (script.loadFileAsString().startsWith ("-- edited\n")) << "closing saves";
        EXPECT_EQ (scripts.rebuilds, rebuilds + 1) << "the rack lists the page's scripts";
        EXPECT_EQ (fakes.rack.getModule (slot).get(), machine) << "the list's slot keeps the loaded machine";
        for (int k = 0; k < 4; ++k)
            if (k != slot)
                EXPECT_EQ (fakes.rack.getModule (k), held[(size_t) k]) << "slot " << k << " is back";
    }
}

TEST_F (MidiMachineModeTest, SlotZeroGetsItsMachineBackWhenNoScriptLoaded)
{
    // The doubled equals sign is a syntax error. The file already bears the template's name, so
    // the page opens this text instead of writing the template, and no machine comes out of it.
    folder().getChildFile ("My MIDI Machine.lua").replaceWithText ("x = = 1");
    VSTHostProcessor::Ptr first (new fixtures::NamedModule ("First", EditorKind::none));
    fakes.rack.put (0, first);

    // Opened from slot 2 while the machine sits in slot 0, so slot 0 is one of the slots that are
    // merely set aside. It is emptied even though the script failed, and closing has to fill it
    // again without any script machine to go by.
    auto* page = openFromSlot (2);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getMachine(), nullptr);
    EXPECT_EQ (fakes.rack.getModule (0), nullptr);
    window->closePage (*page);
    EXPECT_EQ (fakes.rack.getModule (0), first);
}

// Each row gives what the four slots hold after closing. The page puts its held machines back as
// long as it still holds the slots; a patch ends that. In the last row the patch fills all four
// slots, then Apply puts a new script machine in slot 3, so closing leaves the patch in 0 to 2 and
// the page's machine in 3.
TEST_F (MidiMachineModeTest, APatchLoadedWhileThePageIsOpenKeepsItsSlots)
{
    // The page opened from the last machine list; then, maybe, a script that does not run, a patch
    // loaded (a program change, a host's state) and an Apply after it.
    const struct
    {
        bool scriptRuns;
        bool patchLoaded;
        bool applyAfterPatch;
        // "page" stands just in rows whose script runs, so it is compared with a machine that was
        // really loaded.
        const char* expected[numMidiMachineSlots]; // after closing: "held", "patch" or "page"
    } cases[] = {
        { true, false, false, { "held", "held", "held", "page" } },
        { false, false, false, { "held", "held", "held", "held" } },
        { true, true, false, { "patch", "patch", "patch", "patch" } },
        { false, true, false, { "patch", "patch", "patch", "patch" } },
        { true, true, true, { "patch", "patch", "patch", "page" } },
    };
    // Has to agree with the table, where "page" is found in the last column.
    constexpr int workingSlot = 3;

    for (const auto& c : cases)
    {
        const auto label = juce::String ("runs ") + (c.scriptRuns ? "1" : "0") + ", patch "
                           + (c.patchLoaded ? "1" : "0") + ", apply " + (c.applyAfterPatch ? "1" : "0");
        folder().deleteRecursively();
        // Written under the template's name before the page opens, so the page takes up this text
        // as its first script.
        folder().getChildFile ("My MIDI Machine.lua").replaceWithText (c.scriptRuns ? "Print(\"on\")\n" : "x = = 1\n");

        // Both sets are kept referenced here, so overwriting a slot destroys neither of them and
        // each can be recognised by its pointer afterwards.
        std::vector<VSTHostProcessor::Ptr> held, patch;

        for (int k = 0; k < numMidiMachineSlots; ++k)
        {
            held.push_back (new fixtures::NamedModule ("Held " + juce::String (k), EditorKind::none));
            patch.push_back (new fixtures::NamedModule ("Patch " + juce::String (k), EditorKind::none));
            fakes.rack.put (k, held.back());
        }

        auto* page = openFromSlot (workingSlot);
        ASSERT_NE (page, nullptr) << label;
        EXPECT_EQ (page->getMachine() != nullptr, c.scriptRuns) << label;
        // The slots are held whether or not the script ran; that is why the second row still gives
        // every held machine back.
        EXPECT_TRUE (page->holdsSlots());

        if (c.patchLoaded)
        {
            for (int k = 0; k < numMidiMachineSlots; ++k)
                fakes.rack.put (k, patch[(size_t) k]);

            // The order follows a real patch load: the modules are in the rack first and the
            // report comes after. The report makes the page let go of its slots, so that closing
            // does not put the old machines over the new patch.
            fakes.session.reportPatchChange();
            EXPECT_FALSE (page->holdsSlots()) << label;
        }

        if (c.applyAfterPatch)
            page->buttonClicked (&page->getApplyButton());

        // Read after a possible Apply, which loads a new machine, and before the page closes. It
        // is null in the rows with the broken script.
        auto* machine = page->getMachine();
        window->closePage (*page);

        for (int k = 0; k < numMidiMachineSlots; ++k)
        {
            const juce::String expected (c.expected[k]);
            const auto module = fakes.rack.getModule (k);

            if (expected == "held")
                EXPECT_EQ (module, held[(size_t) k]) << label << ", slot " << k;
            else if (expected == "patch")
                EXPECT_EQ (module, patch[(size_t) k]) << label << ", slot " << k;
            else
                EXPECT_EQ (module.get(), machine) << label << ", slot " << k;
        }
    }
}

// The bounds are in page coordinates with gaps of 4. Across: 4 + 790 + 4 + 198 + 4 = 1000. Down:
// the buttons end at 56, the editor runs from 60 to 473, the console from 477 to 581 and the
// keyboard from 585 to 663, the page's full height.
TEST_F (MidiMachineModeTest, TheButtonsEditorListConsoleAndKeyboardLieOnTheUnitGrid)
{
    auto* page = openFromSlot (0);
    ASSERT_NE (page, nullptr);
    // The page starts 4 below the window's top: 4 + 663 = 667. If this fails, the expected bounds
    // below mean nothing, so the test stops here.
    ASSERT_EQ (page->getBounds(), juce::Rectangle<int> (0, 4, 1000, 663));
    EXPECT_EQ (style.unitSize, 26);

    // The console is four units high (104) and the keyboard three (78). Rename, New and Delete
    // share the list's width, 3 * 66 = 198, and the list ends level with the console, 90 + 491 =
    // 581.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &page->getInterfaceButton(), { 249, 30, 95, 26 } }, { &page->getScriptButton(), { 348, 30, 95, 26 } },
        { &page->getApplyButton(), { 447, 30, 95, 26 } },     { &page->getPanicButton(), { 546, 30, 95, 26 } },
        { &page->getCodeEditor(), { 4, 60, 790, 413 } },      { &page->getScriptList(), { 798, 90, 198, 491 } },
        { &page->getOutputPane(), { 4, 477, 790, 104 } },     { &page->getKeyboard(), { 0, 585, 1000, 78 } },
        { &page->getRenameButton(), { 798, 60, 66, 26 } },    { &page->getNewButton(), { 864, 60, 66, 26 } },
        { &page->getDeleteButton(), { 930, 60, 66, 26 } },
    };

    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    // The first name is JUCE's placeholder for the default monospaced font; the second is the
    // typeface it resolves to where the test runs, so that font has to be installed.
    const auto codeFont = page->getCodeEditor().getFont();
    EXPECT_EQ (codeFont.getTypefaceName(), "<Monospaced>");
    EXPECT_EQ (codeFont.getTypefacePtr()->getName(), "DejaVu Sans Mono");
    EXPECT_FLOAT_EQ (codeFont.getHeight(), 13.0f);

    window->heartbeat();
    fixtures::snapshot (*window, "script-editor-page");

    // The synchronous notification runs the button's listeners before the call returns, so the
    // view has already changed when the next line looks at it.
    page->getInterfaceButton().setToggleState (true, juce::sendNotificationSync);
    ASSERT_NE (page->getInterfaceView(), nullptr);
    EXPECT_TRUE (page->getInterfaceView()->isVisible());
    EXPECT_FALSE (page->getCodeEditor().isVisible());
    EXPECT_FALSE (page->getApplyButton().isEnabled());
    fixtures::snapshot (*window, "script-editor-interface");
}

TEST_F (MidiMachineModeTest, AnErrorShowsItsLineEmptiesSlotZeroAndDropsTheInterface)
{
    auto* page = openFromSlot (0);
    ASSERT_NE (page, nullptr);
    // The view has to exist at this point, or finding it gone after the error would prove nothing.
    ASSERT_NE (page->getInterfaceView(), nullptr);

    openScript (*page, "Broken.lua", "x = 1\ny = 2\nz = = 3\n");
    EXPECT_TRUE (page->getOutputPane().getText().startsWith ("Line 3:")) << page->getOutputPane().getText();
    EXPECT_EQ (fakes.rack.getModule (0), nullptr);
    EXPECT_EQ (page->getMachine(), nullptr);
    EXPECT_EQ (page->getInterfaceView(), nullptr) << "no view over a released machine";
    EXPECT_EQ (page->getProcessor(), nullptr);
    // The labels belong to the last script that ran, so a failed load does not rename them to
    // "Broken".
    EXPECT_EQ (page->getNameLabel().getText(), "My MIDI Machine") << "the labels keep what they showed";
}

TEST_F (MidiMachineModeTest, TheConsoleShowsTheLastSixLinesNewestFirstWithoutColourWords)
{
    auto* page = openFromSlot (0);
    ASSERT_NE (page, nullptr);

    openScript (*page, "Printer.lua",
                "for i = 1, 7 do Print(\"line \" .. i) end\nPrint(\"green 0.5\")\nPrint(\"greenhouse\")\n");
    ASSERT_NE (page->getMachine(), nullptr) << page->getOutputPane().getText();
    // The printed lines reach the console on a tick, and the page's own timer was stopped when it
    // was opened.
    page->timerCallback();
    EXPECT_EQ (page->getOutputPane().getText(), "greenhouse\n 0.5\nline 7\nline 6\nline 5\nline 4");

    page->timerCallback();
    EXPECT_EQ (page->getOutputPane().getText(), "greenhouse\n 0.5\nline 7\nline 6\nline 5\nline 4")
        << "a tick without lines changes nothing";
}

// An error raised while the script runs names the script and its line, as the log does, not the
// chunk name Lua gives a script loaded from its text.
TEST_F (MidiMachineModeTest, TheConsoleNamesTheScriptAndLineOfAnError)
{
    auto* page = openFromSlot (0);
    ASSERT_NE (page, nullptr);

    openScript (*page, "Boom.lua", "function OnStart (info)\n    error (\"boom\")\nend\n");
    page->timerCallback();
    EXPECT_EQ (page->getOutputPane().getText(), "Script \"Boom\", line 2: boom");
}

TEST_F (MidiMachineModeTest, NewNumbersTakenNamesAndTheOpenRowSavesAndReloads)
{
    auto* page = openFromSlot (0);
    ASSERT_NE (page, nullptr);

    // Opening the page already wrote "My MIDI Machine.lua", so New has to find a free name and
    // starts its numbering at 2.
    page->buttonClicked (&page->getNewButton());
    EXPECT_EQ (page->getCurrentScript().getFileName(), "My MIDI Machine(2).lua");
    EXPECT_TRUE (page->getCurrentScript().existsAsFile());

    auto* before = page->getMachine();
    // Changes the document alone. Choosing the row that is already open must save before it reads
    // the file again, or this edit would be lost to the older text on disk.
    page->getDocument().replaceAllContent ("Print(\"again\")\n");
    page->selectRow (page->indexOf (page->getCurrentScript()));
    EXPECT_TRUE (page->getCurrentScript().loadFileAsString().startsWith ("Print(\"again\")"));
    EXPECT_NE (page->getMachine(), before) << "a fresh machine";
    EXPECT_EQ (page->getDocument().getAllContent(), "Print(\"again\")\n");
}

// The cases run one after another on the same page. Each refusal leaves a.lua open and untouched,
// so the next case starts from the same state; the one rename that succeeds stands last because it
// changes the script's name.
TEST_F (MidiMachineModeTest, RenamingKeepsEveryScriptInsideTheFolderAndLosesNone)
{
    auto* page = openFromSlot (0);
    ASSERT_NE (page, nullptr);
    openScript (*page, "a.lua", "Print(\"a\")\n");
    folder().getChildFile ("taken.lua").replaceWithText ("-- taken\n");
    // A plain file where "blocker/b" would need a folder, so that case gets past the name check
    // and fails when the folder is to be made.
    folder().getChildFile ("blocker").replaceWithText ("not a folder");

    // A folder that bears a script's file name: "shelf" is not taken by another script, yet
    // nothing can be written there.
    folder().getChildFile ("shelf.lua").createDirectory();

    // Each refusal says why in the console, which an earlier line must not still fill.
    const struct
    {
        const char* newName;
        bool renamed;
        const char* console; // the console's text afterwards: its start
    } cases[] = {
        { "taken", false, "Could not rename a: a MIDI Machine named \"taken\" exists already" },
        { "shelf", false, "Could not rename a: the folder shelf.lua is in the way" },
        { "a", false, "" },                                             // its own name: nothing to do, nothing to say
        { "../outside", false, "\"../outside\" is not a name inside" }, // names that leave the folder
        { "/tmp/absolute", false, "\"/tmp/absolute\" is not a name inside" },
        { "~/home", false, "\"~/home\" is not a name inside" },
        { "sub/../../x", false, "\"sub/../../x\" is not a name inside" },
        { "blocker/b", false, "Could not rename a: " }, // the folder cannot be made: the write fails
        { "sub/b", true, "" },
    };

    for (const auto& c : cases)
    {
        const auto old = page->getCurrentScript();
        // A marker. If it is still there afterwards, the rename said nothing, as is expected when
        // the script is given its own name.
        page->getOutputPane().setText ("an older line", false);
        page->buttonClicked (&page->getRenameButton());
        ASSERT_TRUE (page->getRenameEditor().isVisible());
        // The field starts with the displayed name, which has no extension and includes the
        // sub-folder, as in "sub/b".
        EXPECT_EQ (page->getRenameEditor().getText(), page->displayName (old));
        page->getRenameEditor().setText (c.newName, false);
        page->textEditorReturnKeyPressed (page->getRenameEditor());
        EXPECT_FALSE (page->getRenameEditor().isVisible());

        // The old file has to be there exactly when the rename was refused. If it vanished on a
        // refusal, the script would be lost.
        EXPECT_EQ (old.existsAsFile(), ! c.renamed) << c.newName;
        EXPECT_EQ (folder().getChildFile ("taken.lua").loadFileAsString().trim(), "-- taken") << c.newName;
        const auto console = page->getOutputPane().getText();

        if (*c.console != '\0')
            EXPECT_TRUE (console.startsWith (c.console)) << c.newName << ": " << console;
        else if (! c.renamed)
            EXPECT_EQ (console, "an older line") << c.newName;

        if (! c.renamed)
            EXPECT_EQ (page->getCurrentScript(), old) << c.newName;
    }

    // Where "../outside" would have landed, next to the script folder. A name such as
    // "sub/../../x" goes down one folder and up two, so it would leave the folder as well.
    EXPECT_FALSE (folder().getSiblingFile ("outside.lua").exists());
    const auto moved = folder().getChildFile ("sub/b.lua");
    EXPECT_TRUE (folder().getChildFile ("sub").isDirectory());
    EXPECT_EQ (page->getCurrentScript(), moved);
    EXPECT_TRUE (moved.loadFileAsString().startsWith ("Print(\"a\")"));
    EXPECT_EQ (page->displayName (moved), "sub/b");
    // The list has to contain the script under its new path, or its row could not be chosen again.
    EXPECT_GE (page->indexOf (moved), 0);
}

TEST_F (MidiMachineModeTest, ARenamedOrDeletedScriptTakesItsEmptiedSubFoldersWithItAsAPatchDoes)
{
    auto* page = openFromSlot (0);
    ASSERT_NE (page, nullptr);
    openScript (*page, "a.lua", "Print(\"a\")\n");
    ASSERT_TRUE (folder().getChildFile ("kept").createDirectory().wasOk());
    ASSERT_TRUE (folder().getChildFile ("kept/other.lua").replaceWithText ("-- other\n"));

    // Does what a user does: press Rename, type the name and press Return. The current script is
    // the one renamed, so each call starts from where the last one left it.
    const auto rename = [page] (const juce::String& newName) {
        page->buttonClicked (&page->getRenameButton());
        page->getRenameEditor().setText (newName, false);
        page->textEditorReturnKeyPressed (page->getRenameEditor());
    };

    // Into a new sub-folder, deeper still, back out: no folder it left stays behind.
    rename ("sub/b");
    EXPECT_EQ (page->getCurrentScript(), folder().getChildFile ("sub/b.lua"));
    rename ("sub/deeper/c");
    // The sub folder survives this step because it now holds "deeper"; just the old file is gone.
    EXPECT_EQ (page->getCurrentScript(), folder().getChildFile ("sub/deeper/c.lua"));
    EXPECT_FALSE (folder().getChildFile ("sub/b.lua").exists());
    rename ("kept/d");
    EXPECT_EQ (page->getCurrentScript(), folder().getChildFile ("kept/d.lua"));
    // Moving out empties "deeper", and removing that empties "sub", so the clean-up has to climb
    // more than one level.
    EXPECT_FALSE (folder().getChildFile ("sub").exists());
    EXPECT_TRUE (page->getCurrentScript().loadFileAsString().startsWith ("Print(\"a\")"));

    // A folder that still holds a script stays; once its last script is deleted, it goes.
    page->dialogFinished (LuaEditorAbstractMode::deleteDialogId, DialogListener2::firstButtonResult);
    // The delete took the open script, kept/d.lua. Its neighbour is still in the folder, so the
    // folder has to stay for now.
    EXPECT_TRUE (folder().getChildFile ("kept/other.lua").existsAsFile());
    page->selectScript (folder().getChildFile ("kept/other.lua"));
    page->dialogFinished (LuaEditorAbstractMode::deleteDialogId, DialogListener2::firstButtonResult);
    EXPECT_FALSE (folder().getChildFile ("kept").exists());
    EXPECT_TRUE (folder().isDirectory());
}

TEST_F (MidiMachineModeTest, ARefusedRenameSaysWhyInABoxWhileTheInterfaceViewHidesTheConsole)
{
    auto* page = openFromSlot (0);
    ASSERT_NE (page, nullptr);
    openScript (*page, "a.lua", "Print(\"a\")\n");
    // Takes the name that the first refusal below runs into; the second refusal, "../Escape", is
    // for leaving the folder.
    folder().getChildFile ("Harmonizer.lua").replaceWithText ("-- shipped\n");
    page->getInterfaceButton().setToggleState (true, juce::sendNotificationSync);
    ASSERT_FALSE (page->getOutputPane().isVisible());

    for (const auto* newName : { "Harmonizer", "../Escape" })
    {
        SCOPED_TRACE (newName);
        // Clears the box of the round before, so each name is checked against its own message and
        // not an older one.
        window->closeDialog();
        page->buttonClicked (&page->getRenameButton());
        page->getRenameEditor().setText (newName, false);
        page->textEditorReturnKeyPressed (page->getRenameEditor());

        auto* box = window->getPendingMessageBox();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getTitle()->getText(), "Could not rename");
        // The refusal is written to the hidden console too, so the reason can still be read there
        // after a change of view.
        EXPECT_EQ (box->getMessageText(), page->getOutputPane().getText());
        EXPECT_TRUE (box->getMessageText().contains (newName)) << box->getMessageText();
        EXPECT_TRUE (folder().getChildFile ("a.lua").existsAsFile());
    }

    // In the script view the console says it, and no box.
    window->heartbeat();
    // The last round of the loop left a box behind, which the check for no box below would
    // otherwise find.
    window->closeDialog();
    page->getScriptButton().setToggleState (true, juce::sendNotificationSync);
    page->buttonClicked (&page->getRenameButton());
    page->getRenameEditor().setText ("Harmonizer", false);
    page->textEditorReturnKeyPressed (page->getRenameEditor());
    EXPECT_EQ (window->getPendingMessageBox(), nullptr);
    EXPECT_TRUE (page->getOutputPane().getText().startsWith ("Could not rename a: "))
        << page->getOutputPane().getText();
}

TEST_F (MidiMachineModeTest, TheFilesListIsInNameOrderIgnoringCapitalsAsThePatchesAre)
{
    // The names mix capitals and small letters on purpose: a plain comparison of characters would
    // put "alpha" after "My MIDI Machine". "Helpers/Chords" needs its parent folder made first,
    // and it is sorted by its whole path, under H and not under C.
    for (const auto* name : { "Lowest note in bassrange.lua", "Machine Gun.lua", "Add Bass Note.lua", "zeta.lua",
                              "Helpers/Chords.lua", "alpha.lua", "Beta.lua" })
        ASSERT_TRUE (folder().getChildFile (name).getParentDirectory().createDirectory().wasOk()
                     && folder().getChildFile (name).replaceWithText ("-- script\n"));

    auto* page = openFromSlot (0);
    ASSERT_NE (page, nullptr);
    // Opening the page added the template to the seven files and New adds its numbered copy, which
    // makes the nine names expected below.
    page->buttonClicked (&page->getNewButton());

    juce::StringArray shown;
    for (const auto& script : page->getScripts())
        shown.add (page->displayName (script));

    EXPECT_EQ (shown.joinIntoString (", "), "Add Bass Note, alpha, Beta, Helpers/Chords, Lowest note in bassrange, "
                                            "Machine Gun, My MIDI Machine, My MIDI Machine(2), zeta");
}

TEST_F (MidiMachineModeTest, DeleteAsksFirstAndUnreadableOrHugeFilesAreNotOpened)
{
    auto* page = openFromSlot (0);
    ASSERT_NE (page, nullptr);
    openScript (*page, "keep.lua", "Print(\"keep\")\n");

    page->buttonClicked (&page->getDeleteButton());
    // The file is still there while the question is open; dialogFinished then stands in for the
    // user's answer.
    ASSERT_NE (window->getMessageBox(), nullptr) << "Delete asks";
    EXPECT_TRUE (folder().getChildFile ("keep.lua").existsAsFile());
    page->dialogFinished (LuaEditorAbstractMode::deleteDialogId, DialogListener2::otherButtonResult);
    EXPECT_TRUE (folder().getChildFile ("keep.lua").existsAsFile()) << "Cancel keeps it";
    window->closeDialog();

    // Asked a second time, since the first answer was Cancel. The first button is the one that
    // confirms.
    page->buttonClicked (&page->getDeleteButton());
    page->dialogFinished (LuaEditorAbstractMode::deleteDialogId, DialogListener2::firstButtonResult);
    EXPECT_FALSE (folder().getChildFile ("keep.lua").exists());
    window->closeDialog();

    const auto huge = folder().getChildFile ("huge.lua");
    // Each line has five characters and is repeated a quarter of maxBytes times, so the file comes
    // out about a quarter over the limit: a limit of 4000 would give 1000 lines and at least 5000
    // bytes.
    huge.replaceWithText (juce::String::repeatedString ("-- x\n", (int) ScriptFiles::maxBytes / 4));
    // Taken after the delete, because the page has moved on to another script by then. Which one
    // it is does not matter here, just that the refused file does not replace it.
    const auto open = page->getCurrentScript();
    const auto text = page->getDocument().getAllContent();
    page->selectScript (huge);
    EXPECT_EQ (page->getCurrentScript(), open) << "the open script stays open";
    EXPECT_EQ (page->getDocument().getAllContent(), text);
    EXPECT_TRUE (page->getOutputPane().getText().startsWith ("Could not open huge")) << page->getOutputPane().getText();
    // Had the page made the huge file its current script while still showing the old text, the
    // next save would have written that text over it.
    EXPECT_GT (huge.getSize(), ScriptFiles::maxBytes) << "and nothing overwrote it";
}

TEST_F (MidiMachineModeTest, HelpWalksTheButtonsListEditorConsoleAndKeyboard)
{
    auto* page = openFromSlot (0);
    ASSERT_NE (page, nullptr);
    // Starts in the interface view, so the script view found after showHelp proves that the tour
    // switched to it; the editor and the console it explains are hidden otherwise.
    page->getInterfaceButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (page->hasHelp());

    // The caller owns the returned component, so it is kept here until the test ends.
    std::unique_ptr<HelpComponent> help (page->showHelp (0));
    ASSERT_NE (help, nullptr);
    // The order is that of the walk, not of the numbers: 87 comes before 86.
    EXPECT_EQ (help->getPageIds(), juce::Array<int> ({ 79, 80, 81, 82, 83, 84, 85, 87, 86, 88, 89 }));
    EXPECT_TRUE (page->getScriptButton().getToggleState()) << "the script view";

    const auto* areas = page->getHelpAreas();
    ASSERT_NE (areas, nullptr);
    // Help areas are in window coordinates, 4 lower than the page's own: the keyboard at 585 in
    // the page is at 589 here.
    EXPECT_EQ (areas->at (82), page->getPanicButton().getBounds().translated (0, 4));
    EXPECT_EQ (areas->at (89), juce::Rectangle<int> (0, 589, 1000, 78));

    page->buttonClicked (&page->getPanicButton());
    // Exactly one, so neither opening the page nor starting the tour sent a panic of its own.
    EXPECT_EQ (scripts.panics, 1);
}
