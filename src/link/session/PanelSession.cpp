#include <algorithm>
#include <utility>

#include "link/wire/FrameBuilders.h"
#include "link/operations/OperationFinish.h"
#include "link/module/KestrinConnect.h"
#include "link/session/PanelLogin.h"
#include "link/operations/PanelOperations.h"
#include "link/session/ProgramContext.h"
#include "link/session/StatusFrameDecoders.h"
#include "link/operations/TransferOperations.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace corvane {

namespace {

// Texts.
constexpr uint32_t kNoReplyText = 6;
constexpr uint32_t kSuspendedText = 10;
constexpr uint32_t kConnectingText = 16;
constexpr uint32_t kConnectedText = 19;
constexpr uint32_t kDisconnectingText = 21;
constexpr uint32_t kPressStopAgainText = 24;
constexpr uint32_t kDisconnectedText = 84;
constexpr uint32_t kOperationUnavailableText = 5911;
constexpr uint32_t kWriteInterruptedText = 5914;
constexpr uint32_t kRamTableMissingText = 5915;
constexpr uint32_t kReadInterruptedText = 5917;

// RAM location table positions the session needs.
constexpr size_t kEndingLocation = 52;
constexpr size_t kLoginFlagAddress = 48, kLoginFlagBit = 49, kLoginSetAddress = 39, kLoginSetBit = 41;

constexpr int kResendLimit = 10;    // more resend requests in a row end the session
constexpr int kLastEndingStep = 6;  // the ending step that ends without sending
constexpr uint8_t kSuspend = 0xC0;  // [13 C0]
constexpr uint8_t kResume = 0xCA;   // [13 CA]
constexpr uint8_t kFlowControl = 0x13;
constexpr uint8_t kEndFrame = 0x0F;
constexpr size_t kSentFramesKept = 16; // requests a late answer is matched against

bool IsWriteOperation(int code) { return code == OP_WRITE_INSTALLER || code == OP_WRITE_MASTER; }
bool IsReadOperation(int code) { return code == OP_READ_INSTALLER || code == OP_READ_MASTER || code == OP_READ_EVENTS; }
bool IsOperation(int code) { return code >= OP_READ_INSTALLER && code <= OP_PGM; }
bool IsIdleCode(int code) { return code == OP_NONE || code == OP_IDLE; }
bool IsStatusFrame(const CCommBuff& f)
{
    return f.length > 0 && (f.bytes[0] == kZoneStatusFrame || f.bytes[0] == kPgmStatusFrame);
}
bool IsPair(const CCommBuff& f, uint8_t first, uint8_t second)
{
    return f.length >= 2 && f.bytes[0] == first && f.bytes[1] == second;
}

// How each operation is shown in the progress dialog.
struct Announcement {
    uint32_t text = 0;       // 0: the operation announces itself (or not at all)
    uint32_t partitionA = 0; // partitioned panel: the text for partition A ...
    uint32_t partitionB = 0; // ... and for partition B
    bool zoneNumber = false; // the text takes the zone number
};

Announcement AnnouncementOf(int code)
{
    switch (code) {
    case OP_READ_INSTALLER: return {5053};
    case OP_WRITE_INSTALLER: return {5054};
    case OP_READ_MASTER: return {5051};
    case OP_WRITE_MASTER: return {5052};
    case OP_ARM: return {5043, 5044, 5045};
    case OP_CANCEL_AUTOARM: return {5092, 5093, 5094};
    case OP_DISARM: return {5046, 5047, 5048};
    case OP_SET_DATETIME: return {5040};
    case OP_TOGGLE_CHIME: return {5042};
    case OP_BYPASS_ZONE: return {5049, 0, 0, true};
    case OP_UNBYPASS_ZONE: return {5050, 0, 0, true};
    case OP_PGM: return {5041};
    default: return {};
    }
}

// The command enables a session leaves at its end (the connect command
// aside). After a Stop that logs out of the module next, Stop and the module
// commands are off; the window keeps the connect commands off while the
// logout runs, and its end gives them back.
void EnableSessionEndedCommands(ProgramContext& ctx, bool logoutFollows)
{
    CommandEnables& en = ctx.commandEnables;
    if (ctx.kestrin.g_KestrinLinkUp.load()) {
        en.Set({ID_WAIT_CALLBACK, ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN, ID_CALLME}, 0);
        en.Set({ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE, ID_ABORT}, logoutFollows ? 0 : 1);
    } else {
        en.Set({ID_ABORT, ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE}, 0);
        en.Set({ID_WAIT_CALLBACK, ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN, ID_CALLME}, 1);
    }
    en.Set({ID_READ_INSTALLER, ID_WRITE_INSTALLER, ID_READ_EVENTS, ID_READ_MASTER, ID_WRITE_MASTER}, 0);
    en.Set({ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW}, 1);
}

enum class Flow { NextFrame, End };

class Session {
public:
    Session(ProgramContext& ctx, CUploadData& data)
        : m_ctx(ctx), m_data(data), m_ev(ctx.events), m_halt(ctx.sessionWorker.Halting()), m_stop(ctx.sessionWorker)
    {
    }

