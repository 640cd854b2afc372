#pragma once
// Small conversions between panel frames and byte lists for frame-level tests.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "link/wire/CCommBuff.h"

namespace corvane::test {

using Bytes = std::vector<uint8_t>;

inline Bytes BytesOf(const CCommBuff& f) { return Bytes(f.bytes, f.bytes + f.length); }

inline CCommBuff FrameOf(const Bytes& b)
{
    CCommBuff f;
    f.AppendBytes(b.data(), b.size());
    return f;
}

// "[E3 01 1C]"
inline std::string HexOf(const Bytes& b)
{
    std::string s = "[";
    char item[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(item, sizeof item, i ? " %02X" : "%02X", b[i]);
        s += item;
    }
    return s + "]";
}

} // namespace corvane::test
