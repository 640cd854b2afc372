/*
 * Supplies AES-128 and 1024-bit modular arithmetic on top of libcrypto. Key expansion is computed
 * here from a compile-time S-box. Block and CBC operations pass the first 16 schedule bytes to
 * libcrypto, and CBC reuses one keyed context per thread and direction. The Diffie-Hellman helpers
 * convert BigNum words to BIGNUMs and back through 128-byte little-endian buffers, and every call
 * works in one lazily built group that shares a Montgomery context. Temporary key and exponent
 * bytes are wiped after use.
 */
#include "link/wire/Cipher.h"

#include <cstring>
#include <memory>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace corvane {

namespace {

// ---- AES ----

constexpr uint8_t Rotl8(uint8_t x, int n)
{
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

// The AES S-box from its definition (inverse in GF(2^8), then the affine map),
// walking the field with generator 3 and its inverse.
constexpr std::array<uint8_t, 256> MakeSbox()
{
    std::array<uint8_t, 256> s{};
    uint8_t p = 1, q = 1;
    do {
        // p steps through the nonzero field elements by multiplying with 3 on each pass, and s[p]
        // gets the affine map of q. The loop ends when p returns to 1, after every nonzero byte
        // has been visited once.
        p = static_cast<uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));
        q = static_cast<uint8_t>(q ^ (q << 1));
        q = static_cast<uint8_t>(q ^ (q << 2));
        q = static_cast<uint8_t>(q ^ (q << 4));
        if (q & 0x80)
            q ^= 0x09;
        s[p] = static_cast<uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
    } while (p != 1);
    // Zero is never reached by the walk, so its entry is set directly.
    s[0] = 0x63;
    return s;
}

constexpr std::array<uint8_t, 256> kSbox = MakeSbox();
static_assert(kSbox[0x00] == 0x63 && kSbox[0x01] == 0x7C && kSbox[0x53] == 0xED && kSbox[0xFF] == 0x16);

struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// One pass of libcrypto AES-128 (no padding) over whole blocks.
bool RunAes(const EVP_CIPHER* cipher, bool encrypt, const AesKeySchedule& schedule,
            const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length)
{
    if (length == 0)
        return true;
    CipherCtx c;
    int outLength = 0;
    // CipherCtx frees the context on every path. With padding off, libcrypto outputs exactly the
    // input length for whole blocks, and any other count counts as failure.
    return c.ctx != nullptr
        && EVP_CipherInit_ex(c.ctx, cipher, nullptr, schedule.bytes, iv, encrypt ? 1 : 0) == 1
        && EVP_CIPHER_CTX_set_padding(c.ctx, 0) == 1
        && EVP_CipherUpdate(c.ctx, out, &outLength, in, static_cast<int>(length)) == 1
        && outLength == static_cast<int>(length);
}

// A CBC context keyed once and reused for every datagram under that key:
// each thread that encrypts or decrypts keeps one per direction, keyed anew
// only when the key changes (a new link).
class KeyedCbc {
public:
    explicit KeyedCbc(bool encrypt) : m_encrypt(encrypt) {}
    ~KeyedCbc()
    {
        EVP_CIPHER_CTX_free(m_ctx);
        OPENSSL_cleanse(m_key, sizeof m_key);
    }
    KeyedCbc(const KeyedCbc&) = delete;
    KeyedCbc& operator=(const KeyedCbc&) = delete;

    bool Run(const AesKeySchedule& schedule, const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length)
    {
        if (!m_ctx && !(m_ctx = EVP_CIPHER_CTX_new()))
            return false;
        const int enc = m_encrypt ? 1 : 0;
        bool ready;
        // When the key matches the last call, only the IV is reset and the keyed state is kept.
        // CRYPTO_memcmp compares in constant time.
        if (m_keyed && CRYPTO_memcmp(m_key, schedule.bytes, sizeof m_key) == 0) {
            ready = EVP_CipherInit_ex(m_ctx, nullptr, nullptr, nullptr, iv, enc) == 1;
        } else {
            // m_keyed is cleared before rekeying, so a failed init is never mistaken for a context
            // that still holds the old key.
            m_keyed = false;
            ready = EVP_CipherInit_ex(m_ctx, EVP_aes_128_cbc(), nullptr, schedule.bytes, iv, enc) == 1 &&
                    EVP_CIPHER_CTX_set_padding(m_ctx, 0) == 1;
            if (ready) {
                std::memcpy(m_key, schedule.bytes, sizeof m_key);
                m_keyed = true;
            }
        }
        int outLength = 0;
        return ready && EVP_CipherUpdate(m_ctx, out, &outLength, in, static_cast<int>(length)) == 1 &&
               outLength == static_cast<int>(length);
    }

private:
    const bool m_encrypt;
    EVP_CIPHER_CTX* m_ctx = nullptr;
    bool m_keyed = false;
    uint8_t m_key[16] = {};
};

