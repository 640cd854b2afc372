#pragma once
#include <string>
#include <vector>

namespace corvane {

// The text lines of one event list.
using CStringArray2 = std::vector<std::string>;

} // namespace corvane
