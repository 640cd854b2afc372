#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace corvane {

// An event that wakes one wait and clears itself on that wake-up.
// Set() before a wait is remembered; Reset() forgets it.
class AutoResetEvent {
public:
    using Clock = std::chrono::steady_clock;

    AutoResetEvent() = default;
    // Waits for a Set still inside its notification: a waiter may return and
    // drop the event before the setting thread has finished with it.
    ~AutoResetEvent();
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was set within the time-out (and is now cleared).
    bool Wait(std::chrono::milliseconds timeout);
    bool WaitUntil(Clock::time_point deadline);
    // Clears the event if set; true when it was.
    bool TryConsume();
    bool IsSet() const;

    // Waits for the first of several events with one deadline. Returns the
    // index of the event that fired (it is cleared), or -1 on time-out.
    // When several are set, the lowest index wins.
    static int WaitAny(std::initializer_list<AutoResetEvent*> events, Clock::time_point deadline);
    static int WaitAny(const std::vector<AutoResetEvent*>& events, Clock::time_point deadline);
    static int WaitAny(const std::vector<AutoResetEvent*>& events, std::chrono::milliseconds timeout)
    {
        return WaitAny(events, Clock::now() + timeout);
    }

private:
    static int WaitAny(AutoResetEvent* const* events, size_t count, Clock::time_point deadline);

    struct Waiter {
        std::mutex m;
        std::condition_variable cv;
        bool woken = false;
        std::atomic<int> notifying{0}; // Set calls between releasing the event and waking this
        void Wake();
    };
    void AddWaiter(Waiter* w);
    void RemoveWaiter(Waiter* w);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set = false;
    std::atomic<int> m_notifying{0}; // Set calls between releasing the lock and notifying
    std::vector<Waiter*> m_waiters;
};

} // namespace corvane
