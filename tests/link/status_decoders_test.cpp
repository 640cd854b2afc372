/*
 * Exercises the zone (0x1E) and PGM (0x1F) status frame decoders on frames built here: a command
 * byte, per-zone bytes or clock, state and type bytes, a common tail of trouble, system and six
 * two-byte words, a partition byte, and a checksum. DecoderRig gives the decoders a CUploadData
 * whose main window records posts, then collects the posted messages, the reply frame and the
 * decoder's result. The tests check post codes and blocks, how the partition byte sets the
 * document's partition flags, that stay zones depend on the system byte, and that frames of the
 * wrong length are answered but not read.
 */
#include <gtest/gtest.h>

#include "document/AddressMap.h"
#include "link/session/StatusFrameDecoders.h"
#include "peer/PanelHandler.h"
#include "support/FrameHelpers.h"

using namespace corvane;

namespace {

using Message = RecordingMessageTarget::Message;

// Only the zone and PGM counts are set; the wrong-length test shows the decoders compare them with
// the frame length.
PanelModelData Model(int zones, int pgms)
{
    PanelModelData m;
    m.m_nZones = zones;
    m.m_nPgms = pgms;
    return m;
}

// Trouble and system bytes, then six zone words of two bytes each in the listed order. Each word's
// bytes come out bit-reversed in the posted blocks (see WorkedZoneFrame).
struct Tail {
    uint8_t trouble = 0, system = 0;
    std::array<uint8_t, 12> words{}; // stay, bypassed, open, memory, tamper, tamper alarm
};

// Appends the checksum, so callers pass only the payload; the frame length includes the checksum
// byte.
CCommBuff Frame(const std::vector<uint8_t>& bytesWithoutChecksum)
{
    return test::FrameOf(peer::WithChecksum(bytesWithoutChecksum));
}

// With 12 zones the frame is 1 + 12 + 14 + 1 + 1 = 29 bytes: command, zones, tail, partition,
// checksum.
CCommBuff ZoneFrame(const std::vector<uint8_t>& zones, const Tail& t, uint8_t partition)
{
    std::vector<uint8_t> b{0x1E};
    b.insert(b.end(), zones.begin(), zones.end());
    b.push_back(t.trouble);
    b.push_back(t.system);
    b.insert(b.end(), t.words.begin(), t.words.end());
    b.push_back(partition);
    return Frame(b);
}

// For 8 PGMs the frame is 1 + 4 + 1 + 8 + 14 + 1 + 1 = 30 bytes.
CCommBuff PgmFrame(std::array<uint8_t, 4> clock, uint8_t states, const std::vector<uint8_t>& types, const Tail& t,
                   uint8_t partition)
{
    std::vector<uint8_t> b{0x1F};
    b.insert(b.end(), clock.begin(), clock.end());
    b.push_back(states);
    b.insert(b.end(), types.begin(), types.end());
    b.push_back(t.trouble);
    b.push_back(t.system);
    b.insert(b.end(), t.words.begin(), t.words.end());
    b.push_back(partition);
    return Frame(b);
}

struct Decoded {
    bool ok = false;
    std::vector<Message> posts;
    std::vector<uint8_t> reply;
};

// Each rig owns a fresh document and recording window, so posts and partition flags never carry
// over between rows.
struct DecoderRig {
    CUploadData data;
    RecordingMessageTarget window;
    DecoderRig()
    {
        data.m_ramLocations = RamLocationTable;
        data.m_pMainWnd = &window;
    }
    Decoded Run(const CCommBuff& frame, const PanelModelData& model)
    {
        CCommBuff reply;
        Decoded d;
        // The command byte picks the decoder; any byte other than 0x1F goes to the zone decoder.
        d.ok = frame.bytes[0] == 0x1F ? DecodePgmStatusFrame(data, model, frame, reply)
                                      : DecodeZoneStatusFrame(data, model, frame, reply);
        d.posts = window.Take();
        d.reply.assign(reply.bytes, reply.bytes + reply.length);
        return d;
    }
};

// The seven status words of a tail, in posting order, as {code, block}.
std::vector<std::pair<uint64_t, std::vector<uint8_t>>> TailPosts(const std::vector<Message>& posts)
{
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> out;
    for (const auto& m : posts) {
        // The low four bits of wParam carry the status code; the bits above differ by block size
        // (0x840E for four-byte zone blocks, 0x880C for the eight-byte PGM block).
        const uint64_t code = m.wParam & 0x0F;
        if (m.message == WM_PANEL_STATUS && code != STATUS_ZONE && code != STATUS_PGMS && code != STATUS_CLOCK)
            out.push_back({m.wParam, m.block});
    }
    return out;
}

} // namespace

