/*
 * Drives the four programming transfers (installer and master, each as download and upload) call
 * by call against ScriptedPanel. ScriptedPanel answers page-select, four-byte and one-byte read
 * and write frames over flat memory. Drive feeds each reply back into RunTransfer with the step
 * and progress the previous call left, and records what each call sent and returned. Segments and
 * Coverage reduce that record to pages with request counts, or to per-address counts. The tests
 * check the layout per model and user count, where entry 214 falls, the master command lists and
 * their cache, repeats after spoiled replies, progress values and abandoning.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "document/AddressMap.h"
#include "link/session/CUploadData.h"
#include "link/wire/PanelFrame.h"
#include "link/operations/ProgrammingTransfers.h"
#include "model/PanelModel.h"
#include "model/UserRecords.h"
#include "support/FrameHelpers.h"

using namespace corvane;

namespace {

using test::Bytes;
const auto Of = test::BytesOf;
const auto Hex = test::HexOf;
const auto Frame = test::FrameOf;

// Differs from the rig's 0x11 image fill at most addresses, so merged bytes show where they came
// from.
uint8_t PanelPattern(int address) { return static_cast<uint8_t>(address * 7 + 3); }

// A panel over a 64 KiB memory that answers the transfer frames: page
// select, reads and writes of one and four bytes (addresses run on past the
// page end, as one flat memory), and the end of the installer upload.
// Replies carry their checksum, as the frame queue hands them over. The
// spoilers act on that many of the next replies.
struct ScriptedPanel {
    // Addresses wrap at 16 bits in At, so every index stays inside this buffer.
    std::vector<uint8_t> memory = std::vector<uint8_t>(kImageSize);
    uint8_t page = 0;
    // Used to prove an upload touched no address outside its regions.
    std::set<int> written;   // every address a write frame changed or set
    int wrongOffset = 0;     // a read reply for the next offset
    int alteredEcho = 0;     // an echo with its last byte changed
    int wrongPageEcho = 0;   // a page-select echo for another page

    ScriptedPanel()
    {
        for (size_t a = 0; a < memory.size(); ++a)
            memory[a] = PanelPattern(static_cast<int>(a));
    }

    // Counts a spoiler down by one and reports true only while it was positive, so setting one to
    // 1 spoils exactly one reply.
    static bool Take(int& n) { return n > 0 && n--; }

    // Offset and index add past 0xFF into the next page: page 4, offset 0xFE, i = 3 gives 0x501.
    int At(uint8_t offset, int i = 0) const { return (page * 256 + offset + i) & 0xFFFF; }

    // Replies to page selects, reads and writes as described above; any other frame, such as the
    // end frames, comes back as an echo with a checksum. An empty request gives an empty reply
    // without a checksum.
    CCommBuff Answer(const CCommBuff& req)
    {
        Bytes r(req.bytes, req.bytes + req.length);
        if (r.empty())
            return {};
        switch (r[0]) {
        case 0xE5:
            if (r.size() == 4 && r[1] == 0x88 && r[2] == 0x6F) {
                // The page changes even when the echo is spoiled, so a resent select finds the
                // panel already on that page.
                page = r[3];
                if (Take(wrongPageEcho))
                    r[3] ^= 1;
            }
            break;
        case 0x73:
        case 0x43: {
            const int n = r[0] == 0x73 ? 4 : 1;
            const uint8_t offset = r[1];
            // The reply keeps the requested offset and then carries 4 or 1 data bytes; the spoiler
            // below changes only the offset, not the data.
            r = {static_cast<uint8_t>(n == 4 ? 0x77 : 0x44), offset};
            for (int i = 0; i < n; ++i)
                r.push_back(memory[static_cast<size_t>(At(offset, i))]);
            if (Take(wrongOffset))
                r[1] = static_cast<uint8_t>(offset + 1);
            break;
        }
        case 0xB7:
        case 0x84:
            // Data starts at byte 2; the echo is the whole request, so an unspoiled echo matches
            // the frame sent.
            for (size_t i = 2; i < r.size(); ++i) {
                const int a = At(r[1], static_cast<int>(i - 2));
                memory[static_cast<size_t>(a)] = r[i];
                written.insert(a);
            }
            if (Take(alteredEcho))
                r.back() ^= 0x01;
            break;
        default:
            break;
        }
        // Replies carry a checksum appended here, as the frame queue hands them over.
        r.push_back(FrameChecksum(r.data(), r.size()));
        return Frame(r);
    }
};

// A document laid out for a model (and for the user and zone counts that a
// login reported, when given), with a panel whose memory differs from it.
struct Rig {
    PanelModel model;
    std::unique_ptr<CUploadData> data = std::make_unique<CUploadData>();
    TransferContext ctx;
    ScriptedPanel panel;

    // The map is laid out for the model's default counts before any reported counts are set, so it
    // can start out of step with the user count; Entry214FollowsTheReportedUserCount relies on
    // this.
    explicit Rig(uint8_t code, int users = 46, int zones = -1)
    {
        model.SetModel(code);
        BuildEepromMap(model, *data);
        if (users != 46 || zones >= 0)
            model.SetReportedModel(code, users, zones >= 0 ? zones : model.Zones(), model.Pgms());
        // 0x11 marks every image byte a transfer did not merge.
        data->m_image.fill(0x11);
    }
};

// stepIn is the step on entry; progress and sent are what the call left behind.
struct Call {
    int stepIn;
    int progress;
    Bytes sent;
    TransferResult result;
};

// Drives one operation from step 1 until it finishes, answering each frame
// with the panel. The first call gets a status frame, as after the
// announcement.
std::vector<Call> Drive(Rig& rig, int operation, size_t maxCalls = 5000)
{
    std::vector<Call> calls;
    // The first reply is a status frame, as after the announcement; the machine answers it with
    // its first page select.
    CCommBuff rx = Frame({0x1E, 0x00, 0x00});
    CCommBuff toSend;
    uint8_t step = 1, progress = 0;
    // maxCalls cuts a run short, so tests can abandon an operation partway through.
    while (calls.size() < maxCalls) {
        const int stepIn = step;
        const TransferResult r = RunTransfer(rig.ctx, *rig.data, rig.model.Snapshot(), operation, rx, toSend, step, progress);
        calls.push_back({stepIn, progress, Of(toSend), r});
        if (r.finish)
            break;
        rx = rig.panel.Answer(toSend);
    }
    return calls;
}

// The frames of a run as page-select segments: each page selected and the
// requests sent before the next select, the last frames apart.
struct Segment {
    int page;
    int requests;
    bool operator==(const Segment&) const = default;
};

std::vector<Segment> Segments(const std::vector<Call>& calls, const std::set<Bytes>& closing)
{
    std::vector<Segment> out;
    for (const Call& c : calls) {
        if (closing.count(c.sent))
            continue;
        // A select of the page already open with no requests since is a resend and does not start
        // a new segment; Transfers.SpoiledRepliesRepeatTheRequest depends on this.
        if (c.sent.size() == 4 && c.sent[0] == 0xE5 && c.sent[1] == 0x88) {
            if (out.empty() || out.back().page != c.sent[3] || out.back().requests != 0)
                out.push_back({c.sent[3], 0});
        } else if (!out.empty()) {
            ++out.back().requests;
        }
    }
    return out;
}

std::string Show(const std::vector<Segment>& s)
{
    std::string out;
    for (const auto& x : s)
        out += "{" + std::to_string(x.page) + "," + std::to_string(x.requests) + "}";
    return out;
}

const Bytes kTransferEnd = {0xE6, 0x90, 0x1A, 0x00, 0x00};
// Only installer uploads send this, just before kTransferEnd.
const Bytes kUploadEnd = {0xE5, 0xB8, 0x5C, 0x28};

// ---- Installer ----

struct InstallerCase {
    uint8_t code;
    bool upload;
    std::vector<Segment> segments;
    // Each segment is one select plus its requests, plus the closing frames: for model 33
    // download, (1+8)+(1+44)+(1+42)+(1+48)+1 = 147.
    size_t frames; // every frame sent, closing frames included
};

void PrintTo(const InstallerCase& c, std::ostream* os) { *os << "model " << int(c.code) << (c.upload ? " upload" : " download"); }

class InstallerCounts : public ::testing::TestWithParam<InstallerCase> {};

TEST_P(InstallerCounts, PagesAndRequestsAsTheLayoutGives)
{
    const InstallerCase& c = GetParam();
    Rig rig(c.code);
    const auto calls = Drive(rig, c.upload ? OP_WRITE_INSTALLER : OP_READ_INSTALLER);
    ASSERT_TRUE(calls.back().result.finish);
    EXPECT_EQ(calls.back().sent, kTransferEnd);
    EXPECT_TRUE(calls.back().result.refreshPages);
    // Only downloads set the saved write enable; the upload is made available by what was read.
    EXPECT_EQ(calls.back().result.setSavedWriteEnable, !c.upload);
    EXPECT_EQ(Show(Segments(calls, {kTransferEnd, kUploadEnd})), Show(c.segments));
    EXPECT_EQ(calls.size(), c.frames);
    if (c.upload) {
        EXPECT_EQ(calls[calls.size() - 2].sent, kUploadEnd);
    }
    // Every call built a frame.
    for (const Call& call : calls)
        EXPECT_FALSE(call.sent.empty());
}

// Page 4 is the first frame at 0x402 and then 0x402 (download) or 0x400
// (upload) to 0x41B; page 0 is 0x000 (download) or 0x002 (upload) to 0x0AD;
// page 1 runs to entry 80; page 3 holds 16 bytes per zone; page 5 is entry
// 214, which model 33 lacks and the Verkast editions do not upload.
INSTANTIATE_TEST_SUITE_P(
    Models, InstallerCounts,
    ::testing::Values(
        InstallerCase{33, false, {{4, 8}, {0, 44}, {1, 42}, {3, 48}}, 1 + 8 + 45 + 43 + 49 + 1},
        InstallerCase{35, false, {{4, 8}, {0, 44}, {1, 43}, {3, 48}, {5, 4}}, 1 + 8 + 45 + 44 + 49 + 5 + 1},
        InstallerCase{36, false, {{4, 8}, {0, 44}, {1, 45}, {3, 64}, {5, 4}}, 1 + 8 + 45 + 46 + 65 + 5 + 1},
        InstallerCase{33, true, {{4, 8}, {0, 43}, {1, 42}, {3, 48}}, 1 + 8 + 44 + 43 + 49 + 2},
        InstallerCase{35, true, {{4, 8}, {0, 43}, {1, 43}, {3, 48}}, 1 + 8 + 44 + 44 + 49 + 2},
        InstallerCase{36, true, {{4, 8}, {0, 43}, {1, 45}, {3, 64}, {5, 4}}, 1 + 8 + 44 + 46 + 65 + 5 + 2}));

TEST(InstallerDownload, FirstFramesAndPage5Offsets)
{
    Rig rig(36);
    const auto calls = Drive(rig, OP_READ_INSTALLER);
    // Page 4 reads 0x402 twice and then steps by four to 0x41A. That is 8 requests, and the last
    // one reads up to 0x41D.
    const std::vector<Bytes> first = {{0xE5, 0x88, 0x6F, 0x04}, {0x73, 0x02}, {0x73, 0x02}, {0x73, 0x06},
                                      {0x73, 0x0A}, {0x73, 0x0E}, {0x73, 0x12}, {0x73, 0x16},
                                      {0x73, 0x1A}, {0xE5, 0x88, 0x6F, 0x00}, {0x73, 0x00}};
    ASSERT_GT(calls.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(Hex(calls[i].sent), Hex(first[i])) << "frame " << i;
    // The read enable is cleared on the very first call.
    EXPECT_TRUE(calls[0].result.clearReadEnable);

    const size_t n = calls.size();
    // With 46 users entry 214 is at 0x524, so page 5 is four reads at offsets 0x24 to 0x30.
    const std::vector<Bytes> last = {{0xE5, 0x88, 0x6F, 0x05}, {0x73, 0x24}, {0x73, 0x28},
                                     {0x73, 0x2C}, {0x73, 0x30}, kTransferEnd};
    for (size_t i = 0; i < last.size(); ++i)
        EXPECT_EQ(Hex(calls[n - last.size() + i].sent), Hex(last[i]));
}

TEST(InstallerDownload, MergesExactlyTheRegionsAndMarksTheDocument)
{
    Rig rig(36);
    Drive(rig, OP_READ_INSTALLER);
    const auto& image = rig.data->m_image;
    auto regionByte = [&](int a) {
        // Download regions for model 36: page 4 from 0x402, page 0 to 0x0AD, page 1 to 0x1B3, 16
        // zones of 16 bytes on page 3, and entry 214.
        return (a >= 0x402 && a < 0x41C) || (a >= 0x000 && a < 0x0AE) || (a >= 0x100 && a < 0x1B4) ||
               (a >= 0x300 && a < 0x400) || (a >= 0x524 && a < 0x534);
    };
    int wrong = 0;
    for (int a = 0; a < 0x600; ++a) {
        const uint8_t expected = regionByte(a) ? PanelPattern(a) : 0x11;
        wrong += image[static_cast<size_t>(a)] != expected;
    }
    EXPECT_EQ(wrong, 0);
    // The overrun of the last page-4 frame is read but not merged.
    EXPECT_EQ(rig.data->m_readImage[0x41C], PanelPattern(0x41C));
    EXPECT_EQ(image[0x41C], 0x11);
    EXPECT_EQ(rig.data->m_imageModified.load(), 1);
}

TEST(InstallerDownload, UnchangedDataLeavesTheDocumentUnmodifiedButRefreshes)
{
    Rig rig(33);
    // Image equal to the panel: the merge finds no difference.
    std::copy(rig.panel.memory.begin(), rig.panel.memory.end(), rig.data->m_image.begin());
    const auto calls = Drive(rig, OP_READ_INSTALLER);
    // No difference means the document stays unmodified, but the pages are still refreshed and the
    // upload is made available.
    EXPECT_EQ(rig.data->m_imageModified.load(), 0);
    EXPECT_TRUE(calls.back().result.refreshPages);
    EXPECT_TRUE(calls.back().result.setSavedWriteEnable);
    EXPECT_FALSE(rig.ctx.installerRead.imageChanged);
}

TEST(InstallerDownload, FirstReadGoesStraightIntoTheWorkingImage)
{
    Rig rig(36);
    CCommBuff toSend;
    uint8_t step = 1, progress = 0;
    // The status frame brings the page-4 select; the echo below carries a checksum byte added by
    // hand.
    CmdReadInstaller(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0x1E}), toSend, step, progress);
    CmdReadInstaller(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0xE5, 0x88, 0x6F, 0x04, 0x28}), toSend, step, progress);
    EXPECT_EQ(Of(toSend), (Bytes{0x73, 0x02}));
    // A reply for another offset is ignored and the read goes out again.
    CmdReadInstaller(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0x77, 0x03, 1, 2, 3, 4, 0}), toSend, step, progress);
    EXPECT_EQ(Of(toSend), (Bytes{0x73, 0x02}));
    EXPECT_EQ(rig.data->m_image[0x402], 0x11);
    // The first reply lands directly in m_image, and the next request is 0x402 again, which begins
    // the page-4 region proper.
    CmdReadInstaller(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0x77, 0x02, 1, 2, 3, 4, 0}), toSend, step, progress);
    EXPECT_EQ(Of(toSend), (Bytes{0x73, 0x02}));
    EXPECT_EQ(Bytes(rig.data->m_image.begin() + 0x402, rig.data->m_image.begin() + 0x406), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(rig.data->m_imageModified.load(), 1);
    EXPECT_TRUE(rig.ctx.installerRead.imageChanged);
}

TEST(InstallerUpload, VerkastEditionEndsAfterPage3)
{
    Rig rig(35);
    const auto calls = Drive(rig, OP_WRITE_INSTALLER);
    const size_t n = calls.size();
    ASSERT_GE(n, 3u);
    // 12 zones fill 0x300 to 0x3BF, so the last four-byte write is at 0x3BC; no page-5 frames
    // follow for this edition.
    EXPECT_EQ(Hex(calls[n - 3].sent), Hex({0xB7, 0xBC, 0x11, 0x11, 0x11, 0x11})); // last of 12 zones
    EXPECT_EQ(calls[n - 2].sent, kUploadEnd);
    EXPECT_EQ(calls[n - 1].sent, kTransferEnd);
}

TEST(InstallerUpload, PanelTakesTheRegionsFromWorkingAndStagingImages)
{
    Rig rig(36);
    for (size_t a = 0; a < kImageSize; ++a)
        rig.data->m_image[a] = static_cast<uint8_t>(a * 13 + 5);
    rig.data->m_writeImage.fill(0x77);
    Drive(rig, OP_WRITE_INSTALLER);

    // Upload regions differ from download ones: page 4 from 0x400, page 0 from 0x002.
    auto inRegion = [](int a) {
        return (a >= 0x400 && a < 0x41C) || (a >= 0x002 && a < 0x0AE) || (a >= 0x100 && a < 0x1B4) ||
               (a >= 0x300 && a < 0x400) || (a >= 0x524 && a < 0x534);
    };
    int wrong = 0;
    for (int a = 0; a < 0x600; ++a) {
        // Outside the regions the panel must still hold its own pattern.
        const uint8_t expected = inRegion(a) ? rig.data->m_image[static_cast<size_t>(a)] : PanelPattern(a);
        wrong += rig.panel.memory[static_cast<size_t>(a)] != expected;
    }
    EXPECT_EQ(wrong, 0);
    // Pages 0, 1, 3 and 5 went through the staging image; page 4 did not.
    EXPECT_EQ(rig.data->m_writeImage[0x002], rig.data->m_image[0x002]);
    EXPECT_EQ(rig.data->m_writeImage[0x524], rig.data->m_image[0x524]);
    // 0x77 shows page 4 was sent straight from m_image, and that 0x000, outside the regions, was
    // not staged.
    EXPECT_EQ(rig.data->m_writeImage[0x400], 0x77);
    EXPECT_EQ(rig.data->m_writeImage[0x000], 0x77);
    // Uploads never mark the document modified.
    EXPECT_EQ(rig.data->m_imageModified.load(), 0);
}

// ---- Repeats ----

TEST(Transfers, SpoiledRepliesRepeatTheRequest)
{
    for (int operation : {OP_READ_INSTALLER, OP_WRITE_INSTALLER, OP_READ_MASTER, OP_WRITE_MASTER}) {
        Rig clean(36);
        const size_t cleanFrames = Drive(clean, operation).size();

        Rig rig(36);
        const bool upload = operation == OP_WRITE_INSTALLER || operation == OP_WRITE_MASTER;
        // One spoiled read or echo, and one spoiled page-select echo.
        (upload ? rig.panel.alteredEcho : rig.panel.wrongOffset) = 1;
        rig.panel.wrongPageEcho = 1;
        const auto calls = Drive(rig, operation);
        EXPECT_EQ(calls.size(), cleanFrames + 2) << operation;
        // The wrong page echo hits the first select, so frames 0 and 1 are equal.
        EXPECT_EQ(calls[0].sent, calls[1].sent) << operation; // the page select went out again
        // The spoiled request went out twice in a row.
        int repeats = 0;
        for (size_t i = 1; i < calls.size(); ++i)
            repeats += calls[i].sent == calls[i - 1].sent;
        // (The installer download reads 0x402 twice anyway.)
        EXPECT_EQ(repeats, 2 + (operation == OP_READ_INSTALLER)) << operation;
        // The outcome is the same as without the spoilers.
        if (upload)
            EXPECT_EQ(rig.panel.memory, clean.panel.memory) << operation;
        else
            EXPECT_EQ(rig.data->m_image, clean.data->m_image) << operation;
    }
}

TEST(Transfers, AlteredEchoOfOneDataByteRepeatsTheSameWrite)
{
    Rig rig(36);
    CCommBuff toSend;
    uint8_t step = 1, progress = 0;
    rig.data->m_image[0x402] = 0xAA;
    CmdWriteInstaller(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0x1E}), toSend, step, progress);
    CmdWriteInstaller(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0xE5, 0x88, 0x6F, 0x04}), toSend, step, progress);
    // The first write covers 0x402 to 0x405 from the image.
    const Bytes write = {0xB7, 0x02, 0xAA, 0x11, 0x11, 0x11};
    EXPECT_EQ(Of(toSend), write);
    CmdWriteInstaller(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0xB7, 0x02, 0xAA, 0x11, 0x11, 0x10}), toSend, step,
                      progress);
    // The echo differs in one data byte, so the same write goes out again.
    EXPECT_EQ(Of(toSend), write);
    CmdWriteInstaller(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0xB7, 0x02, 0xAA, 0x11, 0x11, 0x11, 0x00}), toSend, step,
                      progress);
    // After a matching echo the page-4 region starts at 0x400: 0x11, 0x11, then 0xAA at 0x402.
    EXPECT_EQ(Of(toSend), (Bytes{0xB7, 0x00, 0x11, 0x11, 0xAA, 0x11}));
}

// ---- Progress ----

// The progress a machine gives for a call entering at `step` with its
// cursor and command index as given.
int ProgressAt(Rig& rig, int operation, int step, uint16_t cursor = 0, int index = 0)
{
    // Picks the machine that RunTransfer will use for the operation, so the preset cursor and
    // index take effect.
    TransferMachine& m = operation == OP_READ_INSTALLER    ? rig.ctx.installerRead
                         : operation == OP_WRITE_INSTALLER ? rig.ctx.installerWrite
                         : operation == OP_READ_MASTER     ? rig.ctx.masterRead
                                                           : rig.ctx.masterWrite;
    m.cursor = cursor;
    m.commandIndex = index;
    CCommBuff toSend;
    // Starting progress at 0xFF would expose a call that left it unset.
    uint8_t s = static_cast<uint8_t>(step), progress = 0xFF;
    RunTransfer(rig.ctx, *rig.data, rig.model.Snapshot(), operation, Frame({0x1E}), toSend, s, progress);
    return progress;
}

TEST(Transfers, ProgressValues)
{
    Rig rig(36);
    EXPECT_EQ(ProgressAt(rig, OP_READ_INSTALLER, 1), 4);
    EXPECT_EQ(ProgressAt(rig, OP_READ_INSTALLER, 18), 81);
    EXPECT_EQ(ProgressAt(rig, OP_READ_INSTALLER, 22), 100);

    EXPECT_EQ(ProgressAt(rig, OP_WRITE_INSTALLER, 2), 8);
    EXPECT_EQ(ProgressAt(rig, OP_WRITE_INSTALLER, 5, 0x400), 15);
    // The page-4 upload region 0x400 to 0x41B is 7 frames; cursor 0x418 has done 6, so progress is
    // 15 + 6 * 8 / 7 = 21.
    EXPECT_EQ(ProgressAt(rig, OP_WRITE_INSTALLER, 6, 0x418), 15 + 6 * 8 / 7);
    EXPECT_EQ(ProgressAt(rig, OP_WRITE_INSTALLER, 9, 0x002), 30);
    // Page 0 runs 0x002 to 0x0AD, 43 frames; after 21 of them progress is 30 + 168 / 43 = 33.
    EXPECT_EQ(ProgressAt(rig, OP_WRITE_INSTALLER, 10, 0x002 + 4 * 21), 30 + 21 * 8 / 43);
    EXPECT_EQ(ProgressAt(rig, OP_WRITE_INSTALLER, 13, 0x100), 46);
    // Page 3 has 64 frames; cursor 0x380 is 32 frames in, giving 61 + 4 = 65.
    EXPECT_EQ(ProgressAt(rig, OP_WRITE_INSTALLER, 17, 0x380), 61 + 32 * 8 / 64);
    EXPECT_EQ(ProgressAt(rig, OP_WRITE_INSTALLER, 21, 0x524), 76);
    // Entry 214 at 0x524 is 4 frames; cursor 0x52C has done 2, so 76 + 2 * 8 / 4 = 80.
    EXPECT_EQ(ProgressAt(rig, OP_WRITE_INSTALLER, 22, 0x52C), 80);
    EXPECT_EQ(ProgressAt(rig, OP_WRITE_INSTALLER, 23), 95);
    // Entry 214 across the page end counts as one run of 16 bytes.
    Rig rig38(36, 38);
    // Entry 214 at 0x4F4 for 38 users; cursor 0x500 is 12 bytes in, 3 of 4 frames, so 76 + 6 = 82.
    EXPECT_EQ(ProgressAt(rig38, OP_WRITE_INSTALLER, 22, 0x500), 76 + 3 * 8 / 4);
    EXPECT_EQ(ProgressAt(rig, OP_WRITE_INSTALLER, 24), 100);

    // Master download of model 36 with 46 users: T = 59 + 234 + 36 + 32 + 18 = 379.
    EXPECT_EQ(ProgressAt(rig, OP_READ_MASTER, 1), 0);
    // Master progress is step plus bytes done, scaled by 100 / 379: step 4, 100 bytes into 0x416,
    // gives 104 * 100 / 379 = 27.
    EXPECT_EQ(ProgressAt(rig, OP_READ_MASTER, 4, 0x416 + 100), (4 + 100) * 100 / 379);
    EXPECT_EQ(ProgressAt(rig, OP_READ_MASTER, 8, 0x510), (8 + 234 + 16) * 100 / 379);
    EXPECT_EQ(ProgressAt(rig, OP_READ_MASTER, 15, 0, 0), (15 + 234 + 36 + 32) * 100 / 379);
    // Command index 22 means the first 22 commands are done, 58 of the list's 59 bytes.
    EXPECT_EQ(ProgressAt(rig, OP_READ_MASTER, 16, 0, 22), (16 + 234 + 36 + 32 + 58) * 100 / 379);
    // The upload's list is 56 bytes: T = 376.
    EXPECT_EQ(ProgressAt(rig, OP_WRITE_MASTER, 16, 0, 19), (16 + 302 + 52) * 100 / 376);

    // Progress never passes 100 at any call of a full run of any operation.
    for (int operation : {OP_READ_INSTALLER, OP_WRITE_INSTALLER, OP_READ_MASTER, OP_WRITE_MASTER})
        for (const Call& c : Drive(rig, operation))
            EXPECT_LE(c.progress, 100);
}

TEST(Transfers, NoZonesLeavesPage3OutWithoutDividingByZero)
{
    // A reported zone count of 0 removes page 3 from both directions; the upload still divides
    // progress per region.
    Rig rig(36, 46, 0);
    const auto up = Drive(rig, OP_WRITE_INSTALLER);
    EXPECT_EQ(Show(Segments(up, {kTransferEnd, kUploadEnd})), Show({{4, 8}, {0, 43}, {1, 45}, {5, 4}}));
    const auto down = Drive(rig, OP_READ_INSTALLER);
    EXPECT_EQ(Show(Segments(down, {kTransferEnd})), Show({{4, 8}, {0, 44}, {1, 45}, {5, 4}}));
}

// ---- Entry 214 and the user count ----

TEST(Transfers, Entry214FollowsTheReportedUserCount)
{
    Rig rig(36, 45);
    // The map was laid out for 46 users, which puts entry 214 at 0x416 + 6 * 45 = 0x524.
    ASSERT_EQ(rig.data->m_eepromMap[214].address, 0x524); // laid out for 46
    const auto calls = Drive(rig, OP_READ_INSTALLER);
    // The download refits the map to 45 users: 0x416 + 6 * 44 = 0x51E.
    EXPECT_EQ(rig.data->m_eepromMap[214], (eeloc_t{0x51E, 16}));
    const size_t n = calls.size();
    // The last six frames are the page-5 select, four reads from offset 0x1E to 0x2A, and the end
    // frame.
    EXPECT_EQ(Hex(calls[n - 6].sent), Hex({0xE5, 0x88, 0x6F, 0x05}));
    EXPECT_EQ(Hex(calls[n - 5].sent), Hex({0x73, 0x1E}));
    EXPECT_EQ(Hex(calls[n - 2].sent), Hex({0x73, 0x2A}));
    // The map now equals a fresh layout for 45 users.
    auto fresh = std::make_unique<CUploadData>();
    BuildEepromMap(rig.model, *fresh);
    EXPECT_EQ(rig.data->m_eepromMap.entries, fresh->m_eepromMap.entries);
}

TEST(Transfers, Entry214OnPage4IsTransferredThere)
{
    // 30 users put entry 214 at 0x4C4, on page 4.
    Rig rig(36, 30);
    const auto up = Drive(rig, OP_WRITE_INSTALLER);
    const auto segments = Segments(up, {kTransferEnd, kUploadEnd});
    ASSERT_FALSE(segments.empty());
    // The run ends with a second page-4 segment of four writes for entry 214 at 0x4C4 to 0x4D3.
    EXPECT_EQ(Show({segments.back()}), Show({{4, 4}}));
    for (int a = 0x4C4; a < 0x4D4; ++a)
        EXPECT_TRUE(rig.panel.written.count(a)) << std::hex << a;
    // 0x5C4 is the same offset on page 5; nothing is written there.
    EXPECT_FALSE(rig.panel.written.count(0x5C4));
}

TEST(Regions, NoRegionCrossesItsPageAndNoneIsCutShort)
{
    Rig rig(36);
    // Every user count from 1 to kMaxUsers, with the map rebuilt each time, in both directions.
    for (int users = 1; users <= kMaxUsers; ++users) {
        rig.model.SetReportedModel(36, users, 16, 8);
        BuildEepromMap(rig.model, *rig.data);
        const int e214 = UserTailAddress(users);
        for (bool upload : {false, true}) {
            const auto regions = InstallerRegions(rig.data->m_eepromMap, rig.model.Snapshot(), upload);
            for (const MemoryRegion& r : regions)
                EXPECT_TRUE(r.Empty() || (r.end - 1) >> 8 == r.Page()) << users;
            // Entry 214 whole, on one page or on two.
            const MemoryRegion& first = regions[kInstallerRecordRegion];
            const MemoryRegion& second = regions[kInstallerRecordRegion + 1];
            EXPECT_EQ(first.start, e214) << users;
            // When the entry is split, the second part ends at the entry's end and starts where
            // the first stops.
            EXPECT_EQ(second.Empty() ? first.end : second.end, e214 + 16) << users;
            EXPECT_TRUE(second.Empty() || second.start == first.end) << users;
            // Only 38 and 39 users put entry 214 across the page-4 end.
            EXPECT_EQ(!second.Empty(), users == 38 || users == 39) << users;
        }
        // The master's user code areas run from 0x416 to entry 214 without a cut.
        const auto areas = MasterAreas(rig.data->m_eepromMap, users);
        for (const MemoryRegion& r : areas)
            EXPECT_TRUE(r.Empty() || (r.end - 1) >> 8 == r.Page()) << users;
        // The master's two areas together hold 6 bytes for each user but one.
        EXPECT_EQ(areas[0].Size() + areas[1].Size(), kUserRecordSize * (users - 1)) << users;
        if (users > 1) {
            EXPECT_EQ(areas[0].start, 0x416) << users;
            EXPECT_EQ(areas[1].Empty() ? areas[0].end : areas[1].end, e214) << users;
        }
    }
    using Pair = std::array<MemoryRegion, 2>;
    // 0x4FA to 0x50A splits at the page boundary 0x500.
    EXPECT_EQ(RecordRegions(0x4FA, 0x50A), (Pair{{{0x4FA, 0x500, true}, {0x500, 0x50A, true}}}));
    EXPECT_EQ(RecordRegions(0x4EE, 0x4FE), (Pair{{{0x4EE, 0x4FE, true}, {}}}));
    // A range past 0xFFFF gives two empty regions rather than wrapping to page 0.
    EXPECT_EQ(RecordRegions(0xFFFF, 0x1000F), Pair{});
    EXPECT_EQ(RegionOnPage(0xFFFF, 0x10000), MemoryRegion{});
    EXPECT_EQ(RegionOnPage(0x300, 0x300), MemoryRegion{});
}

// ---- Entry 214 across the end of page 4 ----

// How often the requests of a run cover each image address: the page
// selected before a request and its offset, four bytes or one.
std::map<int, int> Coverage(const std::vector<Call>& calls)
{
    std::map<int, int> out;
    // Requests before the first page select are not counted.
    int page = -1;
    for (const Call& c : calls) {
        const Bytes& f = c.sent;
        if (f.size() == 4 && f[0] == 0xE5 && f[1] == 0x88 && f[2] == 0x6F) {
            page = f[3];
            continue;
        }
        if (f.size() < 2 || page < 0)
            continue;
        // Four bytes for 0x73 and 0xB7, one for 0x43 and 0x84. End frames count for nothing;
        // kUploadEnd also starts with 0xE5, but its second byte is not 0x88.
        const int n = f[0] == 0x73 || f[0] == 0xB7 ? 4 : f[0] == 0x43 || f[0] == 0x84 ? 1 : 0;
        for (int i = 0; i < n; ++i)
            ++out[page * 256 + f[1] + i];
    }
    return out;
}

struct RecordCase {
    int users;
    int e214;
    std::vector<Segment> record; // entry 214's page selects and requests
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.users << " users"; }

class Entry214Pages : public ::testing::TestWithParam<RecordCase> {};

// The installer moves all 16 bytes of entry 214, each once, and nothing
// past the page-4 region besides; the master's areas end where it begins
// and the master neither writes it nor merges it.
TEST_P(Entry214Pages, CoveredWholeOnceAndNothingBeyond)
{
    const RecordCase& c = GetParam();
    // Each of entry 214's 16 bytes should be covered exactly once.
    const std::map<int, int> once = [&] {
        std::map<int, int> m;
        for (int a = c.e214; a < c.e214 + 16; ++a)
            m[a] = 1;
        return m;
    }();
    auto beyondPage4Region = [](const std::map<int, int>& coverage) {
        // The page-4 download reads up to 0x41D.
        return std::map<int, int>(coverage.lower_bound(0x41E), coverage.lower_bound(0x600));
    };
    for (bool upload : {false, true}) {
        Rig rig(36, c.users);
        for (size_t a = 0; a < kImageSize; ++a)
            rig.data->m_image[a] = static_cast<uint8_t>(a * 13 + 5);
        const auto before = rig.data->m_image;
        const auto calls = Drive(rig, upload ? OP_WRITE_INSTALLER : OP_READ_INSTALLER);
        ASSERT_TRUE(calls.back().result.finish);

        // Page 0 has 44 download requests but 43 upload ones, since the upload starts at 0x002.
        std::vector<Segment> segments = {{4, 8}, {0, upload ? 43 : 44}, {1, 45}, {3, 64}};
        segments.insert(segments.end(), c.record.begin(), c.record.end());
        EXPECT_EQ(Show(Segments(calls, {kTransferEnd, kUploadEnd})), Show(segments)) << upload;
        EXPECT_EQ(beyondPage4Region(Coverage(calls)), once) << upload;

        // Between the page-4 region and 0x600, only entry 214 may change in either direction.
        for (int a = 0x41C; a < 0x600; ++a) {
            const bool inRecord = a >= c.e214 && a < c.e214 + 16;
            const auto i = static_cast<size_t>(a);
            if (upload) {
                EXPECT_EQ(rig.panel.written.count(a), inRecord ? 1u : 0u) << std::hex << a;
                EXPECT_EQ(rig.panel.memory[i], inRecord ? before[i] : PanelPattern(a)) << std::hex << a;
            } else {
                EXPECT_EQ(rig.data->m_image[i], inRecord ? PanelPattern(a) : before[i]) << std::hex << a;
            }
        }
    }

    Rig rig(36, c.users);
    const auto areas = MasterAreas(rig.data->m_eepromMap, c.users);
    // The first master area ends exactly where entry 214 begins, and the second is empty for these
    // counts.
    EXPECT_EQ(areas[0], (MemoryRegion{0x416, static_cast<uint16_t>(c.e214)}));
    EXPECT_TRUE(areas[1].Empty());
    Drive(rig, OP_WRITE_MASTER);
    Drive(rig, OP_READ_MASTER);
    FitMapToUserCount(rig.data->m_eepromMap, c.users);
    // The image was reset to 0x11 by this rig, so 0x11 shows the master download did not merge
    // entry 214.
    for (int a = c.e214; a < c.e214 + 16; ++a) {
        EXPECT_EQ(rig.panel.written.count(a), 0u) << std::hex << a;
        EXPECT_EQ(rig.data->m_image[static_cast<size_t>(a)], 0x11) << std::hex << a;
    }
}

// Entry 214 at 0x416 + 6 x (users - 1): wholly on page 4 with 37 users,
// across the page end with 38 (12 + 4 bytes) and 39 (6 + 10, the odd ends
// one byte per frame), wholly on page 5 with 40.
INSTANTIATE_TEST_SUITE_P(Users, Entry214Pages,
                         ::testing::Values(RecordCase{37, 0x4EE, {{4, 4}}},
                                           RecordCase{38, 0x4F4, {{4, 3}, {5, 1}}},
                                           RecordCase{39, 0x4FA, {{4, 3}, {5, 4}}},
                                           RecordCase{40, 0x500, {{5, 4}}}));

// ---- Master ----

TEST(MasterList, CommandsAndLengths)
{
    Rig rig(36);
    std::vector<CRwCommand> read, write;
    // The third argument selects the read list; the write list drops the three last one-byte
    // commands.
    BuildMasterRwList(read, rig.data->m_eepromMap, true);
    BuildMasterRwList(write, rig.data->m_eepromMap, false);
    const std::vector<CRwCommand> expected = {
        {0x01, 1}, {0x62, 1}, {0x76, 1}, {0x77, 1}, {0x7A, 1}, {0x7B, 1}, {0x7C, 4}, {0x80, 4},
        {0x84, 4}, {0x88, 4}, {0x8C, 4}, {0x90, 4}, {0x94, 4}, {0x98, 4}, {0x9C, 4}, {0xA0, 4},
        {0xA4, 4}, {0xA8, 1}, {0xA9, 1}, {0xAA, 4}, {0x4E, 1}, {0x5D, 1}, {0x5E, 1}};
    EXPECT_EQ(read, expected);
    EXPECT_EQ(write, std::vector<CRwCommand>(expected.begin(), expected.begin() + 20));
    // -1 measures the whole list; a count above the list size is clamped to the whole list.
    EXPECT_EQ(GetRwListLength(read, -1), 59);
    EXPECT_EQ(GetRwListLength(write, -1), 56);
    // The first 7 commands are six one-byte commands and one four-byte command: 6 + 4 = 10.
    EXPECT_EQ(GetRwListLength(read, 7), 10);
    EXPECT_EQ(GetRwListLength(read, 0), 0);
    EXPECT_EQ(GetRwListLength(read, 100), 59);
    // The same offsets for every layout.
    for (uint8_t code : {33, 35}) {
        Rig other(code);
        std::vector<CRwCommand> list;
        BuildMasterRwList(list, other.data->m_eepromMap, true);
        // The command offsets are the same for models 33, 35 and 36.
        EXPECT_EQ(list, expected) << int(code);
    }
    // An empty map gives no commands rather than addresses from absent entries.
    EepromMap empty;
    BuildMasterRwList(read, empty, true);
    EXPECT_TRUE(read.empty());
}

TEST(MasterList, RebuiltOnlyForAnotherModel)
{
    Rig rig(36);
    Drive(rig, OP_READ_MASTER);
    // builds counts how many times the list was made; a second download of the same model reuses
    // it.
    EXPECT_EQ(rig.ctx.g_MasterReadList.builds, 1);
    EXPECT_EQ(rig.ctx.g_MasterReadList.cachedLength, 59);
    Drive(rig, OP_READ_MASTER);
    EXPECT_EQ(rig.ctx.g_MasterReadList.builds, 1);
    rig.model.SetModel(33);
    BuildEepromMap(rig.model, *rig.data);
    Drive(rig, OP_READ_MASTER);
    // A map rebuilt for another model forces a new list.
    EXPECT_EQ(rig.ctx.g_MasterReadList.builds, 2);
    EXPECT_EQ(rig.ctx.g_MasterReadList.cachedModel, 33);
    Drive(rig, OP_WRITE_MASTER);
    // The write list is cached apart from the read list.
    EXPECT_EQ(rig.ctx.g_MasterWriteList.cachedLength, 56);
}

struct MasterCase {
    int users;
    std::array<MemoryRegion, 3> areas;
    std::vector<Segment> download;
    std::vector<Segment> upload;
};

void PrintTo(const MasterCase& c, std::ostream* os) { *os << c.users << " users"; }

class MasterUsers : public ::testing::TestWithParam<MasterCase> {};

TEST_P(MasterUsers, AreasFramesAndNothingWrittenOutside)
{
    const MasterCase& c = GetParam();
    Rig rig(36, c.users);
    EXPECT_EQ(MasterAreas(rig.data->m_eepromMap, c.users), c.areas);

    const auto down = Drive(rig, OP_READ_MASTER);
    EXPECT_EQ(Show(Segments(down, {kTransferEnd})), Show(c.download));
    // The first download call clears the read enable, and the last sets the saved write enable.
    EXPECT_TRUE(down.front().result.clearReadEnable);
    EXPECT_TRUE(down.back().result.setSavedWriteEnable);

    for (size_t a = 0; a < kImageSize; ++a)
        rig.data->m_image[a] = static_cast<uint8_t>(a * 13 + 5);
    const auto up = Drive(rig, OP_WRITE_MASTER);
    EXPECT_EQ(Show(Segments(up, {kTransferEnd})), Show(c.upload));
    // The upload finishes without the saved write enable but still refreshes the pages.
    EXPECT_FALSE(up.back().result.setSavedWriteEnable);
    EXPECT_TRUE(up.back().result.refreshPages);

    std::set<int> allowed;
    for (const MemoryRegion& r : c.areas)
        for (int a = r.start; a < r.end; ++a)
            allowed.insert(a);
    std::vector<CRwCommand> list;
    BuildMasterRwList(list, rig.data->m_eepromMap, false);
    for (const CRwCommand& cmd : list)
        for (int i = 0; i < cmd.length; ++i)
            allowed.insert(cmd.address + i);
    // The panel must record writes to exactly the areas and write-list bytes, with none left out
    // and none extra.
    EXPECT_EQ(rig.panel.written, allowed);
    for (int a : allowed)
        EXPECT_EQ(rig.panel.memory[static_cast<size_t>(a)], rig.data->m_image[static_cast<size_t>(a)]);
}

// Page 1 of model 36 is 0x18C to 0x1AB. Uploads write an area's tail of
// fewer than four bytes one byte per frame.
INSTANTIATE_TEST_SUITE_P(
    Counts, MasterUsers,
    ::testing::Values(
        MasterCase{46, {{{0x416, 0x500}, {0x500, 0x524}, {0x18C, 0x1AC}}},
                   {{4, 59}, {5, 9}, {1, 8}, {0, 23}}, {{4, 60}, {5, 9}, {1, 8}, {0, 20}}},
        MasterCase{45, {{{0x416, 0x500}, {0x500, 0x51E}, {0x18C, 0x1AC}}},
                   {{4, 59}, {5, 8}, {1, 8}, {0, 23}}, {{4, 60}, {5, 9}, {1, 8}, {0, 20}}},
        MasterCase{40, {{{0x416, 0x500}, {}, {0x18C, 0x1AC}}},
                   {{4, 59}, {1, 8}, {0, 23}}, {{4, 60}, {1, 8}, {0, 20}}},
        MasterCase{30, {{{0x416, 0x4C4}, {}, {0x18C, 0x1AC}}},
                   {{4, 44}, {1, 8}, {0, 23}}, {{4, 45}, {1, 8}, {0, 20}}}));

// Bytes are merged only inside the areas and the read-list commands; 0x4E, 0x5D and 0x5E come only
// from the read list.
TEST(MasterDownload, MergesAreasAndCommandsOnly)
{
    Rig rig(36);
    Drive(rig, OP_READ_MASTER);
    auto inArea = [](int a) {
        return (a >= 0x416 && a < 0x524) || (a >= 0x18C && a < 0x1AC) || a == 0x01 || a == 0x62 ||
               (a >= 0x76 && a <= 0x77) || (a >= 0x7A && a <= 0xA9) || (a >= 0xAA && a <= 0xAD) ||
               a == 0x4E || a == 0x5D || a == 0x5E;
    };
    int wrong = 0;
    for (int a = 0; a < 0x600; ++a)
        wrong += rig.data->m_image[static_cast<size_t>(a)] != (inArea(a) ? PanelPattern(a) : 0x11);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(rig.data->m_imageModified.load(), 1);
}

TEST(MasterDownload, OneByteReplyStoresAndMovesOn)
{
    Rig rig(36);
    CCommBuff toSend;
    uint8_t step = 13, progress = 0;
    rig.ctx.masterRead.commandIndex = 0;
    CmdReadMaster(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0x1E}), toSend, step, progress);
    // Step 13 selects page 0 before the commands.
    EXPECT_EQ(Of(toSend), (Bytes{0xE5, 0x88, 0x6F, 0x00}));
    CmdReadMaster(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0xE5, 0x88, 0x6F, 0x00}), toSend, step, progress);
    // Jumps to command 4 of the list, a one-byte read of 0x7A.
    rig.ctx.masterRead.commandIndex = 4; // command 5: 0x7A, one byte
    step = 15;
    CmdReadMaster(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0x1E}), toSend, step, progress);
    EXPECT_EQ(Of(toSend), (Bytes{0x43, 0x7A}));
    CmdReadMaster(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0x44, 0x7A, 0x05, 0x3D}), toSend, step, progress);
    // The byte goes to m_readImage first, and the next one-byte command, 0x7B, follows.
    EXPECT_EQ(rig.data->m_readImage[0x07A], 0x05);
    EXPECT_EQ(Of(toSend), (Bytes{0x43, 0x7B}));
}

TEST(MasterDownload, ACallPastTheLastCommandFinishes)
{
    Rig rig(36);
    Drive(rig, OP_READ_MASTER);
    CCommBuff toSend;
    uint8_t step = 16, progress = 0; // left as it was: nobody reset the step
    // The machine has already passed its last command, so it finishes and sends the end frame.
    const TransferResult r = CmdReadMaster(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0x1E}), toSend, step, progress);
    EXPECT_TRUE(r.finish);
    EXPECT_EQ(Of(toSend), kTransferEnd);
}

TEST(MasterUpload, WrongOneByteEchoRepeats)
{
    Rig rig(36);
    rig.data->m_image[0x7A] = 0x05;
    CCommBuff toSend;
    uint8_t step = 15, progress = 0;
    rig.ctx.masterWrite.commandIndex = 4;
    CmdWriteMaster(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0x1E}), toSend, step, progress);
    EXPECT_EQ(Of(toSend), (Bytes{0x84, 0x7A, 0x05}));
    // The echoed data byte 0x04 differs from 0x05, so the same write is repeated.
    CmdWriteMaster(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0x84, 0x7A, 0x04, 0xFE}), toSend, step, progress);
    EXPECT_EQ(Of(toSend), (Bytes{0x84, 0x7A, 0x05}));
    CmdWriteMaster(rig.ctx, *rig.data, rig.model.Snapshot(), Frame({0x84, 0x7A, 0x05, 0xFD}), toSend, step, progress);
    // A matching echo moves on to 0x7B, whose image byte is still the 0x11 fill.
    EXPECT_EQ(Of(toSend), (Bytes{0x84, 0x7B, 0x11}));
}

TEST(MasterUpload, NeverSendsTheInstallerParameters)
{
    Rig rig(36);
    const auto up = Drive(rig, OP_WRITE_MASTER);
    bool onPage0 = false;
    for (const Call& c : up) {
        if (c.sent.size() == 4 && c.sent[0] == 0xE5 && c.sent[1] == 0x88) {
            // Only page-0 writes are checked for the three installer offsets.
            onPage0 = c.sent[3] == 0;
        } else if (onPage0 && (c.sent[0] == 0x84 || c.sent[0] == 0xB7)) {
            EXPECT_FALSE(c.sent[1] == 0x4E || c.sent[1] == 0x5D || c.sent[1] == 0x5E) << Hex(c.sent);
        }
    }
    const auto down = Drive(rig, OP_READ_MASTER);
    const size_t n = down.size();
    // The download reads the three installer bytes as its last commands before the end frame.
    EXPECT_EQ(Hex(down[n - 4].sent), Hex({0x43, 0x4E}));
    EXPECT_EQ(Hex(down[n - 3].sent), Hex({0x43, 0x5D}));
    EXPECT_EQ(Hex(down[n - 2].sent), Hex({0x43, 0x5E}));
}

// ---- Abandoned operations ----

TEST(Transfers, AbandonedDownloadRefreshesOnlyWhenItChangedTheImage)
{
    for (int operation : {OP_READ_INSTALLER, OP_READ_MASTER}) {
        Rig rig(36);
        // Cut off before any region is complete: nothing merged, nothing to refresh.
        Drive(rig, operation, 2);
        // Two calls end before any region is merged, so abandoning reports nothing to refresh.
        EXPECT_FALSE(AbandonTransfer(rig.ctx, operation)) << operation;
        // Cut off after the first region.
        Drive(rig, operation, 70);
        // After 70 calls the first region is merged; a second abandon reports false because the
        // first one cleared the change.
        EXPECT_TRUE(AbandonTransfer(rig.ctx, operation)) << operation;
        EXPECT_FALSE(AbandonTransfer(rig.ctx, operation)) << operation;
    }
    Rig rig(36);
    Drive(rig, OP_WRITE_INSTALLER, 70);
    // Uploads and non-transfer operations never ask for a refresh on abandon.
    EXPECT_FALSE(AbandonTransfer(rig.ctx, OP_WRITE_INSTALLER));
    EXPECT_FALSE(AbandonTransfer(rig.ctx, OP_ARM));
}

} // namespace
