#include <gtest/gtest.h>

#include "support/LoopbackRig.h"
#include "support/PeerProcess.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::LoopbackRig;
using namespace std::chrono_literals;

namespace {
uint8_t CommandOf(const ReceivedDatagram& d) { return DatagramHeader::Read(d.bytes.data()).command; }
} // namespace

// The simulated module's fault switches do what the link tests rely on.
TEST(PeerFaults, DropDelayAndDuplicate)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.ok);
    UDPSocket& s = rig.socket();
    AutoResetEvent& reply = rig.ctx.events.g_hKestrinReply;

    rig.module.Faults().drop = 1;
    ASSERT_TRUE(rig.Handled(1, [&] {
        rig.module.SendToProgram(KC_ACK, {}); // never leaves
        rig.module.SendToProgram(KC_PGM, {1, 1});
    }));
    EXPECT_EQ(CommandOf(s.g_ModuleRx.Read()), KC_PGM);
    EXPECT_EQ(s.HandledCount(), 1u);

    // A held-back datagram arrives after one sent later.
    rig.module.Faults().delayMs = 30;
    rig.module.SendToProgram(KC_ACK, {});
    rig.module.Faults().delayMs = 0;
    ASSERT_TRUE(rig.Handled(2, [&] { rig.module.SendToProgram(KC_DEVICE_INFO, Bytes(41, 0)); }));
    EXPECT_EQ(CommandOf(s.g_ModuleRx.Read()), KC_ACK);

    // Sent twice: the module numbers its datagrams, so the second is a copy.
    rig.module.Faults().duplicate = 1;
    reply.Reset();
    ASSERT_TRUE(rig.Handled(2, [&] { rig.module.SendToProgram(KC_PGM, {2, 1}); }));
    EXPECT_TRUE(reply.TryConsume());
    EXPECT_EQ(s.DroppedCount(), 1u);
}

// A module that sends one sequence throughout: the same datagram answering
// a later request is taken; sent twice in one request's wait, the second is
// the network's.
TEST(PeerFaults, DuplicateOfAModuleWithoutNumberingIsTaken)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.ok);
    UDPSocket& s = rig.socket();
    rig.module.Behaviour().sameSequence = true;
    s.RequestSent(NetworkCopies::kModule);
    ASSERT_TRUE(rig.Handled(2, [&] {
        rig.module.SendToProgram(KC_ACK, {});
        rig.module.SendToProgram(KC_PGM, {1, 1});
    }));
    s.RequestSent(NetworkCopies::kModule);
    ASSERT_TRUE(rig.Handled(1, [&] { rig.module.SendToProgram(KC_PGM, {1, 1}); }));
    EXPECT_EQ(s.DroppedCount(), 0u);
    rig.module.Faults().duplicate = 1;
    s.RequestSent(NetworkCopies::kModule);
    ASSERT_TRUE(rig.Handled(2, [&] { rig.module.SendToProgram(KC_PGM, {2, 1}); }));
    EXPECT_EQ(s.DroppedCount(), 1u);
    int taken = 0;
    while (s.g_ModuleRx.Take())
        ++taken;
    EXPECT_EQ(taken, 4);
}

TEST(PeerFaults, IncomingDropStillChecksTheDatagram)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.ok);
    rig.socket().PrepareKeepAliveHeader(rig.module.options().moduleId, false);
    rig.module.Faults().dropIncoming = 1;
    ASSERT_TRUE(rig.socket().SendCommand(KC_KEEP_ALIVE, 0));
    ASSERT_TRUE(rig.module.WaitReceived(1, 5s));
    EXPECT_FALSE(rig.ctx.events.g_hKeepAliveReply.Wait(20ms)); // ignored: no answer
    ASSERT_TRUE(rig.socket().SendCommand(KC_KEEP_ALIVE, 0));
    EXPECT_TRUE(rig.ctx.events.g_hKeepAliveReply.Wait(5s));
    EXPECT_TRUE(rig.module.Violations().empty());
}

TEST(PeerProcess, ModuleAsAProgramAnswersOverLoopback)
{
    corvane::testing::PeerProcess tool({"--module-id", "9"});
    ASSERT_TRUE(tool.ok());
    ProgramContext ctx;
    ASSERT_TRUE(ctx.g_Socket.Create(INADDR_LOOPBACK, 0));
    ctx.g_Socket.SetPeer(INADDR_LOOPBACK, tool.ModulePort());
    ctx.g_Socket.PrepareKeepAliveHeader(9, false);
    ASSERT_TRUE(ctx.g_Socket.SendCommand(KC_KEEP_ALIVE, 0));
    ASSERT_TRUE(ctx.events.g_hKeepAliveReply.Wait(5s));
    EXPECT_EQ(DatagramHeader::Read(ctx.g_Socket.g_KeepAliveRx.Read().bytes.data()).sourceId, 9);
    EXPECT_EQ(tool.Finish(), 0); // and it found nothing wrong in what it got
}
