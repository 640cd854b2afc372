// A UDP path that now and then delivers a datagram twice or late: the
// program takes each of the module's datagrams once and keeps one request
// in flight, so commands run once and transfers move exactly their bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/AddressMap.h"
#include "link/module/KestrinCommands.h"
#include "link/module/KestrinConnect.h"
#include "link/operations/EventLists.h"
#include "link/socket/NetworkCopies.h"
#include "link/wire/PanelFrame.h"
#include "peer/SeededRelay.h"
#include "platform/Messages.h"
#include "support/RelayedSession.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::RelayedSession;
using corvane::testing::WaitUntil;
using namespace std::chrono_literals;

namespace {

using Way = SeededRelay::Way;
using Event = SeededRelay::Event;
using Match = SeededRelay::Match;

constexpr size_t kPgmTypesPosition = 50;
constexpr size_t kBypassPosition = 35;
constexpr size_t kPgmCommandPosition = 31;

uint8_t Ram(size_t position) { return RamLocationTable[position]; }

std::string Hex(const uint8_t* bytes, size_t n)
{
    std::string out;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        out += b;
    }
    return out;
}

// Panel memory and document image of distinct patterns, for the transfers.
void Patterns(RelayedSession& s)
{
    std::array<uint8_t, 65536> m{};
    for (size_t a = 0; a < m.size(); ++a)
        m[a] = static_cast<uint8_t>(a * 7 + (a >> 8) * 29 + 3); // no two pages alike
    const auto id = s.rig.panel->GetIdentity();
    m[0x406] = static_cast<uint8_t>(id.panelId >> 8);
    m[0x407] = static_cast<uint8_t>(id.panelId);
    m[0x408] = static_cast<uint8_t>(id.pcId >> 8);
    m[0x409] = static_cast<uint8_t>(id.pcId);
    s.rig.panel->SetMemory(m);
    for (size_t a = 0; a < kImageSize; ++a)
        s.rig.data.m_image[a] = static_cast<uint8_t>(a * 13 + (a >> 8) * 31 + 5);
}

// ---- What the user gets from each scenario ----

std::string PgmClick(RelayedSession& s)
{
    s.rig.panel->SetRam(static_cast<uint8_t>(Ram(kPgmTypesPosition)), 0x47); // a pulse PGM
    if (!s.Online() || !s.Run(OP_PGM, 0))
        return "not run";
    return "PGM frames " + std::to_string(s.PanelFramesStarting({0xE6, 0x08, Ram(kPgmCommandPosition)})) +
           ", outputs " + std::to_string(s.rig.panel->PgmOutputs());
}

std::string BypassClick(RelayedSession& s)
{
    if (!s.Online() || !s.Run(OP_BYPASS_ZONE, 0))
        return "not run";
    return "bypass frames " + std::to_string(s.PanelFramesStarting({0xE5, 0x04})) + ", bits " +
           std::to_string(s.rig.panel->Ram(Ram(kBypassPosition)));
}

std::string InstallerUpload(RelayedSession& s)
{
    Patterns(s);
    if (!s.Online() || !s.Run(OP_WRITE_INSTALLER))
        return "not run";
    const auto m = s.rig.panel->Memory();
    return "panel " + Hex(m.data(), 0x800);
}

std::string InstallerDownload(RelayedSession& s)
{
    Patterns(s);
    if (!s.Online() || !s.Run(OP_READ_INSTALLER))
        return "not run";
    return "image " + Hex(s.rig.data.m_image.data(), 0x800);
}

std::string EventDownload(RelayedSession& s)
{
    std::vector<SimulatedPanel::LoggedEvent> log;
    for (int i = 0; i < 40; ++i)
        log.push_back({static_cast<uint8_t>(i % 2 ? 0x01 : 0x30), static_cast<uint16_t>(0x2000 + 97 * i)});
    s.rig.panel->SetEventLog(log, log.size());
    if (!s.Online())
        return "not online";
    const size_t done = s.Done();
    if (!s.rig.data.SetReadEvents({}) || !s.Settled(done))
        return "not run";
    std::string out;
    for (const auto& line : CopyEventList(s.rig.data, 0))
        if (line.rfind("        ", 0) == 0 || line == "Fim") // the header carries the PC's time
            out += line + "\n";
    return out;
}

