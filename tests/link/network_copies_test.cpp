// A UDP path that now and then delivers a datagram twice or late: the
// program takes each of the module's datagrams once and keeps one request
// in flight, so commands run once and transfers move exactly their bytes.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "document/AddressMap.h"
#include "link/module/FirmwareUpdate.h"
#include "link/module/KestrinCommands.h"
#include "link/module/KestrinConnect.h"
#include "link/module/KestrinText.h"
#include "link/operations/EventLists.h"
#include "link/socket/NetworkCopies.h"
#include "link/wire/PanelFrame.h"
#include "peer/SeededRelay.h"
#include "peer/UpdateServer.h"
#include "platform/Messages.h"
#include "support/RelayedSession.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::RelayedSession;
using corvane::testing::WaitUntil;
using namespace std::chrono_literals;

namespace {

using Numbering = RelayedSession::Numbering;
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
        for (Numbering numbering : {Numbering::OneCounter, Numbering::PerStream, Numbering::None}) {
            if (numbering == Numbering::None && !row.sameSequenceToo)
                continue;
            SCOPED_TRACE(std::string(row.name) + ", module numbering: " + RelayedSession::Name(numbering));
            std::string clean, evented;
            int acted = 0;
            {
                RelayedSession s(numbering, 1);
                ASSERT_TRUE(s.ok);
                clean = row.scenario(s);
                EXPECT_EQ(s.rig.link.module.Violations(), std::vector<std::string>{});
            }
            {
                RelayedSession s(numbering, 1);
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
    for (Numbering numbering : {Numbering::OneCounter, Numbering::PerStream, Numbering::None}) {
        std::string clean;
        {
            RelayedSession s(numbering, 1);
            ASSERT_TRUE(s.ok);
            clean = PgmClick(s);
        }
        ASSERT_EQ(clean.rfind("PGM frames 1,", 0), 0u) << clean;
        for (uint32_t seed : {3u, 4u, 5u}) {
            SCOPED_TRACE(::testing::Message() << RelayedSession::Name(numbering) << ", seed " << seed);
            RelayedSession s(numbering, seed);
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
    auto sent = [](Numbering numbering, double copies, uint32_t seed, uint64_t* madeCopies) {
        RelayedSession s(numbering, seed);
        EXPECT_TRUE(s.ok);
        Patterns(s);
        EXPECT_TRUE(s.Online());
        s.relay.SetShares(Way::ToProgram, copies, 0);
        const uint64_t before = s.relay.Received(Way::ToModule);
        EXPECT_TRUE(s.Run(OP_READ_INSTALLER));
        *madeCopies = s.relay.Copies();
        return s.relay.Received(Way::ToModule) - before;
    };
    for (Numbering numbering : {Numbering::OneCounter, Numbering::PerStream, Numbering::None}) {
        SCOPED_TRACE(RelayedSession::Name(numbering));
        uint64_t none = 0;
        const uint64_t clean = sent(numbering, 0, 1, &none);
        for (uint32_t seed : {9u, 10u}) { // seeds that copy replies during the read
            uint64_t copies = 0;
            const uint64_t copied = sent(numbering, 0.01, seed, &copies);
            EXPECT_GT(copies, 0u);
            EXPECT_LE(copied, clean + 4) << copies << " copies; clean " << clean;
        }
    }
}

// ---- What a module means, however it numbers or repeats its datagrams ----

std::string TextsShown(RelayedSession& s)
{
    std::string out;
    for (uint64_t t : s.rig.ShownTexts())
        out += " " + std::to_string(t);
    return out.empty() ? "" : ", messages" + out;
}

// The link idle with no panel session: five probes in a row answered.
std::string KeepAliveIdle(RelayedSession& s, bool encrypted)
{
    ProgramContext& ctx = s.rig.ctx();
    ctx.timeouts.keepAliveIdle = 20ms;
    ctx.timeouts.keepAliveReply = 300ms; // three unanswered tries lose the link
    s.rig.link.module.Behaviour().keyExchange = encrypted;
    if (!s.Open())
        return "not open";
    ctx.g_KeepAliveThread.Start(ctx);
    RecordingMessageTarget& page = s.rig.modulePage;
    WaitUntil([&] { return page.Count(WM_KESTRIN_STATUS) >= 5 || page.Count(WM_KESTRIN_DISCONNECTED) > 0; },
              RelayedSession::kWait);
    ctx.g_KeepAliveThread.Stop();
    return std::string(page.Count(WM_KESTRIN_STATUS) >= 5 ? "5 probes answered" : "probes unanswered") +
           (ctx.kestrin.g_KestrinLinkUp.load() ? ", link up" : ", link lost") + TextsShown(s);
}

// Online and idle for longer than the panel's allowed silence.
std::string OnlineIdle(RelayedSession& s)
{
    ProgramContext& ctx = s.rig.ctx();
    ctx.timeouts.panelSilence = 1000ms;
    if (!s.Online())
        return "not online";
    const int frames = s.rig.panel->StatusFramesSent();
    const bool flowed = s.rig.WaitStatusFrames(frames + 80, RelayedSession::kWait); // 80 x 20 ms pacing
    return std::string(flowed ? "80 more status frames" : "status frames stopped") +
           (ctx.g_Online.load() ? ", online" : ", session ended") + TextsShown(s);
}

// Opens the link with this wait for each module reply, to a module whose
// type keeps the settings record of 180 bytes.
bool OpenForCommands(RelayedSession& s, std::chrono::milliseconds replyWait)
{
    s.rig.ctx().timeouts.moduleReply = replyWait;
    s.rig.ctx().kestrin.g_KestrinHasGprs = 0;
    return s.Open();
}

std::string ReadSettingsTwice(ProgramContext& ctx)
{
    const uint32_t first = KestrinReadSettingsThread(ctx);
    return std::to_string(first) + " " + std::to_string(KestrinReadSettingsThread(ctx));
}

// PGM 1 pressed once: the state the module answered, or its time-out.
std::string PgmPress(ProgramContext& ctx)
{
    const uint32_t r = KestrinPgmThread(ctx, 0);
    return r == KTEXT_TIMEOUT ? " 6104" : (r >> 8) ? " on" : " off";
}

// PGM 1 pressed four times, then the settings read twice.
std::string ModuleCommands(RelayedSession& s)
{
    ProgramContext& ctx = s.rig.ctx();
    ctx.timeouts.keepAliveIdle = 20ms;
    if (!OpenForCommands(s, 1000ms))
        return "not open";
    ctx.g_KeepAliveThread.Start(ctx); // a keep-alive reply first
    const bool probed = s.rig.modulePage.WaitFor(WM_KESTRIN_STATUS, ~uint64_t{0}, RelayedSession::kWait);
    ctx.g_KeepAliveThread.Stop();
    if (!probed)
        return "no keep-alive reply";
    std::string out = "PGM";
    for (int press = 0; press < 4; ++press)
        out += PgmPress(ctx);
    return out + ", settings " + ReadSettingsTwice(ctx);
}

// Conectar, Stop, Conectar on the open module link.
std::string TwoSessions(RelayedSession& s)
{
    auto onlineCount = [&] {
        size_t n = 0;
        for (uint64_t p : s.rig.Params(WM_SET_PANEL_STATUS))
            n += p == 19;
        return n;
    };
    std::string out;
    for (int session = 1; session <= 2; ++session) {
        const bool started = session == 1 ? s.Open() && s.rig.Start() : s.rig.Start();
        const bool online =
            started && WaitUntil([&] { return onlineCount() >= static_cast<size_t>(session); }, RelayedSession::kWait);
        out += online ? "online" : "not online";
        s.rig.ctx().sessionWorker.EndSession();
        if (!s.rig.WaitEnded(RelayedSession::kWait))
            return out + ", did not end";
        // Conectar comes back after the guard's time, as the user finds it.
        if (session == 1 &&
            !WaitUntil([&] { return s.rig.ctx().commandEnables.IsEnabled(ID_CONNECT); }, RelayedSession::kWait))
            return out + ", Conectar stays off";
        out += session == 1 ? ", " : "";
    }
    return out + TextsShown(s);
}

// A firmware update whose module reports its progress again while the
// update server pauses longer than the program waits for a report.
std::string UpdateWithRepeatedProgress(RelayedSession& s)
{
    using Step = UpdateStep;
    ProgramContext& ctx = s.rig.ctx();
    ctx.timeouts.updateReport = 1000ms;
    s.rig.link.module.Behaviour().progressRepeatMs = 300;
    UpdateServer server;
    server.SetScript({{Step::NewVersion, 0x02030405}, {Step::DownloadStart}, {Step::Progress, 34},
                      {Step::Progress, 50}, {Step::Pause, 2000}, {Step::Progress, 100}, {Step::Completed}});
    if (!server.Start() || !s.Open())
        return "not open";
    RecordingMessageTarget dialog;
    return "update ends with " + std::to_string(FirmwareUpdateThread(ctx, &dialog, {"127.0.0.1", server.Port(), {}}));
}

// A settings read answered after its wait, then read again: once the late
// reply has come and lies untaken, or after a PGM press whose wait skips it.
std::string LateThenCachedSettings(RelayedSession& s, bool pressBetween)
{
    ProgramContext& ctx = s.rig.ctx();
    if (!OpenForCommands(s, 1000ms))
        return "not open";
    SimulatedModule& module = s.rig.link.module;
    module.Faults().delayMs = 1500;
    const uint32_t first = KestrinReadSettingsThread(ctx);
    std::string between;
    if (pressBetween) {
        module.Faults().delayMs = 800; // the settings reply comes inside the press's wait
        between = ", PGM" + PgmPress(ctx);
    } else {
        const uint64_t handled = ctx.g_Socket.HandledCount();
        between = ctx.g_Socket.WaitHandled(handled + 1, RelayedSession::kWait) ? " (reply late)" : " (no late reply)";
    }
    module.Faults().delayMs = 0;
    return std::to_string(first) + between + ", " + std::to_string(KestrinReadSettingsThread(ctx));
}

// The link idle with no panel session, ten probes sent: whether the link
// stays up (three unanswered tries in a row lose it).
std::string KeepAliveProbes(RelayedSession& s)
{
    ProgramContext& ctx = s.rig.ctx();
    ctx.timeouts.keepAliveIdle = 20ms;
    ctx.timeouts.keepAliveReply = 300ms;
    if (!s.Open())
        return "not open";
    ctx.g_KeepAliveThread.Start(ctx);
    SimulatedModule& module = s.rig.link.module;
    WaitUntil([&] { return module.ReceivedCommands(wire::kKeepAlive).size() >= 10 ||
                           s.rig.modulePage.Count(WM_KESTRIN_DISCONNECTED) > 0; },
              RelayedSession::kWait);
    ctx.g_KeepAliveThread.Stop();
    return std::string(ctx.kestrin.g_KestrinLinkUp.load() ? "link up" : "link lost") + TextsShown(s);
}

// A link to a module that numbers, logged out, then a link in the same run
// to one that does not: the settings read twice on the second.
std::string SecondLinkWithoutNumbering(RelayedSession& s)
{
    ProgramContext& ctx = s.rig.ctx();
    if (!OpenForCommands(s, 1000ms))
        return "not open";
    std::string out = "first link " + ReadSettingsTwice(ctx);
    if (KestrinLogoutThread(ctx) != 0)
        return out + ", logout failed";
    s.rig.link.module.Behaviour().sameSequence = true;
    if (!s.Open())
        return out + ", second link not open";
    return out + ", second link " + ReadSettingsTwice(ctx);
}

// Each row runs twice against the same kind of module: with the module's
// way of numbering or repeating switched on, and without. The user gets
// the same both times.
TEST(NetworkCopies, NothingTheModuleMeansIsDropped)
{
    using B = ModuleBehaviour;
    struct MeantRow {
        const char* name;
        std::function<void(B&)> switchOn;
        std::function<std::string(RelayedSession&)> scenario;
        std::string expected;
    };
    // The stream numbered for its first datagrams of the link, then fixed.
    auto FixedAfter = [](int stream, int first) {
        return [stream, first](B& b) {
            b.fixedSequence = stream;
            b.numberedFirst = first;
        };
    };
    const std::vector<MeantRow> rows = {
        {"keep-alive replies with one fixed sequence, plain link",
         [](B& b) { b.fixedSequence = B::KeepAliveStream; }, [](RelayedSession& s) { return KeepAliveIdle(s, false); },
         "5 probes answered, link up"},
        {"keep-alive replies with one fixed sequence, encrypted link with zero padding",
         [](B& b) { b.fixedSequence = B::KeepAliveStream; }, [](RelayedSession& s) { return KeepAliveIdle(s, true); },
         "5 probes answered, link up"},
        {"keep-alive replies numbered, padding that differs",
         [](B& b) { b.noisyPadding = true; }, [](RelayedSession& s) { return KeepAliveIdle(s, true); },
         "5 probes answered, link up"},
        {"panel frames with one fixed sequence", [](B& b) { b.fixedSequence = B::PanelStream; }, OnlineIdle,
         "80 more status frames, online"},
        {"module-command replies with one fixed sequence", [](B& b) { b.fixedSequence = B::ModuleStream; },
         ModuleCommands, "PGM on off on off, settings 6100 6100"},
        {"a counter per stream, the panel's new per session", [](B& b) { b.numbering = B::PerStream; }, TwoSessions,
         "online, online, messages 24 24"},
        {"replies carry the request's sequence", [](B& b) { b.numbering = B::EchoRequest; }, TwoSessions,
         "online, online, messages 24 24"},
        {"progress reported again, with the request's sequence", [](B& b) { b.numbering = B::EchoRequest; },
         UpdateWithRepeatedProgress, "update ends with " + std::to_string(UTEXT_UPDATED)},
        {"progress reported again, the very datagram each time",
         [](B& b) {
             b.numbering = B::PerStream;
             b.progressRepeatVerbatim = true;
         },
         UpdateWithRepeatedProgress, "update ends with " + std::to_string(UTEXT_UPDATED)},
        {"a repeated request answered with the cached reply", [](B& b) { b.cachedReplies = true; },
         [](RelayedSession& s) { return LateThenCachedSettings(s, false); }, "6104 (reply late), 6100"},
        {"module-command replies numbered in the opening, then one fixed sequence, plain link",
         FixedAfter(B::ModuleStream, 3),
         ModuleCommands, "PGM on off on off, settings 6100 6100"},
        {"module-command replies numbered in the opening, then one fixed sequence, encrypted with zero padding",
         FixedAfter(B::ModuleStream, 3),
         [](RelayedSession& s) {
             s.rig.link.module.Behaviour().keyExchange = true;
             return ModuleCommands(s);
         },
         "PGM on off on off, settings 6100 6100"},
        {"panel frames numbered for the first three, then one fixed sequence",
         FixedAfter(B::PanelStream, 3),
         OnlineIdle, "80 more status frames, online"},
        {"keep-alive replies numbered for the first two, then the same datagram each time",
         FixedAfter(B::KeepAliveStream, 2),
         KeepAliveProbes, "link up"},
        {"a late settings reply skipped by a PGM press, then the cached answer", [](B& b) { b.cachedReplies = true; },
         [](RelayedSession& s) { return LateThenCachedSettings(s, true); }, "6104, PGM on, 6100"},
        {"a second link to a module with one sequence, the first with a counter per stream",
         [](B& b) { b.numbering = B::PerStream; }, SecondLinkWithoutNumbering,
         "first link 6100 6100, second link 6100 6100"},
    };
    for (const MeantRow& row : rows) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (on ? "" : " (switched off)"));
            RelayedSession s(Numbering::OneCounter, 1);
            ASSERT_TRUE(s.ok);
            if (on)
                row.switchOn(s.rig.link.module.Behaviour());
            EXPECT_EQ(row.scenario(s), row.expected);
            EXPECT_EQ(s.rig.link.module.Violations(), std::vector<std::string>{});
        }
    }
}

// ---- A module that repeats an answer it gave before ----

// The settings read four times in a row: each read's result.
std::string ReadFourTimes(RelayedSession& s)
{
    ProgramContext& ctx = s.rig.ctx();
    if (!OpenForCommands(s, 1000ms))
        return "not open";
    std::string out = "reads";
    for (int read = 0; read < 4; ++read)
        out += " " + std::to_string(KestrinReadSettingsThread(ctx));
    return out;
}

// The settings read, then one changed record written four times in a row.
std::string WriteFourTimes(RelayedSession& s)
{
    ProgramContext& ctx = s.rig.ctx();
    if (!OpenForCommands(s, 1000ms) || KestrinReadSettingsThread(ctx) != KTEXT_READ_DONE)
        return "read failed";
    std::vector<uint8_t> record = ctx.kestrin.TakeReadSettings();
    record[40] ^= 0x5A;
    std::string out = "writes";
    for (int write = 0; write < 4; ++write)
        out += " " + std::to_string(KestrinWriteSettingsThread(ctx, record));
    const Bytes held = s.rig.link.module.Settings();
    return out + (held.size() > 40 && held[40] == record[40] ? ", module holds it" : ", module holds another");
}

// Two links in a row to one module (the same session id): on each the
// settings read twice, then the logout.
std::string TwoLinksToOneModule(RelayedSession& s)
{
    ProgramContext& ctx = s.rig.ctx();
    std::string out;
    for (const char* link : {"first link ", ", second link "}) {
        if (!OpenForCommands(s, 1000ms))
            return out + link + "not open";
        out += link + ReadSettingsTwice(ctx);
        out += KestrinLogoutThread(ctx) == 0 ? ", logged out" : ", logout unanswered";
    }
    return out;
}

// A firmware update whose module reports its progress again, byte for
// byte, `repeats` times while the server is silent, then says nothing more;
// with `copyLate`, the module repeats nothing and the network delivers its
// last report again that late. When the update ends, counted from the last
// report or copy.
std::string UpdateFallingSilent(RelayedSession& s, int repeats, std::chrono::milliseconds copyLate = {})
{
    using Step = UpdateStep;
    using Clock = std::chrono::steady_clock;
    ProgramContext& ctx = s.rig.ctx();
    ctx.timeouts.updateReport = 1000ms;
    ModuleBehaviour& b = s.rig.link.module.Behaviour();
    b.progressRepeatMs = copyLate.count() ? 0 : 300;
    b.progressRepeats = repeats;
    UpdateServer server;
    server.SetScript({{Step::NewVersion, 0x02030405}, {Step::DownloadStart}, {Step::Progress, 34},
                      {Step::Progress, 50}, {Step::Stall}});
    if (!server.Start() || !s.Open())
        return "not open";
    if (copyLate.count())
        s.relay.CopyAt(Match{Way::ToProgram, wire::kUpdateProgress, {}, 2}, {copyLate});
    RecordingMessageTarget dialog;
    AutoResetEvent cancel;
    Clock::time_point ended;
    auto update = std::async(std::launch::async, [&] {
        const uint32_t result = FirmwareUpdateThread(ctx, &dialog, {"127.0.0.1", server.Port(), {}}, &cancel);
        ended = Clock::now();
        return result;
    });
    if (update.wait_for(RelayedSession::kWait) != std::future_status::ready) {
        cancel.Set();
        update.wait();
        return "update never ended";
    }
    const uint32_t result = update.get();
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
        ended - (s.rig.link.module.LastProgressSent() + copyLate));
    const bool oneWait = after >= ctx.timeouts.updateReport - 100ms && after <= ctx.timeouts.updateReport + 300ms;
    return "update ends with " + std::to_string(result) + " after " +
           std::to_string(s.rig.link.module.ProgressRepeatsSent()) + " repeats, " +
           (oneWait ? std::string("one report wait") : std::to_string(after.count()) + " ms") +
           " after the last report or copy";
}

