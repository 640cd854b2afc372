#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

// True for exactly four decimal numbers 0-255 joined by three dots ("192.168.0.16"),
// nothing before, between or after them; the address then goes to *address,
// first octet first. Server fields that hold either an address or a host name
// tell the two apart with it.
bool IsDottedIPv4(std::string_view text, std::array<uint8_t, 4>* address = nullptr);

} // namespace corvane
