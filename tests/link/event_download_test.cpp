#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>
#include <string>
#include <vector>

#include "document/AddressMap.h"
#include "link/operations/EventDownload.h"
#include "link/operations/EventLists.h"
#include "link/operations/OperationFinish.h"
#include "link/session/ProgramContext.h"
#include "link/operations/TextFormat.h"
#include "peer/PanelHandler.h"
#include "platform/Messages.h"
#include "support/SessionRig.h"

using namespace corvane;
using corvane::peer::Bytes;
using corvane::peer::SimulatedPanel;
using corvane::testing::SessionRig;
using corvane::testing::WaitUntil;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// Tuesday 5 March 2024, 10:00:00, and Sunday 31 December 2023, 23:58:07.
std::tm PcTime(int year, int month, int day, int weekday, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month;
    t.tm_mday = day;
    t.tm_wday = weekday;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}
const std::tm kTuesday = PcTime(2024, 2, 5, 2, 10, 0, 0);
const std::tm kNewYearsEve = PcTime(2023, 11, 31, 0, 23, 58, 7);
const std::string kTuesdayHeader = "Lista de eventos Ter, 05 Mar 2024, 10:00:00";
const std::string kTuesdayName = "Lista  05 Março 2024 10:00:00";
const std::string kEveHeader = "Lista de eventos Dom, 31 Dez 2023, 23:58:07";
const std::string kEveName = "Lista  31 Dezembro 2023 23:58:07";

// Frames as the panel sends them (the worker hands them over with their checksum).
const Bytes kStatus = {0x1E, 0x00, 0x00};
Bytes Count(uint8_t sub, uint16_t n) { return {0xD6, sub, uint8_t(n >> 8), uint8_t(n), 0x00}; }
Bytes Event(uint8_t sub, uint8_t code, uint16_t w) { return {0xD6, sub, code, uint8_t(w >> 8), uint8_t(w)}; }
// Panel clock 2024, March (2), day 5 10:00.
const Bytes kClock = {0xD7, 0x02, 0x18, 0x02, 0x18, 0xD8};
const Bytes kMarked = {0xD6, 0x10, 0x00, 0x00, 0x00};

// Frames the program sends (checksum not shown).
Bytes Request(uint8_t step) { return {0xD3, step}; }
const Bytes kClosing = {0xE6, 0x10, 0x30, 0x00, 0x00};

const std::string kAt = " 10:00  05.Mar.2024 ";

// The download's machine as the worker calls it, with the program objects
// it reports to and a PC clock of the test's choosing.
struct Driver {
    ProgramContext ctx;
    CUploadData data;
    RecordingMessageTarget window;
    std::tm pcTime = kTuesday;
    CCommBuff toSend;
    uint8_t progress = 0;

    Driver()
    {
        ctx.g_Online = 1;
        data.m_ramLocations = RamLocationTable;
        data.m_pMainWnd = &window;
        data.BeginSession();
        data.ChangeOperation(OP_IDLE);
        ctx.eventDownload.localTime = [this](std::tm& t) {
            t = pcTime;
            return true;
        };
    }

    bool Start(EventDownloadOptions options = {}) { return data.SetReadEvents(options); }

    // One received frame; returns the frame the worker sends next.
    Bytes Call(const Bytes& frame)
    {
        const bool first = data.NewOperation();
        if (first)
            data.ConsumeNewOperation();
        const Bytes withChecksum = peer::WithChecksum(frame);
        CCommBuff rx;
        rx.AppendBytes(withChecksum.data(), withChecksum.size());
        const PanelModelData model = ctx.g_PanelModel.Snapshot();
        OperationCall call{ctx, data, model, rx, toSend, progress, data.CommandArg(), first};
        OperationMachine machine = ctx.sessionWorker.Machine(OP_READ_EVENTS);
        EXPECT_TRUE(machine);
        if (machine)
            machine(call);
        return Bytes(toSend.bytes, toSend.bytes + toSend.length);
    }

    bool Running() const { return data.Operation() == OP_READ_EVENTS; }
    Lines List(size_t i) { return CopyEventList(data, i); }
    std::vector<uint64_t> Params(uint32_t message) const
    {
        std::vector<uint64_t> out;
        for (const auto& m : window.Messages())
            if (m.message == message)
                out.push_back(m.wParam);
        return out;
    }
    std::vector<std::string> StatusTexts() const
    {
        std::vector<std::string> out;
        for (const auto& m : window.Messages())
            if (m.message == WM_SET_PANEL_STATUS_TEXT)
                out.emplace_back(m.block.begin(), m.block.end());
        return out;
    }
};