// A module that sends the very datagram of an answer already taken for a
// later request: the first such repeat is taken for a network copy (one
// time-out); from then on the module's answers are taken. Each row also
// runs against modules that number their datagrams in every way: nothing
// is lost there.
TEST(NetworkCopies, RepeatedAnswerCostsAtMostOneTimeOut)
{
    using B = ModuleBehaviour;
    struct RepeatRow {
        const char* name;
        std::function<void(B&)> switchOn;
        std::function<std::string(RelayedSession&)> scenario;
        std::string expected; // switched on
        std::string numbered; // against each numbering, switched off
    };
    auto FixedAfter = [](int first, bool encrypted) {
        return [first, encrypted](B& b) {
            b.fixedSequence = B::ModuleStream;
            b.numberedFirst = first;
            b.keyExchange = encrypted;
        };
    };
    const std::string reads = "reads 6100 6100 6100 6100";
    const std::string writes = "writes 6102 6102 6102 6102, module holds it";
    const std::vector<RepeatRow> rows = {
        {"one fixed sequence from the first settings reply, plain link", FixedAfter(3, false), ReadFourTimes,
         "reads 6100 6104 6100 6100", reads},
        {"one fixed sequence from the first settings reply, encrypted with zero padding", FixedAfter(4, true),
         ReadFourTimes, "reads 6100 6104 6100 6100", reads},
        {"one fixed sequence from the second settings reply", FixedAfter(4, false), ReadFourTimes,
         "reads 6100 6100 6104 6100", reads},
        {"one fixed sequence from the first write's answer", FixedAfter(4, false), WriteFourTimes,
         "writes 6102 6104 6102 6102, module holds it", writes},
        {"a repeated request answered with the datagram that answered it first",
         [](B& b) { b.cachedReplies = true; }, ReadFourTimes, "reads 6100 6104 6100 6100", reads},
        {"progress reported again byte for byte once, then silence",
         [](B& b) { b.progressRepeatVerbatim = true; }, [](RelayedSession& s) { return UpdateFallingSilent(s, 1); },
         "update ends with 6203 after 1 repeats, one report wait after the last report or copy",
         "update ends with 6203 after 1 repeats, one report wait after the last report or copy"},
        {"progress reported again byte for byte three times, then silence",
         [](B& b) { b.progressRepeatVerbatim = true; }, [](RelayedSession& s) { return UpdateFallingSilent(s, 3); },
         "update ends with 6203 after 3 repeats, one report wait after the last report or copy",
         "update ends with 6203 after 3 repeats, one report wait after the last report or copy"},
        {"two links to one module keeping its session id", [](B& b) { b.numbering = B::EchoRequest; },
         TwoLinksToOneModule, "first link 6100 6100, logged out, second link 6100 6100, logged out",
         "first link 6100 6100, logged out, second link 6100 6100, logged out"},
    };
    for (const RepeatRow& row : rows) {
        {
            SCOPED_TRACE(row.name);
            RelayedSession s(Numbering::OneCounter, 1);
            ASSERT_TRUE(s.ok);
            row.switchOn(s.rig.link.module.Behaviour());
            EXPECT_EQ(row.scenario(s), row.expected);
            EXPECT_EQ(s.rig.link.module.Violations(), std::vector<std::string>{});
        }
        for (Numbering numbering : {Numbering::OneCounter, Numbering::PerStream, Numbering::Echo}) {
            SCOPED_TRACE(std::string(row.name) + " (switched off), " + RelayedSession::Name(numbering));
            RelayedSession s(numbering, 1);
            ASSERT_TRUE(s.ok);
            EXPECT_EQ(row.scenario(s), row.numbered);
            EXPECT_EQ(s.rig.link.module.Violations(), std::vector<std::string>{});
        }
    }
}

