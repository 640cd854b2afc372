// Which commands the module link leaves enabled when it opens, fails or
// ends, and the module ending its session.
#include <gtest/gtest.h>

#include <map>

#include "link/module/FirmwareUpdate.h"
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
using Msg = RecordingMessageTarget::Message;

namespace {

using Flags = std::map<CommandId, uint8_t>;

void SetAll(CommandEnables& en, const Flags& flags)
{
    for (const auto& [id, value] : flags)
        en.Set(id, value);
}

// The flags named, as they are now.
Flags Read(const CommandEnables& en, const Flags& like)
{
    Flags out;
    for (const auto& entry : like)
        out[entry.first] = en.Get(entry.first);
    return out;
}

// A link that is up: the module's commands on, its connect commands off.
const Flags kLinkUp = {
    {ID_CONNECT_KESTRIN, 0}, {ID_CALLME_KESTRIN, 0}, {ID_WAIT_CALLBACK, 0},   {ID_CALLME, 0},
    {ID_READ_KESTRIN, 1},    {ID_WRITE_KESTRIN, 1},  {ID_FIRMWARE_UPDATE, 1}, {ID_ABORT, 1},
};
// A link that is down, with no panel session and no reconnect guard.
const Flags kLinkDown = {
    {ID_CONNECT, 1},         {ID_CALLME, 1},         {ID_WAIT_CALLBACK, 1},   {ID_CONNECT_KESTRIN, 1},
    {ID_CALLME_KESTRIN, 1},  {ID_READ_KESTRIN, 0},   {ID_WRITE_KESTRIN, 0},   {ID_FIRMWARE_UPDATE, 0},
    {ID_ABORT, 0},
};

Flags Inverted(const Flags& f)
{
    Flags out;
    for (const auto& [id, value] : f)
        out[id] = value ? 0 : 1;
    return out;
}

Flags With(Flags f, CommandId id, uint8_t value)
{
    f[id] = value;
    return f;
}

} // namespace

// The page's opening turns the panel connect command on; a panel
// session's opening leaves that to the session.
TEST(ModuleLinkEnables, OpeningEnablesTheModuleCommands)
{
    for (int mode : {int{CONNECT_DIRECT}, int{CONNECT_CALLME}, CONNECT_DIRECT | CONNECT_FROM_SESSION}) {
        SCOPED_TRACE(mode);
        ModuleLinkRig r;
        ASSERT_TRUE(r.ok);
        CommandEnables& en = r.ctx().commandEnables;
        SetAll(en, Inverted(kLinkUp));
        en.Set(ID_CONNECT, 0);
        en.Set(ID_READ_INSTALLER, 1); // not the link's to change
        ASSERT_TRUE(r.Open(mode));
        EXPECT_EQ(Read(en, kLinkUp), kLinkUp);
        EXPECT_EQ(en.Get(ID_CONNECT), (mode & CONNECT_FROM_SESSION) ? 0 : 1);
        EXPECT_EQ(en.Get(ID_READ_INSTALLER), 1);
        EXPECT_EQ(r.ctx().kestrin.g_KestrinLinkUp.load(), 1);
    }
}

