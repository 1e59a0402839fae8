// The plug-in browser from a context of fakes: opened by the footer's "Plugins" and closed by its
// own close button (both on the next turn of the message loop, never inside the click), its layout,
// the category tree and table, the scans with their console, the questions asked before the cache
// is cleared and before a scan without a standalone edition, and the folder choosers.

#include "ui/main/PluginBrowser.h"

#include "ControlPanelFixture.h"
#include "support/MessagePump.h"
#include "ui/main/FooterComponent.h"
#include "ui/main/ItemLabel.h"
#include "ui/main/PluginCategoryItem.h"
#include "ui/main/PluginFolderManager.h"
#include "ui/toolkit/FileChooserSeam.h"
#include "ui/toolkit/HelpComponent.h"

#include <gtest/gtest.h>

namespace
{
// Runs the plug-in browser page inside the fixture's window and checks its layout, its lists and
// what its buttons pass on to the fakes. A test usually fills the fakes first, opens the page
// through the footer, clicks by way of the message loop and then reads back the calls the fakes
// recorded. Adds and scans do not end by themselves: the test ends them by hand and calls the
// browser's timer callback or the window's heartbeat where the page or a pending box has to catch
// up. File choosers are answered from a script, which must be in place before the click that opens
// one. Tests that loop over cases share one set of fakes between rounds, so they reset the
// recorded state as each round starts.
juce::PluginDescription entry (const juce::String& name, const juce::String& format, bool instrument)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = format;
    description.isInstrument = instrument;
    // The path is made from format and name, so entry ("Sine", "VST3", true) gets
    // "/plugins/VST3/Sine". Two entries with the same name and format would therefore share one
    // identifier.
    description.fileOrIdentifier = "/plugins/" + format + "/" + name;
    return description;
}

/** Answers every chooser with the next of its files (a default file: cancelled) and keeps what
    was asked. */
class ScriptedChooser
{
public:
    // Answers are given from the front of the array, one for each request, so list them in the
    // order the choosers will open.
    explicit ScriptedChooser (juce::Array<juce::File> answersToGive)
        : answers (std::move (answersToGive))
    {
    }

    std::vector<FileChooserSeam::Request> requests;

private:
    juce::Array<juce::File> answers;
    // Declared last so that it is built after the members its callback uses and destroyed before
    // them. The callback holds this object's address, so the object must stay where it was made,
    // as a local that outlives the clicks it answers.
    FileChooserSeam::ScopedBackend backend { [this] (const FileChooserSeam::Request& request,
                                                     FileChooserSeam::Result result) {
        // The request is stored and its answer taken before the result is called. If that result
        // opens another chooser at once, the nested call records itself second and receives the
        // next file, as when locating the standalone edition leads on to "Add Plugin".
        requests.push_back (request);
        // Once the answers run out, each further request gets a default file and so counts as
        // cancelled. A chooser made with no answers cancels whatever is asked.
        const auto answer = answers.isEmpty() ? juce::File() : answers.removeAndReturn (0);
        result (answer);
    } };
};
} // namespace

// The browser is looked up as the window's current page and not kept by the fixture. A reference
// from openBrowser is good for as long as that page is open; after closing, fetch a new one.
class PluginBrowserTest : public fixtures::ControlPanelFixture
{
protected:
    /** The panel, then the browser opened by the footer's "Plugins". */
    PluginBrowser& openBrowser()
    {
        // The panel must be there first, because its footer holds the button that opens the
        // browser.
        showPanel();
        return openBrowserFromPanel();
    }

    /** The browser opened by the footer's "Plugins" of the panel the window shows. */
    PluginBrowser& openBrowserFromPanel()
    {
        // The cast is to a reference, so a section of another type throws std::bad_cast here and
        // fails the test at this point.
        auto& footer = dynamic_cast<FooterComponent&> (*getPanel().getSection (PanelSection::footer));
        click (footer.getPluginsButton());
        // The page arrives on a later turn than the click, so its arrival is waited for. EXPECT is
        // used because the ASSERT macros need a function that returns void, and this one returns a
        // reference.
        EXPECT_TRUE (fixtures::pumpMessagesUntil ([this] { return findBrowser() != nullptr; }));
        return *findBrowser();
    }

    /** Closes the browser by its close button; the next tick builds the panel again. */
    void closeBrowser (PluginBrowser& browser)
    {
        click (browser.getCloseButton());
        EXPECT_TRUE (fixtures::pumpMessagesUntil ([this] { return findBrowser() == nullptr; }));
        // Until this tick the window has no page at all. A test that goes on with
        // openBrowserFromPanel needs the panel built here.
        window->heartbeat();
    }

    // Gives null both when the window has no page and when its page is something else, such as the
    // panel, so the helpers above also use it to ask whether the browser is open.
    PluginBrowser* findBrowser() const { return dynamic_cast<PluginBrowser*> (window->getPage()); }

    /** A click as the user makes it: delivered through the message loop. */
    static void click (juce::Button& button)
    {
        // triggerClick only posts a message, so nothing has happened until the loop is pumped.
        // JUCE ignores the posted click if the button is disabled by then, which the tests of a
        // running add rely on.
        button.triggerClick();
        fixtures::pumpMessagesFor (20);
    }

    // For the buttons of message boxes, which come as pointers. The pointer is not checked here,
    // so callers assert that the box exists first.
    static void click (juce::Button* button) { click (*button); }

    // Asks the category's model directly, without selecting it in the tree. The name must be the
    // category's exact text, as the model found is used unchecked.
    static int rowsOf (PluginBrowser& browser, const juce::String& category)
    {
        return browser.findModel (category)->getNumRows();
    }

