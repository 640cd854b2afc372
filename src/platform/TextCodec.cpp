/*
 * Converts texts between UTF-8, UTF-16, Windows-1252 and one-byte-per-character forms, always by
 * way of Unicode code points. Decoding goes through NextCodePoint, which reads one UTF-8 sequence
 * or, when the bytes are not well-formed UTF-8, takes the single lead byte as a Windows-1252
 * character. Encoding to UTF-8 goes through AppendUtf8. Both Windows-1252 helpers share one table
 * for the codes 0x80 to 0x9F, the range where that code page differs from Latin-1.
 */
#include "platform/TextCodec.h"

#include <cstdint>

namespace corvane {
namespace {

// Windows-1252 0x80..0x9F; the five unassigned codes map to themselves.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t Cp1252ToCodePoint(uint8_t b)
{
    // Outside 0x80..0x9F a byte's value is its code point, so byte 0xE9 gives U+00E9.
    return (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : char32_t{b};
}

// The inverse of Cp1252ToCodePoint, by a linear search of the table; -1 when no byte exists for
// the code point, e.g. U+0100 or a surrogate.
int CodePointToCp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

// Encodes one code point in 1 to 4 bytes chosen by its range; e.g. U+00E9 gives C3 A9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one character at text[i], advancing i. Malformed sequences give
// the first byte as a Windows-1252 character.
char32_t NextCodePoint(std::string_view text, size_t& i)
{
    // The caller keeps i below text.size().
    const auto b0 = static_cast<uint8_t>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // extra is the count of continuation bytes; minimum is the smallest code point that needs this
    // length, so overlong forms such as C0 80 are refused.
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, c = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, c = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, c = b0 & 0x07, minimum = 0x10000;
    } else {
        // A stray continuation byte, or a lead byte above F7, is one Windows-1252 character.
        ++i;
        return Cp1252ToCodePoint(b0);
    }
    // Too few bytes left for the sequence: E2 82 at the end leaves size - i = 2, not above extra =
    // 2, so E2 alone falls back.
    if (i >= text.size() || text.size() - i <= static_cast<size_t>(extra)) {
        ++i;
        return Cp1252ToCodePoint(b0);
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return Cp1252ToCodePoint(b0);
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Values beyond U+10FFFF and UTF-16 surrogate values are not characters, so the lead byte
    // falls back as above.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return Cp1252ToCodePoint(b0);
    }
    // Only a fully valid sequence consumes its continuation bytes; every fallback advances by one,
    // so the next byte is decoded afresh.
    i += static_cast<size_t>(extra) + 1;
    return c;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // One unit per byte is enough: each sequence of n bytes gives at most n UTF-16 units.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = NextCodePoint(utf8, i);
        // Above the BMP a code point becomes a surrogate pair: U+1F600 gives 0xD83D 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // A high surrogate joins the next unit only when that one is a low surrogate; the extra
        // ++i consumes the pair.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
        AppendUtf8(out, Cp1252ToCodePoint(static_cast<uint8_t>(ch)));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        // Bytes that are not valid UTF-8 decode to their Windows-1252 character and so map back to
        // the same byte here.
        const int b = CodePointToCp1252(NextCodePoint(utf8, i));
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

std::string Utf8ToLatin1Bytes(std::string_view utf8, size_t maxChars)
{
    std::string out;
    // Stops after maxChars output bytes; a code point above 0xFF keeps only its low byte, so
    // U+0141 becomes 0x41.
    for (size_t i = 0; i < utf8.size() && out.size() < maxChars;)
        out += static_cast<char>(NextCodePoint(utf8, i) & 0xFF);
    return out;
}

std::string Latin1BytesToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // Each byte is taken as the code point of the same value.
    for (char ch : bytes)
        AppendUtf8(out, static_cast<uint8_t>(ch));
    return out;
}

} // namespace corvane
