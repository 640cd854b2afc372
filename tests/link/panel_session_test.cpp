#include <gtest/gtest.h>

#include <algorithm>

#include "link/wire/FrameBuilders.h"
#include "link/operations/OperationFinish.h"
#include "platform/Messages.h"
#include "document/AddressMap.h"
#include "support/PeerProcess.h"
#include "support/SessionRig.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::SessionRig;
using corvane::testing::WaitUntil;
using namespace std::chrono_literals;

namespace {

const Bytes kLoginRequest = {0x05, 0x00, 0x00, 0x10};
const Bytes kEndingFrame = {0xE5, 0xB8, 0x5C, 0x03};
const Bytes kZoneReply = {0xE3, 0x01};
const Bytes kPgmReply = {0xE3, 0x02};
// The silence the tests of the silence time-out wait for.
constexpr auto kSilence = 1s;

size_t CountOf(const std::vector<Bytes>& frames, const Bytes& frame)
{
    return static_cast<size_t>(std::count(frames.begin(), frames.end(), frame));
}

// Index of the first message with this number and wParam, or -1.
int IndexOf(const std::vector<RecordingMessageTarget::Message>& posts, uint32_t message, uint64_t wParam,
            int from = 0)
{
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < posts.size(); ++i)
        if (posts[i].message == message && posts[i].wParam == wParam)
            return static_cast<int>(i);
    return -1;
}

// Ends an online session with STOP and waits for its end.
void StopSession(SessionRig& rig)
{
    rig.ctx().g_StopRequested = 1;
    ASSERT_TRUE(rig.WaitEnded());
}

// A state machine that sends `frame` at every call and counts its calls;
// with `finishOnEcho` it finishes as a transfer when the panel echoes it.
struct FakeOperation {
    Bytes frame;
    bool finishOnEcho = false;
    std::atomic<int> calls{0};
    std::atomic<int> firstCalls{0};

    OperationMachine Machine()
    {
        return [this](OperationCall& c) {
            ++calls;
            firstCalls += c.firstCall;
            const bool echo = c.received.length >= frame.size() &&
                              std::equal(frame.begin(), frame.end(), c.received.bytes);
            if (finishOnEcho && echo) {
                c.progress = 100;
                FinishTransfer(c.ctx, c.data, c.toSend);
                return;
            }
            c.toSend.Clear();
            c.toSend.AppendBytes(frame.data(), frame.size());
            c.progress = static_cast<uint8_t>(std::min(90, c.progress + 10));
        };
    }
};

// The recording window that also lets a test act at a message, on the
// thread that posts it (the worker's, at the moment it posts).
struct HookedWindow : MessageTarget {
    RecordingMessageTarget& inner;
    std::function<void(uint32_t, uint64_t)> hook;
    explicit HookedWindow(RecordingMessageTarget& w) : inner(w) {}
    void Post(uint32_t message, uint64_t wParam, int64_t lParam) override
    {
        inner.Post(message, wParam, lParam);
        if (hook)
            hook(message, wParam);
    }
};

} // namespace