// A failed opening leaves the commands of a link that is down; the panel
// connect commands wait for a pending reconnect guard.
TEST(ModuleLinkEnables, FailedOpeningLeavesTheLinkDown)
{
    struct Row {
        const char* name;
        int result;
        bool guardPending;
    };
    const Row rows[] = {
        {"wrong password", KESTRIN_WRONG_PASSWORD, false},
        {"no acknowledgement", KESTRIN_NOT_FOUND, false},
        {"wrong password, reconnect guard pending", KESTRIN_WRONG_PASSWORD, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ModuleLinkRig r;
        ASSERT_TRUE(r.ok);
        ProgramContext& ctx = r.ctx();
        ctx.timeouts = Timeouts{}.Scaled(50);
        if (row.result == KESTRIN_WRONG_PASSWORD)
            ctx.connection.g_Password = "9999";
        else
            r.module().Behaviour().acknowledgeConnect = false;
        SetAll(ctx.commandEnables, Inverted(kLinkDown));
        if (row.guardPending)
            ctx.g_GuardThread.Start(60s);

        EXPECT_EQ(KestrinConnectThread(ctx, CONNECT_DIRECT, ctx.connection), row.result);
        Flags expected = kLinkDown;
        if (row.guardPending)
            expected = With(With(expected, ID_CONNECT, 0), ID_CALLME, 0);
        EXPECT_EQ(Read(ctx.commandEnables, expected), expected);
        ctx.g_GuardThread.Stop();
    }
}

// The module ends its session while the link is idle: the link is down at
// once, with the enables of a logout; the page hears of it and why once,
// and the keep-alive ends without probing a module that is gone.
TEST(ModuleLinkEnables, ModuleEndingItsSessionTakesTheLinkDown)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.Open());
    ProgramContext& ctx = r.ctx();
    ctx.timeouts.keepAliveIdle = 500ms;
    ctx.g_KeepAliveThread.Start(ctx);

    r.module().EndSession();
    Msg down;
    ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_DISCONNECTED, ~uint64_t{0}, 5s, &down));
    EXPECT_EQ(down.wParam, KTEXT_MODULE_ENDED);
    EXPECT_EQ(down.lParam, 0);
    EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 0);
    EXPECT_EQ(Read(ctx.commandEnables, kLinkDown), kLinkDown);

    ASSERT_TRUE(WaitUntil([&] { return !ctx.g_KeepAliveThread.Running(); }, 5s));
    EXPECT_TRUE(r.module().ReceivedCommands(wire::kKeepAlive).empty());
    EXPECT_EQ(r.page.Count(WM_KESTRIN_DISCONNECTED), 1u);
    EXPECT_EQ(r.mainWindow.Count(WM_SHOW_MESSAGE), 0u); // no "Kestrin timeout"

    // Once down, a second end from the module changes nothing.
    SetAll(ctx.commandEnables, {{ID_CONNECT, 0}});
    ASSERT_TRUE(r.rig.Handled(1, [&] { r.module().EndSession(); }));
    EXPECT_EQ(r.page.Count(WM_KESTRIN_DISCONNECTED), 1u);
    EXPECT_EQ(ctx.commandEnables.Get(ID_CONNECT), 0);
    ctx.g_KeepAliveThread.Stop();
    EXPECT_TRUE(r.Violations().empty());
}

// An update succeeds just as a logout (a Stop given meanwhile) has taken the
// link down: the page is still told that the module restarts.
TEST(ModuleLinkEnables, UpdateSuccessAfterALogoutTookTheLinkDown)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.Open());
    ProgramContext& ctx = r.ctx();
    ctx.kestrin.g_KestrinLinkUp = 0; // the logout's
    KestrinUpdateEndedLink(ctx);
    Msg down;
    ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_DISCONNECTED, ~uint64_t{0}, 5s, &down));
    EXPECT_EQ(down.wParam, 0u);
    EXPECT_EQ(down.lParam, static_cast<int64_t>(KTEXT_MODULE_RESTARTS));
    EXPECT_EQ(r.page.Count(WM_KESTRIN_DISCONNECTED), 1u);
}

// The module ends its session during an online panel session: the session
// ends, the link counts as down, and the next session opens it again.
TEST(ModuleLinkEnables, ModuleEndingItsSessionWhileOnline)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    ProgramContext& ctx = rig.ctx();
    ctx.timeouts.reconnectGuard = 60s; // still pending when looked at
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    ASSERT_TRUE(rig.WaitStatusFrames(2));

    rig.link.module.EndSession();
    ASSERT_TRUE(rig.WaitEnded());
    EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 0);
    EXPECT_TRUE(rig.modulePage.WaitFor(WM_KESTRIN_DISCONNECTED, KTEXT_MODULE_ENDED, 0ms));
    // The connect command returns only with the reconnect guard, after an
    // online session; everything else as after a logout.
    EXPECT_EQ(Read(ctx.commandEnables, kLinkDown), With(kLinkDown, ID_CONNECT, 0));
    EXPECT_TRUE(ctx.g_GuardThread.Pending());
    EXPECT_EQ(rig.panel->EndingFrames(), 0);

    // The next session finds the link down and opens it itself.
    ctx.kestrin.g_ConnectMode = CONNECT_DIRECT;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.modulePage.WaitFor(WM_KESTRIN_CONNECT_DONE, KESTRIN_LOGGED_IN, 10s));
    const size_t frames = static_cast<size_t>(rig.panel->StatusFramesSent());
    ASSERT_TRUE(rig.WaitStatusFrames(static_cast<int>(frames) + 2));
    EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 1);
    EXPECT_TRUE(rig.link.module.LinkUp());
    EXPECT_EQ(ctx.commandEnables.Get(ID_CONNECT), 0); // the session's
    ctx.g_StopRequested = 1;
    ASSERT_TRUE(rig.WaitEnded());
    EXPECT_TRUE(rig.link.module.Violations().empty());
}
