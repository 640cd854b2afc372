// The simulated panel's event log.
#include "document/AddressMap.h"
#include "peer/SimulatedPanel.h"

#include <algorithm>

namespace corvane::peer {

namespace {

constexpr uint8_t kRequest = 0xD3;
constexpr uint8_t kReply = 0xD6;
constexpr uint8_t kUnreadCount = 0x01, kClock = 0x02, kAllCount = 0x05, kEvent = 0x08, kNextEvent = 0x0C,
                  kMarkRead = 0x10;
// What an event past the log's end reads as: a clock record, no text.
constexpr uint8_t kFillerCode = 254;

// Every event-log reply is five bytes (D6, the request's sub-code and three data bytes) with
// WithChecksum appending the checksum.
Bytes EventReply(uint8_t sub, uint8_t a, uint8_t b, uint8_t c = 0)
{
    return WithChecksum({kReply, sub, a, b, c});
}

} // namespace

void SimulatedPanel::SetEventLog(std::vector<LoggedEvent> events, size_t unread)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The unread count is clamped to the log's size, so unread 5 with 3 events gives 3; resetting
    // the cursor makes the next event request start at the newest event.
    m_unreadEvents = std::min(unread, events.size());
    m_eventLog = std::move(events);
    m_eventCursor = 0;
    m_lastEventSub = 0;
}

size_t SimulatedPanel::UnreadEvents() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_unreadEvents;
}

void SimulatedPanel::SetReportedEventCount(std::optional<uint16_t> count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_reportedEventCount = count;
}

int SimulatedPanel::EventLogClosings() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_eventLogClosings;
}

std::optional<Bytes> SimulatedPanel::EventLogAnswerLocked(const Bytes& f)
{
    // The closing frame reads the two status bytes; the RAM answers it
    // (the online commands send the same read).
    if (f.size() >= 3 && f[0] == 0xE6 && f[1] == 0x10) {
        // A closing is counted only when the read starts at partition A's status byte; returning
        // nothing lets the RAM command path answer the frame.
        if (f[2] == RamLocationTable[17])
            ++m_eventLogClosings;
        return std::nullopt;
    }
    if (f.size() < 2 || f[0] != kRequest)
        return std::nullopt;

    switch (f[1]) {
    case kUnreadCount:
    case kAllCount: {
        // A count request starts a new pass through the log, either over all events or over the
        // unread ones only.
        m_readingAll = f[1] == kAllCount;
        m_eventCursor = 0;
        m_lastEventSub = 0;
        const size_t held = m_readingAll ? m_eventLog.size() : m_unreadEvents;
        // An override set with SetReportedEventCount wins over the real count; otherwise the count
        // is capped at 0xFFFF.
        const uint16_t n = m_reportedEventCount.value_or(static_cast<uint16_t>(std::min<size_t>(held, 0xFFFF)));
        return EventReply(f[1], static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n));
    }
    case kClock: {
        const auto& c = m_status.clock;
        return WithChecksum({0xD7, kClock, c[0], c[1], c[2], c[3]});
    }
    case kEvent:
    case kNextEvent: {
        // The same sub-code again: the program lost the answer, repeat it.
        if (f[1] != m_lastEventSub) {
            ++m_eventCursor;
            m_lastEventSub = f[1];
        }
        const size_t readable = m_readingAll ? m_eventLog.size() : m_unreadEvents;
        // The cursor is at least 1 here, because a sub-code equal to the last one was itself
        // stored with an increment.
        const size_t at = m_eventCursor - 1;
        if (at >= readable)
            return EventReply(f[1], kFillerCode, 0, 0);
        const LoggedEvent& e = m_eventLog[at];
        return EventReply(f[1], e.code, static_cast<uint8_t>(e.w >> 8), static_cast<uint8_t>(e.w));
    }
    case kMarkRead:
        // Marking read clears only the unread count; the log itself keeps every event.
        m_unreadEvents = 0;
        return EventReply(kMarkRead, 0, 0);
    default:
        return std::nullopt;
    }
}

} // namespace corvane::peer
