/*
 * Computes Diffie-Hellman values with OpenSSL BIGNUMs held in unique_ptrs whose deleters clear and
 * free them. The constructor draws 32 random bytes as the private exponent and computes 2^x mod p
 * as the public value. KeyFor raises the other side's value to the same exponent and folds the
 * 128-byte shared secret into 16 key bytes with WireCrc.
 */
#include "peer/PeerKeyExchange.h"

#include <openssl/bn.h>
#include <openssl/rand.h>

#include <memory>

namespace corvane::peer {

namespace {

constexpr int kValueBytes = 128;

struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn Prime() { return Bn(BN_get_rfc2409_prime_1024(nullptr)); }

} // namespace

PeerKeyExchange::PeerKeyExchange()
{
    m_private.resize(32);
    RAND_bytes(m_private.data(), static_cast<int>(m_private.size()));
    m_private[0] |= 0x80; // a full 256-bit exponent
    Bn p = Prime(), g(BN_new()), x(BN_bin2bn(m_private.data(), static_cast<int>(m_private.size()), nullptr)),
       y(BN_new());
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    BN_set_word(g.get(), 2);
    BN_mod_exp(y.get(), g.get(), x.get(), p.get(), ctx.get());
    m_public.resize(kValueBytes);
    // The public value is stored little-endian and zero-padded to 128 bytes. The private value
    // stays big-endian for BN_bin2bn.
    BN_bn2lebinpad(y.get(), m_public.data(), kValueBytes);
}

std::optional<Key> PeerKeyExchange::KeyFor(const std::vector<uint8_t>& otherPublic) const
{
    if (otherPublic.size() != kValueBytes)
        return std::nullopt;
    Bn p = Prime(), other(BN_lebin2bn(otherPublic.data(), kValueBytes, nullptr)), limit(BN_dup(p.get())),
       x(BN_bin2bn(m_private.data(), static_cast<int>(m_private.size()), nullptr)), shared(BN_new());
    BN_sub_word(limit.get(), 1); // p - 1
    if (BN_cmp(other.get(), limit.get()) >= 0 || BN_cmp(other.get(), BN_value_one()) <= 0)
        return std::nullopt;
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    BN_mod_exp(shared.get(), other.get(), x.get(), p.get(), ctx.get());
    uint8_t secret[kValueBytes];
    BN_bn2lebinpad(shared.get(), secret, kValueBytes);
    Key key{};
    for (size_t i = 0; i < 8; ++i) {
        // Eight words of 16 bytes each cover all 128 secret bytes, and each word fills two key
        // bytes.
        const uint16_t w = WireCrc(secret + 16 * i, 16);
        key[2 * i] = static_cast<uint8_t>(w);
        key[2 * i + 1] = static_cast<uint8_t>(w >> 8);
    }
    return key;
}

} // namespace corvane::peer
