// The sound-bank download row on a main window of fakes against the loopback server: its layout
// and colours, a bank that downloads and installs ("You got it!", the bank in "SampleBanks", the
// module lists rebuilt, the archive gone from "Temp", nothing removed through a "Temp" that is a
// link), the statuses and bodies that fail with their boxes, hostile and damaged archives that
// harm no installed bank and whose boxes and log lines say what was refused, a full disk, and a
// button that sends one request at a time.

#include "ui/main/DownloadComponent.h"

#include "support/BankArchives.h"
#include "support/ShortWrites.h"
#include "ui/main/UpdateWindowFixture.h"

#include <gtest/gtest.h>

namespace
{
using fixtures::contentOf;

// The folder and its two files, in the order listTree() gives them. Tests compare it whole, so a
// file left over, missing or half installed shows up.
const juce::StringArray installedStrings { "Strings", "Strings/Strings.sfz", "Strings/tone.wav" };
} // namespace

class DownloadComponentTest : public fixtures::UpdateWindowFixture
{
protected:
    // No thread, so no update check runs and the requests the server counts are the downloads
    // alone.
    void SetUp() override { window = makeWindow (nullptr); }

    // The name gives the button its text and the tail ends the address; they are separate so that
    // a test can vary one and keep the other.
    SampleBankRecord bankAt (const juce::String& name, const juce::String& tail) const
    {
        SampleBankRecord record;
        record.name = name;
        record.download = server.getBankUrl (tail.toStdString());
        return record;
    }

    // The size matters to the layout test: a height of 39 divides into thirds of 13. The row keeps
    // working on the fixture's window, so it must not outlive it.
    std::unique_ptr<DownloadComponent> makeRow (const SampleBankRecord& bank)
    {
        auto row = std::make_unique<DownloadComponent> (*window, bank);
        row->setSize (300, 39);
        return row;
    }

    /** Serves the archive under the tail, clicks the row and runs the reply. */
    void download (DownloadComponent& row, const std::string& tail, const std::string& body)
    {
        // The archive has to be in place before the click, which sends the request.
        server.setBank (tail, body);
        row.buttonClicked (&row.getButton());
        ASSERT_TRUE (finishRequest (row.getClient()));
    }

    // An empty string stands for no box, so comparing with "" checks that nothing is waiting to be
    // shown.
    juce::String pendingBoxTitle() const
    {
        const auto* box = window->getPendingMessageBox();
        return box == nullptr ? juce::String() : box->getTitle()->getText();
    }

    juce::File banks() const { return fakes.getUserFolder ("SampleBanks"); }
    juce::File temp() const { return fakes.getUserFolder ("Temp"); }

    std::unique_ptr<MainComponent> window;
};

TEST_F (DownloadComponentTest, LaysTheButtonOverTheRowAndTheMeterOverItsMiddleThird)
{
    auto row = makeRow (bankAt ("Strings", "Strings.zip"));
    auto& button = row->getButton();

    EXPECT_EQ (button.getButtonText(), "Download Strings");
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (0, 0, 300, 39));
    // 39 / 3 = 13, so the meter covers y 13 to 26, over the full width.
    EXPECT_EQ (row->getMeter().getBounds(), juce::Rectangle<int> (0, 13, 300, 13));
    EXPECT_TRUE (button.isVisible());
    EXPECT_FALSE (row->getMeter().isVisible());
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffee8434));
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), juce::Colour (0xffa7643c));

    const auto ready = fixtures::snapshot (*row, "download-row-ready");
    EXPECT_TRUE (fixtures::areaIs (ready, { 8, 6, 20, 8 }, juce::Colour (0xffee8434)));

    // Progress hides the button and shows the bar in palette colour 9.
    row->progress (0.5f);
    EXPECT_FALSE (button.isVisible());
    EXPECT_TRUE (row->getMeter().isVisible());
    EXPECT_FLOAT_EQ (row->getMeter().getLevel (0), 0.5f);
    const auto downloading = fixtures::snapshot (*row, "download-row-progress");
    // The bar's bounds are relative to the meter but the picture is of the whole row, so they are
    // moved down by the meter's y of 13.
    const auto bar = row->getMeter().getBarBounds (0).translated (0, 13);
    ASSERT_FALSE (bar.isEmpty());
    // The bar is narrowed by 2 on each side to keep its edges out of the count; one pixel of the
    // palette colour is enough.
    EXPECT_GT (fixtures::countPixels (downloading, bar.reduced (2), style.palette[9]), 0);
    // At 0.5 the bar should end near x 150 of 300. This area spans x 200 to 290 and lies inside
    // the meter's height, so any bar colour here means it is drawn too long.
    EXPECT_EQ (fixtures::countPixels (downloading, { 200, 16, 90, 7 }, style.palette[9]), 0) << "past half";
}