    void Run()
    {
        Begin();
        if (!RamTableUsable()) {
            PostToMainWindow(m_data, WM_SHOW_MESSAGE, kRamTableMissingText, 0);
            return End();
        }
        // The module link opens on this thread when it is down; its page shows why it failed.
        if (!m_ctx.kestrin.g_KestrinLinkUp.load() &&
            KestrinConnectThread(m_ctx, m_ctx.kestrin.g_ConnectMode.load() | CONNECT_FROM_SESSION,
                                 m_ctx.sessionWorker.Settings(), m_ctx.sessionWorker.CancelsAtStart()) !=
                KESTRIN_LOGGED_IN)
            return End();
        if (m_stop.EndAsked())
            return End();
        StartLogin();
        if (!Pause(m_ctx.timeouts.sessionStartDelay))
            return End();
        make_packet(m_toSend, 4, 0x05, 0x00, 0x00, 0x10);
        m_ctx.g_Socket.PreparePanelHeader(m_ctx.kestrin.g_KestrinAddress.load(), m_ctx.g_Socket.Key() != nullptr);
        Send();
        // Only the first datagram opens the panel session; a reply already
        // queued must not send the next one as a second opening.
        m_ctx.g_Socket.SetPanelCommand(KC_PANEL_DATA);
        while (TakeNextFrame()) {
            if (HandleFrame() == Flow::End)
                break;
        }
        End();
    }

private:
    // ---- Start and end ----

    void Begin()
    {
        // The last session's guard gives nothing back under this one: this
        // session's end decides the connect commands.
        m_ctx.g_GuardThread.Stop();
        CommandEnables& en = m_ctx.commandEnables;
        m_data.m_step = 0;
        en.Set({ID_CONNECT, ID_CALLME, ID_WAIT_CALLBACK, ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN}, 0);
        m_data.m_workerRunning = 1;
        m_data.m_receiverRunning = 0;
        m_ctx.g_StopRequested = 0;
        en.Set(ID_ABORT, 1);
        if (!m_data.m_pMainWnd.load())
            m_data.m_pMainWnd = &m_ctx.mainFrame;
        m_ctx.g_Socket.BeginPanelSession(&m_data);
        m_data.ResetFrameBuffers();
        m_ev.ResetSessionEvents();
        m_ram = m_data.m_ramLocations;
        m_sent = {};
        m_sentCount = 0;
    }

    bool RamTableUsable() const
    {
        return m_ram[kEndingLocation] != kAbsentRamLocation && m_ram[kLoginFlagAddress] != kAbsentRamLocation &&
               m_ram[kLoginSetAddress] != kAbsentRamLocation && m_ram[kLoginFlagBit] < 8 &&
               m_ram[kLoginSetBit] < 8;
    }

