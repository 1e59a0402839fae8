// The renew body byte by byte: the checked address, the zero padding, the encryption under the
// key exchange with the server's key and the base-64 text form; decrypted here as the server
// does.

#include "online/RenewBody.h"

#include <gtest/gtest.h>

namespace
{
// Plays the server in these tests: it owns a key pair, gives out the public half as text for
// RenewBody::build, and opens the finished body with the private half.
struct ServerKeys
{
    std::array<uint8_t, crypto::publicKeyBytes> publicKey {};
    std::array<uint8_t, crypto::privateKeyBytes> privateKey {};

    ServerKeys()
    {
        // The seed is fixed rather than random, so a failure is not tied to the server key of one
        // run.
        std::array<uint8_t, crypto::seedBytes> seed {};
        seed.fill (7);
        // EXPECT and not ASSERT, here and in decrypt: a fatal assertion returns without a value,
        // which gtest does not allow in a constructor or in a function with a return type.
        EXPECT_TRUE (crypto::createKeyPair (publicKey.data(), privateKey.data(), seed.data()));
    }

    // JUCE's text form is not standard base-64: it starts with the byte count in decimal and a
    // dot, so this key of 32 bytes starts with "32.".
    juce::String keyText() const { return juce::MemoryBlock (publicKey.data(), publicKey.size()).toBase64Encoding(); }

    /** What the server reads: the client's public key, then the plaintext. */
    juce::MemoryBlock decrypt (const juce::String& bodyText, juce::MemoryBlock& clientKey) const
    {
        juce::MemoryBlock binary;
        EXPECT_TRUE (binary.fromBase64Encoding (bodyText));
        // Even an empty text is padded to one block of 16 bytes, so the shortest body is the key
        // and one cipher block.
        EXPECT_GE (binary.getSize(), crypto::publicKeyBytes + crypto::aesBlockBytes);

        const auto* bytes = static_cast<const uint8_t*> (binary.getData());
        clientKey = juce::MemoryBlock (bytes, crypto::publicKeyBytes);

        std::array<uint8_t, crypto::sharedSecretBytes> secret {};
        // The server's private key with the client's public key must give the secret that the
        // client got from the opposite halves; its first aesKeyBytes bytes are the AES key and the
        // bytes after them start the CBC chain.
        EXPECT_TRUE (crypto::keyExchange (secret.data(), bytes, privateKey.data()));

        // As long as the ciphertext, so the padding zeros stay in the result and the caller can
        // count them.
        juce::MemoryBlock plaintext (binary.getSize() - crypto::publicKeyBytes, true);
        EXPECT_TRUE (crypto::aesCbcDecryptBuffer (static_cast<uint8_t*> (plaintext.getData()),
                                                  bytes + crypto::publicKeyBytes, plaintext.getSize(), secret.data(),
                                                  secret.data() + crypto::aesKeyBytes));
        return plaintext;
    }
};

int trailingZeros (const juce::MemoryBlock& block)
{
    int zeros = 0;
    // The index is checked before the byte is read, so an empty block gives 0 and a block of
    // nothing but zeros gives its full size, as the padded empty text does with 16.
    for (auto i = (int) block.getSize(); --i >= 0 && block[i] == 0;)
        ++zeros;
    return zeros;
}
} // namespace

TEST (RenewBody, PadsTheTextWithOneZeroThenZerosToTheNextBlock)
{
    // The padded size is (textBytes / 16 + 1) * 16. A text of 15 bytes gets one zero, but one of
    // 16 gets a whole block more, so at least one zero always ends the text.
    const struct
    {
        int textBytes, paddedBytes, zeros;
    } cases[] = {
        { 0, 16, 16 }, { 15, 16, 1 }, { 16, 32, 16 }, { 31, 32, 1 }, { 32, 48, 16 }, { 47, 48, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.textBytes);
        const auto padded = RenewBody::padPlaintext (juce::String::repeatedString ("x", c.textBytes));
        EXPECT_EQ ((int) padded.getSize(), c.paddedBytes);
        EXPECT_EQ (trailingZeros (padded), c.zeros);
    }

    // Bytes, not characters: "é" is two bytes of UTF-8.
    const auto accented =
        RenewBody::padPlaintext (juce::String::fromUTF8 ("\xc3\xa9") + juce::String::repeatedString ("x", 13));
    // Two bytes for the accented letter and 13 for the rest make 15, which leaves room for one
    // zero; a count of characters would find 14.
    EXPECT_EQ (accented.getSize(), 16u);
    EXPECT_EQ (trailingZeros (accented), 1);
}

TEST (RenewBody, TheTextJoinsTheTrimmedAddressAndTheClientId)
{
    // The at sign goes in unescaped and the values are simply joined, which is why the characters
    // that divide a form must be refused in the address beforehand.
    EXPECT_EQ (RenewBody::makeText ("  user@example.com \t", "M00-11-22-33-44-55"),
               "email=user@example.com&id=M00-11-22-33-44-55");
}

