/*
 * Checks the link's session helpers through their visible effects: the command enables of a new
 * document, what finishing an operation, transfer or command does to the enables, the session
 * block and the frame to send, how an operation is announced to the window, and how a reconnect
 * guard gives the connect command back after its delay. Each test builds its own context and
 * session block, and a RecordingMessageTarget stands in for the main window so its posts can be
 * counted and read.
 */
#include <gtest/gtest.h>

#include <memory>

#include "link/operations/OperationFinish.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"
#include "support/SessionRig.h"

using namespace corvane;
using corvane::testing::WaitUntil;
using namespace std::chrono_literals;

TEST(CommandEnables, ValuesOfANewDocument)
{
    CommandEnables en;
    const std::pair<uint16_t, int> expected[] = {
        {ID_CONNECT, 1},        {ID_CALLME, 1},          {ID_WAIT_CALLBACK, 1},   {ID_ABORT, 0},
        {ID_READ_INSTALLER, 0}, {ID_WRITE_INSTALLER, 0}, {ID_READ_MASTER, 0},     {ID_WRITE_MASTER, 0},
        {ID_READ_EVENTS, 0},    {ID_CONNECT_KESTRIN, 1}, {ID_CALLME_KESTRIN, 1},  {ID_READ_KESTRIN, 0},
        {ID_WRITE_KESTRIN, 0},  {ID_FIRMWARE_UPDATE, 0}, {ID_FILE_PRINT_PREVIEW, 1}, {ID_FILE_PRINT, 1},
    };
    // The command id is streamed into each failure, so a wrong default names the command that
    // broke.
    for (const auto& [id, value] : expected)
        EXPECT_EQ(en.Get(id), value) << id;
    // The saved write enables start at zero; FinishTransfer restores the live write enables from
    // them, which is why only write master comes back as 1 later, after savedWriteMaster is set.
    EXPECT_EQ(en.savedWriteInstaller.load(), 0);
    EXPECT_EQ(en.savedWriteMaster.load(), 0);
    en.Set(12345, 1); // not a command: ignored
    // An unknown id reads back as 0 even after being set to 1.
    EXPECT_EQ(en.Get(12345), 0);
}

TEST(FinishOperation, OnlyWhileOnline)
{
    ProgramContext ctx;
    CUploadData data;
    RecordingMessageTarget window;
    data.m_pMainWnd = &window;
    data.ChangeOperation(OP_READ_MASTER);
    data.m_operationRunning = 1;
    data.m_step = 9;
    // With g_Online still zero, FinishOperation changes nothing: the operation stays
    // OP_READ_MASTER and no message is posted.
    FinishOperation(ctx, data);
    EXPECT_EQ(data.Operation(), OP_READ_MASTER);
    EXPECT_EQ(window.Messages().size(), 0u);

    // Going online is what lets the finish run; savedWriteMaster is set so a restored enable can
    // be told apart from the cleared savedWriteInstaller.
    ctx.g_Online = 1;
    ctx.commandEnables.savedWriteMaster = 1;
    CCommBuff toSend;
    // FinishTransfer returns the block to OP_IDLE, clears the running flag, sets the step to 1,
    // fills toSend with the five bytes below and posts a panel status and a done progress message.
    FinishTransfer(ctx, data, toSend);
    EXPECT_EQ(data.Operation(), OP_IDLE);
    EXPECT_EQ(data.m_operationRunning.load(), 0);
    EXPECT_EQ(data.m_step.load(), 1);
    EXPECT_EQ(std::vector<uint8_t>(toSend.bytes, toSend.bytes + toSend.length),
              (std::vector<uint8_t>{0xE6, 0x90, 0x1A, 0x00, 0x00}));
    EXPECT_TRUE(window.WaitFor(WM_SET_PANEL_STATUS, 19, 0ms));
    EXPECT_TRUE(window.WaitFor(WM_PROGRESS, PROGRESS_DONE, 0ms));
    const CommandEnables& en = ctx.commandEnables;
    EXPECT_EQ(en.Get(ID_WRITE_MASTER), 1);    // from its saved copy
    EXPECT_EQ(en.Get(ID_WRITE_INSTALLER), 0); // likewise
    // While online, the connect and call commands end disabled and the read, abort, module and
    // print commands enabled.
    for (uint16_t id : {ID_CONNECT, ID_CALLME, ID_WAIT_CALLBACK, ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN})
        EXPECT_EQ(en.Get(id), 0) << id;
    for (uint16_t id : {ID_READ_INSTALLER, ID_READ_EVENTS, ID_READ_MASTER, ID_ABORT, ID_READ_KESTRIN,
                        ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW})
        EXPECT_EQ(en.Get(id), 1) << id;

    // The two-byte frame replaces the five bytes left by FinishTransfer rather than being
    // appended.
    FinishCommand(ctx, data, toSend);
    EXPECT_EQ(std::vector<uint8_t>(toSend.bytes, toSend.bytes + toSend.length),
              (std::vector<uint8_t>{0xE3, 0x01}));
}

