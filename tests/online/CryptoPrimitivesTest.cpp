// The cryptographic primitives against the published known answers, and the refusals that keep
// hostile peer keys and bad buffers from producing secrets.

#include "online/CryptoPrimitives.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> fromHex (const std::string& hex)
{
    std::vector<uint8_t> bytes;

    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back ((uint8_t) std::stoi (hex.substr (i, 2), nullptr, 16));

    return bytes;
}

std::string toHex (const uint8_t* data, size_t size)
{
    static constexpr const char* digits = "0123456789abcdef";
    std::string hex;

    for (size_t i = 0; i < size; ++i)
    {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }

    return hex;
}

template <size_t N>
std::string toHex (const std::array<uint8_t, N>& bytes)
{
    return toHex (bytes.data(), N);
}

struct KeyPair
{
    std::array<uint8_t, crypto::publicKeyBytes> publicKey {};
    std::array<uint8_t, crypto::privateKeyBytes> privateKey {};
};

KeyPair makeKeyPair()
{
    std::array<uint8_t, crypto::seedBytes> seed {};
    KeyPair pair;
    EXPECT_TRUE (crypto::createSeed (seed.data()));
    EXPECT_TRUE (crypto::createKeyPair (pair.publicKey.data(), pair.privateKey.data(), seed.data()));
    return pair;
}

const std::string basePointU = "0900000000000000000000000000000000000000000000000000000000000000";
} // namespace

TEST (CryptoPrimitives, KeyPairsOfTheRfc8032SeedsGiveTheirPublicKeys)
{
    // RFC 8032, section 7.1, tests 1 to 3.
    const std::pair<const char*, const char*> vectors[] = {
        { "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
          "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a" },
        { "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
          "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c" },
        { "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
          "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025" },
    };

    for (const auto& [seedHex, publicHex] : vectors)
    {
        SCOPED_TRACE (seedHex);
        const auto seed = fromHex (seedHex);
        KeyPair pair;
        ASSERT_TRUE (crypto::createKeyPair (pair.publicKey.data(), pair.privateKey.data(), seed.data()));
        EXPECT_EQ (toHex (pair.publicKey), publicHex);

        // The private key is the clamped digest of the seed; its second half is the digest's.
        std::array<uint8_t, crypto::sha512Bytes> digest;
        crypto::sha512 (seed.data(), seed.size(), digest.data());
        EXPECT_EQ (pair.privateKey[0], digest[0] & 0xf8);
        EXPECT_EQ (pair.privateKey[31], (digest[31] & 0x3f) | 0x40);
        EXPECT_EQ (toHex (pair.privateKey.data() + 1, 30), toHex (digest.data() + 1, 30));
        EXPECT_EQ (toHex (pair.privateKey.data() + 32, 32), toHex (digest.data() + 32, 32));
    }
}

