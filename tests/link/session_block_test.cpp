#include <gtest/gtest.h>

#include "link/session/CUploadData.h"

using namespace corvane;

TEST(SessionBlock, SetOperationMatrix)
{
    struct Row {
        int current;
        int code;
        int operationAfter;
        int queuedAfter;
        bool newAfter;
    };
    std::vector<Row> rows = {
        {OP_NONE, OP_READ_INSTALLER, OP_NONE, OP_READ_INSTALLER, false}, // opening the link
        {OP_IDLE, OP_READ_INSTALLER, OP_READ_INSTALLER, OP_NONE, true},
        {OP_LOGIN, OP_READ_INSTALLER, OP_LOGIN, OP_READ_INSTALLER, false},
    };
    for (int busy = OP_READ_INSTALLER; busy <= OP_PGM; ++busy)
        rows.push_back({busy, OP_ARM, busy, OP_NONE, false}); // refused
    // An online command needs a session that is logged in.
    rows.push_back({OP_NONE, OP_PGM, OP_NONE, OP_NONE, false});
    rows.push_back({OP_LOGIN, OP_ARM, OP_LOGIN, OP_NONE, false});
    rows.push_back({OP_IDLE, OP_ARM, OP_ARM, OP_NONE, true});
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "current " << r.current << " code " << r.code);
        CUploadData d;
        d.BeginSession();
        d.ChangeOperation(r.current);
        EXPECT_EQ(d.SetOperation(r.code), r.operationAfter != r.current || r.queuedAfter != OP_NONE);
        EXPECT_EQ(d.Operation(), r.operationAfter);
        EXPECT_EQ(d.GetQueuedOperation(), r.queuedAfter);
        EXPECT_EQ(d.NewOperation(), r.newAfter);
    }
}

// Without a session, or once it ends, every code is refused; one queued
// code is not replaced by a second.
TEST(SessionBlock, OnlyAnOpenSessionTakesACode)
{
    CUploadData d;
    EXPECT_FALSE(d.SetOperation(OP_READ_INSTALLER)) << "no session";
    d.BeginSession();
    EXPECT_TRUE(d.SetOperation(OP_READ_INSTALLER));
    EXPECT_FALSE(d.SetOperation(OP_READ_MASTER)) << "one waits already";
    EXPECT_EQ(d.GetQueuedOperation(), OP_READ_INSTALLER);
    d.CloseOperations();
    for (int current : {OP_NONE, OP_IDLE, OP_LOGIN}) {
        d.ChangeOperation(current);
        EXPECT_FALSE(d.SetOperation(OP_READ_MASTER)) << current;
        EXPECT_FALSE(d.SetReadEvents({}));
    }
}

// A code taken or queued and not started when the session ends is kept as
// not run, once, and the next session starts with nothing queued.
TEST(SessionBlock, CodeLeftAtTheEndIsNotRunAndNotCarriedOver)
{
    struct Row {
        const char* name;
        int current; // when the code is given
        bool login;  // the session has logged in and runs it ... not
    } rows[] = {{"queued while opening", OP_NONE, false},
                {"queued while logging in", OP_LOGIN, false},
                {"taken while idle", OP_IDLE, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CUploadData d;
        d.BeginSession();
        d.ChangeOperation(r.current);
        ASSERT_TRUE(d.SetOperation(OP_WRITE_MASTER));
        d.CloseOperations();
        EXPECT_EQ(d.TakeNotRunOperation(), OP_WRITE_MASTER);
        EXPECT_EQ(d.TakeNotRunOperation(), OP_NONE);
        EXPECT_EQ(d.Operation(), OP_NONE);

        ASSERT_TRUE(d.BeginSession());
        d.EnterLogin();
        EXPECT_EQ(d.FinishLogin(), OP_NONE);
        EXPECT_EQ(d.Operation(), OP_IDLE);
        EXPECT_FALSE(d.NewOperation());
    }
    // Announced (running), it is the session's to report, not "not run".
    CUploadData d;
    d.BeginSession();
    d.ChangeOperation(OP_IDLE);
    ASSERT_TRUE(d.SetOperation(OP_READ_MASTER));
    d.ConsumeNewOperation();
    d.CloseOperations();
    EXPECT_EQ(d.TakeNotRunOperation(), OP_NONE);
}

TEST(SessionBlock, FirstOperationWaitsForTheLogin)
{
    CUploadData d;
    EXPECT_FALSE(d.BeginSession(OP_ARM)) << "an online command never waits";
    EXPECT_FALSE(d.OperationsOpen());
    ASSERT_TRUE(d.BeginSession(OP_WRITE_MASTER));
    EXPECT_EQ(d.GetQueuedOperation(), OP_WRITE_MASTER);
    d.EnterLogin();
    EXPECT_EQ(d.Operation(), OP_LOGIN);
    EXPECT_EQ(d.GetQueuedOperation(), OP_WRITE_MASTER);
    d.m_operationRunning = 1;
    EXPECT_EQ(d.TakeUpQueuedOperation(), OP_WRITE_MASTER);
    EXPECT_EQ(d.Operation(), OP_WRITE_MASTER);
    EXPECT_TRUE(d.ConsumeNewOperation());
    EXPECT_FALSE(d.ConsumeNewOperation()); // announced once
    EXPECT_EQ(d.m_operationRunning.load(), 0);

    ASSERT_TRUE(d.BeginSession(OP_READ_EVENTS, {true, false, true}));
    EXPECT_TRUE(d.ReadEventsOptions().readAll);
    EXPECT_EQ(d.m_rawTrafficOn.load(), 1);
}

TEST(SessionBlock, TrafficKeepsTheLast84)
{
    CUploadData d;
    uint8_t bytes[40];
    for (int i = 0; i < 40; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    d.LogSentTraffic(bytes, 40);
    d.LogSentTraffic(bytes, 40);
    d.LogSentTraffic(bytes, 40);
    EXPECT_EQ(d.m_txText.size(), 84u);
    EXPECT_EQ(d.m_txText.substr(d.m_txText.size() - 6), " 26 27");
    EXPECT_EQ(d.m_txHistory.length, 84);
    EXPECT_EQ(d.m_txHistory.bytes[83], 39);
    EXPECT_EQ(d.m_txHistory.bytes[0], 36); // 120 bytes sent, the oldest 36 gone
}
