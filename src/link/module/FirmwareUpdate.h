#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/AutoResetEvent.h"
#include "platform/MessageTarget.h"

namespace corvane {

struct ProgramContext;

// The module's reports during its firmware update (command byte of its replies).
enum UpdateReply : uint8_t {
    UR_ACK = 1,               // command 33 taken: the module looks for the server
    UR_DOWNLOAD_STARTED = 4,
    UR_HARDWARE_ERROR = 8,
    UR_MODULE_TIMEOUT = 9,
    UR_SERVER_FOUND = 32,     // 4-byte payload: the new version
    UR_PROGRESS = 34,         // payload bytes 0-1: position 0-100, little-endian
    UR_COMPLETED = 35,
    UR_LATEST_VERSION = 36,
    UR_DOWNLOAD_RESTARTED = 46,
    UR_CANCELLED = 47,
};

// Status texts of the update dialog.
enum UpdateText : uint32_t {
    UTEXT_HARDWARE_ERROR = 85,
    UTEXT_STARTED = 6200,
    UTEXT_SEARCHING = 6201,
    UTEXT_COMM_FAILED = 6202,
    UTEXT_TIMEOUT = 6203,
    UTEXT_SERVER_FOUND = 6204,
    UTEXT_LATEST_VERSION = 6205,
    UTEXT_SERVER_NOT_FOUND = 6206,
    UTEXT_DOWNLOADING = 6207,
    UTEXT_UPDATED = 6208,
    UTEXT_REMOTE_CANCEL = 6209,
    UTEXT_STOPPED = 6210, // Stop on the module page
};

// Told to the module page with WM_KESTRIN_DISCONNECTED (0, this) after a
// successful update: the module restarts.
constexpr uint32_t KTEXT_MODULE_RESTARTS = 69;

// Resolves a host name to its IPv4 address (host order); false when it cannot.
using HostResolver = std::function<bool(const std::string& host, uint32_t* address)>;

// The update server text last resolved and its address, first octet first.
struct ResolvedUpdateServer {
    std::string g_ResolvedUpdateServer;
    std::array<uint8_t, 4> g_ResolvedUpdateAddress{};
};

// What the dialog hands the update thread.
struct UpdateRequest {
    std::string server; // dotted IPv4 address or host name
    uint16_t port = 0;
    HostResolver resolve; // empty: the system's name service
};

// The firmware update, on its own thread. Resolves the server (a text equal
// to the one resolved last reuses its address; a name that does not resolve
// ends with 6206 before anything is sent), then holds g_KestrinLock for the
// whole exchange with the keep-alive paused and the other module commands
// refused: command 33 with the server's address and port, then the module's
// reports, each posted to `dialog` (WM_UPDATE_*). Every failure ends with
// one status text, the link up and the keep-alive running again; success
// posts WM_KESTRIN_DISCONNECTED (0, 69) to the module page, whose handler
// ends the module session. A link found down once the lock is taken sends
// nothing and ends with UTEXT_COMM_FAILED, never having said that the update
// started. `cancel` (may be null) ends a wait at once,
// quietly; with `stopped` set as well (Stop on the module page) the update
// ends with UTEXT_STOPPED and leaves the keep-alive stopped and the module
// commands off for the logout that follows. Returns the final status text
// (UTEXT_UPDATED on success, 0 when cancelled quietly).
uint32_t FirmwareUpdateThread(ProgramContext& ctx, MessageTarget* dialog, const UpdateRequest& request,
                              AutoResetEvent* cancel = nullptr, const std::atomic<bool>* stopped = nullptr);

// Runs the update thread for the update dialog and outlives every dialog:
// the thread posts to this object, which passes each report to the dialog
// that is open, or drops it. Part of the program context.
class FirmwareUpdate {
public:
    explicit FirmwareUpdate(ProgramContext& ctx) : m_ctx(ctx) {}
    FirmwareUpdate(const FirmwareUpdate&) = delete;
    FirmwareUpdate& operator=(const FirmwareUpdate&) = delete;
    // Ends a running update at its next wait and joins it.
    ~FirmwareUpdate();

    // Starts the update; false (nothing started) while one or a logout runs
    // or the module link is down. The other
    // module commands are refused from here on. After the thread's last
    // report comes WM_UPDATE_ENDED (the final status text), when Running()
    // is already false.
    bool Start(UpdateRequest request);
    bool Running() const { return m_running.load(); }
    // Stop on the module page: a running update ends at its wait, shows
    // UTEXT_STOPPED and leaves the link to the logout. False when none runs.
    bool Stop();
    // Waits for the thread's end (tests, shutdown).
    void Join();

    // The dialog that is open gets the reports; Detach before it goes.
    void Attach(MessageTarget* dialog);
    void Detach(MessageTarget* dialog);

    // Resolver for the requests that bring none (tests inject one).
    void SetResolver(HostResolver resolve);

    // The server resolved last; kept by the update thread for the next run.
    ResolvedUpdateServer Resolved() const;
    void SetResolved(const ResolvedUpdateServer& resolved);

private:
    class Relay : public MessageTarget {
    public:
        void Post(uint32_t message, uint64_t wParam, int64_t lParam) override;
        void Set(MessageTarget* dialog);
        void Clear(MessageTarget* dialog);

    private:
        std::mutex m_lock;
        MessageTarget* m_dialog = nullptr;
    };

    ProgramContext& m_ctx;
    Relay m_relay;
    HostResolver m_resolve;
    AutoResetEvent m_cancel;
    std::atomic<bool> m_stopped{false};
    std::mutex m_lock;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    mutable std::mutex m_resolvedLock;
    ResolvedUpdateServer m_resolved;
};

} // namespace corvane
