#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "link/module/DottedIPv4.h"
#include "link/module/FirmwareUpdate.h"
#include "link/module/KestrinText.h"
#include "peer/UpdateServer.h"
#include "platform/Messages.h"
#include "support/ModuleLinkRig.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::ModuleLinkRig;
using namespace std::chrono_literals;

namespace {

using Msg = RecordingMessageTarget::Message;
using Step = UpdateStep;

TEST(DottedIPv4, OnlyFourDecimalNumbersJoinedByDots)
{
    const struct {
        const char* text;
        bool accepted;
    } rows[] = {
        {"192.168.0.16", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"127.0.0.1", true},
        {"192.168.0.1a", false},     // a letter
        {"192.168.000.0016", false}, // 16 characters
        {"192.168.16", false},       // two dots
        {"...", false},
        {"1.2.3.300", false},
        {"1.2.3.", false},
        {".1.2.3", false},
        {"1..2.3", false},
        {"1.2.3.4.5", false},
        {" 1.2.3.4", false},
        {"1.2.3.4 ", false},
        {"-1.2.3.4", false},
        {"", false},
        {"servidor", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::array<uint8_t, 4> address{9, 9, 9, 9};
        EXPECT_EQ(IsDottedIPv4(row.text, &address), row.accepted);
        if (!row.accepted) {
            EXPECT_EQ(address, (std::array<uint8_t, 4>{9, 9, 9, 9}));
        }
    }
    std::array<uint8_t, 4> address{};
    ASSERT_TRUE(IsDottedIPv4("192.168.0.16", &address));
    EXPECT_EQ(address, (std::array<uint8_t, 4>{192, 168, 0, 16}));
}

// How the link stands once the update has ended.
enum class Link {
    Up,    // failure: link up, keep-alive probing again, module commands enabled
    Ended, // success: the page is told 69 (and ends the module session)
};

struct OutcomeRow {
    const char* name;
    std::vector<Step> script;
    uint32_t status;                // the last status text
    std::vector<uint64_t> progress; // every bar position posted
    const char* version;            // 954, "" when none was posted
    Link link;
    int downloads = 0;              // times "Downloading..." was shown
    std::function<void(ModuleBehaviour&)> module = {};
    bool encrypted = false;
    bool noServer = false;          // nothing listens at the update port
    const char* server = "127.0.0.1";
};

// Short waits, still longer than the module's own search and watchdog.
void ShortenWaits(Timeouts& t)
{
    t.updateAck = 500ms;
    t.updateSearch = 2000ms;
    t.updateDownloadStart = 1000ms;
    t.updateReport = 600ms;
    t.keepAliveIdle = 100ms;
}

struct UpdateRig {
    ModuleLinkRig link;
    UpdateServer server;
    RecordingMessageTarget dialog;
    std::vector<std::string> resolved; // names the injected resolver was asked for

    UpdateRig()
    {
        ShortenWaits(ctx().timeouts);
        // Only this test name stands for the local machine; everything else is unknown.
        ctx().firmwareUpdate.SetResolver([this](const std::string& host, uint32_t* address) {
            resolved.push_back(host);
            if (host != "servidor.teste")
                return false;
            *address = INADDR_LOOPBACK;
            return true;
        });
    }
    ~UpdateRig() { ctx().firmwareUpdate.Detach(&dialog); }

    ProgramContext& ctx() { return link.ctx(); }
    SimulatedModule& module() { return link.module(); }

    bool Open(bool encrypted)
    {
        module().Behaviour().keyExchange = encrypted;
        if (!link.ok || !server.Start() || !link.Open())
            return false;
        ctx().g_KeepAliveThread.Start(ctx());
        ctx().firmwareUpdate.Attach(&dialog);
        return true;
    }

    // Runs one update to its end; the final status text from WM_UPDATE_ENDED.
    uint32_t Run(const std::string& serverText, uint16_t port)
    {
        if (!ctx().firmwareUpdate.Start({serverText, port, {}}))
            return ~0u;
        Msg ended{};
        if (!dialog.WaitFor(WM_UPDATE_ENDED, ~uint64_t{0}, 10s, &ended))
            return ~0u;
        ctx().firmwareUpdate.Join();
        return static_cast<uint32_t>(ended.wParam);
    }

    std::vector<uint64_t> Posted(uint32_t message) const
    {
        std::vector<uint64_t> out;
        for (const auto& m : dialog.Messages())
            if (m.message == message)
                out.push_back(m.wParam);
        return out;
    }
};

} // namespace

TEST(FirmwareUpdate, OutcomesEndToEnd)
{
    const auto found = Step{Step::NewVersion, 0x02030405};
    const auto start = Step{Step::DownloadStart};
    auto progress = [](uint32_t p) { return Step{Step::Progress, p}; };
    const std::vector<OutcomeRow> rows = {
        {"latest version already", {{Step::Latest}}, UTEXT_LATEST_VERSION, {}, "", Link::Up},
        {"progress 10, 50, 100, completed",
         {found, start, progress(10), progress(50), progress(100), {Step::Completed}},
         UTEXT_UPDATED, {10, 50, 100, 100}, "2.3.4.5", Link::Ended, 1},
        {"the same on an encrypted link",
         {found, start, progress(10), progress(50), progress(100), {Step::Completed}},
         UTEXT_UPDATED, {10, 50, 100, 100}, "2.3.4.5", Link::Ended, 1, {}, true},
        {"restart, then success",
         {found, start, progress(30), {Step::Restart}, progress(60), {Step::Completed}},
         UTEXT_UPDATED, {30, 60, 100}, "2.3.4.5", Link::Ended, 2},
        {"short and oversized reports",
         {found, start, progress(30), {Step::ShortProgress, 90}, progress(250), {Step::Completed}},
         UTEXT_UPDATED, {30, 100, 100}, "2.3.4.5", Link::Ended, 1},
        {"cancelled by the module", {found, start, progress(20), {Step::Cancel}},
         UTEXT_REMOTE_CANCEL, {20}, "2.3.4.5", Link::Up, 1},
        {"hardware error", {found, start, progress(20), {Step::HardwareError}},
         UTEXT_HARDWARE_ERROR, {20}, "2.3.4.5", Link::Up, 1},
        {"module-side time-out", {found, start, progress(40), {Step::Stall}},
         UTEXT_TIMEOUT, {40}, "2.3.4.5", Link::Up, 1,
         [](ModuleBehaviour& b) { b.updateWatchdogMs = 150; }},
        {"silence in the download", {found, start, progress(40), {Step::Stall}},
         UTEXT_TIMEOUT, {40}, "2.3.4.5", Link::Up, 1},
        {"silence before the download starts", {found, {Step::Stall}},
         UTEXT_COMM_FAILED, {}, "2.3.4.5", Link::Up},
        {"no acknowledge", {{Step::Latest}}, UTEXT_TIMEOUT, {}, "", Link::Up, 0,
         [](ModuleBehaviour& b) { b.updateAck = 0; }},
        {"acknowledge other than 1", {{Step::Latest}}, UTEXT_COMM_FAILED, {}, "", Link::Up, 0,
         [](ModuleBehaviour& b) { b.updateAck = wire::kPgm; }},
        {"a notice instead of the server", {{Step::Latest}}, UTEXT_SERVER_NOT_FOUND, {}, "", Link::Up, 0,
         [](ModuleBehaviour& b) { b.updateNotice = true; }},
        {"no server listening", {}, UTEXT_SERVER_NOT_FOUND, {}, "", Link::Up, 0, {}, false, true},
        {"a name the resolver knows", {{Step::Latest}}, UTEXT_LATEST_VERSION, {}, "", Link::Up, 0, {}, false,
         false, "servidor.teste"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UpdateRig r;
        if (row.module)
            row.module(r.module().Behaviour());
        r.server.SetScript(row.script);
        r.server.stepDelay = 0ms; // every report right behind the one before
        ASSERT_TRUE(r.Open(row.encrypted));
        ProgramContext& ctx = r.ctx();
        uint16_t port = r.server.Port();
        if (row.noServer)
            r.server.Stop();

        const size_t probesBefore = r.module().ReceivedCommands(wire::kKeepAlive).size();
        EXPECT_EQ(r.Run(row.server, port), row.status);

        // What the dialog saw: started, searching, ..., the final status.
        const auto statuses = r.Posted(WM_UPDATE_STATUS);
        ASSERT_GE(statuses.size(), 2u);
        EXPECT_EQ(statuses.front(), UTEXT_STARTED);
        EXPECT_EQ(statuses.back(), row.status);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), UTEXT_DOWNLOADING), row.downloads);
        EXPECT_EQ(r.Posted(WM_UPDATE_TEXT_ON).size(), static_cast<size_t>(row.downloads));
        EXPECT_EQ(r.Posted(WM_UPDATE_PROGRESS), row.progress);
        const auto versions = r.Posted(WM_UPDATE_VERSION);
        EXPECT_EQ(versions.empty() ? std::string() : FormatFirmwareVersion(static_cast<uint32_t>(versions.back())),
                  row.version);

