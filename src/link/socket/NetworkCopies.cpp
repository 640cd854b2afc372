#include "link/socket/NetworkCopies.h"

#include <algorithm>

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
                           uint64_t* digest, int command)
{
    const uint64_t d = Digest(datagram, length);
    if (digest)
        *digest = d;
    std::lock_guard<std::mutex> lock(m_lock);
    Memory& m = m_streams[stream];
    if (m.lastSequence && *m.lastSequence != sequence)
        m.numbered = true;
    m.lastSequence = sequence;
    // The request this datagram may answer; 0: none.
    const uint32_t waiting =
        m.answers.none() || (command >= 0 && command < 256 && m.answers.test(static_cast<size_t>(command)))
            ? m.waiting
            : 0;
    // The newest datagram remembered with these bytes and sequence, and
    // whether the sequence does not tell its datagrams apart: it also came
    // on other bytes (a module that answers with the request's sequence,
    // or fixes it after the opening), or the module answered a later
    // request with one of them. Nothing on such a sequence is a copy.
    Entry* same = nullptr;
    bool shared = false;
    const size_t kept = std::min(m.count, kRemembered);
    for (size_t back = 1; back <= kept; ++back) {
        Entry& e = m.entries[(m.count - back) % kRemembered];
        if (e.sequence != sequence)
            continue;
        if (e.digest != d || e.repeated)
            shared = true;
        if (e.digest == d && !same)
            same = &e;
    }
    if (!same) {
        m.entries[m.count++ % kRemembered] = Entry{d, sequence, true, waiting};
        return false;
    }
    if (same->taken && m.numbered && !shared) {
        // The request a copy was dropped in, or none, has had its answer:
        // only a request sent after that drop can be answered this way.
        if (!waiting || !same->droppedIn || waiting == same->droppedIn) {
            if (!same->droppedIn)
                same->droppedIn = waiting;
            return true;
        }
        same->repeated = true;
    } else if (same->taken && stream != kPanel && (!waiting || waiting == same->takenIn)) {
        // Whatever the sequence: the module answers a request once.
        return true;
    }
    same->taken = true;
    same->takenIn = waiting;
    return false;
}

void NetworkCopies::Forget(Stream stream, uint64_t digest)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Memory& m = m_streams[stream];
    const size_t kept = std::min(m.count, kRemembered);
    // The newest entry of these bytes is the one not taken.
    for (size_t back = 1; back <= kept; ++back) {
        Entry& e = m.entries[(m.count - back) % kRemembered];
        if (e.taken && e.digest == digest) {
            e.taken = false;
            return;
        }
    }
}

void NetworkCopies::RequestSent(Stream stream, std::initializer_list<uint8_t> answers)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Memory& m = m_streams[stream];
    m.waiting = ++m.requests;
    m.answers.reset();
    for (uint8_t command : answers)
        m.answers.set(command);
}

void NetworkCopies::WaitEnded(Stream stream)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_streams[stream].waiting = 0;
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
