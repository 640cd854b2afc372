#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

// One panel message: byte 0 the command, the rest its operands. Also used
// as a byte history (PushByte/ShiftInByte). Copied whole.
struct CCommBuff {
    static constexpr uint16_t kCapacity = 512;
    uint16_t length = 0;
    uint8_t bytes[kCapacity] = {};

    void Clear() { length = 0; }
    bool Empty() const { return length == 0; }
    size_t FreeRoom() const { return kCapacity - length; }

    // Appends b; once 511 bytes are held, the oldest is dropped instead.
    void PushByte(uint8_t b);
    // Sliding window: drops the oldest byte and appends b, length unchanged
    // (an empty buffer takes b as PushByte does).
    void ShiftInByte(uint8_t b);
    // Appends n bytes when they fit and returns the new length; when they do
    // not, appends nothing and returns the free room.
    size_t AppendBytes(const uint8_t* source, size_t n);
    // Removes the first n bytes (all of them when n >= length).
    void DropFront(size_t n);
    // "[41 00 FF] <A..>": hex bytes, then printable bytes as characters.
    std::string Dump() const;
};

} // namespace corvane
