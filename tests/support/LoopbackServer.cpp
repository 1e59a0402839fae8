/*
 * Runs a one-connection-at-a-time HTTP server on the loopback address, from a thread the
 * constructor starts last. run() accepts a connection and hands it to serve(), which reads the
 * request, has answer() choose the reply, records the request, and lets sendReply() put the reply
 * on the wire in the configured manner. The settings and the recorded requests share one mutex,
 * which is released before any reply bytes are sent. The descriptor stopEvent takes part in the
 * polls that wait, so one write to it in stop() ends them.
 */
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>
#include <stdexcept>

namespace fixtures
{
namespace
{
constexpr int idleReadMs = 2000; // a client that sends nothing for this long is dropped
constexpr size_t chunkBytes = 7; // the chunk size of chunked replies
// Eleven characters, of which answerRenew() sends the first renewReplyBytes; the default of 3
// gives "yes".
constexpr const char* renewAccepted = "yes, mailed";

std::string lowerCase (std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

std::string trim (const std::string& text)
{
    const auto start = text.find_first_not_of (" \t");
    // The carriage return is stripped here because std::getline splits at the line feed only and
    // leaves it at the end of a header line. For a lone "\r", start is 0 and end is npos, so the
    // length wraps round to 0 and the result is empty.
    const auto end = text.find_last_not_of (" \t\r");
    return start == std::string::npos ? std::string() : text.substr (start, end - start + 1);
}

void sendAll (int connection, const std::string& data)
{
    size_t sent = 0;

    while (sent < data.size())
    {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return; without it SIGPIPE would end the test program.
        const auto count = ::send (connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (count <= 0)
            return; // the client has gone
        sent += (size_t) count;
    }
}

std::string keyBytes (const std::array<uint8_t, crypto::publicKeyBytes>& key, size_t length)
{
    std::string bytes;

    // The index wraps, so a length above the key's size starts the key again: 33 bytes are the
    // whole key and its first byte once more, while 31 bytes just lack the last one.
    for (size_t i = 0; i < length; ++i)
        bytes += (char) key[i % key.size()];

    return bytes;
}
} // namespace

LoopbackServer::LoopbackServer()
{
    std::array<uint8_t, crypto::seedBytes> seed;
    // A fixed seed (0x40, 0x41, ...) instead of a random one, so the server starts from the same
    // key material in each run.
    for (size_t i = 0; i < seed.size(); ++i)
        seed[i] = (uint8_t) (0x40 + i);

    if (! crypto::createKeyPair (publicKey.data(), privateKey.data(), seed.data()))
        throw std::runtime_error ("loopback server: no key pair");

    listenSocket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Nobody reads this counter, so after the one write in stop() it stays readable and also ends
    // polls that begin later.
    stopEvent = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    // The order counts: getsockname() can report the chosen port only after bind() has replaced
    // port 0. On failure both descriptors are closed here, because the destructor does not run for
    // an object whose constructor throws.
    if (listenSocket < 0 || stopEvent < 0 || ::bind (listenSocket, (sockaddr*) &address, sizeof (address)) != 0
        || ::listen (listenSocket, 16) != 0 || ::getsockname (listenSocket, (sockaddr*) &address, &length) != 0)
    {
        if (listenSocket >= 0)
            ::close (listenSocket);
        if (stopEvent >= 0)
            ::close (stopEvent);
        throw std::runtime_error ("loopback server: cannot listen on 127.0.0.1");
    }

    port = ntohs (address.sin_port);
    // Started last, since run() uses the sockets and the keys at once.
    thread = std::thread ([this] { run(); });
}

LoopbackServer::~LoopbackServer()
{
    // The thread has to be joined before the event is closed, as it may still be polling that
    // descriptor.
    stop();
    ::close (stopEvent);
}

void LoopbackServer::stop()
{
    // Set before the write, so that the thread finds the flag already true when the event wakes
    // it.
    stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (stopEvent, &one, sizeof (one));

    if (thread.joinable())
        thread.join();

    // The port closes with the server: a client that connects now is refused.
    if (listenSocket >= 0)
        ::close (listenSocket);

    // Lets stop() run twice, as it does when a test calls it before the destructor: the second
    // call finds no thread to join and no socket to close.
    listenSocket = -1;
}

juce::String LoopbackServer::getBaseUrl() const
{
    // The port is settled before the thread starts, so it is read without the lock, by tests and
    // by sendReply() on the server's thread.
    return "http://127.0.0.1:" + juce::String (port);
}

void LoopbackServer::setHelloReply (HelloReply reply)
{
    const std::lock_guard<std::mutex> guard (lock);
    helloReply = reply;
}

void LoopbackServer::setBehaviour (Behaviour newBehaviour, int milliseconds)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Both values change under one lock, so serve() cannot pair a new behaviour with an old delay.
    behaviour = newBehaviour;
    behaviourMs = milliseconds;
}

void LoopbackServer::addTicket (const std::string& ticket)
{
    const std::lock_guard<std::mutex> guard (lock);
    tickets.push_back (ticket);
}

void LoopbackServer::setBusy (bool isBusy)
{
    const std::lock_guard<std::mutex> guard (lock);
    busy = isBusy;
}

void LoopbackServer::setUserFile (const std::string& path, const std::string& content)
{
    const std::lock_guard<std::mutex> guard (lock);
    userFiles[path] = content;
}

void LoopbackServer::setBank (const std::string& name, const std::string& content)
{
    const std::lock_guard<std::mutex> guard (lock);
    banks[name] = content;
}

juce::String LoopbackServer::getBankUrl (const std::string& name) const
{
    return getBaseUrl() + "/banks/" + juce::String (name);
}

void LoopbackServer::setRenewReplyBytes (int bytes)
{
    const std::lock_guard<std::mutex> guard (lock);
    renewReplyBytes = bytes;
}

void LoopbackServer::setUpdateFile (const std::string& content)
{
    const std::lock_guard<std::mutex> guard (lock);
    updateFile = content;
}

juce::String LoopbackServer::getUpdateFileUrl() const
{
    return getBaseUrl() + UpdateCheckerThread::versionFilePath;
}

std::vector<LoopbackServer::Request> LoopbackServer::getRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requests;
}

std::vector<LoopbackServer::RenewRecord> LoopbackServer::getRenewRecords() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return renewRecords;
}