        // Command 33: the server's address first octet first, the port little-endian.
        const auto commands = r.module().ReceivedCommands(wire::kFirmwareUpdate);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].payload,
                  (Bytes{127, 0, 0, 1, static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8)}));
        EXPECT_EQ(commands[0].header.flags & (DGF_MARK | DGF_REPLY | DGF_ENCRYPTED),
                  DGF_MARK | (row.encrypted ? DGF_ENCRYPTED : 0));
        EXPECT_EQ(ctx.g_Socket.ModuleHeader().flags & DGF_MARK, DGF_MARK); // set again at the end

        CommandEnables& en = ctx.commandEnables;
        if (row.link == Link::Ended) {
            ASSERT_TRUE(r.module().WaitUpdateAcknowledged(5s));
            ASSERT_TRUE(r.link.page.WaitFor(WM_KESTRIN_DISCONNECTED, 0, 5s));
            Msg m{};
            r.link.page.WaitFor(WM_KESTRIN_DISCONNECTED, 0, 0ms, &m);
            EXPECT_EQ(m.lParam, static_cast<int64_t>(KTEXT_MODULE_RESTARTS));
            EXPECT_FALSE(en.IsEnabled(ID_READ_KESTRIN)); // nothing reaches a restarting module
            EXPECT_FALSE(en.IsEnabled(ID_FIRMWARE_UPDATE));
            // The keep-alive stays paused for the page, which ends the
            // module session (its own test drives that on the real page).
            EXPECT_TRUE(ctx.g_KeepAliveThread.Paused());
            EXPECT_EQ(r.module().ReceivedCommands(wire::kEndSession).size(), 0u);
        } else {
            EXPECT_EQ(r.link.page.Count(WM_KESTRIN_DISCONNECTED), 0u);
            EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 1);
            for (uint16_t id : {ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE})
                EXPECT_TRUE(en.IsEnabled(id)) << id;
            // Paused for the whole update, probing again after it.
            EXPECT_EQ(r.module().ReceivedCommands(wire::kKeepAlive).size(), probesBefore);
            EXPECT_TRUE(r.module().WaitCommands(wire::kKeepAlive, probesBefore + 1, 5s));
            EXPECT_FALSE(ctx.g_KeepAliveThread.Paused());
            EXPECT_EQ(r.module().ReceivedCommands(wire::kEndSession).size(), 0u);
        }
        EXPECT_FALSE(ctx.kestrin.g_FirmwareUpdating.load());
        const auto v = r.link.Violations();
        EXPECT_TRUE(v.empty()) << v.front();
    }
}

