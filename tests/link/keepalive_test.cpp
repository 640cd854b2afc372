#include <gtest/gtest.h>

#include <thread>

#include "link/module/KestrinLink.h"
#include "platform/Messages.h"
#include "support/ModuleLinkRig.h"
#include "support/SessionRig.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::ModuleLinkRig;
using corvane::testing::WaitUntil;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
using Msg = RecordingMessageTarget::Message;

std::vector<Clock::time_point> ProbeTimes(const SimulatedModule& module)
{
    std::vector<Clock::time_point> out;
    for (const auto& d : module.ReceivedCommands(wire::kKeepAlive))
        out.push_back(d.at);
    return out;
}

} // namespace

TEST(KeepAlive, ThreeUnansweredProbesLoseTheLinkAndAbortTheSession)
{
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        ModuleLinkRig r;
        ASSERT_TRUE(r.ok);
        r.module().Behaviour().keyExchange = encrypted;
        ASSERT_TRUE(r.Open());
        ProgramContext& ctx = r.ctx();
        // 15 s of quiet, then 5 s for each of three replies, scaled down.
        ctx.timeouts = Timeouts{}.Scaled(50);
        const auto idle = ctx.timeouts.keepAliveIdle, reply = ctx.timeouts.keepAliveReply;
        r.module().Behaviour().answerKeepAlive = false;

        ctx.g_Online = 1;
        std::atomic<bool> aborted{false};
        std::thread worker([&] { // a panel session that ends on the abort
            if (ctx.events.g_hAbort.Wait(10s)) {
                aborted = true;
                ctx.g_Online = 0;
                ctx.events.g_hSessionEnded.Set();
            }
        });
        const auto start = Clock::now();
        ctx.g_KeepAliveThread.Start(ctx);
        Msg lost;
        ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_DISCONNECTED, ~uint64_t{0}, 10s, &lost));
        const auto lostAt = Clock::now();
        worker.join();

        const auto probes = ProbeTimes(r.module());
        ASSERT_EQ(probes.size(), 3u);
        // Probes at 15, 20 and 25 s (scaled), the loss at 30 s; arrival may
        // come later than sending, never earlier.
        EXPECT_GE(probes[0] - start, idle);
        EXPECT_GE(probes[1] - start, idle + reply);
        EXPECT_GE(probes[2] - start, idle + 2 * reply);
        EXPECT_GE(lostAt - start, idle + 3 * reply);
        for (const auto& d : r.module().ReceivedCommands(wire::kKeepAlive)) {
            EXPECT_EQ(d.header.sessionId, 0u);
            EXPECT_EQ(d.header.payloadLength, 0);
            EXPECT_EQ(d.header.flags, DGF_MARK | (encrypted ? DGF_ENCRYPTED : 0));
        }

        EXPECT_TRUE(aborted.load());
        EXPECT_EQ(lost.wParam, 0u);
        EXPECT_EQ(lost.lParam, 0);
        EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 0);
        EXPECT_EQ(ctx.commandEnables.Get(ID_READ_KESTRIN), 0);
        EXPECT_EQ(ctx.commandEnables.Get(ID_CONNECT_KESTRIN), 1);
        Msg shown;
        ASSERT_TRUE(r.mainWindow.WaitFor(WM_SHOW_MESSAGE, ~uint64_t{0}, 0ms, &shown));
        EXPECT_EQ(shown.wParam, static_cast<uint64_t>(KTEXT_TIMEOUT));
        ctx.g_KeepAliveThread.Stop();
        EXPECT_FALSE(ctx.g_KeepAliveThread.Running());
        const auto v = r.Violations();
        EXPECT_TRUE(v.empty()) << v.front();
    }
}

// The module ends its session while the last probe waits for its reply:
// that end is the one the page hears of, once; the probe's time-out then
// finds the link down and says nothing of its own.
TEST(KeepAlive, ModuleEndingItsSessionDuringTheLastProbeIsTheOneEnd)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.Open());
    ProgramContext& ctx = r.ctx();
    ctx.timeouts.keepAliveIdle = 20ms;
    ctx.timeouts.keepAliveReply = 300ms;
    ctx.timeouts.keepAliveTries = 1;
    r.module().Behaviour().answerKeepAlive = false;
    ctx.g_KeepAliveThread.Start(ctx);
    ASSERT_TRUE(r.module().WaitCommands(wire::kKeepAlive, 1, 5s));
    r.module().EndSession();
    ASSERT_TRUE(WaitUntil([&] { return !ctx.g_KeepAliveThread.Running(); }, 5s));

    Msg down;
    ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_DISCONNECTED, ~uint64_t{0}, 0ms, &down));
    EXPECT_EQ(down.wParam, KTEXT_MODULE_ENDED);
    EXPECT_EQ(r.page.Count(WM_KESTRIN_DISCONNECTED), 1u);
    EXPECT_EQ(r.mainWindow.Count(WM_SHOW_MESSAGE), 0u); // no "Kestrin timeout"
    EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 0);
    EXPECT_EQ(r.module().ReceivedCommands(wire::kKeepAlive).size(), 1u);
}

