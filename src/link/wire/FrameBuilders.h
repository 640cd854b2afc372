#pragma once
#include <cstdint>
#include <string>

#include "link/wire/CCommBuff.h"

namespace corvane {

// Builds a frame from the given bytes: make_packet(buf, 2, 0xE3, 0x01).
// The length is count taken as an 8-bit value, never more than the bytes given.
template <typename... Bytes>
int make_packet(CCommBuff& buffer, int count, Bytes... bytes)
{
    static_assert(sizeof...(Bytes) <= CCommBuff::kCapacity);
    const uint8_t values[] = {0, static_cast<uint8_t>(bytes)...};
    int n = count & 0xFF;
    if (n > static_cast<int>(sizeof...(Bytes)))
        n = static_cast<int>(sizeof...(Bytes));
    for (int i = 0; i < n; ++i)
        buffer.bytes[i] = values[i + 1];
    buffer.length = static_cast<uint16_t>(n);
    return n;
}

// True when the first count bytes equal the expected values (always for
// count <= 0; never when fewer values than count are given).
template <typename... Expected>
bool MatchFrameBytes(int count, const uint8_t* bytes, Expected... expected)
{
    if (count <= 0)
        return true;
    if (count > static_cast<int>(sizeof...(Expected)))
        return false;
    const uint8_t values[] = {static_cast<uint8_t>(expected)...};
    for (int i = 0; i < count; ++i)
        if (bytes[i] != values[i])
            return false;
    return true;
}

constexpr uint8_t kAbsentRamLocation = 0xFF;

// Builds a frame of up to five bytes that uses the RAM location `location`.
// An absent location (0xFF) refuses the frame: the buffer is left empty (so
// nothing is sent), the reason goes to *error and -1 is returned.
int __build_packet(CCommBuff& buffer, uint8_t location, int count, int b1, int b2, int b3, int b4, int b5,
                   const char* sourceFile, int line, std::string* error = nullptr);

} // namespace corvane
