// The updates page on a main window of fakes against the loopback server: its layout, lines and
// bar; that only the footer's button opens it (never a tick); the login without a ticket, the
// ticket check that clicks "Download" itself, the package saved into the downloads folder (or
// "Updates"), and each failure with its box; a link placed at the package's name is replaced,
// never written through.

#include "ui/main/UpdatesMode.h"

#include "support/BankArchives.h"
#include "support/MessagePump.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/CorvLoginComponent.h"
#include "ui/main/FooterComponent.h"
#include "ui/main/UpdateWindowFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* ticket = "abcdef123456";
// This is the name built from version 1.3.0, the default of `announce()`. The two have to change
// together, as one test compares the window's own choice of name with it.
constexpr const char* packageName = "Dunmerro-1.3.0-Linux.zip";

using fixtures::contentOf;
} // namespace

// Most tests build a message with `announce()`, show the page with `showPage()` and run its
// request with `download()`, then read the boxes, the page's parts and the files on disk. The
// window has no update check of its own, so tests of the footer put messages into its list by
// hand. Clicks and replies travel through the message queue and the client's timer, which the
// helpers drive.
class UpdatesModeTest : public fixtures::UpdateWindowFixture
{
protected:
    void SetUp() override
    {
        window = makeWindow (nullptr);
        downloadsFolder = fakes.getUserFolder ("Home/Downloads");
        // Kept apart from `downloadsFolder`, so that a test can make the page's finder answer
        // something else and still look into the real folder.
        pageDownloads = downloadsFolder;
    }

    /** Clears the boxes, so that the window takes a new page. */
    void closeBoxes()
    {
        // The tick comes first because a pending box is not open yet and could not be closed. Once
        // it is shown, the loop closes it with the others.
        window->heartbeat();

        while (window->getDialog() != nullptr || window->getMessageBox() != nullptr)
            window->closeDialog();
    }

    /** Clicks Download and runs the page's request (and a hello the login then sends). The
        click must reach the server; its reply may already have been handled by then (the
        client's reply timer runs among the queued messages). */
    void download (UpdatesMode& page)
    {
        // The server's count runs on over all cases of a test, so the wait is for one request more
        // than before the click.
        const auto requestsBefore = server.getRequestCount();
        // `triggerClick()` only posts the click, so the queue has to be run before the page
        // reacts.
        page.getDownloadButton().triggerClick();
        fixtures::deliverQueuedMessages();
        ASSERT_TRUE (server.waitForRequests (requestsBefore + 1, endWaitMs)) << "the click sent no request";

        // Two rounds suffice: an unknown ticket's reply opens the login, which sends its hello.
        // `finishRequest()` returns false when a reply has started the next request, so its result
        // is not checked here and the client's idle state is checked after the loop.
        for (int requests = 0; requests < 2 && ! page.getClient().isIdle(); ++requests)
            finishRequest (page.getClient()); // a reply that sent the next request (a login's hello)

        ASSERT_TRUE (page.getClient().isIdle());
    }

    juce::ReferenceCountedObjectPtr<UpdateCheckerNewVersionMessage>
    announce (const juce::StringArray& news = { "Faster", "Clearer" }, const juce::String& version = "1.3.0")
    {
        // The message takes the server's host without the scheme, that is, what follows the first
        // "//".
        const auto host = server.getBaseUrl().fromFirstOccurrenceOf ("//", false, false);
        return new UpdateCheckerNewVersionMessage (host, version, news);
    }

    /** The page for the message, shown by the window; its downloads folder is downloadsFolder. */
    UpdatesMode& showPage (const UpdateCheckerNewVersionMessage& message)
    {
        // The finder reads `pageDownloads` when the page asks for the folder, not when the page is
        // made.
        auto page = std::make_unique<UpdatesMode> (*window, message, packageName, [this] { return pageDownloads; });
        // The reference is taken before the page is moved into the window, which owns it from then
        // on. It is valid only while the window keeps the page.
        auto& shown = *page;
        window->showPage (std::move (page), false);
        return shown;
    }

    // Gives an empty string when no box waits, so the tables can write "" for "none".
    juce::String pendingBoxTitle() const
    {
        const auto* box = window->getPendingMessageBox();
        return box == nullptr ? juce::String() : box->getTitle()->getText();
    }

