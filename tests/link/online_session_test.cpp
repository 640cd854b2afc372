// Online commands end to end: the program's session against the simulated
// module and panel over 127.0.0.1, each command seen in the panel's RAM and
// in the status the decoders post afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "document/AddressMap.h"
#include "link/operations/OnlineCommandRunner.h"
#include "link/session/StatusFrameDecoders.h"
#include "platform/Messages.h"
#include "support/SessionRig.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::SessionRig;
using corvane::testing::WaitUntil;
using namespace std::chrono_literals;
using Msg = RecordingMessageTarget::Message;

namespace {

const PanelTime kNewYearsEve{2024, 12, 31, 23, 59, 58};
const Bytes kEndingFrame = {0xE5, 0xB8, 0x5C, 0x03};

// RAM of the simulated panel (the document's RAM location table).
constexpr uint8_t kStatusA = 0x30, kStatusB = 0x31, kPgmTypes = 0x4C;
constexpr uint8_t kArmed = 0x08, kChime = 0x10;

// A session rig whose document is laid out for the panel, whose clock is
// fixed, and whose panel has zone records on page 0 with the bypass flag
// (bit 5) set or clear.
struct OnlineRig : SessionRig {
    explicit OnlineRig(SimulatedPanel::Identity id = {}) : SessionRig(id)
    {
        PanelModel& model = ctx().g_PanelModel;
        model.SetModel(id.model);
        EXPECT_TRUE(model.SetReportedModel(id.model, id.users, id.zones, id.pgms));
        BuildEepromMap(model, data);
        ctx().onlineCommands.clock = [] { return kNewYearsEve; };
    }

    // The zone record byte that the bypass reads first ([43 a] / [73 a]).
    uint16_t ZoneRecord(int z) const { return static_cast<uint16_t>((data.m_eepromMap[z].address & 0xFF) + 1); }
    void SetZone(int z, bool bypassAllowed) { panel->Poke(ZoneRecord(z), bypassAllowed ? 0x21 : 0x01); }
    // Partitions of a zone (0x80 A, 0x40 B), two bytes further on.
    void SetZonePartitions(int z, uint8_t partitions)
    {
        panel->Poke(static_cast<uint16_t>(ZoneRecord(z) + 2), partitions);
    }

    size_t Count(uint32_t message, uint64_t wParam) const
    {
        const auto posts = window.Messages();
        return static_cast<size_t>(std::count_if(posts.begin(), posts.end(), [&](const Msg& m) {
            return m.message == message && m.wParam == wParam;
        }));
    }

    // Gives the command to the online session and waits until it has ended
    // (progress dialog closed, session idle). Returns the number of
    // messages recorded by then.
    size_t Run(int code, int argument)
    {
        const size_t done = Count(WM_PROGRESS, PROGRESS_DONE);
        EXPECT_EQ(SetOnlineOperation(ctx(), data, code, argument), OnlineSetResult::Accepted) << code;
        EXPECT_TRUE(WaitUntil(
            [&] { return Count(WM_PROGRESS, PROGRESS_DONE) > done && data.Operation() == OP_IDLE; }, 10s))
            << code;
        return window.Messages().size();
    }

    // Waits for a status block of `code` posted after message `from` that
    // satisfies `match`; the block's bytes go to *block.
    bool WaitStatus(StatusUpdate code, size_t from, const std::function<bool(const std::vector<uint8_t>&)>& match,
                    std::vector<uint8_t>* block = nullptr)
    {
        return WaitUntil(
            [&] {
                const auto posts = window.Messages();
                for (size_t i = from; i < posts.size(); ++i) {
                    const Msg& m = posts[i];
                    if (m.message == WM_PANEL_STATUS && (m.wParam & 0x0F) == code && match(m.block)) {
                        if (block)
                            *block = m.block;
                        return true;
                    }
                }
                return false;
            },
            10s);
    }

    // Texts shown since message `from`, with their parameters.
    std::vector<std::pair<uint64_t, int64_t>> Shown(size_t from) const
    {
        std::vector<std::pair<uint64_t, int64_t>> out;
        const auto posts = window.Messages();
        for (size_t i = from; i < posts.size(); ++i)
            if (posts[i].message == WM_SHOW_MESSAGE)
                out.emplace_back(posts[i].wParam, posts[i].lParam);
        return out;
    }

    size_t CountFrames(const Bytes& frame) const
    {
        const auto frames = PanelFrames();
        return static_cast<size_t>(std::count(frames.begin(), frames.end(), frame));
    }

