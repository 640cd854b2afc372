#include "link/module/KestrinConnect.h"

#include <algorithm>
#include <cstring>

#include "link/module/KestrinCommands.h"
#include "link/module/LinkDown.h"
#include "link/module/ModuleReply.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"

namespace corvane {

namespace {

using ms = std::chrono::milliseconds;

// Every step of the opening up to the final acknowledge; the result.
int OpenLink(ProgramContext& ctx, int mode, const ConnectionGlobals& c)
{
    KestrinLinkState& k = ctx.kestrin;
    UDPSocket& s = ctx.g_Socket;
    LinkEvents& ev = ctx.events;
    const Timeouts& t = ctx.timeouts;

    // Cancelled before it began (a disconnect since its command, the program
    // closing, or a worker halted just before): nothing is sent.
    if (k.OpeningCancelled() || ((mode & CONNECT_FROM_SESSION) && ctx.sessionWorker.Halting().requested.load()))
        return KESTRIN_WAIT_CANCELLED;
    k.g_KestrinLinkUp = 0;
    s.SetKey(nullptr);
    s.SetModuleId(-1);
    s.ResetModuleHeader();
    // A module may call as soon as it has the request: from here on its
    // call is kept, and nothing older can pass for it.
    ev.g_hCallIn.Reset();
    s.g_CallRx.Clear();
    s.SetCallWanted(true);
    ExpectModuleReply(ctx);

    // Every wait ends early on a cancel; each reply is the awaited one.
    auto await = [&](std::vector<uint8_t> commands, ms timeout, bool anySender = false,
                     const ReceivedDatagram* previous = nullptr) {
        return WaitModuleReply(ctx, {std::move(commands), anySender, previous, &k.g_hCancelOpening, &k.g_CancelWait},
                               timeout);
    };

    ms callWait{0};
    bool request = true;
    switch (mode & 0x0F) {
    case CONNECT_WAIT_CALLBACK:
        callWait = t.callWaitOnly;
        request = false;
        k.g_WaitingForCall = 1;
        break;
    case CONNECT_CALLME: {
        const uint16_t port = static_cast<uint16_t>(c.g_LocalPort);
        const uint8_t request[6] = {static_cast<uint8_t>(c.g_Account), static_cast<uint8_t>(c.g_Account >> 8),
                                    static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8), 0, 0};
        s.EditModuleHeader([](DatagramHeader& h) { h.sessionId = 0; });
        s.SendCommandToHost(KC_CALLME, request, sizeof request, c.g_CallbackServer,
                            static_cast<uint16_t>(c.g_CallbackPort));
        callWait = t.callCallme;
        break;
    }
    case CONNECT_DIRECT: {
        const uint32_t account = c.g_Account;
        s.EditModuleHeader([account](DatagramHeader& h) { h.sessionId = account; });
        s.SetPeer(c.g_PanelAddress, c.g_PanelPort);
        s.SendCommand(KC_CONNECT, nullptr, 0);
        callWait = t.callDirect;
        break;
    }
    default:
        // Nothing to send: the opening fails as an unanswered request would.
        if (k.g_hCancelOpening.Wait(t.requestAck) || k.OpeningCancelled())
            return KESTRIN_WAIT_CANCELLED;
        return KESTRIN_NOT_FOUND;
    }

    if (request) {
        // The acknowledgement comes from the callback server, or from the
        // module itself when the request went to a broadcast address.
        const auto ack = await({KC_ACK}, t.requestAck, true);
        if (k.OpeningCancelled())
            return KESTRIN_WAIT_CANCELLED;
        if (!ack)
            return KESTRIN_NOT_FOUND;
        // Until the module calls, whoever acknowledged is the other end.
        s.SetPeer(ack->fromAddress, ack->fromPort);
    }

    const int woke = k.OpeningCancelled()
                         ? 1
                         : AutoResetEvent::WaitAny({&ev.g_hCallIn, &k.g_hCancelOpening},
                                                   AutoResetEvent::Clock::now() + callWait);
    k.g_WaitingForCall = 0;
    s.SetCallWanted(false);
    if (k.OpeningCancelled())
        return KESTRIN_WAIT_CANCELLED;
    if (woke != 0)
        return KESTRIN_NO_CALL;

    const ReceivedDatagram call = s.g_CallRx.Read();
    if (call.bytes.size() < kHeaderSize)
        return KESTRIN_COMM_ERROR;
    const DatagramHeader ch = HeaderOf(call);
    if (ch.type != DGT_LINK)
        return KESTRIN_COMM_ERROR;
    // Everything from now on goes to the module that called, and only what
    // it sends counts (a late acknowledgement of the callback server does not).
    s.SetPeer(call.fromAddress, call.fromPort);
    s.SetModuleId(ch.sourceId);
    s.EditModuleHeader([&ch](DatagramHeader& h) {
        h.flags |= DGF_REPLY;
        h.sessionId = ch.sessionId;
        h.destinationId = ch.sourceId;
    });
    k.g_KestrinAddress = ch.sourceId;