TEST (CryptoPrimitives, X25519GivesTheRfc7748Answers)
{
    // RFC 7748, section 5.2: two single multiplications, then the iterated test.
    const std::array<const char*, 3> vectors[] = {
        { "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
          "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
          "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552" },
        { "4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
          "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
          "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957" },
    };

    for (const auto& vector : vectors)
    {
        SCOPED_TRACE (vector[0]);
        std::array<uint8_t, crypto::sharedSecretBytes> result {};
        ASSERT_TRUE (crypto::x25519 (result.data(), fromHex (vector[0]).data(), fromHex (vector[1]).data()));
        EXPECT_EQ (toHex (result), vector[2]);
    }

    auto k = fromHex (basePointU), u = fromHex (basePointU);
    std::array<uint8_t, crypto::sharedSecretBytes> result {};

    for (int iteration = 1; iteration <= 1000; ++iteration)
    {
        ASSERT_TRUE (crypto::x25519 (result.data(), k.data(), u.data()));
        u = k;
        k.assign (result.begin(), result.end());

        if (iteration == 1)
            EXPECT_EQ (toHex (result), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
    }

    EXPECT_EQ (toHex (result), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

TEST (CryptoPrimitives, X25519AgreesOnTheRfc7748DiffieHellmanExample)
{
    // RFC 7748, section 6.1.
    const auto alicePrivate = fromHex ("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const auto bobPrivate = fromHex ("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const auto nine = fromHex (basePointU);

    std::array<uint8_t, 32> alicePublic {}, bobPublic {}, aliceShared {}, bobShared {};
    ASSERT_TRUE (crypto::x25519 (alicePublic.data(), alicePrivate.data(), nine.data()));
    ASSERT_TRUE (crypto::x25519 (bobPublic.data(), bobPrivate.data(), nine.data()));
    EXPECT_EQ (toHex (alicePublic), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ (toHex (bobPublic), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");

    ASSERT_TRUE (crypto::x25519 (aliceShared.data(), alicePrivate.data(), bobPublic.data()));
    ASSERT_TRUE (crypto::x25519 (bobShared.data(), bobPrivate.data(), alicePublic.data()));
    EXPECT_EQ (toHex (aliceShared), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ (toHex (bobShared), toHex (aliceShared));
}

TEST (CryptoPrimitives, KeyExchangeIsX25519OfTheClampedScalarAndTheConvertedPeerPoint)
{
    for (int round = 0; round < 8; ++round)
    {
        const auto p = makeKeyPair(), q = makeKeyPair();
        std::array<uint8_t, 32> pq {}, qp {}, u {}, direct {}, ownU {}, scalarTimesBase {};

        // Both sides get the same secret.
        ASSERT_TRUE (crypto::keyExchange (pq.data(), p.publicKey.data(), q.privateKey.data()));
        ASSERT_TRUE (crypto::keyExchange (qp.data(), q.publicKey.data(), p.privateKey.data()));
        EXPECT_EQ (toHex (pq), toHex (qp));

        // The secret is X25519 of Q's scalar and the u-coordinate (1 + y) / (1 - y) of P's point.
        ASSERT_TRUE (crypto::edwardsToMontgomery (u.data(), p.publicKey.data()));
        ASSERT_TRUE (crypto::x25519 (direct.data(), q.privateKey.data(), u.data()));
        EXPECT_EQ (toHex (direct), toHex (pq));

        // The converted public key is the Montgomery form of the same scalar times the base point.
        ASSERT_TRUE (crypto::edwardsToMontgomery (ownU.data(), q.publicKey.data()));
        ASSERT_TRUE (crypto::x25519 (scalarTimesBase.data(), q.privateKey.data(), fromHex (basePointU).data()));
        EXPECT_EQ (toHex (ownU), toHex (scalarTimesBase));
    }
}

TEST (CryptoPrimitives, TheSignBitOfThePeerKeyPlaysNoPart)
{
    const auto p = makeKeyPair(), q = makeKeyPair();
    auto flipped = p.publicKey;
    flipped[31] ^= 0x80;

    std::array<uint8_t, 32> plain {}, withFlippedSign {};
    ASSERT_TRUE (crypto::keyExchange (plain.data(), p.publicKey.data(), q.privateKey.data()));
    ASSERT_TRUE (crypto::keyExchange (withFlippedSign.data(), flipped.data(), q.privateKey.data()));
    EXPECT_EQ (toHex (plain), toHex (withFlippedSign));
}

TEST (CryptoPrimitives, HostilePeerKeysAreRefusedAndGiveNoSecret)
{
    const auto own = makeKeyPair(), other = makeKeyPair();

    // A valid point plus the point of order 2 (y = -1): on the curve, outside the prime-order group.
    std::array<uint8_t, 32> orderTwo {}, mixedOrder {};
    orderTwo.fill (0xff);
    orderTwo[0] = 0xec;
    orderTwo[31] = 0x7f;
    ASSERT_EQ (crypto_core_ed25519_add (mixedOrder.data(), other.publicKey.data(), orderTwo.data()), 0);

    std::array<uint8_t, 32> yOne {}, allZero {}, nonCanonical {};
    yOne[0] = 1;
    nonCanonical.fill (0xff);
    nonCanonical[31] = 0x7f;

    const std::pair<const char*, std::array<uint8_t, 32>> keys[] = {
        { "y = 1 (the neutral point)", yOne }, { "all zero (order 4)", allZero }, { "y = -1 (order 2)", orderTwo },
        { "y above the prime", nonCanonical }, { "mixed order", mixedOrder },
    };

    for (const auto& [name, key] : keys)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (crypto::isValidPublicKey (key.data(), key.size()));

        std::array<uint8_t, 32> secret;
        secret.fill (0xaa);
        EXPECT_FALSE (crypto::keyExchange (secret.data(), key.data(), own.privateKey.data()));
        EXPECT_EQ (secret, (std::array<uint8_t, 32> {})) << "a refused exchange leaves zeros, not old bytes";
    }

    std::array<uint8_t, 33> longKey {};
    std::copy (other.publicKey.begin(), other.publicKey.end(), longKey.begin());
    EXPECT_TRUE (crypto::isValidPublicKey (longKey.data(), 32));
    EXPECT_FALSE (crypto::isValidPublicKey (longKey.data(), 31));
    EXPECT_FALSE (crypto::isValidPublicKey (longKey.data(), 33));
    EXPECT_FALSE (crypto::isValidPublicKey (nullptr, 32));
}

TEST (CryptoPrimitives, X25519RefusesAnAllZeroResult)
{
    const auto own = makeKeyPair();
    const std::array<uint8_t, 32> zeroU {};
    std::array<uint8_t, 32> result;
    result.fill (0x55);

    EXPECT_FALSE (crypto::x25519 (result.data(), own.privateKey.data(), zeroU.data()));
    EXPECT_EQ (result, zeroU);
}

TEST (CryptoPrimitives, Sha512OfAbc)
{
    const std::string message = "abc";
    std::array<uint8_t, crypto::sha512Bytes> digest {};
    crypto::sha512 (reinterpret_cast<const uint8_t*> (message.data()), message.size(), digest.data());
    EXPECT_EQ (toHex (digest), "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                               "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST (CryptoPrimitives, AesCbcGivesTheSp80038AAnswersAndClearsThePlaintextFromItsInput)
{
    // NIST SP 800-38A, F.2.1 (CBC-AES128.Encrypt) and F.2.2 (CBC-AES128.Decrypt).
    const auto key = fromHex ("2b7e151628aed2a6abf7158809cf4f3c");
    const auto iv = fromHex ("000102030405060708090a0b0c0d0e0f");
    const auto plaintext = fromHex ("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string ciphertextHex = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";

    auto input = plaintext;
    std::vector<uint8_t> ciphertext (plaintext.size());
    ASSERT_TRUE (crypto::aesCbcEncryptBuffer (ciphertext.data(), input.data(), input.size(), key.data(), iv.data()));
    EXPECT_EQ (toHex (ciphertext.data(), ciphertext.size()), ciphertextHex);

    // The input now holds each plaintext block XORed with the block that chained into it.
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto chain = i < 16 ? iv[i] : ciphertext[i - 16];
        ASSERT_EQ (input[i], (uint8_t) (plaintext[i] ^ chain)) << "byte " << i;
    }

    const auto cipherCopy = ciphertext;
    std::vector<uint8_t> decrypted (ciphertext.size());
    ASSERT_TRUE (
        crypto::aesCbcDecryptBuffer (decrypted.data(), ciphertext.data(), ciphertext.size(), key.data(), iv.data()));
    EXPECT_EQ (decrypted, plaintext);
    EXPECT_EQ (ciphertext, cipherCopy) << "decryption leaves its input unchanged";
}

TEST (CryptoPrimitives, AesCbcTakesOnlyWholeBlocksInSeparateBuffers)
{
    const std::array<uint8_t, 16> key {}, iv {};
    std::vector<uint8_t> input (48, 0x11), output (48, 0x22);

    // A length of 0 changes nothing and succeeds.
    EXPECT_TRUE (crypto::aesCbcEncryptBuffer (output.data(), input.data(), 0, key.data(), iv.data()));
    EXPECT_TRUE (crypto::aesCbcDecryptBuffer (output.data(), input.data(), 0, key.data(), iv.data()));
    EXPECT_EQ (output, std::vector<uint8_t> (48, 0x22));
    EXPECT_EQ (input, std::vector<uint8_t> (48, 0x11));

    for (const size_t length : { (size_t) 1, (size_t) 15, (size_t) 17, (size_t) 47 })
    {
        SCOPED_TRACE (length);
        EXPECT_FALSE (crypto::aesCbcEncryptBuffer (output.data(), input.data(), length, key.data(), iv.data()));
        EXPECT_FALSE (crypto::aesCbcDecryptBuffer (output.data(), input.data(), length, key.data(), iv.data()));
        EXPECT_EQ (output, std::vector<uint8_t> (48, 0x22));
        EXPECT_EQ (input, std::vector<uint8_t> (48, 0x11));
    }

    EXPECT_FALSE (crypto::aesCbcEncryptBuffer (input.data(), input.data(), 16, key.data(), iv.data()));
    EXPECT_FALSE (crypto::aesCbcDecryptBuffer (input.data(), input.data(), 16, key.data(), iv.data()));
    EXPECT_EQ (input, std::vector<uint8_t> (48, 0x11));
}

TEST (CryptoPrimitives, EverySeedIsFresh)
{
    std::array<uint8_t, crypto::seedBytes> first {}, second {};
    ASSERT_TRUE (crypto::createSeed (first.data()));
    ASSERT_TRUE (crypto::createSeed (second.data()));
    EXPECT_NE (first, second);
    EXPECT_NE (first, (std::array<uint8_t, crypto::seedBytes> {}));
}
