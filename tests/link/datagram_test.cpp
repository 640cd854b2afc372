#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "link/wire/Datagram.h"

using namespace corvane;

namespace {

AesKeySchedule TestKey()
{
    AesKeySchedule k;
    for (int i = 0; i < 16; ++i)
        k.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    aes_expand_key(k);
    return k;
}

struct Built {
    std::vector<uint8_t> bytes; // exactly the bytes to send
    std::vector<uint8_t> payload;
};

// A datagram as a sender builds it: header, payload, leftovers behind it.
Built Build(uint8_t flags, uint16_t payloadLength, const AesKeySchedule* key, uint8_t fill = 0xAA)
{
    std::vector<uint8_t> buf(kTxBufferSize, fill);
    DatagramHeader h;
    h.flags = flags;
    h.sessionId = 0x44332211;
    h.sequence = 0x6655;
    h.command = KC_PANEL_DATA;
    h.destinationId = 7;
    h.Write(buf.data());
    Built b;
    for (uint16_t i = 0; i < payloadLength; ++i)
        b.payload.push_back(static_cast<uint8_t>(0x30 + i));
    std::copy(b.payload.begin(), b.payload.end(), buf.begin() + kHeaderSize);
    int padded = EncodeDatagram(buf.data(), buf.size(), payloadLength, key);
    EXPECT_GE(padded, 0);
    buf.resize(static_cast<size_t>(padded) + 18);
    b.bytes = buf;
    return b;
}

} // namespace

TEST(Crc16, ArcCheckValueAndContinuation)
{
    const uint8_t s[] = "123456789";
    EXPECT_EQ(crc16(0, s, 9), 0xBB3D);
    EXPECT_EQ(crc16(crc16(0, s, 4), s + 4, 5), 0xBB3D);
    EXPECT_EQ(crc16(0, s, 0), 0);
}

TEST(DatagramHeader, LittleEndianLayout)
{
    DatagramHeader h;
    h.type = DGT_NOTICE;
    h.flags = DGF_MARK | DGF_ENCRYPTED;
    h.sessionId = 0x04030201;
    h.sequence = 0x0605;
    h.check = 0x17;
    h.command = KC_KEEP_ALIVE;
    h.sourceId = 9;
    h.destinationId = kOwnId;
    h.payloadLength = 0x0807;
    uint8_t b[kHeaderSize];
    h.Write(b);
    const uint8_t expected[kHeaderSize] = {0x21, 1, 5, 0x11, 1, 2, 3, 4, 5, 6, 0x17, 41, 9, 2, 7, 8};
    EXPECT_EQ(0, std::memcmp(b, expected, kHeaderSize));
    DatagramHeader r = DatagramHeader::Read(b);
    EXPECT_EQ(r.sessionId, h.sessionId);
    EXPECT_EQ(r.sequence, h.sequence);
    EXPECT_EQ(r.payloadLength, h.payloadLength);
    EXPECT_EQ(r.flags, h.flags);
    EXPECT_EQ(r.command, h.command);
}

TEST(Datagram, SizesPaddingAndRoundTrip)
{
    const AesKeySchedule key = TestKey();
    struct Case {
        uint8_t flags;
        uint16_t payloadLength;
        bool withKey;
        size_t total;
    } cases[] = {
        {DGF_MARK | DGF_ENCRYPTED, 0, true, 34},  {DGF_MARK, 5, false, 24},
        {DGF_MARK, 6, false, 24},                 {DGF_MARK, 0, false, 18},
        {DGF_MARK | DGF_ENCRYPTED, 17, true, 50}, {DGF_MARK | DGF_ENCRYPTED, 33, true, 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << " length " << c.payloadLength);
        Built b = Build(c.flags, c.payloadLength, c.withKey ? &key : nullptr);
        ASSERT_EQ(b.bytes.size(), c.total);
        const AesKeySchedule* k = c.withKey ? &key : nullptr;
        std::vector<uint8_t> rx = b.bytes;
        ASSERT_EQ(datagram_open(rx.data(), rx.size(), k), DG_OK);
        EXPECT_TRUE(std::equal(b.payload.begin(), b.payload.end(), rx.begin() + kHeaderSize));
        // Padding is zero, not what the buffer held before.
        for (size_t i = kHeaderSize + c.payloadLength; i < c.total - kCrcSize; ++i)
            EXPECT_EQ(rx[i], 0) << i;
        if (c.withKey && c.payloadLength > 0) {
            EXPECT_FALSE(std::equal(b.payload.begin(), b.payload.end(), b.bytes.begin() + kHeaderSize));
        }
    }
}

