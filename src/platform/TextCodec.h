#pragma once
#include <string>
#include <string_view>

namespace corvane {

// The program keeps its texts as UTF-8. Files written by the program's
// Windows heritage hold UTF-16 or 8-bit (Windows-1252) texts; these convert.

// Bytes that are not valid UTF-8 are taken as Windows-1252 characters, so
// nothing is dropped.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

std::string Cp1252ToUtf8(std::string_view text);
// Characters without a Windows-1252 code become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// One byte per character, the character code's low 8 bits.
std::string Utf8ToLatin1Bytes(std::string_view utf8, size_t maxChars);
std::string Latin1BytesToUtf8(std::string_view bytes);

} // namespace corvane
