// The update check of a plug-in run on main windows of fakes against the loopback server: the
// version file's address logged when the run's check is made, nothing before the run has
// finished, the run's messages taken in one tick and in order, the instruments text stored, a
// failure logged once with the flag set, one request and one failure line however often the
// editor opens in a run, untrusted announcements and versions no package can be named from
// dropped, no check at all under a refused override, and the bank look-up on the window's list.

#include "ui/main/CorvUpdateChecker.h"

#include "ui/main/UpdateWindowFixture.h"

#include <gtest/gtest.h>

namespace
{
std::string bankEntry (const juce::String& name, const juce::String& download)
{
    return ("{\"name\": \"" + name + "\", \"format\": \"SFZ\", \"version\": \"1\", \"download\": \"" + download
            + "\", \"copyright\": \"Jane Doe\"}")
        .toStdString();
}

// Products and banks go in as raw JSON between the brackets, so a caller joins several entries
// with ", " itself, and an empty string gives an empty array. The server value is the one the
// expected lines repeat after "from".
std::string updateFile (const juce::String& server, const std::string& products, const std::string& banks)
{
    return "{\"server\": \"" + server.toStdString() + "\", \"products\": [" + products + "], \"samplebanks\": [" + banks
           + "]}";
}

// Turns the list into text so that one comparison covers number, order and content. The pointers
// are followed unchecked, so a list with a null entry must not come in here.
juce::StringArray describe (const std::vector<UpdateMessage::Ptr>& messages)
{
    juce::StringArray lines;

    for (const auto& message : messages)
        lines.add (message->describe());

    return lines;
}
} // namespace

class CorvUpdateCheckerTest : public fixtures::UpdateWindowFixture
{
protected:
    // The port is asked of the running server, so text that names the host has to be built at run
    // time.
    juce::String host() const { return "127.0.0.1:" + juce::String (server.getPort()); }

    /** The window's first tick, the run to its end, and the poller's next tick. */
    void runCheck (MainComponent& window)
    {
        // This tick has to come first: it starts the poller and the run, and without it there
        // would be nothing to wait for.
        window.heartbeat();
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's own
        // expectations still run and may fail as well.
        ASSERT_TRUE (waitUntilFinished (thread));
        // Called by hand, so the test does not depend on a message loop to deliver the timer. It
        // must follow the wait: a poll during the run delivers nothing.
        window.getUpdatePoller()->timerCallback();
    }
};

// The file names the product before the banks, yet the messages come as instruments, banks in file
// order, then the new version. Code that reads the list may meet the version last.
TEST_F (CorvUpdateCheckerTest, TakesTheRunsMessagesInOrderAndStoresTheInstrumentsText)
{
    const auto strings = server.getBankUrl ("Strings.zip"), piano = server.getBankUrl ("Piano.zip");
    server.setUpdateFile (
        updateFile (host(),
                    "{\"name\": \"Dunmerro\", \"version\": \"1.3.0\", \"instruments\": \"Bass;Piano\", "
                    "\"whatsnew\": [\"Faster\"]}",
                    bankEntry ("Strings", strings) + ", " + bankEntry ("Piano", piano)));

    auto window = makeWindow (&thread);
    // No tick has happened yet, so this line can only come from making the window.
    EXPECT_EQ (logLinesStartingWith ("Update URL: "),
               juce::StringArray ("Update URL: " + server.getBaseUrl() + "/downloads/updateinfo.json"));

    runCheck (*window);

    EXPECT_EQ (describe (window->getUpdateMessages()),
               juce::StringArray ("instruments: Bass;Piano",
                                  "sample bank: Strings SFZ 1 " + strings + " Jane Doe from " + host(),
                                  "sample bank: Piano SFZ 1 " + piano + " Jane Doe from " + host(),
                                  "new version: 1.3.0 from " + host() + " [Faster]"));
    EXPECT_EQ (downloads.instruments, juce::StringArray ("Bass;Piano"));
    EXPECT_FALSE (window->hasUpdateCheckFailed());
    EXPECT_TRUE (logLinesStartingWith (CorvUpdateChecker::errorPrefix).isEmpty());
    EXPECT_FALSE (window->getUpdatePoller()->isTimerRunning());
    EXPECT_EQ (server.getRequestCount(), 1u) << "one GET of the version file";

    // The window's later ticks start nothing more.
    window->heartbeat();
    window->heartbeat();
    EXPECT_EQ (server.getRequestCount(), 1u);
}

