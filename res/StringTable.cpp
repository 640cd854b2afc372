/*
 * Maps numeric ids to the program's strings, built from the entries that AllStrings.inc supplies.
 * Lookup, presence checks and printf-style formatting all go through one table that is built once,
 * on first use.
 */
#include "platform/StringTable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace corvane {
namespace {

struct StringEntry {
    uint32_t id;
    const char* text;
};

const StringEntry kStrings[] = {
#include "AllStrings.inc"
};

const std::unordered_map<uint32_t, std::string>& Table()
{
    static const std::unordered_map<uint32_t, std::string> table = [] {
        std::unordered_map<uint32_t, std::string> t;
        // emplace keeps the first entry for an id that appears twice; DuplicateStringIds reports
        // such ids.
        for (const auto& e : kStrings)
            t.emplace(e.id, e.text);
        return t;
    }();
    return table;
}

} // namespace

const std::string& LoadResString(uint32_t id)
{
    // An unknown id returns a reference to this empty string, so callers never get a dangling
    // reference.
    static const std::string empty;
    const auto& t = Table();
    auto it = t.find(id);
    return it == t.end() ? empty : it->second;
}

bool HasResString(uint32_t id)
{
    return Table().count(id) != 0;
}

std::string FormatResString(uint32_t id, ...)
{
    const std::string& fmt = LoadResString(id);
    va_list ap;
    va_start(ap, id);
    va_list ap2;
    // A va_list is used up by one vsnprintf call: the copy feeds the second pass, after the first
    // has measured the length.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt.c_str(), ap);
    va_end(ap);
    std::string out;
    // A zero or negative count (empty text or a format error) leaves the result empty.
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt.c_str(), ap2);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

// Ids that appear twice are a build mistake; tests call this.
size_t DuplicateStringIds()
{
    std::vector<uint32_t> ids;
    for (const auto& e : kStrings)
        ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    // Counts the surplus copies. For the ids {3, 5, 5, 5}, unique leaves {3, 5} and two extras, so
    // the result is 2.
    return static_cast<size_t>(ids.end() - std::unique(ids.begin(), ids.end()));
}

} // namespace corvane