    // Names come in row order, so comparing the joined result checks the order of the rows as well
    // as their presence.
    static juce::StringArray namesOf (PluginBrowser& browser, const juce::String& category)
    {
        juce::StringArray names;
        auto* model = browser.findModel (category);

        for (int row = 0; row < model->getNumRows(); ++row)
            names.add (model->getEntry (row)->name);

        return names;
    }
};

TEST_F (PluginBrowserTest, OpensFromTheFooterLaidOutOnTheUnitGridAndPausesRecognition)
{
    auto& browser = openBrowser();
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 4, 1000, 663));
    EXPECT_TRUE (fakes.session.log.contains (">>"));

    // The left edges step by the button width of 120 within a group and by 132 between groups,
    // which leaves a gap of 12: one button, then three, then four. The last one ends at 868 + 120
    // = 988.
    const int xs[] = { 4, 136, 256, 376, 508, 628, 748, 868 };
    CorvButton* buttons[] = { &browser.getClearButton(),         &browser.getScanSafeButton(),
                              &browser.getScanUnsafeButton(),    &browser.getScanFileButton(),
                              &browser.getPluginFoldersButton(), &browser.getSfzFolderButton(),
                              &browser.getCabinetFolderButton(), &browser.getReverbFolderButton() };

    // The loop runs over xs and indexes buttons with the same number, so both arrays must keep the
    // same length and order.
    for (size_t i = 0; i < std::size (xs); ++i)
        EXPECT_EQ (buttons[i]->getBounds(), juce::Rectangle<int> (xs[i], 49, 120, 26)) << buttons[i]->getButtonText();

    EXPECT_EQ (browser.getCloseButton().getBounds(), juce::Rectangle<int> (957, 4, 39, 39));
    EXPECT_EQ (browser.getCategoryTree().getBounds(), juce::Rectangle<int> (4, 84, 250, 580));
    // The table starts 4 after the tree's right edge (4 + 250 = 254) and ends at 258 + 738 = 996,
    // in line with the close button's 957 + 39.
    EXPECT_EQ (browser.getPluginTable().getBounds(), juce::Rectangle<int> (258, 84, 738, 580));
    EXPECT_EQ (browser.getPluginTable().getRowHeight(), 20);

    auto& header = browser.getPluginTable().getHeader();
    const struct
    {
        const char* name;
        int width;
    } columns[] = { { "Show", 50 }, { "Name", 250 }, { "Format", 125 }, { "File", 250 } };

    ASSERT_EQ (header.getNumColumns (true), 4);

    for (int i = 0; i < 4; ++i)
    {
        // JUCE column ids start at 1, since 0 is not a valid id, hence i + 1. "Show" is column 1,
        // which is also how the test of the show box addresses its cell.
        EXPECT_EQ (header.getColumnName (i + 1), columns[i].name);
        EXPECT_EQ (header.getColumnWidth (i + 1), columns[i].width);
    }

    // The tree opens with every category that has sub-categories open.
    juce::StringArray shown;

    // A category without sub-categories is listed in either case, a parent only while it is open.
    // A closed "Effects", for example, would be missing from the joined text below. The order
    // matters too: another test takes "All Plugins and Samplebanks" and "VST3i" by the indices 0
    // and 2.
    for (auto* item : browser.getCategories())
        if (item->isOpen() || ! item->mightContainSubItems())
            shown.add (item->getName());

    EXPECT_EQ (shown.joinIntoString (","), "All Plugins and Samplebanks,Instruments,VST3i,LV2i,SFZ,Effects,VST3,LV2,"
                                           "Impulse Responses,Cabinets,Reverbs,Midi Machines");

    // The points are in window coordinates and lie where no row is drawn, as this test adds no
    // entries: (500, 400) falls inside the table and (100, 600) below the tree's last category.
    const auto picture = fixtures::snapshot (*window, "plugin-browser");
    EXPECT_EQ (picture.getPixelAt (500, 400), juce::Colours::white); // the table's ground
    EXPECT_EQ (picture.getPixelAt (100, 600), juce::Colours::white); // the tree's ground
}

TEST_F (PluginBrowserTest, TheCloseButtonTakesThePageAfterItsClickAndRecognitionResumes)
{
    auto& browser = openBrowser();
    // The handler is called directly because the click helper also pumps the loop. With the helper
    // the page would be gone on return, and nothing would show whether it went during the click or
    // after it.
    browser.buttonClicked (&browser.getCloseButton());
    EXPECT_EQ (findBrowser(), &browser); // not inside its own click
    fixtures::pumpMessagesUntil ([this] { return findBrowser() == nullptr; });
    EXPECT_EQ (window->getPage(), nullptr);
    // The resume has to be the last thing logged, so nothing may pause recognition again while the
    // page closes.
    EXPECT_EQ (fakes.session.log[fakes.session.log.size() - 1], "<<");

    window->heartbeat(); // the window builds its panel anew
    EXPECT_NE (dynamic_cast<AdvancedControlComponent*> (window->getPage()), nullptr);
}