TEST_F (CorvUpdateCheckerTest, DoesNothingUntilTheRunHasFinishedThenLogsAFailureOnceAndSetsTheFlag)
{
    // The server holds the request until it stops: the run cannot finish before.
    server.setBehaviour (fixtures::LoopbackServer::Behaviour::stall, fixtures::UpdateWindowFixture::endWaitMs);
    auto window = makeWindow (&thread);
    auto& poller = *window->getUpdatePoller();

    // A poll that comes too early must neither start the timer nor deliver anything.
    poller.timerCallback();
    EXPECT_FALSE (poller.isTimerRunning()) << "not started before the window's first tick";

    window->heartbeat();
    EXPECT_TRUE (poller.isTimerRunning());
    // Waits until the request has reached the server, so that the polls below meet a run that is
    // really under way and not one that has yet to begin.
    ASSERT_TRUE (server.waitForRequests (1, endWaitMs));

    for (int i = 0; i < 3; ++i)
        poller.timerCallback();

    EXPECT_TRUE (window->getUpdateMessages().empty());
    EXPECT_FALSE (window->hasUpdateCheckFailed());
    EXPECT_FALSE (poller.isDone());
    EXPECT_TRUE (poller.isTimerRunning());

    // Ends the held request without a version file, which is what makes the run fail. The order
    // matters: stop, wait for the thread, then poll for the result.
    server.stop();
    ASSERT_TRUE (waitUntilFinished (thread));
    poller.timerCallback();

    // Fatal, because the next line reads entry 0 and an empty list has none.
    ASSERT_EQ (window->getUpdateMessages().size(), 1u);
    EXPECT_EQ (window->getUpdateMessages()[0]->kind(), UpdateMessage::Kind::failed);
    EXPECT_TRUE (window->hasUpdateCheckFailed());
    EXPECT_EQ (logLinesStartingWith (CorvUpdateChecker::errorPrefix),
               juce::StringArray (juce::String (CorvUpdateChecker::errorPrefix) + "Could not download version file: "
                                  + window->getUpdateEndpoints().getVersionFileUrl()));
    EXPECT_TRUE (poller.isDone());
    EXPECT_FALSE (poller.isTimerRunning());
}

// The run is used here after the windows that were given it are gone, so it has to outlive them
// and must not depend on any one editor.
TEST_F (CorvUpdateCheckerTest, ARunAsksOnceAndLogsAFailureOnceHoweverOftenTheEditorOpens)
{
    // No version file: the server answers 404, the check fails.
    auto* run = makeRun (thread);

    // The first editor starts the run and closes before it has finished; the second is open when
    // the list comes in; the third and fourth open after it and take it on their first tick.
    auto first = makeWindowOfTheRun (run);
    first->heartbeat();
    // The first editor closes only after its request has arrived, so the single request counted at
    // the end is certainly the one it started.
    ASSERT_TRUE (server.waitForRequests (1, endWaitMs));
    first.reset();

    auto second = makeWindowOfTheRun (run);
    second->heartbeat();
    ASSERT_TRUE (waitUntilFinished (thread));
    // Polled while the second editor is open and the thread has finished, so the list goes to that
    // window.
    run->timerCallback();
    EXPECT_TRUE (second->hasUpdateCheckFailed());
    ASSERT_EQ (second->getUpdateMessages().size(), 1u);
    second.reset();

    for (int opening = 0; opening < 2; ++opening)
    {
        auto later = makeWindowOfTheRun (run);
        EXPECT_FALSE (later->hasUpdateCheckFailed()) << "nothing before its first tick";
        later->heartbeat();
        // A second tick and one more poll follow on purpose: the list must be taken once, leaving
        // one message and not two or three.
        later->heartbeat();
        run->timerCallback();
        EXPECT_TRUE (later->hasUpdateCheckFailed());
        ASSERT_EQ (later->getUpdateMessages().size(), 1u);
        EXPECT_EQ (later->getUpdateMessages()[0]->kind(), UpdateMessage::Kind::failed);
    }

    EXPECT_EQ (server.getRequestCount(), 1u) << "one GET of the version file in the run";
    EXPECT_EQ (logLinesStartingWith (CorvUpdateChecker::errorPrefix).size(), 1);
    EXPECT_EQ (logLinesStartingWith ("Update URL: ").size(), 1);

    // A new run asks again.
    auto nextRun = makeWindow (&thread);
    nextRun->heartbeat();
    // The server counts over the whole test: one request from the first run and one from this one
    // make 2. The error lines add up in the same way.
    ASSERT_TRUE (server.waitForRequests (2, endWaitMs));
    ASSERT_TRUE (waitUntilFinished (thread));
    nextRun->getUpdatePoller()->timerCallback();
    EXPECT_EQ (logLinesStartingWith (CorvUpdateChecker::errorPrefix).size(), 2);
}