bool RunCbc(bool encrypt, const AesKeySchedule& schedule, const uint8_t* iv, const uint8_t* in, uint8_t* out,
            size_t length)
{
    // thread_local gives each thread its own pair, so a context is never shared between threads.
    thread_local KeyedCbc encryptor(true), decryptor(false);
    return (encrypt ? encryptor : decryptor).Run(schedule, iv, in, out, length);
}

// ---- big numbers ----

struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

Bn ToBn(const BigNum& n)
{
    uint8_t bytes[kBigNumBytes];
    BigNumToBytes(n, bytes);
    // BigNum words are serialized little-endian to match BN_lebin2bn, and the stack copy is wiped
    // afterwards.
    Bn b(BN_lebin2bn(bytes, static_cast<int>(kBigNumBytes), nullptr));
    OPENSSL_cleanse(bytes, sizeof bytes);
    return b;
}

bool FromBn(const BIGNUM* b, BigNum& out)
{
    uint8_t bytes[kBigNumBytes];
    // BN_bn2lebinpad fails when the value needs more than 128 bytes, and out is then left
    // untouched.
    if (BN_bn2lebinpad(b, bytes, static_cast<int>(kBigNumBytes)) != static_cast<int>(kBigNumBytes))
        return false;
    out = BigNumFromBytes(bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
    return true;
}

// The group: p and its Montgomery context (R = 2^1024, as p has 1024 bits).
struct DhGroup {
    BIGNUM* p = BN_get_rfc2409_prime_1024(nullptr);
    BN_MONT_CTX* mont = BN_MONT_CTX_new();
    BigNum words{};
    bool ok = false;

    DhGroup()
    {
        BnCtx ctx(BN_CTX_new());
        // ok stays false unless every allocation succeeded, p is exactly 1024 bits and the
        // Montgomery context was built. Callers test ok before they use p or mont.
        ok = p && mont && ctx && BN_num_bits(p) == 1024 && BN_MONT_CTX_set(mont, p, ctx.get()) == 1
            && FromBn(p, words);
    }
    ~DhGroup()
    {
        BN_MONT_CTX_free(mont);
        BN_free(p);
    }
};

const DhGroup& Group()
{
    // The group is built on first use and shared by every later call. A function-local static is
    // initialized only once, even with concurrent callers.
    static const DhGroup group;
    return group;
}

} // namespace

void aes_expand_key(AesKeySchedule& schedule)
{
    uint8_t* w = schedule.bytes;
    uint8_t rcon = 1;
    // Each word after the key is the word 16 bytes back XORed with the previous word. Every fourth
    // word is first rotated, substituted and mixed with rcon. From i = 16 to 172 there are 10 such
    // words, with rcon 1, 2, 4, ..., 0x80, then 0x1B and 0x36 after the reduction.
    for (size_t i = 16; i < AesKeySchedule::kSize; i += 4) {
        uint8_t t[4] = {w[i - 4], w[i - 3], w[i - 2], w[i - 1]};
        if (i % 16 == 0) {
            uint8_t t0 = t[0];
            t[0] = static_cast<uint8_t>(kSbox[t[1]] ^ rcon);
            t[1] = kSbox[t[2]];
            t[2] = kSbox[t[3]];
            t[3] = kSbox[t0];
            rcon = static_cast<uint8_t>((rcon << 1) ^ ((rcon & 0x80) ? 0x1B : 0));
        }
        for (size_t k = 0; k < 4; ++k)
            w[i + k] = static_cast<uint8_t>(w[i - 16 + k] ^ t[k]);
    }
}

bool aes_encrypt_block(const uint8_t* in, uint8_t* out, const AesKeySchedule& schedule)
{
    return RunAes(EVP_aes_128_ecb(), true, schedule, nullptr, in, out, 16);
}

