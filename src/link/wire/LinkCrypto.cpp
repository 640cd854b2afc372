/*
 * Runs the Diffie-Hellman key agreement and turns the shared secret into an AES session key.
 * DrawPrivateValue must succeed first, because DeriveSessionKey refuses to run while m_dhReady is
 * false. Both methods check public values with DhPublicValueAcceptable and wipe intermediate
 * secrets.
 */
#include "link/wire/LinkCrypto.h"

#include <openssl/crypto.h>

#include "link/wire/Datagram.h"
#include "platform/RandomSource.h"

namespace corvane {

bool DhPublicValueAcceptable(const BigNum& value)
{
    const BigNum& p = DhModulus();
    // Compare from the most significant word: value <= p - 2 means value < p - 1.
    BigNum pMinus1 = p;
    pMinus1[0] = static_cast<uint16_t>(pMinus1[0] - 1); // p is odd: no borrow
    // A value whose top differing word exceeds that of p - 1 is rejected at once. One whose top
    // differing word is smaller is accepted without looking at lower words.
    for (size_t i = kBigNumWords; i-- > 0;) {
        if (value[i] != pMinus1[i]) {
            if (value[i] > pMinus1[i])
                return false;
            break;
        }
        if (i == 0)
            return false; // value == p - 1
    }
    for (size_t i = kBigNumWords; i-- > 1;)
        if (value[i] != 0)
            return true;
    // Once every higher word is zero, only the low word decides: 0 and 1 are rejected and 2
    // passes.
    return value[0] > 1;
}

void SessionKeyFromSecret(const uint8_t* shared128, uint8_t* key16)
{
    for (size_t i = 0; i < 8; ++i) {
        uint16_t w = crc16(0, shared128 + 16 * i, 16);
        key16[2 * i] = static_cast<uint8_t>(w);
        key16[2 * i + 1] = static_cast<uint8_t>(w >> 8);
    }
}

bool LinkCrypto::DrawPrivateValue()
{
    // The flag is cleared first, so any failure below leaves no usable pair.
    m_dhReady = false;
    uint8_t bytes[kExponentWords * 4];
    DhExponent x{};
    bool ok = RandomBytes(bytes, sizeof bytes);
    if (ok) {
        // Each group of four random bytes becomes one word, high byte first, matching the
        // most-significant-first DhExponent layout.
        for (size_t i = 0; i < kExponentWords; ++i)
            x[i] = static_cast<uint32_t>(bytes[4 * i]) << 24 | static_cast<uint32_t>(bytes[4 * i + 1]) << 16
                | static_cast<uint32_t>(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
        ok = dh_public_value(g_DhPublic, x) && DhPublicValueAcceptable(g_DhPublic);
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    if (!ok) {
        OPENSSL_cleanse(x.data(), sizeof x);
        g_DhPrivate = {};
        g_DhPublic = {};
        return false;
    }
    g_DhPrivate = x;
    OPENSSL_cleanse(x.data(), sizeof x);
    m_dhReady = true;
    return true;
}

bool LinkCrypto::DeriveSessionKey(const uint8_t* modulePublic128)
{
    if (!m_dhReady)
        return false;
    const BigNum value = BigNumFromBytes(modulePublic128);
    if (!DhPublicValueAcceptable(value))
        return false;
    BigNum shared{};
    uint8_t secret[kBigNumBytes];
    // The shared secret is the module value raised to our private exponent mod p. g_SessionKey is
    // replaced only when this succeeds, and each temporary is wiped either way.
    bool ok = bn_mod_exp(shared, value, g_DhPrivate);
    if (ok) {
        BigNumToBytes(shared, secret);
        AesKeySchedule schedule;
        SessionKeyFromSecret(secret, schedule.bytes);
        aes_expand_key(schedule);
        g_SessionKey = schedule;
        OPENSSL_cleanse(&schedule, sizeof schedule);
    }
    OPENSSL_cleanse(secret, sizeof secret);
    OPENSSL_cleanse(shared.data(), sizeof shared);
    return ok;
}

} // namespace corvane
