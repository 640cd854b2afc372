/*
 * Scans decimal integers and blank-trimmed text by the C "%d" rules. ScanInt reports where the
 * number ends, which ScanHourMinute uses to find the colon and the second number.
 */
#include "document/TextScan.h"

namespace corvane {

namespace {
// Once v reaches this bound, further digits are consumed without being added; v can exceed it by
// one step, at most about 10 times the bound, well inside long long.
constexpr long long kLimit = 1LL << 40; // saturation bound, far beyond any field
}

bool IsScanSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c, int base)
{
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    // A digit not below the base is rejected; 'a' in base 10 gives 10, so -1.
    return d < base ? d : -1;
}

std::string_view TrimScanSpace(std::string_view text)
{
    while (!text.empty() && IsScanSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsScanSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<ScannedInt> ScanInt(std::string_view text, size_t from)
{
    size_t i = from;
    while (i < text.size() && IsScanSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    size_t start = i;
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (v < kLimit)
            v = v * 10 + (text[i] - '0');
        ++i;
    }
    // A sign without digits fails, e.g. "-" or " +x".
    if (i == start)
        return std::nullopt;
    return ScannedInt{negative ? -v : v, i};
}

std::optional<std::pair<long long, long long>> ScanHourMinute(std::string_view text)
{
    auto h = ScanInt(text);
    // The colon must follow the hour digits at once: "12 :30" fails, while "12: 30" passes because
    // ScanInt skips blanks.
    if (!h || h->end >= text.size() || text[h->end] != ':')
        return std::nullopt;
    auto m = ScanInt(text, h->end + 1);
    if (!m)
        return std::nullopt;
    return std::pair{h->value, m->value};
}

} // namespace corvane
