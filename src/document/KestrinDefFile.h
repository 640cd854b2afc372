#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "link/module/KestrinSettings.h"

namespace corvane {

// The module page's saved default record, "Kestrin.def": 51 text lines.
inline constexpr const char* kKestrinDefFileName = "Kestrin.def";

// About fifty lines of at most 256 characters are read; a larger file is
// treated as a missing one, unread.
inline constexpr uint64_t kMaxKestrinDefSize = 64u << 10;

// The file's text for a record (lines end with CR LF).
std::string FormatKestrinDef(const KestrinSettings& settings);

// A record from the file's text: KestrinDefaultSettings with every item that
// reads replaced. The text is taken line by line, so one bad or missing
// item never shifts the ones after it.
KestrinSettings ParseKestrinDef(std::string_view text);

// Writes the file; false when it could not be written (the old file, if
// any, is then left as it was).
bool WriteKestrinDefFile(const std::filesystem::path& path, const KestrinSettings& settings);

// Reads the file into `settings`; when it cannot be opened, `settings` :=
// KestrinDefaultSettings and the result is false.
bool ReadKestrinDefFile(const std::filesystem::path& path, KestrinSettings& settings);

} // namespace corvane
