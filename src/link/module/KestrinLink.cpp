/*
 * Opens, holds and closes the link to the communicator module over the shared UDP socket, with
 * each step run on its own thread through KestrinThreads. OpenLink sends the request for the
 * chosen mode, waits for the module's acknowledgement and then its call, may exchange keys, then
 * sends the password and takes the device information. KestrinConnectThread turns that result into
 * command enables and page messages. The logout, PGM and settings threads each hold g_KestrinLock,
 * clear the reply slot with ExpectModuleReply before sending and wait with WaitModuleReply, so one
 * request at a time waits for its answer.
 */
#include "link/module/KestrinLink.h"

#include <algorithm>
#include <cstring>

#include "link/session/ProgramContext.h"
#include "platform/Messages.h"

namespace corvane {

namespace {

using ms = std::chrono::milliseconds;

// Both helpers drop the message when no module page is attached, so the link threads also run
// without a window.
void PostTo(MessageTarget* target, uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (target)
        target->Post(message, wParam, lParam);
}

void SendTo(MessageTarget* target, uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (target)
        target->Send(message, wParam, lParam);
}

// Before each request: neither an earlier reply nor its signal can pass for
// the answer to this one.
void ExpectModuleReply(ProgramContext& ctx)
{
    // The event is reset before the slot is cleared, so a reply landing in between can at worst
    // leave a signal over an emptied slot, which WaitModuleReply skips.
    ctx.events.g_hKestrinReply.Reset();
    ctx.g_Socket.g_ModuleRx.Clear();
}

// The next module reply within the time-out, or nothing.
std::optional<ReceivedDatagram> WaitModuleReply(ProgramContext& ctx, ms timeout)
{
    // The deadline is fixed once, so wake-ups that find nothing usable never stretch the total
    // wait past the time-out.
    const auto deadline = AutoResetEvent::Clock::now() + timeout;
    for (;;) {
        if (!ctx.events.g_hKestrinReply.WaitUntil(deadline))
            return std::nullopt;
        ReceivedDatagram d = ctx.g_Socket.g_ModuleRx.Read();
        // A wake-up whose slot holds less than a header is passed over and the wait goes on toward
        // the same deadline.
        if (d.bytes.size() >= kHeaderSize)
            return d;
    }
}

// Reads the header without a size check: every caller first makes sure the copy holds at least
// kHeaderSize bytes.
DatagramHeader HeaderOf(const ReceivedDatagram& d) { return DatagramHeader::Read(d.bytes.data()); }

bool IsReply(const ReceivedDatagram& d, uint8_t command)
{
    // Only type and command are compared; flags, session and ids are not checked.
    const DatagramHeader h = HeaderOf(d);
    return h.type == DGT_LINK && h.command == command;
}

// Payload bytes the copy really holds (a copy may have been cut short).
size_t PayloadBytes(const ReceivedDatagram& d)
{
    if (d.bytes.size() <= kHeaderSize)
        return 0;
    // The header's length is trusted only as far as the copy goes: a header claiming 50 payload
    // bytes on a copy 20 bytes past the header gives 20.
    return std::min<size_t>(HeaderOf(d).payloadLength, d.bytes.size() - kHeaderSize);
}

// Valid for PayloadBytes(d) bytes only.
const uint8_t* Payload(const ReceivedDatagram& d) { return d.bytes.data() + kHeaderSize; }

// Every step of the opening up to the final acknowledge; the result.
int OpenLink(ProgramContext& ctx, int mode)
{
    KestrinLinkState& k = ctx.kestrin;
    UDPSocket& s = ctx.g_Socket;
    LinkEvents& ev = ctx.events;
    const Timeouts& t = ctx.timeouts;
    const ConnectionGlobals& c = ctx.connection;

    // A fresh opening: no earlier cancel counts, the link stays down until the final acknowledge,
    // and the key of an earlier link is dropped.
    k.g_CancelWait = 0;
    k.g_KestrinLinkUp = 0;
    s.SetKey(nullptr);
    s.ResetModuleHeader();
    // A module may call as soon as it has the request: from here on its
    // call is kept, and nothing older can pass for it.
    ev.g_hCallIn.Reset();
    s.g_CallRx.Clear();
    ExpectModuleReply(ctx);

    ms callWait{0};
    bool request = true;
    // The low nibble picks the mode; higher bits such as CONNECT_FROM_SESSION are flags.
    switch (mode & 0x0F) {
    // Nothing is sent and no acknowledgement is awaited; g_WaitingForCall lets Disconnect cancel
    // this wait instead of logging out.
    case CONNECT_WAIT_CALLBACK:
        callWait = t.callWaitOnly;
        request = false;
        k.g_WaitingForCall = 1;
        break;
    case CONNECT_CALLME: {
        const uint16_t port = static_cast<uint16_t>(c.g_LocalPort);
        // Account, then local port, each low byte first, then two zero bytes: account 0x1234 and
        // port 51069 (0xC77D) give 34 12 7D C7 00 00.
        const uint8_t request[6] = {static_cast<uint8_t>(c.g_Account), static_cast<uint8_t>(c.g_Account >> 8),
                                    static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8), 0, 0};
        // The callme request goes to the callback server with session 0, not to the panel address.
        s.EditModuleHeader([](DatagramHeader& h) { h.sessionId = 0; });
        s.SendCommandToHost(KC_CALLME, request, sizeof request, c.g_CallbackServer,
                            static_cast<uint16_t>(c.g_CallbackPort));
        callWait = t.callCallme;
        break;
    }
    case CONNECT_DIRECT: {
        const uint32_t account = c.g_Account;
        // A direct connect uses the account as session id and aims the socket at the panel address
        // before sending.
        s.EditModuleHeader([account](DatagramHeader& h) { h.sessionId = account; });
        s.SetPeer(c.g_PanelAddress, c.g_PanelPort);
        s.SendCommand(KC_CONNECT, nullptr, 0);
        callWait = t.callDirect;
        break;
    }
    default: {
        // Nothing to send: the opening fails as an unanswered request would.
        AutoResetEvent never;
        // Waits on an event that nothing else can reach, so this always lasts the full
        // acknowledgement time.
        never.Wait(t.requestAck);
        return KESTRIN_NOT_FOUND;
    }
    }

