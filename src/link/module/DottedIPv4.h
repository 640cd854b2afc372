#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// True for exactly four decimal numbers 0-255 joined by three dots ("192.168.0.16"),
// nothing before, between or after them; the address then goes to *address,
// first octet first. Server fields that hold either an address or a host name
// tell the two apart with it.
bool IsDottedIPv4(std::string_view text, std::array<uint8_t, 4>* address = nullptr);

// Only digits and dots, yet no dotted address ("192.168.1", "300",
// "1.2.3.4."): meant as an address, and a wrong one.
bool IsMalformedDottedIPv4(std::string_view text);

// A text to look up as a host name: not empty, not meant as an address, and
// nothing the system's resolver would read as a number of an older form
// ("127.1", "0x7f.1").
bool IsHostName(const std::string& text);

// What a server field takes: a dotted IPv4 address or a host name.
inline bool IsServerText(const std::string& text)
{
    return IsDottedIPv4(text) || IsHostName(text);
}

} // namespace corvane
