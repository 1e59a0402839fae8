#pragma once

// The client of the maker's download server. It knows three requests, each an HTTP POST to the
// server's base URL followed by a path:
//  - hello ("/hello"): fetches the server's public key, which must come back as exactly 32 bytes
//    encoding a valid point of prime order; anything else is refused and an earlier key kept;
//  - renew ("/renew"): sends the user's e-mail address, encrypted under a fresh key exchange
//    with the server's key (RenewBody), so that the server mails a download ticket to it; a
//    reply of exactly 3 bytes means it did;
//  - user requests ("/user/" + ticket + "/" + path): fetch a file with a download ticket; status
//    200 carries the data, 202 means the ticket is unknown (the client forgets it), 203 that the
//    server is busy. The path "hello" checks a ticket.
//
// One request runs at a time, on its own thread (TarvexRequest); a timer on the message thread
// reports progress every 100 ms and, once the request has ended, makes the client idle and hands
// the reply to the listeners, newest first (a listener may remove itself or send the next
// request from its callback). The updates page and the sound-bank download row derive from the
// client and listen to their own replies; the login page listens to the client of the page that
// opened it.
//
// Every request is bounded: 10 s for any connect, send or receive; hello, renew and the ticket
// check must end within 60 s and are aborted when their reply passes 64 bytes (hello, renew) or
// 4 KiB (ticket check); any other request (a file download) is aborted when its reply passes
// maxDownloadBytes or a wait passes connectionTimeoutMs; redirects are never followed. An aborted or cut-short reply is no reply.
//
// The download ticket is a bearer credential: it lives only in this object's memory (the client
// never writes settings), appears in the log as "[ticket]", and is wiped, with the key pair and
// the cipher material, when the client goes. The client id sent with renew is a pseudonym of the
// machine identifier the owner gives (makeClientPseudonym), never the identifier itself.
//
// Threads: everything on the message thread (construction, destruction, every operation, the
// timer and all listener calls); the request thread touches only its TarvexRequest. The
// destructor cancels a running request and waits for it at most destructorWaitMs.

#include "online/RenewBody.h"
#include "online/TarvexRequest.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <string>

class TarvexClient
{
public:
    /** Told about the client's replies, on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A hello reply arrived (true: the client now has the server's key) or failed. */
        virtual void helloResult (bool ok) {}

        /** The server accepted (true) or did not accept a renew request. */
        virtual void renewResult (bool ok) {}

        /** A user request's reply with a body. command is the request's path without its leading
            "/" ("user/" + ticket + "/" + path). The data is the client's own block: copy it to
            keep it. */
        virtual void dataReceived (const juce::String& command, int status, juce::MemoryBlock& data) = 0;

        /** A user request ended without a body. */
        virtual void noResponse() = 0;

