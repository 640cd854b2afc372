#include "link/socket/NetworkCopies.h"

#include <algorithm>

namespace corvane {

namespace {

// FNV-1a over the length and every byte.
uint64_t Digest(const uint8_t* bytes, size_t length)
{
    uint64_t h = 0xcbf29ce484222325ull ^ length;
    for (size_t i = 0; i < length; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

} // namespace

bool NetworkCopies::IsCopy(const uint8_t* datagram, size_t length, uint16_t sequence)
{
    const uint64_t digest = Digest(datagram, length);
    const size_t kept = std::min(m_count, kRemembered);
    if (m_numbered && std::find(m_digests.begin(), m_digests.begin() + kept, digest) != m_digests.begin() + kept)
        return true;
    if (m_lastSequence && *m_lastSequence != sequence)
        m_numbered = true;
    m_lastSequence = sequence;
    m_digests[m_count++ % kRemembered] = digest;
    return false;
}

void NetworkCopies::Reset()
{
    m_count = 0;
    m_lastSequence.reset();
    m_numbered = false;
}

} // namespace corvane
