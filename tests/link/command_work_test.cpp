// One command at a time of each kind: a module command given while one of
// its kind runs is refused, never queued; the window showing the commands
// learns each change of a flag or of work under way, once until it reads
// them again.
#include <gtest/gtest.h>

#include <thread>

#include "link/module/KestrinSettings.h"
#include "link/module/KestrinText.h"
#include "link/session/ProgramContext.h"
#include "peer/PeerWire.h"
#include "platform/Messages.h"
#include "support/ModuleLinkRig.h"

using namespace corvane;
using corvane::testing::ModuleLinkRig;
using namespace std::chrono_literals;
namespace wire = corvane::peer::wire;

namespace {

struct Row {
    const char* name;
    uint8_t command;
    std::function<bool(KestrinThreads&)> start;
};

// The module commands: PGM `pgm` (0 to 3), the settings read and write.
std::vector<Row> CommandRows(int pgm)
{
    const std::vector<uint8_t> record(KestrinSettings::kSize, 0);
    return {
        {"PGM", wire::kPgm, [pgm](KestrinThreads& t) { return t.StartPgm(pgm); }},
        {"settings read", wire::kReadSettings, [](KestrinThreads& t) { return t.StartReadSettings(); }},
        {"settings write", wire::kWriteSettings, [record](KestrinThreads& t) { return t.StartWriteSettings(record); }},
    };
}

} // namespace

// Each module command twice while the module holds its answer back: the
// second is refused and the module gets one request; once the first has
// ended the same command is taken again.
TEST(CommandWork, ASecondModuleCommandOfItsKindIsRefused)
{
    for (const Row& row : CommandRows(1)) {
        SCOPED_TRACE(row.name);
        ModuleLinkRig r;
        ASSERT_TRUE(r.ok);
        ASSERT_TRUE(r.Open());
        const size_t before = r.module().ReceivedCommands(row.command).size();
        KestrinThreads& threads = r.ctx().kestrinThreads;
        r.module().Faults().delayMs = 300;
        EXPECT_TRUE(row.start(threads));
        EXPECT_FALSE(row.start(threads));
        threads.JoinAll();
        EXPECT_EQ(r.module().ReceivedCommands(row.command).size(), before + 1);
        r.module().Faults().delayMs = 0;
        EXPECT_TRUE(row.start(threads));
        threads.JoinAll();
        EXPECT_EQ(r.module().ReceivedCommands(row.command).size(), before + 2);
        EXPECT_TRUE(r.Violations().empty());
    }
}

// The link layer itself refuses a module command on a link that is down,
// whichever window asks and however the link went: the module's own end of
// session, the logout. Nothing starts, nothing reaches the module, and the
// command is free again at once.
TEST(CommandWork, NothingStartsOnALinkThatIsDown)
{
    for (const bool logout : {false, true}) {
        for (const Row& row : CommandRows(0)) {
            SCOPED_TRACE(std::string(row.name) + (logout ? ", after the logout" : ", after the module's end"));
            ModuleLinkRig r;
            ASSERT_TRUE(r.ok);
            ASSERT_TRUE(r.Open());
            KestrinThreads& threads = r.ctx().kestrinThreads;
            if (logout) {
                ASSERT_TRUE(threads.Disconnect());
                ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_DISCONNECTED, 0, 10s));
            } else {
                r.module().EndSession();
                ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_DISCONNECTED, KTEXT_MODULE_ENDED, 10s));
            }
            threads.JoinAll();
            ASSERT_EQ(r.ctx().kestrin.g_KestrinLinkUp.load(), 0);
            const size_t before = r.module().Received().size();
            const size_t reports = r.page.Messages().size();
            EXPECT_FALSE(row.start(threads));
            threads.JoinAll();
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(r.module().Received().size(), before);
            EXPECT_EQ(r.page.Messages().size(), reports); // no answer, no time-out
            EXPECT_FALSE(r.ctx().commandEnables.Working(WORK_MODULE_SETTINGS));
            EXPECT_FALSE(r.ctx().commandEnables.Working(WORK_MODULE_PGM1));
            EXPECT_TRUE(r.Violations().empty());
        }
    }
}