        /** The fraction of the reply received so far (negative when the server gave no length). */
        virtual void progress (float fraction) {}
    };

    /** What sendRenew() did. */
    enum class RenewStart
    {
        sent,
        busy,             // a request is running
        noServerKey,      // no valid hello reply yet
        invalidAddress,   // RenewBody::checkEmailAddress() refused the address; nothing was sent
        noRandomness,     // no key pair could be made; nothing was sent
        encryptionFailed, // the key exchange or the cipher failed; nothing was sent
    };

    using Logger = std::function<void (const juce::String& line)>;

    static constexpr int minClientIdLength = 12;
    static constexpr int minTicketLength = 12;
    static constexpr int maxTicketLength = 24;
    static constexpr int replyTimerMs = 100;
    static constexpr int destructorWaitMs = 2000;
    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int shortRequestDeadlineMs = 60000;
    static constexpr juce::int64 maxKeyReplyBytes = 64;                              // hello and renew
    static constexpr juce::int64 maxTicketReplyBytes = 4096;                         // the ticket check
    static constexpr juce::int64 maxDownloadBytes = (juce::int64) 512 * 1024 * 1024; // any other request
    static constexpr juce::int64 helloExpectedTotal = 50;
    static constexpr juce::int64 requestExpectedTotal = 50000000;
    static constexpr int renewAcceptedBytes = 3;
    static constexpr int unknownTicketStatus = 202;
    static constexpr const char* noClientId = "none";
    static constexpr const char* helloCommand = "hello";
    static constexpr const char* renewCommand = "renew";
    static constexpr const char* userCommandPrefix = "user/";

    /** A client of the server at serverBaseUrl (a scheme and a host with no path of its own).
        clientId is the platform's machine identifier: the client keeps its pseudonym, or
        "none" when it has fewer than minClientIdLength characters. Makes the key pair and the
        cipher material and starts the reply timer; sends nothing. */
    TarvexClient (const juce::String& serverBaseUrl, const juce::String& clientId);

    /** Cancels a running request and waits for it at most destructorWaitMs; a request that is
        still blocked then finishes on its own thread with its own reference. Wipes the ticket
        and the key material. */
    virtual ~TarvexClient();

    // Broadcasts to the listeners, newest first; a listener may remove itself or others.
    virtual void helloResult (bool ok);
    virtual void renewResult (bool ok);
    virtual void dataReceived (const juce::String& command, int status, juce::MemoryBlock& data);
    virtual void noResponse();
    virtual void progress (float fraction);

    /** Starts a request for url (with any POST body it carries). false, with nothing sent, while
        another request runs. A request whose thread cannot start ends with no reply. */
    virtual bool sendRequest (const juce::URL& url, bool decryptReply);

    /** Adds a listener unless it is already there. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Asks for the server's key; does nothing while a request runs. */
    void sendHello();

    /** Sends "/user/" + ticket + "/" + path. false, with nothing sent, when there is no ticket, a
        request runs, or the ticket is not 12 to 24 lower-case letters and digits. */
    bool requestUserFile (const juce::String& path);

    /** The renew request for an e-mail address: new key pair and cipher material (kept even if
        the request then fails), the body of RenewBody, "/renew" sent. */
    RenewStart sendRenew (const juce::String& emailAddress);

    bool isIdle() const noexcept { return currentRequest == nullptr; }

    /** The server's public key in JUCE's MemoryBlock base-64 text form; empty until a valid
        hello reply arrives. */
    const juce::String& getServerKey() const noexcept { return serverKey; }
    bool hasServerKey() const noexcept { return serverKey.isNotEmpty(); }

    void setTicket (const juce::String& ticket);
    juce::String getTicket() const;
    void clearTicket() noexcept;

    const juce::String& getClientId() const noexcept { return clientId; }
    const juce::String& getServerBaseUrl() const noexcept { return serverBaseUrl; }

    /** False when the random source failed at construction: no key pair or cipher material was
        made, and a renew request makes new ones or fails. */
    bool hasKeyMaterial() const noexcept { return keysMade; }

    const std::array<uint8_t, crypto::publicKeyBytes>& getPublicKey() const noexcept { return keys.publicKey; }
    const std::array<uint8_t, crypto::sharedSecretBytes>& getCipherMaterial() const noexcept
    {
        return keys.cipherMaterial;
    }

    /** Where the client writes its log lines; none by default. */
    void setLogger (Logger newLogger) { logger = std::move (newLogger); }

    /** True for 12 to 24 lower-case ASCII letters and digits. */
    static bool isValidTicket (const juce::String& ticket);

    /** The command with the ticket of a user request replaced by "[ticket]", for the log. */
    static juce::String redactCommand (const juce::String& command);

    /** The limits a request with this command runs under. */
    static TarvexRequest::Limits limitsFor (const juce::String& command);

    /** The reply procedure, which the timer runs every replyTimerMs. */
    void handleReplyTimer();

    /** The running request, or null; for tests that watch its thread. */
    TarvexRequest* getCurrentRequest() const noexcept { return currentRequest.get(); }

private:
    class TarvexClientTimer : public juce::Timer
    {
    public:
        explicit TarvexClientTimer (TarvexClient& c)
            : client (c)
        {
        }

        void timerCallback() override { client.handleReplyTimer(); }

    private:
        TarvexClient& client;
    };

    const juce::String serverBaseUrl;
    juce::String clientId;
    juce::String serverKey;
    std::string ticket;
    RenewBody::Keys keys;
    bool keysMade = false;
    bool decryptReply = false;
    TarvexRequest::Ptr currentRequest;
    juce::Array<Listener*> listeners;
    Logger logger;
    TarvexClientTimer timer { *this };

    void dispatch (TarvexRequest& request);
    void decryptResponse (juce::MemoryBlock& response) const;
    void log (const juce::String& line) const;

    template <typename Call>
    void broadcast (Call&& call);

    JUCE_DECLARE_NON_COPYABLE (TarvexClient)
};
