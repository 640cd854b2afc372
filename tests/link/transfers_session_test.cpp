#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "document/AddressMap.h"
#include "document/RpsFile.h"
#include "document/SafeFile.h"
#include "document/TempDir.h"
#include "link/session/CommandEnables.h"
#include "link/operations/TransferOperations.h"
#include "platform/AutoResetEvent.h"
#include "platform/Messages.h"
#include "support/SessionRig.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::SessionRig;
using corvane::testing::WaitUntil;
using namespace std::chrono_literals;

namespace {

using Memory = std::array<uint8_t, 65536>;
using Ranges = std::vector<std::pair<int, int>>; // [first, end)

uint8_t PanelByte(int a) { return static_cast<uint8_t>(a * 7 + 3); }
uint8_t ImageByte(int a) { return static_cast<uint8_t>(a * 13 + 5); }

bool Sixteen(uint8_t code) { return code == 36 || code == 37 || code == 40 || code == 41; }

// Where the installer and master programming of each model lies (46 users,
// unless the panel reports another count for the installer's entry 214).
Ranges InstallerRanges(uint8_t code, bool upload, int users = 46)
{
    const int page1End = code == 33 ? 0x1A8 : Sixteen(code) ? 0x1B4 : 0x1AC;
    Ranges r = {{upload ? 0x400 : 0x402, 0x41C},
                {upload ? 0x002 : 0x000, 0x0AE},
                {0x100, page1End},
                {0x300, 0x300 + 16 * (Sixteen(code) ? 16 : 12)}};
    const bool verkast = code == 35 || code == 37 || code == 39 || code == 41;
    if (code != 33 && !(upload && verkast))
        r.push_back({0x416 + 6 * (users - 1), 0x416 + 6 * (users - 1) + 16});
    return r;
}

Ranges MasterRanges(uint8_t code, bool upload)
{
    const int page1 = code == 33 ? 0x180 : Sixteen(code) ? 0x18C : 0x184;
    Ranges r = {{0x416, 0x500}, {0x500, 0x524}, {page1, page1 + 32},
                {0x01, 0x02}, {0x62, 0x63}, {0x76, 0x78}, {0x7A, 0xAE}};
    if (!upload)
        r.insert(r.end(), {{0x4E, 0x4F}, {0x5D, 0x5F}});
    return r;
}

bool InRanges(const Ranges& ranges, int a)
{
    for (const auto& [first, end] : ranges)
        if (a >= first && a < end)
            return true;
    return false;
}

// A logged-in session with a panel of `code` whose memory holds one
// pattern, and a document laid out for that model whose image holds another.
struct TransferSession {
    uint8_t code;
    SessionRig rig;

    static SimulatedPanel::Identity IdentityOf(uint8_t code, int users)
    {
        SimulatedPanel::Identity id;
        id.model = code;
        id.users = static_cast<uint8_t>(users);
        id.zones = Sixteen(code) ? 16 : 12;
        id.pgms = code == 33 ? 6 : 8;
        return id;
    }

    explicit TransferSession(uint8_t c, int users = 46) : code(c), rig(IdentityOf(c, users))
    {
        ProgramContext& ctx = rig.ctx();
        ctx.g_PanelModel.SetModel(code);
        BuildEepromMap(ctx.g_PanelModel, rig.data);
        for (size_t a = 0; a < kImageSize; ++a)
            rig.data.m_image[a] = ImageByte(static_cast<int>(a));
        Memory m;
        for (size_t a = 0; a < m.size(); ++a)
            m[a] = PanelByte(static_cast<int>(a));
        const auto id = IdentityOf(code, users);
        m[0x406] = static_cast<uint8_t>(id.panelId >> 8);
        m[0x407] = static_cast<uint8_t>(id.panelId);
        m[0x408] = static_cast<uint8_t>(id.pcId >> 8);
        m[0x409] = static_cast<uint8_t>(id.pcId);
        rig.panel->SetMemory(m);
    }

    bool Online() { return rig.ok && rig.Start() && rig.WaitOnline(); }

    // Sets the operation and waits until it has refreshed the pages and the
    // session is idle again.
    bool Run(int operation)
    {
        const size_t refreshes = rig.window.Count(WM_REFRESH_PAGES);
        rig.data.SetOperation(operation);
        return WaitUntil(
            [&] { return rig.window.Count(WM_REFRESH_PAGES) > refreshes && rig.data.Operation() == OP_IDLE; },
            10s);
    }