// Read, change, write, read again: what the second read shows.
std::string SettingsReadBack(RelayedSession& s)
{
    ProgramContext& ctx = s.rig.ctx();
    ctx.kestrin.g_KestrinHasGprs = 0; // the module's type has no GPRS: a record of 180 bytes
    if (!s.Open() || KestrinReadSettingsThread(ctx) != KTEXT_READ_DONE)
        return "first read failed";
    std::vector<uint8_t> record = ctx.kestrin.TakeReadSettings();
    record[40] ^= 0x5A;
    record[41] ^= 0xA5;
    if (KestrinWriteSettingsThread(ctx, record) != KTEXT_WRITE_DONE)
        return "write failed";
    if (KestrinReadSettingsThread(ctx) != KTEXT_READ_DONE)
        return "second read failed";
    const auto again = ctx.kestrin.TakeReadSettings();
    return "read back " + Hex(again.data(), again.size()) + (again == record ? " (as written)" : " (not as written)");
}

struct Row {
    const char* name;
    bool sameSequenceToo; // also against a module that does not number its datagrams
    std::function<std::string(RelayedSession&)> scenario;
    std::vector<Event> events;
};

Match Reply(Bytes frame, int nth = 1) { return Match{Way::ToProgram, wire::kPanelData, std::move(frame), nth}; }
Match Request(Bytes frame, int nth = 1) { return Match{Way::ToModule, wire::kPanelData, std::move(frame), nth}; }
Event CopyOf(Match m) { return Event{Event::Action::Copy, std::move(m), 0ms, std::nullopt}; }
Event CopyBefore(Match m, Match release) { return Event{Event::Action::Copy, std::move(m), 0ms, std::move(release)}; }
Event HoldBehind(Match m, Match release) { return Event{Event::Action::Hold, std::move(m), 0ms, std::move(release)}; }

} // namespace

// One row per way a repeated or late datagram misled the program, with a
// model-36 panel. Each runs over the relay first with no event (what the
// user gets on a clean path), then with the event; the two must be equal.
// A late copy that looks like the awaited answer is told only by the
// module's numbering: those rows run against a numbering module alone.
TEST(NetworkCopies, RepeatedOrLateDatagramChangesNothingTheUserGets)
{
    const uint8_t pgmType = static_cast<uint8_t>(Ram(kPgmTypesPosition));
    const std::vector<Row> rows = {
        {"PGM: the type read's reply copied", true, PgmClick, {CopyOf(Reply({0xE5, 0x90, pgmType}))}},
        {"bypass: the status read's reply copied", true, BypassClick,
         {CopyOf(Reply({0xE5, 0x10, Ram(17)}))}},
        {"PGM given as the login ends: the login's last reply copied, late", true, PgmClick,
         {CopyBefore(Reply({0xE5, 0x90, Ram(48)}), Request({0xE5, 0x90, pgmType}))}},
        {"installer upload: a write echo copied, the repeated write held back behind page select 5", true,
         InstallerUpload,
         {CopyOf(Reply({0xB7, 0xF8})), HoldBehind(Request({0xB7, 0xFC}, 2), Request({0xE5, 0x88, 0x6F, 0x05}))}},
        {"installer download: page 1's reply at B0 late, while page 3's B0 is awaited", false,
         InstallerDownload, {CopyBefore(Reply({0x77, 0xB0}), Request({0x73, 0xB0}, 2))}},
        {"event download: the first event's reply two requests late", false, EventDownload,
         {CopyBefore(Reply({0xD6, 0x08}), Request({0xD3, 0x08}, 2))}},
        {"module settings: the first read's reply late, during the second read", false, SettingsReadBack,
         {CopyBefore(Match{Way::ToProgram, wire::kReadSettings, {}, 1},
                     Match{Way::ToModule, wire::kReadSettings, {}, 2})}},
    };
    for (const Row& row : rows) {
        for (bool numbered : {true, false}) {
            if (!numbered && !row.sameSequenceToo)
                continue;
            SCOPED_TRACE(std::string(row.name) + (numbered ? "" : ", module without numbering"));
            std::string clean, evented;
            int acted = 0;
            {
                RelayedSession s(numbered, 1);
                ASSERT_TRUE(s.ok);
                clean = row.scenario(s);
                EXPECT_EQ(s.rig.link.module.Violations(), std::vector<std::string>{});
            }
            {
                RelayedSession s(numbered, 1);
                ASSERT_TRUE(s.ok);
                for (const Event& e : row.events)
                    s.relay.AddEvent(e);
                evented = row.scenario(s);
                acted = s.relay.EventsActed() + static_cast<int>(s.relay.Copies());
                EXPECT_EQ(s.rig.link.module.Violations(), std::vector<std::string>{});
            }
            EXPECT_GT(acted, 0) << "the event never happened";
            EXPECT_TRUE(clean.find("fail") == std::string::npos && clean.rfind("not ", 0) != 0) << clean;
            EXPECT_EQ(evented, clean);
        }
    }
}