// Each byte's bit order is reversed within the byte, so the frame's top bit becomes zone 1's bit
// 0. Example: first 0x80 and second 0x01 form 0x0180, and reversing each byte gives 0x8001, zones
// 1 and 16.
TEST(StatusDecoders, ReverseBitsInBytes)
{
    struct Row {
        uint8_t first, second;
        uint16_t mask;
    } rows[] = {
        {0x80, 0x01, 0x8001}, // zones 1 and 16
        {0x00, 0x00, 0x0000},
        {0x01, 0x00, 0x0080}, // zone 8
        {0x00, 0x80, 0x0100}, // zone 9
        {0xF0, 0x0F, 0xF00F},
        {0xA5, 0x3C, 0x3CA5},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ReverseBitsInBytes(static_cast<uint16_t>(r.first | r.second << 8)), r.mask)
            << std::hex << int(r.first) << " " << int(r.second);
}

// A zone frame of a 16-zone panel, partition B of a partitioned panel,
// armed in stay, with one zone word of each kind.
TEST(StatusDecoders, WorkedZoneFrame)
{
    DecoderRig rig;
    // Every zone defaults to 0x04, so only the three altered zones test the flag bit and partition
    // bits.
    std::vector<uint8_t> zones(16, 0x04);
    zones[0] = 0x81;  // type 1, partition A
    zones[1] = 0x64;  // type 4, partition B, flag bit 5
    zones[15] = 0xC3; // both partitions
    Tail t;
    t.trouble = 0x40; // AC failure
    t.system = 0x09;  // armed (bit 3), stay (bit 0)
    t.words = {0x80, 0x01, /*bypassed*/ 0x40, 0x00, /*open*/ 0x00, 0x80, /*memory*/ 0x01, 0x00,
               /*tamper*/ 0x00, 0x01, /*tamper alarm*/ 0xFF, 0xFF};
    // Partition byte 0x02 marks partition B; the 16-zone model matches the 16 zone bytes, so the
    // length check passes.
    const Decoded d = rig.Run(ZoneFrame(zones, t, 0x02), Model(16, 8));

    ASSERT_TRUE(d.ok);
    // The reply depends only on the frame kind: 0x01 after a zone frame, 0x02 after a PGM frame.
    EXPECT_EQ(d.reply, (std::vector<uint8_t>{0xE3, 0x01}));
    EXPECT_EQ(rig.data.m_partitioned.load(), 1);
    EXPECT_EQ(rig.data.m_partitionBFrame.load(), 1);
    ASSERT_EQ(d.posts.size(), 16u + 7u);
    for (size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // Each zone post has the same code, 0x840E, whatever the zone's state.
        EXPECT_EQ(d.posts[i].wParam, 0x840Eu);
        const uint8_t state = zones[i];
        // The block holds the index, the state with bit 5 cleared, bit 5 by itself, and the
        // partitioned flag: zone 1's 0x64 becomes 0x44 and 0x20.
        EXPECT_EQ(d.posts[i].block,
                  (std::vector<uint8_t>{uint8_t(i), uint8_t(state & 0xDF), uint8_t(state & 0x20), 1}));
    }
    const auto tail = TailPosts(d.posts);
    const std::vector<std::pair<uint64_t, std::vector<uint8_t>>> expected = {
        {0x8401, {0x40, 0x09, 1, 2}}, // trouble low, system high
        {0x8408, {0x01, 0x80, 1, 2}}, // stay: zones 1 and 16
        {0x8409, {0x02, 0x00, 1, 2}}, // bypassed: zone 2
        {0x8406, {0x00, 0x01, 1, 2}}, // open: zone 9
        {0x8407, {0x80, 0x00, 1, 2}}, // memory: zone 8
        {0x840A, {0x00, 0x80, 1, 2}}, // tamper open: zone 16
        {0x840B, {0xFF, 0xFF, 1, 2}}, // tamper alarm: all
    };
    EXPECT_EQ(tail, expected);
}

