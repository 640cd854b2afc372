#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/BoundedRing.h"

namespace corvane {

// A received datagram (header and plain payload) with its sender.
struct ReceivedDatagram {
    std::vector<uint8_t> bytes;
    uint32_t fromAddress = 0; // IPv4, host byte order
    uint16_t fromPort = 0;    // host byte order
    // Remembered by the copy screen as taken (its digest): one that leaves
    // the mailbox untaken is forgotten there.
    bool screened = false;
    uint64_t digest = 0;

    bool Empty() const { return bytes.empty(); }
};

// The datagrams of one purpose; readers always get their own copy. Read
// gives the last one; Take hands them out oldest first, so a stray datagram
// cannot hide the awaited one behind it, and a reader that must see each
// report (the firmware update) loses none that come close together.
// Bounded: the oldest go first. Every datagram that leaves without being
// taken (cleared, or pushed out) is handed to the untaken handler.
class Mailbox {
public:
    static constexpr size_t kMaxQueued = 64;

    // Set before any datagram arrives; runs under the mailbox's lock.
    void SetUntakenHandler(std::function<void(const ReceivedDatagram&)> handler) { m_untaken = std::move(handler); }

    void Put(ReceivedDatagram d)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.size() >= kMaxQueued) {
            Untaken(m_queue.front());
            m_queue.pop_front();
        }
        m_queue.push_back(d);
        m_last = std::move(d);
    }
    // Starts or ends keeping datagrams in order; the queue starts empty.
    void KeepInOrder(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inOrder = on;
        DropQueue();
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
        DropQueue();
    }

private:
    void Untaken(const ReceivedDatagram& d)
    {
        if (m_untaken)
            m_untaken(d);
    }
    void DropQueue()
    {
        for (const ReceivedDatagram& d : m_queue)
            Untaken(d);
        m_queue.clear();
    }

    mutable std::mutex m_mutex;
    ReceivedDatagram m_last;
    std::deque<ReceivedDatagram> m_queue;
    bool m_inOrder = false;
    std::function<void(const ReceivedDatagram&)> m_untaken;
};

// Panel payloads in arrival order, each its own copy, held in place (the
// path of every panel frame allocates nothing). Bounded: when nobody takes
// them, the oldest go first.
class PanelPayloadQueue {
public:
    static constexpr size_t kMaxQueued = 64;
    static constexpr size_t kMaxPayload = 512;
    struct Payload {
        uint16_t length = 0;
        uint8_t bytes[kMaxPayload];
    };

    // False (nothing queued) for a payload longer than kMaxPayload.
    bool Push(const uint8_t* bytes, size_t n)
    {
        if (n > kMaxPayload)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        Payload& slot = m_queue.PushSlot();
        std::memcpy(slot.bytes, bytes, n);
        slot.length = static_cast<uint16_t>(n);
        return true;
    }
    // Moves the oldest payload into out; false when none is queued.
    bool Pop(Payload& out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.Empty())
            return false;
        const Payload& first = m_queue.Front();
        out.length = first.length;
        std::memcpy(out.bytes, first.bytes, first.length);
        m_queue.PopFront();
        return true;
    }
    // Every queued payload as its own vector (for inspection).
    std::deque<std::vector<uint8_t>> TakeAll()
    {
        std::deque<std::vector<uint8_t>> out;
        Payload p;
        while (Pop(p))
            out.emplace_back(p.bytes, p.bytes + p.length);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.Clear();
    }
    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.Size();
    }

private:
    mutable std::mutex m_mutex;
    BoundedRing<Payload, kMaxQueued> m_queue;
};

} // namespace corvane
