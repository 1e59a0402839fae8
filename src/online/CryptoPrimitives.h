#pragma once

// The cryptographic primitives of the download client: random seeds, Ed25519 key pairs made
// from a seed, the shared secret of an X25519 exchange with a peer's Ed25519 public key,
// SHA-512 and AES-128 in CBC mode over whole blocks. Every operation is a thin layer over
// libsodium (seeds, keys, exchange, digest) or OpenSSL (AES); nothing here implements an
// algorithm of its own. The byte formats are fixed by the download protocol:
//  - seed, public key, shared secret: 32 bytes; a public key is an encoded Ed25519 point;
//  - private key: 64 bytes, the SHA-512 digest of the seed with the usual clamp (bits 0 to 2
//    and 255 cleared, bit 254 set); bytes 0 to 31 are the secret scalar, 32 to 63 unused;
//  - shared secret: X25519 of the clamped scalar and the Montgomery u-coordinate of the
//    peer's point, (1 + y) / (1 - y).
//
// Every operation reports failure: a random source that cannot be initialised, a peer key
// that is not a canonical point of prime order (small-order keys such as y = 1 or all zero
// bytes), an all-zero exchange result, a buffer length the cipher cannot take. On failure the
// outputs hold zero bytes, never stale or partial secrets.
//
// Threads: any thread; no operation keeps state between calls (each AES call has its own
// cipher context), so calls may overlap.

#include <cstddef>
#include <cstdint>

namespace crypto
{
constexpr size_t seedBytes = 32;
constexpr size_t publicKeyBytes = 32;
constexpr size_t privateKeyBytes = 64;
constexpr size_t sharedSecretBytes = 32;
constexpr size_t sha512Bytes = 64;
constexpr size_t aesBlockBytes = 16;
constexpr size_t aesKeyBytes = 16;

/** Fills seed (seedBytes) with fresh bytes from the system's random source. False, with the
    seed zeroed, when the source cannot be initialised: no key may then be made. */
[[nodiscard]] bool createSeed (uint8_t* seed) noexcept;

/** Writes the public key (publicKeyBytes) and the clamped private key (privateKeyBytes) of the
    key pair of a seed (seedBytes). False, both zeroed, when the library cannot start. */
[[nodiscard]] bool createKeyPair (uint8_t* publicKey, uint8_t* privateKey, const uint8_t* seed) noexcept;

/** True when the bytes are exactly publicKeyBytes long and encode, canonically, a point of the
    prime-order subgroup other than the neutral element. Bit 255 (the sign of x) may be either
    value. */
[[nodiscard]] bool isValidPublicKey (const uint8_t* key, size_t length) noexcept;

/** The Montgomery u-coordinate (32 bytes) of a valid Ed25519 public key. False, u zeroed, for
    a key that isValidPublicKey() refuses. */
[[nodiscard]] bool edwardsToMontgomery (uint8_t* u, const uint8_t* edwardsPublicKey) noexcept;

/** X25519 of RFC 7748: the scalar (32 bytes, clamped here) times the point with
    u-coordinate u. False, result zeroed, when the result is all zero (u of small order). */
[[nodiscard]] bool x25519 (uint8_t* result, const uint8_t* scalar, const uint8_t* u) noexcept;

/** The shared secret (sharedSecretBytes) of an own private key (privateKeyBytes) and a peer's
    Ed25519 public key (publicKeyBytes). Both sides of an exchange get the same bytes. False,
    secret zeroed, for a peer key that isValidPublicKey() refuses or an all-zero result. */
[[nodiscard]] bool keyExchange (uint8_t* sharedSecret, const uint8_t* peerPublicKey,
                                const uint8_t* privateKey) noexcept;

/** The SHA-512 digest (sha512Bytes) of length bytes. */
void sha512 (const uint8_t* message, size_t length, uint8_t* digest) noexcept;

/** AES-128 CBC encryption of length bytes, no padding, with a 16-byte key and IV. length must
    be a multiple of aesBlockBytes and input and output distinct buffers; otherwise false and
    nothing is written. A length of 0 changes nothing. After the call the input holds each
    plaintext block XORed with the preceding ciphertext block (the first with the IV), so the
    plaintext does not linger in the caller's buffer. */
[[nodiscard]] bool aesCbcEncryptBuffer (uint8_t* output, uint8_t* input, size_t length, const uint8_t* key,
                                        const uint8_t* iv) noexcept;

/** The matching decryption; same rules for length and buffers; the input is left unchanged. */
[[nodiscard]] bool aesCbcDecryptBuffer (uint8_t* output, const uint8_t* input, size_t length, const uint8_t* key,
                                        const uint8_t* iv) noexcept;

/** Overwrites length bytes with zeros in a way the compiler cannot remove. */
void wipe (void* data, size_t length) noexcept;
} // namespace crypto