// Connect, log in, poll the idle panel with paced replies that follow the
// kind of each status frame, then STOP: the first stage ends the panel
// session with the ending frame and leaves the module link up.
TEST(PanelSession, LogsInPollsAndStopsInTwoStages)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    SimulatedPanel::Status status;
    status.zoneStates = {0x81, 0x41};
    status.partition = 0x01;
    rig.panel->SetStatus(status);

    ASSERT_TRUE(rig.Start());
    EXPECT_EQ(rig.data.m_workerRunning.load(), 1); // marked before the thread runs
    EXPECT_FALSE(rig.Start());                     // one worker only
    ASSERT_TRUE(rig.WaitOnline());
    EXPECT_EQ(rig.ctx().g_Online.load(), 1);
    ASSERT_TRUE(rig.WaitStatusFrames(1));

    const std::vector<Bytes> login = {
        kLoginRequest,           {0x05, 0x83, 0x58, 0x10}, {0xE5, 0x88, 0x6F, 0x04},
        {0x73, 0x06},            {0xE5, 0x90, 0x49, 0x00}, kZoneReply,
    };
    auto frames = rig.PanelFrames();
    ASSERT_GE(frames.size(), login.size());
    EXPECT_EQ(std::vector<Bytes>(frames.begin(), frames.begin() + 6), login);
    EXPECT_EQ(rig.panel->RightAnswers(), 1);
    EXPECT_EQ(rig.ctx().g_PanelModel.Code(), 36);

    const CommandEnables& en = rig.ctx().commandEnables;
    EXPECT_EQ(en.Get(ID_READ_INSTALLER), 1);
    EXPECT_EQ(en.Get(ID_ABORT), 1);
    EXPECT_EQ(en.Get(ID_CONNECT), 0);

    ASSERT_TRUE(rig.WaitStatusFrames(6));
    StopSession(rig);

    frames = rig.PanelFrames();
    EXPECT_EQ(frames.back(), kEndingFrame);
    EXPECT_EQ(rig.panel->EndingFrames(), 1); // echoed at once
    // Between login and ending, one reply per status frame, alternating as the frames do.
    const std::vector<Bytes> polling(frames.begin() + 6, frames.end() - 1);
    ASSERT_GE(polling.size(), 5u);
    for (size_t i = 0; i < polling.size(); ++i)
        EXPECT_EQ(polling[i], i % 2 == 0 ? kZoneReply : kPgmReply) << i;
    for (auto delay : rig.panel->ReplyDelays())
        EXPECT_GE(delay, rig.ctx().timeouts.statusPollPacing);
    EXPECT_TRUE(rig.panel->Unknown().empty());

    // What the windows were told.
    const auto posts = rig.window.Messages();
    EXPECT_GE(IndexOf(posts, WM_PANEL_STATUS, STATUS_MODEL), 0);
    EXPECT_GE(IndexOf(posts, WM_PANEL_STATUS, 0x840E), 0); // zones
    EXPECT_GE(IndexOf(posts, WM_PANEL_STATUS, 0x8A0C), 0); // PGMs: 8 + 2 bytes
    RecordingMessageTarget::Message io;
    ASSERT_TRUE(rig.modulePage.WaitFor(WM_KESTRIN_STATUS, 0x01, 0ms, &io)); // the module's inputs ...
    EXPECT_EQ(io.lParam, 0x02);                                              // ... and outputs
    EXPECT_EQ(rig.data.m_partitioned.load(), 1);
    const int offline = IndexOf(posts, WM_PANEL_STATUS, STATUS_OFFLINE);
    EXPECT_GT(offline, IndexOf(posts, WM_SET_PANEL_STATUS, 19));
    EXPECT_EQ(rig.ShownTexts(), std::vector<uint64_t>{24});
    const auto panes = rig.Params(WM_SET_PANEL_STATUS);
    EXPECT_EQ(panes.front(), 16u);
    EXPECT_EQ(panes.back(), 84u);

    // The session ended; the module link is still up and nobody logged out.
    EXPECT_EQ(rig.ctx().g_Online.load(), 0);
    EXPECT_EQ(rig.data.m_workerRunning.load(), 0);
    EXPECT_EQ(rig.data.Operation(), OP_NONE);
    EXPECT_EQ(en.Get(ID_READ_KESTRIN), 1);
    EXPECT_EQ(en.Get(ID_ABORT), 1);
    EXPECT_EQ(en.Get(ID_CALLME), 0);
    EXPECT_EQ(en.Get(ID_READ_INSTALLER), 0);
    for (const auto& d : rig.link.module.Received())
        EXPECT_NE(d.header.command, wire::kEndSession);
    EXPECT_TRUE(rig.link.module.Violations().empty());
    const auto datagrams = rig.link.module.Received();
    EXPECT_EQ(datagrams.front().header.command, wire::kPanelOpen);
    EXPECT_EQ(datagrams.back().header.command, wire::kPanelData);

    // Connect comes back only after the guard's delay.
    EXPECT_TRUE(rig.ctx().g_GuardThread.Pending());
    EXPECT_EQ(en.Get(ID_CONNECT), 0);
    EXPECT_TRUE(WaitUntil([&] { return en.Get(ID_CONNECT) == 1; }, 5s));
    EXPECT_EQ(en.Get(ID_CALLME), 0); // the link is up

    // A new session can start once the last one ended.
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(WaitUntil([&] { return rig.panel->RightAnswers() == 2; }, 10s));
    rig.ctx().sessionWorker.Halt();
    EXPECT_EQ(rig.data.m_workerRunning.load(), 0);
}