    juce::String dialogTitle() const
    {
        const auto* dialog = window->getDialog();
        return dialog == nullptr ? juce::String() : dialog->getTitle()->getText();
    }

    // Counts whole lines that equal the text. The tests use it for ">>", logged when recognition
    // stops, and "<<", logged when it resumes.
    int countLogLines (const juce::String& line) const
    {
        return (int) std::count (fakes.session.log.begin(), fakes.session.log.end(), line);
    }

    // As a member of the derived class the window is destroyed before the fixture's server,
    // downloads and runs, which it uses.
    std::unique_ptr<MainComponent> window;
    juce::File downloadsFolder;
    juce::File pageDownloads; // what the page's folder finder answers
};

TEST_F (UpdatesModeTest, LaysItsPartsOnTheUnitGridAndDrawsItsTwoLines)
{
    const auto message = announce();
    auto& page = showPage (*message);
    // The page is 4 lower than the window's top, so 663 of the window's 667 rows are left to it.
    ASSERT_EQ (page.getBounds(), juce::Rectangle<int> (0, 4, 1000, 663));
    ASSERT_EQ (style.unitSize, 26);

    // The bounds are multiples of the unit of 26: 364 is 14 units, 403 is 15.5 and 507 is 19.5.
    // "Download", the bar and "Ready To Install" share one place, so at any time their visibility
    // decides which of them is seen.
    const struct
    {
        const char* name;
        juce::Component& part;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { "news line 0", page.getNewsLine (0), { 0, 52, 1000, 104 } },
        { "news line 1", page.getNewsLine (1), { 0, 156, 1000, 104 } },
        { "New Version", page.getNewVersionLabel(), { 50, 364, 400, 39 } },
        { "new logo", page.getNewVersionLogo(), { 50, 403, 400, 52 } },
        { "Your Current Version", page.getCurrentVersionLabel(), { 550, 364, 400, 39 } },
        { "current logo", page.getCurrentVersionLogo(), { 550, 403, 400, 52 } },
        { "Get it Now", page.getGetItNowLabel(), { 78, 507, 1000, 26 } },
        { "Download", page.getDownloadButton(), { 278, 507, 130, 26 } },
        { "bar", page.getProgressBar(), { 278, 507, 130, 26 } },
        { "Ready To Install", page.getReadyLabel(), { 278, 507, 130, 26 } },
        { "Stay with the old version", page.getStayLabel(), { 578, 507, 520, 26 } },
        { "Continue", page.getContinueButton(), { 778, 507, 130, 26 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.part.getBounds(), c.bounds) << c.name;

    EXPECT_EQ (page.getName(), "Updates");
    EXPECT_EQ (page.getNumNewsLines(), 2);
    EXPECT_EQ (page.getNewsLine (1).getText(), "Clearer");
    EXPECT_EQ (page.getNewsLine (0).getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (page.getNewVersionLogo().getVersionText(), "1.3.0");
    EXPECT_EQ (page.getCurrentVersionLogo().getVersionText(), "1.2.1");
    EXPECT_EQ (page.getDownloadButton().getTooltip(), "Download the new Dunmerro package");
    EXPECT_TRUE (page.getDownloadButton().isVisible());
    EXPECT_FALSE (page.getReadyLabel().isVisible());
    EXPECT_FALSE (page.getProgressBar().isVisible());
    EXPECT_TRUE (page.getContinueButton().isEnabled());

    const auto picture = fixtures::snapshotOn (page, juce::Colours::black, "updates-page");
    const juce::Colour line { 0xff555555 };
    // The line across is at 13 x 26 = 338. The one down the middle starts just below it and is
    // broken from 499 to 539, around the row of buttons at 507 to 532, then runs to the page's end
    // at 663.
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 338, 1000, 1 }, line)) << "across at 13 units";
    EXPECT_TRUE (fixtures::areaIs (picture, { 500, 339, 1, 160 }, line)) << "down the middle";
    EXPECT_TRUE (fixtures::areaIs (picture, { 500, 540, 1, 123 }, line));
    // The row above and the column to the left hold none of the colour, so each line starts
    // exactly where it is expected.
    EXPECT_EQ (fixtures::countPixels (picture, { 0, 337, 1000, 1 }, line), 0);
    EXPECT_EQ (fixtures::countPixels (picture, { 499, 339, 1, 300 }, line), 0);
    EXPECT_EQ (fixtures::countPixels (picture, { 500, 0, 1, 338 }, line), 0) << "nothing above the line";
}

