#pragma once
#include <cstdint>
#include <string>

namespace corvane {

// One panel message: byte 0 the command, the rest its operands.
struct CCommBuff {
    static constexpr uint16_t kCapacity = 512;
    uint16_t length = 0;
    uint8_t bytes[kCapacity] = {};

    void Clear() { length = 0; }
    bool Empty() const { return length == 0; }
};

} // namespace corvane
