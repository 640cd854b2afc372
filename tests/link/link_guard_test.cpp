#include <gtest/gtest.h>

#include "link/module/KestrinLink.h"
#include "platform/Messages.h"
#include "support/ModuleLinkRig.h"
#include "support/SessionRig.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::ModuleLinkRig;
using corvane::testing::SessionRig;
using corvane::testing::WaitUntil;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The link still carries module commands: a PGM switch is answered.
void ExpectLinkGoesOn(ModuleLinkRig& r)
{
    EXPECT_EQ(r.ctx().kestrin.g_KestrinLinkUp.load(), 1);
    EXPECT_EQ(r.page.Count(WM_KESTRIN_DISCONNECTED), 0u);
    KestrinPgmThread(r.ctx(), 1);
    RecordingMessageTarget::Message done;
    ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_PGM_DONE, ~uint64_t{0}, 0ms, &done));
    EXPECT_EQ(done.lParam, 1) << done.wParam;
}

} // namespace

TEST(LinkGuard, HaltDuringTheWaitForTheCallReturnsAtOnce)
{
    SessionRig rig; // the call wait is a minute here
    ASSERT_TRUE(rig.ok);
    ProgramContext& ctx = rig.ctx();
    ctx.kestrin.g_KestrinLinkUp = 0;
    ctx.kestrin.g_ConnectMode = CONNECT_WAIT_CALLBACK;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(WaitUntil([&] { return ctx.kestrin.g_WaitingForCall.load() != 0; }, 5s));
    const auto start = Clock::now();
    ctx.sessionWorker.Halt();
    const auto took = Clock::now() - start;
    EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_FALSE(ctx.sessionWorker.Running());
    EXPECT_TRUE(rig.modulePage.WaitFor(WM_KESTRIN_CONNECT_DONE, KESTRIN_WAIT_CANCELLED, 0ms));
}

// Stop during an opening (the page's, and the panel session's own) cancels
// it: no logout beside it, nothing sent, the opening reports its cancel.
TEST(LinkGuard, DisconnectDuringADirectOpeningCancelsIt)
{
    for (bool fromSession : {false, true}) {
        SCOPED_TRACE(fromSession ? "panel session's opening" : "module page's opening");
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        ProgramContext& ctx = rig.ctx();
        ctx.timeouts.moduleReply = 60s;
        ctx.kestrin.g_KestrinLinkUp = 0;
        ctx.kestrin.g_ConnectMode = CONNECT_DIRECT;
        rig.link.module.Behaviour().answerPassword = false;
        if (fromSession) {
            ASSERT_TRUE(rig.Start());
        } else {
            ctx.kestrinThreads.StartConnect(CONNECT_DIRECT);
        }
        ASSERT_TRUE(rig.link.module.WaitCommands(wire::kPassword, 1, 5s));

        ctx.kestrinThreads.Disconnect();
        ASSERT_TRUE(rig.modulePage.WaitFor(WM_KESTRIN_CONNECT_DONE, ~uint64_t{0}, 5s));
        EXPECT_TRUE(rig.modulePage.WaitFor(WM_KESTRIN_CONNECT_DONE, KESTRIN_WAIT_CANCELLED, 0ms));
        ctx.kestrinThreads.JoinAll();
        if (fromSession) {
            ASSERT_TRUE(rig.WaitEnded());
        }
        EXPECT_TRUE(rig.link.module.ReceivedCommands(wire::kEndSession).empty());
        EXPECT_EQ(rig.modulePage.Count(WM_KESTRIN_DISCONNECTED), 0u);
        EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 0);
    }
}

// Stop on the module page while a panel session runs (logging in, online
// and idle): the session ends first, telling an online panel once, and only
// then does the logout end the module's session, once.
TEST(LinkGuard, DisconnectEndsThePanelSessionThenLogsOut)
{
    for (bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "logging in");
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        ProgramContext& ctx = rig.ctx();
        ctx.g_KeepAliveThread.Start(ctx);
        if (!online)
            rig.panel->silent = true; // the login waits for the challenge
        ASSERT_TRUE(rig.Start());
        if (online)
            ASSERT_TRUE(rig.WaitOnline());
        else
            ASSERT_TRUE(WaitUntil([&] { return !rig.PanelFrames().empty(); }, 5s));

        ctx.kestrinThreads.Disconnect();
        EXPECT_FALSE(ctx.g_KeepAliveThread.Running());
        RecordingMessageTarget::Message done;
        ASSERT_TRUE(rig.modulePage.WaitFor(WM_KESTRIN_DISCONNECTED, ~uint64_t{0}, 5s, &done));
        ctx.kestrinThreads.JoinAll();
        EXPECT_EQ(done.wParam, 0u);
        EXPECT_FALSE(ctx.sessionWorker.Running());
        EXPECT_EQ(ctx.kestrin.g_QuietDisconnect.load(), 1);

        size_t endings = 0;
        for (const auto& f : rig.PanelFrames())
            endings += f.size() >= 2 && f[0] == 0xE5 && f[1] == 0xB8;
        EXPECT_EQ(endings, online ? 1u : 0u);
        const auto ends = rig.link.module.ReceivedCommands(wire::kEndSession);
        ASSERT_EQ(ends.size(), 1u);
        for (const auto& d : rig.link.module.ReceivedCommands(wire::kPanelData))
            EXPECT_LE(d.at, ends[0].at);
        EXPECT_TRUE(rig.ShownTexts().empty());
    }
}