// A PGM click over a path that copies a tenth of the module's datagrams
// switches the output once.
TEST(NetworkCopies, PgmClickUnderTenPercentCopiesSwitchesOnce)
{
    for (bool numbered : {true, false}) {
        std::string clean;
        {
            RelayedSession s(numbered, 1);
            ASSERT_TRUE(s.ok);
            clean = PgmClick(s);
        }
        ASSERT_EQ(clean.rfind("PGM frames 1,", 0), 0u) << clean;
        for (uint32_t seed : {3u, 4u, 5u}) {
            SCOPED_TRACE(::testing::Message() << (numbered ? "numbered" : "same sequence") << ", seed " << seed);
            RelayedSession s(numbered, seed);
            ASSERT_TRUE(s.ok);
            s.relay.SetShares(Way::ToProgram, 0.10, 0);
            EXPECT_EQ(PgmClick(s), clean);
            EXPECT_GT(s.relay.Copies(), 0u);
        }
    }
}

// An installer read over a path that copies 1 % of the module's datagrams
// sends no more than over a clean path (the ending's few aside).
TEST(NetworkCopies, InstallerReadUnderOnePercentCopiesSendsNoMore)
{
    auto sent = [](bool numbered, double copies, uint32_t seed, uint64_t* madeCopies) {
        RelayedSession s(numbered, seed);
        EXPECT_TRUE(s.ok);
        Patterns(s);
        EXPECT_TRUE(s.Online());
        s.relay.SetShares(Way::ToProgram, copies, 0);
        const uint64_t before = s.relay.Received(Way::ToModule);
        EXPECT_TRUE(s.Run(OP_READ_INSTALLER));
        *madeCopies = s.relay.Copies();
        return s.relay.Received(Way::ToModule) - before;
    };
    for (bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "numbered" : "same sequence");
        uint64_t none = 0;
        const uint64_t clean = sent(numbered, 0, 1, &none);
        for (uint32_t seed : {9u, 10u}) { // seeds that copy replies during the read
            uint64_t copies = 0;
            const uint64_t copied = sent(numbered, 0.01, seed, &copies);
            EXPECT_GT(copies, 0u);
            EXPECT_LE(copied, clean + 4) << copies << " copies; clean " << clean;
        }
    }
}