// Every module datagram delivered three times, 40 ms apart, over a path of
// 100 ms each way: the settings read, written and read back, then PGM
// pressed four times in a row (each request goes just after the last
// answer, so that answer's copies come in its wait). The read-back shows
// what was written, and every press the state the module switched to.
TEST(NetworkCopies, CopyTrainsInTheNextRequestsWaitAnswerNothing)
{
    for (Numbering numbering : {Numbering::OneCounter, Numbering::PerStream, Numbering::Echo}) {
        SCOPED_TRACE(RelayedSession::Name(numbering));
        RelayedSession s(numbering, 1);
        ASSERT_TRUE(s.ok);
        ProgramContext& ctx = s.rig.ctx();
        ctx.timeouts.moduleReply = 1500ms;
        s.relay.SetDelay(100ms);
        s.relay.SetShares(Way::ToProgram, 1.0, 0);
        s.relay.SetCopyTrain(Way::ToProgram, 2, 40ms);
        const std::string readBack = SettingsReadBack(s); // opens the link under the same copies
        EXPECT_NE(readBack.find(" (as written)"), std::string::npos) << readBack;
        std::string pgm = "PGM";
        for (int press = 0; press < 4; ++press)
            pgm += PgmPress(ctx);
        EXPECT_EQ(pgm, "PGM on off on off");
        EXPECT_EQ(s.rig.link.module.ReceivedCommands(wire::kPgm).size(), 4u);
        EXPECT_GT(s.relay.Copies(), 0u);
        EXPECT_EQ(s.rig.link.module.Violations(), std::vector<std::string>{});
    }
}

