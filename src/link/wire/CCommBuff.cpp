/*
 * Fixed-capacity byte buffer operations: appending, a sliding-window byte history, dropping a
 * prefix and a hex and character dump. Every method works on length and bytes in place and keeps
 * length within kCapacity.
 */
#include "link/wire/CCommBuff.h"

#include <cstdio>
#include <cstring>

namespace corvane {

void CCommBuff::PushByte(uint8_t b)
{
    // The buffer grows only to kCapacity - 1 bytes. After that, each call shifts out byte 0, so
    // length stays at 511.
    if (length < kCapacity - 1) {
        bytes[length++] = b;
        return;
    }
    std::memmove(bytes, bytes + 1, length - 1u);
    bytes[length - 1] = b;
}

void CCommBuff::ShiftInByte(uint8_t b)
{
    if (length == 0) {
        PushByte(b);
        return;
    }
    // For a non-empty buffer, bytes 1..length-1 move down one place and b fills the freed last
    // slot, so length does not change.
    std::memmove(bytes, bytes + 1, length - 1u);
    bytes[length - 1] = b;
}

size_t CCommBuff::AppendBytes(const uint8_t* source, size_t n)
{
    if (n > FreeRoom())
        return FreeRoom();
    if (n > 0)
        std::memcpy(bytes + length, source, n);
    length = static_cast<uint16_t>(length + n);
    return length;
}

void CCommBuff::DropFront(size_t n)
{
    if (n >= length) {
        length = 0;
        return;
    }
    std::memmove(bytes, bytes + n, length - n);
    length = static_cast<uint16_t>(length - n);
}

std::string CCommBuff::Dump() const
{
    std::string out = "[";
    char hex[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
        out += hex;
    }
    out += "] <";
    for (size_t i = 0; i < length; ++i)
        out += (bytes[i] >= 32 && bytes[i] <= 128) ? static_cast<char>(bytes[i]) : '.';
    out += '>';
    return out;
}

} // namespace corvane