    // Addresses inside `ranges` where image and panel differ, and outside
    // them where `outside` (the image or panel before) was changed.
    std::string Mismatches(const Ranges& ranges, bool download, const Memory& before)
    {
        const Memory panel = rig.panel->Memory();
        std::string out;
        int n = 0;
        for (int a = 0; a < 0x800; ++a) {
            const uint8_t image = rig.data.m_image[static_cast<size_t>(a)];
            const uint8_t p = panel[static_cast<size_t>(a)];
            bool bad;
            if (InRanges(ranges, a))
                bad = image != p;
            else
                bad = download ? image != before[static_cast<size_t>(a)] : p != before[static_cast<size_t>(a)];
            if (bad && n++ < 8)
                out += " " + std::to_string(a);
        }
        return n ? std::to_string(n) + " at" + out : "";
    }
};

struct Case {
    uint8_t code;
    int operation;
};

void PrintTo(const Case& c, std::ostream* os) { *os << "model " << int(c.code) << " operation " << c.operation; }

class TransferEndToEnd : public ::testing::TestWithParam<Case> {};

// Over the loopback socket, with the worker: a download leaves the image's
// regions equal to the panel's memory and the rest of the image as it was;
// an upload leaves the panel's memory equal to the image inside the regions
// and untouched outside them.
TEST_P(TransferEndToEnd, RegionsMatchAndNothingElseChanges)
{
    const Case c = GetParam();
    TransferSession s(c.code);
    ASSERT_TRUE(s.Online());
    const bool download = c.operation == OP_READ_INSTALLER || c.operation == OP_READ_MASTER;
    const bool installer = c.operation == OP_READ_INSTALLER || c.operation == OP_WRITE_INSTALLER;
    Memory before;
    if (download)
        std::copy(s.rig.data.m_image.begin(), s.rig.data.m_image.end(), before.begin());
    else
        before = s.rig.panel->Memory();

    ASSERT_TRUE(s.Run(c.operation));
    const Ranges ranges = installer ? InstallerRanges(c.code, !download) : MasterRanges(c.code, !download);
    EXPECT_EQ(s.Mismatches(ranges, download, before), "");
    EXPECT_TRUE(s.rig.panel->Unknown().empty());
    EXPECT_EQ(s.rig.data.m_imageModified.load(), download ? 1 : 0);

    const CommandEnables& en = s.rig.ctx().commandEnables;
    if (download) {
        const uint16_t write = installer ? ID_WRITE_INSTALLER : ID_WRITE_MASTER;
        // The download made the upload available: set as the session
        // finishes, just after it is idle again.
        EXPECT_TRUE(WaitUntil([&] { return en.Get(write) == 1; }, 5s)) << "upload not made available";
    }
    const auto progress = s.rig.Params(WM_PROGRESS);
    EXPECT_NE(std::find(progress.begin(), progress.end(), PROGRESS_START), progress.end());
}

INSTANTIATE_TEST_SUITE_P(
    Models, TransferEndToEnd,
    ::testing::Values(Case{33, OP_READ_INSTALLER}, Case{35, OP_READ_INSTALLER}, Case{36, OP_READ_INSTALLER},
                      Case{33, OP_WRITE_INSTALLER}, Case{35, OP_WRITE_INSTALLER}, Case{36, OP_WRITE_INSTALLER},
                      Case{33, OP_READ_MASTER}, Case{35, OP_READ_MASTER}, Case{36, OP_READ_MASTER},
                      Case{33, OP_WRITE_MASTER}, Case{35, OP_WRITE_MASTER}, Case{36, OP_WRITE_MASTER}));

// A panel of 38 users has entry 214 at 0x4F4 to 0x503, across the end of
// page 4: a download brings all 16 bytes into the image, an upload puts all
// of them into the panel, and nothing outside the regions changes.
TEST(TransferEndToEnd, Entry214AcrossThePageEndMovesWhole)
{
    for (int operation : {OP_READ_INSTALLER, OP_WRITE_INSTALLER}) {
        TransferSession s(36, 38);
        ASSERT_TRUE(s.Online());
        ASSERT_EQ(s.rig.ctx().g_PanelModel.Users(), 38);
        const bool download = operation == OP_READ_INSTALLER;
        Memory before;
        if (download)
            std::copy(s.rig.data.m_image.begin(), s.rig.data.m_image.end(), before.begin());
        else
            before = s.rig.panel->Memory();

        ASSERT_TRUE(s.Run(operation));
        const Memory panel = s.rig.panel->Memory();
        auto record = [](const auto& bytes) {
            return std::vector<uint8_t>(bytes.begin() + 0x4F4, bytes.begin() + 0x504);
        };
        EXPECT_EQ(record(s.rig.data.m_image), record(panel)) << operation;
        EXPECT_EQ(s.Mismatches(InstallerRanges(36, !download, 38), download, before), "") << operation;
    }
}

// Spoiled replies on the way: a read reply for the wrong offset, an altered
// write echo and a resend request each cost one more frame, and the outcome
// is the same.
TEST(TransferEndToEnd, SpoiledRepliesAreRepeated)
{
    for (int operation : {OP_READ_INSTALLER, OP_WRITE_MASTER}) {
        TransferSession s(36);
        ASSERT_TRUE(s.Online());
        const bool download = operation == OP_READ_INSTALLER;
        Memory before;
        if (download)
            std::copy(s.rig.data.m_image.begin(), s.rig.data.m_image.end(), before.begin());
        else
            before = s.rig.panel->Memory();
        std::atomic<int> frames{0};
        auto* panel = s.rig.panel.get();
        panel->SetObserver([&frames, panel, download](const Bytes& f) {
            if (f.empty() || (f[0] != 0x73 && f[0] != 0xB7 && f[0] != 0x84 && f[0] != 0x43))
                return;
            const int n = ++frames;
            if (n == 20)
                (download ? panel->wrongOffset : panel->alteredEcho) = 1;
            if (n == 40)
                panel->resendRequests = 1;
        });
        ASSERT_TRUE(s.Run(operation));
        const Ranges ranges = download ? InstallerRanges(36, false) : MasterRanges(36, true);
        EXPECT_EQ(s.Mismatches(ranges, download, before), "") << operation;
        EXPECT_EQ(panel->wrongOffset.load() + panel->alteredEcho.load() + panel->resendRequests.load(), 0);
    }
}

// The panel falls silent in the middle of a download: the session ends, and
// the regions merged so far are shown on the pages.
TEST(TransferEndToEnd, SilenceAfterSomeRegionsEndsTheSessionAndRefreshesThePages)
{
    TransferSession s(36);
    s.rig.ctx().timeouts.panelSilence = 1s;
    ASSERT_TRUE(s.Online());
    std::atomic<int> reads{0};
    auto* panel = s.rig.panel.get();
    panel->SetObserver([&reads, panel](const Bytes& f) {
        if (!f.empty() && f[0] == 0x73 && ++reads == 30) // inside page 0
            panel->silent = true;
    });
    s.rig.data.SetOperation(OP_READ_INSTALLER);
    ASSERT_TRUE(s.rig.WaitEnded());
    EXPECT_EQ(s.rig.window.Count(WM_REFRESH_PAGES), 1u);
    // Page 4 was merged; page 0 was not finished and is not.
    for (int a = 0x402; a < 0x41C; ++a)
        EXPECT_EQ(s.rig.data.m_image[static_cast<size_t>(a)], panel->Peek(static_cast<uint16_t>(a))) << a;
    EXPECT_EQ(s.rig.data.m_image[0x010], ImageByte(0x010));
}

// The user aborts a download after its first region: the session stays
// online and the pages are refreshed; aborted before any region, they are not.
TEST(TransferEndToEnd, AbortedDownloadRefreshesOnlyWhatItMerged)
{
    for (int abortAt : {2, 65}) {
        TransferSession s(36);
        ASSERT_TRUE(s.Online());
        std::atomic<int> reads{0};
        auto& abort = s.rig.ctx().events.g_hAbort;
        s.rig.panel->SetObserver([&reads, &abort, abortAt](const Bytes& f) {
            if (!f.empty() && f[0] == 0x73 && ++reads == abortAt)
                abort.Set();
        });
        s.rig.data.SetOperation(OP_READ_MASTER);
        ASSERT_TRUE(WaitUntil([&] { return reads.load() >= abortAt && s.rig.data.Operation() == OP_IDLE; }, 10s));
        ASSERT_TRUE(s.rig.WaitStatusFrames(s.rig.panel->StatusFramesSent() + 2));
        EXPECT_EQ(s.rig.ctx().g_Online.load(), 1);
        EXPECT_EQ(s.rig.window.Count(WM_REFRESH_PAGES), abortAt > 1 + 59 ? 1u : 0u) << abortAt;
    }
}

// Saving while a download runs (the module slowed, so many saves fall
// inside it): every file holds the image as it was before or after one merge
// step (the first four bytes of page 4, then each region in transfer
// order), never a merge half done.
TEST(TransferEndToEnd, SaveDuringADownloadWritesTheImageBeforeOrAfterAMergeStep)
{
    TransferSession s(36);
    ASSERT_TRUE(s.Online());
    Memory initial;
    std::copy(s.rig.data.m_image.begin(), s.rig.data.m_image.end(), initial.begin());
    const Memory panel = s.rig.panel->Memory();

    Ranges steps = {{0x402, 0x406}};
    const Ranges regions = InstallerRanges(36, false);
    steps.insert(steps.end(), regions.begin(), regions.end());
    constexpr int kNoStep = 1 << 20;
    std::vector<int> firstStep(kImageSize, kNoStep);
    for (int i = 0; i < static_cast<int>(steps.size()); ++i)
        for (int a = steps[static_cast<size_t>(i)].first; a < steps[static_cast<size_t>(i)].second; ++a)
            firstStep[static_cast<size_t>(a)] = std::min(firstStep[static_cast<size_t>(a)], i);
    // How many merge steps the image holds; -1 when it holds none of the states.
    auto stepsIn = [&](const MemoryImage& image) {
        int lastMerged = -1, firstKept = kNoStep;
        for (size_t a = 0; a < kImageSize; ++a) {
            if (initial[a] == panel[a])
                continue;
            if (image[a] == panel[a] && firstStep[a] != kNoStep)
                lastMerged = std::max(lastMerged, firstStep[a]);
            else if (image[a] == initial[a])
                firstKept = std::min(firstKept, firstStep[a]);
            else
                return -1;
        }
        return lastMerged < firstKept ? lastMerged + 1 : -1;
    };

    TempDir dir;
    std::atomic<bool> done{false};
    std::vector<int> seen;
    std::thread saver([&] {
        for (int n = 0; !done.load(); ++n) {
            std::vector<uint8_t> bytes;
            if (n % 16 == 0) {
                const auto path = dir / "during.rps";
                if (s.rig.doc.OnSaveDocument(path) != 0)
                    continue;
                bytes = ReadWholeFile(path).value_or(std::vector<uint8_t>{});
            } else {
                bytes = *s.rig.doc.StoreToBytes();
            }
            auto content = std::make_unique<RpsContent>();
            LoadRps(bytes.data(), bytes.size(), *content);
            seen.push_back(stepsIn(content->image));
        }
    });
    // And one save at each page selection, while the worker waits for the
    // panel: these fall between the merge steps whatever the machine's load.
    std::vector<int> atSelect; // the panel's thread
    s.rig.panel->SetObserver([&](const Bytes& f) {
        if (f.size() >= 3 && f[0] == 0xE5 && f[1] == 0x88 && f[2] == 0x6F) {
            const std::vector<uint8_t> bytes = *s.rig.doc.StoreToBytes();
            auto content = std::make_unique<RpsContent>();
            LoadRps(bytes.data(), bytes.size(), *content);
            atSelect.push_back(stepsIn(content->image));
        }
    });
    s.rig.link.module.Faults().delayMs = 1;
    const bool ran = s.Run(OP_READ_INSTALLER);
    s.rig.panel->SetObserver(nullptr);
    done = true;
    saver.join();
    ASSERT_TRUE(ran);

    EXPECT_EQ(std::count(seen.begin(), seen.end(), -1), 0) << "of " << seen.size() << " saves";
    EXPECT_EQ(stepsIn(s.rig.data.m_image), static_cast<int>(steps.size()));
    // Page 4 selected before any step, then pages 0, 1, 3 and 5 after the
    // first two steps and after each region (a repeated selection counts once).
    atSelect.erase(std::unique(atSelect.begin(), atSelect.end()), atSelect.end());
    EXPECT_EQ(atSelect, (std::vector<int>{0, 2, 3, 4, 5}));
}

// While a session runs on the document, a new document and opening a file
// are refused and change nothing; once it has ended both go ahead.
TEST(TransferEndToEnd, NewAndOpenAreRefusedWhileASessionRuns)
{
    TransferSession s(38);
    TempDir dir;
    const auto path = dir / "other.rps";
    ASSERT_EQ(s.rig.doc.OnSaveDocument(path), 0u);
    ASSERT_TRUE(s.Online());
    const MemoryImage before = s.rig.data.m_image;

    EXPECT_EQ(s.rig.doc.OnNewDocument(), IDS_DOCUMENT_BUSY);
    EXPECT_EQ(s.rig.doc.OnOpenDocument(path), IDS_DOCUMENT_BUSY);
    EXPECT_TRUE(s.rig.data.m_image == before);
    EXPECT_EQ(s.rig.ctx().g_PanelModel.Code(), 38);

    s.rig.ctx().g_StopRequested = 1;
    ASSERT_TRUE(s.rig.WaitEnded());
    EXPECT_EQ(s.rig.doc.OnNewDocument(), 0u);
    EXPECT_EQ(s.rig.ctx().g_PanelModel.Code(), kDefaultModelCode);
    EXPECT_EQ(s.rig.doc.OnOpenDocument(path), 0u);
    EXPECT_EQ(s.rig.ctx().g_PanelModel.Code(), 38);
}

} // namespace

