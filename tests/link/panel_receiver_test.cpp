/*
 * Tests the receiver thread, which, woken by the panel-data event, moves payloads from the payload
 * queue into the session's frame queue. Rig builds the environment each Start takes, and Deliver
 * pushes a payload and then sets that event. The tests check that two payloads behind one wake-up
 * are both queued, that silence aborts the session, and that clearing the running flag ends the
 * thread without an abort.
 */
#include <gtest/gtest.h>

#include "link/socket/PanelReceiver.h"

using namespace corvane;
using namespace std::chrono_literals;

namespace {

struct Rig {
    LinkEvents events;
    PanelPayloadQueue payloads;
    CUploadData data;
    PanelReceiver receiver;
    std::atomic<int> silenceCalls{0};

    PanelReceiveEnv Env(std::chrono::milliseconds silence)
    {
        PanelReceiveEnv env;
        env.events = &events;
        env.payloads = &payloads;
        env.silence = silence;
        env.frameCounts = [] { return FrameCounts{16, 8}; };
        env.onSilence = [this] { ++silenceCalls; };
        return env;
    }
    void Deliver(const std::vector<uint8_t>& payload)
    {
        // The payload goes in before the event is set, so a receiver woken by the event finds it.
        payloads.Push(payload.data(), payload.size());
        events.g_hPanelData.Set();
    }
};

} // namespace

TEST(PanelReceiver, QueuesEveryPayloadEvenWhenTwoArriveBeforeItRuns)
{
    Rig rig;
    rig.data.ChangeOperation(OP_IDLE);
    rig.Deliver({0xE3, 0x01}); // both before the thread starts: one event, two payloads
    rig.Deliver({0x1C, 0x13, 0xC0, 0x2D});
    rig.receiver.Start(rig.data, rig.Env(10s));
    ASSERT_TRUE(rig.data.m_hFrameQueued.Wait(5s));
    // One signal may stand for more than one frame, so this waits again until both are counted or
    // a 5 s wait fails.
    while (rig.data.QueuedFrameCount() < 2 && rig.data.m_hFrameQueued.Wait(5s)) {
    }
    EXPECT_EQ(rig.data.QueuedFrameCount(), 2u);
    rig.receiver.Stop();
    EXPECT_FALSE(rig.receiver.Running());
    EXPECT_EQ(rig.data.m_receiverRunning.load(), 0);
    EXPECT_EQ(rig.data.Operation(), OP_IDLE); // a stop is no abort
    EXPECT_FALSE(rig.events.g_hAbort.IsSet());
}

TEST(PanelReceiver, SilenceEndsTheSession)
{
    Rig rig;
    rig.data.ChangeOperation(OP_READ_INSTALLER);
    // Nothing is delivered, so after 30 ms of silence onSilence runs once, the operation drops to
    // OP_NONE and the abort event is set.
    rig.receiver.Start(rig.data, rig.Env(30ms));
    ASSERT_TRUE(rig.events.g_hAbort.Wait(5s));
    EXPECT_EQ(rig.silenceCalls.load(), 1);
    EXPECT_EQ(rig.data.Operation(), OP_NONE);
    EXPECT_EQ(rig.data.m_receiverRunning.load(), 0);
    rig.receiver.Stop();
}

TEST(PanelReceiver, EndsWhenTheRunningFlagIsCleared)
{
    Rig rig;
    rig.receiver.Start(rig.data, rig.Env(10s));
    rig.data.m_receiverRunning = 0;
    rig.Deliver({0x00}); // wakes it; it sees the flag at the top of its loop
    // Polls for up to about 500 ms.
    for (int i = 0; i < 500 && rig.receiver.Running(); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(rig.receiver.Running());
    EXPECT_FALSE(rig.events.g_hAbort.IsSet());
}