struct Exchange {
    Bytes received;
    Bytes sent;
};

struct DownloadCase {
    const char* what;
    EventDownloadOptions options;
    std::vector<Exchange> exchanges;
    Lines list0;                 // list 0 afterwards
    std::string name0;           // its name
    std::vector<uint64_t> shown; // WM_SHOW_MESSAGE ids
};

const std::vector<DownloadCase>& DownloadCases()
{
    static const std::vector<DownloadCase> cases = {
        {"two unread events; stale and foreign replies repeat the request",
         {},
         {{kStatus, Request(1)},
          {Count(0x01, 2), Request(2)},
          {kStatus, Request(2)},
          {kClock, Request(8)},
          {Event(0x0C, 5, 0x8010), Request(8)},
          {Event(0x08, 5, 0x8010), Request(12)},
          {Event(0x08, 5, 0x8010), Request(12)},
          {Event(0x0C, 14, 0x2000), kClosing}},
         {kTuesdayHeader, "        002 " + kAt + "Partição A Armado por usuário 5",
          "        001  09:44  05.Mar.2024  Lista de eventos 90%", "Fim", " "},
         kTuesdayName,
         {}},
        {"all events, then marked as read",
         {true, true, false},
         {{kStatus, Request(5)},
          {Count(0x01, 1), Request(5)},
          {Count(0x05, 1), Request(2)},
          {kClock, Request(8)},
          {Event(0x08, 0, 0x6000), Request(16)},
          {kStatus, Request(16)},
          {kMarked, kClosing}},
         {kTuesdayHeader, "        001 " + kAt + "Partições A&B Queda de AC", "Fim", " "},
         kTuesdayName,
         {}},
        {"no events: one line at the position, no header",
         {},
         {{kStatus, Request(1)}, {Count(0x01, 0), kClosing}},
         {"Não há eventos na memória"},
         "Lista atual",
         {}},
        {"only the note that all was read, while marking: a message, no list",
         {false, true, false},
         {{kStatus, Request(1)}, {Count(0x01, 1), Request(2)}, {kClock, Request(8)},
          {Event(0x08, 0xF4, 0x2000), kClosing}},
         {},
         "Lista atual",
         {263}},
        {"the same note without marking is an event like any other",
         {},
         {{kStatus, Request(1)}, {Count(0x01, 1), Request(2)}, {kClock, Request(8)},
          {Event(0x08, 0xF4, 0x2000), kClosing}},
         {kTuesdayHeader, "        001 " + kAt + " Todos os eventos foram marcados como lidos.", "Fim", " "},
         kTuesdayName,
         {}},
        {"the note among other events, while marking, is listed",
         {false, true, false},
         {{kStatus, Request(1)}, {Count(0x01, 2), Request(2)}, {kClock, Request(8)},
          {Event(0x08, 0xF4, 0x6000), Request(12)}, {Event(0x0C, 0, 0x2000), Request(16)},
          {kMarked, kClosing}},
         {kTuesdayHeader, "        002 " + kAt + "Partições A&B Todos os eventos foram marcados como lidos.",
          "        001 " + kAt + " Queda de AC", "Fim", " "},
         kTuesdayName,
         {}},
        {"events without text leave their number out",
         {},
         {{kStatus, Request(1)},
          {Count(0x01, 3), Request(2)},
          {kClock, Request(8)},
          {Event(0x08, 253, 0x1701), Request(12)}, // February 2023
          {Event(0x0C, 254, 4000), Request(8)},    // day 3, 18:40
          {Event(0x08, 0, 0x2000), kClosing}},
         {kTuesdayHeader, "        001  18:40  03.Fev.2023  Queda de AC", "Fim", " "},
         kTuesdayName,
         {}},
        {"raw bytes before the text",
         {false, false, true},
         {{kStatus, Request(1)}, {Count(0x01, 1), Request(2)}, {kClock, Request(8)},
          {Event(0x08, 5, 0x8010), kClosing}},
         {kTuesdayHeader, "        001 [05 80 10] " + kAt + "Partição A Armado por usuário 5", "Fim", " "},
         kTuesdayName,
         {}},
        {"a month past December reads ??? and steps back safely",
         {},
         {{kStatus, Request(1)},
          {Count(0x01, 2), Request(2)},
          {{0xD7, 0x02, 0x18, 0xC8, 0x00, 0x0A}, Request(8)}, // month 200, minute 10
          {Event(0x08, 5, 0x8FFF), Request(12)},
          {Event(0x0C, 5, 0x8000), kClosing}},
         {kTuesdayHeader, "        002  00:10  01.???.2024 Partição A Armado por usuário 5",
          "        001  03:55  29.???.2024 Partição A Armado por usuário 5", "Fim", " "},
         kTuesdayName,
         {}},
    };
    return cases;
}

} // namespace

