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

void NetworkCopies::Take(Entry& e, uint32_t request)
{
    e.taken = true;
    e.takenIn = request;
    e.droppedIn = 0;
}

bool NetworkCopies::WasAnswered(const Memory& m, uint32_t request, int command)
{
    for (size_t back = 1; back <= m.Kept(); ++back) {
        const Entry& e = m.Back(back);
        if (e.taken && e.takenIn == request && e.command == command)
            return true;
    }
    return false;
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
    const size_t kept = m.Kept();
    // The newest datagram remembered with these bytes and sequence.
    Entry* same = nullptr;
    for (size_t back = 1; back <= kept && !same; ++back)
        if (m.Back(back).sequence == sequence && m.Back(back).digest == d)
            same = &m.Back(back);
    if (!same) {
        Entry& e = m.entries[m.count++ % kRemembered];
        e = Entry{d, sequence};
        e.command = command;
        Take(e, waiting);
        return false;
    }
    // Whether the sequence does not tell the module's datagrams apart: it
    // also came on other bytes (for the module's answers: answering another
    // request, as the answers of one request may share it), or the module
    // answered a later request with one of them. Nothing on such a
    // sequence is a copy for coming in another request's wait.
    bool shared = false;
    for (size_t back = 1; back <= kept && !shared; ++back) {
        const Entry& e = m.Back(back);
        if (e.sequence == sequence)
            shared = e.repeated || (e.digest != d && (stream == kPanel || e.takenIn != same->takenIn));
    }
    // A datagram of the opening is told apart whatever the sequence, until
    // the module has repeated it.
    const bool toldApart = same->opening ? !same->repeated : m.numbered && !shared;
    if (!toldApart) {
        // Whatever the sequence: the module answers a request once.
        if (same->taken && stream != kPanel && (!waiting || waiting == same->takenIn))
            return true;
        Take(*same, waiting);
        return false;
    }
    if (!same->taken && !same->opening) {
        Take(*same, waiting); // no waiting step took it
        return false;
    }
    if (!waiting || waiting == same->takenIn || waiting == same->droppedIn)
        return true;
    // A later request waits. The one it was last dropped in got no other
    // answer of its command and this one was sent after it: the module
    // answering a retry as it answered before.
    if (same->droppedIn && !WasAnswered(m, same->droppedIn, command)) {
        same->repeated = true;
        Take(*same, waiting);
        return false;
    }
    same->droppedIn = waiting;
    return true;
}

void NetworkCopies::Forget(Stream stream, uint64_t digest)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Memory& m = m_streams[stream];
    // The newest entry of these bytes is the one not taken.
    for (size_t back = 1; back <= m.Kept(); ++back) {
        Entry& e = m.Back(back);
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

void NetworkCopies::OpeningEnded(Stream stream)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Memory& m = m_streams[stream];
    for (size_t back = 1; back <= m.Kept(); ++back)
        m.Back(back).opening = true;
}

bool NetworkCopies::Numbered(Stream stream) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_streams[stream].numbered;
}

} // namespace corvane
