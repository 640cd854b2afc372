#include "link/socket/NetworkCopies.h"

namespace corvane {

// FNV-1a over the length and every byte.
uint64_t NetworkCopies::Digest(const uint8_t* bytes, size_t length)
{
    uint64_t h = 0xcbf29ce484222325ull ^ length;
    for (size_t i = 0; i < length; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

bool NetworkCopies::IsCopy(Stream stream, const uint8_t* datagram, size_t length, uint16_t sequence,
                           Clock::time_point now, uint64_t* digest)
{
    const uint64_t d = Digest(datagram, length);
    const auto since = now - std::chrono::milliseconds(m_memory.load());
    std::lock_guard<std::mutex> lock(m_lock);
    Memory& m = m_streams[stream];
    if (m.numbered)
        for (const Entry& e : m.entries)
            if (e.taken && e.digest == d && e.at >= since && e.at <= now)
                return true;
    if (m.lastSequence && *m.lastSequence != sequence)
        m.numbered = true;
    m.lastSequence = sequence;
    m.entries[m.next++ % kRemembered] = Entry{d, now, true};
    if (digest)
        *digest = d;
    return false;
}

void NetworkCopies::Forget(Stream stream, uint64_t digest)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Memory& m = m_streams[stream];
    // The newest entry of these bytes is the one not taken.
    for (size_t back = 1; back <= kRemembered && back <= m.next; ++back) {
        Entry& e = m.entries[(m.next - back) % kRemembered];
        if (e.taken && e.digest == digest) {
            e.taken = false;
            return;
        }
    }
}

void NetworkCopies::Reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_streams = {};
}

void NetworkCopies::Reset(Stream stream)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_streams[stream] = {};
}

bool NetworkCopies::Numbered(Stream stream) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_streams[stream].numbered;
}

} // namespace corvane