    void StartLogin()
    {
        SetPanelStatus(m_data, kConnectingText);
        m_ev.g_hPanelData.Reset();
        m_ev.g_hSessionEnded.Reset();

        PanelReceiveEnv env;
        env.events = &m_ev;
        env.payloads = &m_ctx.g_Socket.g_RxPanel;
        env.silence = m_ctx.timeouts.panelSilence;
        PanelModel& model = m_ctx.g_PanelModel;
        env.frameCounts = [&model] { return FrameCounts{model.Zones(), model.Pgms()}; };
        ProgramContext& ctx = m_ctx;
        CUploadData& data = m_data;
        env.onSilence = [&ctx, &data] {
            CommandEnables& en = ctx.commandEnables;
            en.Set({ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE}, 1);
            en.Set({ID_READ_INSTALLER, ID_WRITE_INSTALLER, ID_READ_EVENTS, ID_READ_MASTER, ID_WRITE_MASTER}, 0);
            // A session that was not already ending tells the user why it ends.
            if (data.Operation() != OP_NONE)
                PostToMainWindow(data, WM_SHOW_MESSAGE, kNoReplyText, 0);
        };
        m_ctx.g_ReceiveThread.Start(m_data, std::move(env));

        m_data.EnterLogin();
        m_data.m_step = 1;
        m_login = LoginState{};
        m_login.panelId = m_ctx.sessionWorker.Settings().g_PanelId;
        m_login.pcId = m_ctx.sessionWorker.Settings().g_PcId;
        m_resendCount = 0;
    }

    void End()
    {
        m_ctx.g_ReceiveThread.Stop();
        m_ctx.g_Socket.EndPanelSession();
        m_ev.ResetSessionEvents();
        m_data.m_hFrameQueued.Reset();

        SetPanelStatus(m_data, kDisconnectedText);
        PostToMainWindow(m_data, WM_PANEL_STATUS, STATUS_OFFLINE, 0);
        ReportInterruptedRead(false);
        if (m_data.m_operationRunning.load()) {
            // The progress dialog of the operation that was running closes.
            ReportInterruptedWrite();
            DropTransfer(m_ctx, m_data, m_runningCode);
            m_data.m_operationRunning = 0;
            PostToMainWindow(m_data, WM_PROGRESS, PROGRESS_DONE, 0);
        }
        {
            // A command given as the session ends either is handed over
            // before this (and reported not run) or finds the session closed
            // and changes nothing: the enables below are the last word.
            std::lock_guard<std::mutex> handOver(m_stop.HandOverLock());
            // Nothing taken now is lost: a code accepted and not started is
            // said not to have run, and none is left for the next session.
            m_data.CloseOperations();
            if (m_data.TakeNotRunOperation() != OP_NONE && !StopAsked())
                PostToMainWindow(m_data, WM_SHOW_MESSAGE, kOperationNotRunText, 0);

            // The module page's Stop (also the main Stop before the session
            // was online) logs out of the module once the session has ended.
            const bool logoutFollows = m_stop.EndAsked() && m_ctx.kestrin.g_KestrinLinkUp.load();
            EnableSessionEndedCommands(m_ctx, logoutFollows);
            if (m_ctx.g_Online.load()) {
                m_ctx.g_GuardThread.Start(m_ctx.timeouts.reconnectGuard);
                // Only a link that stays up is left for a second Stop.
                if (!m_ctx.kestrin.g_QuietDisconnect.load() && m_ctx.kestrin.g_KestrinLinkUp.load())
                    PostToMainWindow(m_data, WM_SHOW_MESSAGE, kPressStopAgainText, 0);
            } else {
                m_ctx.commandEnables.Set(ID_CONNECT, 1);
            }
        }
        m_ctx.g_Online = 0;
        PostToMainWindow(m_data, WM_REFRESH_TOOLBAR, 0, 0);
        m_ev.g_hSessionEnded.Set();
    }

    // A write that stops half-way leaves the panel's programming mixed; say so once.
    void ReportInterruptedWrite()
    {
        if (m_data.m_operationRunning.load() && IsWriteOperation(m_runningCode) && !m_writeReported) {
            m_writeReported = true;
            PostToMainWindow(m_data, WM_SHOW_MESSAGE, kWriteInterruptedText, 0);
        }
    }