TEST_F (UpdatesModeTest, TheBarMovesInStepsOfAtLeastAOneTwentieth)
{
    MCProgressBar bar;
    bar.setSize (130, 26);

    // From 0.10 a report of 0.12 is less than 0.05 further and leaves the bar alone, while 0.16
    // moves it, to 0.16 x 130 = 20.8, rounded to 21 pixels. A negative report and NaN keep what is
    // shown, and 2.0 is held to 1.0. The steps build on each other, so their order matters.
    const struct
    {
        float report, shown;
        int filled;
    } steps[] = { { 0.10f, 0.10f, 13 }, { 0.12f, 0.10f, 13 }, { 0.16f, 0.16f, 21 },
                  { -1.0f, 0.16f, 21 }, { 2.0f, 1.0f, 130 },  { std::nanf (""), 1.0f, 130 } };

    for (const auto& s : steps)
    {
        bar.showProgress (s.report);
        EXPECT_FLOAT_EQ (bar.getProgress(), s.shown) << s.report;
        EXPECT_EQ (bar.getFilledWidth(), s.filled) << s.report;
    }

    // The table leaves the bar full. It goes back to 0 first, then to 0.16, for the 21 filled
    // pixels the picture is checked for.
    bar.showProgress (0.0f);
    bar.showProgress (0.16f);
    const auto picture = fixtures::snapshotOn (bar, juce::Colours::black, "updates-progress-bar");
    const juce::Colour grey { 0xff808080 };
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 21, 26 }, grey)) << "filled from the left";
    EXPECT_TRUE (fixtures::areaIs (picture, { 21, 0, 109, 1 }, grey)) << "the outline's top";
    EXPECT_TRUE (fixtures::areaIs (picture, { 129, 0, 1, 26 }, grey)) << "the outline's right";
    // The area checked starts one pixel past the fill and stays clear of the outline.
    EXPECT_TRUE (fixtures::areaIs (picture, { 22, 2, 106, 22 }, juce::Colours::black)) << "empty past the fill";
}

TEST_F (UpdatesModeTest, OnlyTheFootersButtonOpensThePageAndRecognitionRunsUntilThen)
{
    // The message without news comes first and the new version after it, so the button's text has
    // to come from more than the first entry.
    window->getUpdateMessages().push_back (new UpdateCheckerLatestMessage());
    window->getUpdateMessages().push_back (announce().get());

    for (int tick = 0; tick < 100; ++tick)
        window->heartbeat();

    auto* panel = dynamic_cast<AdvancedControlComponent*> (window->getPage());
    ASSERT_NE (panel, nullptr) << "the ticks opened another page";
    EXPECT_EQ (countLogLines (">>"), 0) << "recognition was stopped";

    auto& footer = dynamic_cast<FooterComponent&> (*panel->getSection (PanelSection::footer));
    ASSERT_EQ (footer.getUpdateButton().getButtonText(), "Update available!");
    footer.getUpdateButton().triggerClick();
    fixtures::deliverQueuedMessages();

    auto* page = dynamic_cast<UpdatesMode*> (window->getPage());
    ASSERT_NE (page, nullptr);
    // Here the window makes the page, not `showPage()`, so this name was derived from the
    // message's version.
    EXPECT_EQ (page->getPackageFileName(), packageName);
    EXPECT_EQ (countLogLines (">>"), 1);
    EXPECT_EQ (countLogLines ("<<"), 0);

    for (int tick = 0; tick < 10; ++tick)
        window->heartbeat();

    ASSERT_EQ (window->getPage(), page) << "the page stays until the user leaves it";
    page->getContinueButton().triggerClick();
    fixtures::deliverQueuedMessages();
    // Closing the page leaves the window without one, and recognition resumes at that moment. The
    // control panel comes back only with the next tick.
    EXPECT_EQ (window->getPage(), nullptr);
    EXPECT_EQ (countLogLines ("<<"), 1);

    window->heartbeat();
    EXPECT_NE (dynamic_cast<AdvancedControlComponent*> (window->getPage()), nullptr) << "the panel returns";
}

