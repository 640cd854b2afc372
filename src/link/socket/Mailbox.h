#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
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
// cannot hide the awaited one behind it, and a reader that must see each
// report (the firmware update) loses none that come close together.
// Bounded: the oldest go first.
class Mailbox {
public:
    static constexpr size_t kMaxQueued = 64;

    void Put(ReceivedDatagram d)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.size() >= kMaxQueued)
            m_queue.pop_front();
        m_queue.push_back(d);
        m_last = std::move(d);
    }
    // Starts or ends keeping datagrams in order; the queue starts empty.
    void KeepInOrder(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inOrder = on;
        m_queue.clear();
    }
    bool InOrder() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inOrder;
    }
    // The oldest datagram not yet taken, or nothing.
    std::optional<ReceivedDatagram> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty())
            return std::nullopt;
        ReceivedDatagram d = std::move(m_queue.front());
        m_queue.pop_front();
        return d;
    }
    ReceivedDatagram Read() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = {};
        m_queue.clear();
    }

private:
    mutable std::mutex m_mutex;
    ReceivedDatagram m_last;
    std::deque<ReceivedDatagram> m_queue;
    bool m_inOrder = false;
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