size_t LoopbackServer::getRequestCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requests.size();
}

bool LoopbackServer::waitForRequests (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // The count is the total since the server started, not since this call; if enough requests are
    // already recorded, this returns true at once.
    return requestArrived.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                    [&] { return requests.size() >= count; });
}

//==============================================================================
bool LoopbackServer::pause (int milliseconds) const
{
    // True when the time passed, false when stop() woke it.
    pollfd wake { stopEvent, POLLIN, 0 };
    return ::poll (&wake, 1, milliseconds) == 0;
}

bool LoopbackServer::waitReadable (int connection, int timeoutMs) const
{
    pollfd fds[2] = { { connection, POLLIN, 0 }, { stopEvent, POLLIN, 0 } };
    // A stop wins even when the connection has data too. Any event on the connection counts as
    // readable, a hang-up included; the recv() that follows in readRequest() then reports the
    // close.
    return ::poll (fds, 2, timeoutMs) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
}

void LoopbackServer::run()
{
    while (! stopping)
    {
        pollfd fds[2] = { { listenSocket, POLLIN, 0 }, { stopEvent, POLLIN, 0 } };

        if (::poll (fds, 2, -1) <= 0 || fds[1].revents != 0)
            continue; // stop() was called, or a signal: the loop condition decides

        const auto connection = ::accept4 (listenSocket, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection >= 0)
        {
            // The whole exchange happens here, so further clients wait in the listen queue. The
            // close that follows is what ends the body of a reply sent without a length.
            serve (connection);
            ::close (connection);
        }
    }
}