TEST(PanelSession, LoginFailures)
{
    struct Row {
        const char* name;
        SimulatedPanel::Identity identity;
        std::function<void(SessionRig&)> setUp;
        uint64_t text;
        size_t frames; // the panel got these, and nothing after the failure
    };
    SimulatedPanel::Identity base;
    auto with = [&](auto change) {
        SimulatedPanel::Identity id = base;
        change(id);
        return id;
    };
    const Row rows[] = {
        {"wrong Panel ID", base, [](SessionRig& r) { r.ctx().connection.g_PanelId = 0x1235; }, 8, 4},
        {"wrong PC ID", base, [](SessionRig& r) { r.panel->Poke(0x409, 0x79); }, 9, 4},
        {"seventh challenge", base, [](SessionRig& r) { r.panel->rechallenge = true; }, 9, 7},
        {"newer model", with([](auto& i) { i.model = 0x2A; }), nullptr, 5184, 1},
        {"unknown model", with([](auto& i) { i.model = 0x20; }), nullptr, 5185, 1},
        {"17 zones", with([](auto& i) { i.zones = 17; }), nullptr, 5912, 1},
        {"9 PGMs", with([](auto& i) { i.pgms = 9; }), nullptr, 5912, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SessionRig rig(r.identity);
        ASSERT_TRUE(rig.ok);
        if (r.setUp)
            r.setUp(rig);
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.WaitEnded());
        EXPECT_EQ(rig.ShownTexts(), std::vector<uint64_t>{r.text});
        EXPECT_EQ(rig.PanelFrames().size(), r.frames);
        EXPECT_EQ(rig.ctx().g_Online.load(), 0);
        EXPECT_EQ(rig.ctx().commandEnables.Get(ID_CONNECT), 1); // never online: at once
        EXPECT_FALSE(rig.ctx().g_GuardThread.Pending());
        EXPECT_TRUE(rig.window.WaitFor(WM_PANEL_STATUS, STATUS_OFFLINE, 0ms));
    }
}

// An operation given before the session or while it logs in runs after
// the login's [E3 01], at the panel's next frame.
TEST(PanelSession, QueuedOperationRunsAfterLogin)
{
    for (bool duringLogin : {false, true}) {
        SCOPED_TRACE(duringLogin ? "during login" : "before the session");
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        FakeOperation read{{0xE5, 0x88, 0x6F, 0x05}, true};
        rig.ctx().sessionWorker.SetOperationMachine(OP_READ_MASTER, read.Machine());
        if (duringLogin) {
            rig.panel->SetObserver([&](const Bytes& f) {
                if (f.size() >= 4 && Bytes(f.begin(), f.begin() + 4) == Bytes{0xE5, 0x88, 0x6F, 0x04})
                    rig.data.SetOperation(OP_READ_MASTER);
            });
            ASSERT_TRUE(rig.Start());
        } else {
            ASSERT_TRUE(rig.ctx().sessionWorker.Start(rig.data, OP_READ_MASTER));
        }
        ASSERT_TRUE(WaitUntil([&] { return read.calls.load() == 2; }, 10s));
        ASSERT_TRUE(rig.WaitStatusFrames(3));
        StopSession(rig);

        const auto frames = rig.PanelFrames();
        ASSERT_GE(frames.size(), 10u);
        EXPECT_EQ(frames[5], kZoneReply); // the login's end
        EXPECT_EQ(frames[6], (Bytes{0xE5, 0x88, 0x6F, 0x05}));
        EXPECT_EQ(frames[7], (Bytes{0xE6, 0x90, 0x1A, 0x00, 0x00}));
        EXPECT_EQ(frames[8], kZoneReply); // idle again
        EXPECT_EQ(read.calls.load(), 2);
        EXPECT_EQ(read.firstCalls.load(), 1);

        const auto posts = rig.window.Messages();
        const int status = IndexOf(posts, WM_PROGRESS, PROGRESS_STATUS);
        ASSERT_GE(status, 0);
        EXPECT_EQ(std::string(posts[size_t(status)].block.begin(), posts[size_t(status)].block.end()),
                  "Baixando página master");
        EXPECT_EQ(posts[size_t(status) + 1].wParam, PROGRESS_START);
        EXPECT_EQ(posts[size_t(status) + 1].lParam, 0); // a download
        EXPECT_GT(IndexOf(posts, WM_PROGRESS, PROGRESS_DONE, status), status);
        EXPECT_EQ(rig.ShownTexts(), std::vector<uint64_t>{24});
    }
}

// How each operation is announced to the progress dialog.
TEST(PanelSession, Announcements)
{
    struct Row {
        int code;
        int argument;
        uint8_t partition; // the status frames' partition byte
        const char* text;  // nullptr: no announcement
        int64_t upload;
    };
    const Row rows[] = {
        {OP_ARM, 1, 0x00, "Armando", 0},
        {OP_ARM, 2, 0x02, "Armando partição B", 0},
        {OP_DISARM, 1, 0x01, "Desarmando partição A", 0},
        {OP_BYPASS_ZONE, 4, 0x00, "Inibindo zona 5", 0},
        {OP_WRITE_INSTALLER, 0, 0x00, "Enviando página do instalador", 1},
        {OP_READ_EVENTS, 0, 0x00, nullptr, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        SimulatedPanel::Status status;
        status.partition = r.partition;
        rig.panel->SetStatus(status);
        FakeOperation op{{0xE5, 0x88, 0x6F, 0x07}, true};
        rig.ctx().sessionWorker.SetOperationMachine(r.code, op.Machine());
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.WaitStatusFrames(2)); // the partition is known
        rig.data.SetOperation(r.code, r.argument);
        ASSERT_TRUE(WaitUntil([&] { return op.calls.load() == 2; }, 10s));
        StopSession(rig);
        EXPECT_EQ(op.firstCalls.load(), 1);

        const auto posts = rig.window.Messages();
        const int status0 = IndexOf(posts, WM_PROGRESS, PROGRESS_STATUS);
        const int position = IndexOf(posts, WM_PROGRESS, PROGRESS_POS);
        if (!r.text) {
            EXPECT_LT(status0, 0);
            EXPECT_LT(position, 0); // it shows its own progress
            continue;
        }
        ASSERT_GE(status0, 0);
        EXPECT_EQ(std::string(posts[size_t(status0)].block.begin(), posts[size_t(status0)].block.end()), r.text);
        EXPECT_EQ(posts[size_t(status0) + 1].lParam, r.upload);
        EXPECT_GT(position, status0);
    }
}

