#pragma once
#include <atomic>

#include "platform/AutoResetEvent.h"

namespace corvane {

// When traffic last went out. Setting it wakes nobody: the keep-alive
// thread reads it when its quiet time runs out and sleeps on to the new
// end of that time when traffic came meanwhile.
class ActivityClock {
public:
    using Clock = AutoResetEvent::Clock;

    void Set() { m_last.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }
    Clock::time_point Last() const
    {
        return Clock::time_point(Clock::duration(m_last.load(std::memory_order_relaxed)));
    }

private:
    std::atomic<Clock::rep> m_last{Clock::time_point::min().time_since_epoch().count()};
};

// The events the link threads meet on. They live as long as the program, so
// a thread that signals one never finds it gone; the panel session's events
// are reset when a session starts, which drops stale signals.
struct LinkEvents {
    // Panel session.
    AutoResetEvent g_hPanelData;    // a panel payload was queued
    AutoResetEvent g_hStopReceiver; // the receive thread is to end
    AutoResetEvent g_hAbort;        // the session is to end or drop its operation

    // Module link.
    AutoResetEvent g_hKestrinReply;   // a module reply is in its mailbox
    AutoResetEvent g_hCallIn;         // a module's call is in its mailbox (or the wait is cancelled)
    AutoResetEvent g_hKeepAliveReply; // a keep-alive reply is in its mailbox
    ActivityClock g_hActivity;        // traffic was sent: the keep-alive's quiet time starts over
    AutoResetEvent g_hSessionEnded;   // a panel session has ended
    AutoResetEvent g_hKestrinEnded;   // the module ended its session (besides g_hAbort)

    void ResetSessionEvents()
    {
        g_hPanelData.Reset();
        g_hStopReceiver.Reset();
        g_hAbort.Reset();
    }
};

} // namespace corvane