    void Stop()
    {
        ctx().g_StopRequested = 1;
        ASSERT_TRUE(WaitEnded());
    }
};

uint16_t Value(const std::vector<uint8_t>& block)
{
    return block.size() >= 2 ? static_cast<uint16_t>(block[0] | block[1] << 8) : 0;
}
uint8_t SystemByte(const std::vector<uint8_t>& block) { return block.size() >= 2 ? block[1] : 0; }

// Every progress the worker posted lies within 0 to 100, and no time-out
// or unknown frame happened on the way.
void ExpectCleanSession(const OnlineRig& rig)
{
    for (const Msg& m : rig.window.Messages()) {
        if (m.message == WM_PROGRESS && m.wParam == PROGRESS_POS) {
            EXPECT_GE(m.lParam, 0);
            EXPECT_LE(m.lParam, 100);
        }
        if (m.message == WM_SHOW_MESSAGE) {
            EXPECT_NE(m.wParam, 6u) << "no reply";
        }
    }
    EXPECT_TRUE(rig.panel->Unknown().empty());
    EXPECT_TRUE(rig.panel->Rejected().empty());
    EXPECT_TRUE(rig.link.module.Violations().empty());
}

} // namespace

// Connect, then every command in turn on a panel that is not partitioned;
// each one's effect shows in the panel's RAM and in the next status.
TEST(OnlineSession, CommandsChangeThePanelAndItsStatus)
{
    OnlineRig rig;
    ASSERT_TRUE(rig.ok);
    rig.SetZone(2, true);
    rig.SetZone(4, false);
    rig.panel->SetRam(kPgmTypes + 1, 0x20); // PGM 2: pulse
    rig.panel->clockBusy = 1;               // the clock needs one release first
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    ASSERT_TRUE(rig.WaitStatusFrames(2));

    // Arm: status shows the system armed.
    size_t at = rig.Run(OP_ARM, 1);
    EXPECT_EQ(rig.panel->Ram(kStatusA) & kArmed, kArmed);
    EXPECT_TRUE(rig.WaitStatus(STATUS_SYSTEM, at, [](const auto& b) { return SystemByte(b) & kArmed; }));
    EXPECT_EQ(rig.CountFrames({0xE6, 0x58, 0x23, 0xCC, 0x08}), 1u); // the toggle bit was clear

    // Armed: arming again and bypassing are refused, the zone number shown.
    rig.Run(OP_ARM, 1);
    rig.Run(OP_BYPASS_ZONE, 2);
    EXPECT_EQ(rig.panel->CommandsTaken(), 1);

    // Disarm: the toggle bit flips back.
    at = rig.Run(OP_DISARM, 1);
    EXPECT_EQ(rig.panel->Ram(kStatusA) & kArmed, 0);
    EXPECT_TRUE(rig.WaitStatus(STATUS_SYSTEM, at, [](const auto& b) { return !(SystemByte(b) & kArmed); }));
    EXPECT_EQ(rig.CountFrames({0xE6, 0x58, 0x23, 0xCC, 0x00}), 1u);

    // Bypass zone 3: status shows it bypassed; zone 5 may not be bypassed.
    at = rig.Run(OP_BYPASS_ZONE, 2);
    std::vector<uint8_t> bypassed;
    EXPECT_TRUE(rig.WaitStatus(STATUS_ZONES_BYPASSED, at, [](const auto& b) { return Value(b) != 0; }, &bypassed));
    EXPECT_EQ(Value(bypassed), 0x0004);
    rig.Run(OP_BYPASS_ZONE, 4);

    // Clock: released once, then the injected time; the panel's clock and
    // the decoded 0x1F frame show it.
    at = rig.Run(OP_SET_DATETIME, 0);
    for (const Bytes& f : std::vector<Bytes>{{0xE6, 0x58, 0x23, 0x0B, 0x08},
                                             {0xE6, 0x88, 0x12, 0x1F, 0x0C},
                                             {0xE6, 0x88, 0x14, 0x18, 0x17},
                                             {0xE6, 0x88, 0x16, 0x3B, 0x3A}})
        EXPECT_EQ(rig.CountFrames(f), 1u);
    const int minute = 30 * 1440 + 23 * 60 + 59;
    const std::array<uint8_t, 4> clock = {24, 11, uint8_t(minute >> 8), uint8_t(minute)};
    EXPECT_EQ(rig.panel->PanelClock(), clock);
    EXPECT_EQ(rig.panel->ClocksTaken(), 1);
    EXPECT_TRUE(WaitUntil([&] { return rig.data.PanelClock() == clock; }, 10s));

    // Chime on.
    at = rig.Run(OP_TOGGLE_CHIME, 0);
    EXPECT_TRUE(rig.WaitStatus(STATUS_SYSTEM, at, [](const auto& b) { return SystemByte(b) & kChime; }));

    // PGM 2 on.
    at = rig.Run(OP_PGM, 1);
    std::vector<uint8_t> pgms;
    EXPECT_TRUE(rig.WaitStatus(STATUS_PGMS, at, [](const auto& b) { return b.size() == 10 && b[1] != 0; }, &pgms));
    EXPECT_EQ(pgms[1], 0x40);
    EXPECT_EQ(rig.panel->PgmOutputs(), 0x40);

    ASSERT_TRUE(rig.WaitStatusFrames(rig.panel->StatusFramesSent() + 2)); // polling goes on
    rig.Stop();
    EXPECT_EQ(rig.PanelFrames().back(), kEndingFrame);

    const std::vector<std::pair<uint64_t, int64_t>> shown = {{5083, 0}, {5074, 3}, {5078, 5}, {24, 0}};
    EXPECT_EQ(rig.Shown(0), shown);
    EXPECT_EQ(rig.Count(WM_PROGRESS, PROGRESS_START), 9u); // every command announced once
    ExpectCleanSession(rig);
}

