/*
 * Talks to the server in one request at a time and tells listeners what came back. A send method
 * builds a URL and hands it to sendRequest(), which starts a TarvexRequest and keeps it as the
 * current one. The reply timer polls that request, reports progress while it runs, and passes it
 * to dispatch() once it has ended, where the command decides which listener callback follows. The
 * steps build on each other: a hello brings the server key that a renew needs, and a user file
 * needs a ticket given to setTicket().
 */
#include "online/TarvexClient.h"

#include "online/ClientPseudonym.h"

namespace
{
constexpr const char* ticketPlaceholder = "[ticket]";
constexpr const char* ticketCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";

// Tells a ticket check from a file download by cutting the prefix and then everything up to the
// next "/". For the prefix followed by "ab12/" and the hello command, the first cut leaves "ab12/"
// and the command, the second the command alone. Without a "/" after the ticket the second cut
// gives an empty string, so the command counts as a download.
bool isTicketCheck (const juce::String& command)
{
    return command.startsWith (TarvexClient::userCommandPrefix)
           && command.fromFirstOccurrenceOf (TarvexClient::userCommandPrefix, false, false)
                      .fromFirstOccurrenceOf ("/", false, false)
                  == TarvexClient::helloCommand;
}
} // namespace

TarvexClient::TarvexClient (const juce::String& baseUrl, const juce::String& machineIdentifier)
    : serverBaseUrl (baseUrl),
      clientId (machineIdentifier.length() < minClientIdLength ? juce::String (noClientId)
                                                               : makeClientPseudonym (machineIdentifier))
{
    std::array<uint8_t, crypto::seedBytes> seed;

    // The steps stop at the first failure, so no key pair is made from a seed that was not drawn.
    // The cipher material starts as random bytes; a renew replaces it with the result of its key
    // exchange.
    keysMade = crypto::createSeed (seed.data())
               && crypto::createKeyPair (keys.publicKey.data(), keys.privateKey.data(), seed.data())
               && crypto::createSeed (keys.cipherMaterial.data());

    crypto::wipe (seed.data(), seed.size());

    // A failure in a later step can leave earlier fields filled, so all of them are zeroed:
    // keysMade stands for the whole set.
    if (! keysMade)
        keys.wipe();

    timer.startTimer (replyTimerMs);
}

TarvexClient::~TarvexClient()
{
    // Stopped first, so that no timer call dispatches a reply to listeners while the client is
    // being taken down.
    timer.stopTimer();

    if (currentRequest != nullptr)
    {
        currentRequest->cancel();

        // The wait is bounded, so a request stuck in the network delays the destructor by at most
        // destructorWaitMs.
        if (! currentRequest->waitUntilEnded (destructorWaitMs))
            log ("a request is still blocked; it ends on its own thread");

        currentRequest = nullptr;
    }

    listeners.clear();
    clearTicket();
    keys.wipe();
}

//==============================================================================
template <typename Call>
void TarvexClient::broadcast (Call&& call)
{
    // Newest first; a listener may remove itself or others during its call.
    for (int i = listeners.size(); --i >= 0;)
    {
        call (*listeners.getUnchecked (i));
        // Keeps the index inside a list that shrank during the call. With three listeners and i =
        // 2, a call that removes all of them sets i to 0, and the loop ends; one that removes only
        // itself leaves i = 2, and the next is 1. A listener added during the call goes to the end
        // and is not reached in this round.
        i = juce::jmin (i, listeners.size());
    }
}

void TarvexClient::helloResult (bool ok)
{
    broadcast ([ok] (Listener& l) { l.helloResult (ok); });
}

void TarvexClient::renewResult (bool ok)
{
    broadcast ([ok] (Listener& l) { l.renewResult (ok); });
}

void TarvexClient::dataReceived (const juce::String& command, int status, juce::MemoryBlock& data)
{
    broadcast ([&] (Listener& l) { l.dataReceived (command, status, data); });
}

void TarvexClient::noResponse()
{
    broadcast ([] (Listener& l) { l.noResponse(); });
}

void TarvexClient::progress (float fraction)
{
    broadcast ([fraction] (Listener& l) { l.progress (fraction); });
}