    if (request) {
        const auto ack = WaitModuleReply(ctx, t.requestAck);
        // Only the first reply with a header counts; if it is anything but an acknowledgement, the
        // opening fails without waiting further.
        if (!ack || !IsReply(*ack, KC_ACK))
            return KESTRIN_NOT_FOUND;
    }

    // A session the program halts (it is closing) does not wait for the call.
    if ((mode & CONNECT_FROM_SESSION) && ctx.sessionWorker.Halting().requested)
        return KESTRIN_WAIT_CANCELLED;
    // A call that came in during the acknowledgement wait is still signalled, since g_hCallIn was
    // reset before the request went out.
    const bool called = ev.g_hCallIn.Wait(callWait);
    // Cleared whatever the outcome, so from here Disconnect takes the logout path instead of
    // cancelling the wait.
    k.g_WaitingForCall = 0;
    // Checked before `called`: Disconnect and the destructor set g_CancelWait and then signal
    // g_hCallIn, so a cancel wakes this wait just as a call would.
    if (k.g_CancelWait)
        return KESTRIN_WAIT_CANCELLED;
    if (!called)
        return KESTRIN_NO_CALL;

    const ReceivedDatagram call = s.g_CallRx.Read();
    if (call.bytes.size() < kHeaderSize)
        return KESTRIN_COMM_ERROR;
    const DatagramHeader ch = HeaderOf(call);
    if (ch.type != DGT_LINK)
        return KESTRIN_COMM_ERROR;
    // Everything from now on goes to the module that called, whatever else
    // (a late acknowledgement of the callback server) came in meanwhile.
    s.SetPeer(call.fromAddress, call.fromPort);
    // Later datagrams answer the call: reply flag, the call's session, and the caller's source id
    // as destination.
    s.EditModuleHeader([&ch](DatagramHeader& h) {
        h.flags |= DGF_REPLY;
        h.sessionId = ch.sessionId;
        h.destinationId = ch.sourceId;
    });
    k.g_KestrinAddress = ch.sourceId;

