/*
 * Tests the byte format of ArchiveWriter and ArchiveReader and the text conversions of TextCodec.
 * Numbers are stored little-endian. A string is written as the FF FE FF marker, then a length of
 * one, three or seven bytes, then UTF-16LE units; the reader also accepts 8-bit strings without
 * the marker. Truncated or malformed input must raise ArchiveError, whose MessageId tells
 * truncation apart from a wrong format.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Archive.h"
#include "platform/TextCodec.h"

using namespace corvane;

namespace {

std::vector<uint8_t> Stored(const std::string& s)
{
    ArchiveWriter w;
    w.WriteString(s);
    return w.Bytes();
}

// Fails the test unless the string used up every byte, so a mis-sized length shows even when the
// text matches.
std::string ReadBack(const std::vector<uint8_t>& bytes)
{
    ArchiveReader r(bytes.data(), bytes.size());
    std::string s = r.ReadString();
    EXPECT_TRUE(r.AtEnd());
    return s;
}

// Returns 0 when ReadString succeeds, so a missing throw fails the comparison with any message id.
uint32_t ErrorOf(const std::vector<uint8_t>& bytes)
{
    ArchiveReader r(bytes.data(), bytes.size());
    try {
        r.ReadString();
    } catch (const ArchiveError& e) {
        return e.MessageId();
    }
    return 0;
}

} // namespace

TEST(Archive, NumbersAreLittleEndian)
{
    ArchiveWriter w;
    w.WriteByte(0x90);
    w.WriteWord(0x1234);
    w.WriteDword(0xA1B2C3D4u);
    EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{0x90, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
    ArchiveReader r(w.Bytes().data(), w.Bytes().size());
    EXPECT_EQ(r.ReadByte(), 0x90);
    EXPECT_EQ(r.ReadWord(), 0x1234);
    EXPECT_EQ(r.ReadDword(), 0xA1B2C3D4u);
    EXPECT_TRUE(r.AtEnd());
    // Reading past the end throws instead of giving a value.
    EXPECT_THROW(r.ReadByte(), ArchiveError);
}

TEST(Archive, EmptyStringIsFourBytes)
{
    // The marker followed by a one-byte length of zero.
    EXPECT_EQ(Stored(""), (std::vector<uint8_t>{0xFF, 0xFE, 0xFF, 0x00}));
}

TEST(Archive, StringLengthEscalatesAtEachBoundary)
{
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix; // after the FF FE FF marker
    };
    // Below 255 the length takes one byte; from 255 through 0xFFFD it is FF and a word; from
    // 0xFFFE it is FF FF FF and a dword. For example, 254 characters take 3 + 1 + 508 = 512 bytes.
    const Case cases[] = {
        {1, {0x01}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0x1234, {0xFF, 0x34, 0x12}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        const std::vector<uint8_t> bytes = Stored(text);
        const size_t head = 3 + c.prefix.size();
        // Marker, length prefix and two bytes per 'x', each a low byte followed by 0.
        ASSERT_EQ(bytes.size(), head + 2 * c.length);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3), (std::vector<uint8_t>{0xFF, 0xFE, 0xFF}));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3, bytes.begin() + static_cast<long>(head)), c.prefix);
        EXPECT_EQ(bytes[head], 'x');
        EXPECT_EQ(bytes[head + 1], 0);
        EXPECT_EQ(ReadBack(bytes), text);
    }
}

TEST(Archive, CharactersAreUtf16LittleEndian)
{
    // "ação", a character outside the basic plane, and a Euro sign.
    const std::string text = "a\xC3\xA7\xC3\xA3o \xF0\x9F\x94\x94\xE2\x82\xAC";
    const std::vector<uint8_t> bytes = Stored(text);
    // The count of 8 units includes two surrogate units for the character outside the basic plane.
    const std::vector<uint8_t> expected{0xFF, 0xFE, 0xFF, 8,    'a',  0,    0xE7, 0,    0xE3, 0,
                                        'o',  0,    ' ',  0,    0x3D, 0xD8, 0x14, 0xDD, 0xAC, 0x20};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(ReadBack(bytes), text);
}

TEST(Archive, EightBitStringsWithoutMarkerRead)
{
    // Short form, and the word form; both Windows-1252.
    EXPECT_EQ(ReadBack({3, 'a', 0xE7, 0x80}), "a\xC3\xA7\xE2\x82\xAC");
    // After the short form, a first byte of FF followed by a word gives the long form, here 0x012C
    // = 300 bytes of 8-bit text.
    std::vector<uint8_t> longForm{0xFF, 0x2C, 0x01};
    longForm.insert(longForm.end(), 300, 'z');
    EXPECT_EQ(ReadBack(longForm), std::string(300, 'z'));
    EXPECT_EQ(ReadBack({0}), "");
}

TEST(Archive, LengthsBeyondWhatRemainsAreRefusedBeforeAllocating)
{
    // Each case claims more than the bytes that follow. The reader must report truncation in every
    // case, including when doubling a unit count to bytes would overflow.
    const std::vector<std::vector<uint8_t>> cases = {
        {0xFF, 0xFE, 0xFF, 0x05, 'a', 0},                                   // 5 units, 1 present
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF},                               // word length, no data
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},       // 2^31 units
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},                   // 2^64 - 1 units
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},                   // 2^63: doubled wraps
        {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x10},                         // 8-bit, 256 MiB
        {0xFF, 0xFE},                                                       // cut inside the marker
        {0xFF, 0xFE, 0xFF},                                                 // marker without length
        {},                                                                 // nothing at all
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ErrorOf(cases[i]), IDS_FILE_TRUNCATED);
    }
}

TEST(Archive, SecondWideMarkerIsRefused)
{
    // A second marker where the length should be is a format error, not truncation.
    EXPECT_EQ(ErrorOf({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF}), IDS_FILE_WRONG_FORMAT);
}

TEST(TextCodec, MalformedUtf8KeepsEveryByte)
{
    // A stray 0xE7 is taken as Windows-1252 'ç', not dropped.
    EXPECT_EQ(Utf8ToUtf16("a\xE7" "b"), std::u16string(u"a\u00E7b"));
    // A lone surrogate becomes U+FFFD in UTF-8.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC\xC3\xA7\xE4\xB8\xAD"), "\x80\xE7?");
    // The result is exactly three bytes long; the rest of the text is dropped.
    EXPECT_EQ(Utf8ToLatin1Bytes("\xC3\xA7\xC4\x80xyz", 3), std::string("\xE7\0x", 3));
}
