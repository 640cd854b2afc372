#pragma once
#include <cstdint>
#include <string>

namespace corvane {

// The program's string table: texts by numeric id (UTF-8).
// A missing id gives the empty text.
const std::string& LoadResString(uint32_t id);
bool HasResString(uint32_t id);

// Formats a string-table text that holds printf-style fields.
std::string FormatResString(uint32_t id, ...);

} // namespace corvane