TEST_F (UpdatesModeTest, WithoutANewVersionTheButtonOpensTheMakersDownloadPage)
{
    // Records the web pages the program asks to open, so the address can be checked, and can be
    // told to fail for the last part of the test.
    fixtures::LaunchRecorder launches;
    window->getUpdateMessages().push_back (new UpdateCheckerLatestMessage());
    window->setUpdateCheckFailed (true);
    // The button's text is read after a tick, which is when the new message and the failed check
    // reach the footer.
    window->heartbeat();
    auto* panel = dynamic_cast<AdvancedControlComponent*> (window->getPage());
    ASSERT_NE (panel, nullptr);

    auto& button = dynamic_cast<FooterComponent&> (*panel->getSection (PanelSection::footer)).getUpdateButton();
    ASSERT_EQ (button.getButtonText(), "Check for update");
    button.triggerClick();
    fixtures::deliverQueuedMessages();

    EXPECT_EQ (launches.webPages, juce::StringArray ("https://www.pelvanore.com/download"));
    // The control panel stays and recognition is not stopped, because the page is opened outside
    // the window.
    EXPECT_EQ (window->getPage(), panel);
    EXPECT_EQ (countLogLines (">>"), 0);
    EXPECT_EQ (window->getPendingMessageBox(), nullptr);

    // Without a browser to open it (no network, as the failed check says, and nothing that opens
    // pages): the user is told.
    launches.failing = true;
    button.triggerClick();
    fixtures::deliverQueuedMessages();
    ASSERT_NE (window->getPendingMessageBox(), nullptr);
    EXPECT_EQ (window->getPendingMessageBox()->getTitle()->getText(), "Error");
    EXPECT_EQ (window->getPendingMessageBox()->getMessageText(),
               "The web page www.pelvanore.com/download could not be opened.");
}