TEST(KeepAlive, AnsweredProbeKeepsTheLinkAndReportsTheStates)
{
    SimulatedModule::Options o;
    o.inputs = 0x81;
    o.outputs = 0x42;
    ModuleLinkRig r(o);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.Open());
    ProgramContext& ctx = r.ctx();
    ctx.timeouts.keepAliveIdle = 20ms;
    ctx.g_KeepAliveThread.Start(ctx);
    Msg status;
    ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_STATUS, ~uint64_t{0}, 5s, &status));
    EXPECT_EQ(status.wParam, 0x81u);
    EXPECT_EQ(status.lParam, 0x42);
    ASSERT_TRUE(r.module().WaitCommands(wire::kKeepAlive, 3, 5s)); // and it goes on watching
    ctx.g_KeepAliveThread.Stop();
    EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 1);
    EXPECT_EQ(r.page.Count(WM_KESTRIN_DISCONNECTED), 0u);
    EXPECT_EQ(r.page.Count(WM_KESTRIN_STOP), 0u);
    EXPECT_EQ(r.mainWindow.Count(WM_SHOW_MESSAGE), 0u);
    const auto v = r.Violations();
    EXPECT_TRUE(v.empty()) << v.front();
}

TEST(KeepAlive, TrafficPostponesTheProbe)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.Open());
    ProgramContext& ctx = r.ctx();
    // Traffic every few milliseconds for longer than the idle time, which is
    // generous, so a loaded machine cannot open a quiet gap that long: the
    // first probe comes only after the traffic has stopped.
    ctx.timeouts.keepAliveIdle = 1s;
    const auto start = Clock::now();
    ctx.g_KeepAliveThread.Start(ctx);
    while (Clock::now() - start < 1500ms) {
        ctx.events.g_hActivity.Set();
        std::this_thread::sleep_for(5ms);
    }
    const auto quietFrom = Clock::now();
    ASSERT_TRUE(r.module().WaitCommands(wire::kKeepAlive, 1, 10s));
    EXPECT_GT(ProbeTimes(r.module()).front(), quietFrom);
    ctx.g_KeepAliveThread.Stop();
}

TEST(KeepAlive, PausedThreadSendsNothingAndStopIsQuiet)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.Open());
    ProgramContext& ctx = r.ctx();
    ctx.timeouts.keepAliveIdle = 10ms;
    ctx.timeouts.keepAliveReply = 60s;
    r.module().Behaviour().answerKeepAlive = false;

    ctx.g_KeepAliveThread.Start(ctx);
    ASSERT_TRUE(r.module().WaitCommands(wire::kKeepAlive, 1, 5s));
    ctx.g_KeepAliveThread.Pause(); // while it waits for a reply
    const size_t probes = ProbeTimes(r.module()).size();
    std::this_thread::sleep_for(100ms); // ten quiet periods
    EXPECT_EQ(ProbeTimes(r.module()).size(), probes);
    EXPECT_TRUE(ctx.g_KeepAliveThread.Running());

    ctx.g_KeepAliveThread.Resume();
    ASSERT_TRUE(r.module().WaitCommands(wire::kKeepAlive, probes + 1, 5s));
    const auto stopAt = Clock::now();
    ctx.g_KeepAliveThread.Stop(); // it waits up to a minute for a reply: the stop ends that
    EXPECT_LT(Clock::now() - stopAt, 5s);
    EXPECT_FALSE(ctx.g_KeepAliveThread.Running());
    EXPECT_EQ(r.page.Count(WM_KESTRIN_STOP), 0u);
    EXPECT_EQ(r.page.Count(WM_KESTRIN_DISCONNECTED), 0u);
    EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 1);
    EXPECT_TRUE(r.Violations().empty());
}

// Panel frames flow for longer than the quiet time, then stop: no probe
// while they flow, and the first one leaves the quiet time after the last
// frame was handed to the socket (the probe is stamped on arrival, later
// than it left, never earlier).
TEST(KeepAlive, ProbeFollowsTheLastPanelFrameByTheQuietTime)
{
    // The program's sender, noting when each frame goes out.
    class StampingSender : public PanelFrameSender {
    public:
        explicit StampingSender(PanelFrameSender& inner) : m_inner(inner) {}
        bool SendPanelFrame(const CCommBuff& frame) override
        {
            last = Clock::now().time_since_epoch().count();
            ++count;
            return m_inner.SendPanelFrame(frame);
        }
        Clock::time_point Last() const { return Clock::time_point(Clock::duration(last.load())); }
        std::atomic<Clock::rep> last{0};
        std::atomic<int> count{0};

    private:
        PanelFrameSender& m_inner;
    };

    corvane::testing::SessionRig rig;
    ASSERT_TRUE(rig.ok);
    ProgramContext& ctx = rig.ctx();
    const auto idle = 800ms;
    ctx.timeouts.keepAliveIdle = idle;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    StampingSender sender(*rig.data.m_pFrameSender.load());
    rig.data.m_pFrameSender = &sender;

    ctx.g_KeepAliveThread.Start(ctx);
    std::this_thread::sleep_for(2 * idle); // status polls every few milliseconds
    EXPECT_GT(sender.count.load(), 20);
    ctx.g_StopRequested = 1; // the session ends; the module link stays up
    ASSERT_TRUE(rig.WaitEnded());
    const auto lastFrame = sender.Last();

    ASSERT_TRUE(rig.link.module.WaitCommands(wire::kKeepAlive, 1, 10s));
    const auto probe = ProbeTimes(rig.link.module).front();
    EXPECT_GE(probe - lastFrame, idle);
    EXPECT_LT(probe - lastFrame, 2 * idle); // measured from that frame, not from a later wake
    ctx.g_KeepAliveThread.Stop();
    EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 1);
}
