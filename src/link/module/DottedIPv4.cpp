/*
 * Parses strict dotted IPv4 text and tells server-field text apart as an address, a malformed
 * address or a host name.
 */
#include "link/module/DottedIPv4.h"

#include <arpa/inet.h>

namespace corvane {

bool IsDottedIPv4(std::string_view text, std::array<uint8_t, 4>* address)
{
    std::array<uint8_t, 4> octets{};
    size_t at = 0;
    for (size_t i = 0; i < octets.size(); ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.')
                return false;
            ++at;
        }
        unsigned value = 0;
        size_t digits = 0;
        // At most three digits per octet, so "1234.0.0.1" stops after "123" and fails on the
        // missing dot; leading zeros pass, with "010" read as 10.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || value > 255)
            return false;
        octets[i] = static_cast<uint8_t>(value);
    }
    if (at != text.size())
        return false;
    if (address)
        *address = octets;
    return true;
}

bool IsMalformedDottedIPv4(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos &&
           !IsDottedIPv4(text);
}

bool IsHostName(const std::string& text)
{
    in_addr number{};
    // inet_aton returns 0 only for text that is no address in any form, so "127.1" is accepted by
    // it and is therefore no host name.
    return !text.empty() && !IsMalformedDottedIPv4(text) && ::inet_aton(text.c_str(), &number) == 0;
}

} // namespace corvane