// Nothing a module means is dropped: identical datagrams from a module that
// does not number its datagrams are all taken; from one that does, the
// copy alone is dropped, and a new link starts afresh.
TEST(NetworkCopies, CopyIsToldOnlyOnceTheModuleNumbers)
{
    struct Step {
        uint16_t sequence;
        uint8_t payload;
        bool copy;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"one sequence throughout: every repeat is taken",
         {{5, 1, false}, {5, 1, false}, {5, 2, false}, {5, 1, false}}},
        {"the first repeat comes before the numbering shows",
         {{5, 1, false}, {5, 1, false}, {6, 2, false}, {5, 1, true}}},
        {"numbered: a copy, also a late one, is dropped",
         {{1, 1, false}, {2, 1, false}, {2, 1, true}, {3, 3, false}, {1, 1, true}, {4, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkCopies copies;
        for (const Step& s : c.steps) {
            const uint8_t d[4] = {static_cast<uint8_t>(s.sequence), static_cast<uint8_t>(s.sequence >> 8), s.payload,
                                  0};
            EXPECT_EQ(copies.IsCopy(d, sizeof d, s.sequence), s.copy) << s.sequence << "/" << int(s.payload);
        }
    }
    NetworkCopies copies;
    const uint8_t a[2] = {1, 1}, b[2] = {2, 2};
    copies.IsCopy(a, 2, 1);
    copies.IsCopy(b, 2, 2);
    EXPECT_TRUE(copies.IsCopy(a, 2, 1));
    copies.Reset();
    EXPECT_FALSE(copies.IsCopy(a, 2, 1)); // a new link numbers from the start again
    EXPECT_FALSE(copies.Numbered());
}

// Which request a panel frame answers.
TEST(NetworkCopies, AnswersRequestByKind)
{
    struct Case {
        Bytes request;
        Bytes reply;
        bool answers;
    };
    const std::vector<Case> cases = {
        {{0x73, 0xB0}, {0x77, 0xB0, 1, 2, 3, 4, 0}, true},
        {{0x73, 0xB0}, {0x77, 0xB4, 1, 2, 3, 4, 0}, false},
        {{0x43, 0x7A}, {0x44, 0x7A, 5, 0}, true},
        {{0xB7, 0xF8, 1, 2, 3, 4}, {0xB7, 0xF8, 1, 2, 3, 4, 0}, true},
        {{0xB7, 0xF8, 1, 2, 3, 4}, {0xB7, 0xF8, 1, 2, 3, 5, 0}, false}, // an altered echo
        {{0xE5, 0x88, 0x6F, 0x03}, {0xE5, 0x88, 0x6F, 0x01, 0}, false}, // another page's select
        {{0xE5, 0x88, 0x6F, 0x03}, {0xE5, 0x88, 0x6F, 0x03, 0}, true},
        {{0xE5, 0x90, 0x32, 0x00}, {0xE5, 0x90, 0x32, 0x47, 0}, true},
        {{0xE5, 0x90, 0x32, 0x00}, {0xE5, 0x90, 0x33, 0x47, 0}, false},
        {{0xE6, 0x08, 0x40, 0x80, 0x80}, {0xE6, 0x08, 0x40, 0x00, 0x00, 0}, true},
        {{0xD3, 0x08}, {0xD6, 0x08, 1, 2, 3, 0}, true},
        {{0xD3, 0x08}, {0xD6, 0x0C, 1, 2, 3, 0}, false},
        {{0xD3, 0x02}, {0xD7, 0x02, 1, 2, 3, 4, 0}, true},
        {{0x05, 0x00, 0x00, 0x10}, {0x05, 36, 46, 16, 8, 1, 2, 0}, true},
        {{0xE3, 0x01}, {0x1E, 0, 0, 0}, false}, // the panel's status frames answer nothing
        {{0xE3, 0x01}, {0x13, 0x24, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswersRequest(c.request.data(), c.request.size(), c.reply.data(), c.reply.size()), c.answers)
            << ::testing::PrintToString(c.request) << " " << ::testing::PrintToString(c.reply);
}