TEST(PanelSession, OperationWithoutItsMachineIsRefused)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    rig.ctx().sessionWorker.SetOperationMachine(OP_ARM, {});
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    rig.data.SetOperation(OP_ARM);
    ASSERT_TRUE(rig.window.WaitFor(WM_SHOW_MESSAGE, 5911, 10s));
    const int seen = rig.panel->StatusFramesSent();
    ASSERT_TRUE(rig.WaitStatusFrames(seen + 2)); // still polling
    EXPECT_EQ(rig.data.Operation(), OP_IDLE);
    EXPECT_FALSE(rig.data.NewOperation());
    EXPECT_LT(IndexOf(rig.window.Messages(), WM_PROGRESS, PROGRESS_START), 0);
    StopSession(rig);
    EXPECT_EQ(rig.PanelFrames().back(), kEndingFrame);
}

// A panel of another model than the document's: the queued write is not
// run (it would send that model's factory defaults), the session goes on.
TEST(PanelSession, OtherModelDropsTheQueuedWrite)
{
    SimulatedPanel::Identity id;
    id.model = 40;
    SessionRig rig(id);
    ASSERT_TRUE(rig.ok);
    FakeOperation write{{0xE5, 0x88, 0x6F, 0x07}, true};
    rig.ctx().sessionWorker.SetOperationMachine(OP_WRITE_INSTALLER, write.Machine());
    ASSERT_TRUE(rig.ctx().sessionWorker.Start(rig.data, OP_WRITE_INSTALLER));
    ASSERT_TRUE(rig.WaitOnline());
    ASSERT_TRUE(rig.WaitStatusFrames(2));
    StopSession(rig);
    EXPECT_EQ(write.calls.load(), 0);
    EXPECT_EQ(rig.ShownTexts(), (std::vector<uint64_t>{5913, 24}));
    EXPECT_EQ(rig.ctx().g_PanelModel.Code(), 40);
}

// A read queued for a panel of another model waits for the window's
// acknowledgement (its reset to that model's defaults), then runs, so the
// defaults never overwrite what it read.
TEST(PanelSession, OtherModelHoldsTheQueuedReadUntilAcknowledged)
{
    SimulatedPanel::Identity id;
    id.model = 40;
    SessionRig rig(id);
    ASSERT_TRUE(rig.ok);
    FakeOperation read{{0xE5, 0x88, 0x6F, 0x07}, true};
    rig.ctx().sessionWorker.SetOperationMachine(OP_READ_INSTALLER, read.Machine());
    ASSERT_TRUE(rig.ctx().sessionWorker.Start(rig.data, OP_READ_INSTALLER));
    ASSERT_TRUE(rig.WaitOnline());
    ASSERT_TRUE(rig.WaitStatusFrames(2));
    EXPECT_EQ(read.calls.load(), 0);
    EXPECT_EQ(rig.data.AcknowledgeModel(), OP_READ_INSTALLER);
    EXPECT_TRUE(WaitUntil([&] { return read.calls.load() > 0; }, 10s));
    StopSession(rig);
}

TEST(PanelSession, ResendRequests)
{
    for (int requests : {10, 11}) {
        SCOPED_TRACE(requests);
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.WaitStatusFrames(2));
        rig.panel->resendRequests = requests;
        if (requests == 11) {
            ASSERT_TRUE(rig.WaitEnded());
        } else {
            ASSERT_TRUE(WaitUntil([&] { return rig.panel->resendRequests.load() == 0; }, 10s));
            const int seen = rig.panel->StatusFramesSent();
            ASSERT_TRUE(rig.WaitStatusFrames(seen + 2)); // a status frame set the count back
            EXPECT_EQ(rig.data.m_workerRunning.load(), 1);
            StopSession(rig);
        }
        const auto frames = rig.PanelFrames();
        EXPECT_EQ(frames.back(), kEndingFrame);
        // The frame asked for again went out once more for every request but the eleventh.
        size_t run = 0, longest = 0;
        for (size_t i = 1; i < frames.size(); ++i) {
            run = frames[i] == frames[i - 1] ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_EQ(longest, 10u);
        EXPECT_EQ(rig.ShownTexts(), std::vector<uint64_t>{24});
    }
}