// The screen alone: per stream, at any delay, taken datagrams only, and
// only while the stream's sequence tells its datagrams apart; a datagram
// that came before is taken again only while a request sent after one of
// its copies was dropped waits.
TEST(NetworkCopies, CopyIsToldPerStreamByWhatItCarries)
{
    using S = NetworkCopies::Stream;
    // Before the datagram: a request of its stream goes and waits, or the
    // waiting one's wait ends, or neither.
    enum class Request { Same, Sent, Ended };
    struct Step {
        S stream;
        uint16_t sequence;
        uint8_t payload;
        bool copy;            // dropped as a copy
        bool untaken = false; // then left untaken by every waiting step
        Request request = Request::Same;
    };
    const Request sent = Request::Sent, ended = Request::Ended;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const S panel = NetworkCopies::kPanel, keepAlive = NetworkCopies::kKeepAlive, module = NetworkCopies::kModule;
    const std::vector<Case> cases = {
        {"one sequence throughout: a repeat answering a later request is taken",
         {{module, 5, 1, false, false, sent}, {module, 5, 1, false, false, sent}, {module, 5, 2, false, false, sent},
          {module, 5, 1, false, false, sent}}},
        {"one sequence throughout: a repeat in the wait of the request it answered, or in none, is dropped",
         {{module, 5, 1, false, false, sent}, {module, 5, 1, true}, {module, 5, 2, false, false, sent},
          {module, 5, 2, true, false, ended}, {module, 5, 1, true}, {module, 5, 1, false, false, sent},
          {keepAlive, 5, 1, false, false, sent}, {keepAlive, 5, 1, true}}},
        {"the first repeat comes before the numbering shows",
         {{module, 5, 1, false, false, sent}, {module, 5, 1, false, false, sent}, {module, 6, 2, false, false, sent},
          {module, 5, 1, true}}},
        {"numbered: a copy, also a late one, is dropped",
         {{module, 1, 1, false, false, sent}, {module, 2, 1, false, false, sent}, {module, 2, 1, true},
          {module, 3, 3, false, false, sent}, {module, 1, 1, true}, {module, 4, 1, false, false, sent}}},
        {"numbered, then one sequence on other bytes: a repeat on it answering a later request is taken, the "
         "others still screened",
         {{module, 1, 1, false, false, sent}, {module, 2, 2, false, false, sent}, {module, 9, 3, false, false, sent},
          {module, 9, 4, false, false, sent}, {module, 9, 4, false, false, sent}, {module, 9, 3, false, false, sent},
          {module, 2, 2, true, false, sent}}},
        {"a sequence come round again on other bytes is not screened any more",
         {{panel, 1, 1, false}, {panel, 2, 2, false}, {panel, 1, 3, false}, {panel, 1, 1, false},
          {panel, 1, 3, false}, {panel, 2, 2, true}}},
        {"another stream's numbering screens nothing of a stream with one sequence",
         {{module, 1, 1, false, false, sent}, {module, 2, 1, false, false, sent}, {panel, 9, 1, false},
          {panel, 9, 1, false}, {keepAlive, 9, 1, false, false, sent}, {keepAlive, 9, 1, false, false, sent},
          {panel, 9, 1, false}}},
        {"the same bytes on two streams are two datagrams",
         {{panel, 1, 1, false}, {panel, 2, 1, false}, {keepAlive, 1, 1, false, false, sent},
          {module, 1, 1, false, false, sent}}},
        {"a datagram nobody took: its repeat is taken, once",
         {{module, 1, 1, false, false, sent}, {module, 2, 2, false, true, sent}, {module, 2, 2, false, false, sent},
          {module, 2, 2, true}}},
        {"copies in one request's wait or while none waits: every one dropped",
         {{module, 1, 1, false, false, sent}, {module, 2, 2, false}, {module, 2, 2, true}, {module, 2, 2, true},
          {module, 2, 2, true}, {module, 2, 2, true, false, ended}, {module, 2, 2, true}, {module, 2, 2, true}}},
        {"dropped in one request's wait, then come in a later request's: the module's own repeat, and on its "
         "sequence only what comes again in one request's wait is dropped",
         {{module, 1, 1, false, false, sent}, {module, 2, 2, false}, {module, 2, 2, true, false, ended},
          {module, 2, 2, true, false, sent}, {module, 2, 2, true}, {module, 2, 2, false, false, sent},
          {module, 2, 2, true}, {module, 2, 2, false, false, sent}, {module, 1, 1, true, false, ended},
          {module, 1, 1, true},
          {module, 1, 1, true, false, sent}, {module, 1, 1, false, false, sent}, {module, 3, 3, false},
          {module, 3, 3, true}}},
        {"a request on another stream answers nothing of this one",
         {{module, 1, 1, false, false, sent}, {module, 2, 2, false}, {module, 2, 2, true},
          {keepAlive, 7, 7, false, false, sent}, {module, 2, 2, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkCopies copies;
        for (const Step& s : c.steps) {
            const uint8_t d[4] = {static_cast<uint8_t>(s.sequence), static_cast<uint8_t>(s.sequence >> 8), s.payload,
                                  0};
            if (s.request == Request::Sent)
                copies.RequestSent(s.stream);
            else if (s.request == Request::Ended)
                copies.WaitEnded(s.stream);
            uint64_t digest = 0;
            EXPECT_EQ(copies.IsCopy(s.stream, d, sizeof d, s.sequence, &digest), s.copy)
                << "stream " << s.stream << ", sequence " << s.sequence << ", byte " << int(s.payload);
            if (s.untaken)
                copies.Forget(s.stream, digest);
        }
    }
    // A new link starts every stream afresh; a new panel session the panel's alone.
    NetworkCopies copies;
    const uint8_t a[2] = {1, 1}, b[2] = {2, 2};
    for (S stream : {panel, module}) {
        copies.IsCopy(stream, a, 2, 1);
        copies.IsCopy(stream, b, 2, 2);
    }
    EXPECT_TRUE(copies.IsCopy(panel, a, 2, 1));
    copies.Reset(panel);
    EXPECT_FALSE(copies.IsCopy(panel, a, 2, 1));
    EXPECT_FALSE(copies.Numbered(panel));
    EXPECT_TRUE(copies.IsCopy(module, a, 2, 1));
    copies.Reset();
    EXPECT_FALSE(copies.IsCopy(module, a, 2, 1));
    EXPECT_FALSE(copies.Numbered(module));
    // Far more datagrams than a session has in flight are remembered.
    for (uint16_t seq = 0; seq < NetworkCopies::kRemembered - 1; ++seq) {
        const uint8_t d[2] = {static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8)};
        EXPECT_FALSE(copies.IsCopy(keepAlive, d, 2, seq));
    }
    const uint8_t first[2] = {0, 0};
    EXPECT_TRUE(copies.IsCopy(keepAlive, first, 2, 0));
}

// A datagram answers only a request of its own command: its copy that comes
// while a request of another command waits is the network's, as with none
// waiting, whether the sequence is numbered or one throughout.
TEST(NetworkCopies, CopyAnswersOnlyARequestOfItsCommand)
{
    const auto module = NetworkCopies::kModule;
    for (const bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "numbered" : "one sequence");
        NetworkCopies copies;
        const uint8_t pgmOn[3] = {1, 7, 1}, info[3] = {2, 5, 0}, read[3] = {3, 9, 0};
        const auto seq = [&](const uint8_t* d) { return numbered ? uint16_t{d[0]} : uint16_t{1}; };
        copies.RequestSent(module, {5});
        EXPECT_FALSE(copies.IsCopy(module, info, 3, seq(info), nullptr, 5));
        copies.RequestSent(module, {7});
        EXPECT_FALSE(copies.IsCopy(module, pgmOn, 3, seq(pgmOn), nullptr, 7));
        // Another command's request waits: the copies of both answer nothing.
        copies.RequestSent(module, {9});
        EXPECT_TRUE(copies.IsCopy(module, pgmOn, 3, seq(pgmOn), nullptr, 7));
        EXPECT_TRUE(copies.IsCopy(module, info, 3, seq(info), nullptr, 5));
        EXPECT_FALSE(copies.IsCopy(module, read, 3, seq(read), nullptr, 9));
        // The next PGM's wait: the copy that comes first is still the network's.
        copies.RequestSent(module, {7});
        EXPECT_EQ(copies.IsCopy(module, pgmOn, 3, seq(pgmOn), nullptr, 7), numbered);
        // A retry answered with it again: the module's own answer.
        copies.RequestSent(module, {7});
        EXPECT_FALSE(copies.IsCopy(module, pgmOn, 3, seq(pgmOn), nullptr, 7));
    }
}

// ---- A datagram taken as one request's answer never answers another ----

namespace {

// Where a copy of the first request's answer comes, around the waits of
// three requests of its stream.
enum class At { FirstWait, BeforeSecond, SecondWaitFirst, SecondWaitLast, BeforeThird, ThirdWait, AfterThird };
const char* const kAtNames[] = {"in the answering wait",       "between the first two waits",
                                "in the second wait, first",   "in the second wait, after its answer",
                                "between the last two waits",  "in the third wait, first",
                                "with no request since"};

// How the module numbers the stream's datagrams.
enum class Seq { PerStream, OneCounter, Echo, One };
const char* const kSeqNames[] = {"a counter per stream", "one counter", "the request's sequence echoed",
                                 "one sequence throughout"};

// A stream as its requests go (naming the commands that answer them, as
// the program does), and the commands of the datagrams that answer each.
struct ScreenStream {
    const char* name;
    NetworkCopies::Stream stream;
    std::function<void(NetworkCopies&)> requestSent;
    std::vector<uint8_t> replies;
    size_t copied; // which of the first request's answers the network copies
};

uint16_t SequenceOf(Seq seq, int request, size_t reply, size_t replies)
{
    const int n = request * static_cast<int>(replies) + static_cast<int>(reply);
    switch (seq) {
    case Seq::PerStream: return static_cast<uint16_t>(1 + n);
    case Seq::OneCounter: return static_cast<uint16_t>(1 + 3 * n); // the other streams took the numbers between
    case Seq::Echo: return static_cast<uint16_t>(100 + request);
    default: return 7;
    }
}

// Every way to place one, two or three copies (positions in order).
std::vector<std::vector<At>> CopyPlacements()
{
    std::vector<std::vector<At>> out;
    const int n = static_cast<int>(At::AfterThird) + 1;
    for (int a = 0; a < n; ++a) {
        out.push_back({At(a)});
        for (int b = a; b < n; ++b) {
            out.push_back({At(a), At(b)});
            for (int c = b; c < n; ++c)
                out.push_back({At(a), At(b), At(c)});
        }
    }
    return out;
}

std::vector<ScreenStream> ScreenStreams()
{
    using S = NetworkCopies;
    auto update = [](NetworkCopies& c) {
        c.RequestSent(S::kModule, {UR_ACK, UR_DOWNLOAD_STARTED, UR_HARDWARE_ERROR, UR_MODULE_TIMEOUT, UR_SERVER_FOUND,
                                   UR_PROGRESS, UR_COMPLETED, UR_LATEST_VERSION, UR_DOWNLOAD_RESTARTED, UR_CANCELLED});
    };
    return {
        {"PGM", S::kModule, [](NetworkCopies& c) { c.RequestSent(S::kModule, {KC_PGM}); }, {KC_PGM}, 0},
        {"settings write", S::kModule,
         [](NetworkCopies& c) { c.RequestSent(S::kModule, {KC_WRITE_SETTINGS, KC_ACK}); }, {KC_ACK}, 0},
        {"keep-alive", S::kKeepAlive, [](NetworkCopies& c) { c.RequestSent(S::kKeepAlive); }, {KC_KEEP_ALIVE}, 0},
        {"firmware update, its ack copied", S::kModule, update, {UR_ACK, UR_SERVER_FOUND, UR_PROGRESS}, 0},
        {"firmware update, a report copied", S::kModule, update, {UR_ACK, UR_SERVER_FOUND, UR_PROGRESS}, 2},
    };
}

} // namespace

// Three requests of one stream, each answered by the module, after one
// whose answer showed the numbering (as the link's opening or a first
// probe does); copies of the first one's answer come at every place around
// their waits. Where the
// sequence tells the module's datagrams apart, every copy is dropped and
// every answer taken. With one sequence throughout, a module that answers
// a later request with the same bytes looks the same: the copy's first
// arrival in each later request's wait is taken, and only that.
TEST(NetworkCopies, CopyNeverAnswersASecondRequest)
{
    std::vector<std::string> failed;
    size_t rows = 0;
    for (const ScreenStream& st : ScreenStreams())
        for (Seq seq : {Seq::PerStream, Seq::OneCounter, Seq::Echo, Seq::One})
            for (const std::vector<At>& placement : CopyPlacements()) {
                ++rows;
                NetworkCopies copies;
                auto datagram = [&](int request, size_t reply) {
                    const uint16_t sequence = SequenceOf(seq, request, reply, st.replies.size());
                    return std::vector<uint8_t>{static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8),
                                                st.replies[reply], static_cast<uint8_t>(request),
                                                static_cast<uint8_t>(reply)};
                };
                const std::vector<uint8_t> copy = datagram(1, st.copied);
                const uint16_t copySequence = SequenceOf(seq, 1, st.copied, st.replies.size());
                int waiting = 0; // the request that waits (1 to 4); 0: none
                int takenIn = 2; // with one sequence: the request the copy's bytes answered last
                std::string wrong;
                size_t next = 0;
                auto copiesAt = [&](At at) {
                    for (; next < placement.size() && placement[next] == at; ++next) {
                        const bool dropped = seq != Seq::One || !waiting || waiting == takenIn;
                        if (!dropped)
                            takenIn = waiting;
                        if (copies.IsCopy(st.stream, copy.data(), copy.size(), copySequence, nullptr,
                                          st.replies[st.copied]) != dropped)
                            wrong += std::string(dropped ? " copy taken " : " copy dropped ") +
                                     kAtNames[static_cast<int>(at)] + ";";
                    }
                };
                const At before[] = {At::FirstWait, At::FirstWait, At::SecondWaitFirst, At::ThirdWait};
                const At after[] = {At::FirstWait, At::FirstWait, At::SecondWaitLast, At::AfterThird};
                const At between[] = {At::FirstWait, At::BeforeSecond, At::BeforeThird, At::AfterThird};
                for (int request = 0; request < 4; ++request) {
                    st.requestSent(copies);
                    waiting = request + 1;
                    if (request > 1)
                        copiesAt(before[request]);
                    for (size_t reply = 0; reply < st.replies.size(); ++reply) {
                        const std::vector<uint8_t> d = datagram(request, reply);
                        if (copies.IsCopy(st.stream, d.data(), d.size(), SequenceOf(seq, request, reply, st.replies.size()),
                                          nullptr, st.replies[reply]))
                            wrong += " request " + std::to_string(request) + "'s answer dropped;";
                    }
                    if (request > 0)
                        copiesAt(after[request]);
                    copies.WaitEnded(st.stream);
                    waiting = 0;
                    if (request > 0)
                        copiesAt(between[request]);
                }
                if (!wrong.empty()) {
                    std::string name = std::string(st.name) + ", " + kSeqNames[static_cast<int>(seq)] + ", copies";
                    for (At at : placement)
                        name += std::string(" [") + kAtNames[static_cast<int>(at)] + "]";
                    failed.push_back(name + ":" + wrong);
                }
            }
    EXPECT_EQ(rows, 5u * 4u * 119u);
    std::string shown;
    for (size_t i = 0; i < failed.size() && i < 8; ++i)
        shown += "\n  " + failed[i];
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << rows << " rows wrong, among them:" << shown;
}

