#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/module/KestrinDeviceInfo.h"
#include "link/module/KestrinSettings.h"
#include "platform/AutoResetEvent.h"

namespace corvane {

struct ProgramContext;

// How a link is opened (low four bits), and the mark of an opening that the
// panel session worker runs on its own thread.
enum ConnectMode : int {
    CONNECT_DIRECT = 1,        // request to the configured module address (may be a broadcast address)
    CONNECT_CALLME = 2,        // request to the callback server
    CONNECT_WAIT_CALLBACK = 3, // only wait for the module's call
    CONNECT_FROM_SESSION = 0x80,
};

// Results of the link opening; the failures are the ids of their texts.
enum KestrinConnectResult : int {
    KESTRIN_LOGGED_IN = 0,
    KESTRIN_WAIT_CANCELLED = 1,
    KESTRIN_NOT_FOUND = 54,     // no acknowledgement of the request
    KESTRIN_NO_CALL = 55,       // the module did not call
    KESTRIN_COMM_ERROR = 56,
    KESTRIN_WRONG_PASSWORD = 57,
};

// Texts the module threads report with.
enum KestrinText : uint32_t {
    KTEXT_LOGOUT_FAILED = 58,
    KTEXT_READ_DONE = 6100,
    KTEXT_READ_FAILED = 6101,
    KTEXT_WRITE_DONE = 6102,
    KTEXT_WRITE_FAILED = 6103,
    KTEXT_TIMEOUT = 6104,
    KTEXT_PGM_FAILED = 6105,
};

// The five IPv4 addresses of the settings record (KestrinSettings::kIpAddress
// on): network order on the wire, the record's little-endian words in it.
constexpr size_t kKestrinSettingsAddressCount = 5;

// Swaps each of the five addresses between the wire's and the record's byte order.
void SwapSettingsAddresses(uint8_t* settings);

// The state of the module link, shared by the link threads and the module page.
struct KestrinLinkState {
    std::atomic<int> g_ConnectMode{0};          // mode of the next panel session's opening
    std::atomic<uint8_t> g_KestrinLinkUp{0};    // the link is logged in
    std::atomic<uint8_t> g_KestrinAddress{0};   // the module's id, from its call
    std::atomic<uint8_t> g_WaitingForCall{0};   // the opening only waits for the call
    std::atomic<uint8_t> g_CancelWait{0};       // ends that wait (woken through g_hCallIn)
    std::atomic<uint8_t> g_QuietDisconnect{0};  // the session end is not announced
    std::atomic<uint8_t> g_KestrinHasGprs{0};   // the module uses the whole settings record, else 180 bytes
    std::atomic<int> g_KestrinPgmCount{4};
    std::atomic<uint8_t> g_KestrinHasInputs{1};
    std::atomic<uint8_t> g_KestrinHasTamper{1};
    // A firmware update talks to the module: no other module command may.
    std::atomic<uint8_t> g_FirmwareUpdating{0};

    // Serialises the logout, PGM and settings threads and the firmware update.
    std::mutex g_KestrinLock;

    // The module's firmware version, "%d.%d.%d.%d".
    std::string KestrinVersion() const;
    // The device information of the last opening, for the module page.
    std::optional<KestrinDeviceInfo> DeviceInfo() const;
    void SetDeviceInfo(const KestrinDeviceInfo& info);

    // The record of the last settings read (322 or 180 bytes, addresses in
    // the record's order), for the module page; emptied by taking it.
    std::vector<uint8_t> TakeReadSettings();
    void PutReadSettings(std::vector<uint8_t> settings);

private:
    mutable std::mutex m_lock;
    std::string m_version;
    std::optional<KestrinDeviceInfo> m_deviceInfo;
    std::vector<uint8_t> m_readSettings;
};

// Opens the module link: request by mode, the module's call, key exchange
// when the module starts one, password, device information, final
// acknowledge. Runs on its own thread or inline on the panel session
// worker's (mode with CONNECT_FROM_SESSION). Posts WM_KESTRIN_CONNECTING at
// its start and WM_KESTRIN_CONNECT_DONE (result) at its end to the module
// page; on success the link is up (g_KestrinLinkUp) and the module commands
// are enabled before it returns; on failure the enables are those of a link
// that is down.
int KestrinConnectThread(ProgramContext& ctx, int mode);

// The module link has ended (logout, loss, the module's own end of its
// session, a failed opening): the command enables of a link that is down.
// The panel connect commands are left to a panel session that still runs
// and to a pending reconnect guard.
void EnableLinkDownCommands(ProgramContext& ctx);

// The module ended its session (KC_END_SESSION, on the socket's receive
// thread): a link that was up counts as down, with the enables of a link
// that is down, and the module page is told (WM_KESTRIN_DISCONNECTED 0, 0).
// Nothing when the link was not up (an opening, or our own logout, under way).
void KestrinModuleEndedSession(ProgramContext& ctx);

// Module commands, each under g_KestrinLock, each reporting with one message
// to the module page. They return what they reported (wParam).
uint32_t KestrinLogoutThread(ProgramContext& ctx);
uint32_t KestrinPgmThread(ProgramContext& ctx, int index);
uint32_t KestrinReadSettingsThread(ProgramContext& ctx);
// settings: the record as edited (addresses in the record's order); it must
// hold at least the module's record size.
uint32_t KestrinWriteSettingsThread(ProgramContext& ctx, std::vector<uint8_t> settings);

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

// Owns the threads the module page starts; joins them when it goes.
class KestrinThreads {
public:
    explicit KestrinThreads(ProgramContext& ctx) : m_ctx(ctx) {}
    KestrinThreads(const KestrinThreads&) = delete;
    KestrinThreads& operator=(const KestrinThreads&) = delete;
    // Cancels a wait for the module's call and joins every thread.
    ~KestrinThreads();

    void StartConnect(int mode);
    void StartLogout();
    // The module commands are refused (false, nothing started) while a
    // firmware update runs.
    bool StartPgm(int index);
    bool StartReadSettings();
    bool StartWriteSettings(std::vector<uint8_t> settings);

    // Stop on the module page: the keep-alive ends, the session end is
    // quiet; a wait for the call is cancelled, otherwise an online panel
    // session is aborted and the logout starts.
    void Disconnect();

    // Joins every thread that was started (for tests and shutdown).
    void JoinAll();

private:
    template <typename F>
    void Start(F&& f);

    ProgramContext& m_ctx;
    std::mutex m_lock;
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Entry> m_threads;
};

} // namespace corvane
