/*
 * Tests how CUploadData turns raw panel datagrams into whole frames. FrameLengthTable and
 * FrameCoveredLength size a frame from its first byte and the zone and output counts.
 * ReceivePanelPayload appends each datagram to m_rxAccumulator, queues every complete frame whose
 * checksum matches, and returns how many it queued. TakeFrame then hands the frames out in arrival
 * order. The helpers build checksummed frames and empty the queue so that the cases can compare
 * bytes directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/session/CUploadData.h"
#include "link/wire/PanelFrame.h"

using namespace corvane;
using Bytes = std::vector<uint8_t>;

namespace {

// Appends FrameChecksum over every byte already present as the last byte, which yields a frame the
// extractor should accept.
Bytes WithChecksum(Bytes b)
{
    b.push_back(FrameChecksum(b.data(), b.size()));
    return b;
}

Bytes ZoneStatus(int zones)
{
    // Holds 16 + zones bytes before the checksum. For 16 zones that is 32 + 1 = 33, the value
    // FrameCoveredLength gives 0x1E with counts {16, 8}.
    Bytes f(16 + static_cast<size_t>(zones), 0x00);
    f[0] = 0x1E;
    for (size_t i = 1; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(i * 3);
    return WithChecksum(f);
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<Bytes> Drain(CUploadData& data)
{
    std::vector<Bytes> out;
    CCommBuff f;
    // Stops at the first failed TakeFrame, so the result lists the frames in queue order.
    while (data.TakeFrame(f))
        out.emplace_back(f.bytes, f.bytes + f.length);
    return out;
}

} // namespace

TEST(FrameLengthTable, StatusFramesSizedByTheCounts)
{
    const FrameCounts c{16, 8};
    // The covered length follows the first count: {12, 6} gives 29, four less than the 33 from
    // {16, 8}.
    EXPECT_EQ(FrameCoveredLength(0x1E, c), 33u);
    EXPECT_EQ(FrameCoveredLength(0x1F, c), 30u);
    EXPECT_EQ(FrameCoveredLength(0x1E, {12, 6}), 29u);
    // The two trailer bytes come after the checksummed part. Codes that report 0 have no trailer.
    EXPECT_EQ(FrameTrailerLength(0x1E), 2u);
    EXPECT_EQ(FrameTrailerLength(0x1F), 2u);
    EXPECT_EQ(FrameTrailerLength(0x05), 0u);
    EXPECT_EQ(FrameCoveredLength(0x05, c), 8u);
    // A zero entry marks a byte that cannot start a frame, and 21 bytes can.
    EXPECT_EQ(FrameCoveredLength(0x00, c), 0u);
    int starts = 0;
    for (int b = 0; b < 256; ++b)
        starts += FrameLengthTable[static_cast<size_t>(b)] != 0;
    EXPECT_EQ(starts, 21);
}

TEST(FrameExtractor, Cases)
{
    const Bytes status16 = ZoneStatus(16);
    const Bytes login = WithChecksum({0x05, 0x21, 0x2E, 0x10, 0x06, 0x12, 0x34});
    const Bytes ack = WithChecksum({0xE3, 0x01});
    struct Case {
        const char* name;
        std::vector<Bytes> payloads;     // one per datagram
        std::vector<size_t> queuedAfter; // frames queued after each datagram
        std::vector<Bytes> frames;       // every frame taken at the end
        Bytes left;                      // what stays in the accumulator
    };
    // A bad checksum drops only the leading byte, and the scan starts again after it. That is why
    // the ack behind 0x13 is still found, while a lone 0xE3 stays in the accumulator until more
    // bytes arrive.
    const std::vector<Case> cases = {
        {"leading junk dropped", {{0x00, 0x00, 0x13, 0xC0, 0x2D}}, {1}, {{0x13, 0xC0, 0x2D}}, {}},
        {"bad checksum costs one byte", {{0x13, 0xC0, 0x2E}}, {0}, {}, {}},
        {"bad checksum then a frame", {Cat({{0x13}, ack})}, {1}, {ack}, {}},
        {"frame split over two datagrams",
         {Bytes(login.begin(), login.end() - 1), Bytes(login.end() - 1, login.end())},
         {0, 1},
         {login},
         {}},
        {"zone status complete at 33 plus the module's two",
         {Cat({status16, {0x5A, 0xA5}, {0xE3}})},
         {1},
         {Cat({status16, {0x5A, 0xA5}})},
         {0xE3}},
        {"zone status waits for the module's bytes",
         {status16, {0x5A, 0xA5}},
         {0, 1},
         {Cat({status16, {0x5A, 0xA5}})},
         {}},
        {"two frames in one datagram, one record each", {Cat({ack, login})}, {2}, {ack, login}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh extractor, so no bytes left over from one case reach the next.
        CUploadData data;
        ASSERT_EQ(c.payloads.size(), c.queuedAfter.size());
        size_t total = 0;
        for (size_t i = 0; i < c.payloads.size(); ++i) {
            int n = data.ReceivePanelPayload(c.payloads[i].data(), c.payloads[i].size(), {16, 8});
            total += c.queuedAfter[i];
            EXPECT_EQ(n, static_cast<int>(c.queuedAfter[i])) << "datagram " << i;
            EXPECT_EQ(data.QueuedFrameCount(), total);
        }
        // The queued event must be set exactly when at least one frame was queued.
        EXPECT_EQ(data.m_hFrameQueued.TryConsume(), total > 0);
        EXPECT_EQ(Drain(data), c.frames);
        EXPECT_EQ(Bytes(data.m_rxAccumulator.bytes, data.m_rxAccumulator.bytes + data.m_rxAccumulator.length),
                  c.left);
    }
}

TEST(FrameExtractor, OversizedPayloadDroppedWholeNotCut)
{
    CUploadData data;
    Bytes start = {0x05, 0x21};
    ASSERT_EQ(data.ReceivePanelPayload(start.data(), start.size(), {}), 0);
    Bytes big(511, 0x00);
    // 511 more bytes on top of the 2 held are refused as a whole: -1 is returned and the held
    // bytes stay.
    EXPECT_EQ(data.ReceivePanelPayload(big.data(), big.size(), {}), -1);
    EXPECT_EQ(data.m_rxAccumulator.length, 2); // untouched
    Bytes big2(300, 0x00);
    big2[0] = 0xE3;
    big2[1] = 0x01;
    big2[2] = 0x1C;
    // Clears the accumulator so the next payload starts scanning at its own first byte.
    data.ResetFrameBuffers();
    EXPECT_EQ(data.ReceivePanelPayload(big2.data(), big2.size(), {}), 1); // longer than 255: taken whole
}

// A worker that takes no frames cannot make the queue grow without end: the
// newest frames are kept, the oldest go, and each comes out whole.
TEST(FrameExtractor, QueueKeepsTheNewestFramesWhenNobodyTakesThem)
{
    CUploadData data;
    // Six frames more than the cap, so the six oldest must be dropped.
    const size_t total = CUploadData::kMaxQueuedFrames + 6;
    for (size_t i = 0; i < total; ++i) {
        const uint8_t offset = static_cast<uint8_t>(i);
        // Byte 1 carries the send index, which shows which frames survived.
        Bytes frame = {0x77, offset, 1, 2, 3, 4};
        frame.push_back(FrameChecksum(frame.data(), frame.size()));
        ASSERT_EQ(data.ReceivePanelPayload(frame.data(), frame.size(), {}), 1);
    }
    EXPECT_EQ(data.QueuedFrameCount(), CUploadData::kMaxQueuedFrames);
    CCommBuff taken;
    // Index 6 is the oldest frame that should remain.
    for (size_t i = total - CUploadData::kMaxQueuedFrames; i < total; ++i) {
        ASSERT_TRUE(data.TakeFrame(taken));
        ASSERT_EQ(taken.length, 7);
        EXPECT_EQ(taken.bytes[1], static_cast<uint8_t>(i));
    }
    EXPECT_FALSE(data.TakeFrame(taken));
}