// The link opening's acknowledgement delivered again at every place around
// the opening's waits and those of two firmware updates after it (whose
// acknowledgement is the same command): it answers neither update, however
// the module numbers. A module that acknowledges an update with the very
// bytes of the opening's is heard on the retry.
TEST(NetworkCopies, OpeningAnswersNoLaterRequest)
{
    const auto module = NetworkCopies::kModule;
    auto updateSent = [&](NetworkCopies& c) {
        c.RequestSent(module, {UR_ACK, UR_DOWNLOAD_STARTED, UR_HARDWARE_ERROR, UR_MODULE_TIMEOUT, UR_SERVER_FOUND,
                               UR_PROGRESS, UR_COMPLETED, UR_LATEST_VERSION, UR_DOWNLOAD_RESTARTED, UR_CANCELLED});
    };
    // The n-th datagram of the link, answering request `request` (0 the
    // connect, 1 the password, 2 and 3 the updates).
    auto sequenceOf = [](Seq seq, int n, int request) {
        switch (seq) {
        case Seq::PerStream: return static_cast<uint16_t>(1 + n);
        case Seq::OneCounter: return static_cast<uint16_t>(1 + 3 * n);
        case Seq::Echo: return static_cast<uint16_t>(request < 2 ? 1 : request); // the opening's answers carry one
        default: return uint16_t{7};
        }
    };
    auto bytes = [](uint16_t sequence, uint8_t command, uint8_t session) {
        return std::vector<uint8_t>{static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8), command,
                                    session};
    };
    std::vector<std::string> failed;
    for (Seq seq : {Seq::PerStream, Seq::OneCounter, Seq::Echo, Seq::One}) {
        const std::vector<uint8_t> ack = bytes(sequenceOf(seq, 0, 0), KC_ACK, 0);
        for (const std::vector<At>& placement : CopyPlacements()) {
            NetworkCopies copies;
            std::string wrong;
            size_t next = 0;
            auto copiesAt = [&](At at) {
                for (; next < placement.size() && placement[next] == at; ++next)
                    if (!copies.IsCopy(module, ack.data(), ack.size(), sequenceOf(seq, 0, 0), nullptr, KC_ACK))
                        wrong += std::string(" copy taken ") + kAtNames[static_cast<int>(at)] + ";";
            };
            auto answer = [&](int n, int request, uint8_t command) {
                const std::vector<uint8_t> d = bytes(sequenceOf(seq, n, request), command, 0x5A);
                if (copies.IsCopy(module, d.data(), d.size(), sequenceOf(seq, n, request), nullptr, command))
                    wrong += " answer " + std::to_string(n) + " dropped;";
            };
            copies.RequestSent(module); // the connect request
            if (copies.IsCopy(module, ack.data(), ack.size(), sequenceOf(seq, 0, 0), nullptr, KC_ACK))
                wrong += " the opening's ack dropped;";
            copiesAt(At::FirstWait);
            copies.RequestSent(module); // the password
            answer(1, 1, KC_DEVICE_INFO);
            copies.WaitEnded(module);
            copies.OpeningEnded();
            copiesAt(At::BeforeSecond);
            for (int update = 2; update <= 3; ++update) {
                updateSent(copies);
                copiesAt(update == 2 ? At::SecondWaitFirst : At::ThirdWait);
                answer(2 * update - 2, update, UR_ACK);
                answer(2 * update - 1, update, UR_LATEST_VERSION);
                if (update == 2)
                    copiesAt(At::SecondWaitLast);
                copies.WaitEnded(module);
                copiesAt(update == 2 ? At::BeforeThird : At::AfterThird);
            }
            if (!wrong.empty()) {
                std::string name = std::string(kSeqNames[static_cast<int>(seq)]) + ", copies";
                for (At at : placement)
                    name += std::string(" [") + kAtNames[static_cast<int>(at)] + "]";
                failed.push_back(name + ":" + wrong);
            }
        }
        // The module acknowledges an update with the opening's very bytes,
        // then reports: the first acknowledgement is dropped (that update
        // gets no other one); the retry's is taken, and so is every later one.
        SCOPED_TRACE(kSeqNames[static_cast<int>(seq)]);
        NetworkCopies copies;
        copies.RequestSent(module);
        EXPECT_FALSE(copies.IsCopy(module, ack.data(), ack.size(), sequenceOf(seq, 0, 0), nullptr, KC_ACK));
        copies.WaitEnded(module);
        copies.OpeningEnded();
        int request = 1;
        for (bool taken : {false, true, true}) {
            ++request;
            updateSent(copies);
            EXPECT_EQ(copies.IsCopy(module, ack.data(), ack.size(), sequenceOf(seq, 0, 0), nullptr, KC_ACK), !taken);
            EXPECT_TRUE(copies.IsCopy(module, ack.data(), ack.size(), sequenceOf(seq, 0, 0), nullptr, KC_ACK));
            const std::vector<uint8_t> found = bytes(sequenceOf(seq, request, request), UR_SERVER_FOUND,
                                                     static_cast<uint8_t>(request));
            EXPECT_FALSE(copies.IsCopy(module, found.data(), found.size(), sequenceOf(seq, request, request), nullptr,
                                       UR_SERVER_FOUND));
            copies.WaitEnded(module);
        }
    }
    std::string shown;
    for (size_t i = 0; i < failed.size() && i < 8; ++i)
        shown += "\n  " + failed[i];
    EXPECT_TRUE(failed.empty()) << failed.size() << " rows wrong, among them:" << shown;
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
        {{0x43, 0x7A}, {0x44, 0x7B, 5, 0}, false}, // another address
        {{0x84, 0x10, 0x55}, {0x84, 0x10, 0x55, 0}, true},
        {{0x84, 0x10, 0x55}, {0x84, 0x11, 0x55, 0}, false},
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

