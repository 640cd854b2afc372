/*
 * Runs the online panel commands (arming, auto-arm cancel, disarming, clock setting, a status-bit
 * toggle, zone bypass and PGM switching) as step machines called once per received frame. Odd
 * steps build a request into toSend and return; even steps check the reply against the request and
 * either advance within the same call or fall back to resend. RAM addresses and bit numbers come
 * from the session's location table through RamTable, and a missing one ends the command as not
 * available. State that must survive between calls lives in OnlineCommandContext, which
 * BeginOnlineCommand resets when a command starts.
 */
#include "link/operations/OnlineCommands.h"

#include <ctime>
#include <initializer_list>
#include <utility>

#include "link/session/CUploadData.h"
#include "link/wire/FrameBuilders.h"
#include "model/PanelModel.h"

namespace corvane {

namespace {

// Positions in the RAM location table.
enum RamIndex : int {
    R_CLOCK_BUSY = 1,     // two bytes the clock setting waits to see clear
    R_CLOCK_DONE = 3,     // byte written at the end of the clock setting
    R_CLOCK_DONE_BIT = 4,
    R_CLOCK_LATCH_BIT = 5,
    R_BYPASS_SMALL = 9,   // bypass bits of panels with at most 8 zones
    R_COMMAND = 10,       // arming command address
    R_TOGGLE = 11,        // command toggle byte
    R_TOGGLE_BIT = 12,
    R_STATUS_A = 17,      // status byte of partition A (of the panel)
    R_ARMED_BIT = 18,
    R_AUTOARM_SKIP_BIT = 19,
    R_EXIT_TIME_BIT = 20,
    R_STATUS_B = 30,
    R_PGM_COMMAND = 31,
    R_BYPASS_LOW = 35,    // bypass bits, first half of the zones
    R_BYPASS_HIGH = 37,   // second half
    R_CLOCK_DAY = 42,
    R_CLOCK_YEAR = 44,
    R_CLOCK_MINUTE = 46,
    R_PGM_TYPES = 50,
};

// Table value of a location that is not there; also the bound a PGM type address must stay under.
constexpr uint8_t kAbsent = 0xFF;

// Second byte of the E5 (one RAM byte) and E6 (two bytes) frames.
constexpr uint8_t kRead = 0x10;
constexpr uint8_t kAnd = 0x01;
constexpr uint8_t kOr = 0x02;
constexpr uint8_t kXor = 0x04;
constexpr uint8_t kPgmSwitch = 0x08;
constexpr uint8_t kPanelCommand = 0x58;
constexpr uint8_t kWrite = 0x88;
constexpr uint8_t kReadRam = 0x90;

// The RAM locations one call needs, read and checked once.
class RamTable {
public:
    // Keeps a reference to data.m_ramLocations, so data must outlive the table; commands look up
    // every location first and ask Ok once.
    explicit RamTable(const CUploadData& data) : m_table(data.m_ramLocations) {}