    // A read that stops half-way leaves only part of the panel's values in
    // the document. An end the user did not ask for says so, once; a cancel
    // or a Stop is its own answer, and a program that closes says nothing.
    void ReportInterruptedRead(bool askedByUser)
    {
        if (std::exchange(m_readUnderWay, OP_NONE) == OP_NONE)
            return;
        if (!askedByUser && !StopAsked() && !m_halt.requested.load())
            PostToMainWindow(m_data, WM_SHOW_MESSAGE, kReadInterruptedText, 0);
    }

    // ---- Sending and pausing ----

    void Send()
    {
        // After a Stop only the ending frame leaves; nothing once the link is down.
        if ((m_stop.EndAsked() && !m_sendingEnd) || !m_ctx.kestrin.g_KestrinLinkUp.load())
            return;
        RememberSent();
        m_data.SendFrameWithChecksum(m_toSend);
        if (m_sentBefore)
            m_ev.g_hActivity.Set();
        m_sentBefore = true;
    }

    // Sleeps unless the program is closing (false then). A Stop cuts the
    // sleep short: what follows sends nothing, and the next frame taken ends
    // the session.
    bool Pause(std::chrono::milliseconds d)
    {
        if (m_halt.requested.load())
            return false;
        if (!m_stop.EndAsked())
            AutoResetEvent::WaitAny({&m_halt.event, &m_stop.EndRequested()}, AutoResetEvent::Clock::now() + d);
        return !m_halt.requested.load();
    }

    bool StopAsked() const { return m_stop.EndAsked() || m_ctx.g_StopRequested.load(); }

    // Stop ends the session: one not yet online with nothing more sent; an
    // online one drops its operation and tells the panel once.
    void EndOnStop()
    {
        if (!m_ctx.g_Online.load())
            return;
        const int op = m_data.Operation();
        if (IsOperation(op))
            DropRunningOperation(op, true);
        SetPanelStatus(m_data, kDisconnectingText);
        make_packet(m_toSend, 4, 0xE5, 0xB8, m_ram[kEndingLocation], 0x03);
        m_sendingEnd = true;
        Send();
    }

    // ---- Requests in flight ----

    void RememberSent()
    {
        SentFrame& slot = m_sent[m_sentCount++ % kSentFramesKept];
        slot.length = static_cast<uint8_t>(std::min<size_t>(m_toSend.length, slot.bytes.size()));
        std::copy_n(m_toSend.bytes, slot.length, slot.bytes.begin());
    }

    // The received frame answers a request sent before the last one and
    // not the last: a late copy, or the second answer to a request that was
    // sent twice. Its step has been taken; answering it would put a second
    // request in flight.
    bool AnswersEarlierRequest() const
    {
        if (m_sentCount == 0)
            return false;
        const size_t kept = std::min(m_sentCount, kSentFramesKept);
        auto answers = [&](size_t back) {
            const SentFrame& f = m_sent[(m_sentCount - 1 - back) % kSentFramesKept];
            return AnswersRequest(f.bytes.data(), f.length, m_rx.bytes, m_rx.length);
        };
        if (answers(0))
            return false;
        for (size_t back = 1; back < kept; ++back)
            if (answers(back))
                return true;
        return false;
    }

    // ---- Taking the next frame ----