TEST(AnnounceOperation, OncePerOperation)
{
    struct Row {
        uint32_t id;
        int64_t upload;
    } rows[] = {{5054, 1}, {5052, 1}, {5053, 0}, {5051, 0}, {5041, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        CUploadData data;
        RecordingMessageTarget window;
        data.m_pMainWnd = &window;
        data.BeginSession();
        data.ChangeOperation(OP_IDLE);
        data.SetOperation(OP_READ_INSTALLER);
        uint8_t progress = 77;
        // The first call announces: progress drops to 0, m_operationRunning and m_step become 1,
        // and a status string loaded by id and a start message are posted; the repeat finds the
        // operation announced and posts nothing, so two posts remain.
        AnnounceOperationById(data, progress, r.id);
        AnnounceOperationById(data, progress, r.id); // no second announcement
        EXPECT_EQ(progress, 0);
        EXPECT_EQ(data.m_operationRunning.load(), 1);
        EXPECT_EQ(data.m_step.load(), 1);
        const auto posts = window.Messages();
        ASSERT_EQ(posts.size(), 2u);
        EXPECT_EQ(posts[0].wParam, PROGRESS_STATUS);
        EXPECT_EQ(std::string(posts[0].block.begin(), posts[0].block.end()), LoadResString(r.id));
        EXPECT_EQ(posts[1].wParam, PROGRESS_START);
        // lParam is 1 for ids 5054 and 5052 and 0 for the others in the table.
        EXPECT_EQ(posts[1].lParam, r.upload);
    }
}

// The guard's delay is generous, so "still pending" right after the start
// holds on a loaded machine too; both rows wait at the same time.
TEST(ReconnectGuard, GivesConnectBackAfterItsDelay)
{
    struct Row {
        uint8_t linkUp;
        uint8_t callMeAfter;
    } rows[] = {{0, 1}, {1, 0}};
    // Each guard holds references to its own enables and link flag; keeping each on the heap
    // leaves those addresses fixed while the vector grows.
    struct Guarded {
        CommandEnables en;
        std::atomic<uint8_t> linkUp;
        ReconnectGuard guard{en, linkUp};
        explicit Guarded(uint8_t up) : linkUp(up) { en.Set({ID_CONNECT, ID_CALLME}, 0); }
    };
    std::vector<std::unique_ptr<Guarded>> guards;
    for (const auto& r : rows) {
        guards.push_back(std::make_unique<Guarded>(r.linkUp));
        // Both guards start before any check, so their one-second delays run together.
        guards.back()->guard.Start(1s);
    }
    for (size_t i = 0; i < guards.size(); ++i) {
        SCOPED_TRACE(int(rows[i].linkUp));
        Guarded& g = *guards[i];
        EXPECT_TRUE(g.guard.Pending());
        EXPECT_EQ(g.en.Get(ID_CONNECT), 0);
    }
    for (size_t i = 0; i < guards.size(); ++i) {
        SCOPED_TRACE(int(rows[i].linkUp));
        Guarded& g = *guards[i];
        // Once pending ends, connect is 1 again; call-me follows the link flag, 1 when the link is
        // down and 0 when up, and gets its own wait since it may settle a little later.
        ASSERT_TRUE(WaitUntil([&] { return !g.guard.Pending(); }, 10s));
        EXPECT_EQ(g.en.Get(ID_CONNECT), 1);
        EXPECT_TRUE(WaitUntil([&] { return g.en.Get(ID_CALLME) == rows[i].callMeAfter; }, 1s));
    }
}

TEST(ReconnectGuard, StoppedGuardLeavesTheEnables)
{
    CommandEnables en;
    en.Set(ID_CONNECT, 0);
    std::atomic<uint8_t> linkUp{0};
    {
        ReconnectGuard guard(en, linkUp);
        guard.Start(10s);
        guard.Start(10s); // restarts: the first is stopped and joined
        guard.Stop();
        EXPECT_FALSE(guard.Pending());
        guard.Start(10s); // the destructor stops this one
    }
    // No guard reached its end, so the 0 set before stays.
    EXPECT_EQ(en.Get(ID_CONNECT), 0);
}