// [13 C0]: every frame of the panel is answered [13 C0] until [13 CA]; then
// the user is told and the session ends.
TEST(PanelSession, SuspensionEndsTheSession)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitStatusFrames(2));
    rig.panel->suspendReplies = 2;
    rig.panel->suspend = 1;
    ASSERT_TRUE(rig.WaitEnded());
    const auto frames = rig.PanelFrames();
    EXPECT_EQ(CountOf(frames, Bytes{0x13, 0xC0}), 3u);
    EXPECT_EQ(frames.back(), kEndingFrame);
    EXPECT_EQ(rig.ShownTexts(), (std::vector<uint64_t>{10, 24}));
}

TEST(PanelSession, EndFrameOfThePanel)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitStatusFrames(2));
    rig.panel->endFrame = 1;
    ASSERT_TRUE(rig.WaitEnded());
    EXPECT_EQ(rig.panel->EndingFrames(), 0); // ends without an ending frame
    EXPECT_EQ(rig.ShownTexts(), std::vector<uint64_t>{24});
}

// A silent panel ends the session with a message, during the login too.
TEST(PanelSession, SilenceEndsTheSessionWithAMessage)
{
    struct Row {
        const char* name;
        bool online;
        std::vector<uint64_t> texts;
    } rows[] = {{"during login", false, {6}}, {"online", true, {6, 24}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        rig.ctx().timeouts.panelSilence = kSilence;
        if (!r.online)
            rig.panel->silent = true;
        ASSERT_TRUE(rig.Start());
        if (r.online) {
            ASSERT_TRUE(rig.WaitStatusFrames(2));
            rig.panel->silent = true;
        }
        ASSERT_TRUE(rig.WaitEnded());
        EXPECT_EQ(rig.ShownTexts(), r.texts);
        EXPECT_EQ(rig.ctx().commandEnables.Get(ID_CONNECT), r.online ? 0 : 1);
        EXPECT_EQ(rig.ctx().commandEnables.Get(ID_READ_INSTALLER), 0);
        EXPECT_TRUE(rig.window.WaitFor(WM_PANEL_STATUS, STATUS_OFFLINE, 0ms));
    }
}

TEST(PanelSession, GarbageFromThePanel)
{
    // Garbage in place of an answer: nothing to take, and the panel falls silent.
    {
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        rig.ctx().timeouts.panelSilence = kSilence;
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.WaitStatusFrames(2));
        rig.panel->garbage = 1;
        ASSERT_TRUE(rig.WaitEnded());
        EXPECT_EQ(rig.ShownTexts(), (std::vector<uint64_t>{6, 24}));
    }
    // Garbage before good answers is dropped and the session goes on.
    {
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        rig.panel->garbageBefore = 8; // during the login as well
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.WaitStatusFrames(4));
        StopSession(rig);
        EXPECT_EQ(rig.panel->garbageBefore.load(), 0);
        EXPECT_EQ(rig.ShownTexts(), std::vector<uint64_t>{24});
    }
}

// The module ends its session while a write runs: the panel session ends
// at once, the progress dialog closes and the user learns that the write
// did not complete.
TEST(PanelSession, ModuleEndsTheSessionDuringAWrite)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    FakeOperation write{{0xE5, 0x88, 0x6F, 0x07}};
    rig.ctx().sessionWorker.SetOperationMachine(OP_WRITE_INSTALLER, write.Machine());
    std::atomic<int> writes{0};
    rig.panel->SetObserver([&](const Bytes& f) {
        if (f.size() >= 4 && f[3] == 0x07 && ++writes == 3)
            rig.link.module.EndSession();
    });
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    rig.data.SetOperation(OP_WRITE_INSTALLER);
    ASSERT_TRUE(rig.WaitEnded());

    EXPECT_EQ(rig.panel->EndingFrames(), 0);
    // The link went with the session: no second Stop is asked for.
    EXPECT_EQ(rig.ShownTexts(), (std::vector<uint64_t>{5914}));
    const auto posts = rig.window.Messages();
    const int start = IndexOf(posts, WM_PROGRESS, PROGRESS_START);
    ASSERT_GE(start, 0);
    EXPECT_EQ(posts[size_t(start)].lParam, 1); // an upload
    EXPECT_GT(IndexOf(posts, WM_PROGRESS, PROGRESS_DONE, start), start);
    EXPECT_EQ(rig.data.m_operationRunning.load(), 0);
    EXPECT_EQ(rig.ctx().commandEnables.Get(ID_WRITE_INSTALLER), 0);
}