// Collects bytes until the header and the announced body are complete. The header is parsed once,
// when its blank line has arrived. Returns false when the client closes or stays silent too long,
// when the request is too large, or when stop() is called.
bool LoopbackServer::readRequest (int connection, Request& request)
{
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t bodyLength = 0;
    char buffer[4096];

    for (;;)
    {
        if (headerEnd == std::string::npos)
        {
            headerEnd = data.find ("\r\n\r\n");

            if (headerEnd != std::string::npos)
            {
                std::istringstream lines (data.substr (0, headerEnd));
                std::string line;
                std::getline (lines, line);
                std::istringstream requestLine (trim (line));
                requestLine >> request.method >> request.path >> request.version;

                while (std::getline (lines, line))
                {
                    const auto colon = line.find (':');
                    if (colon != std::string::npos)
                        request.headers[lowerCase (trim (line.substr (0, colon)))] = trim (line.substr (colon + 1));
                }

                const auto length = request.headers.find ("content-length");
                // The leading "0" keeps std::stoul from throwing on an empty or non-numeric value,
                // which then reads as 0; "12" becomes "012", still 12 in base ten.
                bodyLength = length == request.headers.end() ? 0 : (size_t) std::stoul ("0" + length->second);

                if (bodyLength > (size_t) maxRequestBytes)
                    return false;
            }
        }

        // The 4 is the blank line's "\r\n\r\n": with the header ending at 50 and a body of 10, 64
        // bytes are needed. Anything after that is ignored.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + bodyLength)
        {
            request.body = data.substr (headerEnd + 4, bodyLength);
            return true;
        }

        // The idle time starts afresh for each piece received, so a slow client is kept as long as
        // it goes on sending.
        if (data.size() > (size_t) maxRequestBytes || ! waitReadable (connection, idleReadMs))
            return false;

        const auto count = ::recv (connection, buffer, sizeof (buffer), 0);

        if (count <= 0)
            return false;

        data.append (buffer, (size_t) count);
    }
}

void LoopbackServer::serve (int connection)
{
    Request request;

    // A request that could not be read leaves no record and gets no reply; run() just closes the
    // connection.
    if (! readRequest (connection, request))
        return;

    Behaviour mode;
    int modeMs;
    Reply reply;

    {
        // Copied out so that sendReply() works without the lock; a stalled or dripped reply would
        // otherwise block the test's own calls.
        const std::lock_guard<std::mutex> guard (lock);
        mode = behaviour;
        modeMs = behaviourMs;
    }

    // The reply is made before the request is recorded, so a test that waits for the request
    // also sees what the server made of it.
    reply = answer (request);

    {
        const std::lock_guard<std::mutex> guard (lock);
        requests.push_back (request);
    }

    // Comes before the reply is sent, so a test can wait for the request and act while the reply
    // is still stalling or dripping.
    requestArrived.notify_all();
    sendReply (connection, reply, mode, modeMs);
}

