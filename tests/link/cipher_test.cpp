/*
 * Tests the link's cryptography: AES key expansion, single blocks and CBC checked against fixed
 * vectors, 1024-bit modular arithmetic for Diffie-Hellman, and key agreement through LinkCrypto.
 * BigNum holds 16-bit words with word 0 least significant, while DhExponent holds 32-bit words
 * with the last word least significant. The helpers build keys, exponents and numbers from hex or
 * small integers. The key-agreement tests draw private values, check that both sides reach the
 * same secret and key, and check that refused peer values leave the session key unwritten.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "link/wire/Cipher.h"
#include "link/wire/Datagram.h"
#include "link/wire/LinkCrypto.h"
#include "link/session/ProgramContext.h"

using namespace corvane;

namespace {

// Reads pairs of hex digits, so "2b7e" gives {0x2b, 0x7e}; a trailing odd digit is dropped, and a
// non-hex pair makes stoul throw.
std::vector<uint8_t> Hex(const std::string& s)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
    return out;
}

// The hex must give at least 16 bytes, because memcpy copies 16; aes_expand_key then fills the
// rest of the schedule, which the tests read up to offset 176.
AesKeySchedule Schedule(const std::string& keyHex)
{
    AesKeySchedule s;
    std::vector<uint8_t> k = Hex(keyHex);
    std::memcpy(s.bytes, k.data(), 16);
    aes_expand_key(s);
    return s;
}

// Puts `low` in the last word, the least significant one, so Exponent(1024) is the number 1024,
// not bit 1024.
DhExponent Exponent(uint32_t low)
{
    DhExponent e{};
    e[kExponentWords - 1] = low;
    return e;
}

BigNum Small(uint16_t v)
{
    BigNum n{};
    n[0] = v;
    return n;
}

// 2^1024 - p, which is R mod p because 2^1023 < p < 2^1024.
BigNum RModP()
{
    // Negates p in two's complement: invert each word, then add the carry. Word 0 of p is 0xFFFF,
    // so it inverts to 0, plus carry 1 gives r[0] = 1 with no carry onward. The uint16_t cast is
    // needed because ~ promotes to int and would otherwise set high bits, spoiling the carry in
    // bit 16.
    BigNum r{};
    uint32_t carry = 1;
    const BigNum& p = DhModulus();
    for (size_t i = 0; i < kBigNumWords; ++i) {
        uint32_t v = static_cast<uint16_t>(~p[i]) + carry;
        r[i] = static_cast<uint16_t>(v);
        carry = v >> 16;
    }
    return r;
}

std::vector<uint8_t> Bytes(const BigNum& n)
{
    std::vector<uint8_t> b(kBigNumBytes);
    BigNumToBytes(n, b.data());
    return b;
}

} // namespace

TEST(Aes, KeyExpansionHasTheStandardLayout)
{
    AesKeySchedule s = Schedule("2b3f4c92420bce57e3989dce43c2c7c5");
    EXPECT_EQ(std::vector<uint8_t>(s.bytes, s.bytes + 16), Hex("2b3f4c92420bce57e3989dce43c2c7c5"));
    EXPECT_EQ(std::vector<uint8_t>(s.bytes + 16, s.bytes + 32), Hex("a0fafe1788542cb123a339392a6c7605"));
    EXPECT_EQ(std::vector<uint8_t>(s.bytes + 160, s.bytes + 176), Hex("d014f9a8c9ee2589e13f0cc8b6630ca6"));
}

TEST(Aes, BlockMatchesStandardExampleBothWays)
{
    AesKeySchedule s = Schedule("009e604a6e419cd6a010ed980eea3d8a");
    std::vector<uint8_t> plain = Hex("00112233445566778899aabbccddeeff");
    std::vector<uint8_t> cipher = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
    uint8_t out[16];
    ASSERT_TRUE(aes_encrypt_block(plain.data(), out, s));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), cipher);
    // Passing the same buffer as input and output must work.
    ASSERT_TRUE(aes_decrypt_block(out, out, s)); // in place
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), plain);
}

TEST(Aes, CbcMatchesStandardVectorAndUpdatesIv)
{
    AesKeySchedule s = Schedule("2b3f4c92420bce57e3989dce43c2c7c5");
    std::vector<uint8_t> plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    std::vector<uint8_t> cipher = Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    std::vector<uint8_t> iv = Hex("009e604a6e419cd6a010ed980eea3d8a");
    std::vector<uint8_t> buf(32);
    // CBC also rewrites the IV in place to the last ciphertext block, so the next call chains on
    // from this one.
    ASSERT_TRUE(aes_cbc_encrypt(plain.data(), buf.data(), s, iv.data(), 32));
    EXPECT_EQ(buf, cipher);
    EXPECT_EQ(iv, std::vector<uint8_t>(cipher.begin() + 16, cipher.end()));

    iv = Hex("009e604a6e419cd6a010ed980eea3d8a");
    ASSERT_TRUE(aes_cbc_decrypt(buf.data(), buf.data(), s, iv.data(), 32)); // in place
    EXPECT_EQ(buf, plain);
    // Decryption leaves the same last ciphertext block in the IV as encryption did.
    EXPECT_EQ(iv, std::vector<uint8_t>(cipher.begin() + 16, cipher.end()));
}

TEST(Aes, CbcRoundTripLeavesTrailingPartAlone)
{
    AesKeySchedule s = Schedule("009e604a6e419cd6a010ed980eea3d8a");
    // Only length / 16 * 16 bytes are processed: 20 gives 16, 63 gives 48, and 0 and 15 leave
    // everything untouched.
    for (size_t length : {0u, 15u, 16u, 20u, 48u, 63u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> plain(length);
        for (size_t i = 0; i < length; ++i)
            plain[i] = static_cast<uint8_t>(i * 7 + 3);
        std::vector<uint8_t> buf = plain;
        uint8_t iv[16] = {9, 8, 7};
        ASSERT_TRUE(aes_cbc_encrypt(buf.data(), buf.data(), s, iv, length));
        size_t whole = length / 16 * 16;
        EXPECT_TRUE(std::equal(buf.begin() + whole, buf.end(), plain.begin() + whole));
        if (whole > 0) {
            EXPECT_NE(std::vector<uint8_t>(buf.begin(), buf.begin() + whole),
                      std::vector<uint8_t>(plain.begin(), plain.begin() + whole));
        }
        // A fresh copy of the IV is needed, because encryption overwrote iv.
        uint8_t iv2[16] = {9, 8, 7};
        ASSERT_TRUE(aes_cbc_decrypt(buf.data(), buf.data(), s, iv2, length));
        EXPECT_EQ(buf, plain);
    }
}

TEST(BigNum, ModulusIsOakleyGroupTwo)
{
    const BigNum& p = DhModulus();
    EXPECT_EQ(p[63], 0xFFFF);
    EXPECT_EQ(p[62], 0xFFFF);
    EXPECT_EQ(p[59], 0xC90F);
    EXPECT_EQ(p[58], 0xDAA2);
    EXPECT_EQ(p[0], 0xFFFF);
    EXPECT_EQ(p[3], 0xFFFF);
    EXPECT_EQ(p[4], 0x5381);
    EXPECT_EQ(p[5], 0xECE6);
}

// Also shows that dh_public_value raises 2 to the exponent, since it must match bn_mod_exp with
// base 2. Exponent 32 gives word 2 set (16 bits per word), and 2^1024 reduces to R mod p.
TEST(BigNum, ModExpOfTwo)
{
    BigNum two32{};
    two32[2] = 1;
    struct Case {
        uint32_t exponent;
        BigNum expected;
    } cases[] = {{0, Small(1)}, {1, Small(2)}, {32, two32}, {1024, RModP()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exponent);
        BigNum r{};
        ASSERT_TRUE(bn_mod_exp(r, Small(2), Exponent(c.exponent)));
        EXPECT_EQ(r, c.expected);
        ASSERT_TRUE(dh_public_value(r, Exponent(c.exponent)));
        EXPECT_EQ(r, c.expected);
    }
}

TEST(BigNum, MontgomeryProduct)
{
    BigNum r{};
    // bn_mont_mul(a, b, out) gives a * b * R^-1 mod p with R = 2^1024, and out may be an input.
    ASSERT_TRUE(bn_mont_mul(RModP(), Small(1), r)); // R * 1 * R^-1
    EXPECT_EQ(r, Small(1));
    BigNum r2{};
    ASSERT_TRUE(bn_mont_mul(RModP(), RModP(), r2)); // R * R * R^-1 = R
    EXPECT_EQ(r2, RModP());
    BigNum rr{}; // R^2 mod p
    // 2^2048 is R^2, which converts a Montgomery result back: 3 * 5 * R^-1 * R^2 * R^-1 = 15.
    ASSERT_TRUE(bn_mod_exp(rr, Small(2), Exponent(2048)));
    ASSERT_TRUE(bn_mont_mul(Small(3), Small(5), r));
    ASSERT_TRUE(bn_mont_mul(r, rr, r)); // 15 * R^-1 * R^2 * R^-1
    EXPECT_EQ(r, Small(15));
}

TEST(BigNum, ExponentWordsAreMostSignificantFirst)
{
    DhExponent e{};
    e[kExponentWords - 2] = 1; // 2^32
    BigNum r{};
    ASSERT_TRUE(bn_mod_exp(r, Small(2), e)); // 2^(2^32) mod p
    // Squaring 32 times turns 2 into 2^(2^32), which must match the exponent whose second-to-last
    // word is 1.
    BigNum viaSquares = Small(2);
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(bn_mod_exp(viaSquares, viaSquares, Exponent(2)));
    EXPECT_EQ(r, viaSquares);
}

// Two draws should differ and not be zero. The stored public value must equal 2^private. Each
// side's key comes from the other side's public bytes.
TEST(KeyAgreement, TwoRandomExponentsAgree)
{
    LinkCrypto a, b;
    ASSERT_TRUE(a.DrawPrivateValue());
    ASSERT_TRUE(b.DrawPrivateValue());
    EXPECT_NE(a.g_DhPrivate, b.g_DhPrivate);
    EXPECT_NE(a.g_DhPrivate, DhExponent{});

    BigNum ab{}, ba{}, pub{};
    ASSERT_TRUE(dh_public_value(pub, a.g_DhPrivate));
    EXPECT_EQ(pub, a.g_DhPublic);
    ASSERT_TRUE(bn_mod_exp(ab, a.g_DhPublic, b.g_DhPrivate));
    ASSERT_TRUE(bn_mod_exp(ba, b.g_DhPublic, a.g_DhPrivate));
    EXPECT_EQ(ab, ba);

    ASSERT_TRUE(a.DeriveSessionKey(Bytes(b.g_DhPublic).data()));
    ASSERT_TRUE(b.DeriveSessionKey(Bytes(a.g_DhPublic).data()));
    EXPECT_EQ(0, std::memcmp(a.g_SessionKey.bytes, b.g_SessionKey.bytes, AesKeySchedule::kSize));

    uint8_t key[16];
    SessionKeyFromSecret(Bytes(ab).data(), key);
    EXPECT_EQ(0, std::memcmp(a.g_SessionKey.bytes, key, 16));
    // Expanding the stored schedule again changes nothing, so DeriveSessionKey stores an already
    // expanded schedule.
    AesKeySchedule expanded = a.g_SessionKey;
    aes_expand_key(expanded);
    EXPECT_EQ(0, std::memcmp(a.g_SessionKey.bytes, expanded.bytes, AesKeySchedule::kSize));
}

// An all-zero secret gives a zero key, so each 16-byte slice's CRC is 0. Slice 3 then shows where
// a slice's CRC lands: key bytes 6 and 7, low byte first.
TEST(KeyAgreement, KeyFromSecret)
{
    uint8_t secret[kBigNumBytes] = {};
    uint8_t key[16];
    std::memset(key, 0xEE, sizeof key);
    SessionKeyFromSecret(secret, key);
    EXPECT_EQ(std::vector<uint8_t>(key, key + 16), std::vector<uint8_t>(16, 0));

    // Slice 3 made to have CRC 0x1234.
    uint8_t* slice = secret + 48;
    slice[0] = 0x5A;
    bool found = false;
    // Searches the slice's last two bytes for a value giving CRC 0x1234; the ASSERT stops the test
    // if none does.
    for (unsigned v = 0; v < 0x10000 && !found; ++v) {
        slice[14] = static_cast<uint8_t>(v);
        slice[15] = static_cast<uint8_t>(v >> 8);
        found = crc16(0, slice, 16) == 0x1234;
    }
    ASSERT_TRUE(found);
    SessionKeyFromSecret(secret, key);
    std::vector<uint8_t> expected(16, 0);
    expected[6] = 0x34;
    expected[7] = 0x12;
    EXPECT_EQ(std::vector<uint8_t>(key, key + 16), expected);
}

TEST(KeyAgreement, RefusesDegenerateModuleValues)
{
    const BigNum& p = DhModulus();
    BigNum pMinus1 = p, pMinus2 = p, pPlus1 = p;
    pMinus1[0] -= 1;
    pMinus2[0] -= 2;
    // Adds 1 with carry; p[0] is 0xFFFF, so it wraps to 0 and the carry moves on.
    for (size_t i = 0; i < kBigNumWords && ++pPlus1[i] == 0; ++i) {
    }
    BigNum allOnes;
    allOnes.fill(0xFFFF);
    BigNum bigButBelow{};
    bigButBelow[63] = 0x8000;

    struct Case {
        const char* name;
        BigNum value;
        bool accepted;
    } cases[] = {
        {"0", Small(0), false},         {"1", Small(1), false},         {"2", Small(2), true},
        {"p-2", pMinus2, true},         {"p-1", pMinus1, false},        {"p", p, false},
        {"p+1", pPlus1, false},         {"2^1024-1", allOnes, false},   {"2^1023", bigButBelow, true},
    };

    LinkCrypto c;
    ASSERT_TRUE(c.DrawPrivateValue());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(DhPublicValueAcceptable(k.value), k.accepted);
        // Fills the key with 0xC3 so that a refused value can be shown to leave it unwritten.
        std::memset(c.g_SessionKey.bytes, 0xC3, AesKeySchedule::kSize);
        EXPECT_EQ(c.DeriveSessionKey(Bytes(k.value).data()), k.accepted);
        if (!k.accepted) {
            EXPECT_EQ(std::vector<uint8_t>(c.g_SessionKey.bytes, c.g_SessionKey.bytes + AesKeySchedule::kSize),
                      std::vector<uint8_t>(AesKeySchedule::kSize, 0xC3));
        }
    }
}

// A fresh ProgramContext has drawn no private value, so even the acceptable value 2 is refused and
// the key stays zero.
TEST(KeyAgreement, NoExchangeWithoutDrawnPrivateValue)
{
    ProgramContext ctx;
    EXPECT_FALSE(ctx.crypto.m_dhReady);
    EXPECT_EQ(ctx.crypto.g_DhPublic, BigNum{});
    EXPECT_FALSE(ctx.crypto.DeriveSessionKey(Bytes(Small(2)).data()));
    EXPECT_EQ(std::vector<uint8_t>(ctx.crypto.g_SessionKey.bytes, ctx.crypto.g_SessionKey.bytes + 16),
              std::vector<uint8_t>(16, 0));
}