TEST(FirmwareUpdate, UnresolvableNameSendsNothing)
{
    UpdateRig r;
    ASSERT_TRUE(r.Open(false));
    r.ctx().firmwareUpdate.SetResolved({"127.0.0.1", {127, 0, 0, 1}});

    EXPECT_EQ(r.Run("nao.existe.teste", r.server.Port()), UTEXT_SERVER_NOT_FOUND);
    EXPECT_EQ(r.resolved, (std::vector<std::string>{"nao.existe.teste"}));
    EXPECT_EQ(r.Posted(WM_UPDATE_STATUS), (std::vector<uint64_t>{UTEXT_SERVER_NOT_FOUND}));
    // The address resolved last is neither used nor forgotten.
    EXPECT_EQ(r.ctx().firmwareUpdate.Resolved().g_ResolvedUpdateServer, "127.0.0.1");
    EXPECT_TRUE(r.module().ReceivedCommands(wire::kFirmwareUpdate).empty());
    EXPECT_EQ(r.server.Queries(), 0u);
    EXPECT_TRUE(r.ctx().commandEnables.IsEnabled(ID_FIRMWARE_UPDATE));
}

// A number in another form than four dotted decimals is no name: it is
// neither resolved nor read the old way ("192.168.1" as 192.168.0.1).
TEST(FirmwareUpdate, NumbersInOtherFormsAreNoServer)
{
    UpdateRig r;
    ASSERT_TRUE(r.Open(false));
    for (const char* text : {"192.168.1", "300", "1.2.3.4.", "127.1", "0x7f.1", "1.2.3.256"}) {
        SCOPED_TRACE(text);
        r.dialog.Take();
        EXPECT_EQ(r.Run(text, r.server.Port()), UTEXT_SERVER_NOT_FOUND);
        EXPECT_EQ(r.Posted(WM_UPDATE_STATUS), (std::vector<uint64_t>{UTEXT_SERVER_NOT_FOUND}));
    }
    EXPECT_TRUE(r.resolved.empty());
    EXPECT_TRUE(r.module().ReceivedCommands(wire::kFirmwareUpdate).empty());
    EXPECT_EQ(r.server.Queries(), 0u);
}

