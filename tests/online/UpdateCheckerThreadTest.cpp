// The update checker against the loopback server: what one run posts for each kind of update
// file, the order of its messages, the bounds of the fetch (size, status, redirects, a stalled
// server that the destructor cancels), a second start that never shows the first run's results,
// and a reader thread that takes the messages once the run has finished.

#include "online/UpdateCheckerThread.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
using Behaviour = fixtures::LoopbackServer::Behaviour;

// Given to the checker as its own name. Entries in the update file are matched against it without
// regard to case.
constexpr const char* productName = "Dunmerro";
// The version the checker takes itself to be running. The entries in the tests are chosen around
// it: 1.3.0 is newer, 1.0.0 is older and 1.2.1 is the same.
constexpr const char* ownVersionText = "1.2.1";
constexpr int finishWaitMs = 20000; // a bound for a run against the loopback server, never reached

// Polls rather than blocks, and returns false at the time limit, so a run that hangs becomes a
// failed check instead of a test that never ends.
bool waitUntilFinished (const UpdateCheckerThread& checker)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + finishWaitMs;

    while (! checker.isFinished())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

// Empties the queue into readable lines. takeMessage() returns null both when the queue is empty
// and while a run is going, so this is meant for a finished checker; called earlier it would
// return an empty list.
juce::StringArray takeAll (UpdateCheckerThread& checker)
{
    juce::StringArray taken;

    while (auto message = checker.takeMessage())
        taken.add (message->describe());

    return taken;
}

UpdateCheckerThread::Settings settingsFor (const juce::String& url, Edition edition = Edition::bass)
{
    return UpdateCheckerThread::makeSettings (url, ownVersionText, edition);
}

// Start, wait, take: the order matters because no message is handed out before the run has
// finished. The checks are EXPECT and not ASSERT, since a fatal check may only stand in a function
// that returns void.
juce::StringArray runCheck (UpdateCheckerThread& checker, const UpdateCheckerThread::Settings& settings)
{
    EXPECT_TRUE (checker.start (settings));
    EXPECT_TRUE (waitUntilFinished (checker));
    return takeAll (checker);
}

// A product entry; the name is given as JSON (a quoted text, or a number).
std::string entry (const std::string& jsonName, const std::string& version, const std::string& more = "")
{
    // jsonName goes in as it is, so the caller supplies the quotes, and `more` must begin with its
    // own comma. entry ("42", "1.3.0") gives {"name": 42, "version": "1.3.0"}.
    return "{\"name\": " + jsonName + ", \"version\": \"" + version + "\"" + more + "}";
}

// Both lists are pasted in unchanged and callers join the items with commas. That also lets a test
// put in something that is not an object. The server named here is the one that appears in the
// expected messages.
std::string updateFile (const std::string& products, const std::string& banks = "")
{
    return "{\"server\": \"downloads.example\", \"products\": [" + products + "], \"samplebanks\": [" + banks + "]}";
}

// The number appears only in the name, so a described message shows which bank it came from and
// whether the order was kept.
std::string bank (int i)
{
    return "{\"name\": \"Bank " + std::to_string (i)
           + "\", \"format\": \"SFZ\", \"version\": \"1\", \"download\": \"http://x/b.zip\", \"copyright\": \"c\"}";
}
} // namespace

// A checker that was never started is neither running nor finished and has no messages, so an
// owner that polls it sees no result by mistake.
TEST (UpdateCheckerThread, TakesTheProductNameItsOwnerGivesAndSettlesTheBetaRankingByEdition)
{
    UpdateCheckerThread checker ("Some Product");

    EXPECT_EQ (checker.getProductName(), "Some Product");
    EXPECT_EQ (checker.getThreadName(), "UpdateChecker");
    EXPECT_FALSE (checker.isThreadRunning());
    EXPECT_FALSE (checker.isFinished());
    EXPECT_EQ (checker.takeMessage(), nullptr);

    const auto bass = UpdateCheckerThread::makeSettings ("http://h/x", "1.2.1", Edition::bass);
    // One byte for each part of the version: 1 * 65536 + 2 * 256 + 1 = 66049.
    EXPECT_EQ (bass.ownVersion, 66049);
    EXPECT_FALSE (bass.betasRankedLikeReleases);
    EXPECT_TRUE (UpdateCheckerThread::makeSettings ("http://h/x", "1.2.1", Edition::guitar).betasRankedLikeReleases);
}

