#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "link/wire/CCommBuff.h"

namespace corvane {

class CUploadData;
struct EepromMap;
struct PanelModelData;

// ---- Scattered page-0 parameters of the master transfer ----

// One step of a scattered transfer: the offset within the selected page and
// 1 or 4 bytes.
struct CRwCommand {
    int address = 0;
    int length = 1;
    friend bool operator==(const CRwCommand&, const CRwCommand&) = default;
};

// A command list with the model code it was built for (0: not built yet)
// and its total length, so it is rebuilt only when the model changes.
struct CRwCommandList {
    std::vector<CRwCommand> commands;
    uint8_t cachedModel = 0;
    int cachedLength = 0;
    int builds = 0; // how often it was built (for the tests)
};

// The master's page-0 commands from the map: 20 commands (56 bytes), and 3
// installer parameters more (59 bytes) when withInstallerParameters is set.
// A command whose entry is absent or does not lie in page 0 is left out.
void BuildMasterRwList(std::vector<CRwCommand>& list, const EepromMap& map, bool withInstallerParameters);

// Sum of the lengths of the first n commands (all of them for n < 0).
int GetRwListLength(const std::vector<CRwCommand>& list, int n);

// Brings `list` up to date for `modelCode`: rebuilt when the code differs
// from the one it was built for, or when it was built from an incomplete map.
void RefreshMasterRwList(CRwCommandList& list, const EepromMap& map, uint8_t modelCode,
                         bool withInstallerParameters);

// ---- Regions ----

// A run of image bytes [start, end) on one memory page (the page of start).
// An exact region is part of a record transferred whole and nothing more:
// its reads, like every region's writes, stop at its end.
struct MemoryRegion {
    uint16_t start = 0;
    uint16_t end = 0;
    bool exact = false;

    bool Empty() const { return end <= start; }
    int Size() const { return Empty() ? 0 : end - start; }
    uint8_t Page() const { return static_cast<uint8_t>(start >> 8); }
    uint32_t PageEnd() const { return (static_cast<uint32_t>(Page()) + 1) * 256; }
    friend bool operator==(const MemoryRegion&, const MemoryRegion&) = default;
};

// [start, end) cut at the end of start's page. Empty when a bound is the
// absent address 0xFFFF, lies outside the image, or end <= start.
MemoryRegion RegionOnPage(int start, int end);

// A record [start, end) as exact regions, one per page it lies on, in
// address order: the second is empty unless the record crosses a page end.
// Both are empty when the first bound is absent or outside the image.
std::array<MemoryRegion, 2> RecordRegions(int start, int end);

// The installer regions in transfer order: pages 4, 0, 1 and 3, then entry
// 214 (on page 5, or on page 4 when the user count puts it there, or on
// both: its part on page 4 first). A region the model does not have is empty.
constexpr size_t kInstallerRecordRegion = 4;
std::array<MemoryRegion, 6> InstallerRegions(const EepromMap& map, const PanelModelData& model, bool upload);

// The master's contiguous areas in transfer order: user code records on
// page 4, further user code records on page 5, page-1 records.
std::array<MemoryRegion, 3> MasterAreas(const EepromMap& map, int users);

// ---- The machines ----

// What one machine keeps between calls.
struct TransferMachine {
    uint16_t cursor = 0;
    int commandIndex = 0;
    std::array<MemoryRegion, 6> regions{};
    int recordPart = 0; // which of entry 214's regions the installer is on
    bool planned = false;
    bool imageChanged = false; // this download changed the working image
};

// The transfers' program-wide state: the four machines and the master's
// two command lists (g_MasterReadList, g_MasterWriteList).
struct TransferContext {
    TransferMachine installerRead;
    TransferMachine installerWrite;
    TransferMachine masterRead;
    TransferMachine masterWrite;
    CRwCommandList g_MasterReadList;
    CRwCommandList g_MasterWriteList;
};

// What the worker does after a call, in this order:
//   clearReadEnable: clear the enable of this transfer's read command;
//   setSavedWriteEnable: set the saved enable of this transfer's write
//     command (before FinishTransfer restores the enables from the saved ones);
//   refreshPages: post WM_REFRESH_PAGES (0, 0) to the main window;
//   finish: FinishTransfer (idle, step 1, enables); to-send already holds
//     its closing frame [E6 90 1A 00 00].
// Then, as after every call, post the progress and send the to-send frame.
struct TransferResult {
    bool clearReadEnable = false;
    bool setSavedWriteEnable = false;
    bool refreshPages = false;
    bool finish = false;
};

// The state machines: called once per received panel frame, with the
// session's step (1 at the operation's first call) and the panel model as
// the call began. The regions are fixed at step 1 from that model. Each call sets the
// progress (0 to 100), leaves exactly one frame in toSend and says what the
// worker must do besides sending it.
TransferResult CmdReadInstaller(TransferContext& ctx, CUploadData& data, const PanelModelData& model,
                                const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress);
TransferResult CmdWriteInstaller(TransferContext& ctx, CUploadData& data, const PanelModelData& model,
                                 const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress);
TransferResult CmdReadMaster(TransferContext& ctx, CUploadData& data, const PanelModelData& model,
                             const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress);
TransferResult CmdWriteMaster(TransferContext& ctx, CUploadData& data, const PanelModelData& model,
                              const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress);

// Calls the machine of `operation` (OP_READ_INSTALLER to OP_WRITE_MASTER).
TransferResult RunTransfer(TransferContext& ctx, CUploadData& data, const PanelModelData& model, int operation,
                           const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress);

// The worker drops the running transfer (abort, time-out, end of session).
// True when it was a download that had already changed the working image:
// the worker then posts WM_REFRESH_PAGES, so pages and image agree.
bool AbandonTransfer(TransferContext& ctx, int operation);

} // namespace corvane