// Holds the lock throughout, which is why answerRenew() must not take it again: std::mutex is not
// recursive.
LoopbackServer::Reply LoopbackServer::answer (const Request& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    Reply reply;

    if (request.method == "GET" && request.path == UpdateCheckerThread::versionFilePath)
    {
        // The optional tells "not set" from "set to an empty text", which is answered with 200.
        if (! updateFile.has_value())
            return { 404, "Not Found", "no update file" };

        return { 200, "OK", *updateFile };
    }

    if (request.method != "POST")
        return { 405, "Method Not Allowed", "POST only" };

    if (request.path == "/hello")
    {
        switch (helloReply)
        {
            case HelloReply::validKey:
                reply.body = keyBytes (publicKey, crypto::publicKeyBytes);
                break;
            case HelloReply::shortKey:
                reply.body = keyBytes (publicKey, crypto::publicKeyBytes - 1);
                break;
            case HelloReply::longKey:
                reply.body = keyBytes (publicKey, crypto::publicKeyBytes + 1);
                break;
            case HelloReply::yOneKey:
                reply.body = std::string (crypto::publicKeyBytes, '\0');
                // The encoding is little-endian, so the first byte is the lowest one and the value
                // is y = 1.
                reply.body[0] = 1;
                break;
            case HelloReply::allZeroKey:
                reply.body = std::string (crypto::publicKeyBytes, '\0');
                break;
            case HelloReply::nonCanonical:
                reply.body = std::string (crypto::publicKeyBytes, '\xff');
                // The last byte is the highest: 0x7f clears the top bit and leaves 255 one bits,
                // which is 2^255 - 1, against the prime 2^255 - 19.
                reply.body.back() = '\x7f';
                break;
            case HelloReply::oversized:
                reply.body = keyBytes (publicKey, 100);
                break;
            case HelloReply::empty:
                break;
        }

        return reply;
    }

    if (request.path == "/renew")
        return answerRenew (request.body);

    static const std::string userPrefix = "/user/";

    // rfind() with position 0 looks only at the start of the path, so this is a prefix test.
    if (request.path.rfind (userPrefix, 0) == 0)
    {
        const auto rest = request.path.substr (userPrefix.size());
        // "/user/T1/a/b" gives the ticket "T1" and the path "a/b". Without a second slash the
        // whole rest is the ticket and the path is empty.
        const auto slash = rest.find ('/');
        const auto ticket = rest.substr (0, slash);
        const auto path = slash == std::string::npos ? std::string() : rest.substr (slash + 1);

        // Checked before the ticket, so a busy server answers 203 to unknown tickets too.
        if (busy)
            return { 203, "Busy", "server busy" };

        if (std::find (tickets.begin(), tickets.end(), ticket) == tickets.end())
            return { 202, "Unknown Ticket", "unknown ticket" };

        // Looked up before the built-in "hello", so a file set under that name replaces the "ok".
        const auto file = userFiles.find (path);

        if (file != userFiles.end())
            return { 200, "OK", file->second };

        if (path == "hello")
            return { 200, "OK", "ok" };

        return { 404, "Not Found", "no such file" };
    }

    static const std::string bankPrefix = "/banks/";

    if (request.path.rfind (bankPrefix, 0) == 0)
    {
        if (busy)
            return { 203, "Busy", "server busy" };

        const auto bank = banks.find (request.path.substr (bankPrefix.size()));

        if (bank != banks.end())
            return { 200, "OK", bank->second };

        return { 404, "Not Found", "no such bank" };
    }

    return { 404, "Not Found", "no such path" };
}

// The decoded body is the client's public key followed by the ciphertext. The key exchange with
// the server's private key gives a secret whose first part is the AES key and whose next bytes are
// the initialisation vector.
LoopbackServer::Reply LoopbackServer::answerRenew (const std::string& bodyText)
{
    // Called with the lock held.
    RenewRecord record;
    record.bodyTextBytes = bodyText.size();

    juce::MemoryBlock binary;
    const auto decoded = binary.fromBase64Encoding (juce::String::fromUTF8 (bodyText.data(), (int) bodyText.size()));
    const auto* bytes = static_cast<const uint8_t*> (binary.getData());
    // A body shorter than a key gives 0 here instead of wrapping round to a huge size; the block
    // size check below then refuses it.
    const auto cipherBytes = binary.getSize() >= crypto::publicKeyBytes ? binary.getSize() - crypto::publicKeyBytes : 0;

    std::array<uint8_t, crypto::sharedSecretBytes> secret {};
    std::vector<uint8_t> plaintext (cipherBytes);

    // Each test protects the ones after it: the size checks make sure that a full key and whole
    // cipher blocks are there before they are read. Encoding the bytes again and comparing refuses
    // a text that decodes but is not spelt exactly as JUCE writes it.
    const auto decrypted =
        decoded && juce::MemoryBlock (binary).toBase64Encoding().toStdString() == bodyText
        && cipherBytes >= crypto::aesBlockBytes && cipherBytes % crypto::aesBlockBytes == 0
        && crypto::keyExchange (secret.data(), bytes, privateKey.data())
        && crypto::aesCbcDecryptBuffer (plaintext.data(), bytes + crypto::publicKeyBytes, cipherBytes, secret.data(),
                                        secret.data() + crypto::aesKeyBytes);

    if (decrypted)
    {
        const auto textEnd = std::find (plaintext.begin(), plaintext.end(), (uint8_t) 0);
        record.text.assign (plaintext.begin(), textEnd);
        record.plaintextBytes = plaintext.size();

        // The padding is at least one zero byte: with 16-byte blocks a text of 20 bytes fills 32,
        // and one of 32 bytes fills 48.
        const auto expectedBytes = (record.text.size() / crypto::aesBlockBytes + 1) * crypto::aesBlockBytes;
        record.sound = textEnd != plaintext.end()
                       && std::all_of (textEnd, plaintext.end(), [] (uint8_t b) { return b == 0; })
                       && plaintext.size() == expectedBytes && record.text.rfind ("email=", 0) == 0
                       && record.text.find ("&id=") != std::string::npos;
    }

    // Recorded even when decryption failed, with sound false and an empty text, so tests can see
    // refused attempts.
    renewRecords.push_back (record);

    if (! record.sound)
        return { 400, "Bad Request", "no" };

    // The clamp matters: a negative count cast to size_t would be huge and send the whole text.
    return { 200, "OK", std::string (renewAccepted).substr (0, (size_t) std::max (0, renewReplyBytes)) };
}

