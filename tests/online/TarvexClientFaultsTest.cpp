// The download client against a misbehaving server: slow, cut-short, missing and redirected
// replies, replies over their cap, progress, and a client that goes while its request is
// blocked.

#include "online/TarvexClientFixture.h"

#include <algorithm>

using fixtures::LoopbackServer;
using fixtures::TarvexClientTest;

namespace
{
using Behaviour = LoopbackServer::Behaviour;

// One row of a fault table: how the server is told to behave, and what the listener must have
// recorded afterwards.
struct FaultCase
{
    const char* name;
    Behaviour behaviour;
    // Handed to setBehaviour with the behaviour; it is 0 in the rows that neither drip nor stall.
    int milliseconds;
    // The listener's whole entry: "hello 1" or "hello 0" for a hello, and for a user request
    // "data" with path, status and byte count, or "none".
    const char* expected;
};
} // namespace

TEST_F (TarvexClientTest, HelloTakesOnlyAWholeReply)
{
    // A reply without a length may end with the close of the connection, as HTTP allows, so it
    // counts as whole; one that is cut short does not.
    const FaultCase cases[] = {
        { "dripped", Behaviour::drip, 2, "hello 1" },
        { "chunked", Behaviour::chunked, 0, "hello 1" },
        { "ended by the close", Behaviour::noLength, 0, "hello 1" },
        { "cut short", Behaviour::cutShort, 0, "hello 0" },
        { "closed without a reply", Behaviour::closeWithoutReply, 0, "hello 0" },
        { "redirected", Behaviour::redirect, 0, "hello 0" },
        { "stalled, then closed", Behaviour::stall, 300, "hello 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a new client, so a server key taken in an earlier case cannot answer
        // hasServerKey in a later one.
        client = makeClient (server.getBaseUrl());
        server.setBehaviour (c.behaviour, c.milliseconds);
        // The listener keeps the entries of all the cases, so the count before the request is the
        // index of the entry this case adds.
        const auto before = listener.calls.size();

        client->sendHello();
        ASSERT_TRUE (waitForReply (before));
        EXPECT_EQ (listener.calls[before], c.expected);
        EXPECT_EQ (client->hasServerKey(), juce::String (c.expected) == "hello 1");
    }

    for (const auto& request : server.getRequests())
        EXPECT_EQ (request.path, "/hello") << "a redirect is never followed";
}

TEST_F (TarvexClientTest, UserRequestsWithoutAWholeReplyReportNoResponse)
{
    server.addTicket ("known1234567");
    server.setUserFile ("bank.zip", std::string (1000, 'z'));
    client->setTicket ("known1234567");

    // Any complete reply is passed on with its status, so the redirect arrives as 302 with its 5
    // bytes, where a hello would report failure. Only a reply that is cut short or missing becomes
    // "none".
    const FaultCase cases[] = {
        { "whole", Behaviour::answer, 0, "data user/known1234567/bank.zip 200 1000" },
        { "cut short", Behaviour::cutShort, 0, "none" },
        { "closed without a reply", Behaviour::closeWithoutReply, 0, "none" },
        { "redirected", Behaviour::redirect, 0, "data user/known1234567/bank.zip 302 5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setBehaviour (c.behaviour, c.milliseconds);
        const auto before = listener.calls.size();
        ASSERT_TRUE (client->requestUserFile ("bank.zip"));
        ASSERT_TRUE (waitForReply (before));
        EXPECT_EQ (listener.calls[before], c.expected);
    }

    // One request for each of the four cases: a retry after a failure, or a redirect that was
    // followed, would raise the count.
    EXPECT_EQ (server.getRequestCount(), 4u);
}

TEST_F (TarvexClientTest, NoServerMeansFailureAndNoResponse)
{
    server.stop(); // the port is closed
    client->setTicket ("known1234567");

    client->sendHello();
    ASSERT_TRUE (waitForReply());
    ASSERT_TRUE (client->requestUserFile ("hello"));
    // The hello has already left one entry, so this waits for the second.
    ASSERT_TRUE (waitForReply (1));
    EXPECT_EQ (listener.calls, juce::StringArray ({ "hello 0", "none" }));
    EXPECT_TRUE (logLines.joinIntoString ("\n").contains ("could not connect"));
}

TEST_F (TarvexClientTest, TheTicketCheckIsAbortedPastItsCapWhileDownloadsAreNot)
{
    server.addTicket ("known1234567");
    client->setTicket ("known1234567");

    // The cap includes its last byte: 4096 bytes arrive whole, while 4097 give "none" and not a
    // shortened reply. The "hello" here is the one below the ticket's path, not the bare hello
    // command, whose cap is 64 bytes.
    const struct
    {
        const char* path;
        size_t bytes;
        const char* expected;
    } cases[] = {
        { "hello", 4096, "data user/known1234567/hello 200 4096" },
        { "hello", 4097, "none" },
        { "bank.zip", 300000, "data user/known1234567/bank.zip 200 300000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        server.setUserFile (c.path, std::string (c.bytes, 'q'));
        const auto before = listener.calls.size();
        ASSERT_TRUE (client->requestUserFile (c.path));
        ASSERT_TRUE (waitForReply (before));
        EXPECT_EQ (listener.calls[before], c.expected);
    }
}

TEST_F (TarvexClientTest, ProgressIsMeasuredAgainstTheAnnouncedLength)
{
    server.addTicket ("known1234567");
    server.setUserFile ("bank.zip", std::string (60, 'p'));
    client->setTicket ("known1234567");

    for (const auto announced : { true, false })
    {
        SCOPED_TRACE (announced ? "with a length" : "without a length");
        // Dripping spreads the 60 bytes over time, so that progress is reported more than once
        // before the reply ends.
        server.setBehaviour (announced ? Behaviour::drip : Behaviour::dripWithoutLength, 8);
        // The listener serves both passes; fractions left from the first would let the second pass
        // the size check without any of its own.
        listener.fractions.clear();
        const auto before = listener.calls.size();

        ASSERT_TRUE (client->requestUserFile ("bank.zip"));
        ASSERT_TRUE (waitForReply (before));
        EXPECT_EQ (listener.calls[before], "data user/known1234567/bank.zip 200 60");
        // Without this, the loop over the fractions would pass on an empty list.
        ASSERT_GE (listener.fractions.size(), 2u);

        if (announced)
        {
            for (const auto fraction : listener.fractions)
                EXPECT_TRUE (fraction >= 0.0f && fraction <= 1.0f) << fraction;
        }
        else
        {
            // Once the header has announced no length, the fractions are negative until the end.
            EXPECT_TRUE (std::any_of (listener.fractions.begin(), listener.fractions.end(),
                                      [] (float fraction) { return fraction < 0.0f; }));
        }
    }
}

TEST_F (TarvexClientTest, AFailedRequestDoesNotClearATicketWithAnEarlierStatus)
{
    client->setTicket ("unknown12345");
    ASSERT_TRUE (client->requestUserFile ("hello"));
    ASSERT_TRUE (waitForReply());
    EXPECT_EQ (client->getTicket(), "") << "202 clears the ticket";

    // The first request ended with 202. If that status were still in place when the next one
    // fails, this new ticket would be cleared as well.
    client->setTicket ("another12345");
    server.setBehaviour (Behaviour::closeWithoutReply, 0);
    ASSERT_TRUE (client->requestUserFile ("hello"));
    ASSERT_TRUE (waitForReply (1));
    EXPECT_EQ (listener.calls[1], "none");
    EXPECT_EQ (client->getTicket(), "another12345") << "a request without a reply has no status";
}

TEST_F (TarvexClientTest, TheDestructorReturnsWithinItsBoundWhileTheServerStalls)
{
    server.addTicket ("known1234567");

    for (const auto hello : { true, false })
    {
        SCOPED_TRACE (hello ? "hello" : "user request");
        client = makeClient (server.getBaseUrl());
        client->setTicket ("known1234567");
        // The stall lasts far longer than any wait below, so a request that ends in time was ended
        // by the client and not by the server.
        server.setBehaviour (Behaviour::stall, 10000);

        const auto requestsBefore = server.getRequestCount();

        if (hello)
            client->sendHello();
        else
            ASSERT_TRUE (client->requestUserFile ("hello"));

        // Once the server has the request, the client's thread is past connecting and waits for a
        // reply, which is the state the destructor has to break off.
        ASSERT_TRUE (server.waitForRequests (requestsBefore + 1, 5000));

        // This reference keeps the request alive after the client has gone, so its outcome can
        // still be read.
        TarvexRequest::Ptr request (client->getCurrentRequest());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        client.reset();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        EXPECT_LT (elapsed, 2100.0);
        // The destructor may return before the request has ended, so the end is awaited before the
        // outcome is read.
        EXPECT_TRUE (request->waitUntilEnded (2000));
        EXPECT_EQ (request->getOutcome(), HttpConnection::Outcome::cancelled);
        EXPECT_EQ (request->getResponse().getSize(), 0u);
        EXPECT_EQ (listener.calls.size(), 0) << "nothing is dispatched after the client has gone";
    }
}

TEST_F (TarvexClientTest, ARequestKeepsItsStateAfterItsClientHasGone)
{
    // The slow drip keeps the reply on its way while the client is destroyed.
    server.setBehaviour (Behaviour::drip, 20);
    client->sendHello();
    TarvexRequest::Ptr request (client->getCurrentRequest());
    ASSERT_NE (request, nullptr);

    // The client drops its reference (after cancelling); the request object lives on for as long
    // as anyone, the thread included, still holds it.
    client.reset();
    ASSERT_TRUE (request->waitUntilEnded (2000));
    EXPECT_EQ (request->getUrl().getSubPath(), "hello");
    EXPECT_EQ (request->getResponse().getSize(), 0u);

    // The thread lets go of its reference once it has finished with the request.
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    // The end of the request may be seen before the thread has dropped its reference, so the count
    // is polled; after two seconds the loop gives up and the check below fails.
    while (request->getReferenceCount() > 1 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    EXPECT_EQ (request->getReferenceCount(), 1);
}

TEST (TarvexClientLimits, EveryRequestIsBoundedAndTheShortOnesAreCapped)
{
    // The limits follow from the whole command: "user/abcdefghijkl/hello" is a ticket check with a
    // cap of 4096 bytes, but with "/more" behind it the same path counts as a download. Downloads
    // have no deadline, yet they keep a byte cap.
    const struct
    {
        const char* command;
        juce::int64 maxReplyBytes;
        int deadlineMs;
    } cases[] = {
        { "hello", 64, 60000 },
        { "renew", 64, 60000 },
        { "user/abcdefghijkl/hello", 4096, 60000 },
        { "user/abcdefghijkl/app/Dunmerro-1.2.2-Linux.zip", TarvexClient::maxDownloadBytes,
          TarvexRequest::Limits::noDeadline },
        { "user/abcdefghijkl/hello/more", TarvexClient::maxDownloadBytes, TarvexRequest::Limits::noDeadline },
        { "banks/Strings.zip", TarvexClient::maxDownloadBytes, TarvexRequest::Limits::noDeadline },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        const auto limits = TarvexClient::limitsFor (c.command);
        // The same for every command, so even a download without a deadline does not wait
        // endlessly for a connection.
        EXPECT_EQ (limits.connectionTimeoutMs, 10000);
        EXPECT_EQ (limits.maxReplyBytes, c.maxReplyBytes);
        EXPECT_EQ (limits.deadlineMs, c.deadlineMs);
    }
}