// ---- A copy of a module reply that comes late, however late ----

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

Event Late(Match m, milliseconds late) { return Event{Event::Action::Hold, std::move(m), late, std::nullopt}; }
Event Lost(Match m) { return Event{Event::Action::Lose, std::move(m), 0ms, std::nullopt}; }
Match FromModule(uint8_t command, int nth = 1) { return Match{Way::ToProgram, command, {}, nth}; }
Match ToModule(uint8_t command, int nth = 1) { return Match{Way::ToModule, command, {}, nth}; }

// The copies the network makes of one module datagram: when each comes
// after it, and when the next request goes (after the first).
struct Train {
    const char* name;
    std::vector<milliseconds> copies;
    milliseconds next;
};

// PGM 1 pressed; the copies of its answer come while a second press, given
// at `next` with its answer 1.5 s on the way, waits, or while no press
// waits. Once every copy has come, a third press.
std::string SecondPgmPress(RelayedSession& s, const Train& train)
{
    ProgramContext& ctx = s.rig.ctx();
    SimulatedModule& module = s.rig.link.module;
    if (!OpenForCommands(s, 2500ms))
        return "not open";
    s.relay.CopyAt(FromModule(wire::kPgm), train.copies);
    const auto t0 = Clock::now();
    std::string out = "PGM" + PgmPress(ctx);
    std::this_thread::sleep_until(t0 + train.next);
    module.Faults().delayMs = 1500;
    out += PgmPress(ctx);
    module.Faults().delayMs = 0;
    std::this_thread::sleep_until(t0 + train.copies.back() + 100ms);
    out += PgmPress(ctx);
    return out + ", module switched " + std::to_string(module.ReceivedCommands(wire::kPgm).size()) + " times";
}