    bool TakeNextFrame()
    {
        for (;;) {
            if (m_halt.requested.load())
                return false;
            if (m_stop.EndAsked()) {
                EndOnStop();
                return false;
            }
            // The link went down under the session: it cannot talk any more.
            if (!m_ctx.kestrin.g_KestrinLinkUp.load())
                return false;
            TakeDropRequest();
            if (m_data.TakeFrame(m_rx))
                return true;
            const auto deadline = AutoResetEvent::Clock::now() + m_ctx.timeouts.panelFrame;
            bool waitAgain = true;
            while (waitAgain) {
                const int fired = AutoResetEvent::WaitAny({&m_data.m_hFrameQueued, &m_ev.g_hAbort, &m_halt.event,
                                                           &m_ctx.sessionWorker.DropRequested(),
                                                           &m_stop.EndRequested()},
                                                          deadline);
                switch (fired) {
                case 0:
                    // Woken for a frame already taken: wait on, same deadline.
                    if (m_data.TakeFrame(m_rx))
                        return true;
                    break;
                case 1:
                    if (!OnAbort())
                        return false;
                    waitAgain = false;
                    break;
                case 2:
                    return false;
                case 3:
                    // The reply to the last request still comes: wait on, same deadline.
                    TakeDropRequest();
                    break;
                case 4:
                    EndOnStop();
                    return false;
                default:
                    PostToMainWindow(m_data, WM_SHOW_MESSAGE, kNoReplyText, 0);
                    return false;
                }
            }
        }
    }

    // False when the session ends.
    bool OnAbort()
    {
        const int op = m_data.Operation();
        if (op == OP_LOGIN)
            return false;
        if (!m_ctx.kestrin.g_KestrinLinkUp.load() || m_ctx.g_Socket.ModuleEndedSession())
            return false;
        if (op == OP_IDLE) {
            m_endRequested = true;
            m_data.m_step = 1;
            return true;
        }
        if (!IsOperation(op))
            return false;
        DropRunningOperation(op, false); // a busy panel, a suspension
        return true;
    }

    // A drop asked for from the windows, taken only while the operation it
    // was asked for still runs.
    void TakeDropRequest()
    {
        const int code = m_ctx.sessionWorker.TakeDropRequest();
        if (IsOperation(code) && m_data.Operation() == code)
            DropRunningOperation(code, true);
    }

    // The operation is dropped (the user asked, or not); the session stays
    // online and idle.
    void DropRunningOperation(int op, bool askedByUser)
    {
        CommandEnables& en = m_ctx.commandEnables;
        en.Set(ID_WRITE_INSTALLER, en.savedWriteInstaller.load());
        en.Set(ID_WRITE_MASTER, en.savedWriteMaster.load());
        en.Set({ID_READ_INSTALLER, ID_READ_EVENTS, ID_READ_MASTER, ID_READ_KESTRIN, ID_WRITE_KESTRIN,
                ID_FIRMWARE_UPDATE, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW},
               1);
        ReportInterruptedWrite();
        ReportInterruptedRead(askedByUser);
        DropTransfer(m_ctx, m_data, op);
        if (m_data.ConsumeNewOperation() && !StopAsked()) // taken, never started
            PostToMainWindow(m_data, WM_SHOW_MESSAGE, kOperationNotRunText, 0);
        m_data.ChangeOperation(OP_IDLE);
        m_data.m_step = 1;
    }

    // ---- Screening ----

    Flow HandleFrame()
    {
        const uint8_t command = m_rx.length > 0 ? m_rx.bytes[0] : 0;
        if ((m_rx.length >= 4 && MatchFrameBytes(4, m_rx.bytes, 0xE5, 0xB8, m_ram[kEndingLocation], 0x03)) ||
            command == kEndFrame)
            return Flow::End;
        if (AnswersEarlierRequest())
            return Flow::NextFrame;

        bool resumed = false;
        if (m_suspended) {
            if (!IsPair(m_rx, kFlowControl, kResume)) {
                make_packet(m_toSend, 2, kFlowControl, kSuspend);
                m_resendCount = 0;
                Send();
                return Flow::NextFrame;
            }
            m_suspended = false;
            const int op = m_data.Operation();
            if (op != OP_READ_INSTALLER && op != OP_READ_MASTER)
                m_ev.g_hAbort.Set();
            PostToMainWindow(m_data, WM_SHOW_MESSAGE, kSuspendedText, 0);
            m_resendCount = 0;
            resumed = true;
        } else if (IsPair(m_rx, kFlowControl, kSuspend)) {
            m_suspended = true;
            m_endRequested = true;
            make_packet(m_toSend, 2, kFlowControl, kSuspend);
            m_resendCount = 0;
            Send();
            return Flow::NextFrame;
        }

        if (!resumed) {
            if (m_endRequested) {
                SetPanelStatus(m_data, kDisconnectingText);
                return EndingStep();
            }
            const int op = m_data.Operation();
            if (op != OP_LOGIN && IsPair(m_rx, kFlowControl, m_ctx.g_PanelModel.Code())) {
                if (IsIdleCode(op) || m_data.QueuedFrameCount() == 0) {
                    if (++m_resendCount > kResendLimit) {
                        m_endRequested = true;
                        return EndingStep();
                    }
                    Send();
                }
                return Flow::NextFrame;
            }
        }

        m_resendCount = 0;
        // Stop while an operation runs: it is dropped and the session ends
        // now, not once the operation is done.
        if (const int op = m_data.Operation(); m_ctx.g_StopRequested.load() && IsOperation(op)) {
            DropRunningOperation(op, true);
            m_endRequested = true;
            m_data.m_step = 1;
            SetPanelStatus(m_data, kDisconnectingText);
            return EndingStep();
        }
        if (IsIdleCode(m_data.Operation()) && IsStatusFrame(m_rx))
            return IdleStatusFrame();
        return Dispatch(false);
    }