TEST(FirmwareUpdate, NameResolvedOnceThenReused)
{
    UpdateRig r;
    r.server.SetScript({{Step::Latest}});
    ASSERT_TRUE(r.Open(false));
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(r.Run("servidor.teste", r.server.Port()), UTEXT_LATEST_VERSION);
    EXPECT_EQ(r.resolved, (std::vector<std::string>{"servidor.teste"}));
    EXPECT_EQ(r.ctx().firmwareUpdate.Resolved().g_ResolvedUpdateAddress, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(r.server.Queries(), 2u);
}

TEST(FirmwareUpdate, DialogClosedMidUpdateAndOtherCommandsRefused)
{
    UpdateRig r;
    auto found = Step{Step::NewVersion, 0x01000000};
    std::vector<Step> script = {found, {Step::DownloadStart}};
    for (uint32_t p = 10; p <= 100; p += 10)
        script.push_back({Step::Progress, p});
    script.push_back({Step::Completed});
    r.server.SetScript(script);
    r.server.stepDelay = 30ms;
    ASSERT_TRUE(r.Open(false));
    ProgramContext& ctx = r.ctx();

    // The dialog lives on the heap and goes while the update runs.
    auto dialog = std::make_unique<RecordingMessageTarget>();
    ctx.firmwareUpdate.Detach(&r.dialog);
    ctx.firmwareUpdate.Attach(dialog.get());
    ASSERT_TRUE(ctx.firmwareUpdate.Start({"127.0.0.1", r.server.Port(), {}}));
    ASSERT_TRUE(dialog->WaitFor(WM_UPDATE_PROGRESS, 10, 5s));

    // While it runs: no second update, no module read, write or PGM.
    EXPECT_TRUE(ctx.firmwareUpdate.Running());
    EXPECT_FALSE(ctx.firmwareUpdate.Start({"127.0.0.1", r.server.Port(), {}}));
    EXPECT_FALSE(ctx.kestrinThreads.StartPgm(0));
    EXPECT_FALSE(ctx.kestrinThreads.StartReadSettings());
    EXPECT_FALSE(ctx.kestrinThreads.StartWriteSettings(r.module().Settings()));
    for (uint16_t id : {ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE})
        EXPECT_FALSE(ctx.commandEnables.IsEnabled(id)) << id;

    ctx.firmwareUpdate.Detach(dialog.get());
    dialog.reset();

    // The page still learns of the end.
    ASSERT_TRUE(r.link.page.WaitFor(WM_KESTRIN_DISCONNECTED, 0, 10s));
    ctx.firmwareUpdate.Join();
    const int moduleId = r.module().options().moduleId;
    for (uint8_t command : {wire::kPgm, wire::kReadSettings, wire::kWriteSettings})
        EXPECT_TRUE(r.module().ReceivedCommands(command, moduleId).empty()) << int(command);
    EXPECT_TRUE(r.dialog.Messages().empty());
    const auto v = r.link.Violations();
    EXPECT_TRUE(v.empty()) << v.front();
}

TEST(FirmwareUpdate, ProgramEndingMidUpdateDoesNotWaitForTheModule)
{
    auto r = std::make_unique<UpdateRig>();
    r->server.SetScript({{Step::NewVersion, 1}, {Step::DownloadStart}, {Step::Stall}});
    r->ctx().timeouts.updateReport = 300s; // longer than the test may run
    ASSERT_TRUE(r->Open(false));
    ASSERT_TRUE(r->ctx().firmwareUpdate.Start({"127.0.0.1", r->server.Port(), {}}));
    ASSERT_TRUE(r->dialog.WaitFor(WM_UPDATE_TEXT_ON, 0, 5s));
    r.reset(); // the context ends the update's wait instead of sitting it out
}

TEST(FirmwareUpdate, ModuleEndingItsSessionEndsTheUpdate)
{
    UpdateRig r;
    r.server.SetScript({{Step::NewVersion, 1}, {Step::DownloadStart}, {Step::Stall}});
    r.ctx().timeouts.updateReport = 300s; // only the end of the session can end it
    ASSERT_TRUE(r.Open(false));
    ASSERT_TRUE(r.ctx().firmwareUpdate.Start({"127.0.0.1", r.server.Port(), {}}));
    ASSERT_TRUE(r.dialog.WaitFor(WM_UPDATE_TEXT_ON, 0, 5s));
    r.module().EndSession();
    Msg ended{};
    ASSERT_TRUE(r.dialog.WaitFor(WM_UPDATE_ENDED, ~uint64_t{0}, 5s, &ended));
    EXPECT_EQ(ended.wParam, UTEXT_COMM_FAILED);
    r.ctx().firmwareUpdate.Join();
    // The link is down, as the module left it: the page heard why, nothing is enabled again.
    EXPECT_TRUE(r.link.page.WaitFor(WM_KESTRIN_DISCONNECTED, KTEXT_MODULE_ENDED, 0ms));
    EXPECT_FALSE(r.ctx().commandEnables.IsEnabled(ID_FIRMWARE_UPDATE));
    EXPECT_TRUE(r.ctx().commandEnables.IsEnabled(ID_CONNECT_KESTRIN));
}

// OK in the connection options while an update resolves its server: the
// update goes on with the server it was given and keeps the address it
// resolved for the next run.
TEST(FirmwareUpdate, OptionsGivenWhileTheServerResolvesLeaveTheUpdateAlone)
{
    UpdateRig r;
    r.server.SetScript({{Step::Latest}});
    ASSERT_TRUE(r.Open(false));
    ProgramContext& ctx = r.ctx();
    std::atomic<int> asked{0};
    ctx.firmwareUpdate.SetResolver([&](const std::string& host, uint32_t* address) {
        ++asked;
        std::this_thread::sleep_for(100ms); // a slow name service
        *address = INADDR_LOOPBACK;
        return host == "servidor.lento";
    });
    ConnectionGlobals options = ctx.connection;
    options.g_UpdateServer = "outro.teste";
    options.g_UpdatePort = 1;

    ASSERT_TRUE(ctx.firmwareUpdate.Start({"servidor.lento", r.server.Port(), {}}));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (r.dialog.Count(WM_UPDATE_ENDED) == 0 && std::chrono::steady_clock::now() < deadline) {
        ApplyConnectionOptions(ctx.connection, options);
        std::this_thread::yield();
    }
    ctx.firmwareUpdate.Join();
    EXPECT_EQ(r.Posted(WM_UPDATE_ENDED), (std::vector<uint64_t>{UTEXT_LATEST_VERSION}));
    // The name resolved then is not asked again.
    EXPECT_EQ(r.Run("servidor.lento", r.server.Port()), UTEXT_LATEST_VERSION);
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(r.server.Queries(), 2u);
}

TEST(FirmwareUpdate, StopEndsTheUpdateAtOnceAndTheLogoutEndsTheSession)
{
    UpdateRig r;
    std::vector<Step> script = {{Step::NewVersion, 1}, {Step::DownloadStart}};
    for (uint32_t p = 1; p <= 40; ++p)
        script.push_back({Step::Progress, p * 2});
    script.push_back({Step::Completed});
    r.server.SetScript(script);
    r.server.stepDelay = 250ms; // ten seconds of download
    ASSERT_TRUE(r.Open(false));
    ProgramContext& ctx = r.ctx();
    ctx.timeouts.updateReport = 300s; // only the Stop can end it early
    ASSERT_TRUE(ctx.firmwareUpdate.Start({"127.0.0.1", r.server.Port(), {}}));
    ASSERT_TRUE(r.dialog.WaitFor(WM_UPDATE_PROGRESS, ~uint64_t{0}, 5s));

    ctx.kestrinThreads.Disconnect();
    Msg ended{};
    ASSERT_TRUE(r.dialog.WaitFor(WM_UPDATE_ENDED, ~uint64_t{0}, 5s, &ended));
    EXPECT_EQ(ended.wParam, UTEXT_STOPPED);
    EXPECT_EQ(r.Posted(WM_UPDATE_STATUS).back(), UTEXT_STOPPED);
    Msg down{};
    ASSERT_TRUE(r.link.page.WaitFor(WM_KESTRIN_DISCONNECTED, ~uint64_t{0}, 5s, &down));
    EXPECT_EQ(down.wParam, 0u); // the logout was answered
    ctx.firmwareUpdate.Join();
    ctx.kestrinThreads.JoinAll();

    EXPECT_EQ(r.module().ReceivedCommands(wire::kEndSession).size(), 1u);
    EXPECT_EQ(r.module().Received().back().header.command, wire::kEndSession);
    EXPECT_FALSE(r.module().LinkUp());
    EXPECT_FALSE(ctx.g_KeepAliveThread.Running());
    EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), 0);
    EXPECT_FALSE(ctx.kestrin.g_FirmwareUpdating.load());
    CommandEnables& en = ctx.commandEnables;
    for (uint16_t id : {ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE})
        EXPECT_FALSE(en.IsEnabled(id)) << id;
    EXPECT_TRUE(en.IsEnabled(ID_CONNECT_KESTRIN));
    EXPECT_EQ(r.link.page.Count(WM_KESTRIN_DISCONNECTED), 1u);
    const auto v = r.link.Violations();
    EXPECT_TRUE(v.empty()) << v.front();
}

