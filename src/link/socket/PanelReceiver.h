#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "link/session/CUploadData.h"
#include "link/socket/LinkEvents.h"
#include "link/socket/Mailbox.h"
#include "link/wire/PanelFrame.h"

namespace corvane {

// What the receive thread works with besides the session block.
struct PanelReceiveEnv {
    LinkEvents* events = nullptr;
    PanelPayloadQueue* payloads = nullptr; // filled by the socket
    std::chrono::milliseconds silence{10000};
    // The panel's zone and PGM counts, read for every payload (login may change them).
    std::function<FrameCounts()> frameCounts;
    // Runs when the panel fell silent, before the session is aborted
    // (the command enables of an ended session).
    std::function<void()> onSilence;
};

// Cuts panel frames out of the payloads into the session's frame queue until
// stopped, until m_receiverRunning is cleared, or until the panel is silent
// for env.silence (then the operation becomes OP_NONE and g_hAbort is set).
void PanelReceiveThread(CUploadData& data, const PanelReceiveEnv& env);

// Owns the running receive thread (g_ReceiveThread).
class PanelReceiver {
public:
    PanelReceiver() = default;
    PanelReceiver(const PanelReceiver&) = delete;
    PanelReceiver& operator=(const PanelReceiver&) = delete;
    ~PanelReceiver() { Stop(); }

    // Sets m_receiverRunning and starts the thread (a previous one is stopped first).
    void Start(CUploadData& data, PanelReceiveEnv env);
    // Sets the stop event, clears m_receiverRunning and joins the thread.
    void Stop();
    // The thread has not ended yet.
    bool Running() const { return m_running.load(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    CUploadData* m_data = nullptr;
    LinkEvents* m_events = nullptr;
};

} // namespace corvane