    // ---- Idle ----

    // Hands the module's two bytes behind a status frame to the module page
    // and leaves the panel's frame alone.
    void TakeModuleStates()
    {
        if (m_rx.length < kModuleStateBytes)
            return;
        const uint8_t inputs = m_rx.bytes[m_rx.length - 2];
        const uint8_t outputs = m_rx.bytes[m_rx.length - 1];
        m_ctx.modulePage.Post(WM_KESTRIN_STATUS, inputs, outputs);
        m_rx.length = static_cast<uint16_t>(m_rx.length - kModuleStateBytes);
    }

    void DecodeStatus()
    {
        m_ctx.g_PanelModel.Snapshot(m_model);
        if (m_rx.bytes[0] == kPgmStatusFrame)
            DecodePgmStatusFrame(m_data, m_model, m_rx, m_toSend);
        else
            DecodeZoneStatusFrame(m_data, m_model, m_rx, m_toSend);
    }

    Flow IdleStatusFrame()
    {
        TakeModuleStates();
        DecodeStatus();
        if (m_ctx.g_StopRequested.load()) {
            m_endRequested = true;
            if (!Pause(m_ctx.timeouts.stopEndingDelay))
                return Flow::End;
            m_data.m_step = 1;
            return EndingStep();
        }
        if (!m_data.m_operationRunning.load()) {
            if (!Pause(m_ctx.timeouts.statusPollPacing))
                return Flow::End;
            Send();
            return Flow::NextFrame;
        }
        return Dispatch(true);
    }

    // The reply to a frame in idle: the status frame's, else [E3 01].
    void BuildIdleReply(bool statusDecoded)
    {
        if (statusDecoded)
            return;
        if (IsStatusFrame(m_rx)) {
            TakeModuleStates();
            DecodeStatus();
        } else {
            make_packet(m_toSend, 2, 0xE3, 0x01);
        }
    }

    Flow IdleDefault(bool statusDecoded)
    {
        FinishOperation(m_ctx, m_data);
        BuildIdleReply(statusDecoded);
        m_resendCount = 0;
        SetPanelStatus(m_data, kConnectedText);
        m_ctx.g_Online = 1;
        PostToMainWindow(m_data, WM_REFRESH_TOOLBAR, 0, 0);
        Send();
        return Flow::NextFrame;
    }

    // An operation without a state machine: say so and stay idle.
    Flow Refuse(bool statusDecoded)
    {
        m_data.ConsumeNewOperation();
        PostToMainWindow(m_data, WM_SHOW_MESSAGE, kOperationUnavailableText, 0);
        FinishOperation(m_ctx, m_data);
        if (!m_ctx.g_Online.load())
            m_data.ReturnToIdle();
        BuildIdleReply(statusDecoded);
        Send();
        return Flow::NextFrame;
    }