    std::optional<ReceivedDatagram> asked; // the module's request for the password, when it came apart from the call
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
        asked = await({KC_PASSWORD}, t.moduleReply);
        if (k.OpeningCancelled())
            return KESTRIN_WAIT_CANCELLED;
        if (!asked)
            return KESTRIN_COMM_ERROR;
        s.EditModuleHeader([](DatagramHeader& h) { h.flags |= DGF_ENCRYPTED; });
    } else if (ch.command != KC_PASSWORD) {
        return KESTRIN_COMM_ERROR;
    }

    uint8_t password[4] = {0, 0, 0, 0};
    std::memcpy(password, c.g_Password.data(), std::min<size_t>(4, c.g_Password.size()));
    ExpectModuleReply(ctx);
    s.SendCommand(KC_PASSWORD, password, sizeof password);
    // The device information, or the module asking again (a wrong password);
    // a repeat of its earlier request is not that.
    const auto reply = await({KC_DEVICE_INFO, KC_PASSWORD}, t.moduleReply, false, asked ? &*asked : nullptr);
    if (k.OpeningCancelled())
        return KESTRIN_WAIT_CANCELLED;
    if (!reply)
        return KESTRIN_COMM_ERROR;
    if (HeaderOf(*reply).command != KC_DEVICE_INFO)
        return KESTRIN_WRONG_PASSWORD;
    const auto info = KestrinDeviceInfo::Parse(*reply);
    if (!info)
        return KESTRIN_COMM_ERROR; // too short to be the record: nothing of it is taken

    const KestrinModuleType type = info->Type();
    k.g_KestrinHasGprs = type.hasGprs;
    k.g_KestrinPgmCount = type.pgmCount;
    k.g_KestrinHasInputs = type.hasInputs;
    k.g_KestrinHasTamper = type.hasTamper;
    k.SetDeviceInfo(*info);
    ctx.modulePage.Post(WM_KESTRIN_DEVICE_INFO, 0, 0);

    s.SendCommand(KC_ACK, nullptr, 0);
    s.EditModuleHeader([](DatagramHeader& h) { h.flags &= static_cast<uint8_t>(~DGF_REPLY); });
    return KESTRIN_LOGGED_IN;
}

} // namespace

int KestrinConnectThread(ProgramContext& ctx, int mode, const ConnectionGlobals& settings,
                         std::optional<uint64_t> cancelsSeen)
{
    ctx.modulePage.Post(WM_KESTRIN_CONNECTING, 0, 0);
    ctx.kestrin.BeginOpening(cancelsSeen);
    const int result = OpenLink(ctx, mode, settings);
    EndModuleWait(ctx); // one that ended before its wait, or waited for the call
    ctx.g_Socket.OpeningEnded();
    ctx.g_Socket.SetCallWanted(false);
    ctx.kestrin.g_WaitingForCall = 0;
    if (result == KESTRIN_LOGGED_IN) {
        CommandEnables& en = ctx.commandEnables;
        en.Set({ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN, ID_WAIT_CALLBACK, ID_CALLME}, 0);
        en.Set({ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE, ID_ABORT}, 1);
        // A panel session that opened the link decides its own connect command.
        if (!(mode & CONNECT_FROM_SESSION))
            en.Set(ID_CONNECT, 1);
        ctx.kestrin.g_KestrinLinkUp = 1;
    } else {
        if (result != KESTRIN_WAIT_CANCELLED)
            ctx.g_Socket.SendCommand(KC_END_SESSION, nullptr, 0); // the module forgets the half-open session
        EnableLinkDownCommands(ctx);
    }
    // A cancel that came after the last wait finds the link open: it is
    // logged out again through the one start of a logout, which greys Stop
    // and the module commands until it has ended. It begins before the
    // opening's work ends, so link work runs throughout; none can run
    // already, as no opening starts while a logout runs.
    const bool cancelledLate = ctx.kestrin.EndOpening() && result == KESTRIN_LOGGED_IN;
    if (cancelledLate)
        ctx.kestrinThreads.StartLogout();
    // The module page's opening has ended before the page learns it: a new one may start.
    if (!(mode & CONNECT_FROM_SESSION))
        ctx.commandEnables.EndWork(WORK_MODULE_OPENING);
    ctx.modulePage.Post(WM_KESTRIN_CONNECT_DONE, static_cast<uint64_t>(result), 0);
    return cancelledLate ? KESTRIN_WAIT_CANCELLED : result;
}

} // namespace corvane
