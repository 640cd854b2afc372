#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "link/module/ConnectionGlobals.h"
#include "link/wire/CCommBuff.h"
#include "link/session/CUploadData.h"
#include "link/session/OperationCall.h"
#include "link/session/SessionHalt.h"
#include "model/PanelModel.h"
#include "platform/AutoResetEvent.h"

namespace corvane {

struct ProgramContext;

// Starts, owns and joins PanelSessionThread. Only one worker runs: Start
// marks the session block's m_workerRunning before the thread starts, and
// the worker clears it as its very last step.
class PanelSessionWorker {
public:
    explicit PanelSessionWorker(ProgramContext& ctx);
    ~PanelSessionWorker() { Halt(); }
    PanelSessionWorker(const PanelSessionWorker&) = delete;
    PanelSessionWorker& operator=(const PanelSessionWorker&) = delete;

    // Starts a session for `data`, with `firstOperation` (0, or a code 3
    // to 7; `events` for a download) run after the login; in one call, so
    // no other code can come between. False when a worker is already
    // running or the code cannot wait for a login; nothing starts then.
    // Called on the thread that owns the connection settings (the
    // window's): the session takes its copy of them here.
    bool Start(CUploadData& data, int firstOperation = OP_NONE, const EventDownloadOptions& events = {});
    // Ends a running session at once and joins the worker.
    void Halt();
    // Waits for the worker to end on its own.
    void Join();
    bool Running() const { return m_active.load(); }

    // Stop: the running session ends now, on its own thread. One not yet
    // online ends with nothing more sent (its queued operation dropped
    // unannounced); an online one drops its operation and sends its ending
    // frame once. False when no session runs.
    bool EndSession();
    // The worker's side of EndSession: asked since this session started.
    bool EndAsked() const { return m_endAsked.load(); }
    AutoResetEvent& EndRequested() { return m_endEvent; }
    // Waits until no session runs; false at the time-out, or at once when
    // called on the worker's own thread.
    bool WaitEnded(std::chrono::milliseconds timeout);
    // Held by the session's end while it closes its operations and sets the
    // enables, and by the document while it disables the commands and hands
    // a code over: a click and the end never interleave.
    std::mutex& HandOverLock() { return m_handOverLock; }

    // The state machines of the operation codes 3 to 15. A code without one
    // is refused with a message and the session stays idle.
    void SetOperationMachine(int code, OperationMachine machine);
    OperationMachine Machine(int code) const;

    SessionHalt& Halting() { return m_halt; }
    // The module link's cancel count when the session was started: a
    // disconnect after it cancels the session's own opening of the link.
    uint64_t CancelsAtStart() const { return m_cancelsAtStart.load(); }
    // The session's copy of the connection settings, taken by Start; the
    // session's thread reads only this.
    const ConnectionGlobals& Settings() const { return m_settings; }

    // Asks the running session of `data` to drop its operation on the
    // worker thread, the way an abort drops one: the session stays online
    // and idle, the command enables come back and what the operation did so
    // far stays. Nothing is asked (false) without a session of `data` or
    // while it runs no operation (idle, logging in, ending).
    bool DropOperation(CUploadData& data);
    // The worker's side: the operation code the last request was made for,
    // 0 when none is pending. Clears it.
    int TakeDropRequest() { return m_dropCode.exchange(OP_NONE); }
    AutoResetEvent& DropRequested() { return m_dropEvent; }

private:
    ProgramContext& m_ctx;
    std::mutex m_startLock;
    std::thread m_thread;
    std::atomic<bool> m_active{false};
    std::atomic<std::thread::id> m_workerId{};
    std::mutex m_endedLock;
    std::condition_variable m_ended; // m_active cleared
    std::atomic<bool> m_endAsked{false};
    AutoResetEvent m_endEvent;
    std::mutex m_handOverLock;
    std::atomic<uint64_t> m_cancelsAtStart{0};
    ConnectionGlobals m_settings; // written by Start while no worker runs
    CUploadData* m_data = nullptr; // the block of the current or last session
    SessionHalt m_halt;
    std::atomic<int> m_dropCode{OP_NONE};
    AutoResetEvent m_dropEvent;

    mutable std::mutex m_machineLock;
    std::array<OperationMachine, 16> m_machines;
};

// The thread procedure: one panel session from the link opening to its end.
void PanelSessionThread(ProgramContext& ctx, CUploadData& data);

} // namespace corvane