TEST_F (UpdatesModeTest, NamesThePackageOnlyFromAVersionOfTheSafeForm)
{
    // Accepted are three numbers joined by dots with an optional beta part, and a space before
    // "beta" becomes a hyphen in the file name. The whole text has to fit, so a trailing space or
    // line break is refused like a path. 200 is accepted as a number and 1234 is not, which bounds
    // the digits.
    const struct
    {
        const char* version;
        const char* fileName; // empty: no page
    } cases[] = {
        { "1.3.0", "Dunmerro-1.3.0-Linux.zip" },
        { "10.200.3 beta2", "Dunmerro-10.200.3-beta2-Linux.zip" },
        { "1.3.0beta", "Dunmerro-1.3.0beta-Linux.zip" },
        { "1.3.0beta123", "Dunmerro-1.3.0beta123-Linux.zip" },
        { "1.3.0beta1234", "" }, // the beta number's length is bounded
        { "9/../x", "" },
        { "1.3.0/../../x", "" },
        { "1.3", "" },
        { "1234.0.0", "" },
        { "1.3.0 ", "" },
        { "1.3.0\n", "" },
        { "1.3.0-rc1", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        // The former case's message has to go first, or a refused version could still find an
        // accepted one in the list.
        window->getUpdateMessages().clear();
        window->getUpdateMessages().push_back (announce ({}, c.version).get());
        window->heartbeat();
        window->showUpdates (false);

        auto* page = dynamic_cast<UpdatesMode*> (window->getPage());

        if (juce::String (c.fileName).isEmpty())
        {
            // The cast gives null because whatever page the window has is not an updates page.
            EXPECT_EQ (page, nullptr);
        }
        else
        {
            ASSERT_NE (page, nullptr);
            EXPECT_EQ (page->getPackageFileName(), c.fileName);
            // The page is closed before the next case, where a refused version must find no
            // updates page.
            window->closePage (*page);
        }
    }

    // Four of the versions open a page and each is closed again. The nine refused ones must not
    // have stopped recognition at all.
    EXPECT_EQ (countLogLines (">>"), 4);
    EXPECT_EQ (countLogLines ("<<"), 4);
}

TEST_F (UpdatesModeTest, WithoutATicketDownloadOpensTheLoginAndAGoodTicketCheckClicksItItself)
{
    server.addTicket (ticket);
    // The file is stored without the ticket in its path. The request adds it, as the path checked
    // further down shows.
    server.setUserFile (std::string ("app/") + packageName, contentOf (fixtures::bankArchive ("Strings.zip")));
    const auto message = announce();
    auto& page = showPage (*message);

    page.getDownloadButton().triggerClick();
    fixtures::deliverQueuedMessages();
    EXPECT_EQ (dialogTitle(), "Authenticate");
    // The login sends its hello on opening, and the server's key comes from the reply.
    ASSERT_TRUE (finishRequest (page.getClient())) << "the login's hello";
    EXPECT_TRUE (page.getClient().hasServerKey());

    // The login's ticket check: an unknown ticket is said to be so.
    page.getClient().setTicket ("zzzzzz999999");
    ASSERT_TRUE (page.getClient().requestUserFile ("hello"));
    ASSERT_TRUE (finishRequest (page.getClient()));
    EXPECT_EQ (pendingBoxTitle(), "Invalid ticket");
    EXPECT_TRUE (page.getClient().isIdle());

    // A known one, answered 200: the page asks for the package with that ticket.
    page.getClient().setTicket (ticket);
    ASSERT_TRUE (page.getClient().requestUserFile ("hello"));
    ASSERT_TRUE (finishRequest (page.getClient()));
    // The reply to the ticket check only posts the click on "Download", so the queue has to run
    // before the next request exists.
    fixtures::deliverQueuedMessages();

    ASSERT_FALSE (page.getClient().isIdle()) << "Download was not clicked";
    // While the package is on its way the bar takes the button's place, and the page cannot be
    // left until the request has ended.
    EXPECT_TRUE (page.getProgressBar().isVisible());
    EXPECT_FALSE (page.getDownloadButton().isVisible());
    EXPECT_FALSE (page.getContinueButton().isEnabled());
    ASSERT_TRUE (finishRequest (page.getClient()));

    const auto requests = server.getRequests();
    // The four are the hello, the refused check, the accepted check and the package, so index 3 is
    // the last one.
    ASSERT_EQ (requests.size(), 4u);
    EXPECT_EQ (requests[3].path, std::string ("/user/") + ticket + "/app/" + packageName);
    EXPECT_EQ (contentOf (downloadsFolder.getChildFile (packageName)),
               contentOf (fixtures::bankArchive ("Strings.zip")));
    EXPECT_TRUE (page.getReadyLabel().isVisible());
    EXPECT_TRUE (page.getContinueButton().isEnabled());

    // Closing the window with the login open leaves nothing that points at the page's client.
    window.reset();
}

TEST_F (UpdatesModeTest, SavesThePackageOrShowsTheBoxOfEachFailure)
{
    const auto archive = contentOf (fixtures::bankArchive ("Strings.zip"));
    const std::string html = "<html><body>Not found</body></html>";
    // Where a package goes when the downloads folder cannot take it.
    const auto updates = fakes.userFolders.getChildFile ("Updates");
    server.addTicket (ticket);

    enum class Downloads
    {
        writable,
        refusing, // read-only, and the package's name taken by a folder (which stops root too)
        none,
    };

    enum class SavedIn
    {
        downloads,
        updates,
        nowhere,
    };

    // `box` is the notice still pending after the request and `dialog` the one already open, so an
    // unknown ticket has only the login and the other failures only a notice. A package saved into
    // "Updates" has a notice as well, while one saved into the downloads folder has none.
    const struct
    {
        const char* name;
        bool ticketKnown, busy, htmlBody;
        Downloads downloads;
        const char* box;    // the info box waiting, "" for none
        const char* dialog; // the dialog open afterwards, "" for none
        SavedIn savedIn;
    } cases[] = {
        { "saved", true, false, false, Downloads::writable, "", "", SavedIn::downloads },
        { "unknown ticket", false, false, false, Downloads::writable, "", "Authenticate", SavedIn::nowhere },
        { "busy", true, true, false, Downloads::writable, "Server is busy", "", SavedIn::nowhere },
        { "an error page", true, false, true, Downloads::writable, "Broken download", "", SavedIn::nowhere },
        { "refusing downloads folder", true, false, false, Downloads::refusing, "Update was downloaded", "",
          SavedIn::updates },
        { "no downloads folder", true, false, false, Downloads::none, "Update was downloaded", "", SavedIn::updates },
    };

    const auto message = announce();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        closeBoxes();
        updates.deleteRecursively();
        ::chmod (downloadsFolder.getFullPathName().toRawUTF8(), 0755);
        // The refusing case leaves the folder read-only, and its entries can be removed only with
        // write permission, so the permission is given back before the folder is emptied and made
        // anew.
        downloadsFolder.deleteRecursively();
        downloadsFolder.createDirectory();

        if (c.downloads == Downloads::refusing)
        {
            // The package's name becomes a folder with a file in it. This has to happen before the
            // folder is made read-only.
            ASSERT_TRUE (downloadsFolder.getChildFile (packageName).getChildFile ("taken").create());
            ::chmod (downloadsFolder.getFullPathName().toRawUTF8(), 0555);
        }

        pageDownloads = c.downloads == Downloads::none ? juce::File() : downloadsFolder;
        // The ticket is stored before the page is made, so that the page's request goes out with
        // it.
        fakes.settings.setValue ("serverslot", c.ticketKnown ? ticket : "zzzzzz999999");
        server.setBusy (c.busy);
        server.setUserFile (std::string ("app/") + packageName, c.htmlBody ? html : archive);

        auto& page = showPage (*message);
        // A box left open would keep the window from taking the new page, which is why the boxes
        // are closed at the start of each case.
        ASSERT_EQ (window->getPage(), &page);
        download (page);

        EXPECT_EQ (pendingBoxTitle(), c.box);
        EXPECT_EQ (dialogTitle(), c.dialog);
        EXPECT_TRUE (page.getContinueButton().isEnabled()) << "the user can always leave";
        EXPECT_FALSE (page.getProgressBar().isVisible());

        const auto inDownloads = downloadsFolder.getChildFile (packageName);
        const auto inUpdates = updates.getChildFile (packageName);
        // `existsAsFile()` is false for a folder, so in the refusing case the folder that took the
        // package's name does not count as a saved package.
        EXPECT_EQ (inDownloads.existsAsFile(), c.savedIn == SavedIn::downloads);
        EXPECT_EQ (inUpdates.existsAsFile(), c.savedIn == SavedIn::updates);
        // Exactly one of the two is visible: "Ready To Install" after a save, or "Download" again
        // for another try.
        EXPECT_EQ (page.getReadyLabel().isVisible(), c.savedIn != SavedIn::nowhere);
        EXPECT_EQ (page.getDownloadButton().isVisible(), c.savedIn == SavedIn::nowhere);

        if (c.savedIn != SavedIn::nowhere)
        {
            EXPECT_EQ (page.getSavedFile(), c.savedIn == SavedIn::downloads ? inDownloads : inUpdates);
            EXPECT_EQ (contentOf (page.getSavedFile()), archive);
        }

        if (c.downloads == Downloads::refusing)
            EXPECT_TRUE (inDownloads.getChildFile ("taken").existsAsFile()) << "what was there stays";
    }

    ::chmod (downloadsFolder.getFullPathName().toRawUTF8(), 0755);
    server.setBusy (false);
    const auto saved = fixtures::snapshotOn (*window, juce::Colours::black, "updates-page-saved");
    EXPECT_GT (saved.getWidth(), 0);
}