TEST_F (PluginBrowserTest, SortsEveryEntryIntoItsCategoryByExactFormatName)
{
    // The last three entries belong nowhere: "vst3" differs from "VST3" in case, and "VST" and
    // "AudioUnit" have no category. They must be missing even from "All Plugins and Samplebanks".
    // "Piano" is not flagged as an instrument yet is expected under "Instruments", because for SFZ
    // the format alone decides.
    fakes.plugins.entries = { entry ("Sine", "VST3", true),      entry ("Gain", "VST3", false),
                              entry ("LvSine", "LV2", true),     entry ("LvGain", "LV2", false),
                              entry ("Piano", "SFZ", false),     entry ("Arp", "MidiMachine", false),
                              entry ("MyCab", "Cabinet", false), entry ("Hall", "Reverb", false),
                              entry ("Lower", "vst3", true),     entry ("Old", "VST", true),
                              entry ("Apple", "AudioUnit", true) };
    auto& browser = openBrowser();

    // The parent lists follow the order of the categories and not that of the entries: "LvSine"
    // stands before "Gain" in the full list although "Gain" was entered earlier. "Arp" shows under
    // "Midi Machines" and in the full list, but in neither "Instruments" nor "Effects".
    const struct
    {
        const char* category;
        const char* names;
    } cases[] = {
        { "VST3i", "Sine" },
        { "LV2i", "LvSine" },
        { "VST3", "Gain" },
        { "LV2", "LvGain" },
        { "SFZ", "Piano" },
        { "Cabinets", "MyCab" },
        { "Reverbs", "Hall" },
        { "Midi Machines", "Arp" },
        { "Instruments", "Sine,LvSine,Piano" },
        { "Effects", "Gain,LvGain" },
        { "Impulse Responses", "MyCab,Hall" },
        { "All Plugins and Samplebanks", "Sine,LvSine,Gain,LvGain,Piano,Arp,MyCab,Hall" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (namesOf (browser, c.category).joinIntoString (","), c.names) << c.category;

    fixtures::snapshot (*window, "plugin-browser-all-entries");

    // With nothing selected yet, the table opens on the full list.
    EXPECT_EQ (browser.getPluginTable().getModel(), browser.findModel ("All Plugins and Samplebanks"));
}

TEST_F (PluginBrowserTest, ACategoryLabelShowsItsModelAndARefreshShowsAllAgainInTheTableAndTheTree)
{
    fakes.plugins.entries = { entry ("Sine", "VST3", true), entry ("Gain", "VST3", false) };
    auto& browser = openBrowser();
    fixtures::pumpMessagesFor (20); // the tree makes its item faces
    // Index 2 is "VST3i", after "All Plugins and Samplebanks" and "Instruments". The tree's item
    // component is a wrapper, and the label that can be selected is its first child.
    auto* wrapper = browser.getCategoryTree().getItemComponent (browser.getCategories()[2]);
    ASSERT_NE (wrapper, nullptr);
    auto* vst3i = dynamic_cast<ItemLabel*> (wrapper->getChildComponent (0));
    ASSERT_NE (vst3i, nullptr);

    vst3i->select();
    EXPECT_EQ (browser.getPluginTable().getModel(), browser.findModel ("VST3i"));
    EXPECT_EQ (browser.getSelectedCategoryLabel(), vst3i);
    EXPECT_EQ (vst3i->findColour (juce::Label::backgroundColourId), juce::Colour (ItemLabel::selectedBackground));

    // What "Scan one file", a sound folder or a scan's end do: the table shows everything, and
    // the tree highlights "All Plugins and Samplebanks", no longer "VST3i".
    browser.refreshLists();
    EXPECT_EQ (browser.getPluginTable().getModel(), browser.findModel ("All Plugins and Samplebanks"));
    auto* allWrapper = browser.getCategoryTree().getItemComponent (browser.getCategories()[0]);
    ASSERT_NE (allWrapper, nullptr);
    auto* all = dynamic_cast<ItemLabel*> (allWrapper->getChildComponent (0));
    ASSERT_NE (all, nullptr);
    EXPECT_EQ (browser.getSelectedCategoryLabel(), all);
    EXPECT_EQ (all->findColour (juce::Label::backgroundColourId), juce::Colour (ItemLabel::selectedBackground));
    // The label found before the refresh is used again here, so the test relies on refreshLists
    // keeping the tree's item components alive.
    EXPECT_NE (vst3i->findColour (juce::Label::backgroundColourId), juce::Colour (ItemLabel::selectedBackground));
}

TEST_F (PluginBrowserTest, AClearedShowBoxIsTickedAgainOnReopening)
{
    fakes.plugins.entries = { entry ("Sine", "VST3", true) };
    auto& browser = openBrowser();
    auto& table = browser.getPluginTable();
    // Column id 1 is "Show" and row 0 the single entry.
    auto* toggle = dynamic_cast<juce::ToggleButton*> (table.getCellComponent (1, 0));
    ASSERT_NE (toggle, nullptr);
    EXPECT_TRUE (toggle->getToggleState());

    toggle->triggerClick();
    fixtures::pumpMessagesFor (20);
    EXPECT_FALSE (toggle->getToggleState());

    auto* model = browser.findModel ("All Plugins and Samplebanks");
    // Changing the model directly must show in the box at once, with no pumping in between.
    model->flipShown (0);
    EXPECT_TRUE (toggle->getToggleState());
    // The second flip leaves the box cleared when the page closes. Without it the box would be
    // ticked already, and finding it ticked after reopening would prove nothing.
    model->flipShown (0);
    EXPECT_FALSE (toggle->getToggleState());

    // No heartbeat is needed after this close, because openBrowser shows the panel itself.
    click (browser.getCloseButton());
    fixtures::pumpMessagesUntil ([this] { return findBrowser() == nullptr; });

    auto& reopened = openBrowser();
    auto* again = dynamic_cast<juce::ToggleButton*> (reopened.getPluginTable().getCellComponent (1, 0));
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->getToggleState());
}

TEST_F (PluginBrowserTest, ClearAsksFirstAndClearsOnlyOnOk)
{
    auto& browser = openBrowser();

    // Cancel (1) comes before OK (0) on purpose: the check for zero clears at the start of the
    // second round then proves that Cancel cleared nothing. In the other order that check would
    // fail after the OK.
    for (const int answer : { 1, 0 })
    {
        click (browser.getClearButton());
        auto* box = window->getMessageBox();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (fakes.plugins.cacheClears, 0);
        EXPECT_EQ (box->getFirstButton()->getButtonText(), "OK");
        EXPECT_EQ (box->getSecondButton()->getButtonText(), "Cancel");
        click (answer == 0 ? box->getFirstButton() : box->getSecondButton());
        EXPECT_EQ (window->getMessageBox(), nullptr);
    }

    EXPECT_EQ (fakes.plugins.cacheClears, 1);
    // The one confirmed clear also rebuilds the lists, and the cancelled one does not.
    EXPECT_EQ (fakes.plugins.rebuilds, 1);
}

TEST_F (PluginBrowserTest, ASafeScanWithoutAStandaloneAsksForItAndScansWithTheAcceptedOne)
{
    const auto temporary = fakes.getUserFolder ("bin");
    // The three outcomes: an accepted executable starts the scan, a refused one leads to an error
    // box, and a cancelled chooser ends the matter without either.
    const struct
    {
        const char* chosen; // empty: cancelled
        bool scans;
        bool error;
    } cases[] = { { "Dunmerro", true, false }, { "Other", false, true }, { "", false, false } };

    for (const auto& c : cases)
    {
        // Each round starts with no standalone path, the state in which the browser asks for one,
        // and with no recorded scans, so that scans[0] further down belongs to this round.
        fakes.plugins.standalonePath = {};
        fakes.plugins.scans.clear();
        auto& browser = openBrowser();
        // An empty name is turned into a default file explicitly, because getChildFile with an
        // empty name would give the folder itself, which is a choice and not a cancellation.
        const auto chosen = juce::String (c.chosen).isEmpty() ? juce::File() : temporary.getChildFile (c.chosen);
        ScriptedChooser chooser (juce::Array<juce::File> { chosen });

        click (browser.getScanSafeButton());
        auto* box = window->getMessageBox();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getTitle()->getText(), "Find " PELVANORE_PRODUCT_NAME " Standalone");
        EXPECT_TRUE (box->getMessageText().startsWith ("Please locate " PELVANORE_PRODUCT_NAME
                                                       " 1.2.1 Standalone 64-bit to use plugin scanning."));
        EXPECT_TRUE (fakes.plugins.scans.empty());

        click (box->getFirstButton());
        ASSERT_EQ (chooser.requests.size(), 1u);
        EXPECT_EQ (chooser.requests[0].kind, FileChooserSeam::Kind::file);
        // An assertion and not an expectation, since scans[0] is read right after it.
        ASSERT_EQ (fakes.plugins.scans.size(), c.scans ? 1u : 0u) << c.chosen;

        if (c.scans)
            EXPECT_EQ (fakes.plugins.scans[0]->startedWith, chosen.getFullPathName());

        window->heartbeat(); // a pending info box shows
        EXPECT_EQ (window->getMessageBox() != nullptr, c.error) << c.chosen;
        // Closes the error box if there is one, so that it cannot be taken for the next round's
        // question.
        window->closeDialog();
    }
}

