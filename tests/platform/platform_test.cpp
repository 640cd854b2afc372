/*
 * Unit tests for the platform layer: string-table lookup by id, the default timeouts and their
 * scaling by a divisor, random byte generation, and the recording message target, which turns the
 * heap block posted with a message into a byte vector on the recorded message.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/Messages.h"
#include "platform/MessageTarget.h"
#include "platform/RandomSource.h"
#include "platform/StringTable.h"
#include "platform/Timeouts.h"

namespace corvane {
size_t DuplicateStringIds();
}

using namespace corvane;
using namespace std::chrono_literals;

TEST(StringTable, LooksUpByIdAndMissingIsEmpty)
{
    EXPECT_EQ(LoadResString(57344), "Upload/Download");
    // An id the table lacks yields an empty string, and HasResString reports false for it.
    EXPECT_EQ(LoadResString(0xFFFFFFF0u), "");
    EXPECT_FALSE(HasResString(0xFFFFFFF0u));
    EXPECT_EQ(DuplicateStringIds(), 0u);
}

TEST(StringTable, FormatOfMissingIdIsEmpty)
{
    EXPECT_EQ(FormatResString(0xFFFFFFF0u, 5), "");
}

TEST(Timeouts, DefaultsAndScaling)
{
    Timeouts t;
    EXPECT_EQ(t.moduleReply, 5000ms);
    EXPECT_EQ(t.panelFrame, 35000ms);
    EXPECT_EQ(t.panelSilence, 10000ms);
    EXPECT_EQ(t.keepAliveIdle, 15000ms);
    EXPECT_EQ(t.callWaitOnly, 1200000ms);
    Timeouts s = t.Scaled(100);
    // Scaling divides durations: 35000ms / 100 = 350ms, while the retry count keeps its value of
    // 3.
    EXPECT_EQ(s.panelFrame, 350ms);
    EXPECT_EQ(s.keepAliveTries, 3);
    EXPECT_EQ(t.Scaled(100000).statusPollPacing, 1ms);
}

TEST(RandomSource, FillsAndDiffers)
{
    std::array<uint8_t, 32> a{}, b{};
    ASSERT_TRUE(RandomBytes(a.data(), a.size()));
    ASSERT_TRUE(RandomBytes(b.data(), b.size()));
    // Two independent 32-byte draws match with a chance of 2^-256, so equality means the source is
    // not random.
    EXPECT_NE(a, b);
}

TEST(MessageTarget, RecorderCopiesAndFreesHeapBlocks)
{
    RecordingMessageTarget rec;
    auto* block = new uint8_t[3]{1, 2, 3};
    // The wParam packs the status code, the has-block flag and the block length 3 shifted into
    // bits 8 and up (0x300); the lParam carries the block pointer.
    rec.Post(WM_PANEL_STATUS, STATUS_ZONES_OPEN | PANEL_STATUS_HAS_BLOCK | (3u << 8),
             reinterpret_cast<int64_t>(block));
    rec.Post(WM_PROGRESS, PROGRESS_STATUS, reinterpret_cast<int64_t>(new std::string("abc")));
    rec.Post(WM_SHOW_MESSAGE, 6, 0);
    auto msgs = rec.Messages();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].block, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::string(msgs[1].block.begin(), msgs[1].block.end()), "abc");
    EXPECT_TRUE(msgs[2].block.empty());
    RecordingMessageTarget::Message m;
    // A zero timeout still succeeds because the matching message was already recorded.
    EXPECT_TRUE(rec.WaitFor(WM_SHOW_MESSAGE, 6, 0ms, &m));
    EXPECT_FALSE(rec.WaitFor(WM_SHOW_MESSAGE, 7, 1ms));
    EXPECT_EQ(rec.Count(WM_PROGRESS), 1u);
}