    // The call either asks for a key exchange first or asks straight for the password, in which
    // case the link stays unencrypted.
    if (ch.command == KC_KEY_EXCHANGE) {
        if (PayloadBytes(call) < kBigNumBytes)
            return KESTRIN_COMM_ERROR;
        // The key is in place before our value leaves, so the module's first
        // encrypted answer can be read however fast it comes.
        if (!ctx.crypto.DeriveSessionKey(Payload(call)))
            return KESTRIN_COMM_ERROR;
        s.SetKey(&ctx.crypto.g_SessionKey);
        uint8_t own[kBigNumBytes];
        BigNumToBytes(ctx.crypto.g_DhPublic, own);
        ExpectModuleReply(ctx);
        s.SendCommand(KC_KEY_EXCHANGE, own, sizeof own);
        const auto answer = WaitModuleReply(ctx, t.moduleReply);
        if (!answer || !IsReply(*answer, KC_PASSWORD))
            return KESTRIN_COMM_ERROR;
        // From here our datagrams carry the encrypted flag in their header.
        s.EditModuleHeader([](DatagramHeader& h) { h.flags |= DGF_ENCRYPTED; });
    } else if (ch.command != KC_PASSWORD) {
        return KESTRIN_COMM_ERROR;
    }

    // The first four password characters are used, zero-padded: "12" is sent as '1' '2' 0 0.
    uint8_t password[4] = {0, 0, 0, 0};
    std::memcpy(password, c.g_Password.data(), std::min<size_t>(4, c.g_Password.size()));
    ExpectModuleReply(ctx);
    s.SendCommand(KC_PASSWORD, password, sizeof password);
    const auto reply = WaitModuleReply(ctx, t.moduleReply);
    if (!reply || HeaderOf(*reply).type != DGT_LINK)
        return KESTRIN_COMM_ERROR;
    // A link reply other than the device information counts as the module refusing the password.
    if (HeaderOf(*reply).command != KC_DEVICE_INFO)
        return KESTRIN_WRONG_PASSWORD;
    const auto info = KestrinDeviceInfo::Parse(*reply);
    if (!info)
        return KESTRIN_COMM_ERROR; // too short to be the record: nothing of it is taken

    // The capability flags are stored before the device information and before the page is told,
    // so the page finds them set when the message arrives.
    const KestrinModuleType type = info->Type();
    k.g_KestrinHasGprs = type.hasGprs;
    k.g_KestrinPgmCount = type.pgmCount;
    k.g_KestrinHasInputs = type.hasInputs;
    k.g_KestrinHasTamper = type.hasTamper;
    k.SetDeviceInfo(*info);
    PostTo(ctx.modulePage, WM_KESTRIN_DEVICE_INFO, 0, 0);

    s.SendCommand(KC_ACK, nullptr, 0);
    // The link is logged in; later commands go out as requests, not replies.
    s.EditModuleHeader([](DatagramHeader& h) { h.flags &= static_cast<uint8_t>(~DGF_REPLY); });
    return KESTRIN_LOGGED_IN;
}

} // namespace

// ---- Settings record ----

void SwapSettingsAddresses(uint8_t* settings)
{
    // Reverses each four-byte address in place from offset 16 to byte 35: 09 00 A8 C0 becomes C0
    // A8 00 09. The swap is its own inverse, so the same call converts both ways.
    for (size_t i = 0; i < kKestrinSettingsAddressCount; ++i) {
        uint8_t* a = settings + KestrinSettings::kIpAddress + 4 * i;
        std::swap(a[0], a[3]);
        std::swap(a[1], a[2]);
    }
}

// ---- Link state ----

std::string KestrinLinkState::KestrinVersion() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_version;
}