TEST (RenewBody, RefusesAddressesThatCouldAddFieldsOrBreakTheForm)
{
    using Check = RenewBody::AddressCheck;
    const juce::String longLocal = juce::String::repeatedString ("a", 250);

    // The length is judged first and after trimming: three spaces are as long as the valid "a@b"
    // but count as nothing, and the empty address is wrongLength, not notOneAtSign. Percent and
    // plus are refused because form decoding turns "%26" into "&" and "+" into a space.
    const struct
    {
        juce::String address;
        Check expected;
    } cases[] = {
        { "a@b", Check::valid },
        { "  user.name@example.com  ", Check::valid },
        { juce::String::fromUTF8 ("j\xc3\xb6rg@example.de"), Check::valid },
        { longLocal + "@b.c", Check::valid },        // 254 bytes
        { longLocal + "@b.cd", Check::wrongLength }, // 255 bytes
        { "a@", Check::wrongLength },
        { "   ", Check::wrongLength },
        { "", Check::wrongLength },
        { "user.example.com", Check::notOneAtSign },
        { "a@b@c", Check::notOneAtSign },
        { "a@b.c&id=M00-00-00-00-00-00", Check::forbiddenCharacter },
        { "a=b@c.d", Check::forbiddenCharacter },
        { "a%26@c.d", Check::forbiddenCharacter },
        { "a+tag@c.d", Check::forbiddenCharacter },
        { "a?@c.d", Check::forbiddenCharacter },
        { "a b@c.d", Check::forbiddenCharacter },
        { "a\tb@c.d", Check::forbiddenCharacter },
        { "a\x01@c.d", Check::forbiddenCharacter },
        { "a\x7f@c.d", Check::forbiddenCharacter },
        { juce::String::fromUTF8 ("a\xc2\xa0@c.d"), Check::forbiddenCharacter }, // no-break space
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address.toStdString());
        EXPECT_EQ (RenewBody::checkEmailAddress (c.address), c.expected);
    }
}

TEST (RenewBody, TheServerDecryptsTheAddressWithItsOwnKey)
{
    const ServerKeys server;
    RenewBody::Keys keys;
    juce::String body;

    ASSERT_EQ (RenewBody::build (" someone@example.org ", "M0a-1b-2c-3d-4e-5f", server.keyText(), keys, body),
               RenewBody::Outcome::built);

    juce::MemoryBlock clientKey;
    const auto plaintext = server.decrypt (body, clientKey);
    // "email=" is 6 bytes, the trimmed address 19, "&id=" 4 and the client id 18: 47 together, so
    // a single zero fills the third block.
    const juce::String expectedText = "email=someone@example.org&id=M0a-1b-2c-3d-4e-5f"; // 47 bytes

    EXPECT_EQ (plaintext.getSize(), 48u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (plaintext.getData()), 47), expectedText);
    EXPECT_EQ (trailingZeros (plaintext), 1);

    // The body starts with the new public key, and the new secret is the cipher material.
    EXPECT_EQ (clientKey, juce::MemoryBlock (keys.publicKey.data(), keys.publicKey.size()));
    std::array<uint8_t, crypto::sharedSecretBytes> serverSecret {};
    ASSERT_TRUE (crypto::keyExchange (serverSecret.data(), keys.publicKey.data(), server.privateKey.data()));
    EXPECT_EQ (serverSecret, keys.cipherMaterial);

    // 32 + 48 bytes: "80", ".", then ceil(80 * 8 / 6) = 107 characters; 110 bytes in all.
    EXPECT_TRUE (body.startsWith ("80."));
    EXPECT_EQ (body.getNumBytesAsUTF8(), 110u);
    // JUCE's alphabet has a dot and a plus but no slash, and the text gets no "=" at its end.
    EXPECT_TRUE (body.substring (3).containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"));
}

TEST (RenewBody, EveryBodyHasAKeyPairOfItsOwn)
{
    const ServerKeys server;
    RenewBody::Keys first, second;
    juce::String firstBody, secondBody;

    // Address, id and server key are the same in both calls, so only a new client key pair can
    // make the results differ.
    ASSERT_EQ (RenewBody::build ("a@b.c", "none", server.keyText(), first, firstBody), RenewBody::Outcome::built);
    ASSERT_EQ (RenewBody::build ("a@b.c", "none", server.keyText(), second, secondBody), RenewBody::Outcome::built);
    EXPECT_NE (first.publicKey, second.publicKey);
    EXPECT_NE (first.cipherMaterial, second.cipherMaterial);
    EXPECT_NE (firstBody, secondBody);
}

TEST (RenewBody, NothingIsBuiltForABadAddressOrServerKey)
{
    const ServerKeys server;
    // This key has the full 32 bytes, so a check of the length alone would let it pass; it has to
    // be refused for its value. The 31-byte key below covers the length.
    std::array<uint8_t, 32> yOne {};
    yOne[0] = 1;

    const struct
    {
        const char* name;
        juce::String address, serverKey;
        RenewBody::Outcome expected;
    } cases[] = {
        { "injected field", "a@b.c&id=x", server.keyText(), RenewBody::Outcome::invalidAddress },
        { "no key", "a@b.c", "", RenewBody::Outcome::invalidServerKey },
        { "31 bytes", "a@b.c", juce::MemoryBlock (server.publicKey.data(), 31).toBase64Encoding(),
          RenewBody::Outcome::invalidServerKey },
        { "y = 1", "a@b.c", juce::MemoryBlock (yOne.data(), yOne.size()).toBase64Encoding(),
          RenewBody::Outcome::invalidServerKey },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenewBody::Keys keys;
        // Both outputs start with old content, so the checks below show that a refused build
        // clears them and does not merely leave them alone.
        keys.publicKey.fill (9);
        juce::String body = "old";

        EXPECT_EQ (RenewBody::build (c.address, "none", c.serverKey, keys, body), c.expected);
        EXPECT_TRUE (body.isEmpty());
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ (keys.publicKey, (std::array<uint8_t, crypto::publicKeyBytes> {}));
    }
}
