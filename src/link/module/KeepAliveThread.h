#pragma once
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/AutoResetEvent.h"

namespace corvane {

struct ProgramContext;

// Watches a link that is up: after keepAliveIdle without traffic it probes
// the module (keepAliveTries times, keepAliveReply each); three silent
// probes count as link loss. Stopped cooperatively; paused while the
// firmware update talks to the module.
class KeepAliveThread {
public:
    KeepAliveThread() = default;
    KeepAliveThread(const KeepAliveThread&) = delete;
    KeepAliveThread& operator=(const KeepAliveThread&) = delete;
    ~KeepAliveThread() { Stop(); }

    // Starts watching (a thread still running is stopped first).
    void Start(ProgramContext& ctx);
    // Ends the thread and joins it. Quiet: the one who stops it knows, so
    // nothing is posted (a stop message would start a second disconnect).
    // Start and Stop are called from one thread (the page's).
    void Stop();
    // No probe leaves after Pause returns, until Resume, which restarts
    // the idle time. The firmware update pauses and resumes from its thread.
    void Pause();
    void Resume();
    bool Running() const { return m_running.load(); }
    bool Paused() const { return m_paused.load(); }

private:
    void Run(ProgramContext& ctx);
    enum class Wake { None, Stop, Pause };
    // Stop or pause asked for (clears nothing).
    Wake Asked() const;
    // While paused: waits for Resume or Stop. True when stopped.
    bool WaitWhilePaused();

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    AutoResetEvent m_wake; // g_hKeepAliveStop: stop, pause or resume
    std::mutex m_sendLock; // a probe is sent only while neither stopped nor paused
};

} // namespace corvane
