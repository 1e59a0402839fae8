// The download client's transport: which URLs it sends, the loopback-only switch of the test
// programs, and the bounds on every request (time-out, deadline, cancel from another thread).

#include "online/HttpConnection.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace
{
using Outcome = HttpConnection::Outcome;
using Behaviour = fixtures::LoopbackServer::Behaviour;

struct Exchange
{
    Outcome outcome;
    int status;
    std::string body;
    double elapsedMs;
};

Exchange post (HttpConnection& connection, const std::string& url, const HttpConnection::Options& options = {})
{
    Exchange result {};
    HttpConnection::Target target;
    EXPECT_TRUE (HttpConnection::parseUrl (url, target)) << url;

    HttpReplyParser parser ([&] (const uint8_t* data, size_t size) { result.body.append ((const char*) data, size); });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    result.outcome = connection.post (target, nullptr, 0, options, parser);
    result.elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
    result.status = parser.getStatus();
    return result;
}

Exchange post (const std::string& url, const HttpConnection::Options& options = {})
{
    HttpConnection connection;
    return post (connection, url, options);
}

std::string url (const fixtures::LoopbackServer& server, const std::string& path)
{
    return server.getBaseUrl().toStdString() + path;
}
} // namespace

TEST (HttpConnection, SplitsOnlyPlainHttpUrlsWithPrintablePaths)
{
    const struct
    {
        const char* url;
        bool accepted;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        { "http://127.0.0.1:8080/hello", true, "127.0.0.1", 8080, "/hello" },
        { "HTTP://Example.com", true, "Example.com", 80, "/" },
        { "http://example.com/user/t/app/x.zip#part", true, "example.com", 80, "/user/t/app/x.zip" },
        { "http://example.com?q=1", true, "example.com", 80, "/?q=1" },
        { "http://[::1]:81/p", true, "::1", 81, "/p" },
        { "https://example.com/", false, "", 0, "" },
        { "ftp://example.com/", false, "", 0, "" },
        { "http://user:pass@example.com/", false, "", 0, "" },
        { "http://example.com:0/", false, "", 0, "" },
        { "http://example.com:65536/", false, "", 0, "" },
        { "http://example.com:/", false, "", 0, "" },
        { "http://example.com:8a/", false, "", 0, "" },
        { "http:///path", false, "", 0, "" },
        { "http://example.com/a b", false, "", 0, "" },
        { "http://example.com/a\r\nX-Injected: 1", false, "", 0, "" },
        { "http://example.com/\xc3\xa9", false, "", 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        HttpConnection::Target target;
        ASSERT_EQ (HttpConnection::parseUrl (c.url, target), c.accepted);

        if (c.accepted)
        {
            EXPECT_EQ (target.host, c.host);
            EXPECT_EQ (target.port, c.port);
            EXPECT_EQ (target.path, c.path);
        }
    }
}

TEST (HttpConnection, TestProgramsReachNoHostButTheLoopbackAddress)
{
    ASSERT_TRUE (HttpConnection::isLoopbackOnly());

    for (const auto* address :
         { "http://localhost:9/x", "http://10.0.0.1/x", "http://[::1]:9/x", "http://example.com/" })
    {
        SCOPED_TRACE (address);
        const auto exchange = post (address);
        EXPECT_EQ (exchange.outcome, Outcome::refusedHost);
    }
}

TEST (HttpConnection, AClosedPortFailsToConnect)
{
    // A port that was just free: bound, read back and closed again.
    const auto probe = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    ASSERT_EQ (::bind (probe, (sockaddr*) &address, sizeof (address)), 0);
    ASSERT_EQ (::getsockname (probe, (sockaddr*) &address, &length), 0);
    ::close (probe);

    EXPECT_EQ (post ("http://127.0.0.1:" + std::to_string (ntohs (address.sin_port)) + "/hello").outcome,
               Outcome::connectFailed);
}

TEST (HttpConnection, ASilentServerTimesOut)
{
    fixtures::LoopbackServer server;
    server.setBehaviour (Behaviour::stall, 5000);

    HttpConnection::Options options;
    options.timeoutMs = 200;
    const auto exchange = post (url (server, "/hello"), options);

    EXPECT_EQ (exchange.outcome, Outcome::timedOut);
    EXPECT_GE (exchange.elapsedMs, 190.0);
    EXPECT_LT (exchange.elapsedMs, 2000.0);
}

TEST (HttpConnection, TheDeadlineEndsAReplyThatKeepsDripping)
{
    fixtures::LoopbackServer server;
    server.setBehaviour (Behaviour::drip, 20); // each byte well within the time-out

    HttpConnection::Options options;
    options.timeoutMs = 1000;
    options.deadlineMs = 300;
    const auto exchange = post (url (server, "/hello"), options);

    EXPECT_EQ (exchange.outcome, Outcome::deadlinePassed);
    EXPECT_LT (exchange.elapsedMs, 2000.0);
}

TEST (HttpConnection, CancelFromAnotherThreadEndsABlockedRequestAtOnce)
{
    fixtures::LoopbackServer server;
    server.setBehaviour (Behaviour::stall, 10000);
    HttpConnection connection;

    std::thread canceller ([&] {
        server.waitForRequests (1, 5000);
        connection.cancel();
    });

    const auto exchange = post (connection, url (server, "/hello"));
    canceller.join();

    EXPECT_EQ (exchange.outcome, Outcome::cancelled);
    EXPECT_LT (exchange.elapsedMs, 5000.0);

    // A cancelled connection sends nothing more.
    const auto again = post (connection, url (server, "/hello"));
    EXPECT_EQ (again.outcome, Outcome::cancelled);
    EXPECT_EQ (server.getRequestCount(), 1u);
}

TEST (HttpConnection, ARedirectIsAReplyAndIsNotFollowed)
{
    fixtures::LoopbackServer server;
    server.setBehaviour (Behaviour::redirect);

    const auto exchange = post (url (server, "/hello"));
    EXPECT_EQ (exchange.outcome, Outcome::complete);
    EXPECT_EQ (exchange.status, 302);
    EXPECT_EQ (exchange.body, "moved");

    server.stop();
    ASSERT_EQ (server.getRequestCount(), 1u);
    EXPECT_EQ (server.getRequests()[0].path, "/hello");
}

TEST (HttpConnection, AGetSendsNoBodyAndReadsTheReplyLikeAPost)
{
    fixtures::LoopbackServer server;
    server.setUpdateFile ("{\"server\": \"example.com\"}");

    HttpConnection connection;
    HttpConnection::Target target;
    ASSERT_TRUE (HttpConnection::parseUrl (server.getUpdateFileUrl().toStdString(), target));

    std::string body;
    HttpReplyParser parser ([&] (const uint8_t* data, size_t size) { body.append ((const char*) data, size); }, 64);
    EXPECT_EQ (connection.get (target, {}, parser), Outcome::complete);
    EXPECT_EQ (parser.getStatus(), 200);
    EXPECT_EQ (body, "{\"server\": \"example.com\"}");

    // The same cap and the same refusals as a POST.
    server.setUpdateFile (std::string (65, 'x'));
    HttpConnection again;
    HttpReplyParser capped ([] (const uint8_t*, size_t) {}, 64);
    EXPECT_EQ (again.get (target, {}, capped), Outcome::badReply);
    EXPECT_EQ (capped.getFailure(), HttpReplyParser::Failure::bodyTooLarge);

    HttpConnection::Target elsewhere = target;
    elsewhere.host = "192.0.2.1";
    HttpReplyParser refused ([] (const uint8_t*, size_t) {});
    EXPECT_EQ (again.get (elsewhere, {}, refused), Outcome::refusedHost);

    server.stop();
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, "/downloads/updateinfo.json");
    EXPECT_EQ (requests[0].headers.count ("content-length"), 0u);
    EXPECT_EQ (requests[0].body, "");
}