TEST(StatusDecoders, PgmFrameOfASixPgmModel)
{
    DecoderRig rig;
    Tail t;
    t.system = 0x08; // armed, not stay
    // System 0x08 is armed without the stay bit, so the 0xFF stay byte must be posted as zero.
    t.words[0] = 0xFF; // stay word ignored
    const Decoded d =
        rig.Run(PgmFrame({26, 4, 0x9C, 0x40}, 0xA0, {0x05, 0x10, 0x11, 0x40, 0x00, 0x5F}, t, 0x00), Model(12, 6));

    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.reply, (std::vector<uint8_t>{0xE3, 0x02}));
    EXPECT_EQ(rig.data.PanelClock(), (std::array<uint8_t, 4>{26, 4, 0x9C, 0x40}));
    ASSERT_GE(d.posts.size(), 2u);
    EXPECT_EQ(d.posts[0].wParam, 0x83u); // clock, no block
    EXPECT_EQ(d.posts[0].lParam, 0);
    // The PGM block begins with the PGM count, then the state byte and one type byte per PGM: 8
    // bytes for 6 PGMs.
    EXPECT_EQ(d.posts[1].wParam, 0x880Cu); // 8 bytes
    EXPECT_EQ(d.posts[1].block, (std::vector<uint8_t>{6, 0xA0, 0x05, 0x10, 0x11, 0x40, 0x00, 0x5F}));
    const auto tail = TailPosts(d.posts);
    ASSERT_EQ(tail.size(), 7u);
    // Partition byte 0 posts partitioned 0 and block partition 1, the same pair as partition A.
    EXPECT_EQ(tail[0].second, (std::vector<uint8_t>{0x00, 0x08, 0, 1}));
    EXPECT_EQ(tail[1].second, (std::vector<uint8_t>{0x00, 0x00, 0, 1})); // stay reported as none
}

TEST(StatusDecoders, PartitionByte)
{
    struct Row {
        uint8_t partition;
        uint8_t partitioned, partitionB, blockPartition;
    } rows[] = {{0x00, 0, 0, 1}, {0x01, 1, 0, 1}, {0x02, 1, 1, 2}, {0x03, 1, 1, 2}, {0xFC, 0, 0, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.partition));
        DecoderRig rig;
        const Decoded d = rig.Run(ZoneFrame(std::vector<uint8_t>(12, 0), Tail{}, r.partition), Model(12, 8));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(rig.data.m_partitioned.load(), r.partitioned);
        EXPECT_EQ(rig.data.m_partitionBFrame.load(), r.partitionB);
        for (const auto& [param, block] : TailPosts(d.posts)) {
            EXPECT_EQ(block[2], r.partitioned);
            EXPECT_EQ(block[3], r.blockPartition);
        }
        EXPECT_EQ(d.posts[0].block[3], r.partitioned); // zone blocks carry it too
    }
}

TEST(StatusDecoders, StayZonesOnlyWhenArmedInStay)
{
    struct Row {
        uint8_t system;
        uint16_t stay;
    } rows[] = {{0x09, 0x8001}, {0x08, 0}, {0x01, 0}, {0x00, 0}, {0xFF, 0x8001}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.system));
        DecoderRig rig;
        Tail t;
        t.system = r.system;
        t.words[0] = 0x80;
        t.words[1] = 0x01;
        const auto tail = TailPosts(rig.Run(ZoneFrame(std::vector<uint8_t>(16, 0), t, 0), Model(16, 8)).posts);
        ASSERT_EQ(tail.size(), 7u);
        EXPECT_EQ(tail[1].first, 0x8408u);
        // Rebuilds the 16-bit word low byte first: block {0x01, 0x80} gives 0x8001.
        EXPECT_EQ(tail[1].second[0] | tail[1].second[1] << 8, r.stay);
    }
}

