/*
 * Runs the installer and master programming transfers as step machines that handle one panel frame
 * per call. Each call checks the reply to the last request, advances the step and leaves the next
 * request in toSend. At the first step the regions are planned from the EEPROM map and the panel's
 * user count, and the TransferMachine keeps them until finish or abandonment. Reads land in the
 * read image and are merged into the working image region by region, which sets imageChanged when
 * bytes differ. A reply that does not match sends the same request again.
 */
#include "link/operations/ProgrammingTransfers.h"

#include <algorithm>
#include <span>
#include <utility>

#include "link/session/CUploadData.h"
#include "link/wire/FrameBuilders.h"
#include "link/operations/OnlineCommands.h"
#include "model/PanelModel.h"
#include "model/UserRecords.h"

namespace corvane {

namespace {

// A download ends after step 22; an upload adds steps 23 and 24 for the end-of-upload frame.
constexpr int kInstallerDownloadSteps = 22;
constexpr int kInstallerUploadSteps = 24;
constexpr size_t kInstallerRegionCount = 5; // entry 214's one or two regions count once
constexpr int kMasterAreaCount = 3;
constexpr int kMasterListSteps = 13; // page select 0, then the command list
constexpr size_t kUploadEndLocation = 52; // RAM location byte of the end-of-upload frame
constexpr int kMasterUsersOnPage4 = 39;   // user code records that fit page 4 behind 0x416

// Frames carry only the offset within the page chosen by the last page select, e.g. 0x416 gives
// 0x16.
uint8_t Low(uint32_t address) { return static_cast<uint8_t>(address & 0xFF); }

// ---- Frames ----

void BuildPageSelect(CCommBuff& f, uint8_t page) { make_packet(f, 4, 0xE5, 0x88, 0x6F, page); }

bool IsPageSelectEcho(const CCommBuff& rx, uint8_t page)
{
    // The length is checked first so MatchFrameBytes never compares past a short frame.
    return rx.length >= 4 && MatchFrameBytes(4, rx.bytes, 0xE5, 0x88, 0x6F, page);
}

void BuildRead(CCommBuff& f, uint8_t offset, int length)
{
    // A 4-byte read is asked with 0x73 and any other with 0x43; their replies answer with 0x77 and
    // 0x44.
    if (length == 4)
        make_packet(f, 2, 0x73, offset);
    else
        make_packet(f, 2, 0x43, offset);
}

// The data bytes of the reply to a read of `length` bytes at `offset`;
// empty when the frame is not that reply. Only command and offset count.
std::span<const uint8_t> ReadReply(const CCommBuff& rx, uint8_t offset, int length)
{
    const uint8_t command = length == 4 ? 0x77 : 0x44;
    // The reply needs the two header bytes plus `length` data bytes; an empty span tells the
    // caller it did not match.
    if (rx.length < 2 + length || !MatchFrameBytes(2, rx.bytes, command, offset))
        return {};
    return {rx.bytes + 2, static_cast<size_t>(length)};
}

void BuildWrite(CCommBuff& f, uint8_t offset, std::span<const uint8_t> d)
{
    // Only 4-byte and 1-byte writes exist; any other size leaves f empty, which no echo matches.
    if (d.size() == 4)
        make_packet(f, 6, 0xB7, offset, d[0], d[1], d[2], d[3]);
    else if (d.size() == 1)
        make_packet(f, 3, 0x84, offset, d[0]);
    else
        f.Clear();
}

// An echo matches when it repeats every byte of the request.
bool IsExactEcho(const CCommBuff& rx, const CCommBuff& request)
{
    // rx may be longer than the request; only the request's bytes are compared, and an empty
    // request never matches.
    return !request.Empty() && rx.length >= request.length &&
           std::equal(request.bytes, request.bytes + request.length, rx.bytes);
}

bool IsWriteEcho(const CCommBuff& rx, uint8_t offset, std::span<const uint8_t> d)
{
    CCommBuff expected;
    BuildWrite(expected, offset, d);
    return IsExactEcho(rx, expected);
}

// ---- Images ----

// Copies differing bytes into the working image; returns how many changed.
int CopyIntoWorkingImage(CUploadData& data, uint16_t address, std::span<const uint8_t> from)
{
    auto to = ImageBytes(data.m_image, address, from.size());
    // When the image cannot give the whole range, nothing is copied and nothing counts as changed.
    if (to.size() != from.size())
        return 0;
    int changed = 0;
    for (size_t i = 0; i < to.size(); ++i) {
        if (to[i] != from[i]) {
            to[i] = from[i];
            ++changed;
        }
    }
    // The modified flag is raised only when at least one byte really changed.
    if (changed > 0)
        data.m_imageModified = 1;
    return changed;
}

// Merges [address, address + length) of the read image into the working image.
bool MergeRange(CUploadData& data, uint16_t address, size_t length)
{
    auto from = ImageBytes(std::as_const(data.m_readImage), address, length);
    // True only when some byte of the range differed and was copied.
    return !from.empty() && CopyIntoWorkingImage(data, address, from) > 0;
}

void Stage(CUploadData& data, const MemoryRegion& r)
{
    // Copies the region from the working image into the staging image, so an upload writes the
    // bytes as they were at its page echo.
    auto from = ImageBytes(std::as_const(data.m_image), r.start, static_cast<size_t>(r.Size()));
    auto to = ImageBytes(data.m_writeImage, r.start, static_cast<size_t>(r.Size()));
    if (!from.empty() && to.size() == from.size())
        std::copy(from.begin(), from.end(), to.begin());
}

// ---- One region, four bytes (or, at the tail of an upload or of an exact region, one byte) per frame ----

// Bytes the frame at the cursor covers: four, but writes (and the reads of
// an exact region) take one while fewer than four remain, so nothing outside
// the region is written (or read).
int FrameLength(bool upload, const MemoryRegion& r, uint16_t cursor)
{
    // Example: end 0x1F3, cursor 0x1F0 leaves 3 bytes, so writes and exact reads take 1 byte; a
    // plain download still reads 4 bytes.
    return (upload || r.exact) && r.end - cursor < 4 ? 1 : 4;
}

// Builds the request at the cursor. False when there is nothing to send
// (the region is done).
bool BuildRegionRequest(bool upload, const MemoryImage& source, const MemoryRegion& r, uint16_t cursor,
                        CCommBuff& f)
{
    // A cursor at or past the end means the region is done.
    if (cursor >= r.end)
        return false;
    const int length = FrameLength(upload, r, cursor);
    if (!upload) {
        BuildRead(f, Low(cursor), length);
        return true;
    }
    auto d = ImageBytes(source, cursor, static_cast<size_t>(length));
    if (d.empty())
        return false;
    BuildWrite(f, Low(cursor), d);
    return true;
}

// Takes the reply to the request at the cursor: a download stores what
// was read (only what lies on the region's page); both advance the cursor.
// False when the reply does not match (the request goes out again).
bool TakeRegionReply(bool upload, CUploadData& data, const MemoryImage& source, const MemoryRegion& r,
                     uint16_t& cursor, const CCommBuff& rx)
{
    const int length = FrameLength(upload, r, cursor);
    if (upload) {
        auto d = ImageBytes(source, cursor, static_cast<size_t>(length));
        if (d.empty() || !IsWriteEcho(rx, Low(cursor), d))
            return false;
    } else {
        auto d = ReadReply(rx, Low(cursor), length);
        if (d.empty())
            return false;
        // A 4-byte read may run past the page; e.g. cursor 0x1FE with page end 0x200 keeps only 2
        // bytes. Bytes beyond r.end but on the page still land in the read image, though
        // MergeRange later takes only the region.
        const size_t keep = std::min<size_t>(d.size(), r.PageEnd() - cursor);
        auto to = ImageBytes(data.m_readImage, cursor, keep);
        std::copy(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(to.size()), to.begin());
    }
    // The cursor moves by the frame length even when fewer bytes were kept.
    cursor = static_cast<uint16_t>(cursor + length);
    return true;
}

// ---- Planning ----

// At an operation's first step: entry 214 moves to the user count the
// panel reported, and the regions are fixed for the whole operation.
void PlanInstaller(TransferMachine& m, CUploadData& data, const PanelModelData& model, bool upload)
{
    // Entry 214 is moved first because InstallerRegions reads its address.
    FitMapToUserCount(data.m_eepromMap, model.m_nUsers);
    // The regions stay fixed while planned is true; finish and AbandonTransfer clear it so the
    // next run plans again.
    m.regions = InstallerRegions(data.m_eepromMap, model, upload);
    m.recordPart = 0;
    m.planned = true;
}

void PlanMaster(TransferMachine& m, CUploadData& data, const PanelModelData& model)
{
    FitMapToUserCount(data.m_eepromMap, model.m_nUsers);
    const auto areas = MasterAreas(data.m_eepromMap, model.m_nUsers);
    m.regions = {};
    std::copy(areas.begin(), areas.end(), m.regions.begin());
    m.planned = true;
}

// ---- Installer machines ----
//
// Step numbers: page 4 is steps 1 to 6 (select, echo, first frame at
// ee_account1 and its reply, then the region); region k from 1 on is steps
// 4k+3 (select), 4k+4 (echo), 4k+5 (request), 4k+6 (reply). Entry 214 runs
// steps 19 to 22 once for each page it lies on. The upload ends with steps
// 23 and 24.

int InstallerRegionOfStep(int step) { return (step - 3) / 4; }

int InstallerUploadProgress(const TransferMachine& m, int step)
{
    // The percent at which each region's run starts; a region then adds up to 8 points.
    static constexpr int kBase[kInstallerRegionCount] = {15, 30, 46, 61, 76};
    // Steps where step % 4 is 1 or 2 are a region's request and reply.
    if (step >= 5 && step <= 22 && (step % 4 == 1 || step % 4 == 2)) {
        const auto k = static_cast<size_t>((step - 5) / 4);
        const MemoryRegion& r = m.regions[k];
        // Entry 214 counts as one run, across both its pages.
        const int size = r.Size() + (k == kInstallerRecordRegion ? m.regions[k + 1].Size() : 0);
        // Example: a 64-byte region gives 16 frames; after 8 frames the value is base + 8 * 8 /
        // 16, that is base + 4.
        const int quarters = size / 4;
        if (quarters == 0)
            return kBase[k];
        const int done = (static_cast<int>(m.cursor) - r.start) / 4;
        return std::clamp(kBase[k] + done * 8 / quarters, 0, 100);
    }
    // Other steps are linear, e.g. step 23 gives 23 * 100 / 24 = 95.
    return step * 100 / kInstallerUploadSteps;
}

TransferResult RunInstaller(bool upload, TransferMachine& m, CUploadData& data, const PanelModelData& model,
                            const CCommBuff& rx, CCommBuff& toSend, uint8_t& step, uint8_t& progress)
{
    const int lastStep = upload ? kInstallerUploadSteps : kInstallerDownloadSteps;
    // An out-of-range step starts the transfer over at 1.
    if (step < 1 || step > lastStep)
        step = 1;
    // A plan is also made when a mid-run call finds none; imageChanged resets only at a true
    // start.
    if (step == 1 || !m.planned) {
        PlanInstaller(m, data, model, upload);
        if (step == 1)
            m.imageChanged = false;
    }
    // A download is linear, e.g. step 11 of 22 gives 50.
    progress = static_cast<uint8_t>(upload ? InstallerUploadProgress(m, step) : step * 100 / lastStep);

    TransferResult result;
    const MemoryRegion& page4 = m.regions[0];
    const uint16_t firstAddress = ee_account1.address;
    // Resets the machine so the next run plans anew, then leaves the end-of-transfer frame in
    // toSend.
    auto finish = [&](bool setSavedWrite) {
        result.refreshPages = true;
        result.setSavedWriteEnable = setSavedWrite;
        result.finish = true;
        m.planned = false;
        m.imageChanged = false; // the refresh goes out with the finish
        m.recordPart = 0;
        BuildFinishTransferFrame(toSend);
        return result;
    };
    // Where a region's frames come from on an upload: page 4 straight from
    // the working image, the others from the staging image.
    auto source = [&](int k) -> const MemoryImage& { return k == 0 ? data.m_image : data.m_writeImage; };

    // Steps that only check a reply continue to the next step within the same call; every return
    // leaves exactly one frame in toSend.
    for (;;) {
        switch (step) {
        case 1:
            if (!upload)
                result.clearReadEnable = true;
            BuildPageSelect(toSend, page4.Page());
            step = 2;
            return result;
        case 2:
            // A wrong echo goes back to step 1, which sends the page select again in this same
            // call.
            step = IsPageSelectEcho(rx, page4.Page()) ? 3 : 1;
            continue;
        case 3:
            // The first frame always moves four bytes at ee_account1, from and into the working
            // image.
            if (upload) {
                auto d = ImageBytes(std::as_const(data.m_image), firstAddress, 4);
                BuildWrite(toSend, Low(firstAddress), d);
            } else {
                BuildRead(toSend, Low(firstAddress), 4);
            }
            step = 4;
            return result;
        case 4:
            if (upload) {
                auto d = ImageBytes(std::as_const(data.m_image), firstAddress, 4);
                if (!IsWriteEcho(rx, Low(firstAddress), d)) {
                    step = 3;
                    continue;
                }
            } else {
                auto d = ReadReply(rx, Low(firstAddress), 4);
                if (d.empty()) {
                    step = 3;
                    continue;
                }
                // On a download these four bytes are merged at once rather than at region end.
                if (CopyIntoWorkingImage(data, firstAddress, d) > 0)
                    m.imageChanged = true;
            }
            // Page 4 then runs as region 0 from steps 5 and 6; its page is already selected, so it
            // has no select step.
            m.cursor = page4.start;
            step = 5;
            continue;
        case 23:
            // Without a known RAM location, the end frame is skipped and the transfer finishes
            // with setSavedWrite false.
            if (data.m_ramLocations[kUploadEndLocation] == kAbsentRamLocation)
                return finish(false); // no place to send the end to; nothing more to do
            make_packet(toSend, 4, 0xE5, 0xB8, data.m_ramLocations[kUploadEndLocation], 0x28);
            step = 24;
            return result;
        case 24: {
            CCommBuff end;
            make_packet(end, 4, 0xE5, 0xB8, data.m_ramLocations[kUploadEndLocation], 0x28);
            // Only a full echo of the end frame finishes; anything else sends it again at step 23.
            if (!IsExactEcho(rx, end)) {
                step = 23;
                continue;
            }
            return finish(false);
        }
        default:
            break;
        }

        // Steps 5 to 22: the regions.
        const auto k = static_cast<size_t>(InstallerRegionOfStep(step));
        const bool record = k == kInstallerRecordRegion;
        // While recordPart is 1, entry 214 uses the next slot, its part on the following page.
        const MemoryRegion& r = m.regions[record ? k + (m.recordPart == 1 ? 1 : 0) : k];
        // After this region: entry 214's part on the next page, the next
        // region, or the end (0).
        auto stepAfter = [&]() -> int {
            // The first part of entry 214, with a second part, returns to the same select step (19
            // for k = 4) with recordPart 1, so steps 19 to 22 run again.
            if (record && m.recordPart == 0 && !m.regions[k + 1].Empty()) {
                m.recordPart = 1;
                return static_cast<int>(4 * k + 3);
            }
            m.recordPart = 0;
            // After the last region an upload goes to step 23; a download gets 0, which means
            // finish.
            return k + 1 < kInstallerRegionCount ? static_cast<int>(4 * (k + 1) + 3) : (upload ? 23 : 0);
        };
        switch (step % 4) {
        case 3: // page select
            // An empty region sends no frame and moves straight on.
            if (r.Empty()) {
                const int next = stepAfter();
                if (next == 0)
                    return finish(true);
                step = static_cast<uint8_t>(next);
                continue;
            }
            BuildPageSelect(toSend, r.Page());
            ++step;
            return result;
        case 0: // its echo
            // Steps back so the page select goes out again.
            if (!IsPageSelectEcho(rx, r.Page())) {
                --step;
                continue;
            }
            if (upload)
                Stage(data, r);
            m.cursor = r.start;
            ++step;
            continue;
        case 1: // request at the cursor
            // The step moves first; when nothing can be sent, the cursor jumps to the end and the
            // reply step moves on at once.
            ++step;
            if (BuildRegionRequest(upload, source(k), r, m.cursor, toSend))
                return result;
            m.cursor = r.end; // nothing left to send: the region is done
            continue;
        case 2: // its reply
            // A reply that does not match sends the same request again, with the cursor unchanged.
            if (m.cursor < r.end && !TakeRegionReply(upload, data, source(k), r, m.cursor, rx)) {
                --step;
                continue;
            }
            // Bytes remain, so the next request is built at the new cursor.
            if (m.cursor < r.end) {
                --step;
                continue;
            }
            // A finished download region is merged in one go.
            if (!upload && MergeRange(data, r.start, static_cast<size_t>(r.Size())))
                m.imageChanged = true;
            const int next = stepAfter();
            if (next == 0)
                return finish(true);
            step = static_cast<uint8_t>(next);
            continue;
        }
    }
}

// ---- Master machines ----
//
// Step numbers: area k is steps 4k+1 (select), 4k+2 (echo), 4k+3 (request),
// 4k+4 (reply); the page-0 command list is steps 13 to 16.

int MasterProgress(const TransferMachine& m, const CRwCommandList& list, int step)
{
    const auto& a = m.regions;
    const int s0 = a[0].Size(), s1 = a[1].Size(), s2 = a[2].Size();
    // Example: areas of 100, 0 and 50 bytes and a 40-byte list give a total of 208; at step 9,
    // done is 100, so progress is (9 + 100) * 100 / 208 = 52.
    const int total = (list.cachedLength + s0 + s1 + s2 + 18) % 65536;
    int done = 0;
    if (step == 3 || step == 4)
        done = m.cursor - a[0].start;
    else if (step >= 5)
        done = s0;
    if (step == 7 || step == 8)
        done += m.cursor - a[1].start;
    else if (step >= 9)
        done += s1;
    if (step == 11 || step == 12)
        done += m.cursor - a[2].start;
    else if (step >= 13)
        done += s2;
    // List bytes count only the entries already finished.
    if (step >= 15)
        done += GetRwListLength(list.commands, m.commandIndex);
    if (total == 0)
        return 0;
    return std::clamp(((step + done) % 65536) * 100 / total, 0, 100);
}

TransferResult RunMaster(bool upload, TransferMachine& m, CRwCommandList& list, CUploadData& data,
                         const PanelModelData& model, const CCommBuff& rx, CCommBuff& toSend, uint8_t& step,
                         uint8_t& progress)
{
    // Called every time, but the list is rebuilt only when RefreshMasterRwList finds it stale.
    RefreshMasterRwList(list, data.m_eepromMap, model.m_code, !upload);
    if (step < 1 || step > 16)
        step = 1;
    if (step == 1 || !m.planned) {
        PlanMaster(m, data, model);
        if (step == 1)
            m.imageChanged = false;
    }
    // An index equal to the size is allowed; it means every entry is done.
    if (m.commandIndex < 0 || static_cast<size_t>(m.commandIndex) > list.commands.size())
        m.commandIndex = 0;
    progress = static_cast<uint8_t>(MasterProgress(m, list, step));

    TransferResult result;
    const std::vector<CRwCommand>& commands = list.commands;
    auto finish = [&] {
        // List entries are merged only at finish, all together.
        if (!upload) {
            for (const CRwCommand& c : commands)
                if (MergeRange(data, static_cast<uint16_t>(c.address), static_cast<size_t>(c.length)))
                    m.imageChanged = true;
        }
        result.refreshPages = true;
        // A download finish sets the saved write enable; an upload finish does not.
        result.setSavedWriteEnable = !upload;
        result.finish = true;
        m.planned = false;
        m.imageChanged = false; // the refresh goes out with the finish
        BuildFinishTransferFrame(toSend);
        return result;
    };
    if (step == 1 && !upload)
        result.clearReadEnable = true;

    for (;;) {
        // Steps 15 and 16 with no entry left finish at once.
        if (step >= 15 && static_cast<size_t>(m.commandIndex) >= commands.size())
            return finish(); // no command left (or none at all)
        if (step >= kMasterListSteps) {
            switch (step) {
            case 13:
                // An empty list finishes without a page select.
                if (commands.empty())
                    return finish();
                // Every list entry lies on page 0, since BuildMasterRwList drops addresses past
                // 0x100.
                BuildPageSelect(toSend, 0);
                step = 14;
                return result;
            case 14:
                if (!IsPageSelectEcho(rx, 0)) {
                    step = 13;
                    continue;
                }
                m.commandIndex = 0;
                step = 15;
                continue;
            case 15: {
                const CRwCommand& c = commands[static_cast<size_t>(m.commandIndex)];
                // Entries are 1 or 4 bytes long, the only sizes BuildWrite builds.
                if (upload)
                    BuildWrite(toSend, Low(c.address),
                               ImageBytes(std::as_const(data.m_image), static_cast<uint16_t>(c.address),
                                          static_cast<size_t>(c.length)));
                else
                    BuildRead(toSend, Low(c.address), c.length);
                step = 16;
                return result;
            }
            default: { // 16
                const CRwCommand& c = commands[static_cast<size_t>(m.commandIndex)];
                const auto address = static_cast<uint16_t>(c.address);
                const auto length = static_cast<size_t>(c.length);
                bool matched;
                if (upload) {
                    matched = IsWriteEcho(rx, Low(address), ImageBytes(std::as_const(data.m_image), address, length));
                } else {
                    auto d = ReadReply(rx, Low(address), c.length);
                    auto to = ImageBytes(data.m_readImage, address, length);
                    // The read image takes the reply only when it gives exactly the entry's
                    // length.
                    matched = !d.empty() && to.size() == d.size();
                    if (matched)
                        std::copy(d.begin(), d.end(), to.begin());
                }
                // Back to 15 either to resend this entry or, after the index moves, to send the
                // next one.
                step = 15;
                if (!matched)
                    continue;
                if (static_cast<size_t>(++m.commandIndex) < commands.size())
                    continue;
                return finish();
            }
            }
        }

        // Example: step 6 gives k = 1 and step % 4 = 2, the echo for area 1; next is 9.
        const int k = (step - 1) / 4;
        const MemoryRegion& r = m.regions[static_cast<size_t>(k)];
        const auto next = static_cast<uint8_t>(4 * (k + 1) + 1);
        switch (step % 4) {
        case 1: // page select
            if (r.Empty()) {
                step = next;
                continue;
            }
            BuildPageSelect(toSend, r.Page());
            ++step;
            return result;
        case 2: // its echo
            if (!IsPageSelectEcho(rx, r.Page())) {
                --step;
                continue;
            }
            m.cursor = r.start;
            ++step;
            continue;
        case 3: // request at the cursor
            ++step;
            // Master transfers write from the working image in both directions; they have no
            // staging step.
            if (BuildRegionRequest(upload, data.m_image, r, m.cursor, toSend))
                return result;
            m.cursor = r.end;
            continue;
        case 0: // its reply
            if (m.cursor < r.end && !TakeRegionReply(upload, data, data.m_image, r, m.cursor, rx)) {
                --step;
                continue;
            }
            if (m.cursor < r.end) {
                --step;
                continue;
            }
            if (!upload && MergeRange(data, r.start, static_cast<size_t>(r.Size())))
                m.imageChanged = true;
            step = next;
            continue;
        }
    }
}

} // namespace

// ---- Command lists ----

void BuildMasterRwList(std::vector<CRwCommand>& list, const EepromMap& map, bool withInstallerParameters)
{
    // An entry number, an offset after that entry's address, and a length.
    struct Source {
        int entry;
        int next; // byte after the entry's address
        int length;
    };
    static constexpr Source kMaster[] = {
        {67, 0, 1}, {34, 0, 1}, {70, 0, 1}, {70, 1, 1}, {68, 0, 1}, {68, 1, 1},
        {54, 0, 4}, {141, 0, 4}, {56, 0, 4},
        {148, 0, 4}, {149, 0, 4}, {150, 0, 4}, {151, 0, 4},
        {152, 0, 4}, {153, 0, 4}, {154, 0, 4}, {155, 0, 4},
        {64, 0, 1}, {64, 1, 1}, {60, 0, 4},
    };
    static constexpr Source kInstaller[] = {{28, 0, 1}, {30, 0, 1}, {31, 0, 1}};

    list.clear();
    auto add = [&](const Source& s) {
        // Absent entries are skipped, so the list can be shorter than 20 or 23.
        if (!map.IsPresent(s.entry))
            return;
        const int address = map.Entry(s.entry).address + s.next;
        // Example: address 0xFE with length 4 reaches 0x102, so the entry is dropped.
        if (address + s.length > 0x100) // page 0 only
            return;
        list.push_back({address, s.length});
    };
    for (const Source& s : kMaster)
        add(s);
    if (withInstallerParameters)
        for (const Source& s : kInstaller)
            add(s);
}

int GetRwListLength(const std::vector<CRwCommand>& list, int n)
{
    // A negative n sums the whole list, and a larger n is cut to the size; e.g. lengths {1, 1, 4}
    // with n = 2 give 2.
    const size_t count = n < 0 ? list.size() : std::min(list.size(), static_cast<size_t>(n));
    int total = 0;
    for (size_t i = 0; i < count; ++i)
        total += list[i].length;
    return total;
}

void RefreshMasterRwList(CRwCommandList& list, const EepromMap& map, uint8_t modelCode, bool withInstallerParameters)
{
    // 20 and 23 are the entry counts of kMaster and of kMaster plus kInstaller. A list cut short
    // by absent entries is rebuilt on every call; builds counts the rebuilds.
    const size_t complete = withInstallerParameters ? 23 : 20;
    if (list.cachedModel == modelCode && list.commands.size() == complete)
        return;
    BuildMasterRwList(list.commands, map, withInstallerParameters);
    list.cachedModel = modelCode;
    list.cachedLength = GetRwListLength(list.commands, -1);
    ++list.builds;
}

// ---- Regions ----

MemoryRegion RegionOnPage(int start, int end)
{
    // The last page is never a transfer page: its end would not fit a cursor.
    if (start < 0 || start >= 0xFF00 || end <= start)
        return {};
    // Example: start 0x1F0 and end 0x220 give [0x1F0, 0x200), cut at the page end.
    const int pageEnd = (start / 256 + 1) * 256;
    end = std::min(end, pageEnd);
    return {static_cast<uint16_t>(start), static_cast<uint16_t>(end)};
}

std::array<MemoryRegion, 2> RecordRegions(int start, int end)
{
    std::array<MemoryRegion, 2> r{};
    r[0] = RegionOnPage(start, end);
    if (r[0].Empty())
        return {};
    r[0].exact = true;
    // Example: 0x4F8 to 0x508 splits into [0x4F8, 0x500) and [0x500, 0x508); both parts are exact,
    // so tail bytes go one at a time.
    if (r[0].end < end) { // the rest lies on the next page (records are shorter than a page)
        r[1] = RegionOnPage(r[0].end, end);
        r[1].exact = !r[1].Empty();
    }
    return r;
}

std::array<MemoryRegion, 6> InstallerRegions(const EepromMap& map, const PanelModelData& model, bool upload)
{
    // An absent entry gives -1, which makes the region that depends on it empty.
    auto address = [&](int entry) { return map.IsPresent(entry) ? int{map.Entry(entry).address} : -1; };
    const int e0 = address(0), e195 = address(195), e80 = address(80), e214 = address(214);
    const int zones = std::clamp(model.m_nZones, 0, kMaxZones);

    std::array<MemoryRegion, 6> r{};
    // A download begins page 4 at ee_account1, after the first frame; an upload begins at the page
    // base.
    r[0] = RegionOnPage(upload ? ee_page4_base.address : ee_account1.address, ee_page4_end.address);
    // An upload starts at entry 0's address, and a -1 there gives an empty region; a download
    // starts at 0x000.
    r[1] = e195 < 0 ? MemoryRegion{} : RegionOnPage(upload ? e0 : 0x000, e195);
    r[2] = e80 < 0 ? MemoryRegion{} : RegionOnPage(0x100, e80);
    // 16 bytes per zone from 0x300, with the zone count clamped to 0 to kMaxZones and cut at the
    // page end.
    r[3] = RegionOnPage(0x300, 0x300 + 16 * zones);
    // Entry 214 is skipped only on an upload to the Verkast edition.
    const bool page5 = e214 >= 0 && !(upload && model.IsVerkastEdition());
    if (page5) {
        const auto record = RecordRegions(e214, e214 + 16);
        r[kInstallerRecordRegion] = record[0];
        r[kInstallerRecordRegion + 1] = record[1];
    }
    return r;
}

std::array<MemoryRegion, 3> MasterAreas(const EepromMap& map, int users)
{
    const int a = ee_user_codes.address;
    // Example: 10 users give 9 records on page 4 and none at 0x500; 45 users give 39 records there
    // and 5 records from 0x500.
    const int u = std::clamp(users, 1, kMaxUsers);
    const int g = a + kUserRecordSize * std::min(u - 1, kMasterUsersOnPage4);
    const int p = u > 40 ? kUserRecordSize * (u - 40) : 0;
    std::array<MemoryRegion, 3> r{};
    r[0] = RegionOnPage(a, g);
    r[1] = RegionOnPage(0x500, 0x500 + p);
    // Area 2 exists only when both entries 74 and 78 exist; it runs from 74's address up to 78's.
    if (map.IsPresent(74) && map.IsPresent(78))
        r[2] = RegionOnPage(map.Entry(74).address, map.Entry(78).address);
    return r;
}

// ---- Machines ----

TransferResult CmdReadInstaller(TransferContext& ctx, CUploadData& data, const PanelModelData& model,
                                const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress)
{
    // Each direction has its own machine, so a read plan and a write plan never share state.
    return RunInstaller(false, ctx.installerRead, data, model, received, toSend, step, progress);
}

TransferResult CmdWriteInstaller(TransferContext& ctx, CUploadData& data, const PanelModelData& model,
                                 const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress)
{
    return RunInstaller(true, ctx.installerWrite, data, model, received, toSend, step, progress);
}

TransferResult CmdReadMaster(TransferContext& ctx, CUploadData& data, const PanelModelData& model,
                             const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress)
{
    return RunMaster(false, ctx.masterRead, ctx.g_MasterReadList, data, model, received, toSend, step, progress);
}

TransferResult CmdWriteMaster(TransferContext& ctx, CUploadData& data, const PanelModelData& model,
                              const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress)
{
    return RunMaster(true, ctx.masterWrite, ctx.g_MasterWriteList, data, model, received, toSend, step, progress);
}

TransferResult RunTransfer(TransferContext& ctx, CUploadData& data, const PanelModelData& model, int operation,
                           const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress)
{
    switch (operation) {
    case OP_READ_INSTALLER: return CmdReadInstaller(ctx, data, model, received, toSend, step, progress);
    case OP_WRITE_INSTALLER: return CmdWriteInstaller(ctx, data, model, received, toSend, step, progress);
    case OP_READ_MASTER: return CmdReadMaster(ctx, data, model, received, toSend, step, progress);
    case OP_WRITE_MASTER: return CmdWriteMaster(ctx, data, model, received, toSend, step, progress);
    // Any other code gets a default result and leaves toSend untouched.
    default: return {};
    }
}

bool AbandonTransfer(TransferContext& ctx, int operation)
{
    TransferMachine* m = nullptr;
    switch (operation) {
    case OP_READ_INSTALLER: m = &ctx.installerRead; break;
    case OP_WRITE_INSTALLER: m = &ctx.installerWrite; break;
    case OP_READ_MASTER: m = &ctx.masterRead; break;
    case OP_WRITE_MASTER: m = &ctx.masterWrite; break;
    default: return false;
    }
    // Returns whether downloaded bytes changed the working image since the last finish, so the
    // caller can refresh. Clearing planned makes the next start plan again.
    const bool refresh = m->imageChanged;
    m->imageChanged = false;
    m->planned = false;
    return refresh;
}

} // namespace corvane
