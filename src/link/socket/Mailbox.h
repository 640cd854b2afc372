#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace corvane {

// A received datagram (header and plain payload) with its sender.
struct ReceivedDatagram {
    std::vector<uint8_t> bytes;
    uint32_t fromAddress = 0; // IPv4, host byte order
    uint16_t fromPort = 0;    // host byte order

    bool Empty() const { return bytes.empty(); }
};

// The datagrams of one purpose; readers always get their own copy. Read
// gives the last one; Take hands them out oldest first, so a stray datagram
// cannot hide the awaited one behind it. Bounded: the oldest go first.
class Mailbox {
public:
    static constexpr size_t kMaxKept = 16;

    void Put(ReceivedDatagram d)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_kept.size() >= kMaxKept)
            m_kept.pop_front();
        m_kept.push_back(std::move(d));
    }
    ReceivedDatagram Read() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_kept.empty() ? ReceivedDatagram{} : m_kept.back();
    }
    // The oldest datagram not yet taken (empty when none).
    ReceivedDatagram Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_kept.empty())
            return {};
        ReceivedDatagram d = std::move(m_kept.front());
        m_kept.pop_front();
        return d;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_kept.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<ReceivedDatagram> m_kept;
};

// Panel payloads in arrival order, each its own copy. Bounded: when nobody
// takes them, the oldest go first.
class PanelPayloadQueue {
public:
    static constexpr size_t kMaxQueued = 64;

    void Push(std::vector<uint8_t> payload)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.size() >= kMaxQueued)
            m_queue.pop_front();
        m_queue.push_back(std::move(payload));
    }
    std::deque<std::vector<uint8_t>> TakeAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::deque<std::vector<uint8_t>> out;
        out.swap(m_queue);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
    }
    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.size();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::vector<uint8_t>> m_queue;
};

} // namespace corvane
