/*
 * Drives the program's UDPSocket over loopback against the simulated module of LoopbackRig: how
 * each received datagram is routed or dropped, when the socket moves its peer to a new port, how
 * panel frames get their checksum and are cut and queued, the header rules of module commands,
 * encrypted panel traffic, a call-me through a callback server, and a failing Create. Received
 * datagrams land in per-kind stores (g_CallRx, g_ModuleRx, g_KeepAliveRx, g_RxPanel) and set
 * events in LinkEvents; tests clear both before sending and read them once rig.Handled reports the
 * socket processed the expected count. Most tests end by asserting the module saw no protocol
 * violation.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>

#include "link/wire/FrameBuilders.h"
#include "link/socket/PanelReceiver.h"
#include "platform/Messages.h"
#include "peer/CallbackServer.h"
#include "support/LoopbackRig.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::LoopbackRig;
using namespace std::chrono_literals;

namespace {

// Where one received datagram should end: dropped and counted, or stored and signalled through one
// of the events the dispatch test checks.
enum class Goes { Drop, CallIn, PanelData, KeepAlive, Abort, ModuleReply };

// One dispatch case: the header fields the module sends, a payload of the given length filled 1,
// 2, 3 and on, the online state at the time, and the single outcome expected.
struct DispatchRow {
    const char* name;
    uint8_t type;
    uint8_t destination;
    uint8_t command;
    size_t payload;
    bool online;
    Goes goes;
    int fault = 0; // 1 corrupt, 2 oversize, 3 version 2, 4 magic
    bool callWanted = true; // an opening waits for a call
};

} // namespace

TEST(UDPSocket, DispatchTable)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.ok);
    RecordingMessageTarget window;
    CUploadData data;
    data.m_pMainWnd = &window;
    // The panel session gives the socket this block, whose window receives the busy notice's
    // message.
    rig.socket().BeginPanelSession(&data);
    LinkEvents& ev = rig.ctx.events;
    const uint8_t notice = wire::kTypeNotice;

    // Rows run in order over one socket, so earlier rows shape later ones: a call while online is
    // ignored, then the same call is taken once offline again.
    const std::vector<DispatchRow> rows = {
        {"call while offline", 4, 0, KC_PASSWORD, 0, false, Goes::CallIn},
        {"call while online is ignored", 4, 0, KC_PASSWORD, 0, true, Goes::Drop},
        {"the same call after the session", 4, 0, KC_PASSWORD, 0, false, Goes::CallIn},
        {"call while no opening waits for one", 4, 0, KC_PASSWORD, 0, false, Goes::Drop, 0, false},
        {"panel open", 4, 2, KC_PANEL_OPEN, 3, true, Goes::PanelData},
        {"panel data", 4, 2, KC_PANEL_DATA, 300, true, Goes::PanelData},
        {"keep-alive reply", 4, 2, KC_KEEP_ALIVE, 2, false, Goes::KeepAlive},
        {"keep-alive reply of 100 bytes", 4, 2, KC_KEEP_ALIVE, 100, false, Goes::KeepAlive},
        {"end of session", 4, 2, KC_END_SESSION, 0, true, Goes::Abort},
        {"ack", 4, 2, KC_ACK, 0, false, Goes::ModuleReply},
        {"device info", 4, 2, KC_DEVICE_INFO, 41, false, Goes::ModuleReply},
        {"pgm", 4, 2, KC_PGM, 2, false, Goes::ModuleReply},
        {"another destination", 4, 3, KC_ACK, 0, false, Goes::Drop},
        {"panel busy notice", notice, 2, KC_PANEL_BUSY, 0, true, Goes::Abort},
        {"other notice", notice, 2, KC_ACK, 0, true, Goes::Drop},
        {"notice to another id", notice, 3, KC_PANEL_BUSY, 0, true, Goes::Drop},
        {"unknown type", 6, 2, KC_ACK, 0, false, Goes::Drop},
        {"bad CRC", 4, 2, KC_ACK, 0, false, Goes::Drop, 1},
        {"longer than 512 bytes", 4, 2, KC_PANEL_DATA, 4, true, Goes::Drop, 2},
        {"newer version", 4, 2, KC_ACK, 0, false, Goes::Drop, 3},
        {"wrong magic", 4, 2, KC_ACK, 0, false, Goes::Drop, 4},
    };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every event, store and window post is cleared first, so whatever is set afterwards comes
        // from this row's datagram alone.
        for (AutoResetEvent* e : {&ev.g_hCallIn, &ev.g_hPanelData, &ev.g_hKeepAliveReply, &ev.g_hAbort,
                                  &ev.g_hKestrinReply, &ev.g_hKestrinEnded})
            e->Reset();
        rig.socket().g_RxPanel.Clear();
        rig.socket().g_ModuleRx.Clear();
        rig.socket().g_CallRx.Clear();
        rig.socket().g_KeepAliveRx.Clear();
        window.Take();
        // The online state and the call-wanted flag together decide whether a call is taken.
        rig.ctx.g_Online = row.online;
        rig.socket().SetCallWanted(row.callWanted);

        Bytes payload(row.payload);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<uint8_t>(i + 1);
        WireHeader h;
        h.type = row.type;
        h.destinationId = row.destination;
        h.command = row.command;
        h.sourceId = rig.module.options().moduleId;
        h.sequence = 77;
        // Faults 1 and 2 are applied by the module as it sends; 3 and 4 are written into the
        // header directly.
        if (row.fault == 1)
            rig.module.Faults().corrupt = 1;
        if (row.fault == 2)
            rig.module.Faults().oversize = 1;
        if (row.fault == 3)
            h.version = 2;
        if (row.fault == 4)
            h.magic = 0x22;
        // The dropped count is read before sending, so only this row's drop is measured.
        const uint64_t dropped = rig.socket().DroppedCount();
        // Handled waits until the socket has processed one datagram, whether routed or dropped.
        ASSERT_TRUE(rig.Handled(1, [&] { rig.module.SendHeader(h, payload); }));

        EXPECT_EQ(ev.g_hCallIn.IsSet(), row.goes == Goes::CallIn);
        EXPECT_EQ(ev.g_hPanelData.IsSet(), row.goes == Goes::PanelData);
        EXPECT_EQ(ev.g_hKeepAliveReply.IsSet(), row.goes == Goes::KeepAlive);
        EXPECT_EQ(ev.g_hAbort.IsSet(), row.goes == Goes::Abort);
        EXPECT_EQ(ev.g_hKestrinReply.IsSet(), row.goes == Goes::ModuleReply);
        // Only the module's end of session tells the module threads so.
        EXPECT_EQ(ev.g_hKestrinEnded.IsSet(), row.goes == Goes::Abort && row.command == KC_END_SESSION);
        // A drop raises the count by exactly one; a routed datagram leaves it unchanged.
        EXPECT_EQ(rig.socket().DroppedCount() - dropped, row.goes == Goes::Drop ? 1u : 0u);

        const ReceivedDatagram call = rig.socket().g_CallRx.Read();
        const ReceivedDatagram reply = rig.socket().g_ModuleRx.Read();
        const ReceivedDatagram keepAlive = rig.socket().g_KeepAliveRx.Read();
        const auto panel = rig.socket().g_RxPanel.TakeAll();
        EXPECT_EQ(call.Empty(), row.goes != Goes::CallIn);
        EXPECT_EQ(reply.Empty(), row.goes != Goes::ModuleReply);
        EXPECT_EQ(keepAlive.Empty(), row.goes != Goes::KeepAlive);
        EXPECT_EQ(panel.size(), row.goes == Goes::PanelData ? 1u : 0u);
        if (row.goes == Goes::PanelData) {
            EXPECT_EQ(panel.front(), payload); // whole, even beyond 255 bytes
        }
        if (row.goes == Goes::KeepAlive) {
            // The stored reply is the header, the payload padded to even length and two more
            // bytes, cut at 64: a 2-byte payload gives kHeaderSize + 4 unless that passes 64,
            // while 100 bytes always exceed 64 and are cut.
            EXPECT_EQ(keepAlive.bytes.size(), std::min<size_t>(64, kHeaderSize + row.payload + (row.payload & 1) + 2));
            // The first payload byte is 1 because the row's payload starts at 1.
            EXPECT_EQ(keepAlive.bytes[kHeaderSize], 1);
        }
        if (row.goes == Goes::ModuleReply) {
            EXPECT_EQ(DatagramHeader::Read(reply.bytes.data()).command, row.command);
            // The stored reply keeps the port it came from, here the module's.
            EXPECT_EQ(reply.fromPort, rig.module.Port());
        }
        // Only a panel-busy notice to destination 2 posts WM_SHOW_MESSAGE, and it must carry 60
        // and 0.
        const bool busy = row.type == notice && row.command == KC_PANEL_BUSY && row.destination == 2;
        RecordingMessageTarget::Message m;
        EXPECT_EQ(window.Count(WM_SHOW_MESSAGE), busy ? 1u : 0u);
        if (busy && window.WaitFor(WM_SHOW_MESSAGE, ~uint64_t{0}, 0ms, &m)) {
            EXPECT_EQ(m.wParam, 60u);
            EXPECT_EQ(m.lParam, 0);
        }
    }
    EXPECT_TRUE(rig.module.Violations().empty());
}

TEST(UDPSocket, PeerFollowsOnlyDatagramsThatPassEveryCheck)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.ok);
    CUploadData data;
    rig.socket().BeginPanelSession(&data);
    rig.socket().PreparePanelHeader(rig.module.options().moduleId, false);
    // The socket is told the module id, so a good datagram with another source id can be ignored
    // below.
    rig.socket().SetModuleId(rig.module.options().moduleId);

    // Junk from a stranger: a datagram with a bad CRC, and bytes that only start with "!".
    rig.module.Faults().stranger = 1;
    rig.module.Faults().corrupt = 1;
    // Both junk datagrams come from a stranger port and are handled, yet the peer port stays the
    // module's.
    ASSERT_TRUE(rig.Handled(2, [&] {
        rig.module.SendToProgram(KC_ACK, {});
        rig.module.SendRaw({0x21, 0x01, 0x04, 0x00, 0x00}, true);
    }));
    EXPECT_EQ(rig.socket().PeerPort(), rig.module.Port());

    CCommBuff frame;
    // A two-byte frame sent after the junk shows the peer still points at the module's real port.
    make_packet(frame, 2, 0xE3, 0x01);
    ASSERT_TRUE(data.SendFrameWithChecksum(frame));
    ASSERT_TRUE(rig.panel->WaitAccepted(1, 5s)); // still reached the module

    // A good datagram of another module, or a call, from another port moves nothing.
    WireHeader other;
    other.command = KC_ACK;
    other.sourceId = static_cast<uint8_t>(rig.module.options().moduleId + 1);
    rig.module.Faults().stranger = 1;
    // A well-formed datagram with another module id and a stranger's call, both from another port,
    // are handled without moving the peer.
    ASSERT_TRUE(rig.Handled(1, [&] { rig.module.SendHeader(other, {}); }));
    rig.socket().SetCallWanted(true);
    ASSERT_TRUE(rig.Handled(1, [&] { rig.module.StrangerCall(); }));
    EXPECT_EQ(rig.socket().PeerPort(), rig.module.Port());

    // The module's own good datagram from another port is followed, before its event fires.
    rig.module.Faults().stranger = 1;
    ASSERT_TRUE(rig.Handled(1, [&] { rig.module.SendToProgram(KC_ACK, {}); }));
    // The peer takes the new port and keeps the loopback address.
    EXPECT_EQ(rig.socket().PeerPort(), rig.module.StrangerPort());
    EXPECT_EQ(rig.socket().PeerAddress(), INADDR_LOOPBACK);
}

TEST(UDPSocket, FramesLeaveWithExactlyOneChecksumRepeatsIncluded)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.ok);
    CUploadData data;
    rig.socket().BeginPanelSession(&data);
    rig.socket().PreparePanelHeader(rig.module.options().moduleId, false);

    CCommBuff login;
    make_packet(login, 4, 0x05, 0x00, 0x00, 0x10);
    ASSERT_TRUE(data.SendFrameWithChecksum(login));
    // Frames after the first go out as KC_PANEL_DATA; the first went as KC_PANEL_OPEN, as
    // received[0] and received[1] show.
    rig.socket().SetPanelCommand(KC_PANEL_DATA);
    CCommBuff reply;
    make_packet(reply, 2, 0xE3, 0x01);
    ASSERT_TRUE(data.SendFrameWithChecksum(reply));
    ASSERT_TRUE(data.SendFrameWithChecksum(reply)); // a repeat, unchanged
    // The checksum is added to what is sent, not to the caller's buffer, so a repeat of the same
    // buffer still carries exactly one.
    EXPECT_EQ(reply.length, 2);
    ASSERT_TRUE(rig.panel->WaitAccepted(3, 5s));
    // In each expected frame the checksum brings the byte sum to 0x100: 0x05 + 0x10 + 0xEB, and
    // 0xE3 + 0x01 + 0x1C.
    const std::vector<Bytes> expected = {{0x05, 0x00, 0x00, 0x10, 0xEB}, {0xE3, 0x01, 0x1C}, {0xE3, 0x01, 0x1C}};
    EXPECT_EQ(rig.panel->Accepted(), expected);

    // The panel does notice a frame that carries its checksum twice.
    reply.bytes[2] = 0x1C;
    reply.length = 3;
    // The buffer now ends in its own checksum and the send adds another, so the panel rejects it
    // and its accepted count stays 3.
    ASSERT_TRUE(data.SendFrameWithChecksum(reply));
    ASSERT_TRUE(rig.panel->WaitRejected(1, 5s));
    EXPECT_EQ(rig.panel->Accepted().size(), 3u);

    EXPECT_FALSE(data.SendFrameWithChecksum(*std::make_unique<CCommBuff>())); // nothing for an empty frame
    const auto received = rig.module.Received();
    // The module saw four datagrams, the login, two replies and the rejected frame; the empty
    // frame sent none.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].header.command, KC_PANEL_OPEN);
    EXPECT_EQ(received[1].header.command, KC_PANEL_DATA);
    EXPECT_TRUE(rig.module.Violations().empty()) << rig.module.Violations().front();
}

TEST(UDPSocket, PanelFramesReachTheQueueThroughTheReceiver)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.ok);
    // A module that does not number its datagrams: its repeat is taken.
    rig.module.Behaviour().sameSequence = true;
    CUploadData data;
    data.ChangeOperation(OP_IDLE);
    rig.socket().BeginPanelSession(&data);
    // Session events are reset so the receiver starts with nothing signalled.
    rig.ctx.events.ResetSessionEvents();
    rig.socket().PreparePanelHeader(rig.module.options().moduleId, false);
    PanelReceiver receiver;
    PanelReceiveEnv env;
    env.events = &rig.ctx.events;
    env.payloads = &rig.socket().g_RxPanel;
    // The receiver gets its counts from this callback; 16 matches the 16 zones of the status frame
    // below.
    env.frameCounts = [] { return FrameCounts{16, 8}; };
    // The receiver takes the payloads the socket stores in g_RxPanel, cuts them into frames and
    // queues them in data, where m_hFrameQueued and TakeFrame expose them.
    receiver.Start(data, env);

    Bytes status(32, 0x11);
    status[0] = 0x1E;
    status = WithChecksum(status); // 33 bytes with 16 zones
    const Bytes ack = WithChecksum({0xE3, 0x01});
    const Bytes login = WithChecksum({0x05, 0x21, 0x2E, 0x10, 0x06, 0x12, 0x34});
    // The panel answers every frame it accepts with the status frame.
    rig.panel->SetReply([&](const Bytes&) { return std::vector<Bytes>{status}; });

    CCommBuff frame;
    make_packet(frame, 2, 0xE3, 0x01);
    ASSERT_TRUE(data.SendFrameWithChecksum(frame)); // the panel answers with a status frame
    ASSERT_TRUE(data.m_hFrameQueued.Wait(5s));
    std::vector<Bytes> frames;
    CCommBuff got;
    ASSERT_TRUE(data.TakeFrame(got));
    frames.emplace_back(got.bytes, got.bytes + got.length);
    // The split applies to the login, which reaches the socket in two datagrams and must be joined
    // into one frame.
    rig.module.Faults().split = 1;
    rig.module.SendPanelFrame(login); // in two datagrams
    Bytes two = ack;
    two.insert(two.end(), login.begin(), login.end());
    rig.module.Faults().duplicate = 1;
    rig.module.SendPanelFrame(two); // two frames in one datagram, which arrives twice

    // Frames are gathered until six arrive: the status, the joined login, and ack and login twice
    // from the datagram sent twice.
    while (frames.size() < 6 && data.m_hFrameQueued.Wait(5s))
        while (data.TakeFrame(got))
            frames.emplace_back(got.bytes, got.bytes + got.length);
    // The status frame is queued with the module's input and output counts after its checksum.
    Bytes statusWithModule = status;
    statusWithModule.push_back(rig.module.options().inputs);
    statusWithModule.push_back(rig.module.options().outputs);
    const std::vector<Bytes> expected = {statusWithModule, login, ack, login, ack, login};
    EXPECT_EQ(frames, expected);
    receiver.Stop();
    EXPECT_TRUE(rig.module.Violations().empty());
}

TEST(UDPSocket, ModuleCommandsKeepTheirHeaderRules)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.ok);
    UDPSocket& s = rig.socket();
    LinkEvents& ev = rig.ctx.events;
    const auto& opt = rig.module.options();

    // Direct request: sessionId = account, sequence 1, destination 0.
    s.ResetModuleHeader();
    DatagramHeader h = s.ModuleHeader();
    h.sessionId = opt.account;
    s.SetModuleHeader(h);
    s.SetCallWanted(true);
    // KC_CONNECT is answered with KC_ACK and then a KC_PASSWORD call arrives in g_CallRx.
    ASSERT_TRUE(s.SendCommand(KC_CONNECT, 0));
    ASSERT_TRUE(ev.g_hKestrinReply.Wait(5s));
    EXPECT_EQ(DatagramHeader::Read(s.g_ModuleRx.Read().bytes.data()).command, KC_ACK);
    ASSERT_TRUE(ev.g_hCallIn.Wait(5s));
    const ReceivedDatagram call = s.g_CallRx.Read();
    const DatagramHeader callHeader = DatagramHeader::Read(call.bytes.data());
    EXPECT_EQ(callHeader.command, KC_PASSWORD);

    // Answering the call: the reply flag holds the sequence still.
    h = s.ModuleHeader();
    h.flags |= DGF_REPLY;
    h.sessionId = callHeader.sessionId;
    h.destinationId = callHeader.sourceId;
    s.SetModuleHeader(h);
    // The answer's payload is the module's four-byte password.
    std::memcpy(s.ModulePayload(), opt.password.data(), 4);
    ASSERT_TRUE(s.SendCommand(KC_PASSWORD, 4));
    ASSERT_TRUE(ev.g_hKestrinReply.Wait(5s));
    const ReceivedDatagram info = s.g_ModuleRx.Read();
    const DatagramHeader infoHeader = DatagramHeader::Read(info.bytes.data());
    EXPECT_EQ(infoHeader.command, KC_DEVICE_INFO);
    EXPECT_EQ(infoHeader.check, 1); // link type from the check byte's low nibble
    ASSERT_TRUE(s.SendCommand(KC_ACK, 0));
    // The reply flag is cleared once the opening's ack is sent.
    h = s.ModuleHeader();
    h.flags &= static_cast<uint8_t>(~DGF_REPLY);
    s.SetModuleHeader(h);

    // After the opening: sequence advances again; keep-alive has its own header.
    s.ModulePayload()[0] = 1;
    s.ModulePayload()[1] = 0;
    ASSERT_TRUE(s.SendCommand(KC_PGM, 2));
    ASSERT_TRUE(ev.g_hKestrinReply.Wait(5s));
    // Keep-alives take their own header addressed to the call's source id.
    s.PrepareKeepAliveHeader(callHeader.sourceId, false);
    ASSERT_TRUE(s.SendCommand(KC_KEEP_ALIVE, 0));
    ASSERT_TRUE(ev.g_hKeepAliveReply.Wait(5s));
    const ReceivedDatagram ka = s.g_KeepAliveRx.Read();
    // The keep-alive answer carries the module's inputs and then outputs right after the header.
    EXPECT_EQ(ka.bytes[kHeaderSize], opt.inputs);
    EXPECT_EQ(ka.bytes[kHeaderSize + 1], opt.outputs);
    EXPECT_TRUE(rig.module.LinkUp());
    const auto v = rig.module.Violations();
    EXPECT_TRUE(v.empty()) << v.front();
    // Five datagrams: connect, password, ack, pgm and keep-alive.
    EXPECT_EQ(rig.module.Received().size(), 5u);
}

TEST(UDPSocket, EncryptedPanelTrafficBothWays)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.ok);
    // Both sides get the same 16 bytes: the socket as an expanded schedule, the module as the raw
    // key.
    Key key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(0xA0 + i);
    AesKeySchedule schedule;
    std::memcpy(schedule.bytes, key.data(), 16);
    aes_expand_key(schedule);
    rig.socket().SetKey(&schedule);
    rig.module.SetKey(key);

    CUploadData data;
    rig.socket().BeginPanelSession(&data);
    // The true argument asks for an encrypted panel header, which the module sees as DGF_MARK |
    // DGF_ENCRYPTED.
    rig.socket().PreparePanelHeader(rig.module.options().moduleId, true);
    const Bytes answer = WithChecksum({0xC3, 0x01});
    rig.panel->SetReply([&](const Bytes&) { return std::vector<Bytes>{answer}; });
    CCommBuff frame;
    make_packet(frame, 4, 0x05, 0x00, 0x00, 0x10);
    ASSERT_TRUE(data.SendFrameWithChecksum(frame));
    ASSERT_TRUE(rig.ctx.events.g_hPanelData.Wait(5s));
    const auto payloads = rig.socket().g_RxPanel.TakeAll();
    ASSERT_EQ(payloads.size(), 1u);
    // The module's answer arrives decrypted and reaches g_RxPanel unchanged.
    EXPECT_EQ(payloads.front(), answer);
    const auto received = rig.module.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].header.flags, DGF_MARK | DGF_ENCRYPTED);
    // The five-byte frame, four bytes and a checksum, goes out padded to one 16-byte block between
    // the header and the CRC.
    EXPECT_EQ(received[0].size, kHeaderSize + 16 + kCrcSize);
    EXPECT_TRUE(rig.module.Violations().empty());
}

TEST(UDPSocket, CallMeThroughTheCallbackServer)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.ok);
    // The callback server answers for rig.module, which then calls the socket.
    CallbackServer server(rig.module);
    ASSERT_TRUE(server.Start());
    UDPSocket& s = rig.socket();
    s.SetCallWanted(true);
    s.ResetModuleHeader();
    DatagramHeader h = s.ModuleHeader();
    h.command = KC_CALLME;
    s.SetModuleHeader(h);
    uint8_t* p = s.ModulePayload();
    const uint16_t account = rig.module.options().account;
    const uint16_t own = s.LocalPort();
    // The payload holds the account and the socket's own port, each low byte first.
    p[0] = static_cast<uint8_t>(account);
    p[1] = static_cast<uint8_t>(account >> 8);
    p[2] = static_cast<uint8_t>(own);
    p[3] = static_cast<uint8_t>(own >> 8);
    // Sealed and sent to the server by name; the peer stays where it was.
    h = s.ModuleHeader();
    h.sequence = 1;
    h.payloadLength = 6;
    s.SetModuleHeader(h);
    // With no key the six-byte payload is sealed in place and its padded length returned; the send
    // adds header and CRC to it.
    const int padded = EncodeDatagram(s.g_ModuleTx.data(), s.g_ModuleTx.size(), 6, nullptr);
    ASSERT_GT(padded, 0);
    ASSERT_TRUE(s.SendToHost("127.0.0.1", server.Port(), s.g_ModuleTx.data(), padded + kHeaderSize + kCrcSize));
    // Sending by host name leaves the peer where it was.
    EXPECT_EQ(s.PeerPort(), rig.module.Port());
    ASSERT_TRUE(rig.ctx.events.g_hKestrinReply.Wait(5s));
    EXPECT_EQ(DatagramHeader::Read(s.g_ModuleRx.Read().bytes.data()).command, KC_ACK);
    ASSERT_TRUE(rig.ctx.events.g_hCallIn.Wait(5s));
    // The call that follows comes from the module's own port, not the server's.
    EXPECT_EQ(s.g_CallRx.Read().fromPort, rig.module.Port());
    EXPECT_EQ(server.Requests(), 1u);
    EXPECT_TRUE(server.Violations().empty()) << server.Violations().front();
}

TEST(UDPSocket, CreateReportsWhyItFailed)
{
    LinkEvents events;
    std::atomic<uint8_t> online{0};
    // Both sockets share one event set and one online flag.
    UDPSocket first(events, online), second(events, online);
    ASSERT_TRUE(first.Create(INADDR_LOOPBACK, 0));
    std::string why;
    // Binding to the port the first socket holds fails and fills why.
    EXPECT_FALSE(second.Create(INADDR_LOOPBACK, first.LocalPort(), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(second.IsOpen());
    const uint8_t bytes[2] = {0, 0};
    // A socket that failed to open refuses to send.
    EXPECT_FALSE(second.SendToPeer(bytes, 2));
}