TEST(Datagram, EncryptedPayloadUsesIvFromHeader)
{
    const AesKeySchedule key = TestKey();
    Built b = Build(DGF_ENCRYPTED, 20, &key);
    uint8_t iv[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x55, 0x66,
                      0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x55, 0x66};
    uint8_t built[16];
    DatagramIv(b.bytes.data(), built);
    EXPECT_EQ(0, std::memcmp(iv, built, 16));
    std::vector<uint8_t> plain(b.bytes.begin() + kHeaderSize, b.bytes.end() - kCrcSize);
    ASSERT_TRUE(aes_cbc_decrypt(plain.data(), plain.data(), key, iv, plain.size()));
    EXPECT_TRUE(std::equal(b.payload.begin(), b.payload.end(), plain.begin()));
    // The CRC covers the plain bytes and is not encrypted.
    std::vector<uint8_t> whole(b.bytes.begin(), b.bytes.begin() + kHeaderSize);
    whole.insert(whole.end(), plain.begin(), plain.end());
    whole.insert(whole.end(), b.bytes.end() - kCrcSize, b.bytes.end());
    EXPECT_EQ(crc16(0, whole.data(), whole.size()), 0);
}

TEST(Datagram, SameSessionAndSequenceGiveSameIv)
{
    const AesKeySchedule key = TestKey();
    Built a = Build(DGF_ENCRYPTED, 16, &key, 0x00);
    Built b = Build(DGF_ENCRYPTED | DGF_MARK, 16, &key, 0xFF);
    EXPECT_TRUE(std::equal(a.bytes.begin() + kHeaderSize, a.bytes.begin() + 32, b.bytes.begin() + kHeaderSize));

    std::vector<uint8_t> c = a.bytes;
    c[dgoff::sequence] ^= 1;
    uint8_t ivA[16], ivC[16];
    DatagramIv(a.bytes.data(), ivA);
    DatagramIv(c.data(), ivC);
    EXPECT_NE(0, std::memcmp(ivA, ivC, 16));
}

TEST(Datagram, EncryptedWithoutKeyOnEitherSideFails)
{
    const AesKeySchedule key = TestKey();
    std::vector<uint8_t> rx = Build(DGF_ENCRYPTED, 5, &key).bytes;
    EXPECT_EQ(datagram_open(rx.data(), rx.size(), nullptr), DG_BAD_CRC);
    rx = Build(DGF_ENCRYPTED, 5, nullptr).bytes; // flag set but no key: padded, sent plain
    ASSERT_EQ(rx.size(), 34u);
    EXPECT_EQ(datagram_open(rx.data(), rx.size(), &key), DG_BAD_CRC);
}

TEST(Datagram, CheckByteNibbles)
{
    struct Case {
        uint8_t received;
        int status;
        uint8_t after;
    } cases[] = {
        {0x12, DG_OK, 2}, {0x10, DG_OK, 1}, {0x01, DG_OK, 1}, {0x1F, DG_OK, 0x0F},
        {0x02, DG_BAD_CRC, 2}, {0x21, DG_BAD_CRC, 1}, {0x20, DG_BAD_CRC, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.received));
        std::vector<uint8_t> rx = Build(DGF_MARK, 5, nullptr).bytes;
        rx[dgoff::check] = c.received;
        EXPECT_EQ(datagram_open(rx.data(), rx.size(), nullptr), c.status);
        EXPECT_EQ(rx[dgoff::check], c.after);
    }
}

TEST(Datagram, RawIsAcceptedUncheckedAndNotDecrypted)
{
    const AesKeySchedule key = TestKey();
    for (uint8_t flags : {uint8_t(DGF_RAW), uint8_t(DGF_RAW | DGF_ENCRYPTED)}) {
        SCOPED_TRACE(int(flags));
        std::vector<uint8_t> rx = Build(flags, 6, nullptr).bytes;
        rx[rx.size() - 1] ^= 0x5A; // CRC broken
        rx[dgoff::sequence] ^= 0x01;
        std::vector<uint8_t> before = rx;
        EXPECT_EQ(datagram_open(rx.data(), rx.size(), &key), DG_OK);
        EXPECT_EQ(rx, before);
    }
}

// With DGF_RAW clear every single-byte change is rejected, except a newer
// version (11), a change that sets DGF_RAW, and the check byte's low nibble.
// A change inside a cipher block scrambles the whole block, which the 16-bit
// CRC misses with odds of 1 in 65536: the encrypted cases allow one miss.
TEST(Datagram, EveryByteChangeIsCaught)
{
    const AesKeySchedule key = TestKey();
    struct Case {
        uint8_t flags;
        uint16_t payloadLength;
        bool withKey;
        int allowedMisses;
    } cases[] = {{DGF_MARK, 5, false, 0}, {DGF_MARK, 0, false, 0}, {DGF_MARK, 64, false, 0},
                 {DGF_MARK | DGF_ENCRYPTED, 0, true, 1}, {DGF_MARK | DGF_ENCRYPTED, 21, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << " length " << c.payloadLength);
        const AesKeySchedule* k = c.withKey ? &key : nullptr;
        const std::vector<uint8_t> good = Build(c.flags, c.payloadLength, k).bytes;
        int misses = 0;
        for (size_t pos = 0; pos < good.size(); ++pos) {
            for (unsigned v = 0; v < 256; ++v) {
                if (v == good[pos])
                    continue;
                std::vector<uint8_t> rx = good;
                rx[pos] = static_cast<uint8_t>(v);
                int expected = DG_BAD_CRC;
                if (pos == dgoff::version && v > 1)
                    expected = DG_BAD_VERSION;
                else if (pos == dgoff::flags && (v & DGF_RAW))
                    expected = DG_OK; // a raw datagram is taken unchecked
                else if (pos == dgoff::check && (v >= 16 ? v >> 4 : v) == good[pos])
                    expected = DG_OK; // only the low nibble changed
                int status = datagram_open(rx.data(), rx.size(), k);
                if (status == DG_OK && expected == DG_BAD_CRC) {
                    ++misses;
                    continue;
                }
                ASSERT_EQ(status, expected) << "byte " << pos << " value " << v;
            }
        }
        EXPECT_LE(misses, c.allowedMisses);
    }
}