std::optional<KestrinDeviceInfo> KestrinLinkState::DeviceInfo() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_deviceInfo;
}

void KestrinLinkState::SetDeviceInfo(const KestrinDeviceInfo& info)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_deviceInfo = info;
    // The version string is derived in the same locked step that stores the record.
    m_version = info.FirmwareVersion();
}

std::vector<uint8_t> KestrinLinkState::TakeReadSettings()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<uint8_t> out;
    // The swap leaves the stored record empty, so a second take returns nothing until the next
    // read.
    out.swap(m_readSettings);
    return out;
}

void KestrinLinkState::PutReadSettings(std::vector<uint8_t> settings)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_readSettings = std::move(settings);
}

// ---- Link opening ----

int KestrinConnectThread(ProgramContext& ctx, int mode)
{
    PostTo(ctx.modulePage, WM_KESTRIN_CONNECTING, 0, 0);
    const int result = OpenLink(ctx, mode);
    if (result == KESTRIN_LOGGED_IN) {
        CommandEnables& en = ctx.commandEnables;
        // Logged in: the opening commands are disabled and the module commands enabled.
        en.Set({ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN, ID_WAIT_CALLBACK, ID_CALLME}, 0);
        en.Set({ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE, ID_ABORT}, 1);
        // A panel session that opened the link decides its own connect command.
        if (!(mode & CONNECT_FROM_SESSION))
            en.Set(ID_CONNECT, 1);
        ctx.kestrin.g_KestrinLinkUp = 1;
    } else {
        // A cancelled wait sends no end of session; every other failure does, including the
        // default mode where no request went out.
        if (result != KESTRIN_WAIT_CANCELLED)
            ctx.g_Socket.SendCommand(KC_END_SESSION, nullptr, 0); // the module forgets the half-open session
        EnableLinkDownCommands(ctx);
    }
    // The page receives the opening's result in wParam.
    PostTo(ctx.modulePage, WM_KESTRIN_CONNECT_DONE, static_cast<uint64_t>(result), 0);
    return result;
}

void EnableLinkDownCommands(ProgramContext& ctx)
{
    CommandEnables& en = ctx.commandEnables;
    // The panel's connect commands come back only when no panel session runs and the guard thread
    // has nothing pending.
    if (!ctx.sessionWorker.Running() && !ctx.g_GuardThread.Pending())
        en.Set({ID_CONNECT, ID_CALLME}, 1);
    en.Set({ID_WAIT_CALLBACK, ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN}, 1);
    en.Set({ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE, ID_ABORT}, 0);
}

void KestrinModuleEndedSession(ProgramContext& ctx)
{
    // exchange makes this one-shot: only the caller that finds the link up announces the
    // disconnect.
    if (ctx.kestrin.g_KestrinLinkUp.exchange(0) == 0)
        return;
    EnableLinkDownCommands(ctx);
    PostTo(ctx.modulePage, WM_KESTRIN_DISCONNECTED, 0, 0);
}

// ---- Module commands ----

