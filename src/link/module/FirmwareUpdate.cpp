#include "link/module/FirmwareUpdate.h"

#include <algorithm>
#include <array>
#include <optional>

#include "link/module/DottedIPv4.h"
#include "link/module/LinkDown.h"
#include "link/module/ModuleReply.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"

namespace corvane {

namespace {

using ms = std::chrono::milliseconds;

// One run of the update: the dialog it reports to and the waits it makes.
class UpdateRun {
public:
    UpdateRun(ProgramContext& ctx, MessageTarget* dialog, AutoResetEvent* cancel)
        : m_ctx(ctx), m_dialog(dialog), m_cancel(cancel)
    {
    }

    // Every step after the server's address is known; the final status
    // text (0 when cancelled). Runs under g_KestrinLock.
    uint32_t Exchange(const std::array<uint8_t, 4>& address, uint16_t port);

    void Post(uint32_t message, uint64_t wParam) { PostMessageTo(m_dialog, message, wParam, 0); }
    void Status(uint32_t text) { Post(WM_UPDATE_STATUS, text); }

private:
    enum class Got { Reply, Timeout, Ended, Cancelled };
    // The module's next report, in the order it came.
    Got Next(ms timeout, ReceivedDatagram* out);

    ProgramContext& m_ctx;
    MessageTarget* m_dialog;
    AutoResetEvent* m_cancel;
};

UpdateRun::Got UpdateRun::Next(ms timeout, ReceivedDatagram* out)
{
    LinkEvents& ev = m_ctx.events;
    std::vector<AutoResetEvent*> events = {&ev.g_hKestrinReply, &ev.g_hKestrinEnded};
    if (m_cancel)
        events.push_back(m_cancel);
    UDPSocket& s = m_ctx.g_Socket;
    const auto started = AutoResetEvent::Clock::now();
    auto deadline = started + timeout;
    for (;;) {
        while (auto d = s.g_ModuleRx.Take()) {
            if (d->bytes.size() >= kHeaderSize) {
                *out = std::move(*d);
                return Got::Reply;
            }
        }
        switch (AutoResetEvent::WaitAny(events, deadline)) {
        case -1: {
            // A report repeated byte for byte is dropped as a copy, but the
            // module that sends it is still at work: the wait runs from the
            // last report or copy.
            const auto copied = s.LastCopyDropped(NetworkCopies::kModule);
            if (copied > started && copied + timeout > AutoResetEvent::Clock::now()) {
                deadline = copied + timeout;
                break;
            }
            return Got::Timeout;
        }
        case 1: return Got::Ended;
        case 2: return Got::Cancelled;
        default: break; // a report came: take it above
        }
    }
}

uint32_t UpdateRun::Exchange(const std::array<uint8_t, 4>& address, uint16_t port)
{
    UDPSocket& s = m_ctx.g_Socket;
    const Timeouts& t = m_ctx.timeouts;

    const uint8_t request[6] = {address[0], address[1], address[2], address[3], static_cast<uint8_t>(port),
                                static_cast<uint8_t>(port >> 8)};
    s.EditModuleHeader([](DatagramHeader& h) { h.flags |= DGF_MARK; });
    // Every report answers it, up to the update's end; nothing else does.
    s.RequestSent(NetworkCopies::kModule, {UR_ACK, UR_DOWNLOAD_STARTED, UR_HARDWARE_ERROR, UR_MODULE_TIMEOUT,
                                           UR_SERVER_FOUND, UR_PROGRESS, UR_COMPLETED, UR_LATEST_VERSION,
                                           UR_DOWNLOAD_RESTARTED, UR_CANCELLED});
    s.SendCommand(KC_FIRMWARE_UPDATE, request, sizeof request);
    s.EditModuleHeader([](DatagramHeader& h) { h.flags &= static_cast<uint8_t>(~DGF_MARK); });

    ReceivedDatagram reply;
    // Failures of a wait: the module ended its session, or the program goes.
    auto waitFailed = [](Got got) { return got == Got::Ended ? UTEXT_COMM_FAILED : 0u; };

    Got got = Next(t.updateAck, &reply);
    if (got == Got::Timeout)
        return UTEXT_TIMEOUT;
    if (got != Got::Reply)
        return waitFailed(got);
    if (HeaderOf(reply).type != DGT_LINK || HeaderOf(reply).command != UR_ACK)
        return UTEXT_COMM_FAILED;

    Status(UTEXT_SEARCHING);
    got = Next(t.updateSearch, &reply);
    if (got == Got::Timeout)
        return UTEXT_TIMEOUT;
    if (got != Got::Reply)
        return waitFailed(got);
    DatagramHeader h = HeaderOf(reply);
    if (h.type == DGT_NOTICE)
        return UTEXT_SERVER_NOT_FOUND;
    if (h.type != DGT_LINK)
        return UTEXT_COMM_FAILED;
    if (h.command == UR_LATEST_VERSION)
        return UTEXT_LATEST_VERSION;
    if (h.command != UR_SERVER_FOUND)
        return UTEXT_SERVER_NOT_FOUND;

    Status(UTEXT_SERVER_FOUND);
    if (h.payloadLength == 4 && PayloadBytes(reply) == 4) {
        const uint8_t* p = Payload(reply);
        Post(WM_UPDATE_VERSION, static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
    got = Next(t.updateDownloadStart, &reply);
    if (got == Got::Cancelled)
        return 0;
    if (got != Got::Reply || HeaderOf(reply).type != DGT_LINK || HeaderOf(reply).command != UR_DOWNLOAD_STARTED)
        return UTEXT_COMM_FAILED;

    for (;;) { // the download, started over when the module restarts it
        Status(UTEXT_DOWNLOADING);
        Post(WM_UPDATE_TEXT_ON, 0);
        bool restarted = false;
        while (!restarted) {
            got = Next(t.updateReport, &reply);
            if (got == Got::Timeout)
                return UTEXT_TIMEOUT;
            if (got != Got::Reply)
                return waitFailed(got);
            switch (HeaderOf(reply).command) {
            case UR_PROGRESS:
                // A report too short to hold a position is no report.
                if (HeaderOf(reply).payloadLength >= 2 && PayloadBytes(reply) >= 2) {
                    const uint8_t* p = Payload(reply);
                    Post(WM_UPDATE_PROGRESS, std::min(100u, static_cast<unsigned>(p[0] | p[1] << 8)));
                }
                break;
            case UR_DOWNLOAD_RESTARTED:
                restarted = true;
                break;
            case UR_COMPLETED:
                Post(WM_UPDATE_PROGRESS, 100);
                Status(UTEXT_UPDATED);
                s.SendCommand(KC_ACK, nullptr, 0);
                return UTEXT_UPDATED;
            case UR_CANCELLED: return UTEXT_REMOTE_CANCEL;
            case UR_HARDWARE_ERROR: return UTEXT_HARDWARE_ERROR;
            case UR_MODULE_TIMEOUT: return UTEXT_TIMEOUT;
            default: break; // not ours: wait on
            }
        }
    }
}

void EnableModuleCommands(CommandEnables& en, uint8_t value)
{
    en.Set({ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE}, value);
}

} // namespace

uint32_t FirmwareUpdateThread(ProgramContext& ctx, MessageTarget* dialog, const UpdateRequest& request,
                              AutoResetEvent* cancel, const std::atomic<bool>* stopped)
{
    auto stopAsked = [stopped] { return stopped && stopped->load(); };
    KestrinLinkState& k = ctx.kestrin;
    UpdateRun run(ctx, dialog, cancel);
    k.g_FirmwareUpdating = 1;
    EnableModuleCommands(ctx.commandEnables, 0);
    auto restore = [&] {
        // After a Stop the logout takes the link down: nothing comes back.
        if (k.g_KestrinLinkUp && !stopAsked())
            EnableModuleCommands(ctx.commandEnables, 1);
        k.g_FirmwareUpdating = 0;
    };

    // The server: the text resolved last keeps its address; a name that
    // does not resolve ends the update before anything is sent.
    ResolvedUpdateServer resolved = ctx.firmwareUpdate.Resolved();
    if (request.server.empty() || request.server != resolved.g_ResolvedUpdateServer) {
        std::array<uint8_t, 4> address{};
        if (!IsDottedIPv4(request.server, &address)) {
            // Only a name is looked up: a number in another form is no server.
            uint32_t host = 0;
            const bool found = !IsHostName(request.server) ? false
                               : request.resolve          ? request.resolve(request.server, &host)
                                                          : ResolveHostIPv4(request.server, &host);
            if (!found) {
                run.Status(UTEXT_SERVER_NOT_FOUND);
                restore();
                return UTEXT_SERVER_NOT_FOUND;
            }
            address = {static_cast<uint8_t>(host >> 24), static_cast<uint8_t>(host >> 16),
                       static_cast<uint8_t>(host >> 8), static_cast<uint8_t>(host)};
        }
        resolved = {request.server, address};
        ctx.firmwareUpdate.SetResolved(resolved);
    }

    uint32_t result;
    {
        // No other module command talks to the module until the update ends.
        std::lock_guard<std::mutex> lock(k.g_KestrinLock);
        ctx.g_KeepAliveThread.Pause();
        UDPSocket& s = ctx.g_Socket;
        ctx.events.g_hKestrinReply.Reset();
        ctx.events.g_hKestrinEnded.Reset();
        s.g_ModuleRx.KeepInOrder(true);

        // A Stop before the command leaves sends nothing; nor does a link
        // that went down meanwhile (a logout took the lock first): then the
        // update never started and does not say it did.
        if (stopAsked()) {
            result = UTEXT_STOPPED;
        } else if (!k.g_KestrinLinkUp.load()) {
            result = UTEXT_COMM_FAILED;
        } else {
            run.Status(UTEXT_STARTED);
            result = run.Exchange(resolved.g_ResolvedUpdateAddress, request.port);
            if (result == 0 && stopAsked())
                result = UTEXT_STOPPED;
        }

        s.g_ModuleRx.KeepInOrder(false);
        s.WaitEnded(NetworkCopies::kModule);
        s.EditModuleHeader([](DatagramHeader& h) { h.flags |= DGF_MARK; });
        if (result != UTEXT_UPDATED) {
            if (result != 0)
                run.Status(result);
            if (result != UTEXT_STOPPED)
                ctx.g_KeepAliveThread.Resume();
        }
    }
    if (result == UTEXT_UPDATED) {
        KestrinUpdateEndedLink(ctx); // down everywhere; the page ends the module's session
        k.g_FirmwareUpdating = 0;
    } else {
        restore();
    }
    return result;
}

// ---- The owner of the update thread ----

void FirmwareUpdate::Relay::Post(uint32_t message, uint64_t wParam, int64_t lParam)
{
    std::lock_guard<std::mutex> lock(m_lock);
    PostMessageTo(m_dialog, message, wParam, lParam);
}

void FirmwareUpdate::Relay::Set(MessageTarget* dialog)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_dialog = dialog;
}

void FirmwareUpdate::Relay::Clear(MessageTarget* dialog)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_dialog == dialog)
        m_dialog = nullptr;
}

