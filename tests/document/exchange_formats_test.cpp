/*
 * Checks the conversions between page text and stored bytes. Fixed text either pads with NUL or
 * cuts to the field, while TextA always keeps a terminator. Hex values format to a fixed width and
 * read back unchanged, and the dialog hex parser follows its own character rules. Word parsing
 * reports its result or an error kind.
 */
#include <gtest/gtest.h>

#include <array>

#include "document/ExchangeFormats.h"

using namespace corvane;

TEST(ExchangeFormats, FixedTextFillsWithNulOrCuts)
{
    std::array<char, 4> field{'x', 'x', 'x', 'x'};
    SaveFixedText("AB", field);
    EXPECT_EQ(field, (std::array<char, 4>{'A', 'B', '\0', '\0'}));
    SaveFixedText("ABCDE", field);
    EXPECT_EQ(field, (std::array<char, 4>{'A', 'B', 'C', 'D'}));
    EXPECT_EQ(LoadFixedText(field), "ABCD") << "a full field has no terminator";
    SaveFixedText("", field);
    EXPECT_EQ(LoadFixedText(field), "");
}

TEST(ExchangeFormats, TextAKeepsItsTerminator)
{
    std::array<char, 5> chars{};
    chars.fill('x');
    // Five bytes hold at most four characters because the last byte is kept for the terminator, so
    // "ABCDEFG" is cut to "ABCD".
    SaveTextA("ABCDEFG", chars);
    EXPECT_EQ(LoadTextA(chars), "ABCD");
    EXPECT_EQ(chars[4], '\0');
    SaveTextA("A", chars);
    EXPECT_EQ(LoadTextA(chars), "A");
}

TEST(ExchangeFormats, Hex16)
{
    EXPECT_EQ(FormatHex16(0x00A5), "00A5");
    EXPECT_EQ(ParseHex16("FFFF"), 0xFFFF);
    // Five hex digits do not fit in 16 bits, so the parse fails instead of wrapping. An empty
    // string is not a failure: it parses as 0.
    EXPECT_EQ(ParseHex16("10000"), std::nullopt);
    EXPECT_EQ(ParseHex16(""), 0);
}

TEST(ExchangeFormats, Hex32ReadsBackWhatItShows)
{
    // The values 0 and all-ones show that leading zeros and the top bit both survive the
    // eight-digit form.
    for (uint32_t v : {0u, 0x89ABCDEFu, 0xFFFFFFFFu, 0x00000001u}) {
        std::string shown = FormatHex32(v);
        EXPECT_EQ(shown.size(), 8u);
        EXPECT_EQ(ParseDlgItemHex(shown), v);
    }
    EXPECT_EQ(FormatHex32(0x89ABCDEF), "89ABCDEF");
}

TEST(ExchangeFormats, GetDlgItemHexRules)
{
    EXPECT_EQ(ParseDlgItemHex(""), 0u);
    EXPECT_EQ(ParseDlgItemHex("1a2B"), 0x1A2Bu);
    EXPECT_EQ(ParseDlgItemHex("123456789"), 0x12345678u) << "at most eight characters";
    // Any other character adds the low 8 bits of its code.
    EXPECT_EQ(ParseDlgItemHex("G"), static_cast<uint32_t>('G'));
    // The '1' is shifted up one digit to 0x10 before 'G' adds its character code.
    EXPECT_EQ(ParseDlgItemHex("1G"), 0x10u + 'G');
    EXPECT_EQ(ParseDlgItemHex("\xC3\xA7"), 0xE7u) << "one wide character, ç";
}

TEST(ExchangeFormats, Word)
{
    EXPECT_EQ(ParseWord("65535").value, 0xFFFF);
    EXPECT_EQ(ParseWord("65535").error, WordParseError::None);
    EXPECT_EQ(ParseWord(" 12 ").value, 12);
    EXPECT_EQ(ParseWord("65536").error, WordParseError::TooLarge);
    // Twenty digits overflow, and that still counts as TooLarge rather than NotANumber.
    EXPECT_EQ(ParseWord("99999999999999999999").error, WordParseError::TooLarge);
    for (const char* bad : {"", "-1", "12a", "a", "+"})
        EXPECT_EQ(ParseWord(bad).error, WordParseError::NotANumber) << bad;
    EXPECT_EQ(FormatWord(8080), "8080");
}