TEST_F (PluginBrowserTest, ScanOneFileAsksToLocateTheStandaloneFirstAndItsOkGoesOnToTheFile)
{
    auto& browser = openBrowser();
    const auto folder = fakes.getUserFolder ("plugins");
    const auto standalone = fakes.getUserFolder ("bin").getChildFile ("Dunmerro");
    const auto sine = folder.getChildFile ("Sine.vst3");

    // Cancel asks nothing more; OK asks for the standalone edition and then, once it is
    // accepted, for the file; a refused executable says so and asks for no file.
    const struct
    {
        int answer; // 0 OK, 1 Cancel
        juce::File executable;
        const char* titles; // the choosers opened, in order
        bool added;
    } answers[] = {
        { 1, standalone, "", false },
        { 0, standalone.getSiblingFile ("Other"), "Find " PELVANORE_PRODUCT_NAME " Standalone", false },
        { 0, standalone, "Find " PELVANORE_PRODUCT_NAME " Standalone,Add Plugin", true },
    };

    for (const auto& c : answers)
    {
        fakes.plugins.standalonePath = {};
        fakes.plugins.addedFiles.clear();
        // The script holds both answers in each round, but how many are used depends on the case:
        // none after Cancel, the first alone when the executable is refused, and both when it is
        // accepted and the file is asked for.
        ScriptedChooser chooser (juce::Array<juce::File> { c.executable, sine });

        click (browser.getScanFileButton());
        auto* box = window->getMessageBox();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getMessageText(),
                   "Please locate " PELVANORE_PRODUCT_NAME " 1.2.1 Standalone to use plugin scanning");
        EXPECT_TRUE (chooser.requests.empty());

        click (c.answer == 0 ? box->getFirstButton() : box->getSecondButton());
        juce::StringArray titles;

        for (const auto& request : chooser.requests)
            titles.add (request.title);

        EXPECT_EQ (titles.joinIntoString (","), c.titles) << c.executable.getFileName();
        EXPECT_EQ (fakes.plugins.addedFiles.size(), c.added ? 1 : 0) << c.executable.getFileName();

        // Called in each round, also when no add was started, so the fake's finishAdd has to
        // accept having nothing to finish.
        fakes.plugins.finishAdd();
        window->heartbeat(); // a refused executable's info box shows, or what was added
        // Both OK rounds end in a box, one with the error and one with what was added. Cancel
        // leaves none.
        EXPECT_EQ (window->getMessageBox() != nullptr, c.answer == 0);

        if (window->getMessageBox() != nullptr)
            EXPECT_EQ (window->getMessageBox()->getTitle()->getText(), c.added ? "Plugin added" : "Error");

        window->closeDialog();
    }

    // With a path set, the question about the standalone edition is skipped and the click leads
    // straight to the file chooser, which is why each round below expects exactly one request.
    fakes.plugins.standalonePath = "/opt/Dunmerro";
    // Whether a file was added and whether something was refused are separate matters. The last
    // row has both: one plug-in was added and another from the same file refused, so the box
    // reports the success and lists the refusal below it.
    const struct
    {
        const char* file;
        bool added;
        const char* refused; // what the file's add refuses, with why
        const char* text;    // the notice's text after the file's path or the added plug-in
    } cases[] = {
        { "Sine.vst3", true, "", "" },
        { "Broken.vst3", false, "", "" },
        { "Broken.vst3", false, "urn:broken: it cannot be made", "\n\nurn:broken: it cannot be made" },
        { "Sine.vst3", true, "urn:other: it cannot be made", "\n\nNot added: urn:other: it cannot be made" },
    };

    for (const auto& c : cases)
    {
        fakes.plugins.refusedPlugins = juce::StringArray::fromLines (c.refused);
        fakes.plugins.refusedPlugins.removeEmptyStrings();
        const auto chosen = folder.getChildFile (c.file);
        // The second answer is a spare. Should the click made while the add runs open a chooser
        // after all, it would receive a real file and not a cancellation, so a second add could
        // really start.
        ScriptedChooser chooser (juce::Array<juce::File> { chosen, chosen });
        click (browser.getScanFileButton());
        ASSERT_EQ (chooser.requests.size(), 1u);
        EXPECT_EQ (chooser.requests[0].title, "Add Plugin");
        EXPECT_EQ (chooser.requests[0].kind, FileChooserSeam::Kind::fileOrFolder); // bundles are folders

        // While the add runs the program answers: a notice says so, and no second add starts.
        window->heartbeat();
        ASSERT_NE (window->getMessageBox(), nullptr);
        EXPECT_EQ (window->getMessageBox()->getTitle()->getText(), "Scan one file");
        EXPECT_EQ (window->getMessageBox()->getMessageText(),
                   "Examining " + chosen.getFullPathName()
                       + " in a process of its own (at most 25 s). The program goes on meanwhile; what was added "
                         "shows here once it has ended.");
        // The timer callback is what disables the button while an add runs. Calling it directly
        // saves waiting for the timer.
        browser.timerCallback();
        EXPECT_FALSE (browser.getScanFileButton().isEnabled());
        click (browser.getScanFileButton());
        EXPECT_EQ (chooser.requests.size(), 1u) << "no second add while one runs";

        // The notice says what was added, under the name the lists show it by, or why nothing was.
        fakes.plugins.entries = { entry ("Sine", "VST3", true) };
        // The entries are put in place before this call because the lists are read again as the
        // add ends. The button is enabled again at once, without another timer callback.
        fakes.plugins.finishAdd();
        EXPECT_TRUE (browser.getScanFileButton().isEnabled());
        // After a failed add the count stays 0 although the fake already holds "Sine", so a
        // failure does not reload the lists.
        EXPECT_EQ (rowsOf (browser, "VST3i"), c.added ? 1 : 0) << "the lists show what the add wrote";
        // Empties the lists for the next round, whose count must start from 0. The box shown
        // afterwards still names the plug-in, so its text does not need the entry to be listed any
        // more.
        fakes.plugins.entries.clear();
        browser.refreshLists();
        window->heartbeat();
        ASSERT_NE (window->getMessageBox(), nullptr);

        if (! c.added)
        {
            EXPECT_EQ (window->getMessageBox()->getTitle()->getText(), "Error");
            EXPECT_EQ (window->getMessageBox()->getMessageText(),
                       "Could not open " + chosen.getFullPathName() + c.text);
        }
        else
        {
            EXPECT_EQ (window->getMessageBox()->getTitle()->getText(), "Plugin added");
            EXPECT_EQ (window->getMessageBox()->getMessageText(),
                       juce::String ("Added to the plugin lists: Sine (VST3)") + c.text);
        }

        window->closeDialog();
    }

    fakes.plugins.refusedPlugins.clear();
    // A bundle of several plug-ins names them all.
    fakes.plugins.acceptedPluginNames = { "Gain (LV2)", "Sine (LV2)" };
    ScriptedChooser chooser (juce::Array<juce::File> { folder.getChildFile ("Sine.vst3") });
    // No heartbeat comes between this click and the end of the add, and the box that then shows is
    // the result, not the notice that the add is running.
    click (browser.getScanFileButton());
    fakes.plugins.finishAdd();
    window->heartbeat();
    ASSERT_NE (window->getMessageBox(), nullptr);
    // Two accepted names give the plural title; the rounds above, with one name, expect "Plugin
    // added".
    EXPECT_EQ (window->getMessageBox()->getTitle()->getText(), "Plugins added");
    EXPECT_EQ (window->getMessageBox()->getMessageText(), "Added to the plugin lists: Gain (LV2), Sine (LV2)");
    window->closeDialog();
}

