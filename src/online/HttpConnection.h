#pragma once

// One HTTP/1.1 request (POST or GET) over a plain TCP connection ("http://" only; there is no
// TLS), for the download client and the update checker. It exists, instead of JUCE's URL streams, because the client must bound
// every request: JUCE's Linux stream (built without curl) connects without a time-out, reads
// with MSG_WAITALL so that neither a size cap nor a deadline can act while a read blocks, and
// cancels by closing the socket under the reading thread. Here:
//  - every wait (connect, send, receive) polls the socket together with a cancel event, with an
//    inactivity time-out (Options::timeoutMs) and, optionally, a deadline for the whole request;
//  - cancel() may be called from any thread and ends a request in progress at its next wait;
//  - redirects are never followed: a 3xx reply is a reply like any other;
//  - the reply goes through HttpReplyParser, which bounds it; reading stops as soon as the
//    reply is complete, whether or not the server closes the connection;
//  - a URL whose path holds a byte outside printable ASCII is refused, so a path can never add
//    a header line of its own.
//
// setLoopbackOnly(true), which the test programs call first, refuses every host but the literal
// 127.0.0.1, so that no test can reach the network.
//
// Threads: post() and get() on one thread at a time (the download client's request thread, the
// update checker's thread); cancel() from any thread.

#include "online/HttpReplyParser.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class HttpConnection
{
public:
    enum class Outcome
    {
        complete,       // a whole reply was read (any status)
        cancelled,      // cancel() ended it
        refusedUrl,     // not an http:// URL this client can send
        refusedHost,    // a host other than 127.0.0.1 while loopback-only
        resolveFailed,  // the host name has no address
        connectFailed,  // no address accepted the connection
        timedOut,       // a connect, send or receive waited longer than the time-out
        deadlinePassed, // the whole request took longer than its deadline
        sendFailed,
        receiveFailed,
        badReply, // the parser refused the reply (see its failure)
    };

    struct Target
    {
        std::string host; // without brackets for IPv6
        int port = 80;
        std::string path = "/";
    };

    struct Options
    {
        static constexpr int noDeadline = -1;

        int timeoutMs = 10000;       // the longest any single wait may take
        int deadlineMs = noDeadline; // the longest the whole request may take
        std::string userAgent = "Pelvanore";
    };

    HttpConnection();
    ~HttpConnection();

    /** Splits "http://host[:port][/path]" into its parts. False for any other scheme, user
        information, a bad port, or a path byte outside printable ASCII. */
    static bool parseUrl (const std::string& url, Target& target);

    /** Refuses every host but the literal 127.0.0.1 (test programs). Any thread. */
    static void setLoopbackOnly (bool loopbackOnly) noexcept;
    static bool isLoopbackOnly() noexcept;

    /** Sends the request and reads the reply into the parser. onRead runs after each piece of
        the reply has been fed to the parser. */
    Outcome post (const Target& target, const uint8_t* body, size_t bodySize, const Options& options,
                  HttpReplyParser& parser, const std::function<void()>& onRead = {});

    /** Sends a GET for the target's path (no body) and reads the reply into the parser, with the
        same waits, limits and checks as post(). */
    Outcome get (const Target& target, const Options& options, HttpReplyParser& parser,
                 const std::function<void()>& onRead = {});

    /** Ends a request in progress at its next wait, or the next request at once. Any thread. */
    void cancel() noexcept;

    bool isCancelled() const noexcept { return cancelled.load(); }

    static const char* describe (Outcome outcome) noexcept;

    /** The User-Agent the program's requests carry: product name "/" version. */
    static std::string programUserAgent();

    /** The bytes read from the socket at most at once. */
    static constexpr size_t readChunkBytes = 100000;

private:
    enum class Wait
    {
        ready,
        cancelled,
        timedOut,
        deadlinePassed,
        failed,
    };

    std::atomic<bool> cancelled { false };
    int cancelEvent = -1;
    int socketHandle = -1;
    std::vector<uint8_t> buffer;

    enum class Method
    {
        post,
        get,
    };

    Outcome send (Method method, const Target& target, const uint8_t* body, size_t bodySize, const Options& options,
                  HttpReplyParser& parser, const std::function<void()>& onRead);
    Wait waitFor (short events, int timeoutMs, int64_t deadlineMs) const;
    Outcome connectTo (const Target& target, const Options& options, int64_t deadlineMs);
    Outcome sendAll (const std::string& data, const Options& options, int64_t deadlineMs);
    Outcome receiveReply (HttpReplyParser& parser, const Options& options, int64_t deadlineMs,
                          const std::function<void()>& onRead);
    void closeSocket() noexcept;

    static Outcome outcomeOf (Wait wait) noexcept;

    HttpConnection (const HttpConnection&) = delete;
    HttpConnection& operator= (const HttpConnection&) = delete;
};