    // A RAM address; absent ones make the table unusable.
    uint8_t Address(int index)
    {
        const uint8_t v = m_table[static_cast<size_t>(index)];
        if (v == kAbsent)
            m_ok = false;
        return v;
    }
    // A bit number as a mask; numbers above 7 make the table unusable.
    uint8_t Bit(int index)
    {
        const uint8_t v = m_table[static_cast<size_t>(index)];
        if (v > 7) {
            m_ok = false;
            return 0;
        }
        // A table value of 5 gives the mask 0x20.
        return static_cast<uint8_t>(1u << v);
    }
    bool Ok() const { return m_ok; }

private:
    const std::array<uint8_t, kRamLocationCount>& m_table;
    bool m_ok = true;
};

// The received frame starts with these bytes.
bool Starts(const CCommBuff& rx, std::initializer_list<int> expected)
{
    // A frame shorter than the expected prefix fails; each expected int is compared as its low
    // byte.
    if (rx.length < expected.size())
        return false;
    size_t i = 0;
    for (int b : expected)
        if (rx.bytes[i++] != static_cast<uint8_t>(b))
            return false;
    return true;
}

// Operand `index` of a frame already matched for at least index + 1 bytes.
uint8_t At(const CCommBuff& rx, size_t index) { return index < rx.length ? rx.bytes[index] : 0; }

// Arming at step 3 gives 3 * 100 / 6 = 50; chime and PGM use 25 per step and reach 100 at step 4.
uint8_t Progress(int step, int numerator, int denominator)
{
    const int p = step * numerator / denominator;
    return static_cast<uint8_t>(p > 100 ? 100 : p);
}

// Ends a command with the closing frame in toSend and an optional message and parameter for the
// main window.
CommandResult Finish(CCommBuff& toSend, uint32_t messageId = 0, int64_t param = 0)
{
    BuildFinishCommandFrame(toSend);
    return {CommandFinish::Command, messageId, param};
}

// The clock setting ends with the transfer closing frame instead, reported as
// CommandFinish::Transfer.
CommandResult FinishClock(CCommBuff& toSend, uint32_t messageId = 0)
{
    BuildFinishTransferFrame(toSend);
    return {CommandFinish::Transfer, messageId, 0};
}

CommandResult NotAvailable(CCommBuff& toSend) { return Finish(toSend, IDS_COMMAND_NOT_AVAILABLE); }

bool Partitioned(const CUploadData& data) { return data.m_partitioned.load() != 0; }

// Refusal text of the arming commands: the panel's, or the partition's.
uint32_t ArmingRefusal(uint32_t panelText, const CUploadData& data, int partition)
{
    if (!Partitioned(data))
        return panelText;
    // The partition texts follow the panel's text in the string table: one more for partition 1,
    // two more for partition 2.
    return panelText + (partition == 1 ? 1 : 2);
}

// Steps 1, 3 to 6 of arming and disarming, and step 2 through `check`.
template <typename Check>
CommandResult RunArming(const OnlineCommandContext& ctx, const CUploadData& data, uint8_t& toggle,
                        const CCommBuff& rx, CCommBuff& tx, uint8_t& step, uint8_t& progress, Check check)
{
    // Taken from the step this call starts at, before any step advances.
    progress = Progress(step, 100, 6);
    const int partition = ctx.g_CommandArg;
    if (partition != 1 && partition != 2)
        return NotAvailable(tx);
    // Every address is looked up before Ok is asked, so any one missing refuses the whole command.
    RamTable ram(data);
    const uint8_t p = ram.Address(partition == 1 ? R_STATUS_A : R_STATUS_B);
    const uint8_t toggleAddress = ram.Address(R_TOGGLE);
    const uint8_t toggleBit = ram.Bit(R_TOGGLE_BIT);
    const uint8_t commandAddress = ram.Address(R_COMMAND);
    const uint8_t armed = ram.Bit(R_ARMED_BIT);
    const uint8_t exitTime = ram.Bit(R_EXIT_TIME_BIT);
    const uint8_t autoArmSkip = ram.Bit(R_AUTOARM_SKIP_BIT);
    if (!ram.Ok())
        return NotAvailable(tx);
    const uint8_t c = partition == 1 ? 0xCC : 0xAC;

    // continue runs the next step within this call once a reply is checked; return ends the call
    // with a frame in tx.
    for (;;) {
        switch (step) {
        case 1:
            make_packet(tx, 4, 0xE5, kRead, p, 0x00);
            step = 2;
            return {};
        case 2: {
            // A reply that does not echo the read, such as a stale frame, sends the machine back
            // to resend it.
            if (!Starts(rx, {0xE5, kRead, p}) || rx.length < 4) {
                step = 1;
                continue;
            }
            // The check gets the status byte and the three masks; a nonzero result is the refusal
            // text.
            const uint32_t refusal = check(At(rx, 3), armed, exitTime, autoArmSkip);
            if (refusal != 0)
                return Finish(tx, ArmingRefusal(refusal, data, partition));
            step = 3;
            continue;
        }
        case 3:
            make_packet(tx, 4, 0xE5, kRead, toggleAddress, 0x00);
            step = 4;
            return {};
        case 4:
            if (!Starts(rx, {0xE5, kRead, toggleAddress}) || rx.length < 4) {
                step = 3;
                continue;
            }
            // The toggle sent is the opposite of what the panel shows: a set bit gives 0, a clear
            // one gives the mask.
            toggle = (At(rx, 3) & toggleBit) ? 0 : toggleBit;
            step = 5;
            continue;
        case 5:
            make_packet(tx, 5, 0xE6, kPanelCommand, commandAddress, c, toggle);
            step = 6;
            return {};
        case 6:
            // Done only when the echo carries the command byte and the toggle bit as sent;
            // otherwise the command is sent again.
            if (Starts(rx, {0xE6, kPanelCommand, commandAddress, c}) && rx.length >= 5
                && (At(rx, 4) & toggleBit) == (toggle & toggleBit))
                return Finish(tx);
            step = 5;
            continue;
        default:
            // A step this machine never sets: start over.
            step = 1;
            continue;
        }
    }
}

} // namespace

// Four-digit year and 1-based month; if localtime_r fails, the zeroed struct gives year 1900,
// month 1, day 0.
PanelTime SystemLocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    PanelTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return t;
}

