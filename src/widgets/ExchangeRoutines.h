#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "widgets/DataExchange.h"

namespace corvane {

// Exchange routines for members kept as 8-bit texts and 16- and 32-bit
// numbers (connection settings, module settings). Texts in members are
// UTF-8; fixed fields hold Windows-1252 bytes.

// A text member: loading shows it, saving takes the control's text. Never fails.
void DDX_TextCStringA(DataExchange* pDX, int id, std::string& text);

inline constexpr uint32_t IDS_PARSE_INT_RANGE = 61714; // the framework's "Enter an integer between %1 and %2."
inline constexpr uint32_t IDS_HEX16_RANGE = 7520;

// The message of a server field whose text is neither a dotted IPv4
// address nor a host name.
inline constexpr uint32_t IDS_BAD_DOTTED_ADDRESS = 7503;

// Saving: a server text (dotted IPv4 address or host name) that is neither
// shows IDS_BAD_DOTTED_ADDRESS and fails at the control exchanged last. An
// empty text passes.
void DDV_ServerText(DataExchange* pDX, const std::string& text);

// A field of exactly field.size() bytes without terminator: loading shows
// the characters up to the first NUL; saving stores at most field.size()
// characters and fills the rest with NUL bytes. Never fails.
void DDX_TextFixedA(DataExchange* pDX, int id, std::span<char> field);

// "%04X"; saving reads the text as hexadecimal and fails on a value above
// 0xFFFF with IDS_HEX16_RANGE.
void DDX_Hex16(DataExchange* pDX, int id, uint16_t& value);

// Decimal; saving fails on a text that is no unsigned number (message
// 61719) and on one above 65535 (61714, "between 0 and 65535").
void DDX_TextWord(DataExchange* pDX, int id, uint16_t& value);

// The address control's value (first octet in the high byte); blank fields
// are saved as 0. Never fails.
void DDX_IPAddress(DataExchange* pDX, int id, uint32_t& value);

} // namespace corvane
