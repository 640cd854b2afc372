#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane {

// The panel's 64 KiB memory as the program holds it.
constexpr size_t kImageSize = 65536;
using MemoryImage = std::array<uint8_t, kImageSize>;

} // namespace corvane