TEST(EventDownload, FramesAndLines)
{
    for (const DownloadCase& c : DownloadCases()) {
        SCOPED_TRACE(c.what);
        Driver d;
        ASSERT_TRUE(d.Start(c.options));
        for (size_t i = 0; i < c.exchanges.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(d.Running());
            EXPECT_EQ(d.Call(c.exchanges[i].received), c.exchanges[i].sent);
        }
        EXPECT_FALSE(d.Running());
        EXPECT_EQ(d.data.Operation(), OP_IDLE);
        EXPECT_EQ(d.data.m_step.load(), 1);
        EXPECT_EQ(d.List(0), c.list0);
        EXPECT_EQ(d.data.m_eventListCount, 1);
        EXPECT_EQ(d.data.m_eventListNames, Lines{c.name0});
        EXPECT_EQ(d.Params(WM_SHOW_MESSAGE), c.shown);
        EXPECT_EQ(d.ctx.commandEnables.Get(ID_READ_EVENTS), 1);
    }
}

// The download has no progress dialog: the panel status pane shows where it
// is, each percentage once.
TEST(EventDownload, ProgressInThePanelStatusPane)
{
    Driver d;
    ASSERT_TRUE(d.Start({false, true, false}));
    d.Call(kStatus);
    d.Call(Count(0x01, 3));
    d.Call(kClock);
    d.Call(kStatus); // no event yet
    d.Call(kStatus); // still none: the pane is not told again
    d.Call(Event(0x08, 5, 0));
    d.Call(Event(0x0C, 5, 0));
    d.Call(Event(0x08, 5, 0));
    d.Call(kMarked);
    EXPECT_EQ(d.Params(WM_SET_PANEL_STATUS), (std::vector<uint64_t>{80, 80, 81, 83, 19}));
    EXPECT_EQ(d.StatusTexts(), (std::vector<std::string>{"Baixando eventos 00%", "Baixando eventos 33%",
                                                         "Baixando eventos 66%", "Baixando eventos 100%"}));
    EXPECT_EQ(d.Params(WM_PROGRESS), std::vector<uint64_t>{PROGRESS_DONE}); // only the finish's
    EXPECT_EQ(d.progress, 0);

    // The page learns of each change: a new list, then each line where it went.
    std::vector<std::pair<uint64_t, int64_t>> changes;
    for (const auto& m : d.window.Messages())
        if (m.message == WM_EVENT_LISTS_CHANGED)
            changes.emplace_back(m.wParam, m.lParam);
    EXPECT_EQ(changes, (std::vector<std::pair<uint64_t, int64_t>>{{EVENT_LIST_STARTED, 0},
                                                                   {EVENT_LINE_INSERTED, 1},
                                                                   {EVENT_LINE_INSERTED, 2},
                                                                   {EVENT_LINE_INSERTED, 3},
                                                                   {EVENT_LINE_INSERTED, 4}}));
}

// However many events the panel announces, at most 800 are read.
TEST(EventDownload, AtMost800Events)
{
    const std::pair<uint16_t, int> rows[] = {{0x0001, 1}, {0x0320, 800}, {0x0400, 800}, {0xFFFF, 800}};
    for (const auto& [announced, expected] : rows) {
        SCOPED_TRACE(announced);
        Driver d;
        ASSERT_TRUE(d.Start());
        d.Call(kStatus);
        d.Call(Count(0x01, announced));
        ASSERT_EQ(d.Call(kClock), Request(8));
        uint8_t sub = 8;
        for (int i = 0; i < expected; ++i) {
            const Bytes sent = d.Call(Event(sub, 5, 0));
            sub = sub == 8 ? 12 : 8;
            ASSERT_EQ(sent, i + 1 < expected ? Request(sub) : kClosing) << i;
        }
        EXPECT_FALSE(d.Running());
        const Lines list = d.List(0);
        ASSERT_EQ(list.size(), static_cast<size_t>(expected) + 3);
        EXPECT_EQ(list[1], StringPrintf("        %03d ", expected) + kAt + " Armado por usuário 5");
        EXPECT_EQ(list[list.size() - 3], "        001 " + kAt + " Armado por usuário 5");
        EXPECT_EQ(list[list.size() - 2], "Fim");
    }
}