// Each row is a whole update file with the complete list of messages it must give, so an extra or
// missing message fails as well as a wrong one.
TEST (UpdateCheckerThread, PostsWhatTheUpdateFileSays)
{
    const auto dunmerro = std::string ("\"Dunmerro\"");

    // Each entry that matches the product posts an instruments line, even an empty one. The result
    // depends on the order of the entries: 1.3.0 followed by 1.0.0, which is below the running
    // 1.2.1, ends as "latest", while in the last row 1.3.0 followed by 1.2.5 still offers 1.3.0.
    const struct
    {
        const char* name;
        // The unreadable files give a reason, with an offset where one byte is to blame: in
        // {"server": "a the letter is at offset 12, so the bad byte after it is at 13. The row
        // with the NUL passes its length, 16, because the string would otherwise end at that byte.
        // 40 open brackets go past the limit of 32 levels.
        std::string file;
        // Decides only how betas rank. The first two rows use the same file, and the bass edition
        // offers 1.3.0 where the guitar edition offers 1.4.0beta.
        Edition edition;
        // In the last row the instruments of the two matching entries come first, then the banks,
        // then a single result. The other product's "c" and the bare 7 among the banks leave no
        // message, and the notes of 1.2.5 are not shown with 1.3.0. In an earlier row a number
        // among the notes turns into text and null into an empty item.
        juce::StringArray expected;
    } cases[] = {
        { "a release outranks a newer beta in the bass edition",
          updateFile (entry (dunmerro, "1.4.0beta") + "," + entry (dunmerro, "1.3.0")),
          Edition::bass,
          { "instruments: ", "instruments: ", "new version: 1.3.0 from downloads.example []" } },
        { "the newest wins, beta or not, in the guitar edition",
          updateFile (entry (dunmerro, "1.4.0beta") + "," + entry (dunmerro, "1.3.0")),
          Edition::guitar,
          { "instruments: ", "instruments: ", "new version: 1.4.0beta from downloads.example []" } },
        { "a later older entry replaces a newer one",
          updateFile (entry (dunmerro, "1.3.0") + "," + entry (dunmerro, "1.0.0")),
          Edition::bass,
          { "instruments: ", "instruments: ", "latest" } },
        { "the running version is the latest",
          updateFile (entry (dunmerro, ownVersionText)),
          Edition::bass,
          { "instruments: ", "latest" } },
        { "an entry with a Linux download is not offered",
          updateFile (entry (dunmerro, "1.3.0", ", \"download-linux\": \"pkg.zip\"")),
          Edition::bass,
          { "instruments: ", "latest" } },
        { "the Mac download key means nothing here",
          updateFile (entry (dunmerro, "1.3.0", ", \"download-mac\": \"pkg.zip\"")),
          Edition::bass,
          { "instruments: ", "new version: 1.3.0 from downloads.example []" } },
        { "a version that does not parse",
          updateFile (entry (dunmerro, "soon")),
          Edition::bass,
          { "instruments: ", "failed: Could not parse version: soon" } },
        { "a name that differs in case matches",
          updateFile (entry ("\"dUNMERRO\"", "1.3.0", ", \"whatsnew\": [\"Faster\", 2, null]")),
          Edition::bass,
          { "instruments: ", "new version: 1.3.0 from downloads.example [Faster|2|]" } },
        { "a numeric name is skipped",
          updateFile (entry ("42", "1.3.0")),
          Edition::bass,
          { "failed: Could not fetch information about updates from server" } },
        { "another product's entry is skipped",
          updateFile (entry ("\"Corvella\"", "1.3.0")),
          Edition::bass,
          { "failed: Could not fetch information about updates from server" } },
        { "a top-level array",
          "[{\"name\": \"Dunmerro\"}]",
          Edition::bass,
          { "failed: Could not fetch information about updates from server" } },
        { "the word null is no update file",
          "null",
          Edition::bass,
          { "failed: The update file cannot be read: it is not a JSON object or array" } },
        { "an object cut short",
          "{\"products\": [",
          Edition::bass,
          { "failed: The update file cannot be read: it ends too early" } },
        { "a document ending on a lone minus",
          "{\"products\": [-",
          Edition::bass,
          { "failed: The update file cannot be read: it ends too early" } },
        { "a document nested too deep",
          std::string (40, '[') + std::string (40, ']'),
          Edition::bass,
          { "failed: The update file cannot be read: it nests deeper than 32 levels" } },
        { "a string that is not UTF-8",
          "{\"server\": \"a\xff\"}",
          Edition::bass,
          { "failed: The update file cannot be read: it is not UTF-8 at offset 13" } },
        { "a NUL byte",
          std::string ("{\"server\": \"a\0\"}", 16),
          Edition::bass,
          { "failed: The update file cannot be read: it holds a NUL byte at offset 13" } },
        { "HTML in place of JSON",
          "<html></html>",
          Edition::bass,
          { "failed: The update file cannot be read: it is not a JSON object or array" } },
        { "instruments per matching entry, then banks, then one result",
          updateFile (entry (dunmerro, "1.3.0", ", \"instruments\": \"a\"") + ","
                          + entry ("\"Corvella\"", "9.0.0", ", \"instruments\": \"c\"") + ","
                          + entry (dunmerro, "1.2.5", ", \"instruments\": \"b\", \"whatsnew\": [\"x\"]"),
                      bank (1) + ", 7, " + bank (2)),
          Edition::bass,
          { "instruments: a", "instruments: b", "sample bank: Bank 1 SFZ 1 http://x/b.zip c from downloads.example",
            "sample bank: Bank 2 SFZ 1 http://x/b.zip c from downloads.example",
            "new version: 1.3.0 from downloads.example []" } },
    };

    fixtures::LoopbackServer server;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setUpdateFile (c.file);
        // A new checker for each row, so messages and state cannot carry over from the row before.
        // The server is shared, and its file is replaced before the run starts.
        UpdateCheckerThread checker (productName);
        EXPECT_EQ (runCheck (checker, settingsFor (server.getUpdateFileUrl(), c.edition)), c.expected);
        // Taking the messages does not reset the checker: it stays finished until it is started
        // again.
        EXPECT_TRUE (checker.isFinished());
    }
}