void BuildFinishCommandFrame(CCommBuff& toSend) { make_packet(toSend, 2, 0xE3, 0x01); }

void BuildFinishTransferFrame(CCommBuff& toSend) { make_packet(toSend, 5, 0xE6, 0x90, 0x1A, 0x00, 0x00); }

namespace {

// Arming codes take partition 1 or 2; bypass and PGM take a 0-based index below a count that must
// itself be within its limit, so 16 zones accept 0 to 15; clock setting and chime take any
// argument; other codes none.
bool ValidArgument(int code, int argument, int zones, int pgms)
{
    switch (code) {
    case OP_ARM:
    case OP_CANCEL_AUTOARM:
    case OP_DISARM:
        return argument == 1 || argument == 2;
    case OP_BYPASS_ZONE:
    case OP_UNBYPASS_ZONE:
        return zones > 0 && zones <= kMaxZones && argument >= 0 && argument < zones;
    case OP_PGM:
        return pgms > 0 && pgms <= kMaxPgms && argument >= 0 && argument < pgms;
    case OP_SET_DATETIME:
    case OP_TOGGLE_CHIME:
        return true;
    default:
        return false;
    }
}

} // namespace

bool IsValidCommandArgument(int code, int argument, const PanelModel& model)
{
    // One snapshot, so both counts come from the same moment.
    const PanelModelData counts = model.Snapshot();
    return ValidArgument(code, argument, counts.m_nZones, counts.m_nPgms);
}

OnlineSetResult SetOnlineOperation(CUploadData& data, int code, int argument, const PanelModel& model,
                                   bool sessionOnline)
{
    // The argument is checked first, so a bad one is reported even while offline.
    if (!IsValidCommandArgument(code, argument, model))
        return OnlineSetResult::BadArgument;
    if (!sessionOnline)
        return OnlineSetResult::Offline;
    // Neither command reads g_CommandArg, so the stored argument is set to 0.
    if (code == OP_SET_DATETIME || code == OP_TOGGLE_CHIME)
        argument = 0;
    if (data.SetOperation(code, argument))
        return OnlineSetResult::Accepted;
    // The session may have ended (or not yet finished its login) meanwhile.
    const int current = data.Operation();
    // Offline when the session is idle or still logging in, Dropped when another operation holds
    // it.
    return current == OP_NONE || current == OP_LOGIN ? OnlineSetResult::Offline : OnlineSetResult::Dropped;
}

// Clears all per-command state but keeps the clock source and the busy-wait limit, and takes the
// argument stored with the operation.
void BeginOnlineCommand(OnlineCommandContext& ctx, const CUploadData& data)
{
    OnlineCommandContext fresh;
    fresh.clock = std::move(ctx.clock);
    fresh.clockWaitLimit = ctx.clockWaitLimit;
    fresh.g_CommandArg = data.CommandArg();
    ctx = std::move(fresh);
}