TEST_F (DownloadComponentTest, InstallsABankAndListsItAtOnce)
{
    const struct
    {
        // Used both for the address and for what the server offers. An ending in capitals must
        // lead to the same folder and files as one in small letters.
        const char* tail;
        const char* archiveName;
    } cases[] = { { "Strings.zip", "Strings.zip" }, { "Strings.ZIP", "Strings.ZIP" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tail);
        // Removes what the pass before installed; otherwise the second pass would find the right
        // tree even if it had installed nothing.
        banks().deleteRecursively();
        auto row = makeRow (bankAt ("Strings", c.tail));
        download (*row, c.tail, contentOf (fixtures::bankArchive ("Strings.zip")));

        EXPECT_EQ (row->getButton().getButtonText(), "You got it!");
        EXPECT_FALSE (row->getButton().isEnabled());
        EXPECT_TRUE (row->getButton().isVisible());
        EXPECT_EQ (fixtures::listTree (banks()), installedStrings);
        EXPECT_TRUE (fixtures::listTree (temp()).isEmpty()) << "the archive goes once it is installed";
        EXPECT_EQ (pendingBoxTitle(), "");
    }

    // One install is reported for each of the two passes.
    EXPECT_EQ (downloads.installs, 2);
    EXPECT_EQ (server.getRequestCount(), 2u);
    // A bank is asked for by POST, with the path saying which one and the body left empty.
    EXPECT_EQ (server.getRequests()[0].method, "POST");
    EXPECT_EQ (server.getRequests()[0].path, "/banks/Strings.zip");
    EXPECT_TRUE (server.getRequests()[0].body.empty());
}

TEST_F (DownloadComponentTest, InstallsThroughATempThatIsALinkAndRemovesNothingOfWhatLiesThere)
{
    const auto photos = fakes.userFolders.getChildFile ("Pictures");
    // Has exactly the name of the archive to be downloaded, so overwriting it or clearing it away
    // afterwards would both be noticed.
    const auto usersOwn = photos.getChildFile ("Strings.zip");
    ASSERT_TRUE (photos.createDirectory());
    ASSERT_TRUE (usersOwn.replaceWithText ("the user's own file"));
    // Makes "Temp" a link that leads to the pictures folder. With false an existing "Temp" is not
    // replaced, so the call fails if one is already there.
    ASSERT_TRUE (photos.createSymbolicLink (fakes.userFolders.getChildFile ("Temp"), false));

    auto row = makeRow (bankAt ("Strings", "Strings.zip"));
    download (*row, "Strings.zip", contentOf (fixtures::bankArchive ("Strings.zip")));

    EXPECT_EQ (row->getButton().getButtonText(), "You got it!");
    EXPECT_EQ (fixtures::listTree (banks()), installedStrings);
    EXPECT_EQ (fixtures::listTree (photos), juce::StringArray ("Strings.zip")) << "the download went, nothing else";
    // The listing above shows only that the name is still there; this shows that the content was
    // not replaced by the download.
    EXPECT_EQ (usersOwn.loadFileAsString(), "the user's own file");
}