// The progress dialog hears of each value once: what the state machine
// reports frame by frame (recorded here at the machine) reaches the window
// with its repeats left out, from the first value to the last.
TEST(TransferEndToEnd, WindowGetsEachProgressValueOnceInOrder)
{
    struct Row {
        uint8_t code;
        int operation;
        std::vector<int64_t> shown; // empty: not written out here
    };
    const Row rows[] = {
        {36, OP_READ_INSTALLER, {4, 9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 100}},
        {33, OP_READ_INSTALLER, {4, 9, 18, 27, 36, 45, 54, 63, 72, 81}},
        {36, OP_WRITE_INSTALLER, {}},
        {36, OP_READ_MASTER, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "model " << int(row.code) << " operation " << row.operation);
        TransferSession s(row.code);
        // The worker records each call's value; the call that finishes posts
        // PROGRESS_DONE before it returns, so the test waits for that call.
        std::mutex lock;
        std::vector<int64_t> perFrame;
        AutoResetEvent lastCall;
        OperationMachine machine = TransferOperation(row.operation);
        const int operation = row.operation;
        s.rig.ctx().sessionWorker.SetOperationMachine(
            row.operation, [&lock, &perFrame, &lastCall, machine, operation](OperationCall& c) {
                machine(c);
                {
                    std::lock_guard<std::mutex> hold(lock);
                    perFrame.push_back(c.progress);
                }
                if (c.data.Operation() != operation)
                    lastCall.Set();
            });
        ASSERT_TRUE(s.Online());
        ASSERT_TRUE(s.Run(row.operation));
        ASSERT_TRUE(s.rig.window.WaitFor(WM_PROGRESS, PROGRESS_DONE, 5s));
        ASSERT_TRUE(lastCall.Wait(5s));

        std::vector<int64_t> expected;
        std::lock_guard<std::mutex> hold(lock);
        for (int64_t p : perFrame)
            if (expected.empty() || expected.back() != p)
                expected.push_back(p);
        // The last call's value is posted after the call returns.
        auto shownNow = [&] {
            std::vector<int64_t> shown;
            for (const auto& m : s.rig.window.Messages())
                if (m.message == WM_PROGRESS && m.wParam == PROGRESS_POS)
                    shown.push_back(m.lParam);
            return shown;
        };
        WaitUntil([&] { return shownNow().size() >= expected.size(); }, 5s);
        const std::vector<int64_t> shown = shownNow();
        EXPECT_LT(expected.size(), perFrame.size()); // the machine repeats itself ...
        EXPECT_EQ(shown, expected);                      // ... the window hears each value once
        if (!row.shown.empty()) {
            EXPECT_EQ(shown, row.shown);
        }
    }
}
