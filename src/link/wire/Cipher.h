#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane {

// AES-128 key schedule: the key at bytes 0-15, then the ten round keys of
// the standard key expansion (round key r at bytes 16r..16r+15). The block
// operations run on libcrypto, keyed from the first 16 bytes.
struct AesKeySchedule {
    static constexpr size_t kSize = 176;
    uint8_t bytes[kSize] = {};
};

// Expands the key held in schedule.bytes[0..15] into the round keys.
void aes_expand_key(AesKeySchedule& schedule);

// One 16-byte block; in and out may be the same buffer. False only when
// libcrypto failed (out is then unspecified).
bool aes_encrypt_block(const uint8_t* in, uint8_t* out, const AesKeySchedule& schedule);
bool aes_decrypt_block(const uint8_t* in, uint8_t* out, const AesKeySchedule& schedule);

// CBC over the whole 16-byte blocks of length; a trailing part shorter than a
// block is left as it was. Works in place. iv (16 bytes) ends as the last
// ciphertext block.
bool aes_cbc_encrypt(const uint8_t* in, uint8_t* out, const AesKeySchedule& schedule,
                     uint8_t* iv, size_t length);
bool aes_cbc_decrypt(const uint8_t* in, uint8_t* out, const AesKeySchedule& schedule,
                     uint8_t* iv, size_t length);

// 1024-bit number: 64 words of 16 bits, least significant first (128 bytes
// little-endian on the wire).
constexpr size_t kBigNumWords = 64;
constexpr size_t kBigNumBytes = 128;
using BigNum = std::array<uint16_t, kBigNumWords>;

// 256-bit exponent: 8 words of 32 bits, most significant first.
constexpr size_t kExponentWords = 8;
using DhExponent = std::array<uint32_t, kExponentWords>;

BigNum BigNumFromBytes(const uint8_t* bytes128);
void BigNumToBytes(const BigNum& n, uint8_t* bytes128);

// The 1024-bit modulus of RFC 2409 group 2 (generator 2).
const BigNum& DhModulus();

// out = a * b * R^-1 mod p, R = 2^1024.
bool bn_mont_mul(const BigNum& a, const BigNum& b, BigNum& out);

// result = base^exponent mod p; the exponent is treated as secret
// (constant-time exponentiation).
bool bn_mod_exp(BigNum& result, const BigNum& base, const DhExponent& exponent);

// out = 2^exponent mod p.
bool dh_public_value(BigNum& out, const DhExponent& exponent);

} // namespace corvane