// Different kinds do not hold each other back: another PGM while one runs,
// and the settings read and write share one kind (they exchange the same
// record), which also holds the update's toolbar command.
TEST(CommandWork, KindsAreApart)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.Open());
    KestrinThreads& threads = r.ctx().kestrinThreads;
    CommandEnables& en = r.ctx().commandEnables;
    r.module().Faults().delayMs = 300;
    EXPECT_TRUE(threads.StartPgm(0));
    EXPECT_TRUE(threads.StartPgm(3));
    EXPECT_FALSE(threads.StartPgm(0));
    EXPECT_TRUE(en.Usable(ID_READ_KESTRIN));
    EXPECT_TRUE(threads.StartReadSettings());
    EXPECT_FALSE(threads.StartWriteSettings(std::vector<uint8_t>(KestrinSettings::kSize, 0)));
    for (uint16_t id : {ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE}) {
        EXPECT_TRUE(en.IsEnabled(id)) << id; // the flag stays as the link left it
        EXPECT_FALSE(en.Usable(id)) << id;
    }
    threads.JoinAll();
    for (uint16_t id : {ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE})
        EXPECT_TRUE(en.Usable(id)) << id;
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(en.Working(PgmWork(i))) << i;
    EXPECT_EQ(r.module().ReceivedCommands(wire::kPgm).size(), 2u);
}

// A second opening from the module page while one runs is refused; the
// opening's work has ended by the time the page learns its result.
TEST(CommandWork, OneOpeningAtATime)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    KestrinThreads& threads = r.ctx().kestrinThreads;
    CommandEnables& en = r.ctx().commandEnables;
    r.module().Faults().delayMs = 300;
    EXPECT_TRUE(threads.StartPageOpening(CONNECT_DIRECT));
    EXPECT_FALSE(en.Usable(ID_CONNECT_KESTRIN));
    EXPECT_FALSE(en.Usable(ID_CALLME_KESTRIN));
    EXPECT_FALSE(threads.StartPageOpening(CONNECT_CALLME));
    ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_CONNECT_DONE, KESTRIN_LOGGED_IN, 10s));
    EXPECT_FALSE(en.Working(WORK_MODULE_OPENING));
    threads.JoinAll();
    EXPECT_EQ(r.module().ReceivedCommands(wire::kConnect).size(), 1u);
    EXPECT_EQ(r.callback.Requests(), 0u);
}

// The watcher gets one message for a run of changes, and another only for a
// change after it read them; setting a flag to the value it has is no change.
// Changes come from any thread.
TEST(CommandWork, TheWatcherLearnsEachChangeOnce)
{
    CommandEnables en;
    RecordingMessageTarget window;
    en.watcher.Attach(&window);
    en.Acknowledge(); // what the window does before it reads
    en.Set(ID_CONNECT, 1);
    EXPECT_EQ(window.Count(WM_COMMANDS_CHANGED), 0u);
    std::thread([&] {
        en.Set(ID_ABORT, 1);
        en.Set(ID_READ_INSTALLER, 1);
        EXPECT_TRUE(en.BeginWork(WORK_MODULE_SETTINGS));
    }).join();
    EXPECT_EQ(window.Count(WM_COMMANDS_CHANGED), 1u);
    en.Acknowledge();
    std::thread([&] { en.EndWork(WORK_MODULE_SETTINGS); }).join();
    EXPECT_EQ(window.Count(WM_COMMANDS_CHANGED), 2u);
    en.Acknowledge();
    en.EndWork(WORK_MODULE_SETTINGS); // not running: no change
    EXPECT_FALSE(en.BeginWork(WORK_MODULE_PGM1) && en.BeginWork(WORK_MODULE_PGM1));
    EXPECT_EQ(window.Count(WM_COMMANDS_CHANGED), 3u);
    en.watcher.Detach();
}