// The abort event during an operation (a busy panel's notice, not the
// user) drops it; the session stays online and the next frame closes its
// progress dialog. The dropped write, or read, is reported as incomplete.
TEST(PanelSession, CancelledOperationLeavesTheSessionOnline)
{
    struct Row {
        int code;
        std::vector<uint64_t> texts;
    } rows[] = {{OP_READ_INSTALLER, {5917, 24}}, {OP_WRITE_MASTER, {5914, 24}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        FakeOperation op{{0xE5, 0x88, 0x6F, 0x07}};
        rig.ctx().sessionWorker.SetOperationMachine(r.code, op.Machine());
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.WaitOnline());
        rig.ctx().commandEnables.savedWriteMaster = 1;
        rig.data.SetOperation(r.code);
        ASSERT_TRUE(WaitUntil([&] { return op.calls.load() >= 3; }, 10s));
        const size_t before = rig.window.Messages().size();
        rig.ctx().events.g_hAbort.Set();
        ASSERT_TRUE(WaitUntil([&] {
            return IndexOf(rig.window.Messages(), WM_PROGRESS, PROGRESS_DONE, int(before)) >= 0;
        }, 10s));
        const int seen = rig.panel->StatusFramesSent();
        ASSERT_TRUE(rig.WaitStatusFrames(seen + 2));
        EXPECT_EQ(rig.data.Operation(), OP_IDLE);
        EXPECT_EQ(rig.ctx().commandEnables.Get(ID_READ_INSTALLER), 1);
        EXPECT_EQ(rig.ctx().commandEnables.Get(ID_WRITE_MASTER), 1);
        StopSession(rig);
        EXPECT_EQ(rig.ShownTexts(), r.texts);
    }
}

// A frame that arrives while the worker pauses is taken without a wait, and
// the wake-up it left behind finds the queue empty: the worker waits on and
// never answers a frame that does not exist. Every frame the program sends
// makes the panel answer, so the frames going round stay two (the polling
// and the extra frame) until the panel falls silent; a third would be an
// answer to nothing.
TEST(PanelSession, WakeUpWithoutAFrameIsNoFrame)
{
    SessionRig rig({}, 10);
    ASSERT_TRUE(rig.ok);
    rig.ctx().timeouts.panelSilence = kSilence;
    std::atomic<int> replies{0};
    rig.panel->SetObserver([&](const Bytes& f) {
        if (f.size() >= 2 && f[0] == 0xE3 && ++replies == 3) {
            Bytes extra = rig.panel->BuildStatusFrame(true);
            extra.push_back(rig.link.module.options().inputs);
            extra.push_back(rig.link.module.options().outputs);
            rig.link.module.SendPanelFrame(extra, rig.ctx().timeouts.statusPollPacing / 3);
        }
    });
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitStatusFrames(8));
    rig.panel->silent = true;
    ASSERT_TRUE(rig.WaitEnded());
    EXPECT_EQ(rig.panel->FramesWhileSilent(), 2);
}

TEST(PanelSession, HaltEndsARunningSession)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    rig.ctx().sessionWorker.Halt();
    EXPECT_FALSE(rig.ctx().sessionWorker.Running());
    EXPECT_EQ(rig.data.m_workerRunning.load(), 0);
    EXPECT_EQ(rig.ctx().g_Online.load(), 0);
    EXPECT_TRUE(rig.window.WaitFor(WM_PANEL_STATUS, STATUS_OFFLINE, 0ms));
    EXPECT_FALSE(rig.ctx().g_ReceiveThread.Running());
}

// A link opening that fails, or no RAM table from the document: the session
// ends before its login.
TEST(PanelSession, EndsBeforeTheLogin)
{
    struct Row {
        const char* name;
        bool linkUp;
        bool ramTable;
        std::vector<uint64_t> texts;
    } rows[] = {{"link opening fails", false, true, {}}, {"no RAM table", true, false, {5915}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        rig.ctx().kestrin.g_KestrinLinkUp = r.linkUp;
        rig.ctx().kestrin.g_ConnectMode = CONNECT_DIRECT;
        rig.ctx().connection.g_Password = "0000"; // the module wants another
        if (!r.ramTable)
            rig.data.m_ramLocations.fill(0xFF);
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.WaitEnded());
        EXPECT_TRUE(rig.PanelFrames().empty());
        EXPECT_EQ(rig.ShownTexts(), r.texts);
        if (!r.linkUp) { // the module page tells why
            EXPECT_TRUE(rig.modulePage.WaitFor(WM_KESTRIN_CONNECT_DONE, KESTRIN_WRONG_PASSWORD, 0ms));
        }
        const CommandEnables& en = rig.ctx().commandEnables;
        EXPECT_EQ(en.Get(ID_CONNECT), 1);
        EXPECT_EQ(en.Get(ID_CALLME), r.linkUp ? 0 : 1);
        EXPECT_EQ(en.Get(ID_CONNECT_KESTRIN), r.linkUp ? 0 : 1);
        EXPECT_EQ(en.Get(ID_ABORT), r.linkUp ? 1 : 0);
        EXPECT_TRUE(rig.window.WaitFor(WM_PANEL_STATUS, STATUS_OFFLINE, 0ms));
    }
}