FirmwareUpdate::~FirmwareUpdate()
{
    m_cancel.Set();
    Join();
}

bool FirmwareUpdate::Start(UpdateRequest request)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Only on a link that is up: nothing goes to a module whose session ends or has ended.
    if (m_running || !m_ctx.kestrin.g_KestrinLinkUp.load() || m_ctx.kestrinThreads.LoggingOut())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    if (!request.resolve)
        request.resolve = m_resolve;
    m_ctx.kestrin.g_FirmwareUpdating = 1; // refused from now, not from the thread's start
    m_cancel.Reset();
    m_stopped = false;
    m_running = true;
    m_thread = std::thread([this, request = std::move(request)] {
        const uint32_t result = FirmwareUpdateThread(m_ctx, &m_relay, request, &m_cancel, &m_stopped);
        m_running = false;
        m_relay.Post(WM_UPDATE_ENDED, result, 0);
        m_ctx.mainFrame.Post(WM_LINK_THREAD_ENDED, 0, 0);
    });
    return true;
}

bool FirmwareUpdate::Stop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_running)
        return false;
    m_stopped = true;
    m_cancel.Set();
    return true;
}

void FirmwareUpdate::Join()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        thread.swap(m_thread);
    }
    if (thread.joinable())
        thread.join();
}

void FirmwareUpdate::Attach(MessageTarget* dialog) { m_relay.Set(dialog); }

void FirmwareUpdate::Detach(MessageTarget* dialog) { m_relay.Clear(dialog); }

ResolvedUpdateServer FirmwareUpdate::Resolved() const
{
    std::lock_guard<std::mutex> lock(m_resolvedLock);
    return m_resolved;
}

void FirmwareUpdate::SetResolved(const ResolvedUpdateServer& resolved)
{
    std::lock_guard<std::mutex> lock(m_resolvedLock);
    m_resolved = resolved;
}

void FirmwareUpdate::SetResolver(HostResolver resolve)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_resolve = std::move(resolve);
}

} // namespace corvane
