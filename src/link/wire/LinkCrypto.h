#pragma once
#include <cstdint>

#include "link/wire/Cipher.h"

namespace corvane {

// The key agreement state of the program: one Diffie-Hellman pair for the
// whole run and the session key of the current module link.
struct LinkCrypto {
    DhExponent g_DhPrivate{};
    BigNum g_DhPublic{};
    bool m_dhReady = false; // a private value was drawn and its public value computed
    AesKeySchedule g_SessionKey{};

    // Draws the private exponent from the OS random source and computes the
    // public value. On failure both stay 0 and no key exchange can run.
    bool DrawPrivateValue();

    // Derives g_SessionKey from the module's 128-byte public value. False,
    // with g_SessionKey untouched, when no private value was drawn or the
    // module's value is unacceptable.
    bool DeriveSessionKey(const uint8_t* modulePublic128);
};

// A peer's public value must lie in 2 .. p-2.
bool DhPublicValueAcceptable(const BigNum& value);

// The AES key from a shared secret: key word i is the CRC-16 of secret bytes
// 16i..16i+15, stored low byte first.
void SessionKeyFromSecret(const uint8_t* shared128, uint8_t* key16);

} // namespace corvane