// Settings read and written; a second write, at `next`, is lost on its way
// to the module while copies of the first write's answer come.
std::string LostSecondWrite(RelayedSession& s, const Train& train)
{
    ProgramContext& ctx = s.rig.ctx();
    if (!OpenForCommands(s, 1500ms) || KestrinReadSettingsThread(ctx) != KTEXT_READ_DONE)
        return "first read failed";
    std::vector<uint8_t> first = ctx.kestrin.TakeReadSettings(), second = first;
    first[40] ^= 0x5A;
    second[41] ^= 0xA5;
    s.relay.CopyAt(FromModule(wire::kWriteSettings), train.copies);
    s.relay.AddEvent(Lost(ToModule(wire::kWriteSettings, 2)));
    const auto t0 = Clock::now();
    std::string out = "write " + std::to_string(KestrinWriteSettingsThread(ctx, first));
    std::this_thread::sleep_until(t0 + train.next);
    out += ", second write " + std::to_string(KestrinWriteSettingsThread(ctx, second));
    const Bytes held = s.rig.link.module.Settings();
    const bool holdsFirst = held.size() > 41 && held[40] == first[40] && held[41] == first[41];
    return out + (holdsFirst ? ", module holds the first" : ", module holds another");
}

// Read, write (its answer at `next`, as the copies of the read's reply
// come), read back: the read-back's answer comes 1 s after it is asked.
std::string ReadBackAfterSlowWrite(RelayedSession& s, const Train& train)
{
    if (!OpenForCommands(s, train.next + 1000ms))
        return "not open";
    s.relay.CopyAt(FromModule(wire::kReadSettings), train.copies);
    s.relay.AddEvent(Late(FromModule(wire::kWriteSettings), train.next));
    s.relay.AddEvent(Late(FromModule(wire::kReadSettings, 2), 1000ms));
    const std::string readBack = SettingsReadBack(s);
    if (readBack.find(" (as written)") != std::string::npos)
        return "read back as written";
    return readBack.find(" (not as written)") != std::string::npos ? "read back not as written" : readBack;
}

// A firmware update whose module acknowledges command 33 and finds the
// server 1.5 s after the last copy of its acknowledge came.
std::string UpdateWithLateAckCopy(RelayedSession& s, const Train& train)
{
    using Step = UpdateStep;
    ProgramContext& ctx = s.rig.ctx();
    const milliseconds last = train.copies.back();
    ctx.timeouts.updateSearch = last + 5000ms;
    s.rig.link.module.Behaviour().updateSearchMs = static_cast<int>((last + 5000ms).count());
    UpdateServer server;
    server.SetScript({{Step::Pause, static_cast<uint32_t>((last + 1500ms).count())},
                      {Step::NewVersion, 0x02030405},
                      {Step::DownloadStart},
                      {Step::Progress, 100},
                      {Step::Completed}});
    if (!server.Start() || !s.Open())
        return "not open";
    s.relay.CopyAt(FromModule(wire::kAck), train.copies);
    RecordingMessageTarget dialog;
    return "update ends with " + std::to_string(FirmwareUpdateThread(ctx, &dialog, {"127.0.0.1", server.Port(), {}}));
}

// One copy 3.5 s or 12 s late; three copies, two of them in one wait; the
// issue's 3.5 s, 12 s and 20 s with the next request at 11.8 s, halved.
const Train kLate3500{"3500ms", {3500ms}, 3200ms};
const Train kLate12000{"12000ms", {12000ms}, 11700ms};
const Train kTwoInOneWait{"TwoIn3200msWait", {3500ms, 3600ms}, 3200ms};
const Train kAcrossIdle{"NoneWaitingThenInNextWait", {1750ms, 6000ms, 10000ms}, 5900ms};
// Once more in the same burst (while its own wait may not have ended yet),
// and once more 3.5 s later, in the next request's wait.
const Train kBurstThenLate{"InBurstThenIn3200msWait", {0ms, 3500ms}, 3200ms};

struct LateRow {
    const char* name;
    std::function<std::string(RelayedSession&, const Train&)> scenario;
    std::string expected;
    std::vector<const Train*> trains;
};

const std::vector<LateRow>& LateRows()
{
    static const std::vector<LateRow> rows = {
        {"PGM pressed again", SecondPgmPress, "PGM on off on, module switched 3 times",
         {&kLate3500, &kLate12000, &kTwoInOneWait, &kAcrossIdle, &kBurstThenLate}},
        {"settings written again, lost on the way", LostSecondWrite,
         "write 6102, second write 6104, module holds the first",
         {&kLate3500, &kLate12000, &kTwoInOneWait, &kAcrossIdle, &kBurstThenLate}},
        {"settings read back after a slow write", ReadBackAfterSlowWrite, "read back as written",
         {&kLate3500, &kLate12000, &kTwoInOneWait, &kBurstThenLate}},
        {"firmware update searching", UpdateWithLateAckCopy, "update ends with " + std::to_string(UTEXT_UPDATED),
         {&kLate3500, &kLate12000, &kTwoInOneWait}},
    };
    return rows;
}

struct LateCase {
    size_t row;
    Numbering numbering;
    const Train* train;
};

std::vector<LateCase> LateCases()
{
    std::vector<LateCase> cases;
    for (size_t row = 0; row < LateRows().size(); ++row)
        for (Numbering n : {Numbering::OneCounter, Numbering::PerStream, Numbering::Echo})
            for (const Train* train : LateRows()[row].trains)
                cases.push_back({row, n, train});
    return cases;
}

std::string LateCaseName(const ::testing::TestParamInfo<LateCase>& info)
{
    static const char* const numbering[] = {"OneCounter", "PerStream", "None", "Echo"};
    return "Row" + std::to_string(info.param.row) + "_" + numbering[static_cast<int>(info.param.numbering)] + "_" +
           info.param.train->name;
}

void PrintTo(const LateCase& c, std::ostream* os)
{
    *os << LateRows()[c.row].name << ", " << RelayedSession::Name(c.numbering) << ", copies " << c.train->name;
}