TEST_F (PluginBrowserTest, ScanOneFileLooksDisabledWhileAnAddRunsAndAsTheOtherButtonsOnceItHasEnded)
{
    fakes.plugins.standalonePath = "/opt/Dunmerro";
    auto& browser = openBrowser();
    ScriptedChooser chooser (juce::Array<juce::File> { fakes.getUserFolder ("plugins").getChildFile ("Sine.vst3") });
    click (browser.getScanFileButton());
    window->heartbeat();
    // The notice is closed so that it does not cover the buttons in the picture, and the timer
    // callback after it puts the button into its disabled state.
    window->closeDialog();
    browser.timerCallback();

    // The same point of "Scan one file" and of "Scan (unsafe)" beside it, inside the plate.
    const auto samples = [&] (const char* name) {
        const auto picture = fixtures::snapshot (*window, name);
        const auto at = [&] (juce::Component& button) {
            // The picture is of the whole window, so the point is converted from the button's
            // coordinates. The two buttons have the same size, 120 by 26, so (6, 13) falls on the
            // same spot of both plates, near the left end and at half height.
            const auto point = window->getLocalPoint (&button, juce::Point<int> (6, button.getHeight() / 2));
            return picture.getPixelAt (point.x, point.y);
        };
        return std::make_pair (at (browser.getScanFileButton()), at (browser.getScanUnsafeButton()));
    };

    const auto running = samples ("plugin-browser-adding-one-file");
    // Only the relation of the two colours is checked, not their values, so a change of the
    // style's colours does not break the test as long as disabled and enabled buttons still
    // differ.
    EXPECT_NE (running.first, running.second);

    fakes.plugins.finishAdd();
    window->heartbeat();
    window->closeDialog();
    browser.timerCallback();
    const auto ended = samples ("plugin-browser-one-file-added");
    EXPECT_EQ (ended.first, ended.second);
}