TEST_F (DownloadComponentTest, ShowsTheBoxOfEachFailureAndKeepsTheInstalledBank)
{
    {
        // Installs the bank that the failures below must leave alone. The row lives in its own
        // block and is gone before the cases start.
        auto first = makeRow (bankAt ("Strings", "Strings.zip"));
        download (*first, "Strings.zip", contentOf (fixtures::bankArchive ("Strings.zip")));
        ASSERT_EQ (fixtures::listTree (banks()), installedStrings);
    }

    const juce::String html = "<html><body>Not found</body></html>";
    const juce::String broken = "Broken download";
    // Put together at run time because the message holds the full path of the fixture's own "Temp"
    // folder.
    const auto emptyText = "Could not write update file to: " + temp().getChildFile ("Strings.zip").getFullPathName()
                           + ". Do you have an unstable interet connection?";

    const struct
    {
        // The archive's contents are served under Strings.zip whichever file is named here, so the
        // address stays the same and just the content decides the outcome.
        const char* archive; // a bank archive, or null: the HTML page
        bool busy;
        // File names are made fit to show: the control character appears as "?", and the long name
        // is cut to 80 letters and "...". The many.zip case lies one file over the limit, 10001
        // against 10000. In the last case the archive itself is good, and the busy server alone
        // causes the failure.
        juce::String title, text;
    } cases[] = {
        { nullptr, false, broken, "The download is not a complete zip archive." },
        { "empty.zip", false, broken, emptyText },
        { "dotdot.zip", false, broken, "The download holds a file outside its folder: ../x" },
        { "absolute.zip", false, broken, "The download holds a file outside its folder: /tmp/pelvanore-escaped-x" },
        { "symlink.zip", false, broken, "The download holds a symbolic link: link" },
        { "backslash.zip", false, broken, "The download holds a file outside its folder: a\\..\\..\\x" },
        { "many.zip", false, broken, "The download holds 10001 files, more than a bank may hold (10000)." },
        { "bomb.zip", false, broken, "The download is larger than 200 times its own size unpacked (20 MB from 1 MB)." },
        { "late-escape.zip", false, broken, "The download holds a file outside its folder: ../x" },
        { "newline.zip", false, broken, "The download holds a file name with a control character: a?b" },
        { "not-utf8.zip", false, broken, "The download holds a file name that is not UTF-8." },
        { "long-name.zip", false, broken,
          "The download holds a name longer than the file system allows (255 bytes): "
              + juce::String::repeatedString ("a", 80) + "..." },
        { "cut-short.zip", false, broken, "The download is not a complete zip archive." },
        { "damaged-size.zip", false, broken, "The download is damaged: big.wav is larger than the archive says." },
        { "damaged-short.zip", false, broken, "The download is damaged: tone.wav is shorter than the archive says." },
        { "damaged-crc.zip", false, broken, "The download is damaged: tone.wav does not match its checksum." },
        { "Strings.zip", true, "Server is busy", "Server is very busy serving downloads right now, please try later." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.archive == nullptr ? "html" : c.archive);
        window->heartbeat(); // shows and so clears the previous box
        // Must follow the tick, which has just put the box up. Then neither a waiting box nor an
        // open one is left to be mistaken for the result of this case.
        window->closeDialog();
        server.setBusy (c.busy);

        // A new row for each case, because a failure of this kind leaves the button disabled.
        auto row = makeRow (bankAt ("Strings", "Strings.zip"));
        download (*row, "Strings.zip",
                  c.archive == nullptr ? html.toStdString() : contentOf (fixtures::bankArchive (c.archive)));

        EXPECT_EQ (pendingBoxTitle(), c.title);
        ASSERT_NE (window->getPendingMessageBox(), nullptr);
        EXPECT_EQ (window->getPendingMessageBox()->getMessageText(), c.text);
        // The log is emptied after this check, so the comparison also shows that a failure writes
        // exactly one line.
        EXPECT_EQ (logLinesStartingWith ("Sample bank Strings: "),
                   juce::StringArray ("Sample bank Strings: " + c.title + ": " + c.text))
            << "the same line in the log";
        fakes.session.log.clear();
        EXPECT_FALSE (row->getButton().isEnabled());
        EXPECT_EQ (row->getButton().getButtonText(), "Download Strings");
        EXPECT_EQ (fixtures::listTree (banks()), installedStrings);
        EXPECT_TRUE (fixtures::listTree (temp()).isEmpty()) << "no archive is kept";
    }

    server.setBusy (false);
    // The one install is the bank set up at the start; none of the 17 cases may add to it.
    EXPECT_EQ (downloads.installs, 1);
    // The place where "../x" would land if it were unpacked from inside "Temp".
    EXPECT_FALSE (fakes.userFolders.getChildFile ("x").exists());
}

