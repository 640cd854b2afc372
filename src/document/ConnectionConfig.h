#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "link/module/ConnectionGlobals.h"

namespace corvane {

inline constexpr const char* kConnectionConfigFileName = "ZoduzARA.cfg";

// Twelve lines of at most 1024 characters are read; a larger file is
// treated as a missing one, unread.
inline constexpr uint64_t kMaxConnectionConfigSize = 64u << 10;

constexpr uint32_t IDS_PORT_OUT_OF_RANGE = 5097;
constexpr uint32_t IDS_CONFIG_MISSING = 5099;

// Fills the connection globals from the connection file, one value per line.
// Reading stops at the file's end or at the first line without a number
// where a number belongs; that value and the later ones keep what they had.
// When the file cannot be opened every global takes its built-in default and
// IDS_CONFIG_MISSING is returned (the caller shows it); else 0. Either way
// the update server and port become the ones the Defaults button restores.
uint32_t LoadConnectionConfig(const std::filesystem::path& path, ConnectionGlobals& globals);

// The file's twelve lines for `values` (CR LF ends each).
std::string FormatConnectionConfig(const ConnectionGlobals& values);

// Writes the file from `values`, replacing it only once the new one is
// complete. Returns 0, IDS_PORT_OUT_OF_RANGE (panel port outside 10 to
// 65535, or another port outside 0 to 65535: nothing written) or
// IDS_FILE_SAVE_FAILED.
uint32_t SaveConnectionConfig(const std::filesystem::path& path, const ConnectionGlobals& values);

} // namespace corvane