CommandResult CmdArm(OnlineCommandContext& ctx, const CUploadData& data, int operation, const CCommBuff& received,
                     CCommBuff& toSend, uint8_t& step, uint8_t& progress)
{
    const bool cancelAutoArm = operation == OP_CANCEL_AUTOARM;
    return RunArming(ctx, data, ctx.armToggle, received, toSend, step, progress,
                     [cancelAutoArm](uint8_t v, uint8_t armed, uint8_t exitTime, uint8_t autoArmSkip) -> uint32_t {
                         // Cancel auto-arm refuses when no status bit besides the auto-arm skip
                         // bit is set; arming refuses when the partition is armed or in exit time.
                         if (cancelAutoArm)
                             return (v & static_cast<uint8_t>(~autoArmSkip)) == 0 ? IDS_PANEL_NOT_AUTOARMING : 0;
                         if (v & armed)
                             return IDS_PANEL_ALREADY_ARMED;
                         if (v & exitTime)
                             return IDS_PANEL_IN_EXIT_TIME;
                         return 0;
                     });
}

CommandResult CmdDisarm(OnlineCommandContext& ctx, const CUploadData& data, const CCommBuff& received,
                        CCommBuff& toSend, uint8_t& step, uint8_t& progress)
{
    return RunArming(ctx, data, ctx.disarmToggle, received, toSend, step, progress,
                     [](uint8_t v, uint8_t armed, uint8_t exitTime, uint8_t) -> uint32_t {
                         // Refuses when neither the armed nor the exit-time bit is set.
                         return (v & (armed | exitTime)) ? 0 : IDS_PANEL_ALREADY_DISARMED;
                     });
}

// Flips bit 0x10 of partition A's status byte: a set bit is cleared by AND with 0xEF, a clear one
// set by OR with 0x10. The operation and mask live in ctx because the write and its check run in
// later calls.
CommandResult CmdChime(OnlineCommandContext& ctx, const CUploadData& data, const CCommBuff& rx, CCommBuff& tx,
                       uint8_t& step, uint8_t& progress)
{
    progress = Progress(step, 25, 1);
    RamTable ram(data);
    const uint8_t status = ram.Address(R_STATUS_A);
    if (!ram.Ok())
        return NotAvailable(tx);
    for (;;) {
        switch (step) {
        case 1:
            make_packet(tx, 4, 0xE5, kRead, status, 0x00);
            step = 2;
            return {};
        case 2:
            if (!Starts(rx, {0xE5, kRead, status}) || rx.length < 4) {
                step = 1;
                continue;
            }
            if (At(rx, 3) & 0x10) {
                ctx.chimeOperation = kAnd;
                ctx.chimeMask = 0xEF;
            } else {
                ctx.chimeOperation = kOr;
                ctx.chimeMask = 0x10;
            }
            step = 3;
            continue;
        case 3:
            make_packet(tx, 5, 0xE6, ctx.chimeOperation, status, ctx.chimeMask, ctx.chimeMask);
            step = 4;
            return {};
        case 4:
            // The echo must repeat all five bytes of the write.
            if (Starts(rx, {0xE6, ctx.chimeOperation, status, ctx.chimeMask, ctx.chimeMask}))
                return Finish(tx);
            step = 3;
            continue;
        default:
            step = 1;
            continue;
        }
    }
}

// Switches one PGM, row counted from 0: its type byte must read as one of four accepted values,
// then the switch frame carries one bit per row, row 0 as 0x80.
CommandResult CmdPgm(OnlineCommandContext& ctx, const CUploadData& data, const PanelModel& model, const CCommBuff& rx,
                     CCommBuff& tx, uint8_t& step, uint8_t& progress)
{
    progress = Progress(step, 25, 1);
    const int row = ctx.g_CommandArg;
    // Only the PGM count matters here, so zones is passed as 0.
    if (!ValidArgument(OP_PGM, row, 0, model.Pgms()))
        return NotAvailable(tx);
    RamTable ram(data);
    const uint8_t types = ram.Address(R_PGM_TYPES);
    const uint8_t command = ram.Address(R_PGM_COMMAND);
    // The type address is types + row and must stay below 0xFF: types 0x40 and row 2 give 0x42.
    if (!ram.Ok() || types + row >= kAbsent)
        return NotAvailable(tx);
    const uint8_t typeAddress = static_cast<uint8_t>(types + row);
    const uint8_t b = static_cast<uint8_t>(1u << (7 - row));
    for (;;) {
        switch (step) {
        case 1:
            make_packet(tx, 4, 0xE5, kReadRam, typeAddress, 0x00);
            step = 2;
            return {};
        case 2: {
            if (!Starts(rx, {0xE5, kReadRam, typeAddress}) || rx.length < 4) {
                step = 1;
                continue;
            }
            const uint8_t t = At(rx, 3);
            if (t != 0x20 && t != 0x47 && t != 0x48 && t != 0x49)
                return Finish(tx, IDS_PGM_TYPE_REFUSED);
            step = 3;
            continue;
        }
        case 3:
            make_packet(tx, 5, 0xE6, kPgmSwitch, command, b, b);
            step = 4;
            return {};
        case 4:
            if (Starts(rx, {0xE6, kPgmSwitch, command}) && rx.length >= 4)
                return Finish(tx);
            step = 3;
            continue;
        default:
            step = 1;
            continue;
        }
    }
}