TEST_F (PluginBrowserTest, AnAddOfOneFileThatEndsAfterThePageHasClosedStillShowsItsBox)
{
    // The page closed while the add ran, and another opened: the new page's "Scan one file" waits
    // for the add, whose box shows over whatever the window shows once it has ended.
    fakes.plugins.standalonePath = "/opt/Dunmerro";
    {
        // The block ends the life of the chooser and of the reference to this page, which
        // closeBrowser takes away on its last line.
        auto& browser = openBrowser();
        ScriptedChooser chooser (
            juce::Array<juce::File> { fakes.getUserFolder ("plugins").getChildFile ("Sine.vst3") });
        click (browser.getScanFileButton());
        window->heartbeat();
        window->closeDialog();
        closeBrowser (browser);
    }

    // The panel is already standing, built by the tick in closeBrowser, so the browser is opened
    // from it without calling showPanel again.
    auto& reopened = openBrowserFromPanel();
    // No timer callback has been made by hand, so the new page must take the state of the running
    // add into account as it opens.
    EXPECT_FALSE (reopened.getScanFileButton().isEnabled());
    closeBrowser (reopened);
    // Makes sure that the panel, and no browser, is in the window when the add ends.
    ASSERT_NE (window->getControlPanel(), nullptr);

    fakes.plugins.finishAdd();
    window->heartbeat();
    ASSERT_NE (window->getMessageBox(), nullptr);
    EXPECT_EQ (window->getMessageBox()->getTitle()->getText(), "Plugin added");
    // The lists are rebuilt once although no browser is open to show them.
    EXPECT_EQ (fakes.plugins.rebuilds, 1);
}

TEST_F (PluginBrowserTest, TheScanConsoleShowsTheLinesAndCannotBeClosedUntilTheScanEnds)
{
    auto& browser = openBrowser();
    click (browser.getScanUnsafeButton());
    ASSERT_EQ (fakes.plugins.scans.size(), 1u);
    // The fake scan stays under the test's control: its lines and its scanning flag are set here,
    // and the browser takes notice of them when its timer callback runs.
    auto& scan = *fakes.plugins.scans[0];
    EXPECT_EQ (scan.startedWith, "");

    scan.lines = { "Scanning Gain", "Scanning Sine" };
    browser.timerCallback();
    auto* dialog = window->getDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitle()->getText(), "Scanning for your Plugins");
    ASSERT_NE (browser.getScannerConsole(), nullptr);
    EXPECT_EQ (browser.getScannerConsole()->getBounds().getWidth(), 600);
    // The dialog's button stays hidden while the scan runs, which is what keeps the user from
    // closing it.
    EXPECT_FALSE (dialog->getFirstButton()->isVisible());
    EXPECT_TRUE (browser.getScannerConsole()->getInformationView().getText().startsWith ("The unsafe scanner"));

    browser.timerCallback();
    // Two callbacks have run by now, yet each line stands in the log once, so a later callback
    // must not add the lines again.
    EXPECT_EQ (browser.getScannerConsole()->getLogText(), "Scanning Gain\nScanning Sine\n");
    EXPECT_EQ (window->getDialog(), dialog); // one console for the scan
    fixtures::snapshot (*window, "plugin-browser-scan-console");

    // The flag and the new entry are both set before the next callback, since that one call
    // notices the end, shows the button and rebuilds the lists.
    scan.scanning = false;
    fakes.plugins.entries = { entry ("Sine", "VST3", true) };
    browser.timerCallback();
    EXPECT_FALSE (browser.isScanInProgress());
    EXPECT_TRUE (dialog->getFirstButton()->isVisible());
    // The browser lets go of its console when the scan ends, while the dialog stays open with its
    // button visible so that the log can still be read.
    EXPECT_EQ (browser.getScannerConsole(), nullptr);
    EXPECT_EQ (fakes.plugins.rebuilds, 1);
    EXPECT_EQ (rowsOf (browser, "VST3i"), 1);
}

