/*
 * Runs one owned thread per Start that waits out the delay on m_stop: a stop set first skips the
 * enables; otherwise connect is enabled, and CallMe too when the module link is down.
 */
#include "link/session/ReconnectGuard.h"

namespace corvane {

ReconnectGuard::ReconnectGuard(CommandEnables& enables, const std::atomic<uint8_t>& linkUp)
    : m_enables(enables), m_linkUp(linkUp)
{
}

void ReconnectGuard::Start(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Stopping and joining under the lock keeps two waits from ever running at once.
    if (m_thread.joinable()) {
        m_stop.Set();
        m_thread.join();
    }
    m_stop.Reset();
    m_pending = true;
    m_thread = std::thread([this, delay] {
        if (!m_stop.Wait(delay)) {
            m_enables.Set(ID_CONNECT, 1);
            // Pending drops once connect is enabled; the store after the if clears it on the
            // stopped path too.
            m_pending = false;
            if (!m_linkUp.load())
                m_enables.Set(ID_CALLME, 1);
        }
        m_pending = false;
    });
}

void ReconnectGuard::Stop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_thread.joinable())
        return;
    m_stop.Set();
    m_thread.join();
    m_pending = false;
}

} // namespace corvane
