/*
 * Implements an auto-reset event on a mutex and condition variable, plus a wait on several events
 * at once. A plain wait blocks on the event's own condition variable. WaitAny instead registers a
 * Waiter on its stack with every event, and Set wakes each registered Waiter as well as one plain
 * waiter. Counters of Set calls still notifying let the event's destructor and WaitAny's return
 * wait until no Set can touch the memory they release.
 */
#include "platform/AutoResetEvent.h"

#include <algorithm>
#include <thread>

namespace corvane {

void AutoResetEvent::Set()
{
    // Waiters are woken after the event's lock is released, so a woken
    // thread does not at once block on it again; a waiter being woken stays
    // alive until its notification is done (WaitAny waits for that).
    constexpr size_t kWakeAfterUnlock = 8;
    // Up to eight waiters are woken after the unlock; any beyond that are woken while the lock is
    // still held.
    Waiter* wake[kWakeAfterUnlock];
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
        m_notifying.fetch_add(1, std::memory_order_relaxed);
        for (Waiter* w : m_waiters) {
            if (n < kWakeAfterUnlock) {
                w->notifying.fetch_add(1, std::memory_order_relaxed);
                wake[n++] = w;
            } else {
                w->Wake();
            }
        }
    }
    // Wakes one plain waiter, whose predicate in WaitUntil clears m_set itself, so only one plain
    // waiter consumes each Set.
    m_cv.notify_one();
    // Past this point the event itself is not touched again.
    m_notifying.fetch_sub(1, std::memory_order_release);
    for (size_t i = 0; i < n; ++i) {
        wake[i]->Wake();
        wake[i]->notifying.fetch_sub(1, std::memory_order_release);
    }
}

AutoResetEvent::~AutoResetEvent()
{
    while (m_notifying.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

void AutoResetEvent::Waiter::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m);
        woken = true;
    }
    cv.notify_one();
}

void AutoResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool AutoResetEvent::TryConsume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool was = m_set;
    m_set = false;
    return was;
}

bool AutoResetEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

bool AutoResetEvent::Wait(std::chrono::milliseconds timeout)
{
    return WaitUntil(Clock::now() + timeout);
}

bool AutoResetEvent::WaitUntil(Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate ignores spurious wake-ups and a Set that another waiter consumed first. If the
    // deadline passes with the event still clear, it returns false and leaves m_set alone.
    if (!m_cv.wait_until(lock, deadline, [this] { return m_set; }))
        return false;
    m_set = false;
    return true;
}

void AutoResetEvent::AddWaiter(Waiter* w)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiters.push_back(w);
}

void AutoResetEvent::RemoveWaiter(Waiter* w)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), w), m_waiters.end());
}

int AutoResetEvent::WaitAny(std::initializer_list<AutoResetEvent*> events, Clock::time_point deadline)
{
    return WaitAny(events.begin(), events.size(), deadline);
}

int AutoResetEvent::WaitAny(const std::vector<AutoResetEvent*>& events, Clock::time_point deadline)
{
    return WaitAny(events.data(), events.size(), deadline);
}

int AutoResetEvent::WaitAny(AutoResetEvent* const* events, size_t count, Clock::time_point deadline)
{
    Waiter waiter;
    for (size_t i = 0; i < count; ++i)
        events[i]->AddWaiter(&waiter);
    int fired = -1;
    for (;;) {
        {
            std::lock_guard<std::mutex> wl(waiter.m);
            // woken is cleared before the events are scanned, so a Set that lands after the scan
            // still leaves woken true and the wait below returns at once.
            waiter.woken = false;
        }
        // Scanning in index order makes the lowest set index win: with events 0 and 2 both set, 0
        // is consumed and returned and 2 stays set.
        for (size_t i = 0; i < count; ++i) {
            if (events[i]->TryConsume()) {
                fired = static_cast<int>(i);
                break;
            }
        }
        if (fired >= 0)
            break;
        std::unique_lock<std::mutex> wl(waiter.m);
        // A false result means the deadline passed without a wake-up, and fired stays -1.
        if (!waiter.cv.wait_until(wl, deadline, [&] { return waiter.woken; }))
            break;
    }
    for (size_t i = 0; i < count; ++i)
        events[i]->RemoveWaiter(&waiter);
    // The Waiter lives in this stack frame; returning while a Set still holds it in its wake list
    // would leave that Set calling Wake on released memory.
    while (waiter.notifying.load(std::memory_order_acquire) != 0)
        std::this_thread::yield(); // a Set is still inside its notification
    return fired;
}

} // namespace corvane
