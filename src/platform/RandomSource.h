#pragma once
#include <cstddef>

namespace corvane {

// Fills buf from the operating system's random source. False when it could not.
bool RandomBytes(void* buf, size_t len);

} // namespace corvane
