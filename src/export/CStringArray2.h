#pragma once
#include <string>
#include <vector>

namespace corvane {

// The text lines of one event list (UTF-8), as handed to the export library.
using CStringArray2 = std::vector<std::string>;

} // namespace corvane
