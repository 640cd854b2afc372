#pragma once
#include <cstdint>
#include <functional>

#include "link/wire/CCommBuff.h"

namespace corvane {

class CUploadData;
class PanelModel;

// A local date and time as the panel clock takes it (month 1 to 12, full year).
struct PanelTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
using LocalClock = std::function<PanelTime()>;
// The PC's local time now.
PanelTime SystemLocalTime();

// How one call of an online command ends.
enum class CommandFinish : uint8_t {
    None,     // the command goes on: send the to-send frame
    Command,  // done; the to-send frame holds the closing frame [E3 01]
    Transfer, // done; the to-send frame holds the closing frame [E6 90 1A 00 00]
};

// What the worker does after a call: when messageId is set, post
// WM_SHOW_MESSAGE (messageId, messageParam) to the main window; when finish is
// not None, FinishOperation (the closing frame is already built); then send
// the to-send frame as after every call.
struct CommandResult {
    CommandFinish finish = CommandFinish::None;
    uint32_t messageId = 0;
    int64_t messageParam = 0;
};

// String ids of the online commands.
inline constexpr uint32_t IDS_PGM_TYPE_REFUSED = 5072;
inline constexpr uint32_t IDS_BYPASS_SYSTEM_ARMED = 5074;
inline constexpr uint32_t IDS_BYPASS_PARTITION_A_ARMED = 5075;
inline constexpr uint32_t IDS_BYPASS_PARTITION_B_ARMED = 5076;
inline constexpr uint32_t IDS_BYPASS_BOTH_ARMED = 5077;
inline constexpr uint32_t IDS_BYPASS_NOT_ALLOWED = 5078;
inline constexpr uint32_t IDS_BYPASS_NOT_IN_PARTITION = 5079;
inline constexpr uint32_t IDS_PANEL_ALREADY_DISARMED = 5080; // + 1 partition A, + 2 partition B
inline constexpr uint32_t IDS_PANEL_ALREADY_ARMED = 5083;
inline constexpr uint32_t IDS_PANEL_IN_EXIT_TIME = 5086;
inline constexpr uint32_t IDS_PANEL_NOT_AUTOARMING = 5089;
inline constexpr uint32_t IDS_COMMAND_NOT_AVAILABLE = 5060;
inline constexpr uint32_t IDS_ZONE_ALREADY_BYPASSED = 5061;
inline constexpr uint32_t IDS_ZONE_ALREADY_ENABLED = 5062;
inline constexpr uint32_t IDS_CLOCK_PANEL_BUSY = 5063;

// How many times the clock command finds the panel busy, or its final bits
// not taken, before it gives up.
constexpr int kClockWaitLimit = 10;

// The online commands' argument and what they keep from one call to the next.
// The program keeps one (ProgramContext::onlineCommands); the worker copies the
// argument in when it announces an operation (BeginOnlineCommand), tests set
// it directly.
struct OnlineCommandContext {
    // Partition 1 (A) or 2 (B) for arming and disarming, 0-based zone for the
    // bypass, 0-based PGM row for the PGM; unused by the clock and the chime.
    int g_CommandArg = 0;
    LocalClock clock = SystemLocalTime;
    int clockWaitLimit = kClockWaitLimit;

    // Kept between calls.
    uint8_t armToggle = 0;
    uint8_t disarmToggle = 0;
    uint8_t clockToggle = 0;
    uint8_t chimeOperation = 0;
    uint8_t chimeMask = 0;
    uint8_t zonePartitions = 0; // 0x80 A, 0x40 B (partitioned panels)
    uint8_t bypassMaskA = 0;
    uint8_t bypassMaskB = 0;
    int clockBusyChecks = 0;
    int clockSetTries = 0;
    PanelTime timeRecord;
};

// Result of handing an online command to the session.
enum class OnlineSetResult {
    Accepted,    // taken up by the idle, online session
    Dropped,     // another operation runs; nothing changed
    BadArgument, // not an online command, or an argument it cannot take
    Offline,     // no panel session is online: refused, never kept for a later one
};

// Checks whether the command `code` can take `argument` on the panel that
// `model` describes (the clock and the chime take any).
bool IsValidCommandArgument(int code, int argument, const PanelModel& model);

// The document's way to start an online command: the argument is checked and
// stored together with its code, under the session's operation lock, and only
// when the session takes the code. Only an online, idle session takes one
// (sessionOnline: the program's g_Online); a command is never queued for the
// next login.
OnlineSetResult SetOnlineOperation(CUploadData& data, int code, int argument, const PanelModel& model,
                                   bool sessionOnline);

// The worker, announcing an online operation: takes the argument stored with
// its code into ctx.g_CommandArg and forgets what the last command kept.
void BeginOnlineCommand(OnlineCommandContext& ctx, const CUploadData& data);

// The state machines. Each is called once per received panel frame with the
// session's step (1 at the command's first frame). It writes the progress,
// leaves the next frame in toSend and says how the call ends.
CommandResult CmdArm(OnlineCommandContext& ctx, const CUploadData& data, int operation, const CCommBuff& received,
                     CCommBuff& toSend, uint8_t& step, uint8_t& progress);
CommandResult CmdDisarm(OnlineCommandContext& ctx, const CUploadData& data, const CCommBuff& received,
                        CCommBuff& toSend, uint8_t& step, uint8_t& progress);
CommandResult CmdChime(OnlineCommandContext& ctx, const CUploadData& data, const CCommBuff& received,
                       CCommBuff& toSend, uint8_t& step, uint8_t& progress);
CommandResult CmdPgm(OnlineCommandContext& ctx, const CUploadData& data, const PanelModel& model,
                     const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress);
CommandResult CmdSetDateTime(OnlineCommandContext& ctx, const CUploadData& data, const CCommBuff& received,
                             CCommBuff& toSend, uint8_t& step, uint8_t& progress);
CommandResult CmdBypass(OnlineCommandContext& ctx, const CUploadData& data, const PanelModel& model, int operation,
                        const CCommBuff& received, CCommBuff& toSend, uint8_t& step, uint8_t& progress);

// Calls the machine of `operation` (OP_ARM to OP_PGM).
CommandResult RunOnlineCommand(OnlineCommandContext& ctx, const CUploadData& data, const PanelModel& model,
                               int operation, const CCommBuff& received, CCommBuff& toSend, uint8_t& step,
                               uint8_t& progress);

// The closing frames of a command and of a transfer.
void BuildFinishCommandFrame(CCommBuff& toSend);
void BuildFinishTransferFrame(CCommBuff& toSend);

} // namespace corvane