// A failed fetch gives a single message naming the full address, and it is kept apart from the
// "cannot be read" messages, which need a document to have arrived.
TEST (UpdateCheckerThread, AFetchThatBringsNoDocumentIsADownloadFailure)
{
    const auto file = updateFile (entry ("\"Dunmerro\"", "1.3.0"));
    // Fills the file up to exactly maxFileBytes; one more space puts it over. JSON allows spaces
    // after the document, so the padding changes the size and not the meaning.
    const auto padding = (size_t) UpdateCheckerThread::maxFileBytes - file.size();
    const juce::StringArray announced { "instruments: ", "new version: 1.3.0 from downloads.example []" };

    // The same good file is behind nearly all the rows, so the failures come from how it is
    // delivered. The last two rows are the counterpart: a body of exactly the cap and a chunked
    // one must both be read in full.
    const struct
    {
        const char* name;
        std::string file;
        Behaviour behaviour;
        const char* path;
        bool fails;
    } cases[] = {
        { "an empty body", "", Behaviour::answer, UpdateCheckerThread::versionFilePath, true },
        { "a status other than 200", file, Behaviour::answer, "/downloads/missing.json", true },
        { "a redirect is not followed", file, Behaviour::redirect, UpdateCheckerThread::versionFilePath, true },
        { "a reply cut short", file, Behaviour::cutShort, UpdateCheckerThread::versionFilePath, true },
        { "a close without a reply", file, Behaviour::closeWithoutReply, UpdateCheckerThread::versionFilePath, true },
        { "a body longer than the cap", file + std::string (padding + 1, ' '), Behaviour::answer,
          UpdateCheckerThread::versionFilePath, true },
        { "a body of exactly the cap is read", file + std::string (padding, ' '), Behaviour::answer,
          UpdateCheckerThread::versionFilePath, false },
        { "a body in chunks is read", file, Behaviour::chunked, UpdateCheckerThread::versionFilePath, false },
    };

    fixtures::LoopbackServer server;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setUpdateFile (c.file);
        // Set for each row because the server is shared and would otherwise go on behaving as in
        // the row before.
        server.setBehaviour (c.behaviour);

        const auto url = server.getBaseUrl() + c.path;
        UpdateCheckerThread checker (productName);
        EXPECT_EQ (runCheck (checker, settingsFor (url)),
                   c.fails ? juce::StringArray ("failed: Could not download version file: " + url) : announced);
    }
}

// No server is started here: these addresses are turned down for their form, with a message of
// their own rather than the download failure. They lack a scheme and host, use https or ftp, or
// contain a space.
TEST (UpdateCheckerThread, AnAddressItCannotSendIsNotWellFormed)
{
    for (const auto* address :
         { "?x", "", "https://127.0.0.1/downloads/updateinfo.json", "ftp://127.0.0.1/x", "http://127.0.0.1/a b" })
    {
        SCOPED_TRACE (address);
        UpdateCheckerThread checker (productName);
        EXPECT_EQ (runCheck (checker, settingsFor (address)),
                   juce::StringArray ("failed: Update URL is not well formed: " + juce::String (address)));
    }
}

