#pragma once
#include <optional>
#include <string_view>
#include <utility>

namespace corvane {

// Small scanners with the C library's "%d" reading rules, without its
// undefined behaviour on overflow (values saturate).

// Blank in the scanner's sense: space, tab, newline, vertical tab, form feed, return.
bool IsScanSpace(char c);

// The value of a digit in the given base (10 or 16), or -1.
int DigitValue(char c, int base);

// The text without blanks at either end.
std::string_view TrimScanSpace(std::string_view text);

struct ScannedInt {
    long long value = 0;
    size_t end = 0; // index just past the number
};
// "%d": blanks, an optional sign, at least one digit; what follows is not read.
std::optional<ScannedInt> ScanInt(std::string_view text, size_t from = 0);

// "%d:%d": a number, a colon right after it, a number.
std::optional<std::pair<long long, long long>> ScanHourMinute(std::string_view text);

} // namespace corvane
