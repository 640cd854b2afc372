#include "link/module/KestrinConnect.h"

#include <algorithm>
#include <cstring>

#include "link/module/LinkDown.h"
#include "link/module/ModuleReply.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"

namespace corvane {

namespace {

using ms = std::chrono::milliseconds;

// Every step of the opening up to the final acknowledge; the result.
int OpenLink(ProgramContext& ctx, int mode)
{
    KestrinLinkState& k = ctx.kestrin;
    UDPSocket& s = ctx.g_Socket;
    LinkEvents& ev = ctx.events;
    const Timeouts& t = ctx.timeouts;
    const ConnectionGlobals& c = ctx.connection;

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
    default: {
        // Nothing to send: the opening fails as an unanswered request would.
        AutoResetEvent never;
        never.Wait(t.requestAck);
        return KESTRIN_NOT_FOUND;
    }
    }

    if (request) {
        const auto ack = WaitModuleReply(ctx, t.requestAck);
        if (!ack || !IsReply(*ack, KC_ACK))
            return KESTRIN_NOT_FOUND;
    }

    // A session the program halts (it is closing) does not wait for the call.
    if ((mode & CONNECT_FROM_SESSION) && ctx.sessionWorker.Halting().requested)
        return KESTRIN_WAIT_CANCELLED;
    const bool called = ev.g_hCallIn.Wait(callWait);
    k.g_WaitingForCall = 0;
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
    s.EditModuleHeader([&ch](DatagramHeader& h) {
        h.flags |= DGF_REPLY;
        h.sessionId = ch.sessionId;
        h.destinationId = ch.sourceId;
    });
    k.g_KestrinAddress = ch.sourceId;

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
        s.EditModuleHeader([](DatagramHeader& h) { h.flags |= DGF_ENCRYPTED; });
    } else if (ch.command != KC_PASSWORD) {
        return KESTRIN_COMM_ERROR;
    }

    uint8_t password[4] = {0, 0, 0, 0};
    std::memcpy(password, c.g_Password.data(), std::min<size_t>(4, c.g_Password.size()));
    ExpectModuleReply(ctx);
    s.SendCommand(KC_PASSWORD, password, sizeof password);
    const auto reply = WaitModuleReply(ctx, t.moduleReply);
    if (!reply || HeaderOf(*reply).type != DGT_LINK)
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
    PostMessageTo(ctx.modulePage, WM_KESTRIN_DEVICE_INFO, 0, 0);

    s.SendCommand(KC_ACK, nullptr, 0);
    s.EditModuleHeader([](DatagramHeader& h) { h.flags &= static_cast<uint8_t>(~DGF_REPLY); });
    return KESTRIN_LOGGED_IN;
}

} // namespace

int KestrinConnectThread(ProgramContext& ctx, int mode)
{
    PostMessageTo(ctx.modulePage, WM_KESTRIN_CONNECTING, 0, 0);
    const int result = OpenLink(ctx, mode);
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
    PostMessageTo(ctx.modulePage, WM_KESTRIN_CONNECT_DONE, static_cast<uint64_t>(result), 0);
    return result;
}

} // namespace corvane
