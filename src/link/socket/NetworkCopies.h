#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace corvane {

// The module's datagrams taken on this link, by their bytes and sequence,
// one memory for each stream the module may number on its own (panel
// frames, keep-alive replies, module-command replies). A network that
// delivers a datagram twice (or late, however late) hands over a copy
// identical in every byte, its sequence included. Such a copy is told only
// where the module's numbering tells its datagrams apart: once the stream's
// sequence has moved, and on a sequence that no other datagram carried. A
// stream sent with one sequence throughout, or a sequence that came on two
// different datagrams, loses nothing here. A network copies a datagram
// once: a datagram that comes again after its copy was dropped is the
// module repeating itself, and nothing on its sequence is dropped any more.
// Safe to call from any thread.
class NetworkCopies {
public:
    enum Stream { kPanel, kKeepAlive, kModule, kStreams };

    // Datagrams remembered per stream: far more than a session's requests
    // in flight, far fewer than a 16-bit sequence takes to come round.
    static constexpr size_t kRemembered = 1024;

    // True for a copy of a datagram of the stream already taken; otherwise
    // the datagram is remembered as taken and *digest (when given) names it
    // for Forget.
    bool IsCopy(Stream stream, const uint8_t* datagram, size_t length, uint16_t sequence,
                uint64_t* digest = nullptr);
    // A datagram that no waiting step took: its repeat is no copy.
    void Forget(Stream stream, uint64_t digest);
    // A new link: its module numbers afresh on every stream.
    void Reset();
    // A new panel session: the panel's frames start over.
    void Reset(Stream stream);
    // The stream's sequence has moved.
    bool Numbered(Stream stream) const;

    static uint64_t Digest(const uint8_t* bytes, size_t length);

private:
    struct Entry {
        uint64_t digest = 0;
        uint16_t sequence = 0;
        bool taken = false;
        bool dropped = false;  // a copy of it was dropped
        bool repeated = false; // it came again after that: the module's own repeat
    };
    struct Memory {
        std::array<Entry, kRemembered> entries{};
        size_t count = 0; // entries written so far; the newest at count - 1
        std::optional<uint16_t> lastSequence;
        bool numbered = false; // the sequence has moved
    };

    mutable std::mutex m_lock;
    std::array<Memory, kStreams> m_streams{};
};

} // namespace corvane