// An update starts only on a link that is up and no logout ends: refused
// (nothing sent) while a logout runs and once the link is down; one that
// finds the link gone when it takes the module (a logout took it first)
// sends nothing and never says that it started.
TEST(FirmwareUpdate, StartsOnlyOnALinkThatIsUp)
{
    UpdateRig r;
    ASSERT_TRUE(r.Open(false));
    ProgramContext& ctx = r.ctx();
    CommandEnables& en = ctx.commandEnables;

    ASSERT_TRUE(en.BeginWork(WORK_MODULE_LOGOUT));
    EXPECT_FALSE(ctx.firmwareUpdate.Start({"127.0.0.1", r.server.Port(), {}}));
    en.EndWork(WORK_MODULE_LOGOUT);

    {
        std::unique_lock<std::mutex> module(ctx.kestrin.g_KestrinLock);
        ASSERT_TRUE(ctx.firmwareUpdate.Start({"127.0.0.1", r.server.Port(), {}}));
        ctx.kestrin.g_KestrinLinkUp = 0; // as the logout that holds the module leaves it
    }
    Msg ended{};
    ASSERT_TRUE(r.dialog.WaitFor(WM_UPDATE_ENDED, ~uint64_t{0}, 5s, &ended));
    ctx.firmwareUpdate.Join();
    EXPECT_EQ(ended.wParam, UTEXT_COMM_FAILED);
    EXPECT_EQ(r.Posted(WM_UPDATE_STATUS), (std::vector<uint64_t>{UTEXT_COMM_FAILED}));

    EXPECT_FALSE(ctx.firmwareUpdate.Start({"127.0.0.1", r.server.Port(), {}}));
    EXPECT_FALSE(ctx.firmwareUpdate.Running());
    EXPECT_TRUE(r.module().ReceivedCommands(wire::kFirmwareUpdate).empty());
    EXPECT_EQ(r.server.Queries(), 0u);
    EXPECT_FALSE(ctx.kestrin.g_FirmwareUpdating.load());
}