uint32_t KestrinLogoutThread(ProgramContext& ctx)
{
    LinkEvents& ev = ctx.events;
    // When online, the panel session gets up to logoutSessionEnded to end first; the outcome of
    // this wait is not checked.
    if (ctx.g_Online)
        ev.g_hSessionEnded.Wait(ctx.timeouts.logoutSessionEnded);
    uint32_t result = KTEXT_LOGOUT_FAILED;
    {
        std::lock_guard<std::mutex> lock(ctx.kestrin.g_KestrinLock);
        ev.g_hActivity.Set();
        // Only an end of session that comes after this point counts as the answer.
        ev.g_hKestrinEnded.Reset();
        ExpectModuleReply(ctx);
        // Down from here on, whatever the answer: the module's own end of
        // the session then is our logout's answer, not a second disconnect.
        ctx.kestrin.g_KestrinLinkUp = 0;
        ctx.g_Socket.SendCommand(KC_END_SESSION, nullptr, 0);
        const auto deadline = AutoResetEvent::Clock::now() + ctx.timeouts.moduleReply;
        for (;;) {
            // Index 0 is a reply, 1 is the module ending the session, and a negative value is the
            // deadline passing with the result still KTEXT_LOGOUT_FAILED.
            const int which = AutoResetEvent::WaitAny({&ev.g_hKestrinReply, &ev.g_hKestrinEnded}, deadline);
            if (which < 0)
                break;
            ev.g_hActivity.Set();
            if (which == 1) { // the module ended the session itself: logged out
                result = 0;
                break;
            }
            const ReceivedDatagram reply = ctx.g_Socket.g_ModuleRx.Read();
            if (reply.bytes.size() < kHeaderSize)
                continue;
            // Any other reply with a header ends the wait as a failure.
            if (IsReply(reply, KC_ACK) || IsReply(reply, KC_END_SESSION))
                result = 0;
            break;
        }
    }
    // Whatever the result, the link ends down; wParam is 0 on success, else KTEXT_LOGOUT_FAILED.
    ctx.kestrin.g_KestrinLinkUp = 0;
    EnableLinkDownCommands(ctx);
    PostTo(ctx.modulePage, WM_KESTRIN_DISCONNECTED, result, 0);
    return result;
}

uint32_t KestrinPgmThread(ProgramContext& ctx, int index)
{
    // No reply leaves KTEXT_TIMEOUT with lParam 0; a wrong reply gives KTEXT_PGM_FAILED.
    uint64_t wParam = KTEXT_TIMEOUT;
    int64_t lParam = 0;
    {
        std::lock_guard<std::mutex> lock(ctx.kestrin.g_KestrinLock);
        const uint8_t request[2] = {static_cast<uint8_t>(index), 0};
        ExpectModuleReply(ctx);
        ctx.events.g_hActivity.Set();
        ctx.g_Socket.SendCommand(KC_PGM, request, sizeof request);
        const auto reply = WaitModuleReply(ctx, ctx.timeouts.moduleReply);
        if (reply) {
            if (IsReply(*reply, KC_PGM) && PayloadBytes(*reply) >= 2) {
                // Two payload bytes, low first: 03 01 gives wParam 0x0103, with lParam 1 marking a
                // module answer.
                wParam = static_cast<uint64_t>(Payload(*reply)[1]) << 8 | Payload(*reply)[0];
                lParam = 1;
            } else {
                wParam = KTEXT_PGM_FAILED;
            }
        }
    }
    PostTo(ctx.modulePage, WM_KESTRIN_PGM_DONE, wParam, lParam);
    return static_cast<uint32_t>(wParam);
}

uint32_t KestrinReadSettingsThread(ProgramContext& ctx)
{
    // 322 bytes for a GPRS module, else 180, as the opening found it.
    const size_t size = KestrinSettings::SizeFor(ctx.kestrin.g_KestrinHasGprs != 0);
    uint32_t text = KTEXT_TIMEOUT;
    ctx.kestrin.PutReadSettings({}); // nothing of an earlier read can pass for this one
    {
        std::lock_guard<std::mutex> lock(ctx.kestrin.g_KestrinLock);
        ExpectModuleReply(ctx);
        ctx.g_Socket.SendCommand(KC_READ_SETTINGS, nullptr, 0);
        ctx.events.g_hActivity.Set();
        const auto reply = WaitModuleReply(ctx, ctx.timeouts.moduleReply);
        if (reply) {
            // A record shorter than the module's is refused whole.
            if (IsReply(*reply, KC_READ_SETTINGS) && PayloadBytes(*reply) >= size) {
                // A longer payload is cut to the module's size, and its addresses are turned into
                // the record's order.
                std::vector<uint8_t> settings(Payload(*reply), Payload(*reply) + size);
                SwapSettingsAddresses(settings.data());
                ctx.kestrin.PutReadSettings(std::move(settings));
                text = KTEXT_READ_DONE;
            } else {
                text = KTEXT_READ_FAILED;
            }
        }
    }
    // Sent rather than posted; lParam 1 marks a successful read.
    SendTo(ctx.modulePage, WM_KESTRIN_READ_DONE, text, text == KTEXT_READ_DONE ? 1 : 0);
    return text;
}