void TarvexClient::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void TarvexClient::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
bool TarvexClient::sendRequest (const juce::URL& url, bool decrypt)
{
    if (! isIdle())
        return false;

    const auto command = url.getSubPath();
    TarvexRequest::Ptr request (new TarvexRequest (
        url, limitsFor (command), command == helloCommand ? helloExpectedTotal : requestExpectedTotal));

    // Set only after the idle check: dispatch() reads the flag when the reply is in, so it must
    // belong to the one request in flight.
    decryptReply = decrypt;
    currentRequest = request;
    log ("POST " + redactCommand (command));

    // A thread that cannot start ends the request at once; the timer reports it as no reply.
    if (! request->start())
        log ("could not start the request thread");

    // True means the request was taken on, not that it reached the server; how it went arrives
    // through the listeners.
    return true;
}

void TarvexClient::sendHello()
{
    // A hello asked for while another request runs is dropped, and no callback follows for it.
    if (! isIdle())
        return;

    // The decrypt flag stays as the last request left it.
    sendRequest (juce::URL (serverBaseUrl + "/" + helloCommand), decryptReply);
}

bool TarvexClient::requestUserFile (const juce::String& path)
{
    if (ticket.empty() || ! isIdle())
        return false;

    const auto ticketText = getTicket();

    // setTicket() stores any text, so the check is made here, before the ticket becomes part of
    // the URL. Only lower-case letters and digits pass, so a ticket cannot bring a "/" or "?" that
    // would change the path.
    if (! isValidTicket (ticketText))
    {
        log ("refused a malformed ticket");
        return false;
    }

    return sendRequest (juce::URL (serverBaseUrl + "/" + userCommandPrefix + ticketText + "/" + path), false);
}

TarvexClient::RenewStart TarvexClient::sendRenew (const juce::String& emailAddress)
{
    if (! isIdle())
        return RenewStart::busy;

    if (! hasServerKey())
        return RenewStart::noServerKey;

    // Built in a local set, so a refused renew leaves the client's present keys and keysMade as
    // they were.
    RenewBody::Keys newKeys;
    juce::String body;

    switch (RenewBody::build (emailAddress, clientId, serverKey, newKeys, body))
    {
        case RenewBody::Outcome::built:
            break;
        case RenewBody::Outcome::invalidAddress:
            log ("renew refused: the e-mail address is not valid");
            return RenewStart::invalidAddress;
        case RenewBody::Outcome::noRandomness:
            log ("renew refused: no random seed");
            return RenewStart::noRandomness;
        case RenewBody::Outcome::invalidServerKey:
        case RenewBody::Outcome::cipherFailed:
            log ("renew refused: the encryption failed");
            return RenewStart::encryptionFailed;
    }

    // Replaced before the request goes out, since the body carries the new public key. This also
    // gives a client whose constructor could make no keys a usable set.
    keys = newKeys;
    keysMade = true;
    sendRequest (juce::URL (serverBaseUrl + "/" + renewCommand).withPOSTData (body), false);
    return RenewStart::sent;
}

//==============================================================================
void TarvexClient::setTicket (const juce::String& newTicket)
{
    // Wipes the old ticket before the assignment, which could otherwise free its buffer with the
    // characters still in it.
    clearTicket();
    ticket = newTicket.toStdString();
}

juce::String TarvexClient::getTicket() const
{
    return juce::String::fromUTF8 (ticket.data(), (int) ticket.size());
}

void TarvexClient::clearTicket() noexcept
{
    // The wipe must come before clear(), which sets the size to 0 and would leave nothing to wipe.
    crypto::wipe (ticket.data(), ticket.size());
    ticket.clear();
}

bool TarvexClient::isValidTicket (const juce::String& candidate)
{
    return candidate.length() >= minTicketLength && candidate.length() <= maxTicketLength
           && candidate.containsOnly (ticketCharacters);
}

juce::String TarvexClient::redactCommand (const juce::String& command)
{
    // Keeps tickets out of the log: the prefix followed by "ab12/x.zip" becomes the prefix
    // followed by "[ticket]/x.zip". Without a "/" everything after the prefix is replaced.
    if (! command.startsWith (userCommandPrefix))
        return command;

    const auto afterPrefix = command.substring ((int) std::strlen (userCommandPrefix));
    const auto slash = afterPrefix.indexOfChar ('/');
    return juce::String (userCommandPrefix) + ticketPlaceholder
           + (slash < 0 ? juce::String() : afterPrefix.substring (slash));
}