// A partitioned panel whose status frames report partition B: arming B
// and bypassing a zone of B show in B's status.
TEST(OnlineSession, PartitionBOfAPartitionedPanel)
{
    OnlineRig rig;
    ASSERT_TRUE(rig.ok);
    SimulatedPanel::Status status;
    status.partition = 0x02;
    rig.panel->SetStatus(status);
    rig.SetZone(9, true);
    rig.SetZonePartitions(9, 0x40); // zone 10, partition B only
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    ASSERT_TRUE(rig.WaitStatusFrames(2));
    ASSERT_EQ(rig.data.m_partitioned.load(), 1);

    size_t at = rig.Run(OP_BYPASS_ZONE, 9);
    std::vector<uint8_t> bypassed;
    EXPECT_TRUE(rig.WaitStatus(STATUS_ZONES_BYPASSED, at, [](const auto& b) { return Value(b) != 0; }, &bypassed));
    EXPECT_EQ(Value(bypassed), 0x0200);
    ASSERT_EQ(bypassed.size(), 4u);
    EXPECT_EQ(bypassed[3], 2); // partition B
    EXPECT_EQ(rig.CountFrames({0xE6, 0x04, 0x3C, 0x00, 0x40}), 1u);

    at = rig.Run(OP_ARM, 2);
    EXPECT_EQ(rig.panel->Ram(kStatusB) & kArmed, kArmed);
    EXPECT_EQ(rig.panel->Ram(kStatusA) & kArmed, 0);
    EXPECT_TRUE(rig.WaitStatus(STATUS_SYSTEM, at, [](const auto& b) { return SystemByte(b) & kArmed; }));
    EXPECT_EQ(rig.CountFrames({0xE6, 0x58, 0x23, 0xAC, 0x08}), 1u);

    // B armed: its zone may not be bypassed now.
    rig.Run(OP_UNBYPASS_ZONE, 9);
    rig.Stop();

    std::vector<std::string> texts;
    for (const Msg& m : rig.window.Messages())
        if (m.message == WM_PROGRESS && m.wParam == PROGRESS_STATUS)
            texts.emplace_back(m.block.begin(), m.block.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Inibindo zona 10", "Armando partição B", "Habilitando zona 10"}));
    EXPECT_EQ(rig.Shown(0), (std::vector<std::pair<uint64_t, int64_t>>{{5076, 10}, {24, 0}}));
    ExpectCleanSession(rig);
}

// A command given while no session is online is refused at once: it
// neither waits for the next login nor reaches the panel.
TEST(OnlineSession, CommandWhileOfflineIsRefused)
{
    OnlineRig rig;
    ASSERT_TRUE(rig.ok);
    EXPECT_EQ(SetOnlineOperation(rig.ctx(), rig.data, OP_ARM, 1), OnlineSetResult::Offline);
    EXPECT_EQ(rig.data.Operation(), OP_NONE);

    ASSERT_TRUE(rig.Start());
    // During the login as well.
    EXPECT_EQ(SetOnlineOperation(rig.ctx(), rig.data, OP_TOGGLE_CHIME, 0), OnlineSetResult::Offline);
    ASSERT_TRUE(rig.WaitOnline());
    ASSERT_TRUE(rig.WaitStatusFrames(4));
    EXPECT_EQ(rig.Count(WM_PROGRESS, PROGRESS_START), 0u);
    EXPECT_EQ(rig.panel->CommandsTaken(), 0);
    for (const Bytes& f : rig.PanelFrames())
        EXPECT_FALSE(f.size() >= 2 && f[0] == 0xE5 && f[1] == 0x10) << "a command reached the panel";
    EXPECT_EQ(rig.panel->Ram(kStatusA), 0);

    rig.Stop();
    EXPECT_EQ(SetOnlineOperation(rig.ctx(), rig.data, OP_PGM, 0), OnlineSetResult::Offline);
    EXPECT_EQ(rig.data.Operation(), OP_NONE);
    ExpectCleanSession(rig);
}