bool aes_decrypt_block(const uint8_t* in, uint8_t* out, const AesKeySchedule& schedule)
{
    return RunAes(EVP_aes_128_ecb(), false, schedule, nullptr, in, out, 16);
}

bool aes_cbc_encrypt(const uint8_t* in, uint8_t* out, const AesKeySchedule& schedule,
                     uint8_t* iv, size_t length)
{
    // Only whole blocks are processed: a length of 37 gives 32, and a length under 16 does nothing
    // and leaves iv unchanged.
    size_t whole = length & ~size_t{15};
    if (whole == 0)
        return true;
    if (!RunCbc(true, schedule, iv, in, out, whole))
        return false;
    // The last ciphertext block becomes the IV, so a following call continues the same CBC chain.
    std::memcpy(iv, out + whole - 16, 16);
    return true;
}

bool aes_cbc_decrypt(const uint8_t* in, uint8_t* out, const AesKeySchedule& schedule,
                     uint8_t* iv, size_t length)
{
    size_t whole = length & ~size_t{15};
    if (whole == 0)
        return true;
    // The last ciphertext block is saved before decrypting because an in-place run overwrites it,
    // and it is needed as the next IV.
    uint8_t last[16];
    std::memcpy(last, in + whole - 16, 16); // in may be out
    if (!RunCbc(false, schedule, iv, in, out, whole))
        return false;
    std::memcpy(iv, last, 16);
    return true;
}

BigNum BigNumFromBytes(const uint8_t* bytes128)
{
    BigNum n{};
    for (size_t i = 0; i < kBigNumWords; ++i)
        n[i] = static_cast<uint16_t>(bytes128[2 * i] | (bytes128[2 * i + 1] << 8));
    return n;
}

void BigNumToBytes(const BigNum& n, uint8_t* bytes128)
{
    for (size_t i = 0; i < kBigNumWords; ++i) {
        bytes128[2 * i] = static_cast<uint8_t>(n[i]);
        bytes128[2 * i + 1] = static_cast<uint8_t>(n[i] >> 8);
    }
}

const BigNum& DhModulus()
{
    return Group().words;
}

bool bn_mont_mul(const BigNum& a, const BigNum& b, BigNum& out)
{
    const DhGroup& g = Group();
    BnCtx ctx(BN_CTX_new());
    Bn x = ToBn(a), y = ToBn(b), r(BN_new());
    if (!g.ok || !ctx || !x || !y || !r)
        return false;
    // Both factors are reduced mod p first, because the Montgomery multiply expects inputs below
    // p.
    return BN_nnmod(x.get(), x.get(), g.p, ctx.get()) == 1
        && BN_nnmod(y.get(), y.get(), g.p, ctx.get()) == 1
        && BN_mod_mul_montgomery(r.get(), x.get(), y.get(), g.mont, ctx.get()) == 1
        && FromBn(r.get(), out);
}

bool bn_mod_exp(BigNum& result, const BigNum& base, const DhExponent& exponent)
{
    const DhGroup& g = Group();
    uint8_t e[kExponentWords * 4];
    // Exponent words come most significant first and each is written high byte first. This gives
    // the 32-byte big-endian form that BN_bin2bn reads.
    for (size_t i = 0; i < kExponentWords; ++i)
        for (size_t k = 0; k < 4; ++k)
            e[4 * i + k] = static_cast<uint8_t>(exponent[i] >> (24 - 8 * k));
    BnCtx ctx(BN_CTX_new());
    Bn x = ToBn(base), r(BN_new());
    Bn ex(BN_bin2bn(e, static_cast<int>(sizeof e), nullptr));
    OPENSSL_cleanse(e, sizeof e);
    if (!g.ok || !ctx || !x || !r || !ex)
        return false;
    // This flag marks the exponent as secret so that libcrypto takes its constant-time paths. The
    // exponentiation reuses the group's Montgomery context.
    BN_set_flags(ex.get(), BN_FLG_CONSTTIME);
    return BN_nnmod(x.get(), x.get(), g.p, ctx.get()) == 1
        && BN_mod_exp_mont_consttime(r.get(), x.get(), ex.get(), g.p, ctx.get(), g.mont) == 1
        && FromBn(r.get(), result);
}

bool dh_public_value(BigNum& out, const DhExponent& exponent)
{
    BigNum two{};
    two[0] = 2;
    return bn_mod_exp(out, two, exponent);
}

} // namespace corvane
