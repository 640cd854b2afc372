/*
 * Checks and records the frames the program sends to the simulated panel. A frame passes when its
 * length matches the low nibble of its first byte and all its bytes, checksum included, sum to 0
 * modulo 256. WithChecksum builds such frames. RecordingPanel files each frame as accepted or
 * rejected under one mutex and wakes any WaitAccepted or WaitRejected caller. It answers accepted
 * frames through a reply function that is copied out under the lock and called outside it.
 */
#include "peer/PanelHandler.h"

#include <cstdio>

namespace corvane::peer {

Bytes WithChecksum(Bytes frame)
{
    uint8_t sum = 0;
    for (uint8_t b : frame)
        sum = static_cast<uint8_t>(sum + b);
    // Appends the byte that brings the total to 0 mod 256. For 0x12 0x34 the sum is 0x46, so 0xBA
    // is appended.
    frame.push_back(static_cast<uint8_t>(-sum));
    return frame;
}

std::string PanelRequestFault(const Bytes& frame)
{
    if (frame.empty())
        return "empty frame";
    char text[96];
    const size_t expected = frame[0] & 0x0F;
    // Nibble values 0 and 1 skip the length check; only the checksum is then tested.
    if (expected >= 2 && frame.size() != expected) {
        std::snprintf(text, sizeof text, "frame %02X of %zu bytes, expected %zu", frame[0], frame.size(), expected);
        return text;
    }
    uint8_t sum = 0;
    for (uint8_t b : frame)
        sum = static_cast<uint8_t>(sum + b);
    if (sum != 0) {
        std::snprintf(text, sizeof text, "frame %02X: checksum off by %02X", frame[0], sum);
        return text;
    }
    return {};
}

void RecordingPanel::SetReply(Reply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = std::move(reply);
}

std::vector<Bytes> RecordingPanel::OnFrame(const Bytes& frame)
{
    Reply reply;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string fault = PanelRequestFault(frame);
        if (!fault.empty()) {
            m_rejected.push_back(fault);
            m_cv.notify_all();
            return {};
        }
        m_accepted.push_back(frame);
        m_cv.notify_all();
        reply = m_reply;
    }
    // Called outside the lock, so a reply function can call SetReply or the accessors without
    // deadlocking on the non-recursive mutex.
    return reply ? reply(frame) : std::vector<Bytes>{};
}

std::vector<Bytes> RecordingPanel::Accepted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

std::vector<std::string> RecordingPanel::Rejected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rejected;
}

bool RecordingPanel::WaitAccepted(size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns false on timeout while fewer than n frames are there. An n of 0 returns true at
    // once.
    return m_cv.wait_for(lock, timeout, [&] { return m_accepted.size() >= n; });
}

bool RecordingPanel::WaitRejected(size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_rejected.size() >= n; });
}

} // namespace corvane::peer