// The new version is judged by the file's server, a bank by its own download address. So the
// version falls with "evil.example", while Strings, whose address is on the allowed server, is
// kept and still described as "from evil.example".
TEST_F (CorvUpdateCheckerTest, DropsANewVersionOrABankThatPointsAnywhereButTheAllowedServer)
{
    const auto good = server.getBankUrl ("Strings.zip");
    // Dots and Dotdot do point at the allowed server. They fall because of their file names:
    // without ".zip", the first leaves nothing and the second leaves a single dot.
    server.setUpdateFile (updateFile (
        "evil.example", "{\"name\": \"Dunmerro\", \"version\": \"1.3.0\"}",
        bankEntry ("Strings", good) + ", " + bankEntry ("Evil", "http://evil.example/banks/Evil.zip") + ", "
            + bankEntry ("Dots", server.getBankUrl (".zip")) + ", " + bankEntry ("File", "file:///etc/Strings.zip")
            + ", " + bankEntry ("Dotdot", server.getBankUrl ("..zip"))));

    auto window = makeWindow (&thread);
    runCheck (*window);

    EXPECT_EQ (
        describe (window->getUpdateMessages()),
        juce::StringArray ("instruments: ", "sample bank: Strings SFZ 1 " + good + " Jane Doe from evil.example"));
    // Five lines: the new version and the banks Evil, Dots, File and Dotdot. Strings adds none.
    EXPECT_EQ (logLinesStartingWith ("UpdateChecker: dropped an untrusted ").size(), 5);
}

// Pins the limits of a version that is offered: "beta123" passes and "beta1234" does not, and
// "1000.0.0" is refused. The longest case has 9 + 10000 characters and also checks that a refused
// version is not copied whole into the log.
TEST_F (CorvUpdateCheckerTest, OffersNoNewVersionThatNamesNoPackage)
{
    const struct
    {
        juce::String version;
        bool offered;
    } cases[] = {
        { "9/../x", false },
        { "1000.0.0", false },
        { "9.9.9beta" + juce::String::repeatedString ("7", 10000), false },
        { "9.9.9beta1234", false },
        { "9.9.9beta123", true },
        { "1.3.0", true },
    };

    for (const auto& c : cases)
    {
        // Cut to 20 characters, or the long case would fill the output of a failing test.
        SCOPED_TRACE (c.version.substring (0, 20));
        // The log is shared by all passes, so it is emptied to let the counts below speak for one
        // case.
        fakes.session.log.clear();
        server.setUpdateFile (
            updateFile (host(), "{\"name\": \"Dunmerro\", \"version\": \"" + c.version.toStdString() + "\"}", {}));
        auto window = makeWindow (&thread);
        runCheck (*window);

        const auto lines = describe (window->getUpdateMessages());
        // The instruments message comes either way, so an offered version makes two lines and a
        // dropped one leaves one.
        EXPECT_EQ (lines.size(), c.offered ? 2 : 1);
        EXPECT_EQ (lines.joinIntoString ("|").contains ("new version: "), c.offered);
        EXPECT_EQ (logLinesStartingWith ("UpdateChecker: dropped an untrusted new version").size(), c.offered ? 0 : 1);

        for (const auto& line : fakes.session.log)
            EXPECT_LE (line.length(), 300) << "no log line carries the whole version";
    }
}

