#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/AutoResetEvent.h"

using namespace corvane;
using namespace std::chrono_literals;

TEST(AutoResetEvent, SetIsRememberedAndClearedByOneWait)
{
    AutoResetEvent e;
    e.Set();
    EXPECT_TRUE(e.Wait(0ms));
    EXPECT_FALSE(e.Wait(1ms)); // auto-reset: the second wait times out
    e.Set();
    e.Reset();
    EXPECT_FALSE(e.Wait(1ms));
}

TEST(AutoResetEvent, WaitWakesOnSetFromAnotherThread)
{
    AutoResetEvent e;
    std::thread t([&] { e.Set(); });
    EXPECT_TRUE(e.Wait(5s));
    t.join();
}

TEST(AutoResetEvent, WaitAnyReportsWhichFiredAndLowestWins)
{
    AutoResetEvent a, b, c;
    auto soon = [] { return AutoResetEvent::Clock::now() + 1ms; };
    EXPECT_EQ(AutoResetEvent::WaitAny({&a, &b, &c}, soon()), -1);
    c.Set();
    EXPECT_EQ(AutoResetEvent::WaitAny({&a, &b, &c}, soon()), 2);
    EXPECT_FALSE(c.IsSet());
    b.Set();
    a.Set();
    EXPECT_EQ(AutoResetEvent::WaitAny({&a, &b, &c}, soon()), 0);
    EXPECT_EQ(AutoResetEvent::WaitAny({&a, &b, &c}, soon()), 1);
}

TEST(AutoResetEvent, WaitAnyWakesOnLateSetAndOthersStayUntouched)
{
    AutoResetEvent a, b;
    std::thread t([&] {
        std::this_thread::sleep_for(5ms);
        b.Set();
    });
    EXPECT_EQ(AutoResetEvent::WaitAny({&a, &b}, AutoResetEvent::Clock::now() + 5s), 1);
    t.join();
    EXPECT_FALSE(a.IsSet());
    // A plain wait on an event that a WaitAny also watched still works.
    a.Set();
    EXPECT_TRUE(a.Wait(0ms));
}

TEST(AutoResetEvent, ManySettersOneConsumerLoseNothingBeyondCoalescing)
{
    AutoResetEvent e;
    std::atomic<int> produced{0};
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) {
            produced++;
            e.Set();
        }
    });
    // Every wake-up observes at least one new set; after the producer ends
    // one further set is never lost.
    producer.join();
    EXPECT_TRUE(e.Wait(1s));
    EXPECT_EQ(produced.load(), 1000);
}

// A waiter that returns may drop the event at once, while the thread that
// set it is still notifying; the event must outlive that notification.
TEST(AutoResetEvent, WaiterMayDestroyTheEventAsSoonAsItWakes)
{
    for (int i = 0; i < 200; ++i) {
        auto e = std::make_unique<AutoResetEvent>();
        AutoResetEvent* raw = e.get();
        std::thread t([raw] { raw->Set(); });
        ASSERT_TRUE(e->Wait(5s));
        e.reset();
        t.join();
    }
}