TEST(Datagram, LengthsThatDoNotFitAreRejected)
{
    const AesKeySchedule key = TestKey();
    for (const AesKeySchedule* k : {static_cast<const AesKeySchedule*>(nullptr), &key}) {
        const std::vector<uint8_t> good = Build(k ? DGF_ENCRYPTED : 0, 7, k).bytes;
        for (size_t n = 0; n < good.size(); ++n) {
            std::vector<uint8_t> rx(good.begin(), good.begin() + static_cast<long>(n));
            EXPECT_EQ(datagram_open(rx.data(), rx.size(), k), DG_BAD_CRC) << n;
        }
        // payloadLength claiming more than arrived
        std::vector<uint8_t> rx = good;
        rx[dgoff::payloadLength] = 0xF0;
        rx[dgoff::payloadLength + 1] = 0xFF;
        EXPECT_EQ(datagram_open(rx.data(), rx.size(), k), DG_BAD_CRC);
        // trailing bytes behind the CRC do not matter
        rx = good;
        rx.push_back(0x99);
        EXPECT_EQ(datagram_open(rx.data(), rx.size(), k), DG_OK);
    }
}

TEST(Datagram, SealRefusesWhatDoesNotFit)
{
    struct Case {
        uint8_t flags;
        uint16_t payloadLength;
        int padded;
    } cases[] = {
        {0, 558, 558},           {0, 559, -1},  {DGF_ENCRYPTED, 544, 544},
        {DGF_ENCRYPTED, 545, -1}, {0, 65535, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payloadLength);
        std::vector<uint8_t> buf(kTxBufferSize, 0);
        buf[dgoff::flags] = c.flags;
        std::vector<uint8_t> before = buf;
        EXPECT_EQ(datagram_seal(buf.data(), buf.size(), c.payloadLength, 1), c.padded);
        if (c.padded < 0) {
            EXPECT_EQ(buf, before);
        }
    }
}

// Random and truncated input: run under AddressSanitizer, every buffer is
// exactly as long as the received datagram.
TEST(Datagram, OpenNeverReadsOutsideTheReceivedBytes)
{
    const AesKeySchedule key = TestKey();
    std::mt19937 rng(12345);
    auto byte = [&] { return static_cast<uint8_t>(rng()); };
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        size_t n = rng() % (kRxBufferSize + 1);
        std::vector<uint8_t> rx(n);
        for (auto& b : rx)
            b = byte();
        if (n > dgoff::version)
            rx[dgoff::version] = static_cast<uint8_t>(rng() % 3);
        if (n > dgoff::payloadLength + 1 && rng() % 2) {
            uint16_t claimed = static_cast<uint16_t>(rng() % (n + 40));
            rx[dgoff::payloadLength] = static_cast<uint8_t>(claimed);
            rx[dgoff::payloadLength + 1] = static_cast<uint8_t>(claimed >> 8);
        }
        std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
        std::copy(rx.begin(), rx.end(), exact.get());
        int s = datagram_open(exact.get(), n, round % 2 ? &key : nullptr);
        EXPECT_TRUE(s == DG_OK || s == DG_BAD_CRC || s == DG_BAD_VERSION);
        accepted += s == DG_OK;
    }
    EXPECT_GT(accepted, 0); // raw datagrams that fit get through

    // Every truncation of valid datagrams, encrypted and plain.
    for (uint16_t len : {0, 1, 15, 16, 17, 200}) {
        for (const AesKeySchedule* k : {static_cast<const AesKeySchedule*>(nullptr), &key}) {
            std::vector<uint8_t> good = Build(k ? DGF_ENCRYPTED : 0, len, k).bytes;
            for (size_t n = 0; n <= good.size(); ++n) {
                std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
                std::copy(good.begin(), good.begin() + static_cast<long>(n), exact.get());
                EXPECT_EQ(datagram_open(exact.get(), n, k), n == good.size() ? DG_OK : DG_BAD_CRC);
            }
        }
    }
}
