#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvane {

// The module's datagrams taken lately, by their bytes. A network that
// delivers a datagram twice (or late) hands over a copy identical in every
// byte, its sequence included; such a copy is told only once the module has
// shown that it numbers its datagrams (the sequence changed from one to the
// next). A module that sends one sequence throughout loses nothing here.
class NetworkCopies {
public:
    static constexpr size_t kRemembered = 256; // some seconds of traffic

    // True for a copy of a datagram taken before; otherwise the datagram is
    // remembered as taken.
    bool IsCopy(const uint8_t* datagram, size_t length, uint16_t sequence);
    // A new link: its module numbers afresh.
    void Reset();
    bool Numbered() const { return m_numbered; }

private:
    std::array<uint64_t, kRemembered> m_digests{};
    size_t m_count = 0;
    std::optional<uint16_t> m_lastSequence;
    bool m_numbered = false;
};

} // namespace corvane
