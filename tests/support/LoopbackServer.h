#pragma once

// A small HTTP/1.1 server on 127.0.0.1, at a port the system chooses, that plays the maker's
// download server for the download client's tests (and, through pelvanore_loopback_server, for
// runs by hand). It answers the protocol's requests:
//  - "/hello" with its public key, or a hostile variant (31 or 33 bytes, the point y = 1, all
//    zero bytes, a non-canonical encoding, an oversized or empty reply);
//  - "/renew", whose body it decodes, decrypts with its own key and checks byte by byte (text,
//    zero padding, lengths), answering the configured number of bytes when it is sound;
//  - "/user/<ticket>/<path>" with 200 (the ticket is known: the file set for the path, else "ok"
//    for the path "hello"), 202 (unknown ticket), 203 (busy) or 404 (no such file);
//  - "/banks/<name>" with the archive set by setBank (203 while busy, 404 for no such bank): the
//    sample banks' downloads, a POST without a body;
//  - a GET of the update checker's version file ("/downloads/updateinfo.json") with the text
//    set by setUpdateFile (404 until one is set).
// Any other GET, and any other method, gets 405.
// It can also misbehave: stall before replying, drip the reply one byte at a time, cut a reply
// short, close without a reply, redirect elsewhere, or send the body without a length or in
// chunks.
//
// One connection is served at a time, on the server's own thread. Every wait is bounded and
// ends at stop(); stop() (and the destructor) wakes and joins the thread.
//
// Threads: configuration and the recorded requests from any thread (under a lock).

#include "online/CryptoPrimitives.h"
#include "online/UpdateCheckerThread.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fixtures
{
class LoopbackServer
{
public:
    enum class HelloReply
    {
        validKey,
        shortKey,     // 31 bytes
        longKey,      // 33 bytes
        yOneKey,      // the neutral point, y = 1: small order
        allZeroKey,   // y = 0: a point of order 4
        nonCanonical, // y = 2^255 - 1, above the field's prime
        oversized,    // 100 bytes
        empty,
    };

    enum class Behaviour
    {
        answer,            // a normal reply with Content-Length
        stall,             // read the request, then wait without a reply (behaviourMs, or until
                           // the client closes or the server stops) and close
        drip,              // the whole reply, one byte every behaviourMs
        dripWithoutLength, // the header without Content-Length at once, then the body one byte
                           // every behaviourMs
        cutShort,          // announce the body's length, send half of it, close
        closeWithoutReply, // read the request and close
        redirect,          // 302 to another path of this server, with a 5-byte body
        noLength,          // the body without Content-Length, ended by the close
        chunked,           // the body in chunks of 7 bytes
    };

    struct Request
    {
        std::string method, path, version;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
    };

    struct RenewRecord
    {
        bool sound = false; // decoded, decrypted, padded and shaped as the protocol says
        std::string text;   // the decrypted text up to the first zero byte
        size_t plaintextBytes = 0;
        size_t bodyTextBytes = 0;
    };

    LoopbackServer();
    ~LoopbackServer();

    /** Wakes every wait and joins the thread; the port closes. */
    void stop();

    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:" + the port. */
    juce::String getBaseUrl() const;

    const std::array<uint8_t, crypto::publicKeyBytes>& getPublicKey() const noexcept { return publicKey; }

    void setHelloReply (HelloReply reply);
    void setBehaviour (Behaviour behaviour, int milliseconds = 0);
    void addTicket (const std::string& ticket);
    void setBusy (bool busy);
    void setUserFile (const std::string& path, const std::string& content);
    void setRenewReplyBytes (int bytes);

    /** The bytes "/banks/" + name answers with. */
    void setBank (const std::string& name, const std::string& content);

    /** The address of a bank on this server: the base URL + "/banks/" + name. */
    juce::String getBankUrl (const std::string& name) const;

    /** The text a GET of the version file answers with (any bytes, an empty text too). */
    void setUpdateFile (const std::string& content);

    /** The address of the version file on this server. */
    juce::String getUpdateFileUrl() const;

    std::vector<Request> getRequests() const;
    std::vector<RenewRecord> getRenewRecords() const;
    size_t getRequestCount() const;

    /** Waits until this many requests have arrived (true) or the time is up (false). */
    bool waitForRequests (size_t count, int timeoutMs) const;

    /** A request longer than this is not answered. */
    static constexpr int maxRequestBytes = 64 * 1024;

private:
    struct Reply
    {
        int status = 200;
        std::string reason = "OK", body, location;
    };

    int listenSocket = -1, stopEvent = -1, port = 0;
    std::array<uint8_t, crypto::publicKeyBytes> publicKey {};
    std::array<uint8_t, crypto::privateKeyBytes> privateKey {};

    mutable std::mutex lock;
    mutable std::condition_variable requestArrived;
    HelloReply helloReply = HelloReply::validKey;
    Behaviour behaviour = Behaviour::answer;
    int behaviourMs = 0;
    bool busy = false;
    int renewReplyBytes = 3;
    std::vector<std::string> tickets;
    std::map<std::string, std::string> userFiles;
    std::map<std::string, std::string> banks;
    std::optional<std::string> updateFile;
    std::vector<Request> requests;
    std::vector<RenewRecord> renewRecords;

    std::atomic<bool> stopping { false };
    std::thread thread;

    void run();
    void serve (int connection);
    bool readRequest (int connection, Request& request);
    Reply answer (const Request& request);
    Reply answerRenew (const std::string& body);
    void sendReply (int connection, const Reply& reply, Behaviour mode, int modeMs);
    bool waitReadable (int connection, int timeoutMs) const;
    bool pause (int milliseconds) const;
};
} // namespace fixtures
