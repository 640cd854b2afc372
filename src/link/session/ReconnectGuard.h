#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "link/session/CommandEnables.h"
#include "platform/AutoResetEvent.h"

namespace corvane {

// ReconnectGuardThread (g_GuardThread): a while after an online session
// ended, gives the connect command back (and CallMe when the module link is
// down). Owned and joined; stopping it skips the enables.
class ReconnectGuard {
public:
    ReconnectGuard(CommandEnables& enables, const std::atomic<uint8_t>& linkUp);
    ~ReconnectGuard() { Stop(); }
    ReconnectGuard(const ReconnectGuard&) = delete;
    ReconnectGuard& operator=(const ReconnectGuard&) = delete;

    // Starts the wait; a guard still pending is stopped first.
    void Start(std::chrono::milliseconds delay);
    // Ends a pending wait without touching the enables, and joins.
    void Stop();
    // The wait has not ended yet.
    bool Pending() const { return m_pending.load(); }

private:
    CommandEnables& m_enables;
    const std::atomic<uint8_t>& m_linkUp;
    std::mutex m_lock; // Start and Stop
    std::thread m_thread;
    AutoResetEvent m_stop;
    std::atomic<bool> m_pending{false};
};

} // namespace corvane