// Only the delivery is decided here. answer() has already run, so a "/renew" that is stalled,
// redirected or closed without a reply still leaves its record.
void LoopbackServer::sendReply (int connection, const Reply& reply, Behaviour mode, int modeMs)
{
    if (mode == Behaviour::closeWithoutReply)
        return;

    if (mode == Behaviour::stall)
    {
        waitReadable (connection, modeMs); // the client closing ends the stall early
        return;
    }

    auto status = reply.status;
    auto reason = reply.reason;
    auto body = reply.body;
    std::string extraHeaders;

    if (mode == Behaviour::redirect)
    {
        status = 302;
        reason = "Found";
        body = "moved";
        extraHeaders = "Location: " + getBaseUrl().toStdString() + "/elsewhere\r\n";
    }

    // Announces the close because run() serves one request per connection.
    std::string head =
        "HTTP/1.1 " + std::to_string (status) + " " + reason + "\r\nConnection: close\r\n" + extraHeaders;

    if (mode == Behaviour::chunked)
    {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        std::string chunks;

        for (size_t start = 0; start < body.size(); start += chunkBytes)
        {
            const auto piece = body.substr (start, chunkBytes);
            // Chunk sizes are written in hexadecimal, as HTTP requires. A body of 20 bytes goes
            // out as chunks of 7, 7 and 6.
            chunks += juce::String::toHexString ((int) piece.size()).toStdString() + "\r\n" + piece + "\r\n";
        }

        // The chunk of size 0 marks the end; an empty body consists of it alone.
        sendAll (connection, head + chunks + "0\r\n\r\n");
        return;
    }

    // cutShort passes through here as well, so it announces the full length that it then does not
    // deliver.
    if (mode != Behaviour::noLength && mode != Behaviour::dripWithoutLength)
        head += "Content-Length: " + std::to_string (body.size()) + "\r\n";

    head += "\r\n";

    if (mode == Behaviour::dripWithoutLength)
    {
        sendAll (connection, head);

        for (const auto byte : body)
        {
            if (! pause (modeMs))
                return;

            sendAll (connection, std::string (1, byte));
        }

        return;
    }

    if (mode == Behaviour::cutShort)
    {
        // An 11-byte body is announced as 11 and 5 bytes are sent before the connection closes.
        sendAll (connection, head + body.substr (0, body.size() / 2));
        return;
    }

    if (mode == Behaviour::drip)
    {
        for (const auto byte : head + body)
        {
            // The wait comes before each byte, the first included, so a reply of 200 bytes at 10
            // ms takes about two seconds. stop() cuts it off in the middle.
            if (! pause (modeMs))
                return;

            sendAll (connection, std::string (1, byte));
        }

        return;
    }

    // Reached by answer, redirect and noLength, which differ only in the header built above.
    sendAll (connection, head + body);
}
} // namespace fixtures