class LateCopyTest : public ::testing::TestWithParam<LateCase> {};

} // namespace

// The user gets the module's answer to the request given, or its time-out;
// never the answer to an earlier request, however many copies come.
TEST_P(LateCopyTest, NeverAnswersALaterRequest)
{
    const LateCase& c = GetParam();
    const LateRow& row = LateRows()[c.row];
    SCOPED_TRACE(std::string(row.name) + ", " + RelayedSession::Name(c.numbering) + ", copies " + c.train->name);
    RelayedSession s(c.numbering, 1);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(row.scenario(s, *c.train), row.expected);
    EXPECT_GT(s.relay.Copies(), 0u) << "the copy was never made";
    EXPECT_EQ(s.rig.link.module.Violations(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(NetworkCopies, LateCopyTest, ::testing::ValuesIn(LateCases()), LateCaseName);

// ---- A firmware update under a network that copies the module's datagrams ----

namespace {

// A short update: the server found after `pause`, the download started, done.
std::string ShortUpdate(RelayedSession& s, std::chrono::milliseconds pause = {})
{
    using Step = UpdateStep;
    UpdateServer server;
    server.SetScript({{Step::Pause, static_cast<uint32_t>(pause.count())}, {Step::NewVersion, 0x02030405},
                      {Step::DownloadStart}, {Step::Progress, 50}, {Step::Progress, 100}, {Step::Completed}});
    if (!server.Start())
        return "no server";
    RecordingMessageTarget dialog;
    return "update ends with " +
           std::to_string(FirmwareUpdateThread(s.rig.ctx(), &dialog, {"127.0.0.1", server.Port(), {}}));
}

} // namespace

// An update ends with the module's own reports, however often the network
// delivers its datagrams; a report delivered again late keeps it waiting
// one report wait from then, no longer.
TEST(NetworkCopies, UpdateTakesEachReportOnceAndWaitsFromTheLastCopy)
{
    const std::vector<Numbering> every = {Numbering::OneCounter, Numbering::PerStream, Numbering::Echo};
    struct UpdateRow {
        const char* name;
        std::function<std::string(RelayedSession&)> scenario;
        std::string expected;
        std::vector<Numbering> numberings;
    };
    const std::string updated = "update ends with " + std::to_string(UTEXT_UPDATED);
    const std::vector<UpdateRow> rows = {
        {"started as the link comes up over 150 ms each way, the device information copied 300 and 310 ms late",
         [](RelayedSession& s) {
             s.relay.SetDelay(150ms);
             s.rig.link.module.Behaviour().updateSearchMs = 2000;
             s.relay.CopyAt(FromModule(wire::kDeviceInfo), {300ms, 310ms});
             return s.Open() ? ShortUpdate(s, 500ms) : "not open";
         },
         updated, every},
        {"started at once, the link opening's acknowledgement copied 1 s later, while the module searches",
         [](RelayedSession& s) {
             s.rig.link.module.Behaviour().updateSearchMs = 4000;
             s.relay.CopyAt(FromModule(wire::kAck), {1000ms});
             return s.Open() ? ShortUpdate(s, 1500ms) : "not open";
         },
         updated, {Numbering::OneCounter, Numbering::PerStream, Numbering::Echo, Numbering::None}},
        {"every module datagram four times",
         [](RelayedSession& s) {
             s.relay.SetShares(Way::ToProgram, 1.0, 0);
             s.relay.SetCopyTrain(Way::ToProgram, 3, 0ms);
             return s.Open() ? ShortUpdate(s) : "not open";
         },
         updated, every},
        {"the last report copied 15 s late (halfway through the report wait), then silence",
         [](RelayedSession& s) { return UpdateFallingSilent(s, 0, 500ms); },
         "update ends with 6203 after 0 repeats, one report wait after the last report or copy", every},
    };
    for (const UpdateRow& row : rows)
        for (Numbering numbering : row.numberings) {
            SCOPED_TRACE(std::string(row.name) + ", " + RelayedSession::Name(numbering));
            RelayedSession s(numbering, 1);
            ASSERT_TRUE(s.ok);
            EXPECT_EQ(row.scenario(s), row.expected);
            EXPECT_GT(s.relay.Copies(), 0u) << "no copy was made";
            EXPECT_EQ(s.rig.link.module.Violations(), std::vector<std::string>{});
        }
}

// ---- Each request names what answers it ----

namespace {

// PGM 1 pressed; a settings read whose answer is lost while the network
// delivers the press's answer again; PGM pressed again (its answer 1.5 s
// on the way) while that answer comes once more.
std::string PgmAnswerCopiedIntoAReadThenAPress(RelayedSession& s)
{
    ProgramContext& ctx = s.rig.ctx();
    SimulatedModule& module = s.rig.link.module;
    if (!OpenForCommands(s, 2500ms))
        return "not open";
    s.relay.CopyAt(FromModule(wire::kPgm), {500ms, 3500ms});
    s.relay.AddEvent(Lost(FromModule(wire::kReadSettings)));
    const auto t0 = Clock::now();
    std::string out = "PGM" + PgmPress(ctx);
    std::this_thread::sleep_until(t0 + 200ms);
    out += ", settings " + std::to_string(KestrinReadSettingsThread(ctx));
    module.Faults().delayMs = 1500;
    out += ", PGM" + PgmPress(ctx);
    module.Faults().delayMs = 0;
    return out;
}

// Two firmware updates on one link: the first finds the module's version
// the newest, the second updates it.
std::string TwoUpdatesOnOneLink(RelayedSession& s)
{
    using Step = UpdateStep;
    ProgramContext& ctx = s.rig.ctx();
    UpdateServer server;
    server.SetScript({{Step::Latest}});
    if (!server.Start() || !s.Open())
        return "not open";
    RecordingMessageTarget dialog;
    const uint32_t first = FirmwareUpdateThread(ctx, &dialog, {"127.0.0.1", server.Port(), {}});
    server.SetScript({{Step::NewVersion, 0x02030405}, {Step::DownloadStart}, {Step::Progress, 100}, {Step::Completed}});
    const uint32_t second = FirmwareUpdateThread(ctx, &dialog, {"127.0.0.1", server.Port(), {}});
    return "first update ends with " + std::to_string(first) + ", second with " + std::to_string(second);
}

} // namespace

// A module command's wait takes only its own command's answers, and an
// update's wait its reports, its acknowledgement among them: a PGM answer
// delivered again during a settings read that goes unanswered is no sign
// of a module repeating itself, and a module with one sequence that
// acknowledges a second update as it did the first is heard.
TEST(NetworkCopies, RequestsNameTheirAnswers)
{
    struct NamedRow {
        const char* name;
        std::function<std::string(RelayedSession&)> scenario;
        std::string expected;
        std::vector<Numbering> numberings;
    };
    const std::vector<NamedRow> rows = {
        {"a PGM answer copied into a settings read's wait, then into the next press's", PgmAnswerCopiedIntoAReadThenAPress,
         "PGM on, settings 6104, PGM off", {Numbering::OneCounter, Numbering::PerStream, Numbering::Echo}},
        {"two updates on one link", TwoUpdatesOnOneLink,
         "first update ends with " + std::to_string(UTEXT_LATEST_VERSION) + ", second with " +
             std::to_string(UTEXT_UPDATED),
         {Numbering::OneCounter, Numbering::PerStream, Numbering::Echo, Numbering::None}},
    };
    for (const NamedRow& row : rows)
        for (Numbering numbering : row.numberings) {
            SCOPED_TRACE(std::string(row.name) + ", " + RelayedSession::Name(numbering));
            RelayedSession s(numbering, 1);
            ASSERT_TRUE(s.ok);
            EXPECT_EQ(row.scenario(s), row.expected);
            EXPECT_EQ(s.rig.link.module.Violations(), std::vector<std::string>{});
        }
}