uint32_t KestrinWriteSettingsThread(ProgramContext& ctx, std::vector<uint8_t> settings)
{
    const size_t size = KestrinSettings::SizeFor(ctx.kestrin.g_KestrinHasGprs != 0);
    uint32_t text = KTEXT_WRITE_FAILED;
    // A record shorter than the module's size is refused without sending; a longer one is cut, and
    // its addresses are put into wire order in the thread's own copy.
    if (settings.size() >= size) {
        settings.resize(size);
        SwapSettingsAddresses(settings.data());
        std::lock_guard<std::mutex> lock(ctx.kestrin.g_KestrinLock);
        ExpectModuleReply(ctx);
        ctx.events.g_hActivity.Set();
        ctx.g_Socket.SendCommand(KC_WRITE_SETTINGS, settings.data(), static_cast<uint16_t>(size));
        const auto reply = WaitModuleReply(ctx, ctx.timeouts.moduleReply);
        if (!reply)
            text = KTEXT_TIMEOUT;
        else if (IsReply(*reply, KC_WRITE_SETTINGS) || IsReply(*reply, KC_ACK))
            text = KTEXT_WRITE_DONE;
    }
    PostTo(ctx.modulePage, WM_KESTRIN_WRITE_DONE, text, text == KTEXT_WRITE_DONE ? 1 : 0);
    return text;
}

// ---- Threads of the module page ----

KestrinThreads::~KestrinThreads()
{
    bool any;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        any = !m_threads.empty();
    }
    // Only a call wait is woken here; the other threads end at their own time-outs before JoinAll
    // returns.
    if (any) {
        m_ctx.kestrin.g_CancelWait = 1;
        m_ctx.events.g_hCallIn.Set();
    }
    JoinAll();
}

template <typename F>
void KestrinThreads::Start(F&& f)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Finished threads are joined and dropped before a new one is added; unfinished ones stay
    // listed.
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_threads.push_back({std::thread([f = std::forward<F>(f), done]() mutable {
                             f();
                             // Set only after f returns, so a later Start that joins this thread
                             // does not block on it.
                             done->store(true);
                         }),
                         done});
}

void KestrinThreads::StartConnect(int mode)
{
    Start([this, mode] { KestrinConnectThread(m_ctx, mode); });
}

void KestrinThreads::StartLogout()
{
    Start([this] { KestrinLogoutThread(m_ctx); });
}

void KestrinThreads::StartPgm(int index)
{
    Start([this, index] { KestrinPgmThread(m_ctx, index); });
}

void KestrinThreads::StartReadSettings()
{
    Start([this] { KestrinReadSettingsThread(m_ctx); });
}

void KestrinThreads::StartWriteSettings(std::vector<uint8_t> settings)
{
    Start([this, settings = std::move(settings)]() mutable { KestrinWriteSettingsThread(m_ctx, std::move(settings)); });
}

void KestrinThreads::Disconnect()
{
    m_ctx.g_KeepAliveThread.Stop();
    m_ctx.kestrin.g_QuietDisconnect = 1;
    // While the opening only waits for a call there is no session to log out of, so the wait is
    // cancelled and nothing is sent.
    if (m_ctx.kestrin.g_WaitingForCall) {
        m_ctx.kestrin.g_CancelWait = 1;
        m_ctx.events.g_hCallIn.Set();
        return;
    }
    // A running panel session is aborted before the logout thread starts.
    if (m_ctx.g_Online)
        m_ctx.events.g_hAbort.Set();
    StartLogout();
}

void KestrinThreads::JoinAll()
{
    std::list<Entry> threads;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Joined outside m_lock, so a Start made meanwhile is not blocked; threads it adds are not
        // joined by this call.
        threads.swap(m_threads);
    }
    for (auto& e : threads)
        e.thread.join();
}

} // namespace corvane
