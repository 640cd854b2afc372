#include <gtest/gtest.h>

#include "link/wire/CCommBuff.h"
#include "link/wire/FrameBuilders.h"

using namespace corvane;

namespace {
CCommBuff Filled(size_t n)
{
    CCommBuff b;
    for (size_t i = 0; i < n; ++i)
        b.bytes[i] = static_cast<uint8_t>(i);
    b.length = static_cast<uint16_t>(n);
    return b;
}
} // namespace

TEST(CCommBuff, PushByteKeeps511DroppingTheOldest)
{
    CCommBuff b = Filled(510);
    b.PushByte(0xAA);
    EXPECT_EQ(b.length, 511);
    EXPECT_EQ(b.bytes[510], 0xAA);
    b.PushByte(0xBB);
    EXPECT_EQ(b.length, 511);
    EXPECT_EQ(b.bytes[0], 1); // byte 0 dropped
    EXPECT_EQ(b.bytes[509], 0xAA);
    EXPECT_EQ(b.bytes[510], 0xBB);
}

TEST(CCommBuff, ShiftInByteSlidesAWindowOfTheCurrentLength)
{
    CCommBuff b;
    b.ShiftInByte(7);
    EXPECT_EQ(b.length, 1);
    EXPECT_EQ(b.bytes[0], 7);
    b = Filled(3);
    b.ShiftInByte(9);
    ASSERT_EQ(b.length, 3);
    EXPECT_EQ(b.bytes[0], 1);
    EXPECT_EQ(b.bytes[1], 2);
    EXPECT_EQ(b.bytes[2], 9);
}

TEST(CCommBuff, AppendBytesAllOrNothing)
{
    const uint8_t src[300] = {1, 2, 3};
    struct Case {
        size_t have, add, returned, lengthAfter;
    } cases[] = {
        {505, 10, 7, 505},  // does not fit: free room, nothing appended
        {502, 10, 512, 512}, // fills exactly
        {0, 0, 0, 0},
        {0, 300, 300, 300}, // payloads beyond 255 bytes are appended whole
        {300, 300, 212, 300},
    };
    for (const auto& c : cases) {
        CCommBuff b = Filled(c.have);
        EXPECT_EQ(b.AppendBytes(src, c.add), c.returned) << c.have << "+" << c.add;
        EXPECT_EQ(b.length, c.lengthAfter);
        if (c.lengthAfter > c.have) {
            EXPECT_EQ(b.bytes[c.have], 1);
        }
    }
}

TEST(CCommBuff, DumpShowsHexAndPrintableBytes)
{
    CCommBuff b;
    make_packet(b, 3, 0x41, 0x00, 0xFF);
    EXPECT_EQ(b.Dump(), "[41 00 FF] <A..>");
    b.Clear();
    EXPECT_EQ(b.Dump(), "[] <>");
}

TEST(FrameBuilders, MakePacketAndMatch)
{
    CCommBuff b;
    EXPECT_EQ(make_packet(b, 4, 0x05, 0x00, 0x00, 0x10), 4);
    EXPECT_EQ(b.length, 4);
    EXPECT_TRUE(MatchFrameBytes(4, b.bytes, 0x05, 0x00, 0x00, 0x10));
    EXPECT_TRUE(MatchFrameBytes(2, b.bytes, 0x05, 0x00));
    EXPECT_FALSE(MatchFrameBytes(4, b.bytes, 0x05, 0x00, 0x00, 0x11));
    EXPECT_TRUE(MatchFrameBytes(0, b.bytes));
    EXPECT_FALSE(MatchFrameBytes(3, b.bytes, 0x05, 0x00)); // fewer values than asked
    // A count larger than the bytes given never reads past them.
    EXPECT_EQ(make_packet(b, 9, 0xE3, 0x01), 2);
}

TEST(FrameBuilders, BuildPacketRefusesAnAbsentLocation)
{
    CCommBuff b;
    make_packet(b, 2, 0xE3, 0x01);
    std::string error;
    EXPECT_EQ(__build_packet(b, 0xFF, 4, 0xE5, 0x10, 0xFF, 0x00, 0, "bypass.cpp", 42, &error), -1);
    EXPECT_TRUE(b.Empty()); // nothing left that could be sent
    EXPECT_EQ(error, "__build_packet: invalid EEPROM address 0xff in bypass.cpp line 42");

    error.clear();
    EXPECT_EQ(__build_packet(b, 0x31, 4, 0xE5, 0x10, 0x31, 0x04, 0, "bypass.cpp", 43, &error), 4);
    EXPECT_TRUE(MatchFrameBytes(4, b.bytes, 0xE5, 0x10, 0x31, 0x04));
    EXPECT_EQ(b.length, 4);
    EXPECT_TRUE(error.empty());
}