    // ---- Dispatch ----

    void Announce(int op)
    {
        if (!m_data.NewOperation())
            return;
        const Announcement a = AnnouncementOf(op);
        if (a.text == 0)
            return;
        const int arg = m_data.CommandArg();
        uint32_t id = a.text;
        if (m_data.m_partitioned.load() && a.partitionA != 0)
            id = arg == 1 ? a.partitionA : a.partitionB;
        if (a.zoneNumber)
            AnnounceOperation(m_data, m_progress, FormatResString(id, arg + 1), false);
        else
            AnnounceOperationById(m_data, m_progress, id);
    }

    Flow Dispatch(bool statusDecoded)
    {
        const int op = m_data.Operation();
        if (op == OP_LOGIN) {
            bool failed = false;
            CmdLogin(m_ctx, m_data, m_login, m_rx, m_toSend, failed, m_endRequested);
            if (failed)
                return Flow::End;
            Send();
            return Flow::NextFrame;
        }
        if (IsIdleCode(op))
            return IdleDefault(statusDecoded);

        OperationMachine machine = IsOperation(op) ? m_ctx.sessionWorker.Machine(op) : OperationMachine{};
        if (!machine)
            return Refuse(statusDecoded);

        const bool firstCall = m_data.NewOperation();
        if (firstCall) {
            m_writeReported = false;
            m_shownProgress = -1; // the first value of each operation is shown
            Announce(op);
            m_data.ConsumeNewOperation(); // also for the one without an announcement
            m_readUnderWay = IsReadOperation(op) ? op : OP_NONE;
        }
        if (m_data.m_operationRunning.load())
            m_runningCode = op;

        m_ctx.g_PanelModel.Snapshot(m_model);
        OperationCall call{m_ctx, m_data, m_model, m_rx, m_toSend, m_progress, m_data.CommandArg(), firstCall};
        machine(call);
        // A read whose machine went back to idle has read everything.
        if (m_data.Operation() == OP_IDLE)
            m_readUnderWay = OP_NONE;

        if (op == OP_TOGGLE_CHIME) {
            const int p = m_data.Operation() == OP_TOGGLE_CHIME ? (m_data.m_step.load() * 100 - 100) / 2 : 100;
            ShowProgress(std::clamp(p, 0, 100));
        } else if (op != OP_READ_EVENTS) {
            ShowProgress(m_progress);
        }
        Send();
        return Flow::NextFrame;
    }

    // The window hears of the progress only when the value it shows changes.
    void ShowProgress(int value)
    {
        if (value == m_shownProgress)
            return;
        m_shownProgress = value;
        PostToMainWindow(m_data, WM_PROGRESS, PROGRESS_POS, value);
    }

    // ---- Ending ----

    Flow EndingStep()
    {
        make_packet(m_toSend, 4, 0xE5, 0xB8, m_ram[kEndingLocation], 0x03);
        m_data.CloseOperations();
        const int next = m_data.m_step.load() + 1;
        m_data.m_step = static_cast<uint8_t>(std::min(next, 255));
        if (next >= kLastEndingStep)
            return Flow::End;
        Send();
        return Flow::NextFrame;
    }

    ProgramContext& m_ctx;
    CUploadData& m_data;
    LinkEvents& m_ev;
    SessionHalt& m_halt;
    PanelSessionWorker& m_stop; // its EndSession
    bool m_sendingEnd = false;
    std::array<uint8_t, kRamLocationCount> m_ram{};

    CCommBuff m_toSend;
    CCommBuff m_rx;
    struct SentFrame {
        uint8_t length = 0;
        std::array<uint8_t, 8> bytes{};
    };
    std::array<SentFrame, kSentFramesKept> m_sent{};
    size_t m_sentCount = 0;
    PanelModelData m_model; // refreshed for every call, its storage kept
    int m_shownProgress = -1;
    bool m_endRequested = false;
    bool m_suspended = false;
    uint8_t m_progress = 0;
    int m_resendCount = 0;
    LoginState m_login;
    bool m_sentBefore = false;
    int m_runningCode = OP_NONE;
    bool m_writeReported = false;
    int m_readUnderWay = OP_NONE; // a read begun and not yet finished
};

} // namespace