// Steps 1 to 6 wait until the panel's two busy bytes read clear, sending command 0x0B with an
// alternating toggle between readings; steps 7 to 12 write day and month, year and hour, minute
// and second, each checked by its echo; steps 13 to 18 clear the done bit, then set it with the
// latch bit until the panel echoes or shows it.
CommandResult CmdSetDateTime(OnlineCommandContext& ctx, const CUploadData& data, const CCommBuff& rx,
                             CCommBuff& tx, uint8_t& step, uint8_t& progress)
{
    progress = Progress(step, 100, 18);
    RamTable ram(data);
    const uint8_t toggleAddress = ram.Address(R_TOGGLE);
    const uint8_t toggleBit = ram.Bit(R_TOGGLE_BIT);
    const uint8_t busy = ram.Address(R_CLOCK_BUSY);
    const uint8_t commandAddress = ram.Address(R_COMMAND);
    const uint8_t dayAddress = ram.Address(R_CLOCK_DAY);
    const uint8_t yearAddress = ram.Address(R_CLOCK_YEAR);
    const uint8_t minuteAddress = ram.Address(R_CLOCK_MINUTE);
    const uint8_t done = ram.Address(R_CLOCK_DONE);
    const uint8_t doneBit = ram.Bit(R_CLOCK_DONE_BIT);
    const uint8_t latchBit = ram.Bit(R_CLOCK_LATCH_BIT);
    if (!ram.Ok())
        return NotAvailable(tx);
    // A reference to ctx.timeRecord, so what step 1 stores is what the writes send, even across
    // calls.
    const PanelTime& t = ctx.timeRecord;
    const auto u8 = [](int v) { return static_cast<uint8_t>(v); };

    for (;;) {
        switch (step) {
        case 1:
            // Taken once per start of the sequence, so all three writes carry the same moment; a
            // failed toggle read comes back here and takes it again.
            ctx.timeRecord = ctx.clock ? ctx.clock() : SystemLocalTime();
            if (ctx.timeRecord.second > 59)
                ctx.timeRecord.second = 59; // a leap second
            ctx.clockBusyChecks = 0;
            ctx.clockSetTries = 0;
            make_packet(tx, 4, 0xE5, kRead, toggleAddress, 0x00);
            step = 2;
            return {};
        case 2:
            if (!Starts(rx, {0xE5, kRead, toggleAddress}) || rx.length < 4) {
                step = 1;
                continue;
            }
            ctx.clockToggle = (At(rx, 3) & toggleBit) ? 0 : toggleBit;
            step = 3;
            continue;
        case 3:
            make_packet(tx, 5, 0xE6, kRead, busy, 0x00, 0x00);
            step = 4;
            return {};
        case 4:
            if (!Starts(rx, {0xE6, kRead, busy}) || rx.length < 5) {
                step = 3;
                continue;
            }
            // Clear means the first byte is 0 and the second has no bits outside 0xA0.
            if (At(rx, 3) == 0 && (At(rx, 4) & 0x5F) == 0) {
                step = 7;
                continue;
            }
            // With a limit of 3, the fourth busy reading ends the command with the busy text.
            if (++ctx.clockBusyChecks > ctx.clockWaitLimit)
                return FinishClock(tx, IDS_CLOCK_PANEL_BUSY);
            step = 5;
            continue;
        case 5:
            make_packet(tx, 5, 0xE6, kPanelCommand, commandAddress, 0x0B, ctx.clockToggle);
            step = 6;
            return {};
        case 6:
            if (Starts(rx, {0xE6, kPanelCommand, commandAddress, 0x0B}) && rx.length >= 5
                && (At(rx, 4) & toggleBit) == (ctx.clockToggle & toggleBit)) {
                // Flipped after each accepted command so the next one differs from the last.
                ctx.clockToggle ^= toggleBit;
                step = 3;
                continue;
            }
            step = 5;
            continue;
        case 7:
            make_packet(tx, 5, 0xE6, kWrite, dayAddress, u8(t.day), u8(t.month));
            step = 8;
            return {};
        case 8:
            step = Starts(rx, {0xE6, kWrite, dayAddress, u8(t.day), u8(t.month)}) ? 9 : 7;
            continue;
        case 9:
            // Two-digit year: 2024 is sent as 24.
            make_packet(tx, 5, 0xE6, kWrite, yearAddress, u8(t.year % 100), u8(t.hour));
            step = 10;
            return {};
        case 10:
            step = Starts(rx, {0xE6, kWrite, yearAddress, u8(t.year % 100), u8(t.hour)}) ? 11 : 9;
            continue;
        case 11:
            make_packet(tx, 5, 0xE6, kWrite, minuteAddress, u8(t.minute), u8(t.second));
            step = 12;
            return {};
        case 12:
            step = Starts(rx, {0xE6, kWrite, minuteAddress, u8(t.minute), u8(t.second)}) ? 13 : 11;
            continue;
        case 13:
            // AND with the inverted mask clears only the done bit.
            make_packet(tx, 4, 0xE5, kAnd, done, static_cast<uint8_t>(~doneBit));
            step = 14;
            return {};
        case 14:
            if (Starts(rx, {0xE5, kAnd, done}) && rx.length >= 4) {
                step = 15;
                continue;
            }
            step = 13;
            continue;
        case 15:
            // Each OR attempt counts; after clockWaitLimit + 1 attempts the command ends with the
            // busy text.
            if (++ctx.clockSetTries > ctx.clockWaitLimit)
                return FinishClock(tx, IDS_CLOCK_PANEL_BUSY);
            make_packet(tx, 4, 0xE5, kOr, done, static_cast<uint8_t>(doneBit | latchBit));
            step = 16;
            return {};
        case 16:
            if (Starts(rx, {0xE5, kOr, done, doneBit | latchBit}))
                return FinishClock(tx);
            // No matching echo: read the done byte to see whether the panel took the write anyway.
            step = 17;
            continue;
        case 17:
            make_packet(tx, 4, 0xE5, kRead, done, 0x00);
            step = 18;
            return {};
        case 18:
            if (!Starts(rx, {0xE5, kRead, done}) || rx.length < 4) {
                step = 17;
                continue;
            }
            if (At(rx, 3) & doneBit)
                return FinishClock(tx);
            step = 15;
            continue;
        default:
            step = 1;
            continue;
        }
    }
}