// With the module link down, the session opens it on its own thread with
// the last connect mode, then logs in; STOP leaves the link up. On a link
// with key exchange the panel frames travel encrypted.
TEST(PanelSession, OpensTheModuleLinkItself)
{
    for (bool keyExchange : {false, true}) {
        SCOPED_TRACE(keyExchange ? "key exchange" : "plain");
        SessionRig rig;
        ASSERT_TRUE(rig.ok);
        rig.link.module.Behaviour().keyExchange = keyExchange;
        rig.ctx().kestrin.g_KestrinLinkUp = 0;
        rig.ctx().kestrin.g_KestrinAddress = 0;
        rig.ctx().kestrin.g_ConnectMode = CONNECT_DIRECT;
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.WaitStatusFrames(3));
        EXPECT_EQ(rig.ctx().kestrin.g_KestrinLinkUp.load(), 1);
        EXPECT_EQ(rig.ctx().kestrin.g_KestrinAddress.load(), rig.link.module.options().moduleId);
        StopSession(rig);
        EXPECT_EQ(rig.PanelFrames().front(), kLoginRequest);
        EXPECT_EQ(rig.PanelFrames().back(), kEndingFrame);
        EXPECT_TRUE(rig.modulePage.WaitFor(WM_KESTRIN_CONNECT_DONE, KESTRIN_LOGGED_IN, 0ms));
        EXPECT_EQ(rig.ctx().kestrin.g_KestrinLinkUp.load(), 1);
        const auto panelDatagrams = rig.link.module.ReceivedCommands(wire::kPanelData);
        ASSERT_FALSE(panelDatagrams.empty());
        EXPECT_EQ((panelDatagrams.front().header.flags & wire::kFlagEncrypted) != 0, keyExchange);
        EXPECT_TRUE(rig.link.module.Violations().empty());
        EXPECT_EQ(rig.ShownTexts(), std::vector<uint64_t>{24});
    }
}

// The panel's RAM flag set at login: the program sets its bit, goes online
// and ends the session at the panel's next frame.
TEST(PanelSession, RamFlagAtLoginEndsTheSession)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    rig.panel->SetRam(0x49, 0x80);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitEnded());
    const std::vector<Bytes> tail = {{0xE5, 0x90, 0x49, 0x00}, {0xE5, 0x82, 0x11, 0x04}, {0xE5, 0x82, 0x11, 0x04},
                                     kEndingFrame};
    const auto frames = rig.PanelFrames();
    ASSERT_EQ(frames.size(), 4u + tail.size());
    EXPECT_EQ(std::vector<Bytes>(frames.begin() + 4, frames.end()), tail);
    EXPECT_EQ(rig.panel->Ram(0x11), 0x04);
    EXPECT_EQ(rig.ShownTexts(), std::vector<uint64_t>{24}); // it was online
    EXPECT_TRUE(rig.ctx().g_GuardThread.Pending());
}

// The same session against the simulated module and panel as a process.
TEST(PanelSession, AgainstThePeerProcess)
{
    corvane::testing::PeerProcess tool({"--module-id", "9", "--panel-id", "0x2222", "--pc-id", "0x0102"});
    ASSERT_TRUE(tool.ok());
    ProgramContext ctx;
    ctx.timeouts = Timeouts{}.Scaled(SessionRig::kDefaultDivisor);
    ASSERT_TRUE(ctx.g_Socket.Create(INADDR_LOOPBACK, 0));
    ctx.g_Socket.SetPeer(INADDR_LOOPBACK, tool.ModulePort());
    ctx.kestrin.g_KestrinLinkUp = 1;
    ctx.kestrin.g_KestrinAddress = 9;
    ctx.connection.g_PanelId = 0x2222;
    ctx.connection.g_PcId = 0x0102;
    CUploadData data;
    RecordingMessageTarget window;
    data.m_ramLocations = RamLocationTable;
    data.m_pMainWnd = &window;

    ASSERT_TRUE(ctx.sessionWorker.Start(data));
    ASSERT_TRUE(window.WaitFor(WM_SET_PANEL_STATUS, 19, 10s));
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_PANEL_STATUS) > 60; }, 10s)); // a few status frames
    ctx.g_StopRequested = 1;
    ASSERT_TRUE(ctx.events.g_hSessionEnded.Wait(10s));
    ctx.sessionWorker.Join();
    EXPECT_TRUE(window.WaitFor(WM_SHOW_MESSAGE, 24, 0ms));
    EXPECT_FALSE(window.WaitFor(WM_SHOW_MESSAGE, 6, 0ms));
    ctx.g_GuardThread.Stop();
    EXPECT_EQ(tool.Finish(), 0); // and it found nothing wrong in what it got
}

