#pragma once
#include <optional>

#include "peer/PeerWire.h"

namespace corvane::peer {

// The module's side of the key agreement, on libcrypto's big numbers and
// apart from the program's arithmetic: group 2 of RFC 2409, generator 2,
// values as 128 bytes little-endian.
class PeerKeyExchange {
public:
    // Draws a fresh private value.
    PeerKeyExchange();

    const std::vector<uint8_t>& PublicValue() const { return m_public; }
    // The AES key agreed with the other side's public value: key word i is
    // the CRC-16 of shared-secret bytes 16i..16i+15, low byte first. Empty
    // when the value is not in 2..p-2 or not 128 bytes.
    std::optional<Key> KeyFor(const std::vector<uint8_t>& otherPublic) const;

private:
    std::vector<uint8_t> m_private; // big-endian
    std::vector<uint8_t> m_public;
};

} // namespace corvane::peer