TarvexRequest::Limits TarvexClient::limitsFor (const juce::String& command)
{
    TarvexRequest::Limits limits;
    limits.connectionTimeoutMs = connectionTimeoutMs;

    if (command == helloCommand || command == renewCommand)
    {
        limits.maxReplyBytes = maxKeyReplyBytes;
        limits.deadlineMs = shortRequestDeadlineMs;
    }
    else if (isTicketCheck (command))
    {
        limits.maxReplyBytes = maxTicketReplyBytes;
        limits.deadlineMs = shortRequestDeadlineMs;
    }
    else
    {
        // A file download (a sample bank, an update package) may take long, but never stalls
        // past a connection wait and never grows past the download cap.
        limits.maxReplyBytes = maxDownloadBytes;
    }

    return limits;
}

//==============================================================================
void TarvexClient::handleReplyTimer()
{
    if (currentRequest == nullptr)
        return;

    if (! currentRequest->hasEnded())
    {
        const auto expected = currentRequest->getExpectedTotal();
        const auto received = currentRequest->getReceived();
        // An expected total of 0 is reported as 1, which avoids a division by zero; 512 bytes of
        // an expected 2048 give 0.25.
        progress (expected == 0 ? 1.0f : (float) received / (float) expected);
        return;
    }

    // Idle again before any listener runs, so a listener may send the next request.
    const auto request = currentRequest;
    // The local pointer keeps the request alive through dispatch(), which works on the response
    // inside it, even when a listener starts another request.
    currentRequest = nullptr;
    dispatch (*request);
}

void TarvexClient::dispatch (TarvexRequest& request)
{
    const auto command = request.getUrl().getSubPath();
    auto& response = request.getResponse();
    const auto status = request.getStatus();

    if (request.getOutcome() == HttpConnection::Outcome::complete)
        log (redactCommand (command) + ": status " + juce::String (status) + ", "
             + juce::String ((juce::int64) response.getSize()) + " bytes");
    else
        log (redactCommand (command) + ": no reply (" + request.describeOutcome() + ")");

    if (command == helloCommand)
    {
        const auto* data = static_cast<const uint8_t*> (response.getData());

        if (! response.isEmpty() && crypto::isValidPublicKey (data, response.getSize()))
        {
            // Kept in the text form that RenewBody::build() decodes. A refused or empty reply does
            // not touch a key stored by an earlier hello.
            serverKey = response.toBase64Encoding();
            helloResult (true);
        }
        else
        {
            if (! response.isEmpty())
                log ("refused the server's key: not a valid 32-byte public key");

            helloResult (false);
        }
    }
    else if (command == renewCommand)
    {
        // Acceptance is read from the length of the reply alone; its bytes and the status are not
        // looked at.
        renewResult (response.getSize() == (size_t) renewAcceptedBytes);
    }
    else
    {
        // Comes before the choice of callback because a failed decryption empties the response,
        // which then counts as no response.
        if (decryptReply && ! response.isEmpty())
            decryptResponse (response);

        // Cleared before the listeners run, so they already find the ticket gone, and
        // requestUserFile() refuses until a new one is set.
        if (status == unknownTicketStatus)
            clearTicket();

        if (! response.isEmpty())
            dataReceived (command, status, response);
        else
            noResponse();
    }

    // Frees the reply, so a listener that needs the bytes later must copy them during its call.
    response.reset();
}

void TarvexClient::decryptResponse (juce::MemoryBlock& response) const
{
    // Without cipher material there is nothing to decrypt with: the reply is no reply.
    if (! keysMade)
    {
        response.reset();
        return;
    }

    const auto size = response.getSize();
    // Rounds up to whole AES blocks: 20 bytes give 32, and 32 stay 32. The added bytes are zeros,
    // and only the first size bytes are copied back, so the reply keeps its length.
    const auto padded = (size + crypto::aesBlockBytes - 1) / crypto::aesBlockBytes * crypto::aesBlockBytes;

    juce::MemoryBlock input (padded, true), output (padded, true);
    input.copyFrom (response.getData(), 0, size);

    // The first aesKeyBytes are the key and the bytes after them the IV, the same split the renew
    // body is encrypted with.
    const auto* key = keys.cipherMaterial.data();

    if (crypto::aesCbcDecryptBuffer (static_cast<uint8_t*> (output.getData()),
                                     static_cast<const uint8_t*> (input.getData()), padded, key,
                                     key + crypto::aesKeyBytes))
        response.copyFrom (output.getData(), 0, size);
    else
        response.reset();
}

void TarvexClient::log (const juce::String& line) const
{
    if (logger)
        logger ("TarvexClient: " + line);
}
