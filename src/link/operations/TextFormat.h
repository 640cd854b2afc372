#pragma once
#include <string>

namespace corvane {

// printf into a std::string. The format is always a literal of ours; texts
// from the string table or the panel go in as "%s" arguments.
__attribute__((format(printf, 1, 2))) std::string StringPrintf(const char* fmt, ...);

} // namespace corvane