// While the session ends (its ending frames, its end, the last refresh) no
// code is taken; the caller hears so at once, and the next login runs
// nothing that was given then.
TEST(PanelSession, OperationSetWhileTheSessionEndsIsRefusedAndNotRunLater)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    FakeOperation read{{0xE5, 0x88, 0x6F, 0x05}, true};
    rig.ctx().sessionWorker.SetOperationMachine(OP_READ_MASTER, read.Machine());
    HookedWindow window(rig.window);
    rig.data.m_pMainWnd = &window;
    std::vector<std::pair<uint32_t, bool>> tries; // worker thread only
    bool offline = false;
    window.hook = [&](uint32_t message, uint64_t wParam) {
        const bool ending = message == WM_SET_PANEL_STATUS && wParam == 21;
        if (message == WM_PANEL_STATUS && wParam == STATUS_OFFLINE)
            offline = true;
        if (ending || offline)
            tries.emplace_back(message, rig.data.SetOperation(OP_READ_MASTER));
    };
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    StopSession(rig);
    window.hook = nullptr;
    ASSERT_GE(tries.size(), 3u);
    for (const auto& [message, taken] : tries)
        EXPECT_FALSE(taken) << "taken at message " << message;

    rig.window.Take();
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    ASSERT_TRUE(rig.WaitStatusFrames(rig.panel->StatusFramesSent() + 3));
    StopSession(rig);
    EXPECT_EQ(read.calls.load(), 0);
    EXPECT_EQ(IndexOf(rig.window.Messages(), WM_PROGRESS, PROGRESS_START), -1);
}

// A code queued behind a login that fails does not run: the user is told,
// and the next login runs nothing.
TEST(PanelSession, CodeQueuedBehindAFailedLoginIsReportedNotRun)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    FakeOperation read{{0xE5, 0x88, 0x6F, 0x05}, true};
    rig.ctx().sessionWorker.SetOperationMachine(OP_READ_MASTER, read.Machine());
    const uint16_t panelId = rig.ctx().connection.g_PanelId;
    rig.ctx().connection.g_PanelId = static_cast<uint16_t>(panelId + 1);
    ASSERT_TRUE(rig.ctx().sessionWorker.Start(rig.data, OP_READ_MASTER));
    ASSERT_TRUE(rig.WaitEnded());
    const auto texts = rig.ShownTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), kOperationNotRunText), texts.end());

    rig.ctx().connection.g_PanelId = panelId;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    ASSERT_TRUE(rig.WaitStatusFrames(rig.panel->StatusFramesSent() + 3));
    StopSession(rig);
    EXPECT_EQ(read.calls.load(), 0);
}

// A panel frame already queued when the worker first looks (a fast module,
// a loaded machine): the worker answers it without waiting, and that second
// datagram must not open a second panel session at the module.
TEST(PanelSession, OnlyTheFirstPanelDatagramOpensTheSession)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    ProgramContext& ctx = rig.ctx();
    ctx.timeouts.sessionStartDelay = 400ms;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(WaitUntil([&] { return rig.data.m_receiverRunning.load() != 0; }, 5s));
    Bytes status = rig.panel->BuildStatusFrame(true);
    status.insert(status.end(), {0x00, 0x00}); // the module's two state bytes
    rig.link.module.SendPanelFrame(status); // before the login request leaves
    ASSERT_TRUE(WaitUntil([&] { return rig.data.QueuedFrameCount() > 0; }, 5s));
    ASSERT_TRUE(rig.WaitOnline());

    std::vector<uint8_t> commands;
    for (const auto& d : rig.link.module.Received())
        if (d.header.command == KC_PANEL_OPEN || d.header.command == KC_PANEL_DATA)
            commands.push_back(d.header.command);
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], KC_PANEL_OPEN);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), KC_PANEL_OPEN), 1);
    EXPECT_EQ(CountOf(rig.PanelFrames(), kLoginRequest), 2u); // the queued frame was answered by repeating it
    StopSession(rig);
}