// The second download's list becomes the current one; the first moves down
// under its dated name. A download without events in between writes where
// the first one stopped.
TEST(EventDownload, SecondDownloadPushesTheFirstListDown)
{
    Driver d;
    d.pcTime = kNewYearsEve;
    ASSERT_TRUE(d.Start());
    for (const Bytes& f : {kStatus, Count(0x01, 1), kClock, Event(0x08, 5, 0)})
        d.Call(f);
    ASSERT_FALSE(d.Running());
    const Lines first = {kEveHeader, "        001 " + kAt + " Armado por usuário 5", "Fim", " "};
    ASSERT_EQ(d.List(0), first);

    ASSERT_TRUE(d.Start());
    for (const Bytes& f : {kStatus, Count(0x01, 0)})
        d.Call(f);
    Lines firstAndEmpty = first;
    firstAndEmpty.insert(firstAndEmpty.begin() + 3, "Não há eventos na memória");
    ASSERT_EQ(d.List(0), firstAndEmpty);

    d.pcTime = kTuesday;
    ASSERT_TRUE(d.Start());
    for (const Bytes& f : {kStatus, Count(0x01, 1), kClock, Event(0x08, 0, 0x2000)})
        d.Call(f);
    ASSERT_FALSE(d.Running());
    EXPECT_EQ(d.data.m_eventListCount, 2);
    EXPECT_EQ(d.data.m_eventListNames, (Lines{kTuesdayName, kEveName}));
    EXPECT_EQ(EventListChooserNames(d.data), (Lines{"Lista atual", kEveName}));
    EXPECT_EQ(d.List(0), (Lines{kTuesdayHeader, "        001 " + kAt + " Queda de AC", "Fim", " "}));
    EXPECT_EQ(d.List(1), firstAndEmpty);
}

// The options go with the download they were given for: a second start
// while one runs is dropped and changes nothing.
TEST(EventDownload, OptionsStayWithTheRunningDownload)
{
    Driver d;
    ASSERT_TRUE(d.Start({false, true, false}));
    ASSERT_EQ(d.Call(kStatus), Request(1));
    EXPECT_FALSE(d.Start({true, false, true}));
    EXPECT_EQ(d.data.m_rawTrafficOn.load(), 0);
    EXPECT_EQ(d.Call(Count(0x01, 1)), Request(2));
    EXPECT_EQ(d.Call(kClock), Request(8));
    EXPECT_EQ(d.Call(Event(0x08, 5, 0)), Request(16)); // still marking as read
    EXPECT_EQ(d.Call(kMarked), kClosing);
    EXPECT_EQ(d.List(0)[1], "        001 " + kAt + " Armado por usuário 5");

    // Queued behind a login, the options are stored with the code.
    CUploadData login;
    login.BeginSession();
    login.EnterLogin();
    ASSERT_TRUE(login.SetReadEvents({true, false, true}));
    EXPECT_EQ(login.GetQueuedOperation(), OP_READ_EVENTS);
    EXPECT_TRUE(login.ReadEventsOptions().readAll);
    EXPECT_EQ(login.m_rawTrafficOn.load(), 1);
}

// Stopped from the page half-way (the session returns to idle from the
// user's side): the lines so far stay, without "Fim"; the next download
// starts over from the count.
TEST(EventDownload, StoppedHalfWayKeepsItsLines)
{
    Driver d;
    ASSERT_TRUE(d.Start());
    for (const Bytes& f : {kStatus, Count(0x01, 3), kClock, Event(0x08, 5, 0)})
        d.Call(f);
    FinishOperation(d.ctx, d.data);
    EXPECT_EQ(d.List(0), (Lines{kTuesdayHeader, "        003 " + kAt + " Armado por usuário 5", " "}));

    ASSERT_TRUE(d.Start());
    EXPECT_EQ(d.Call(Event(0x0C, 5, 0)), Request(1));
    EXPECT_EQ(d.List(0).size(), 3u);
}