TEST_F (CorvUpdateCheckerTest, AnUpdateFileThatCannotBeReadLeavesOneErrorLine)
{
    const struct
    {
        // Held as std::string because one case contains a NUL, where a plain literal would end;
        // its length of 16 is therefore passed along. Counted from 0, the text up to the letter a
        // fills offsets 0 to 12, which puts the NUL at 13.
        std::string file;
        // The expected reason, offsets included. In the UTF-8 case the opening text fills offsets
        // 0 to 11, so the bad sequence starts at 12: 0xc3 announces a second byte, and 0x28 is not
        // a valid one.
        const char* why;
    } cases[] = {
        { "<html>Not found</html>", "it is not a JSON object or array" },
        { std::string ("{\"server\": \"a\0\"}", 16), "it holds a NUL byte at offset 13" },
        { "{\"products\": [-", "it ends too early" },
        { std::string (100, '[') + std::string (100, ']'), "it nests deeper than 32 levels" },
        { "{\"server\": \"\xc3\x28\"}", "it is not UTF-8 at offset 12" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        fakes.session.log.clear();
        server.setUpdateFile (c.file);
        auto window = makeWindow (&thread);
        runCheck (*window);

        // Compares the whole array, so a second error line would fail as surely as a wrong text.
        EXPECT_EQ (logLinesStartingWith (CorvUpdateChecker::errorPrefix),
                   juce::StringArray (juce::String (CorvUpdateChecker::errorPrefix)
                                      + "The update file cannot be read: " + c.why));
        EXPECT_TRUE (window->hasUpdateCheckFailed());
    }
}

TEST_F (CorvUpdateCheckerTest, ARefusedOverrideMeansNoCheckAtAll)
{
    for (const auto* refused : { "http://localhost:8080/", "http://www.pelvanore.com/", "https://127.0.0.1:8080/" })
    {
        SCOPED_TRACE (refused);
        fakes.session.log.clear();
        ::setenv (UpdateEndpoints::overrideVariable, refused, 1);
        // Made after the variable is set, since the window reports on the override as soon as it
        // exists. The 1 passed to setenv replaces the value of the pass before.
        auto window = makeWindow (&thread);

        for (int i = 0; i < 3; ++i)
            window->heartbeat();

        EXPECT_FALSE (window->getUpdateEndpoints().checksForUpdates());
        EXPECT_EQ (window->getUpdatePoller(), nullptr);
        EXPECT_FALSE (thread.isThreadRunning()) << "the check never starts";
        EXPECT_TRUE (logLinesStartingWith ("Update URL: ").isEmpty());
        EXPECT_EQ (logLinesStartingWith ("Warning: "),
                   juce::StringArray ("Warning: " + juce::String (UpdateEndpoints::overrideVariable)
                                      + " refused (only http://127.0.0.1:PORT/): " + refused + "; no update check"));
        // A refused override does not fall back to another server: this host and its bank address
        // are turned down too.
        EXPECT_FALSE (window->getUpdateEndpoints().acceptsServer ("www.pelvanore.com"));
        EXPECT_FALSE (window->getUpdateEndpoints().acceptsBankDownload ("http://www.pelvanore.com/banks/Strings.zip"));
    }

    EXPECT_EQ (server.getRequestCount(), 0u);
}

TEST_F (CorvUpdateCheckerTest, FindsABankByItsDisplayNameInTheWindowsList)
{
    // Without a thread the window gets no poller, so the list filled by hand below stays as the
    // test wrote it.
    auto window = makeWindow (nullptr);
    EXPECT_EQ (window->getUpdatePoller(), nullptr);
    EXPECT_TRUE (logLinesStartingWith ("Update URL: ").isEmpty());

    const auto bank = [] (const juce::String& name, const juce::String& copyright) {
        SampleBankRecord record;
        record.name = name;
        record.copyright = copyright;
        return UpdateMessage::Ptr (new UpdateCheckerSampleBankMessage (record));
    };

    // The failure message and the null entry stand in front of the banks, so the look-up has to
    // step over both to find anything.
    window->getUpdateMessages() = { new UpdateCheckerFailedMessage ("x"),
                                    nullptr,
                                    bank ("Strings", "first"),
                                    bank ("Strings", "second"),
                                    bank ("Piano (SFZ) Grand", "third"),
                                    bank ("", "fourth") };

    // Case, outer spaces and one closing "(SFZ)" do not count: "  STRINGS  (sfz) " finds Strings,
    // while "Piano (SFZ) Grand (SFZ)" loses just the last one. An empty name finds the first bank,
    // but "(SFZ)" finds the bank whose name is empty. "Strings2" shows that a matching beginning
    // is not enough.
    const struct
    {
        const char* name;
        const char* found; // the copyright of the bank found; null: none
    } cases[] = {
        { "strings (SFZ)", "first" },           { "Strings", "first" },
        { "  STRINGS  (sfz) ", "first" },       { "", "first" },
        { "Piano (SFZ) Grand (SFZ)", "third" }, { "(SFZ)", "fourth" },
        { "Strings2 (SFZ)", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto* record = window->findSampleBankUpdate (c.name);

        if (c.found == nullptr)
            EXPECT_EQ (record, nullptr);
        else
            ASSERT_NE (record, nullptr) << "expected " << c.found;

        if (record != nullptr && c.found != nullptr)
            EXPECT_EQ (record->copyright, c.found);
    }

    // The window as the rest of the interface sees it answers the same.
    const MainWindow& seam = *window;
    // Compares pointers, so both calls must give the very same record and not an equal copy.
    EXPECT_EQ (seam.findSampleBankUpdate ("strings (SFZ)"), window->findSampleBankUpdate ("Strings"));
}
