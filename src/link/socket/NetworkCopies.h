#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace corvane {

// The module's datagrams taken moments ago, by their bytes, one memory for
// each stream the module may number on its own (panel frames, keep-alive
// replies, module-command replies). A network that delivers a datagram
// twice (or late) hands over a copy identical in every byte, its sequence
// included; such a copy is told only on a stream whose sequence has been
// seen to change from one datagram to the next, and only within a few
// seconds of the taking: a module that sends one sequence on a stream, or
// repeats an unchanged report later, loses nothing here. Safe to call from
// any thread.
class NetworkCopies {
public:
    enum Stream { kPanel, kKeepAlive, kModule, kStreams };
    using Clock = std::chrono::steady_clock;

    static constexpr size_t kRemembered = 256;
    // Copies come within a request or two; every wait that ends a link, a
    // session or an update is longer than this.
    static constexpr std::chrono::milliseconds kDefaultMemory{3000};

    // True for a copy of a datagram of the stream taken within the memory;
    // otherwise the datagram is remembered as taken and *digest (when given)
    // names it for Forget.
    bool IsCopy(Stream stream, const uint8_t* datagram, size_t length, uint16_t sequence,
                Clock::time_point now = Clock::now(), uint64_t* digest = nullptr);
    // A datagram that no waiting step took: its repeat is no copy.
    void Forget(Stream stream, uint64_t digest);
    // A new link: its module numbers afresh on every stream.
    void Reset();
    // A new panel session: the panel's frames start over.
    void Reset(Stream stream);
    bool Numbered(Stream stream) const;

    void SetMemory(std::chrono::milliseconds memory) { m_memory.store(memory.count()); }

    static uint64_t Digest(const uint8_t* bytes, size_t length);

private:
    struct Entry {
        uint64_t digest = 0;
        Clock::time_point at{};
        bool taken = false;
    };
    struct Memory {
        std::array<Entry, kRemembered> entries{};
        size_t next = 0;
        std::optional<uint16_t> lastSequence;
        bool numbered = false;
    };

    mutable std::mutex m_lock;
    std::array<Memory, kStreams> m_streams{};
    std::atomic<std::chrono::milliseconds::rep> m_memory{kDefaultMemory.count()};
};

} // namespace corvane
