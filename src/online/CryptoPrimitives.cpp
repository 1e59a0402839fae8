#include "online/CryptoPrimitives.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <climits>
#include <cstring>

namespace crypto
{
namespace
{
static_assert (seedBytes == crypto_sign_SEEDBYTES);
static_assert (publicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert (publicKeyBytes == crypto_core_ed25519_BYTES);
static_assert (sharedSecretBytes == crypto_scalarmult_curve25519_BYTES);
static_assert (sha512Bytes == crypto_hash_sha512_BYTES);

constexpr size_t scalarBytes = crypto_scalarmult_curve25519_SCALARBYTES;

/** libsodium picks its implementations and opens the random source once; later calls only
    report the first call's result. */
bool librarySodiumReady() noexcept
{
    return sodium_init() >= 0;
}

/** Clears bits 0 to 2 and 255 and sets bit 254 of a 32-byte little-endian scalar. */
void clampScalar (uint8_t* scalar) noexcept
{
    scalar[0] &= 0xf8;
    scalar[31] = (uint8_t) ((scalar[31] & 0x3f) | 0x40);
}

enum class Direction
{
    encrypt,
    decrypt
};

bool runAesCbc (Direction direction, uint8_t* output, const uint8_t* input, size_t length, const uint8_t* key,
                const uint8_t* iv) noexcept
{
    if (length % aesBlockBytes != 0 || length > (size_t) INT_MAX || input == output)
        return false;

    if (length == 0)
        return true;

    auto* context = EVP_CIPHER_CTX_new();

    if (context == nullptr)
        return false;

    const auto encrypting = direction == Direction::encrypt ? 1 : 0;
    int written = 0, finalWritten = 0;

    const auto ok = EVP_CipherInit_ex (context, EVP_aes_128_cbc(), nullptr, key, iv, encrypting) == 1
                    && EVP_CIPHER_CTX_set_padding (context, 0) == 1
                    && EVP_CipherUpdate (context, output, &written, input, (int) length) == 1
                    && EVP_CipherFinal_ex (context, output + written, &finalWritten) == 1
                    && (size_t) (written + finalWritten) == length;

    EVP_CIPHER_CTX_free (context);

    if (! ok)
        wipe (output, length);

    return ok;
}
} // namespace

bool createSeed (uint8_t* seed) noexcept
{
    if (! librarySodiumReady())
    {
        wipe (seed, seedBytes);
        return false;
    }

    randombytes_buf (seed, seedBytes);
    return true;
}

bool createKeyPair (uint8_t* publicKey, uint8_t* privateKey, const uint8_t* seed) noexcept
{
    if (! librarySodiumReady())
    {
        wipe (publicKey, publicKeyBytes);
        wipe (privateKey, privateKeyBytes);
        return false;
    }

    // libsodium's secret key is the seed followed by the public key; the protocol's private key
    // is the clamped digest of the seed, which is what libsodium derives the public key from.
    uint8_t librarySecretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair (publicKey, librarySecretKey, seed);
    wipe (librarySecretKey, sizeof (librarySecretKey));

    sha512 (seed, seedBytes, privateKey);
    clampScalar (privateKey);
    return true;
}

bool isValidPublicKey (const uint8_t* key, size_t length) noexcept
{
    return length == publicKeyBytes && key != nullptr && librarySodiumReady()
           && crypto_core_ed25519_is_valid_point (key) == 1;
}

bool edwardsToMontgomery (uint8_t* u, const uint8_t* edwardsPublicKey) noexcept
{
    if (! isValidPublicKey (edwardsPublicKey, publicKeyBytes)
        || crypto_sign_ed25519_pk_to_curve25519 (u, edwardsPublicKey) != 0)
    {
        wipe (u, publicKeyBytes);
        return false;
    }

    return true;
}

bool x25519 (uint8_t* result, const uint8_t* scalar, const uint8_t* u) noexcept
{
    if (! librarySodiumReady())
    {
        wipe (result, sharedSecretBytes);
        return false;
    }

    uint8_t clamped[scalarBytes];
    std::memcpy (clamped, scalar, scalarBytes);
    clampScalar (clamped);

    // libsodium refuses an all-zero result, which is what a u of small order gives.
    const auto ok = crypto_scalarmult_curve25519 (result, clamped, u) == 0;
    wipe (clamped, sizeof (clamped));

    if (! ok)
        wipe (result, sharedSecretBytes);

    return ok;
}

bool keyExchange (uint8_t* sharedSecret, const uint8_t* peerPublicKey, const uint8_t* privateKey) noexcept
{
    uint8_t u[publicKeyBytes];

    if (! edwardsToMontgomery (u, peerPublicKey))
    {
        wipe (sharedSecret, sharedSecretBytes);
        return false;
    }

    return x25519 (sharedSecret, privateKey, u);
}

void sha512 (const uint8_t* message, size_t length, uint8_t* digest) noexcept
{
    crypto_hash_sha512 (digest, message, (unsigned long long) length);
}

bool aesCbcEncryptBuffer (uint8_t* output, uint8_t* input, size_t length, const uint8_t* key,
                          const uint8_t* iv) noexcept
{
    if (! runAesCbc (Direction::encrypt, output, input, length, key, iv))
        return false;

    // The chaining input of each block replaces the plaintext in the caller's buffer.
    for (size_t block = 0; block < length; block += aesBlockBytes)
    {
        const auto* chain = block == 0 ? iv : output + block - aesBlockBytes;

        for (size_t i = 0; i < aesBlockBytes; ++i)
            input[block + i] ^= chain[i];
    }

    return true;
}

bool aesCbcDecryptBuffer (uint8_t* output, const uint8_t* input, size_t length, const uint8_t* key,
                          const uint8_t* iv) noexcept
{
    return runAesCbc (Direction::decrypt, output, input, length, key, iv);
}

void wipe (void* data, size_t length) noexcept
{
    if (data != nullptr && length > 0)
        sodium_memzero (data, length);
}
} // namespace crypto