// A frame whose length does not match the counts is not read at all, but
// still answered so the polling goes on.
TEST(StatusDecoders, FramesOfTheWrongLengthAreNotRead)
{
    struct Row {
        const char* name;
        uint8_t kind;
        int frameCount;                 // zones or PGMs the frame was built for
        int modelZones, modelPgms;
        int cut;                        // bytes removed from the end (negative: added)
        bool ok;
    } rows[] = {
        {"zone frame as expected", 0x1E, 12, 12, 8, 0, true},
        {"zone frame one short", 0x1E, 12, 12, 8, 1, false},
        {"zone frame one long", 0x1E, 12, 12, 8, -1, false},
        {"zone frame of 16 zones for a 12-zone model", 0x1E, 16, 12, 8, 0, false},
        {"zone frame of 12 zones for a 16-zone model", 0x1E, 12, 16, 8, 0, false},
        {"zone frame for a model of 17 zones", 0x1E, 17, 17, 8, 0, false},
        {"pgm frame as expected", 0x1F, 8, 16, 8, 0, true},
        {"pgm frame of 8 PGMs for 6", 0x1F, 8, 16, 6, 0, false},
        {"pgm frame cut to its command", 0x1F, 8, 16, 8, 29, false},
        {"pgm frame for a model of 9 PGMs", 0x1F, 9, 16, 9, 0, false},
        {"pgm frame for a model of -1 PGMs", 0x1F, 0, 16, -1, 1, false},
    };
    // Rows cover lengths one byte off either way, counts that do not match the model, counts above
    // 16 zones or 8 PGMs, and a negative PGM count. The last row builds an empty PGM list and
    // removes one more byte.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        DecoderRig rig;
        rig.data.m_partitioned = 1;
        CCommBuff f = r.kind == 0x1E
                          ? ZoneFrame(std::vector<uint8_t>(size_t(r.frameCount), 0), Tail{}, 0)
                          : PgmFrame({}, 0, std::vector<uint8_t>(size_t(r.frameCount), 0), Tail{}, 0);
        // The 16-bit cast turns a cut of -1 into length + 1.
        f.length = static_cast<uint16_t>(f.length - r.cut); // a negative cut takes in the byte behind
        const Decoded d = rig.Run(f, Model(r.modelZones, r.modelPgms));
        EXPECT_EQ(d.ok, r.ok);
        EXPECT_EQ(d.reply, (std::vector<uint8_t>{0xE3, uint8_t(r.kind == 0x1E ? 0x01 : 0x02)}));
        if (!r.ok) {
            EXPECT_TRUE(d.posts.empty());
            // m_partitioned was set to 1 before the run; partition byte 0 would clear it, so an
            // unchanged 1 shows the frame was not read.
            EXPECT_EQ(rig.data.m_partitioned.load(), 1); // untouched
        }
    }
}

TEST(StatusDecoders, NoWindowFreesTheBlocks)
{
    DecoderRig rig;
    rig.data.m_pMainWnd = nullptr; // the sanitizer build would see a leak
    EXPECT_TRUE(rig.Run(ZoneFrame(std::vector<uint8_t>(16, 0), Tail{}, 0), Model(16, 8)).ok);
    EXPECT_TRUE(rig.Run(PgmFrame({}, 0, std::vector<uint8_t>(8, 0), Tail{}, 0), Model(16, 8)).ok);
}

TEST(StatusDecoders, TailPositionNearTheTopOfTheRangeDecodesNothing)
{
    // p + 14 wraps to a small number: the tail must still count as outside the frame.
    DecoderRig rig;
    const CCommBuff frame = ZoneFrame(std::vector<uint8_t>(16, 0), Tail{}, 0);
    CCommBuff reply;
    // SIZE_MAX - kStatusTailLength + 1 makes p plus the tail length wrap to exactly 0.
    // frame.length + 1 is the plain case: the tail starts past the frame's end.
    for (size_t p : {SIZE_MAX, SIZE_MAX - kStatusTailLength + 1, size_t{frame.length} + 1}) {
        DecodeStatusTail(rig.data, Model(16, 8), frame, reply, p);
        EXPECT_TRUE(rig.window.Take().empty()) << p;
    }
}
