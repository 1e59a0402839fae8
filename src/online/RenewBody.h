#pragma once

// The body of the renew request, with which the download client asks the server to mail a
// download ticket to the user's e-mail address. Byte by byte:
//  1. the text T = "email=" + the trimmed address + "&id=" + the client id, in UTF-8;
//  2. the plaintext P = T, one zero byte, then zero bytes up to the next multiple of 16 (a text
//     of 15 bytes gives 16, one of 16 bytes gives 32);
//  3. a fresh key pair; S = the key exchange of the server's public key with its private key;
//  4. C = AES-128-CBC of P with key S[0..15] and IV S[16..31];
//  5. the binary body = the new public key followed by C;
//  6. the request body = the binary body in JUCE's MemoryBlock base-64 text form (its byte
//     count, ".", then the six-bit groups).
//
// T is not escaped, so the address is checked first: trimmed, 3 to 254 bytes of UTF-8, exactly
// one "@", and none of "&", "=", "%", "+", "?", white space or control characters, which would
// let an address add fields of its own or be read differently by the server's form decoder.
//
// Any thread; the message thread in this program.

#include "online/CryptoPrimitives.h"

#include <juce_core/juce_core.h>

#include <array>

class RenewBody
{
public:
    enum class AddressCheck
    {
        valid,
        wrongLength,        // fewer than minimumAddressBytes or more than maximumAddressBytes
        notOneAtSign,       // no "@" or more than one
        forbiddenCharacter, // a field separator, escape, white space or control character
    };

    enum class Outcome
    {
        built,
        invalidAddress,
        invalidServerKey, // the stored server key does not decode to a valid public key
        noRandomness,     // no seed could be drawn: no key pair was made
        cipherFailed,
    };

    /** The key pair and cipher material a renew request makes; they replace the client's.
        Wiped when they go. */
    struct Keys
    {
        std::array<uint8_t, crypto::publicKeyBytes> publicKey {};
        std::array<uint8_t, crypto::privateKeyBytes> privateKey {};
        std::array<uint8_t, crypto::sharedSecretBytes> cipherMaterial {};

        Keys() = default;
        Keys (const Keys&) = default;
        Keys& operator= (const Keys&) = default;
        ~Keys() { wipe(); }

        void wipe() noexcept;
    };

    static constexpr int minimumAddressBytes = 3;
    static constexpr int maximumAddressBytes = 254;

    /** The status line the login page shows for an address that check() refuses. */
    static constexpr const char* invalidAddressMessage = "Error: Please enter a valid email address";

    /** Checks an address as it will be sent (after trimming). */
    static AddressCheck checkEmailAddress (const juce::String& address);

    /** T: "email=" + the trimmed address + "&id=" + the client id. */
    static juce::String makeText (const juce::String& emailAddress, const juce::String& clientId);

    /** P: the UTF-8 bytes of the text, one zero byte, then zeros to the next multiple of 16. */
    static juce::MemoryBlock padPlaintext (const juce::String& text);

    /** Makes the whole body for an address, a client id and the server key in its text form.
        On success fills newKeys and bodyText; otherwise leaves bodyText empty and newKeys
        zeroed. */
    static Outcome build (const juce::String& emailAddress, const juce::String& clientId,
                          const juce::String& serverKeyText, Keys& newKeys, juce::String& bodyText);

    /** Decodes a server key kept in its text form; false unless it is a valid public key. */
    static bool decodeServerKey (const juce::String& serverKeyText,
                                 std::array<uint8_t, crypto::publicKeyBytes>& publicKey);
};