TEST_F (UpdatesModeTest, ALinkAtThePackagesNameIsReplacedAndNeverWrittenThrough)
{
    const auto archive = contentOf (fixtures::bankArchive ("Strings.zip"));
    server.addTicket (ticket);
    server.setUserFile (std::string ("app/") + packageName, archive);
    fakes.settings.setValue ("serverslot", ticket);

    const auto elsewhere = fakes.getUserFolder ("Elsewhere");
    const auto precious = elsewhere.getChildFile ("precious.txt");
    const auto link = downloadsFolder.getChildFile (packageName);

    // A link to a file or to nothing gives way to the package. A link to a folder stays, and the
    // package goes into "Updates".
    const struct
    {
        const char* name;
        juce::File target;
        bool savedInDownloads; // else in "Updates", the link left as it was
    } cases[] = {
        { "a link to a file", precious, true },
        { "a link to a folder", elsewhere, false },
        { "a dangling link", elsewhere.getChildFile ("missing.zip"), true },
    };

    const auto message = announce();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        closeBoxes();
        // Written again for each case, so the check after the download does not depend on the case
        // before.
        ASSERT_TRUE (precious.replaceWithText ("keep me"));
        // Removes the link or the package left by the case before, since `symlink()` fails when
        // the name is taken.
        link.deleteFile();
        ASSERT_EQ (::symlink (c.target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        auto& page = showPage (*message);
        download (page);

        EXPECT_EQ (precious.loadFileAsString(), "keep me");
        // A write through the dangling link would have created its target, and one through the
        // folder's link would have put the package inside that folder.
        EXPECT_FALSE (elsewhere.getChildFile ("missing.zip").exists());
        EXPECT_FALSE (elsewhere.getChildFile (packageName).exists());
        EXPECT_EQ (link.isSymbolicLink(), ! c.savedInDownloads);
        // Compares the folder of the file the page names, because "Updates" can still hold the
        // package of an earlier case.
        EXPECT_EQ (page.getSavedFile().getParentDirectory() == downloadsFolder, c.savedInDownloads);
        EXPECT_FALSE (page.getSavedFile().isSymbolicLink());
        EXPECT_EQ (contentOf (page.getSavedFile()), archive);
        EXPECT_TRUE (page.getReadyLabel().isVisible());
    }
}

TEST_F (UpdatesModeTest, AFailedHelloRenewOrReplyEndsInItsBoxAndTheUserCanLeave)
{
    enum class Step
    {
        package, // "Download" with a ticket
        hello,   // the login's hello
        renew,   // the login's e-mail step
    };

    // Each case spoils one thing and leaves the rest working: the reply itself, the server's key,
    // or the answer to the e-mail, where 1 byte is a refusal. The box can then come only from that
    // step.
    const struct
    {
        const char* name;
        Step step;
        fixtures::LoopbackServer::HelloReply hello;
        int renewBytes;
        const char* box;
    } cases[] = {
        { "no reply", Step::package, fixtures::LoopbackServer::HelloReply::validKey, 3, "Connection Error" },
        { "a bad server key", Step::hello, fixtures::LoopbackServer::HelloReply::shortKey, 3,
          "Server connection error." },
        { "a refused address", Step::renew, fixtures::LoopbackServer::HelloReply::validKey, 1, "Login failed" },
    };

    server.addTicket (ticket);
    const auto message = announce();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        closeBoxes();
        server.setHelloReply (c.hello);
        server.setRenewReplyBytes (c.renewBytes);
        // Only the package step gets a closed connection. The other two need a server that
        // answers, as they fail on what the answer holds.
        server.setBehaviour (c.step == Step::package ? fixtures::LoopbackServer::Behaviour::closeWithoutReply
                                                     : fixtures::LoopbackServer::Behaviour::answer);
        // Only the package step has a ticket. Without one the click opens the login, which the
        // other two steps need.
        fakes.settings.setValue ("serverslot", c.step == Step::package ? ticket : "");

        auto& page = showPage (*message);
        // For the first two cases the failure has happened when this returns. For the third it has
        // only brought the login through its hello.
        download (page);

        if (c.step == Step::renew)
        {
            // The login has to be open still, as the e-mail step follows a hello that went well.
            ASSERT_EQ (dialogTitle(), "Authenticate");
            ASSERT_EQ (page.getClient().sendRenew ("player@example.com"), TarvexClient::RenewStart::sent);
            ASSERT_TRUE (finishRequest (page.getClient()));
        }

        EXPECT_EQ (pendingBoxTitle(), c.box);
        // A refused address leaves the login open, so the user can enter another one.
        EXPECT_EQ (dialogTitle(), c.step == Step::renew ? "Authenticate" : "") << "a failed hello closes the login";
        EXPECT_TRUE (page.getContinueButton().isEnabled());
        EXPECT_TRUE (page.getDownloadButton().isVisible());
        EXPECT_FALSE (page.getProgressBar().isVisible());
    }

    server.setBehaviour (fixtures::LoopbackServer::Behaviour::answer);
}