// The run posts 1 instruments line, 150 banks and 1 result, 152 messages. The queue drops the
// oldest when full: the instruments line and banks 0 to 51, 53 in all, make way, leaving banks 52
// to 149 and the result, 99 messages.
TEST (UpdateCheckerThread, AFullQueueKeepsTheLastBanksAndTheResult)
{
    std::string banks;

    for (int i = 0; i < 150; ++i)
        banks += (i > 0 ? "," : "") + bank (i);

    fixtures::LoopbackServer server;
    server.setUpdateFile (updateFile (entry ("\"Dunmerro\"", "1.3.0"), banks));

    // Taken by a thread of its own that starts reading as soon as it sees the run finished, while
    // the run posts: everything the run posted is there, in order, with nothing torn.
    UpdateCheckerThread checker (productName);
    // Written only by the reader thread and read here only after join(), so it needs no lock.
    juce::StringArray taken;

    ASSERT_TRUE (checker.start (settingsFor (server.getUpdateFileUrl())));

    std::thread reader ([&] {
        // If the wait runs out, `taken` stays empty and the size check below fails instead of the
        // thread hanging.
        if (waitUntilFinished (checker))
            taken = takeAll (checker);
    });
    reader.join();

    // An ASSERT, since the fixed indexes below would be meaningless on a shorter list.
    ASSERT_EQ (taken.size(), UpdateMessageQueue::capacity);
    EXPECT_EQ (taken[0], "sample bank: Bank 52 SFZ 1 http://x/b.zip c from downloads.example");
    EXPECT_EQ (taken[97], "sample bank: Bank 149 SFZ 1 http://x/b.zip c from downloads.example");
    // The result is posted last, so dropping from the old end can cost banks but not the result.
    EXPECT_EQ (taken[98], "new version: 1.3.0 from downloads.example []");
}

// Leaves messages of the first run in the queue on purpose, then checks that the second run
// neither shows them nor adds to them.
TEST (UpdateCheckerThread, ASecondStartShowsOnlyItsOwnRun)
{
    fixtures::LoopbackServer server;
    // Gives three messages: the instruments, one bank and the new version. One is taken below, so
    // two are left over when the second run starts.
    server.setUpdateFile (updateFile (entry ("\"Dunmerro\"", "1.3.0", ", \"instruments\": \"first\""), bank (1)));

    UpdateCheckerThread checker (productName);
    const auto settings = settingsFor (server.getUpdateFileUrl());
    ASSERT_TRUE (checker.start (settings));
    ASSERT_TRUE (waitUntilFinished (checker));

    // The first window takes one message and goes; the rest stays queued.
    const auto first = checker.takeMessage();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->describe(), "instruments: first");

    // Different text and a version equal to the running one, so each message shows which run it
    // belongs to: the second ends in "latest" and has no bank.
    server.setUpdateFile (updateFile (entry ("\"Dunmerro\"", "1.2.1", ", \"instruments\": \"second\"")));
    server.setBehaviour (Behaviour::drip, 2); // the second run takes a while

    ASSERT_TRUE (checker.start (settings));
    // Depends on the slow reply set above: with a quick one the run might be over already, and the
    // start would then be accepted.
    EXPECT_FALSE (checker.start (settings)) << "a run that is still going is not started again";

    // Until the new run has finished nothing is handed out: neither the first run's leftovers nor
    // a part of the new run.
    while (! checker.isFinished())
    {
        ASSERT_EQ (checker.takeMessage(), nullptr);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    EXPECT_EQ (takeAll (checker), juce::StringArray ("instruments: second", "latest"));
    // One request for each accepted start, so the refused one did not fetch anything.
    EXPECT_EQ (server.getRequestCount(), 2u);

    // A third start right after a finished run starts again rather than showing old results.
    server.setBehaviour (Behaviour::answer);
    // The reply and the messages are the same as before, so they cannot show that a new run took
    // place; the request count after this does.
    EXPECT_EQ (runCheck (checker, settings), juce::StringArray ("instruments: second", "latest"));
    EXPECT_EQ (server.getRequestCount(), 3u);
}

// The destructor has to interrupt a fetch that is waiting for data. If it only waited for the
// thread, the owner would be held up for as long as the server stalls.
TEST (UpdateCheckerThread, TheDestructorCancelsAFetchFromAStalledServer)
{
    fixtures::LoopbackServer server;
    server.setUpdateFile (updateFile (entry ("\"Dunmerro\"", "1.3.0")));
    server.setBehaviour (Behaviour::stall, 10000);

    auto checker = std::make_unique<UpdateCheckerThread> (productName);
    ASSERT_TRUE (checker->start (settingsFor (server.getUpdateFileUrl())));
    // Makes sure the request has reached the server before the checker is destroyed. Without it
    // the destructor might run before the fetch had begun, and the test would pass without
    // cancelling anything.
    ASSERT_TRUE (server.waitForRequests (1, finishWaitMs));
    EXPECT_FALSE (checker->isFinished());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // reset() runs the destructor here, between the two clock readings, rather than at the end of
    // the scope.
    checker.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    // In milliseconds. The bound leaves room for a slow machine while still showing that the stall
    // was not waited out.
    EXPECT_LT (elapsed, 2000.0);
}
