#include <gtest/gtest.h>

#include "document/AddressMap.h"
#include "link/wire/FrameBuilders.h"
#include "link/session/PanelLogin.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"
#include "support/FrameHelpers.h"

using namespace corvane;

namespace {

using test::Bytes;
const auto Buf = test::FrameOf;
const auto Of = test::BytesOf;

struct LoginRig {
    ProgramContext ctx;
    CUploadData data;
    RecordingMessageTarget window;
    LoginState login;
    CCommBuff toSend;
    bool failed = false, endRequested = false;

    LoginRig()
    {
        login.panelId = 0x1234;
        login.pcId = 0x5678;
        data.m_ramLocations = RamLocationTable;
        data.m_pMainWnd = &window;
        data.BeginSession();
        data.EnterLogin();
        data.m_step = 1;
    }
    void Call(const Bytes& received)
    {
        CmdLogin(ctx, data, login, Buf(received), toSend, failed, endRequested);
    }
    std::vector<uint64_t> Texts() const
    {
        std::vector<uint64_t> out;
        for (const auto& m : window.Messages())
            if (m.message == WM_SHOW_MESSAGE)
                out.push_back(m.wParam);
        return out;
    }
};

} // namespace

TEST(ChallengeResponse, KnownAnswers)
{
    struct Row {
        uint16_t challenge, pcId, answer;
    } rows[] = {
        {0x3A5C, 0x5678, 0x8358}, {0x0001, 0x0100, 0x0100}, {0xFFFF, 0xFFFF, 0xFFFF},
        {0x1234, 0x00FF, 0x98BE}, {0xBEEF, 0x1200, 0x98C0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ChallengeResponse(r.challenge, r.pcId), r.answer) << std::hex << r.challenge << " " << r.pcId;
    // Without a PC ID every round is a rotation, sixteen of them a full turn.
    for (uint32_t c = 0; c < 0x10000; c += 0x0F1D)
        EXPECT_EQ(ChallengeResponse(static_cast<uint16_t>(c), 0), c);
}

// Each step with the frame it waits for, and with anything else (the
// request of the step goes again).
TEST(CmdLogin, Steps)
{
    struct Row {
        const char* name;
        uint8_t step;
        Bytes before;   // to-send before the call
        Bytes received; // checksum left off, as the login ignores it
        Bytes toSend;
        uint8_t stepAfter;
        bool online = false;
        bool endRequested = false;
    };
    const Row rows[] = {
        {"identification", 1, {0x05, 0, 0, 0x10}, {0x05, 0x24, 46, 16, 8, 0x3A, 0x5C}, {0x05, 0x83, 0x58, 0x10}, 1},
        {"accepted", 1, {0x05, 0x83, 0x58, 0x10}, {0x13, 0x00}, {0xE5, 0x88, 0x6F, 0x04}, 2},
        {"step 1, other frame", 1, {0x05, 0x83, 0x58, 0x10}, {0xE3, 0x01}, {0x05, 0x83, 0x58, 0x10}, 1},
        {"page selected", 2, {}, {0xE5, 0x88, 0x6F, 0x04}, {0x73, 0x06}, 3},
        {"another page", 2, {}, {0xE5, 0x88, 0x6F, 0x05}, {0xE5, 0x88, 0x6F, 0x04}, 2},
        {"ids match", 3, {}, {0x77, 0x06, 0x12, 0x34, 0x56, 0x78}, {0xE5, 0x90, 0x49, 0x00}, 4},
        {"read of another address", 3, {}, {0x77, 0x07, 0x12, 0x34, 0x56, 0x78}, {0x73, 0x06}, 3},
        {"short read", 3, {}, {0x77, 0x06, 0x12}, {0x73, 0x06}, 3},
        {"flag clear: online", 4, {}, {0xE5, 0x90, 0x49, 0x7F}, {0xE3, 0x01}, 1, true},
        {"flag set", 4, {}, {0xE5, 0x90, 0x49, 0x80}, {0xE5, 0x82, 0x11, 0x04}, 5},
        {"RAM read of another address", 4, {}, {0xE5, 0x90, 0x48, 0x00}, {0xE5, 0x90, 0x49, 0x00}, 4},
        {"flag written: online, ending", 5, {0xE5, 0x82, 0x11, 0x04}, {0xE5, 0x82, 0x11, 0x04},
         {0xE5, 0x82, 0x11, 0x04}, 1, true, true},
        {"step 5, other frame", 5, {}, {0xE5, 0x90, 0x49, 0x80}, {0xE5, 0x82, 0x11, 0x04}, 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        LoginRig rig;
        rig.data.m_step = r.step;
        rig.toSend = Buf(r.before);
        rig.Call(r.received);
        EXPECT_FALSE(rig.failed);
        EXPECT_EQ(Of(rig.toSend), r.toSend);
        EXPECT_EQ(rig.data.m_step.load(), r.stepAfter);
        EXPECT_EQ(rig.ctx.g_Online.load(), r.online ? 1 : 0);
        EXPECT_EQ(rig.endRequested, r.endRequested);
        EXPECT_EQ(rig.data.Operation(), r.online ? OP_IDLE : OP_LOGIN);
        EXPECT_TRUE(rig.Texts().empty());
        EXPECT_TRUE(rig.window.WaitFor(WM_SET_PANEL_STATUS, 20, std::chrono::milliseconds(0)));
    }
}

TEST(CmdLogin, Failures)
{
    struct Row {
        const char* name;
        uint8_t step;
        Bytes received;
        uint64_t text; // 0: accepted
    };
    const Row rows[] = {
        {"newer panel", 1, {0x05, 0x2A, 46, 16, 8, 0, 1}, 5184},
        {"unknown panel", 1, {0x05, 0x20, 46, 16, 8, 0, 1}, 5185},
        {"lowest code", 1, {0x05, 0x21, 46, 12, 6, 0, 1}, 0},
        {"highest code", 1, {0x05, 0x29, 46, 16, 8, 0, 1}, 0},
        {"17 zones", 1, {0x05, 0x24, 46, 17, 8, 0, 1}, 5912},
        {"9 PGMs", 1, {0x05, 0x24, 46, 16, 9, 0, 1}, 5912},
        {"51 users", 1, {0x05, 0x24, 51, 16, 8, 0, 1}, 5912},
        {"50 users", 1, {0x05, 0x24, 50, 16, 8, 0, 1}, 0},
        {"wrong Panel ID", 3, {0x77, 0x06, 0x12, 0x35, 0x56, 0x78}, 8},
        {"PC ID wrong in its high byte", 3, {0x77, 0x06, 0x12, 0x34, 0x57, 0x78}, 9},
        {"PC ID wrong in its low byte", 3, {0x77, 0x06, 0x12, 0x34, 0x56, 0x79}, 9},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        LoginRig rig;
        rig.data.m_step = r.step;
        rig.Call(r.received);
        EXPECT_EQ(rig.failed, r.text != 0);
        EXPECT_EQ(rig.Texts(), r.text ? std::vector<uint64_t>{r.text} : std::vector<uint64_t>{});
        if (r.text != 0 && r.step == 1) {
            EXPECT_EQ(rig.ctx.g_PanelModel.Code(), kDefaultModelCode); // the model is not taken
        }
    }
}

TEST(CmdLogin, TakesTheReportedModelAndCounts)
{
    LoginRig rig;
    rig.Call({0x05, 0x22, 40, 12, 8, 0x00, 0x01});
    ASSERT_FALSE(rig.failed);
    const PanelModelData m = rig.ctx.g_PanelModel.Snapshot();
    EXPECT_EQ(m.m_code, 0x22);
    EXPECT_EQ(m.m_nUsers, 40);
    EXPECT_EQ(m.m_nZones, 12);
    EXPECT_EQ(m.m_nPgms, 8);
    EXPECT_EQ(m.m_nKeypads, 8);
    EXPECT_TRUE(rig.window.WaitFor(WM_PANEL_STATUS, STATUS_MODEL, std::chrono::milliseconds(0)));
}

TEST(CmdLogin, SeventhChallengeFails)
{
    LoginRig rig;
    for (int i = 1; i <= 7; ++i) {
        rig.Call({0x05, 0x24, 46, 16, 8, 0x10, uint8_t(i)});
        EXPECT_EQ(rig.failed, i == 7) << i;
    }
    EXPECT_EQ(rig.login.attempts, 7);
    EXPECT_EQ(rig.Texts(), std::vector<uint64_t>{9});
}

// The queued operation is taken up with the return to idle; a write queued
// while the panel turned out to be another model is dropped, and a read
// waits until the window has acknowledged the model (its reset done).
TEST(CmdLogin, QueuedOperationAfterLogin)
{
    struct Row {
        const char* name;
        int queued;
        uint8_t reportedModel;
        int operationAfter;
        bool dropped;
        int afterAcknowledge;
    };
    const Row rows[] = {
        {"nothing queued", OP_NONE, 36, OP_IDLE, false, OP_IDLE},
        {"read, same model", OP_READ_INSTALLER, 36, OP_READ_INSTALLER, false, OP_READ_INSTALLER},
        {"write, same model", OP_WRITE_MASTER, 36, OP_WRITE_MASTER, false, OP_WRITE_MASTER},
        {"read, other model", OP_READ_MASTER, 40, OP_IDLE, false, OP_READ_MASTER},
        {"installer write, other model", OP_WRITE_INSTALLER, 40, OP_IDLE, true, OP_IDLE},
        {"master write, other model", OP_WRITE_MASTER, 33, OP_IDLE, true, OP_IDLE},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        LoginRig rig;
        if (r.queued != OP_NONE)
            rig.data.SetOperation(r.queued); // while logging in: queued
        rig.Call({0x05, r.reportedModel, 46, 16, 8, 0x00, 0x01});
        rig.data.m_step = 4;
        rig.Call({0xE5, 0x90, 0x49, 0x00});
        EXPECT_EQ(rig.data.Operation(), r.operationAfter);
        EXPECT_EQ(rig.data.NewOperation(), r.operationAfter != OP_IDLE);
        EXPECT_EQ(rig.Texts(), r.dropped ? std::vector<uint64_t>{5913} : std::vector<uint64_t>{});
        rig.data.AcknowledgeModel();
        EXPECT_EQ(rig.data.Operation(), r.afterAcknowledge);
        EXPECT_EQ(rig.data.GetQueuedOperation(), OP_NONE);
        // A code given now is taken by an idle session, never lost between the two steps.
        rig.data.ConsumeNewOperation();
        rig.data.SetOperation(OP_ARM);
        EXPECT_EQ(rig.data.Operation(), r.afterAcknowledge == OP_IDLE ? OP_ARM : r.afterAcknowledge);
    }
}

// The window may answer the panel's model before the login has ended (its
// report comes with the identification): the answer still counts. Taken,
// the queued read runs at the end of the login; refused, it never runs,
// whether it was already held or not yet.
TEST(CmdLogin, ModelAnswerBeforeOrAfterTheLoginEnds)
{
    struct Row {
        const char* name;
        bool refuse;
        bool answerFirst; // before the end of the login
        int operationAtEnd;
        int operationAfterAnswer;
    };
    const Row rows[] = {
        {"taken, then login ends", false, true, OP_READ_INSTALLER, OP_READ_INSTALLER},
        {"refused, then login ends", true, true, OP_IDLE, OP_IDLE},
        {"login ends, then taken", false, false, OP_IDLE, OP_READ_INSTALLER},
        {"login ends, then refused", true, false, OP_IDLE, OP_IDLE},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        LoginRig rig;
        rig.data.SetOperation(OP_READ_INSTALLER);
        rig.Call({0x05, 40, 46, 16, 8, 0x00, 0x01});
        const auto answer = [&] {
            if (r.refuse)
                rig.data.RefuseModel();
            else
                rig.data.AcknowledgeModel();
        };
        if (r.answerFirst)
            answer();
        rig.data.m_step = 4;
        rig.Call({0xE5, 0x90, 0x49, 0x00});
        EXPECT_EQ(rig.data.Operation(), r.operationAtEnd);
        if (!r.answerFirst)
            answer();
        EXPECT_EQ(rig.data.Operation(), r.operationAfterAnswer);
        EXPECT_EQ(rig.data.GetQueuedOperation(), OP_NONE);
        // A later acknowledgement (another report of the same panel) changes nothing.
        rig.data.AcknowledgeModel();
        EXPECT_EQ(rig.data.Operation(), r.operationAfterAnswer);
    }
}

// A read held for the model is dropped when another code was started
// before the acknowledgement, and is not run after the session closed.
TEST(CmdLogin, HeldReadYieldsToLaterCode)
{
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "command started");
        LoginRig rig;
        rig.data.SetOperation(OP_READ_INSTALLER);
        rig.Call({0x05, 40, 46, 16, 8, 0x00, 0x01});
        rig.data.m_step = 4;
        rig.Call({0xE5, 0x90, 0x49, 0x00});
        if (closed)
            rig.data.CloseOperations();
        else
            ASSERT_TRUE(rig.data.SetOperation(OP_ARM));
        EXPECT_EQ(rig.data.AcknowledgeModel(), OP_NONE);
        EXPECT_EQ(rig.data.Operation(), closed ? OP_NONE : OP_ARM);
        EXPECT_EQ(rig.data.TakeNotRunOperation(), closed ? OP_READ_INSTALLER : OP_NONE);
    }
}