TEST_F (PluginBrowserTest, TheSoundFolderButtonsStoreTheChosenFolder)
{
    using SoundFolder = UiContext::Plugins::SoundFolder;
    auto& browser = openBrowser();
    const auto folder = fakes.getUserFolder ("Sounds");

    // The cases hold references to the page's buttons, so the same browser has to stay open
    // through the whole loop.
    const struct
    {
        CorvButton& button;
        SoundFolder which;
        const char* title;
    } cases[] = {
        { browser.getSfzFolderButton(), SoundFolder::sfz, "Select a folder where you have your SFZ samplebank files." },
        { browser.getCabinetFolderButton(), SoundFolder::cabinets,
          "Select a folder where you have your Cabinet IR files." },
        { browser.getReverbFolderButton(), SoundFolder::reverbs,
          "Select a folder where you have your Reverb IR files." },
    };

    for (const auto& c : cases)
    {
        fakes.plugins.soundFolders.clear();
        {
            // Without answers the request is cancelled, and no folder may be stored. The block
            // ends this backend before the next ScriptedChooser installs its own.
            ScriptedChooser cancelled ({});
            click (c.button);
            EXPECT_TRUE (fakes.plugins.soundFolders.empty()) << c.title;
        }

        ScriptedChooser chooser (juce::Array<juce::File> { folder });
        click (c.button);
        ASSERT_EQ (chooser.requests.size(), 1u);
        EXPECT_EQ (chooser.requests[0].title, c.title);
        EXPECT_EQ (chooser.requests[0].kind, FileChooserSeam::Kind::folder);
        ASSERT_EQ (fakes.plugins.soundFolders.size(), 1u);
        EXPECT_EQ (fakes.plugins.soundFolders[0].first, c.which);
        EXPECT_EQ (fakes.plugins.soundFolders[0].second, folder.getFullPathName());
    }
}

TEST_F (PluginBrowserTest, TheFolderManagerEditsAndStoresThePluginFoldersAndSaveClosesAfterItsClick)
{
    // The setting is one text with the folders separated by semicolons. It is written before the
    // manager opens, which takes its list from it.
    fakes.settings.setValue ("pluginFolders64", "/usr/lib/vst3;/home/me/lv2");
    auto& browser = openBrowser();
    click (browser.getPluginFoldersButton());
    auto* dialog = window->getDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getBounds().getWidth(), 500);
    EXPECT_EQ (dialog->getBounds().getHeight(), 260);

    auto* manager = dynamic_cast<PluginFolderManager*> (dialog->getContent());
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager->getList().getBounds(), juce::Rectangle<int> (4, 0, 492, 161));
    EXPECT_EQ (manager->getAddButton().getBounds(), juce::Rectangle<int> (4, 165, 100, 26));
    EXPECT_EQ (manager->getRemoveButton().getBounds(), juce::Rectangle<int> (108, 165, 100, 26));
    EXPECT_EQ (manager->getSaveButton().getBounds(), juce::Rectangle<int> (392, 165, 100, 26));
    EXPECT_EQ (manager->getFolders().joinIntoString (";"), "/usr/lib/vst3;/home/me/lv2");
    fixtures::snapshot (*window, "plugin-folder-manager");

    {
        // The second answer repeats the first and must be dropped, while the third differs in case
        // alone and counts as a folder of its own. Three clicks thus add two rows.
        ScriptedChooser chooser (
            { juce::File ("/opt/plugins"), juce::File ("/opt/plugins"), juce::File ("/opt/Plugins") });

        for (int i = 0; i < 3; ++i)
            click (manager->getAddButton());
        EXPECT_EQ (chooser.requests[0].title, "Please select directory...");
    }

    EXPECT_EQ (manager->getFolders().joinIntoString (";"), "/usr/lib/vst3;/home/me/lv2;/opt/plugins;/opt/Plugins");

    manager->getList().selectRow (0);
    click (manager->getRemoveButton());
    EXPECT_EQ (manager->getFolders().joinIntoString (";"), "/home/me/lv2;/opt/plugins;/opt/Plugins");

    // The dialog, which owns the manager and the button, goes after the click has returned.
    juce::Component::SafePointer<PluginFolderManager> watched (manager);
    // Called directly for the same reason as with the page's close button: the click helper would
    // pump the loop, and the dialog would be gone before it could be seen to outlast its click.
    // The safe pointer turns null when the manager is deleted.
    manager->buttonClicked (&manager->getSaveButton());
    EXPECT_NE (watched, nullptr); // not inside its own click
    EXPECT_TRUE (fixtures::pumpMessagesUntil ([&] { return watched == nullptr; }));
    EXPECT_EQ (window->getDialog(), nullptr);
    // Saving writes the rows back in the order they are listed, joined by semicolons, without the
    // removed first folder.
    EXPECT_EQ (fakes.settings.getValue ("pluginFolders64"), "/home/me/lv2;/opt/plugins;/opt/Plugins");
}

