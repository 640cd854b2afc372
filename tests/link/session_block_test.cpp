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
        {OP_NONE, OP_READ_INSTALLER, OP_READ_INSTALLER, OP_NONE, true},
        {OP_IDLE, OP_READ_INSTALLER, OP_READ_INSTALLER, OP_NONE, true},
        {OP_LOGIN, OP_READ_INSTALLER, OP_LOGIN, OP_READ_INSTALLER, false},
    };
    for (int busy = OP_READ_INSTALLER; busy <= OP_PGM; ++busy)
        rows.push_back({busy, OP_ARM, busy, OP_NONE, false}); // lost
    // An online command needs a session that is logged in.
    rows.push_back({OP_NONE, OP_PGM, OP_NONE, OP_NONE, false});
    rows.push_back({OP_LOGIN, OP_ARM, OP_LOGIN, OP_NONE, false});
    rows.push_back({OP_IDLE, OP_ARM, OP_ARM, OP_NONE, true});
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "current " << r.current);
        CUploadData d;
        d.ChangeOperation(r.current);
        d.SetOperation(r.code);
        EXPECT_EQ(d.Operation(), r.operationAfter);
        EXPECT_EQ(d.GetQueuedOperation(), r.queuedAfter);
        EXPECT_EQ(d.NewOperation(), r.newAfter);
    }
}

TEST(SessionBlock, OperationSetBeforeTheSessionIsTakenUpAfterLogin)
{
    CUploadData d;
    d.SetOperation(OP_WRITE_MASTER); // no session yet
    d.ConsumeNewOperation();
    d.EnterLogin();
    EXPECT_EQ(d.Operation(), OP_LOGIN);
    EXPECT_EQ(d.GetQueuedOperation(), OP_WRITE_MASTER);
    d.m_operationRunning = 1;
    EXPECT_EQ(d.TakeUpQueuedOperation(), OP_WRITE_MASTER);
    EXPECT_EQ(d.Operation(), OP_WRITE_MASTER);
    EXPECT_TRUE(d.ConsumeNewOperation());
    EXPECT_FALSE(d.ConsumeNewOperation()); // announced once
    EXPECT_EQ(d.m_operationRunning.load(), 0);

    CUploadData idle;
    idle.ChangeOperation(OP_IDLE);
    idle.EnterLogin();
    EXPECT_EQ(idle.GetQueuedOperation(), OP_NONE);
    EXPECT_EQ(idle.TakeUpQueuedOperation(), OP_NONE);
    EXPECT_EQ(idle.Operation(), OP_LOGIN);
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
