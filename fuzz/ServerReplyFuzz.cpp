// libFuzzer target for what the download server sends back: the HTTP reply parser and the
// client's checks of the reply body (the server key of a hello reply, the cipher over a reply to
// decrypt). The first input byte chooses the request the reply answers (its cap) and whether
// the connection closes after it; the second the size of the pieces the reply arrives in; the
// rest is the reply as the socket delivers it.
//
// Checked on every input: no memory or undefined-behaviour fault; the same reply fed whole and
// in pieces gives the same result; a complete body never passes its cap and has the announced
// length; a failed reply names its failure; a key that passes the check yields a shared secret.
//
// Run it through scripts/fuzz.sh (--target server-reply); fuzz/README.md says more.

#include "online/CryptoPrimitives.h"
#include "online/HttpReplyParser.h"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Kind
{
    int64_t cap;
    bool isHello, decrypt;
};

// Hello and renew, the ticket check, a download, a download to decrypt.
constexpr Kind kinds[] = {
    { 64, true, false },
    { 4096, false, false },
    { HttpReplyParser::noLimit, false, false },
    { HttpReplyParser::noLimit, false, true },
};

struct Outcome
{
    bool complete = false, failed = false;
    HttpReplyParser::Failure failure = HttpReplyParser::Failure::none;
    int status = 0;
    int64_t contentLength = -1;
    std::string body;

    bool operator== (const Outcome& other) const
    {
        // The body of a failed reply is whatever arrived before the failure: only a complete
        // reply's body must agree.
        return complete == other.complete && failed == other.failed && failure == other.failure
               && status == other.status && contentLength == other.contentLength && (! complete || body == other.body);
    }
};

Outcome parse (const uint8_t* reply, size_t size, size_t pieceBytes, bool close, int64_t cap)
{
    Outcome outcome;
    HttpReplyParser parser ([&] (const uint8_t* data, size_t n) { outcome.body.append ((const char*) data, n); }, cap);

    for (size_t start = 0; start < size; start += pieceBytes)
        parser.feed (reply + start, std::min (pieceBytes, size - start));

    if (close)
        parser.finish();

    outcome.complete = parser.isComplete();
    outcome.failed = parser.hasFailed();
    outcome.failure = parser.getFailure();
    outcome.status = parser.getStatus();
    outcome.contentLength = parser.getContentLength();

    if (parser.getBodyBytes() != (int64_t) outcome.body.size())
        std::abort();

    return outcome;
}

void checkBody (const Kind& kind, const std::string& body)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (body.data());

    if (kind.isHello && crypto::isValidPublicKey (bytes, body.size()))
    {
        static const auto privateKey = [] {
            std::array<uint8_t, crypto::privateKeyBytes> key {};
            std::array<uint8_t, crypto::publicKeyBytes> publicKey {};
            std::array<uint8_t, crypto::seedBytes> seed {};
            seed.fill (3);
            if (! crypto::createKeyPair (publicKey.data(), key.data(), seed.data()))
                std::abort();
            return key;
        }();

        std::array<uint8_t, crypto::sharedSecretBytes> secret {};
        if (! crypto::keyExchange (secret.data(), bytes, privateKey.data()))
            std::abort(); // a key that passed the check must give a secret
    }

    if (kind.decrypt && ! body.empty())
    {
        const auto padded = (body.size() + crypto::aesBlockBytes - 1) / crypto::aesBlockBytes * crypto::aesBlockBytes;
        std::vector<uint8_t> input (padded, 0), output (padded);
        std::copy (body.begin(), body.end(), input.begin());
        const std::array<uint8_t, crypto::sharedSecretBytes> material {};

        if (! crypto::aesCbcDecryptBuffer (output.data(), input.data(), padded, material.data(),
                                           material.data() + crypto::aesKeyBytes))
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    const auto& kind = kinds[data[0] % std::size (kinds)];
    const auto close = (data[0] & 0x80) != 0;
    const auto pieceBytes = (size_t) data[1] % 64 + 1;
    const auto* reply = data + 2;
    const auto replySize = size - 2;

    const auto whole = parse (reply, replySize, replySize == 0 ? 1 : replySize, close, kind.cap);
    const auto pieces = parse (reply, replySize, pieceBytes, close, kind.cap);

    if (! (whole == pieces))
        std::abort(); // the result may not depend on how the reply was split

    if ((whole.complete && whole.failed) || whole.failed != (whole.failure != HttpReplyParser::Failure::none))
        std::abort();

    if (close && ! whole.complete && ! whole.failed)
        std::abort(); // a closed connection ends every reply one way or the other

    if (whole.complete)
    {
        if (whole.status < 200 || whole.status > 599)
            std::abort();
        if (kind.cap != HttpReplyParser::noLimit && (int64_t) whole.body.size() > kind.cap)
            std::abort();
        if (whole.contentLength >= 0 && (int64_t) whole.body.size() != whole.contentLength)
            std::abort();

        checkBody (kind, whole.body);
    }

    return 0;
}