TEST_F (PluginBrowserTest, AddFolderOpensInTheFolderLastListedOrInTheHome)
{
    const auto existing = fixtures::makeTemporaryFolder ("pelvanore-listed-");
    const auto earlier = fixtures::makeTemporaryFolder ("pelvanore-listed-");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The search goes backwards through the setting. With two existing folders the later one is
    // used; if the last is missing, the one before it is; a missing and a relative folder both
    // fail to count, which leaves the home folder.
    const struct
    {
        juce::String folders; // the setting
        juce::File start;
    } cases[] = {
        { {}, home },
        { earlier.getFullPathName() + ";" + existing.getFullPathName(), existing },
        { earlier.getFullPathName() + ";/nowhere/any more", earlier },
        { "/nowhere/any more;relative/folder", home },
    };

    auto& browser = openBrowser();

    for (const auto& c : cases)
    {
        // The browser is already open when the setting changes, so the manager has to read it each
        // time its dialog opens.
        fakes.settings.setValue ("pluginFolders64", c.folders);
        click (browser.getPluginFoldersButton());
        auto* manager = window->getDialog() != nullptr
                            ? dynamic_cast<PluginFolderManager*> (window->getDialog()->getContent())
                            : nullptr;
        ASSERT_NE (manager, nullptr) << c.folders;

        // The chooser is cancelled, as the test is about the folder it starts in and not about
        // adding one.
        ScriptedChooser chooser ({});
        click (manager->getAddButton());
        ASSERT_EQ (chooser.requests.size(), 1u);
        EXPECT_EQ (chooser.requests[0].initialLocation, c.start) << c.folders;
        window->closeDialog();
    }

    existing.deleteRecursively();
    earlier.deleteRecursively();
}

TEST_F (PluginBrowserTest, TheFolderListAndTheTableKeepTheirTextsOffTheEdges)
{
    // The first row of the folder list starts its text half a unit inside the list (which lies a
    // sixth of a row from the dialog's edge); a name too long for its column ends a quarter unit
    // before the column's end, and the format beside it starts a quarter unit after.
    fakes.plugins.entries = { entry ("Allpass delay line, cubic spline interpolation with a name far too long", "LV2",
                                     false) };
    fakes.settings.setValue ("pluginFolders64", "/usr/lib/lv2");
    auto& browser = openBrowser();
    const int u = style.unitSize;
    const int quarter = juce::roundToInt (u * 0.25f);

    // The darkest pixels of an area's columns: the first and last column with text (-1: none).
    const auto textColumns = [] (const juce::Image& picture, juce::Rectangle<int> area) {
        int first = -1, last = -1;

        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (picture.getPixelAt (x, y).getBrightness() < 0.6f)
                {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }

        return std::pair<int, int> { first, last };
    };

    auto& table = browser.getPluginTable();
    // Converted to window coordinates, because the pixels are read from a picture of the window.
    const auto tableArea = window->getLocalArea (&table, table.getLocalBounds());
    const int rowTop = tableArea.getY() + table.getHeaderHeight();
    const auto& header = table.getHeader();
    // getColumnPosition takes an index from 0, unlike the ids used for names and widths, so 1 is
    // "Name" and 2 is "Format". With the widths 50 and 250 before them, they start 50 and 300 into
    // the header.
    const int nameStart = tableArea.getX() + header.getColumnPosition (1).getX();
    const int formatStart = tableArea.getX() + header.getColumnPosition (2).getX();
    const int formatEnd = tableArea.getX() + header.getColumnPosition (2).getRight();

    const auto picture = fixtures::snapshot (*window, "plugin-browser-long-name");
    const auto [nameFirst, nameLast] =
        textColumns (picture, { nameStart, rowTop, formatStart - nameStart, table.getRowHeight() });
    const auto [formatFirst, formatLast] =
        textColumns (picture, { formatStart, rowTop, formatEnd - formatStart, table.getRowHeight() });
    // A -1 would mean that no text was drawn, and the comparisons below would then say nothing
    // about the insets.
    ASSERT_GE (nameFirst, 0);
    ASSERT_GE (formatFirst, 0);
    EXPECT_GE (nameFirst, nameStart + quarter - 1);
    // The limits allow one pixel for rounding. If the quarter unit were 6 and the format column
    // began at 558, the last dark column of the name could be at most 552.
    EXPECT_LT (nameLast, formatStart - quarter + 1) << "the name ends before its column does";
    EXPECT_GE (formatFirst, formatStart + quarter - 1);
    (void) formatLast;

    click (browser.getPluginFoldersButton());
    auto* manager = dynamic_cast<PluginFolderManager*> (window->getDialog()->getContent());
    ASSERT_NE (manager, nullptr);
    auto& list = manager->getList();
    const auto listArea = window->getLocalArea (&list, list.getLocalBounds());
    const auto dialog = fixtures::snapshot (*window, "plugin-folder-manager-inset");
    // The area is one row high, so that the text of the first folder alone is measured.
    const auto [folderFirst, folderLast] =
        textColumns (dialog, { listArea.getX(), listArea.getY(), listArea.getWidth(), list.getRowHeight() });
    ASSERT_GE (folderFirst, 0);
    EXPECT_GE (folderFirst, listArea.getX() + u / 2 - 1);
    (void) folderLast;
}

TEST_F (PluginBrowserTest, HelpWalksTheCategoriesTheListAndTheOptions)
{
    auto& browser = openBrowser();
    EXPECT_TRUE (browser.hasHelp());
    // The test owns the component returned by showHelp and deletes it through this pointer at the
    // end.
    std::unique_ptr<HelpComponent> help (browser.showHelp (0));
    ASSERT_NE (help, nullptr);

    const auto* areas = browser.getHelpAreas();
    ASSERT_NE (areas, nullptr);
    // In the window's coordinates: the page starts 4 pixels down.
    EXPECT_EQ (areas->at (76), juce::Rectangle<int> (4, 88, 250, 580));
    EXPECT_EQ (areas->at (77), juce::Rectangle<int> (258, 88, 738, 580));
    // This one area spans the whole row of eight buttons, from the first at 4 to the end of the
    // last at 988, which makes it 984 wide.
    EXPECT_EQ (areas->at (78), juce::Rectangle<int> (4, 53, 984, 26));
}