// Bypasses or restores one zone counted from 0, while refusals carry the zone number from 1. The
// zone record must allow bypass, its partitions must not be armed, and only bits differing from
// the request are flipped by XOR.
CommandResult CmdBypass(OnlineCommandContext& ctx, const CUploadData& data, const PanelModel& model, int operation,
                        const CCommBuff& rx, CCommBuff& tx, uint8_t& step, uint8_t& progress)
{
    progress = Progress(step, 100, 10);
    const int z = ctx.g_CommandArg;
    const int zones = model.Zones(); // read once: the bit layout follows it
    if (!ValidArgument(OP_BYPASS_ZONE, z, zones, 0))
        return NotAvailable(tx);
    const int zoneNumber = z + 1;
    const bool bypass = operation == OP_BYPASS_ZONE;
    const bool partitioned = Partitioned(data);

    // The zone's record on page 0: its second byte.
    const eeloc_t record = data.m_eepromMap[z];
    // Only addresses 0 to 0xFD pass, so a = address + 1 stays within the page.
    if (record.IsAbsent() || record.address >= 0xFE) // page 0, and a readable next byte
        return NotAvailable(tx);
    const uint8_t a = static_cast<uint8_t>((record.address & 0xFF) + 1);

    // The zone's bypass bit.
    int bypassIndex;
    int bitNumber;
    // Up to 8 zones use one byte with zone 0 at bit 7; otherwise the zones split in halves, and
    // with 16 zones z = 9 sits in the high byte at bit 8 - 9 + 7 = 6.
    if (zones <= 8) {
        bypassIndex = R_BYPASS_SMALL;
        bitNumber = 7 - z;
    } else {
        const int h = zones / 2;
        bypassIndex = z < h ? R_BYPASS_LOW : R_BYPASS_HIGH;
        bitNumber = z < h ? 7 - z : h - z + 7;
    }
    // Halves larger than 8 put bits outside the byte, e.g. 32 zones and z = 12 give -5, and such
    // zones are refused.
    if (bitNumber < 0 || bitNumber > 7)
        return NotAvailable(tx);
    const uint8_t bit = static_cast<uint8_t>(1u << bitNumber);

    RamTable ram(data);
    const uint8_t bypassAddress = ram.Address(bypassIndex);
    const uint8_t status = ram.Address(R_STATUS_A);
    const uint8_t armed = ram.Bit(R_ARMED_BIT);
    const uint8_t exitTime = ram.Bit(R_EXIT_TIME_BIT);
    if (!ram.Ok())
        return NotAvailable(tx);
    const auto isArmed = [&](uint8_t v) { return (v & (armed | exitTime)) != 0; };
    const auto refuse = [&](uint32_t id) { return Finish(tx, id, zoneNumber); };

    for (;;) {
        switch (step) {
        case 1:
            make_packet(tx, 4, 0xE5, 0x88, 0x6F, 0x00); // select memory page 0
            step = 2;
            return {};
        case 2:
            step = Starts(rx, {0xE5, 0x88, 0x6F, 0x00}) ? 3 : 1;
            continue;
        case 3:
            // Reads the zone record byte at a; the reply starts 0x77 when partitioned and 0x44
            // otherwise, echoing a.
            if (partitioned)
                __build_packet(tx, a, 2, 0x73, a, 0, 0, 0, __FILE__, __LINE__);
            else
                __build_packet(tx, a, 2, 0x43, a, 0, 0, 0, __FILE__, __LINE__);
            step = 4;
            return {};
        case 4:
            if (partitioned) {
                if (!Starts(rx, {0x77, a}) || rx.length < 6) {
                    step = 3;
                    continue;
                }
                // Bit 0x20 of the record must be set for bypass.
                if ((At(rx, 2) & 0x20) == 0)
                    return refuse(IDS_BYPASS_NOT_ALLOWED);
                // The top two bits give the zone's partitions: 0x80 partition A, 0x40 partition B.
                ctx.zonePartitions = At(rx, 4) & 0xC0;
                if (ctx.zonePartitions == 0)
                    return refuse(IDS_BYPASS_NOT_IN_PARTITION);
            } else {
                if (!Starts(rx, {0x44, a}) || rx.length < 3) {
                    step = 3;
                    continue;
                }
                if ((At(rx, 2) & 0x20) == 0)
                    return refuse(IDS_BYPASS_NOT_ALLOWED);
            }
            step = 5;
            continue;
        case 5:
            if (partitioned)
                __build_packet(tx, status, 5, 0xE6, kRead, status, 0x00, 0x00, __FILE__, __LINE__);
            else
                __build_packet(tx, status, 4, 0xE5, kRead, status, 0x00, 0, __FILE__, __LINE__);
            step = 6;
            return {};
        case 6:
            if (partitioned) {
                if (!Starts(rx, {0xE6, kRead, status}) || rx.length < 5) {
                    step = 5;
                    continue;
                }
                const bool armedA = isArmed(At(rx, 3));
                const bool armedB = isArmed(At(rx, 4));
                const uint8_t p = ctx.zonePartitions;
                // A zone in both partitions is refused only when both are armed; a zone in one
                // partition when that one is.
                if (p == 0xC0 && armedA && armedB)
                    return refuse(IDS_BYPASS_BOTH_ARMED);
                if (p == 0x80 && armedA)
                    return refuse(IDS_BYPASS_PARTITION_A_ARMED);
                if (p == 0x40 && armedB)
                    return refuse(IDS_BYPASS_PARTITION_B_ARMED);
            } else {
                if (!Starts(rx, {0xE5, kRead, status}) || rx.length < 4) {
                    step = 5;
                    continue;
                }
                if (isArmed(At(rx, 3)))
                    return refuse(IDS_BYPASS_SYSTEM_ARMED);
            }
            step = 7;
            continue;
        case 7:
            // The zone's bypass state now (both partitions' bytes when partitioned).
            if (partitioned)
                __build_packet(tx, bypassAddress, 5, 0xE6, kRead, bypassAddress, 0x00, 0x00, __FILE__,
                               __LINE__);
            else
                __build_packet(tx, bypassAddress, 4, 0xE5, kRead, bypassAddress, 0x00, 0, __FILE__, __LINE__);
            step = 8;
            return {};
        case 8: {
            // Only the bits that differ from what is asked are toggled.
            const auto needsToggle = [&](uint8_t v) { return ((v & bit) != 0) != bypass; };
            if (partitioned) {
                if (!Starts(rx, {0xE6, kRead, bypassAddress}) || rx.length < 5) {
                    step = 7;
                    continue;
                }
                // Only partitions the zone belongs to get a mask.
                ctx.bypassMaskA = (ctx.zonePartitions & 0x80) && needsToggle(At(rx, 3)) ? bit : 0;
                ctx.bypassMaskB = (ctx.zonePartitions & 0x40) && needsToggle(At(rx, 4)) ? bit : 0;
            } else {
                if (!Starts(rx, {0xE5, kRead, bypassAddress}) || rx.length < 4) {
                    step = 7;
                    continue;
                }
                ctx.bypassMaskA = needsToggle(At(rx, 3)) ? bit : 0;
                ctx.bypassMaskB = 0;
            }
            // Nothing to flip means the zone is already in the asked state.
            if (ctx.bypassMaskA == 0 && ctx.bypassMaskB == 0)
                return refuse(bypass ? IDS_ZONE_ALREADY_BYPASSED : IDS_ZONE_ALREADY_ENABLED);
            step = 9;
            continue;
        }
        case 9:
            // XOR flips just the masked bits; partitioned panels get both partitions' bytes in one
            // frame.
            if (partitioned)
                __build_packet(tx, bypassAddress, 5, 0xE6, kXor, bypassAddress, ctx.bypassMaskA, ctx.bypassMaskB,
                               __FILE__, __LINE__);
            else
                __build_packet(tx, bypassAddress, 4, 0xE5, kXor, bypassAddress, ctx.bypassMaskA, 0, __FILE__,
                               __LINE__);
            step = 10;
            return {};
        case 10:
            if (Starts(rx, {partitioned ? 0xE6 : 0xE5, kXor, bypassAddress}) && rx.length >= 4)
                return Finish(tx);
            step = 9;
            continue;
        default:
            step = 1;
            continue;
        }
    }
}

// An unknown code ends at once with the not-available text and full progress.
CommandResult RunOnlineCommand(OnlineCommandContext& ctx, const CUploadData& data, const PanelModel& model,
                               int operation, const CCommBuff& received, CCommBuff& toSend, uint8_t& step,
                               uint8_t& progress)
{
    switch (operation) {
    case OP_ARM:
    case OP_CANCEL_AUTOARM:
        return CmdArm(ctx, data, operation, received, toSend, step, progress);
    case OP_DISARM:
        return CmdDisarm(ctx, data, received, toSend, step, progress);
    case OP_SET_DATETIME:
        return CmdSetDateTime(ctx, data, received, toSend, step, progress);
    case OP_TOGGLE_CHIME:
        return CmdChime(ctx, data, received, toSend, step, progress);
    case OP_BYPASS_ZONE:
    case OP_UNBYPASS_ZONE:
        return CmdBypass(ctx, data, model, operation, received, toSend, step, progress);
    case OP_PGM:
        return CmdPgm(ctx, data, model, received, toSend, step, progress);
    default:
        progress = 100;
        return NotAvailable(toSend);
    }
}

} // namespace corvane