TEST_F (DownloadComponentTest, AFullDiskKeepsTheBankAndSaysSo)
{
    {
        auto first = makeRow (bankAt ("Strings", "Strings.zip"));
        download (*first, "Strings.zip", contentOf (fixtures::bankArchive ("Strings.zip")));
    }

    auto row = makeRow (bankAt ("Strings", "Strings.zip"));
    server.setBank ("Strings.zip", contentOf (fixtures::bankArchive ("Strings-v2.zip")));
    // The steps of download() are written out here, because the reply has to be handled under the
    // short writes while the transfer itself must end before them.
    row->buttonClicked (&row->getButton());
    ASSERT_NE (row->getClient().getCurrentRequest(), nullptr);
    ASSERT_TRUE (row->getClient().getCurrentRequest()->waitUntilEnded (endWaitMs));

    {
        // Works for as long as the object lives, so the block keeps it to the handling of the
        // reply and the checks below run with normal writes.
        fixtures::ShortWrites fullDisk (100);
        row->getClient().handleReplyTimer();
    }

    EXPECT_EQ (pendingBoxTitle(), "Harddrive Access Error");
    // The second archive must not have replaced or mixed with the first: the tree is still that of
    // the installed bank.
    EXPECT_EQ (fixtures::listTree (banks()), installedStrings);
    EXPECT_TRUE (fixtures::listTree (temp()).isEmpty());
    EXPECT_EQ (downloads.installs, 1);
}

TEST_F (DownloadComponentTest, SendsOneRequestAtATimeAndRefusesAnAddressTheWindowDoesNotTrust)
{
    server.setBank ("Strings.zip", contentOf (fixtures::bankArchive ("Strings.zip")));
    auto row = makeRow (bankAt ("Strings", "Strings.zip"));

    row->buttonClicked (&row->getButton());
    EXPECT_FALSE (row->getButton().isEnabled()) << "no second click while the first runs";
    // Calls the handler directly, past the disabled button, so the row itself has to ignore a
    // click while its request is running.
    row->buttonClicked (&row->getButton());
    ASSERT_TRUE (finishRequest (row->getClient()));
    EXPECT_EQ (server.getRequestCount(), 1u);

    // Another host, an address without a server whose file name is only the ending, and no address
    // at all.
    const char* untrusted[] = { "http://evil.example/banks/Strings.zip", "banks/.zip", "" };

    for (const auto* address : untrusted)
    {
        SCOPED_TRACE (address);
        SampleBankRecord record;
        record.name = "Strings";
        record.download = address;
        auto refused = makeRow (record);
        refused->buttonClicked (&refused->getButton());
        // Idle straight after the click means that no request was begun, not that one has already
        // ended.
        EXPECT_TRUE (refused->getClient().isIdle());
        EXPECT_EQ (pendingBoxTitle(), "Invalid Request");
    }

    // A tail that would name every bank ("/.zip") is refused even when a reply carries it.
    auto row2 = makeRow (bankAt ("Strings", "Strings.zip"));
    juce::MemoryBlock archive;
    fixtures::bankArchive ("Strings.zip").loadFileAsData (archive);
    // Hands the reply over without a request. The status of 200 and the good archive leave the
    // tail as the one reason to refuse it.
    row2->dataReceived ("banks/.zip", 200, archive);
    EXPECT_EQ (fixtures::listTree (banks()), installedStrings);
    // Still the one request from the start of the test: neither the refused addresses nor the
    // direct reply sent anything.
    EXPECT_EQ (server.getRequestCount(), 1u);
}

TEST_F (DownloadComponentTest, ADownloadCutShortOrWithoutAReplyEnablesTheButtonAgain)
{
    using Behaviour = fixtures::LoopbackServer::Behaviour;

    for (const auto behaviour : { Behaviour::closeWithoutReply, Behaviour::cutShort })
    {
        SCOPED_TRACE ((int) behaviour);
        server.setBehaviour (behaviour);
        auto row = makeRow (bankAt ("Strings", "Strings.zip"));
        // Hides the button and shows the meter first, so the checks below cover a row that really
        // has to switch back.
        row->progress (0.3f);
        download (*row, "Strings.zip", contentOf (fixtures::bankArchive ("Strings.zip")));

        // Unlike a broken archive or a busy server, which leave the button disabled, a transfer
        // that fails lets the user try again on the same row.
        EXPECT_TRUE (row->getButton().isEnabled());
        EXPECT_TRUE (row->getButton().isVisible());
        EXPECT_FALSE (row->getMeter().isVisible());
        EXPECT_EQ (pendingBoxTitle(), "Download failed");
        // No bank was installed beforehand in this test, so even an empty folder would be a trace
        // of the failed download.
        EXPECT_FALSE (banks().getChildFile ("Strings").exists());
        EXPECT_TRUE (fixtures::listTree (temp()).isEmpty());
    }
}
