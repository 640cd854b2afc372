/*
 * Tests the online command machines that RunOnlineCommand and CmdBypass run, and the hand-off of a
 * command from SetOnlineOperation to the session and then to BeginOnlineCommand. Converse builds a
 * fresh document and panel model through Prepare. It feeds the command a status frame first, then
 * on each later call the scripted reply to the frame it left in tx, and it compares every frame
 * sent. RunCases and the table-driven tests loop that over named cases, and the clock tests inject
 * a LocalClock and a wait limit through the context. The last tests check that an unusable
 * argument or RAM location ends a command before any frame, how progress follows the step, and
 * that CUploadData only takes a command while logged in and idle.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/session/CUploadData.h"
#include "link/operations/OnlineCommands.h"
#include "document/AddressMap.h"
#include "model/PanelModel.h"
#include "peer/PanelHandler.h"
#include "platform/StringTable.h"
#include "support/FrameHelpers.h"

using namespace corvane;

namespace {

using test::Bytes;

// Shape of the panel a case runs against: the zone count chooses the model code in Prepare, and
// both counts go to SetReportedModel.
struct Panel {
    bool partitioned = false;
    int zones = 16;
    int pgms = 8;
};

// A panel model as the login leaves it, and the document laid out for it.
void Prepare(CUploadData& data, PanelModel& model, const Panel& panel)
{
    // More than 12 zones picks code 36, otherwise 35, so the 16-zone panels get 36 and the 12-zone
    // panel gets 35.
    const uint8_t code = panel.zones > 12 ? 36 : 35;
    model.SetModel(code);
    // The counts must be accepted. Because this helper returns void, a failed ASSERT leaves only
    // Prepare.
    ASSERT_TRUE(model.SetReportedModel(code, 46, panel.zones, panel.pgms));
    // The map is built after the model is set, so it is laid out for the counts just reported.
    BuildEepromMap(model, data);
    data.m_partitioned = panel.partitioned ? 1 : 0;
}

// A reply as the panel sends it: with its checksum byte.
CCommBuff Reply(const Bytes& b) { return test::FrameOf(peer::WithChecksum(b)); }

// Sent turns the buffer the command filled into bytes, and Hex renders both sides of a comparison
// so that a mismatch shows as readable hex.
const auto Sent = test::BytesOf;
const auto Hex = test::HexOf;

// One exchange: the frame the command leaves to send, and the panel's reply.
struct Turn {
    // The reply is fed to the next call. The last turn's reply is built but never used, which is
    // why the kEnd turns carry {}.
    Bytes sent;
    Bytes reply;
};

// Defaults describe a command that has not finished and has no message.
struct Outcome {
    CommandFinish finish = CommandFinish::None;
    uint32_t messageId = 0;
    int64_t messageParam = 0;
};

// A zone status frame as the idle panel sends it; the command starts on it.
const Bytes kStatusFrame = {0x1E, 0x00, 0x00};

// Drives the machine of `operation` through a scripted conversation: the
// first call gets a status frame, every later call the reply of the turn
// before. Checks each frame left to send and how the command ends.
void Converse(int operation, int argument, const Panel& panel, const std::vector<Turn>& turns, Outcome expected,
              OnlineCommandContext* context = nullptr)
{
    // Each conversation starts from a new document and model, so no state leaks between cases.
    CUploadData data;
    PanelModel model;
    Prepare(data, model, panel);
    OnlineCommandContext local;
    // A caller-supplied context lets the clock tests inject their clock and wait limit; otherwise
    // a default local context is used.
    OnlineCommandContext& ctx = context ? *context : local;
    ctx.g_CommandArg = argument;

    // progress starts at 0xEE, above 100, so the EXPECT_LE below fails for any call that leaves
    // progress unset.
    uint8_t step = 1;
    uint8_t progress = 0xEE;
    CCommBuff tx;
    // The first call always sees the idle status frame.
    CCommBuff rx = Reply(kStatusFrame);
    CommandResult result;
    for (size_t i = 0; i < turns.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "turn " << i);
        // A turn listed after the command has finished fails here. Together with the checks after
        // the loop, this makes the command end exactly on the last scripted frame.
        ASSERT_EQ(result.finish, CommandFinish::None) << "ended early";
        // result is overwritten on each call, and only the last one is compared with the expected
        // outcome.
        result = RunOnlineCommand(ctx, data, model, operation, rx, tx, step, progress);
        EXPECT_LE(progress, 100);
        // ASSERT stops this conversation at the first frame that differs, since later turns would
        // no longer line up.
        ASSERT_EQ(Hex(Sent(tx)), Hex(turns[i].sent));
        rx = Reply(turns[i].reply);
    }
    // The outcome is judged only after the final turn, whose frame is the end frame.
    EXPECT_EQ(result.finish, expected.finish);
    EXPECT_EQ(result.messageId, expected.messageId);
    EXPECT_EQ(result.messageParam, expected.messageParam);
}

// kDone ends a command without a message. Clock commands end as a transfer, hence kTransferDone.
const Outcome kDone{CommandFinish::Command, 0, 0};
const Outcome kTransferDone{CommandFinish::Transfer, 0, 0};
// A refusal still ends the command. For bypass refusals, param carries the 1-based zone number.
Outcome Refused(uint32_t id, int64_t param = 0) { return {CommandFinish::Command, id, param}; }

// kEnd is the frame every online command sends as it ends; kTransferEnd is the one sent by the
// clock command.
const Bytes kEnd = {0xE3, 0x01};
const Bytes kTransferEnd = {0xE6, 0x90, 0x1A, 0x00, 0x00};

struct Case {
    const char* name;
    int operation;
    int argument;
    Panel panel;
    std::vector<Turn> turns;
    Outcome outcome;
};

// Each case is traced by name so that a failure in the shared Converse shows which case it came
// from.
void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Converse(c.operation, c.argument, c.panel, c.turns, c.outcome);
    }
}

// The two panels differ only in the partition flag: both have 16 zones and 8 PGMs.
const Panel kPlain{false, 16, 8};
const Panel kParted{true, 16, 8};

} // namespace

// ---- Arming, cancelling the automatic arming, disarming ----

TEST(OnlineCommands, ArmingTraces)
{
    // Arming reads the partition byte (0x30 for partition 1, 0x31 for 2), then the byte at 0x24,
    // then writes 0x23. The last data byte of the write is the 0x08 bit of the 0x24 reply,
    // inverted: 0x00 gives 0x08, and 0x0F gives 0x00. Partition B writes 0xAC where A writes 0xCC.
    // A reply for another address, a 0x13 frame, or an echo whose byte differs repeats the same
    // request.
    RunCases({
        {"arm, toggle bit clear", OP_ARM, 1, kPlain,
         {{{0xE5, 0x10, 0x30, 0x00}, {0xE5, 0x10, 0x30, 0x00}},
          {{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x00}},
          {{0xE6, 0x58, 0x23, 0xCC, 0x08}, {0xE6, 0x58, 0x23, 0xCC, 0x08}},
          {kEnd, {}}},
         kDone},
        {"arm, toggle bit set: sends it cleared", OP_ARM, 1, kPlain,
         {{{0xE5, 0x10, 0x30, 0x00}, {0xE5, 0x10, 0x30, 0x04}},
          {{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x0F}},
          {{0xE6, 0x58, 0x23, 0xCC, 0x00}, {0xE6, 0x58, 0x23, 0xCC, 0x07}},
          {kEnd, {}}},
         kDone},
        {"arm partition B of a partitioned panel", OP_ARM, 2, kParted,
         {{{0xE5, 0x10, 0x31, 0x00}, {0xE5, 0x10, 0x31, 0x00}},
          {{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x00}},
          {{0xE6, 0x58, 0x23, 0xAC, 0x08}, {0xE6, 0x58, 0x23, 0xAC, 0x08}},
          {kEnd, {}}},
         kDone},
        {"unexpected replies repeat the request", OP_ARM, 1, kPlain,
         {{{0xE5, 0x10, 0x30, 0x00}, {0xE5, 0x10, 0x31, 0x00}}, // other address
          {{0xE5, 0x10, 0x30, 0x00}, {0x13, 0x21}},              // resend request
          {{0xE5, 0x10, 0x30, 0x00}, {0xE5, 0x10, 0x30, 0x00}},
          {{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x00}},
          {{0xE6, 0x58, 0x23, 0xCC, 0x08}, {0xE6, 0x58, 0x23, 0xCC, 0x00}}, // toggle not taken
          {{0xE6, 0x58, 0x23, 0xCC, 0x08}, {0xE6, 0x58, 0x23, 0xCC, 0x08}},
          {kEnd, {}}},
         kDone},
        {"cancel auto-arm while auto-arming", OP_CANCEL_AUTOARM, 1, kPlain,
         {{{0xE5, 0x10, 0x30, 0x00}, {0xE5, 0x10, 0x30, 0x81}},
          {{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x00}},
          {{0xE6, 0x58, 0x23, 0xCC, 0x08}, {0xE6, 0x58, 0x23, 0xCC, 0x08}},
          {kEnd, {}}},
         kDone},
        {"disarm in exit time goes on", OP_DISARM, 2, kParted,
         {{{0xE5, 0x10, 0x31, 0x00}, {0xE5, 0x10, 0x31, 0x40}},
          {{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x08}},
          {{0xE6, 0x58, 0x23, 0xAC, 0x00}, {0xE6, 0x58, 0x23, 0xAC, 0x00}},
          {kEnd, {}}},
         kDone},
        {"disarm an armed panel", OP_DISARM, 1, kPlain,
         {{{0xE5, 0x10, 0x30, 0x00}, {0xE5, 0x10, 0x30, 0x08}},
          {{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x00}},
          {{0xE6, 0x58, 0x23, 0xCC, 0x08}, {0xE6, 0x58, 0x23, 0xCC, 0x08}},
          {kEnd, {}}},
         kDone},
    });
}

// Each row's status must be refused for both panel kinds and both partitions. The machine sends
// only the status read and then the end frame.
TEST(OnlineCommands, ArmingRefusalsByPartition)
{
    struct Row {
        int operation;
        uint8_t status; // the partition's status byte
        uint32_t panelText, textA, textB;
    };
    const Row rows[] = {
        {OP_ARM, 0x08, 5083, 5084, 5085},            // armed
        {OP_ARM, 0x48, 5083, 5084, 5085},            // armed wins over exit time
        {OP_ARM, 0x40, 5086, 5087, 5088},            // exit time
        {OP_CANCEL_AUTOARM, 0x00, 5089, 5090, 5091}, // not auto-arming
        {OP_CANCEL_AUTOARM, 0x80, 5089, 5090, 5091}, // only the ignored bit
        {OP_DISARM, 0x00, 5080, 5081, 5082},         // already disarmed
        {OP_DISARM, 0x37, 5080, 5081, 5082},         // neither armed nor exit bit
    };
    for (const Row& r : rows)
        for (int partitioned = 0; partitioned < 2; ++partitioned)
            for (int partition = 1; partition <= 2; ++partition) {
                SCOPED_TRACE(testing::Message() << "op " << r.operation << " status " << int(r.status)
                                                << " partitioned " << partitioned << " partition " << partition);
                // The address follows the partition argument even on a panel that is not
                // partitioned.
                const uint8_t address = partition == 1 ? 0x30 : 0x31;
                // For example, OP_ARM with status 0x08 on a partitioned panel for partition 2
                // expects 5085, while on a plain panel it expects 5083.
                const uint32_t text = !partitioned ? r.panelText : partition == 1 ? r.textA : r.textB;
                Converse(r.operation, partition, Panel{partitioned != 0, 16, 8},
                         {{{0xE5, 0x10, address, 0x00}, {0xE5, 0x10, address, r.status}}, {kEnd, {}}},
                         Refused(text));
                // Every refusal id must have a text.
                EXPECT_FALSE(LoadResString(text).empty());
            }
}

// Pins the exact wording of five texts, accents included.
TEST(OnlineCommands, ArmingStringsAreTheSystemsTexts)
{
    EXPECT_EQ(LoadResString(5085), "Partição B já está armada.");
    EXPECT_EQ(LoadResString(5083), "Painel já está armado.");
    EXPECT_EQ(LoadResString(5080), "Painel já está desarmado.");
    EXPECT_EQ(LoadResString(5091), "Partição B não está em Autoarma");
    EXPECT_EQ(LoadResString(5087), "Partição A está no Tempo de Saída.");
}

// ---- Chime ----

TEST(OnlineCommands, ChimeTraces)
{
    // Chime always reads 0x30, even on a partitioned panel. If bit 0x10 is set, it writes 0x01
    // with 0xEF twice; if clear, it writes 0x02 with 0x10 twice. A differing echo repeats the
    // write.
    RunCases({
        {"chime on: clears it", OP_TOGGLE_CHIME, 0, kPlain,
         {{{0xE5, 0x10, 0x30, 0x00}, {0xE5, 0x10, 0x30, 0x10}},
          {{0xE6, 0x01, 0x30, 0xEF, 0xEF}, {0xE6, 0x01, 0x30, 0xEF, 0xEF}},
          {kEnd, {}}},
         kDone},
        {"chime off: sets it", OP_TOGGLE_CHIME, 0, kPlain,
         {{{0xE5, 0x10, 0x30, 0x00}, {0xE5, 0x10, 0x30, 0xEF}},
          {{0xE6, 0x02, 0x30, 0x10, 0x10}, {0xE6, 0x02, 0x30, 0x10, 0x10}},
          {kEnd, {}}},
         kDone},
        {"echo that differs repeats the write", OP_TOGGLE_CHIME, 0, kParted,
         {{{0xE5, 0x10, 0x30, 0x00}, {0xE5, 0x10, 0x30, 0x00}},
          {{0xE6, 0x02, 0x30, 0x10, 0x10}, {0xE6, 0x02, 0x30, 0x10, 0x00}},
          {{0xE6, 0x02, 0x30, 0x10, 0x10}, {0xE6, 0x02, 0x30, 0x10, 0x10}},
          {kEnd, {}}},
         kDone},
    });
}

// ---- PGM ----

TEST(OnlineCommands, PgmTraces)
{
    // The PGM type is read at 0x4C plus the index, and the write to 0x25 carries 0x80 shifted
    // right by the index, twice. For index 7 that is 0x53 and 0x01; for index 5 it is 0x51 and
    // 0x04. In the first case the echo's data bytes differ from those sent and the command still
    // ends, while a reply of another frame kind repeats the write.
    RunCases({
        {"first PGM, pulse", OP_PGM, 0, kPlain,
         {{{0xE5, 0x90, 0x4C, 0x00}, {0xE5, 0x90, 0x4C, 0x47}},
          {{0xE6, 0x08, 0x25, 0x80, 0x80}, {0xE6, 0x08, 0x25, 0x00, 0x00}},
          {kEnd, {}}},
         kDone},
        {"eighth PGM", OP_PGM, 7, kPlain,
         {{{0xE5, 0x90, 0x53, 0x00}, {0xE5, 0x90, 0x53, 0x20}},
          {{0xE6, 0x08, 0x25, 0x01, 0x01}, {0xE6, 0x08, 0x25, 0x01, 0x01}},
          {kEnd, {}}},
         kDone},
        {"sixth of six", OP_PGM, 5, Panel{false, 12, 6},
         {{{0xE5, 0x90, 0x51, 0x00}, {0xE5, 0x90, 0x51, 0x49}},
          {{0xE6, 0x08, 0x25, 0x04, 0x04}, {0xE5, 0x08, 0x25, 0x04}}, // not the echo
          {{0xE6, 0x08, 0x25, 0x04, 0x04}, {0xE6, 0x08, 0x25, 0x04, 0x04}},
          {kEnd, {}}},
         kDone},
    });
}

// Only the four types marked switchable get a write. Every other type is refused with 5072 right
// after the type read.
TEST(OnlineCommands, PgmRefusalsByType)
{
    struct Row {
        uint8_t type;
        bool switchable;
    };
    const Row rows[] = {{0x20, true},  {0x47, true},  {0x48, true},  {0x49, true}, {0x00, false},
                        {0x41, false}, {0x46, false}, {0x4A, false}, {0xFF, false}};
    for (const Row& r : rows)
        for (int row : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "type " << int(r.type) << " row " << row);
            // Row 2 reads 0x4E and writes mask 0x20.
            const uint8_t address = static_cast<uint8_t>(0x4C + row);
            const uint8_t b = static_cast<uint8_t>(0x80 >> row);
            if (r.switchable)
                Converse(OP_PGM, row, kPlain,
                         {{{0xE5, 0x90, address, 0x00}, {0xE5, 0x90, address, r.type}},
                          {{0xE6, 0x08, 0x25, b, b}, {0xE6, 0x08, 0x25, b, b}},
                          {kEnd, {}}},
                         kDone);
            else
                Converse(OP_PGM, row, kPlain,
                         {{{0xE5, 0x90, address, 0x00}, {0xE5, 0x90, address, r.type}}, {kEnd, {}}},
                         Refused(5072));
        }
    // The text names PGM1 whichever PGM was refused.
    EXPECT_EQ(LoadResString(5072), "PGM1 deve ser programado como Pulso, Retenção ou Temporizador.");
}

// ---- Panel clock ----

namespace {

// Each call returns t and then moves t one second on. The second wraps from 59 to 0 without
// carrying into the minute, so frames stay consistent only if the machine reads the clock once.
// calls counts the reads when given.
LocalClock FixedClock(PanelTime t, int* calls = nullptr)
{
    // mutable lets the captured t advance. Each copy of the lambda keeps its own t.
    return [t, calls]() mutable {
        if (calls)
            ++*calls;
        PanelTime now = t;
        t.second = (t.second + 1) % 60; // time moves on between calls
        return now;
    };
}

// 2024-12-31 23:59:58, two seconds before the year turns.
const PanelTime kNewYearsEve{2024, 12, 31, 23, 59, 58};

void ConverseClock(const std::vector<Turn>& turns, Outcome outcome, int waitLimit = kClockWaitLimit,
                   int* clockCalls = nullptr)
{
    OnlineCommandContext ctx;
    ctx.clock = FixedClock(kNewYearsEve, clockCalls);
    ctx.clockWaitLimit = waitLimit;
    Converse(OP_SET_DATETIME, 0, kPlain, turns, outcome, &ctx);
}

// The three date and time writes for kNewYearsEve: 0x1F and 0x0C are 31 and 12, 0x18 and 0x17 are
// 24 and 23, 0x3B and 0x3A are 59 and 58. The last turn writes 0xEF to 0x24.
const std::vector<Turn> kClockWrites = {
    {{0xE6, 0x88, 0x12, 0x1F, 0x0C}, {0xE6, 0x88, 0x12, 0x1F, 0x0C}},
    {{0xE6, 0x88, 0x14, 0x18, 0x17}, {0xE6, 0x88, 0x14, 0x18, 0x17}},
    {{0xE6, 0x88, 0x16, 0x3B, 0x3A}, {0xE6, 0x88, 0x16, 0x3B, 0x3A}},
    {{0xE5, 0x01, 0x24, 0xEF}, {0xE5, 0x01, 0x24, 0x00}},
};

// Concatenates trace pieces in order, so a test can splice the shared clock writes between its own
// turns.
std::vector<Turn> Join(std::vector<std::vector<Turn>> parts)
{
    std::vector<Turn> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

// The panel answers free at once. The frames carry second 58 and the clock is read exactly once,
// even though it would have moved on.
TEST(OnlineCommands, ClockFramesCarryTheLocalTimeOfTheFirstStep)
{
    int calls = 0;
    ConverseClock(Join({{{{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x00}},
                         {{0xE6, 0x10, 0x21, 0x00, 0x00}, {0xE6, 0x10, 0x21, 0x00, 0xA0}}}, // free
                        kClockWrites,
                        {{{0xE5, 0x02, 0x24, 0x30}, {0xE5, 0x02, 0x24, 0x30}}, {kTransferEnd, {}}}}),
                  kTransferDone, kClockWaitLimit, &calls);
    EXPECT_EQ(calls, 1);
}

// A busy answer makes the machine write the 0x23 toggle, flipping its 0x08 bit each round (0x08,
// then 0x00), and read 0x21 again. An echo with the other bit repeats the write. After the clock
// writes, an echo of 0x02 at 0x24 other than 0x30 makes it read 0x24: with bit 0x10 clear it
// writes again, and with 0x10 set it finishes.
TEST(OnlineCommands, ClockWaitsForThePanelFlippingTheToggle)
{
    ConverseClock(Join({{{{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x00}},
                         {{0xE6, 0x10, 0x21, 0x00, 0x00}, {0xE6, 0x10, 0x21, 0x01, 0x00}}, // busy
                         {{0xE6, 0x58, 0x23, 0x0B, 0x08}, {0xE6, 0x58, 0x23, 0x0B, 0x08}},
                         {{0xE6, 0x10, 0x21, 0x00, 0x00}, {0xE6, 0x10, 0x21, 0x00, 0x01}}, // still busy
                         {{0xE6, 0x58, 0x23, 0x0B, 0x00}, {0xE6, 0x58, 0x23, 0x0B, 0x08}}, // not taken
                         {{0xE6, 0x58, 0x23, 0x0B, 0x00}, {0xE6, 0x58, 0x23, 0x0B, 0x00}},
                         {{0xE6, 0x10, 0x21, 0x00, 0x00}, {0xE6, 0x10, 0x21, 0x00, 0x00}}},
                        kClockWrites,
                        {{{0xE5, 0x02, 0x24, 0x30}, {0xE5, 0x02, 0x24, 0x10}}, // other mask: check
                         {{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x00}},  // bit not set: again
                         {{0xE5, 0x02, 0x24, 0x30}, {0xE5, 0x02, 0x24, 0x00}},
                         {{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x10}},  // taken
                         {kTransferEnd, {}}}}),
                  kTransferDone);
}

// The toggle starts at 0x00 because the 0x24 reply has 0x08 set, and t follows each flip.
TEST(OnlineCommands, ClockGivesUpOnAPanelThatStaysBusy)
{
    // Two waits allowed: the third busy answer ends the command with a message.
    std::vector<Turn> turns = {{{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x08}}};
    uint8_t t = 0x00;
    for (int i = 0; i < 2; ++i) {
        turns.push_back({{0xE6, 0x10, 0x21, 0x00, 0x00}, {0xE6, 0x10, 0x21, 0x00, 0x02}});
        turns.push_back({{0xE6, 0x58, 0x23, 0x0B, t}, {0xE6, 0x58, 0x23, 0x0B, t}});
        t ^= 0x08;
    }
    turns.push_back({{0xE6, 0x10, 0x21, 0x00, 0x00}, {0xE6, 0x10, 0x21, 0x00, 0x02}});
    turns.push_back({kTransferEnd, {}});
    // Giving up still ends as a transfer, and it carries the busy message.
    ConverseClock(turns, Outcome{CommandFinish::Transfer, IDS_CLOCK_PANEL_BUSY, 0}, 2);
    EXPECT_FALSE(LoadResString(IDS_CLOCK_PANEL_BUSY).empty());
}

// The panel takes the clock but never shows bit 0x10 at 0x24. After two rounds under the limit of
// 2, the command gives up with the same message.
TEST(OnlineCommands, ClockGivesUpWhenTheFinalBitIsNeverTaken)
{
    std::vector<Turn> turns = Join({{{{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x00}},
                                     {{0xE6, 0x10, 0x21, 0x00, 0x00}, {0xE6, 0x10, 0x21, 0x00, 0x00}}},
                                    kClockWrites});
    for (int i = 0; i < 2; ++i) {
        turns.push_back({{0xE5, 0x02, 0x24, 0x30}, {0xE5, 0x02, 0x24, 0x20}});
        turns.push_back({{0xE5, 0x10, 0x24, 0x00}, {0xE5, 0x10, 0x24, 0x20}});
    }
    turns.push_back({kTransferEnd, {}});
    ConverseClock(turns, Outcome{CommandFinish::Transfer, IDS_CLOCK_PANEL_BUSY, 0}, 2);
}

// A default context has a clock, and it returns calendar values in range. The year check depends
// on the host's time.
TEST(OnlineCommands, ClockOfTheSystemIsTheDefault)
{
    OnlineCommandContext ctx;
    ASSERT_TRUE(ctx.clock);
    const PanelTime t = ctx.clock();
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
}

// ---- Zone bypass ----

namespace {

// The zone's record byte that the command reads (page 0).
uint8_t RecordByte(int zone) { return static_cast<uint8_t>(0x03 + 4 * zone); }

// The common start of a plain-panel bypass: select page 0 at 0x6F, read the zone's record byte
// with 0x43 (answered 0x44), then read the status of partition 1.
std::vector<Turn> PlainBypassUpTo(int zone, uint8_t recordFlags, uint8_t status)
{
    const uint8_t a = RecordByte(zone);
    return {{{0xE5, 0x88, 0x6F, 0x00}, {0xE5, 0x88, 0x6F, 0x00}},
            {{0x43, a}, {0x44, a, recordFlags}},
            {{0xE5, 0x10, 0x30, 0x00}, {0xE5, 0x10, 0x30, status}}};
}

} // namespace

// With 16 zones, zones 0 to 7 sit at 0x3A and 8 to 15 at 0x3C. With 12 zones the split is 0 to 5
// and 6 to 11. In both cases the mask is 0x80 shifted right by the position within the byte, so
// zone 11 is 0x10 with 16 zones and 0x04 with 12. The write carries only the mask.
TEST(OnlineCommands, BypassBytesAndBitsFor12And16Zones)
{
    struct Row {
        int zones;
        int zone; // 0-based
        uint8_t address;
        uint8_t mask;
    };
    const Row rows[] = {
        {16, 0, 0x3A, 0x80},  {16, 7, 0x3A, 0x01},  {16, 8, 0x3C, 0x80}, {16, 11, 0x3C, 0x10},
        {16, 15, 0x3C, 0x01}, {12, 0, 0x3A, 0x80},  {12, 5, 0x3A, 0x04}, {12, 6, 0x3C, 0x80},
        {12, 11, 0x3C, 0x04},
    };
    for (const Row& r : rows)
        for (int op : {OP_BYPASS_ZONE, OP_UNBYPASS_ZONE}) {
            SCOPED_TRACE(testing::Message() << r.zones << " zones, zone " << r.zone + 1 << " op " << op);
            // The current byte is the opposite of the target for every zone in it, so each row
            // needs its toggle.
            const uint8_t current = op == OP_BYPASS_ZONE ? 0x00 : 0xFF; // the other way round
            Converse(op, r.zone, Panel{false, r.zones, 8},
                     Join({PlainBypassUpTo(r.zone, 0x21, 0x00),
                           {{{0xE5, 0x10, r.address, 0x00}, {0xE5, 0x10, r.address, current}},
                            {{0xE5, 0x04, r.address, r.mask}, {0xE5, 0x04, r.address, r.mask}},
                            {kEnd, {}}}}),
                     kDone);
        }
}

// A record with bit 0x20 set (0x20, 0x21) may be bypassed, while 0xDF is refused with 5078 before
// the status read. Status 0x08 or 0x40 refuses both operations with 5074. A page echo of 0x04
// repeats the selection. Refusal params are 1-based, so index 11 reports 12.
TEST(OnlineCommands, BypassTraces)
{
    RunCases({
        {"zone already bypassed: nothing toggled", OP_BYPASS_ZONE, 11, kPlain,
         Join({PlainBypassUpTo(11, 0x20, 0x00), {{{0xE5, 0x10, 0x3C, 0x00}, {0xE5, 0x10, 0x3C, 0x10}}, {kEnd, {}}}}),
         Refused(IDS_ZONE_ALREADY_BYPASSED, 12)},
        {"zone already enabled: nothing toggled", OP_UNBYPASS_ZONE, 11, kPlain,
         Join({PlainBypassUpTo(11, 0x20, 0x00), {{{0xE5, 0x10, 0x3C, 0x00}, {0xE5, 0x10, 0x3C, 0xEF}}, {kEnd, {}}}}),
         Refused(IDS_ZONE_ALREADY_ENABLED, 12)},
        {"zone may not be bypassed", OP_BYPASS_ZONE, 2, kPlain,
         {{{0xE5, 0x88, 0x6F, 0x00}, {0xE5, 0x88, 0x6F, 0x00}}, {{0x43, 0x0B}, {0x44, 0x0B, 0xDF}}, {kEnd, {}}},
         Refused(5078, 3)},
        {"armed system", OP_BYPASS_ZONE, 2, kPlain, Join({PlainBypassUpTo(2, 0x20, 0x08), {{kEnd, {}}}}),
         Refused(5074, 3)},
        {"system in exit time", OP_UNBYPASS_ZONE, 2, kPlain, Join({PlainBypassUpTo(2, 0x20, 0x40), {{kEnd, {}}}}),
         Refused(5074, 3)},
        {"page selection repeated until echoed", OP_BYPASS_ZONE, 0, kPlain,
         Join({{{{0xE5, 0x88, 0x6F, 0x00}, {0xE5, 0x88, 0x6F, 0x04}}},
               PlainBypassUpTo(0, 0x20, 0x00),
               {{{0xE5, 0x10, 0x3A, 0x00}, {0xE5, 0x10, 0x3A, 0x00}},
                {{0xE5, 0x04, 0x3A, 0x80}, {0xE5, 0x04, 0x3A, 0x80}},
                {kEnd, {}}}}),
         kDone},
    });
}

// On a partitioned panel the record is read with 0x73 and answered 0x77 with four bytes. The third
// byte says which partitions hold the zone: 0x80 for A and 0x40 for B, per the row names. Both
// statuses and both bypass bytes are read as pairs, and one write carries a mask per partition,
// 0x00 where nothing changes.
TEST(OnlineCommands, PartitionedBypassCases)
{
    struct Row {
        const char* name;
        int operation;
        uint8_t zoneByte2;  // d2 of the record: partitions
        uint8_t vA, vB;     // partition status bytes
        uint8_t bA, bB;     // bypass bytes of partition A and B (zone 3 is bit 5)
        uint8_t mA, mB;     // the toggle written, or none
        uint32_t refusal;
    };
    const Row rows[] = {
        {"A zone, A disarmed", OP_BYPASS_ZONE, 0x80, 0x00, 0x08, 0x00, 0x00, 0x20, 0x00, 0},
        {"B zone, B disarmed", OP_BYPASS_ZONE, 0x40, 0x08, 0x00, 0x00, 0x00, 0x00, 0x20, 0},
        {"both, one armed", OP_BYPASS_ZONE, 0xC0, 0x08, 0x00, 0x00, 0x00, 0x20, 0x20, 0},
        {"both, B already bypassed", OP_BYPASS_ZONE, 0xC0, 0x00, 0x00, 0x00, 0x20, 0x20, 0x00, 0},
        {"both, unbypass where bypassed", OP_UNBYPASS_ZONE, 0xC0, 0x00, 0x00, 0xDF, 0x20, 0x00, 0x20, 0},
        {"both already bypassed", OP_BYPASS_ZONE, 0xC0, 0x00, 0x00, 0x20, 0x20, 0, 0, IDS_ZONE_ALREADY_BYPASSED},
        {"A zone already enabled", OP_UNBYPASS_ZONE, 0x80, 0x00, 0x00, 0xDF, 0x20, 0, 0, IDS_ZONE_ALREADY_ENABLED},
        {"no partition", OP_BYPASS_ZONE, 0x3F, 0, 0, 0, 0, 0, 0, 5079},
        {"both armed", OP_BYPASS_ZONE, 0xC0, 0x08, 0x40, 0, 0, 0, 0, 5077},
        {"A zone, A armed", OP_BYPASS_ZONE, 0x80, 0x40, 0x00, 0, 0, 0, 0, 5075},
        {"B zone, B armed", OP_UNBYPASS_ZONE, 0x40, 0x00, 0x08, 0, 0, 0, 0, 5076},
    };
    const int zone = 2; // zone 3: record byte 0x0B, first half, bit 5
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<Turn> turns = {{{0xE5, 0x88, 0x6F, 0x00}, {0xE5, 0x88, 0x6F, 0x00}},
                                   {{0x73, 0x0B}, {0x77, 0x0B, 0x20, 0x00, r.zoneByte2, 0x00}}};
        // The trace ends where each refusal stops. 5079 comes right after the record read, 5075 to
        // 5077 after the status read, and the already-bypassed or already-enabled refusals after
        // the bypass bytes. Only an accepted row gets the write.
        if (r.refusal != 5079) {
            turns.push_back({{0xE6, 0x10, 0x30, 0x00, 0x00}, {0xE6, 0x10, 0x30, r.vA, r.vB}});
            if (r.refusal < 5075 || r.refusal > 5077) {
                turns.push_back({{0xE6, 0x10, 0x3A, 0x00, 0x00}, {0xE6, 0x10, 0x3A, r.bA, r.bB}});
                if (r.refusal == 0)
                    turns.push_back({{0xE6, 0x04, 0x3A, r.mA, r.mB}, {0xE6, 0x04, 0x3A, r.mA, r.mB}});
            }
        }
        turns.push_back({kEnd, {}});
        Converse(r.operation, zone, kParted, turns, r.refusal ? Refused(r.refusal, 3) : kDone);
    }
}

// The two spaces before 3 are part of the expected text.
TEST(OnlineCommands, BypassRefusalTextsCarryTheZoneNumber)
{
    EXPECT_EQ(FormatResString(5078, 12), "Não é permitido Inibir zona 12.");
    EXPECT_EQ(FormatResString(5075, 3), "Partição A deve estar desarmada para inibir zona  3.");
    EXPECT_EQ(FormatResString(5079, 7), "Zona 7 não pertence a esta partição.");
    EXPECT_EQ(FormatResString(IDS_ZONE_ALREADY_BYPASSED, 4).find('4') != std::string::npos, true);
    EXPECT_EQ(FormatResString(IDS_ZONE_ALREADY_ENABLED, 4).find('4') != std::string::npos, true);
}

// ---- Arguments and RAM locations that cannot be used ----

TEST(OnlineCommands, UnusableArgumentsEndTheCommandBeforeAnyFrame)
{
    struct Row {
        const char* name;
        int operation;
        int argument;
        Panel panel;
    };
    const Row rows[] = {
        {"partition 0", OP_ARM, 0, kPlain},
        {"partition 3", OP_DISARM, 3, kParted},
        {"partition -1", OP_CANCEL_AUTOARM, -1, kPlain},
        {"zone 17 of 16", OP_BYPASS_ZONE, 16, kPlain},
        {"zone 13 of 12", OP_UNBYPASS_ZONE, 12, Panel{false, 12, 6}},
        {"negative zone", OP_BYPASS_ZONE, -1, kPlain},
        {"panel reporting no zones", OP_BYPASS_ZONE, 0, Panel{false, 0, 8}},
        {"panel with 8 zones: no bypass bytes for it", OP_BYPASS_ZONE, 0, Panel{false, 8, 8}},
        {"PGM 7 of 6", OP_PGM, 6, Panel{false, 12, 6}},
        {"PGM 9", OP_PGM, 8, kPlain},
        {"panel reporting no PGMs", OP_PGM, 0, Panel{false, 16, 0}},
        {"negative PGM", OP_PGM, -1, kPlain},
        {"not an online command", OP_READ_MASTER, 0, kPlain},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Converse(r.operation, r.argument, r.panel, {{kEnd, {}}}, Refused(IDS_COMMAND_NOT_AVAILABLE));
    }
    EXPECT_FALSE(LoadResString(IDS_COMMAND_NOT_AVAILABLE).empty());
}

// Each row writes one value into one RAM-location table position the operation uses. The first
// call must then send only the end frame and refuse.
TEST(OnlineCommands, AbsentRamLocationsEndTheCommandBeforeAnyFrame)
{
    struct Row {
        int operation;
        int argument;
        int spoiled; // table position made unusable
        uint8_t value;
    };
    const Row rows[] = {
        {OP_ARM, 1, 17, 0xFF},          {OP_ARM, 2, 30, 0xFF},          {OP_ARM, 1, 12, 0x08},
        {OP_DISARM, 1, 18, 0x20},       {OP_CANCEL_AUTOARM, 1, 19, 0x09}, {OP_TOGGLE_CHIME, 0, 17, 0xFF},
        {OP_PGM, 0, 31, 0xFF},          {OP_PGM, 2, 50, 0xFD},          {OP_SET_DATETIME, 0, 4, 0x80},
        {OP_SET_DATETIME, 0, 46, 0xFF}, {OP_BYPASS_ZONE, 11, 37, 0xFF}, {OP_BYPASS_ZONE, 0, 20, 0xFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "op " << r.operation << " position " << r.spoiled);
        CUploadData data;
        PanelModel model;
        Prepare(data, model, kPlain);
        data.m_ramLocations[static_cast<size_t>(r.spoiled)] = r.value;
        OnlineCommandContext ctx;
        ctx.g_CommandArg = r.argument;
        uint8_t step = 1, progress = 0;
        CCommBuff tx;
        const CommandResult res =
            RunOnlineCommand(ctx, data, model, r.operation, Reply(kStatusFrame), tx, step, progress);
        EXPECT_EQ(Hex(Sent(tx)), Hex(kEnd));
        EXPECT_EQ(res.finish, CommandFinish::Command);
        EXPECT_EQ(res.messageId, IDS_COMMAND_NOT_AVAILABLE);
    }
}

// Clearing entry 4 of the EEPROM map leaves zone index 4 without a record, so CmdBypass, called
// directly, refuses before any frame.
TEST(OnlineCommands, AZoneWithoutItsRecordIsNotBypassed)
{
    CUploadData data;
    PanelModel model;
    Prepare(data, model, kPlain);
    data.m_eepromMap[4] = eeloc_t{};
    OnlineCommandContext ctx;
    ctx.g_CommandArg = 4;
    uint8_t step = 1, progress = 0;
    CCommBuff tx;
    const CommandResult res =
        CmdBypass(ctx, data, model, OP_BYPASS_ZONE, Reply(kStatusFrame), tx, step, progress);
    EXPECT_EQ(Hex(Sent(tx)), Hex(kEnd));
    EXPECT_EQ(res.messageId, IDS_COMMAND_NOT_AVAILABLE);
}

// The rows fit step times 100 divided by a per-operation count, rounded down. With 6 for arming, 1
// gives 16 and 5 gives 83. With 4 for chime and PGM, 3 gives 75. With 18 for the clock, 7 gives 38
// and 17 gives 94. With 10 for bypass, 9 gives 90.
TEST(OnlineCommands, ProgressFollowsTheStep)
{
    struct Row {
        int operation;
        int argument;
        uint8_t step;
        uint8_t progress;
    };
    const Row rows[] = {
        {OP_ARM, 1, 1, 16},       {OP_ARM, 1, 5, 83},       {OP_TOGGLE_CHIME, 0, 3, 75},
        {OP_PGM, 0, 1, 25},       {OP_SET_DATETIME, 0, 7, 38}, {OP_SET_DATETIME, 0, 17, 94},
        {OP_BYPASS_ZONE, 0, 9, 90},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "op " << r.operation << " step " << int(r.step));
        CUploadData data;
        PanelModel model;
        Prepare(data, model, kPlain);
        OnlineCommandContext ctx;
        ctx.g_CommandArg = r.argument;
        uint8_t step = r.step, progress = 0;
        CCommBuff tx;
        RunOnlineCommand(ctx, data, model, r.operation, Reply(kStatusFrame), tx, step, progress);
        EXPECT_EQ(progress, r.progress);
    }
}

// ---- Handing a command to the session ----

TEST(OnlineCommands, ArgumentIsCheckedAndTravelsWithItsCode)
{
    // Counts for 12 zones and 6 PGMs bound the arguments: zone index 12, PGM index 6 and partition
    // 0 are all refused as BadArgument. Chime does not use its argument, so 77 is stored as 0.
    PanelModel counts;
    ASSERT_TRUE(counts.SetReportedModel(35, 46, 12, 6));
    struct Row {
        int current;
        bool online;
        int code;
        int argument;
        OnlineSetResult result;
        int operationAfter;
        int argumentAfter;
    };
    const int before = 1; // the argument already stored
    const Row rows[] = {
        {OP_IDLE, true, OP_BYPASS_ZONE, 11, OnlineSetResult::Accepted, OP_BYPASS_ZONE, 11},
        {OP_IDLE, true, OP_ARM, 2, OnlineSetResult::Accepted, OP_ARM, 2},
        {OP_IDLE, true, OP_TOGGLE_CHIME, 77, OnlineSetResult::Accepted, OP_TOGGLE_CHIME, 0},
        // No session online: refused, nothing kept for the next login.
        {OP_NONE, false, OP_ARM, 2, OnlineSetResult::Offline, OP_NONE, before},
        {OP_LOGIN, false, OP_PGM, 5, OnlineSetResult::Offline, OP_LOGIN, before},
        {OP_IDLE, false, OP_DISARM, 1, OnlineSetResult::Offline, OP_IDLE, before},
        // The session ended (or went back to its login) after g_Online was read.
        {OP_NONE, true, OP_ARM, 2, OnlineSetResult::Offline, OP_NONE, before},
        // Another operation runs: its argument stays.
        {OP_BYPASS_ZONE, true, OP_BYPASS_ZONE, 4, OnlineSetResult::Dropped, OP_BYPASS_ZONE, before},
        {OP_READ_INSTALLER, true, OP_DISARM, 2, OnlineSetResult::Dropped, OP_READ_INSTALLER, before},
        // Refused before the session sees anything.
        {OP_IDLE, true, OP_BYPASS_ZONE, 12, OnlineSetResult::BadArgument, OP_IDLE, before},
        {OP_IDLE, true, OP_PGM, 6, OnlineSetResult::BadArgument, OP_IDLE, before},
        {OP_IDLE, true, OP_ARM, 0, OnlineSetResult::BadArgument, OP_IDLE, before},
        {OP_IDLE, true, OP_READ_MASTER, 0, OnlineSetResult::BadArgument, OP_IDLE, before},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "current " << r.current << " online " << r.online << " code " << r.code
                                        << " arg " << r.argument);
        CUploadData data;
        // Reach idle, store OP_ARM with argument 1, then move to the row's operation, so every row
        // starts with the same stored argument.
        data.BeginSession();
        data.ChangeOperation(OP_IDLE);
        ASSERT_TRUE(data.SetOperation(OP_ARM, before));
        data.ChangeOperation(r.current);
        EXPECT_EQ(SetOnlineOperation(data, r.code, r.argument, counts, r.online), r.result);
        EXPECT_EQ(data.Operation(), r.operationAfter);
        // No row may leave anything queued.
        EXPECT_EQ(data.GetQueuedOperation(), OP_NONE);
        EXPECT_EQ(data.CommandArg(), r.argumentAfter);
    }
}

// A command given before or during the login never reaches the session; a
// transfer given then still waits for the login.
TEST(OnlineCommands, NothingIsQueuedForTheLogin)
{
    // Walks every code from OP_ARM to OP_PGM. Each is refused with no session, while the link
    // opens, and during login, and none is left for FinishLogin.
    for (int code = OP_ARM; code <= OP_PGM; ++code) {
        SCOPED_TRACE(code);
        CUploadData data;
        EXPECT_FALSE(data.SetOperation(code, 1)); // no session
        data.BeginSession();
        EXPECT_FALSE(data.SetOperation(code, 1)); // opening the link
        data.EnterLogin();
        EXPECT_FALSE(data.SetOperation(code, 1)); // logging in
        EXPECT_EQ(data.GetQueuedOperation(), OP_NONE);
        EXPECT_EQ(data.FinishLogin(), OP_NONE);
        EXPECT_EQ(data.Operation(), OP_IDLE);
        EXPECT_FALSE(data.NewOperation());
        EXPECT_TRUE(data.SetOperation(code, 1)); // logged in and idle
    }
    // A transfer given before login stays queued through it, unlike a command.
    CUploadData data;
    data.BeginSession();
    EXPECT_TRUE(data.SetOperation(OP_READ_EVENTS));
    data.EnterLogin();
    EXPECT_EQ(data.GetQueuedOperation(), OP_READ_EVENTS);
}

TEST(OnlineCommands, ArgumentReachesTheMachineWithItsCode)
{
    CUploadData data;
    PanelModel model; // 16 zones
    data.BeginSession();
    data.ChangeOperation(OP_IDLE);
    ASSERT_EQ(SetOnlineOperation(data, OP_BYPASS_ZONE, 9, model, true), OnlineSetResult::Accepted);
    // The worker announces it: the machine gets that argument, the injected
    // clock stays, what the last command kept is gone.
    OnlineCommandContext ctx;
    ctx.g_CommandArg = 3;
    ctx.bypassMaskA = 0x20;
    ctx.clock = FixedClock(kNewYearsEve);
    // BeginOnlineCommand takes the argument from the document and clears bypassMaskA. Minute 59
    // shows the injected clock was kept.
    BeginOnlineCommand(ctx, data);
    EXPECT_EQ(ctx.g_CommandArg, 9);
    EXPECT_EQ(ctx.bypassMaskA, 0);
    EXPECT_EQ(ctx.clock().minute, 59);
    // Running now: a new command is dropped and the argument stays.
    EXPECT_EQ(SetOnlineOperation(data, OP_BYPASS_ZONE, 2, model, true), OnlineSetResult::Dropped);
    EXPECT_EQ(data.CommandArg(), 9);
}