void PanelSessionThread(ProgramContext& ctx, CUploadData& data)
{
    Session(ctx, data).Run();
    data.m_workerRunning = 0;
    // New and Open follow the worker.
    ctx.commandEnables.Changed();
}

// ---- PanelSessionWorker ----

bool PanelSessionWorker::Start(CUploadData& data, int firstOperation, const EventDownloadOptions& events)
{
    std::lock_guard<std::mutex> lock(m_startLock);
    if (m_active.load() && m_data != &data)
        return false;
    uint8_t idle = 0;
    if (!data.m_workerRunning.compare_exchange_strong(idle, 1))
        return false;
    if (!data.BeginSession(firstOperation, events)) {
        data.m_workerRunning = 0;
        return false;
    }
    // A previous worker has cleared the flag as its last step: it is ending.
    if (m_thread.joinable())
        m_thread.join();
    m_halt.requested = false;
    m_halt.event.Reset();
    m_dropCode = OP_NONE;
    m_dropEvent.Reset();
    m_endAsked = false;
    m_endEvent.Reset();
    m_workerId = std::thread::id{};
    m_data = &data;
    m_active = true;
    m_cancelsAtStart = m_ctx.kestrin.Cancels();
    m_settings = m_ctx.connection;
    m_thread = std::thread([this, &data] {
        m_workerId = std::this_thread::get_id();
        PanelSessionThread(m_ctx, data);
        {
            std::lock_guard<std::mutex> ended(m_endedLock);
            m_active = false;
        }
        m_ended.notify_all();
        m_ctx.mainFrame.Post(WM_LINK_THREAD_ENDED, 0, 0);
    });
    return true;
}

void PanelSessionWorker::Halt()
{
    std::lock_guard<std::mutex> lock(m_startLock);
    if (!m_thread.joinable())
        return;
    m_halt.requested = true;
    m_halt.event.Set();
    m_ctx.kestrin.CancelOpening(); // the worker may be opening the link
    m_thread.join();
    m_halt.requested = false;
}

PanelSessionWorker::PanelSessionWorker(ProgramContext& ctx)
    : m_ctx(ctx)
{
    RegisterPanelOperations(*this);
}

bool PanelSessionWorker::EndSession()
{
    std::lock_guard<std::mutex> lock(m_startLock);
    if (!m_active.load())
        return false;
    m_endAsked = true;
    m_endEvent.Set();
    return true;
}

bool PanelSessionWorker::WaitEnded(std::chrono::milliseconds timeout)
{
    if (!m_active.load())
        return true;
    if (std::this_thread::get_id() == m_workerId.load())
        return false;
    std::unique_lock<std::mutex> lock(m_endedLock);
    return m_ended.wait_for(lock, timeout, [this] { return !m_active.load(); });
}

bool PanelSessionWorker::DropOperation(CUploadData& data)
{
    std::lock_guard<std::mutex> lock(m_startLock);
    if (!m_active.load() || m_data != &data)
        return false;
    const int op = data.Operation();
    if (!IsOperation(op))
        return false;
    m_dropCode = op;
    m_dropEvent.Set();
    return true;
}

void PanelSessionWorker::Join()
{
    std::lock_guard<std::mutex> lock(m_startLock);
    if (m_thread.joinable())
        m_thread.join();
}

void PanelSessionWorker::SetOperationMachine(int code, OperationMachine machine)
{
    if (!IsOperation(code))
        return;
    std::lock_guard<std::mutex> lock(m_machineLock);
    m_machines[static_cast<size_t>(code)] = std::move(machine);
}

OperationMachine PanelSessionWorker::Machine(int code) const
{
    if (!IsOperation(code))
        return {};
    std::lock_guard<std::mutex> lock(m_machineLock);
    return m_machines[static_cast<size_t>(code)];
}

} // namespace corvane
