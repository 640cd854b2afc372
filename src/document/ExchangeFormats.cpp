/*
 * Converts between text and the numbers or fixed-size character fields used by dialogs. Hex values
 * are formatted with fixed widths and parsed from the edit's UTF-16 units. Decimal 16-bit words
 * are parsed with a reported kind of error. 8-bit text is copied into fixed char fields, either
 * padded with NUL or ended with a terminator.
 */
#include "document/ExchangeFormats.h"

#include <algorithm>
#include <cstdio>

#include "platform/TextCodec.h"
#include "document/TextScan.h"

namespace corvane {

std::string FormatHex16(uint16_t value)
{
    char buf[8];
    // Uppercase and zero-padded, so 0x2A is formatted as "002A".
    std::snprintf(buf, sizeof buf, "%04X", value);
    return buf;
}

std::string FormatHex32(uint32_t value)
{
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(value));
    return buf;
}

uint32_t ParseDlgItemHex(std::string_view utf8Text)
{
    // The edit holds UTF-16 text; eight of its code units are read.
    const std::u16string units = Utf8ToUtf16(utf8Text);
    uint32_t result = 0;
    // At most eight units are read. Example: "1F" gives 31.
    for (size_t i = 0; i < units.size() && i < 8; ++i) {
        char16_t u = units[i];
        int d = u < 0x80 ? DigitValue(static_cast<char>(u), 16) : -1;
        // A unit that is not a hex digit adds its low byte in place of a digit value, and reading
        // continues.
        result = result * 16 + (d >= 0 ? static_cast<uint32_t>(d) : (u & 0xFFu));
    }
    return result;
}

std::optional<uint16_t> ParseHex16(std::string_view utf8Text)
{
    uint32_t n = ParseDlgItemHex(utf8Text);
    // Eight digits can exceed 16 bits. Example: "12345" gives 0x12345, which is refused.
    if (n > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(n);
}

WordParse ParseWord(std::string_view text)
{
    std::string_view t = TrimScanSpace(text);
    // After trimming, only digits are accepted, so a sign or an inner space gives NotANumber.
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {0, WordParseError::NotANumber};
    uint32_t v = 0;
    for (char c : t) {
        v = v * 10 + static_cast<uint32_t>(c - '0');
        // The check runs after each digit, so v stays small. Example: "70000" fails with TooLarge
        // at its fifth digit.
        if (v > 0xFFFF)
            return {0, WordParseError::TooLarge};
    }
    return {static_cast<uint16_t>(v), WordParseError::None};
}

std::string FormatWord(uint16_t value)
{
    return std::to_string(value);
}

std::string LoadFixedText(std::span<const char> field)
{
    // The text stops at the first NUL, or at the end of the field when there is none.
    auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

void SaveFixedText(std::string_view text8, std::span<char> field)
{
    // The field is padded with NULs, but text that fills it exactly is left with no terminator.
    std::fill(field.begin(), field.end(), '\0');
    // Text stops at an embedded NUL, as a C string would.
    text8 = text8.substr(0, std::min(text8.find('\0'), text8.size()));
    std::copy_n(text8.begin(), std::min(text8.size(), field.size()), field.begin());
}

std::string LoadTextA(std::span<const char> chars)
{
    return LoadFixedText(chars);
}

void SaveTextA(std::string_view text8, std::span<char> chars)
{
    if (chars.empty())
        return;
    // One character is kept for the terminator. Example: "abc" copied into 3 chars gives "ab"
    // followed by a NUL.
    const size_t maxLength = chars.size() - 1;
    const size_t n = std::min(text8.size(), maxLength);
    std::copy_n(text8.begin(), n, chars.begin());
    chars[n] = '\0';
}

} // namespace corvane
