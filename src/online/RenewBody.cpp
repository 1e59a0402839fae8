/*
 * Checks an e-mail address and builds the encrypted, Base64-coded text of a request body. build()
 * makes a key pair for the call, derives the cipher key and initialization vector from it and the
 * server's public key, and encrypts the padded form fields. The result holds the new public key
 * followed by the ciphertext. Keys and text reach the caller together on success; on any other
 * outcome the keys are wiped and the text is empty.
 */
#include "online/RenewBody.h"

void RenewBody::Keys::wipe() noexcept
{
    crypto::wipe (publicKey.data(), publicKey.size());
    crypto::wipe (privateKey.data(), privateKey.size());
    crypto::wipe (cipherMaterial.data(), cipherMaterial.size());
}

namespace
{
/** Field separators and escapes of the form the server decodes, control characters (C0, DEL,
    C1) and every Unicode white space character. */
bool isForbiddenInAddress (juce::juce_wchar c)
{
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
        return true;

    if (juce::String ("&=%+?").containsChar (c) || juce::CharacterFunctions::isWhitespace (c))
        return true;

    // Listed by value, so the answer for these does not depend on what isWhitespace() covers.
    return c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f
           || c == 0x205f || c == 0x3000 || c == 0xfeff;
}
} // namespace

RenewBody::AddressCheck RenewBody::checkEmailAddress (const juce::String& address)
{
    const auto trimmed = address.trim();
    // The limits apply to UTF-8 bytes, not characters, and to the address without the white space
    // around it.
    const auto bytes = (int) trimmed.getNumBytesAsUTF8();

    if (bytes < minimumAddressBytes || bytes > maximumAddressBytes)
        return AddressCheck::wrongLength;

    int atSigns = 0;

    for (auto character : trimmed)
    {
        if (character == '@')
            ++atSigns;
        else if (isForbiddenInAddress (character))
            return AddressCheck::forbiddenCharacter;
    }

    // A forbidden character is reported ahead of a wrong number of "@" signs, as the loop returns
    // at the first one.
    return atSigns == 1 ? AddressCheck::valid : AddressCheck::notOneAtSign;
}

juce::String RenewBody::makeText (const juce::String& emailAddress, const juce::String& clientId)
{
    // The address goes in unescaped, so checkEmailAddress() must have accepted it first. Both trim
    // it, so the text checked is the text sent.
    return "email=" + emailAddress.trim() + "&id=" + clientId;
}

juce::MemoryBlock RenewBody::padPlaintext (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    const auto length = utf8.sizeInBytes() - 1;
    // At least one zero byte is added, even when the text fills its last block: with AES's 16-byte
    // blocks, 20 bytes become 32 and 32 become 48.
    const auto padded = (length / crypto::aesBlockBytes + 1) * crypto::aesBlockBytes;

    juce::MemoryBlock plaintext (padded, true);
    plaintext.copyFrom (utf8.getAddress(), 0, length);
    return plaintext;
}

bool RenewBody::decodeServerKey (const juce::String& serverKeyText,
                                 std::array<uint8_t, crypto::publicKeyBytes>& publicKey)
{
    juce::MemoryBlock decoded;

    // publicKey is written only after both the decoding and the key check have succeeded.
    if (! decoded.fromBase64Encoding (serverKeyText)
        || ! crypto::isValidPublicKey (static_cast<const uint8_t*> (decoded.getData()), decoded.getSize()))
        return false;

    decoded.copyTo (publicKey.data(), 0, publicKey.size());
    return true;
}

RenewBody::Outcome RenewBody::build (const juce::String& emailAddress, const juce::String& clientId,
                                     const juce::String& serverKeyText, Keys& newKeys, juce::String& bodyText)
{
    bodyText.clear();
    newKeys.wipe();

    if (checkEmailAddress (emailAddress) != AddressCheck::valid)
        return Outcome::invalidAddress;

    std::array<uint8_t, crypto::publicKeyBytes> serverKey;

    if (! decodeServerKey (serverKeyText, serverKey))
        return Outcome::invalidServerKey;

    Keys keys;
    std::array<uint8_t, crypto::seedBytes> seed;
    const auto madeKeys = crypto::createSeed (seed.data())
                          && crypto::createKeyPair (keys.publicKey.data(), keys.privateKey.data(), seed.data());
    // Wiped before madeKeys is tested, so the seed is cleared on the failing path too.
    crypto::wipe (seed.data(), seed.size());

    if (! madeKeys)
        return Outcome::noRandomness;

    if (! crypto::keyExchange (keys.cipherMaterial.data(), serverKey.data(), keys.privateKey.data()))
        return Outcome::invalidServerKey;

    auto plaintext = padPlaintext (makeText (emailAddress, clientId));
    // The ciphertext is as long as the padded plaintext, so the two sizes add up exactly.
    juce::MemoryBlock binary (crypto::publicKeyBytes + plaintext.getSize(), true);
    binary.copyFrom (keys.publicKey.data(), 0, crypto::publicKeyBytes);

    const auto* key = keys.cipherMaterial.data();
    // The cipher material holds the AES key first and the initialization vector right after it.
    const auto* iv = key + crypto::aesKeyBytes;
    auto* ciphertext = static_cast<uint8_t*> (binary.getData()) + crypto::publicKeyBytes;
    const auto encrypted = crypto::aesCbcEncryptBuffer (ciphertext, static_cast<uint8_t*> (plaintext.getData()),
                                                        plaintext.getSize(), key, iv);
    crypto::wipe (plaintext.getData(), plaintext.getSize());

    if (! encrypted)
        return Outcome::cipherFailed;

    bodyText = binary.toBase64Encoding();
    newKeys = keys;
    return Outcome::built;
}