// A disconnect given after the command that opens the link but before its
// thread begins the opening (the count is taken when the command is given)
// cancels that opening: the link does not come up behind the user's back.
TEST(LinkGuard, DisconnectBeforeTheOpeningBeginsCancelsIt)
{
    for (int mode : {int(CONNECT_DIRECT), CONNECT_DIRECT | CONNECT_FROM_SESSION}) {
        SCOPED_TRACE(mode);
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        ProgramContext& ctx = rig.ctx();
        ctx.kestrin.g_KestrinLinkUp = 0;
        const uint64_t cancelsSeen = ctx.kestrin.Cancels();
        ctx.kestrinThreads.Disconnect();
        ctx.kestrinThreads.JoinAll();

        EXPECT_EQ(KestrinConnectThread(ctx, mode, ctx.connection, cancelsSeen), KESTRIN_WAIT_CANCELLED);
        EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 0);
        EXPECT_TRUE(rig.link.module.ReceivedCommands(wire::kPassword).empty());
        // A later command opens as usual; its request is the only one the module saw.
        EXPECT_EQ(KestrinConnectThread(ctx, mode, ctx.connection, ctx.kestrin.Cancels()), KESTRIN_LOGGED_IN);
        EXPECT_EQ(rig.link.module.ReceivedCommands(wire::kConnect).size(), 1u);
    }
}

TEST(LinkGuard, StrangersCallWhileTheLinkIsUpMovesNothing)
{
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        ModuleLinkRig r;
        ASSERT_TRUE(r.ok);
        r.module().Behaviour().keyExchange = encrypted;
        ASSERT_TRUE(r.Open());
        const uint16_t peer = r.socket().PeerPort();
        ASSERT_TRUE(r.rig.Handled(1, [&] { r.module().StrangerCall(); }));
        EXPECT_EQ(r.socket().PeerPort(), peer);
        EXPECT_FALSE(r.ctx().events.g_hCallIn.IsSet());
        ExpectLinkGoesOn(r);
        EXPECT_TRUE(r.Violations().empty());
    }
}

TEST(LinkGuard, PlainEndOfSessionOnAnEncryptedLinkIsIgnored)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    r.module().Behaviour().keyExchange = true;
    ASSERT_TRUE(r.Open());
    const uint64_t dropped = r.socket().DroppedCount();
    r.module().EndSessionPlain();
    ASSERT_TRUE(WaitUntil([&] { return r.socket().DroppedCount() > dropped; }, 5s));
    EXPECT_FALSE(r.ctx().events.g_hAbort.IsSet());
    EXPECT_FALSE(r.socket().ModuleEndedSession());
    ExpectLinkGoesOn(r);

    // The module's own, encrypted, still ends it.
    ASSERT_TRUE(r.rig.Handled(1, [&] { r.module().EndSession(); }));
    EXPECT_TRUE(r.page.WaitFor(WM_KESTRIN_DISCONNECTED, KTEXT_MODULE_ENDED, 5s));
    EXPECT_EQ(r.ctx().kestrin.g_KestrinLinkUp.load(), 0);
}

TEST(LinkGuard, StaleAcknowledgeBeforeThePasswordReplyDoesNotFailTheLogin)
{
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        ModuleLinkRig r;
        ASSERT_TRUE(r.ok);
        r.module().Behaviour().keyExchange = encrypted;
        r.module().Behaviour().staleAckBeforeDeviceInfo = true;
        // The device information comes well after the stale acknowledge.
        r.module().SetObserver([&](const ProgramDatagram& d) {
            if (d.header.command == wire::kPassword)
                r.module().Faults().delayMs = 100;
        });
        EXPECT_TRUE(r.Open());
        EXPECT_EQ(r.ctx().kestrin.g_KestrinLinkUp.load(), 1);
        EXPECT_TRUE(r.Violations().empty());
    }
}