// Over 127.0.0.1: the simulated panel's log, read with an injected PC clock,
// gives exact lines; marking as read empties the panel's unread events.
TEST(EventDownload, FromTheSimulatedPanel)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    SimulatedPanel::Status status;
    status.clock = {24, 2, 0x18, 0xD8}; // 2024, March, day 5 10:00
    rig.panel->SetStatus(status);
    rig.panel->SetEventLog({{5, 0x8010},      // newest
                            {96, 0x1000},     // zone 1 intrusion, 16 minutes earlier
                            {253, 0x1701},    // February 2023: no line
                            {0, 0x6000},      // read already, below the unread ones
                            {1, 0x0000}},
                           3);
    rig.ctx().eventDownload.localTime = [](std::tm& t) {
        t = kTuesday;
        return true;
    };
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    ASSERT_TRUE(rig.data.SetReadEvents({false, true, false}));
    ASSERT_TRUE(WaitUntil([&] { return rig.panel->EventLogClosings() == 1; }, 10s));
    ASSERT_TRUE(WaitUntil([&] { return rig.data.Operation() == OP_IDLE; }, 10s));
    const int seen = rig.panel->StatusFramesSent();
    ASSERT_TRUE(rig.WaitStatusFrames(seen + 1)); // polling again
    rig.ctx().g_StopRequested = 1;
    ASSERT_TRUE(rig.WaitEnded());

    EXPECT_EQ(CopyEventList(rig.data, 0),
              (Lines{kTuesdayHeader, "        003 " + kAt + "Partição A Armado por usuário 5",
                     "        002  09:44  05.Mar.2024  Intrusão na zona 1", "Fim", " "}));
    EXPECT_EQ(rig.data.m_eventListNames, Lines{kTuesdayName});
    EXPECT_EQ(rig.panel->UnreadEvents(), 0u);

    // The frames of the download, in order, between the idle replies.
    std::vector<Bytes> frames = rig.PanelFrames();
    std::vector<Bytes> download;
    for (const Bytes& f : frames)
        if (!f.empty() && (f[0] == 0xD3 || f[0] == 0xE6))
            download.push_back(f);
    EXPECT_EQ(download, (std::vector<Bytes>{Request(1), Request(2), Request(8), Request(12), Request(8),
                                            Request(16), kClosing}));
    EXPECT_TRUE(rig.panel->Unknown().empty());
    EXPECT_TRUE(rig.ShownTexts() == std::vector<uint64_t>{24});
}

// The windows' stop of a download: the worker drops it on its own thread at
// once, however slowly the panel answers; the session stays online and goes
// on polling, the lines read so far stay. Asked while idle or without a
// session, nothing happens.
TEST(EventDownload, DroppedByTheWorkerOnRequest)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    EXPECT_FALSE(rig.ctx().sessionWorker.DropOperation(rig.data)); // no session
    std::vector<SimulatedPanel::LoggedEvent> log(40, {96, 0x1001});
    rig.panel->SetEventLog(log, log.size());
    std::atomic<int> eventRequests{0};
    rig.panel->SetObserver([&](const Bytes& f) {
        if (f.size() >= 2 && f[0] == 0xD3 && (f[1] == 0x08 || f[1] == 0x0C)) {
            ++eventRequests;
            std::this_thread::sleep_for(20ms); // a slow panel
        }
    });
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    EXPECT_FALSE(rig.ctx().sessionWorker.DropOperation(rig.data)); // idle
    EXPECT_EQ(rig.data.Operation(), OP_IDLE);

    ASSERT_TRUE(rig.data.SetReadEvents({false, false, false}));
    ASSERT_TRUE(WaitUntil([&] { return eventRequests.load() >= 3; }, 10s));
    ASSERT_TRUE(rig.ctx().sessionWorker.DropOperation(rig.data));
    ASSERT_TRUE(WaitUntil([&] { return rig.data.Operation() == OP_IDLE; }, 2s));
    const int asked = eventRequests.load();
    const int seen = rig.panel->StatusFramesSent();
    ASSERT_TRUE(rig.WaitStatusFrames(seen + 2)); // polling again
    EXPECT_LE(eventRequests.load(), asked + 1);  // at most the request under way
    EXPECT_EQ(rig.ctx().g_Online.load(), 1);
    EXPECT_TRUE(rig.ctx().commandEnables.IsEnabled(ID_READ_EVENTS));
    EXPECT_EQ(rig.panel->EventLogClosings(), 0);

    const Lines lines = CopyEventList(rig.data, 0);
    ASSERT_GE(lines.size(), 4u); // header, some events, blank
    EXPECT_LT(lines.size(), log.size() + 2);
    EXPECT_EQ(lines.back(), " ");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Fim"), 0);
    EXPECT_FALSE(rig.ctx().sessionWorker.DropOperation(rig.data)); // idle again
    EXPECT_EQ(rig.data.Operation(), OP_IDLE);
    EXPECT_TRUE(rig.ShownTexts().empty());
}
