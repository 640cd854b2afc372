#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// Parsing and formatting behind the dialogs' exchange routines for 8-bit
// texts and 16- and 32-bit numbers (DDX_TextA, DDX_TextFixedA, DDX_TextWord,
// DDX_Hex16, DDX_Hex32, GetDlgItemHex, SetDlgItemHex16/32). The widgets hold
// UTF-8 text; the 8-bit forms here are already converted.

inline constexpr uint32_t IDS_PARSE_UINT = 61719; // the framework's "Enter a positive integer."

// "%04X" and "%08X".
std::string FormatHex16(uint16_t value);
std::string FormatHex32(uint32_t value);

// GetDlgItemHex: at most the first 8 characters of the text, each adding a
// hexadecimal digit (0-9, A-F, a-f); any other character adds the low 8 bits
// of its own code. The empty text gives 0.
uint32_t ParseDlgItemHex(std::string_view utf8Text);

// DDX_Hex16, saving: the hexadecimal value, or nothing when it exceeds 0xFFFF.
std::optional<uint16_t> ParseHex16(std::string_view utf8Text);

// DDX_TextWord, saving: an unsigned decimal number (blanks around it allowed).
enum class WordParseError {
    None,
    NotANumber, // the framework's message IDS_PARSE_UINT, the exchange fails
    TooLarge,   // above 0xFFFF
};
struct WordParse {
    uint16_t value = 0;
    WordParseError error = WordParseError::None;
};
WordParse ParseWord(std::string_view text);
std::string FormatWord(uint16_t value);

// DDX_TextFixedA: a field of exactly field.size() bytes without terminator.
// Loading gives the characters up to the first NUL; saving stores at most
// field.size() characters and fills the rest with NUL bytes.
std::string LoadFixedText(std::span<const char> field);
void SaveFixedText(std::string_view text8, std::span<char> field);

// DDX_TextA: a NUL-terminated array of maxLength + 1 bytes (chars.size()).
// Saving stores at most maxLength characters and a NUL.
std::string LoadTextA(std::span<const char> chars);
void SaveTextA(std::string_view text8, std::span<char> chars);

} // namespace corvane
