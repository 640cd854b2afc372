/*
 * Table-driven tests of FormatEventRecord, which turns one event record into a text line dated by
 * an EventClock. A record is a code byte and a word w. The call then steps the clock back by the
 * minutes the record carries and leaves that step in w. EventTextModel counts decide which code
 * ranges become user, zone, system and other rows, so one code can mean different events on
 * different models. The second test feeds a log newest first, so each line takes the clock that
 * the newer records left behind.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "link/operations/EventText.h"

using namespace corvane;

namespace {

// The cases treat the first count as the width of each user-event row (46 + 3 is Stay, 4 * 46 + 7
// is duress) and the second as the number of zones (zone rows step by 16). Models 33 and 34 lack
// events that model 36 has.
const EventTextModel kModel36{46, 16, 8, 36, true};
const EventTextModel kModel34{46, 12, 8, 34, false};
const EventTextModel kModel33{46, 12, 8, 33, false};

// Day 5, 10:00, March 2024.
const EventClock kMarch5{2024, 2, 1440 * 4 + 600};
// The clock counts minutes from the start of the month and months from 0. 1440 * 4 + 600 is four
// whole days plus ten hours, so 10:00 on 5 March, the prefix below.
const std::string kAt = " 10:00  05.Mar.2024 ";
// Text for a code that matches no row of the chosen table.
const std::string kUnknown = "Evento desconhecido. Chame o instalador!";

// One row: the model and clock going in, the record's code and w, and the line, clock and w
// expected after the call.
struct Case {
    const char* what;
    EventTextModel model;
    EventClock before;
    uint8_t code;
    uint32_t w;
    std::string line;
    EventClock after;
    uint32_t wAfter;
};

// Steps back within the month only; the cases that use it stay after the month start.
EventClock Minus(EventClock c, uint32_t minutes)
{
    c.minute -= minutes;
    return c;
}

const std::vector<Case>& Cases()
{
    // Example: "user, partition A" has w 0x8010, which gives the prefix "Partição A", a 16-minute
    // step back and w 16 after the call. In "leap February" the clock stands at 00:10 on 1 March
    // 2024. 0x0FFF steps back 4095 minutes into February, whose 29 days are 41760 minutes, so the
    // minute becomes 10 + 41760 - 4095 in month 1; 2023 uses 28 days, or 40320. Code 245 steps
    // 4096 minutes in both its cases, whatever the low bits.
    static const std::vector<Case> cases = {
        // User events.
        {"user, partition A", kModel36, kMarch5, 5, 0x8010, kAt + "Partição A Armado por usuário 5",
         Minus(kMarch5, 16), 16},
        {"user, no partition", kModel36, kMarch5, 5, 0, kAt + " Armado por usuário 5", kMarch5, 0},
        {"user, partition B", kModel36, kMarch5, 1, 0x4000, kAt + "Partição B Armado por usuário master",
         kMarch5, 0},
        {"user stay", kModel36, kMarch5, 46 + 3, 0, kAt + " Armado Stay por usuário 3", kMarch5, 0},
        {"user duress", kModel36, kMarch5, 4 * 46 + 7, 0, kAt + " Usuário 7 sob coação", kMarch5, 0},
        {"user 5U matches no row", kModel36, kMarch5, 5 * 46, 0, kAt + " " + kUnknown, kMarch5, 0},
        {"user last range row", kModel36, kMarch5, 5 * 46 + 15, 0, kAt + " Falhou Autoarma", kMarch5, 0},
        {"user 250 after the ranges", kModel36, kMarch5, 250, 0,
         kAt + " Autoarma cancelado por autodesarma", kMarch5, 0},
        // Zone and keypad events (B = 64).
        {"zone intrusion", kModel36, kMarch5, 96, 0x1000, kAt + " Intrusão na zona 1", kMarch5, 0},
        {"zone last row", kModel36, kMarch5, 64 + 8 * 16 + 15, 0x1000,
         kAt + " Tamper restaurado na zona 16", kMarch5, 0},
        {"zone past the last row", kModel36, kMarch5, 64 + 9 * 16, 0x1000, kAt + " " + kUnknown,
         kMarch5, 0},
        {"keypad, partition A", kModel36, kMarch5, 0, 0x9000,
         kAt + "Partição A Pedido de Serviço por teclado 1", kMarch5, 0},
        {"keypad, partition B", kModel36, kMarch5, 5, 0x5000,
         kAt + "Partição B Pedido de Serviço por teclado 6", kMarch5, 0},
        {"device tamper", kModel36, kMarch5, 40, 0x1000, kAt + " Tamper acionado dispositivo 9",
         kMarch5, 0},
        {"keypad tamper restored", kModel36, kMarch5, 48, 0x1000,
         kAt + " Restauração Tamper teclado 1", kMarch5, 0},
        {"device tamper restored", kModel36, kMarch5, 61, 0x1000,
         kAt + " Tamper restaurado dispositivo 14", kMarch5, 0},
        // System events (t = 78, u = 94, v = 110 for 16 zones).
        {"system, both partitions", kModel36, kMarch5, 0, 0x6000, kAt + "Partições A&B Queda de AC",
         kMarch5, 0},
        {"system gap in the codes", kModel36, kMarch5, 24, 0x2000, kAt + " " + kUnknown, kMarch5, 0},
        {"system text with a percent sign", kModel36, kMarch5, 14, 0x2000,
         kAt + " Lista de eventos 90%", kMarch5, 0},
        {"system text with a percent sign 2", kModel36, kMarch5, 15, 0x2000,
         kAt + " Lista de eventos 100%", kMarch5, 0},
        {"patrol duress", kModel36, kMarch5, 30 + 32 + 4, 0x2000, kAt + " Coação na ronda zone 5",
         kMarch5, 0},
        {"radio sensor lost", kModel36, kMarch5, 110, 0x2000,
         kAt + " Perdeu contato com sensor RF zona 01", kMarch5, 0},
        {"radio sensor restored", kModel36, kMarch5, 110 + 16 + 2, 0x2000,
         kAt + " Restaurou contato com sensor RF zona 03", kMarch5, 0},
        {"added to bus", kModel36, kMarch5, 94 + 8, 0x2000, kAt + " Modulo 9 adcionado", kMarch5, 0},
        {"240 to 244 before the ranges", kModel36, kMarch5, 244, 0x2000,
         kAt + " Todos os eventos foram marcados como lidos.", kMarch5, 0},
        {"code 245: time only, 4096 minutes", kModel36, kMarch5, 245, 0x2000, kAt + " ",
         {2024, 2, 1440 + 13 * 60 + 44}, 4096},
        {"code 245, both partitions", kModel36, kMarch5, 245, 0x6005, kAt + "Partições A&B ",
         Minus(kMarch5, 4096), 4096},
        {"model 34: keypad removed", kModel34, kMarch5, 66, 0x2000, kAt + " Teclado 1 removido",
         kMarch5, 0},
        {"model 33: no bus events", kModel33, kMarch5, 66, 0x2000, kAt + " " + kUnknown, kMarch5, 0},
        {"model 34: no radio sensors", kModel34, kMarch5, 98, 0x2000, kAt + " " + kUnknown, kMarch5, 0},
        // PGM, patrol and card events.
        {"PGM", kModel36, kMarch5, 0, 0xA000, kAt + " PGM ativado por PC", kMarch5, 0},
        {"PGM, both partitions", kModel36, kMarch5, 4, 0xE000,
         kAt + "Partições A&B PGM ativado por usuário 2", kMarch5, 0},
        {"PGM off by user", kModel36, kMarch5, 46 + 6, 0xA000, kAt + " PGM desativado por usuário 2",
         kMarch5, 0},
        {"card by user", kModel36, kMarch5, 5 * 46 + 9, 0xA000,
         kAt + " Cartão não confirmado por usuário 45", kMarch5, 0},
        // Sensor test.
        {"sensor test", kModel36, kMarch5, 0, 0xC000, kAt + "Sensor em teste aberto zona 1", kMarch5, 0},
        {"sensor test, partition A", kModel36, kMarch5, 16, 0xC000,
         kAt + "Partição A Sensor em teste aberto zona 1", kMarch5, 0},
        {"sensor test closed, partition B", kModel36, kMarch5, 5 * 16 + 2, 0xC000,
         kAt + "Partição B Sensor em teste fechado zona 3", kMarch5, 0},
        {"sensor test unknown", kModel36, kMarch5, 6 * 16, 0xC000, kAt + kUnknown, kMarch5, 0},
        // Categories without a table.
        {"unknown category", kModel36, kMarch5, 7, 0x3000, kAt + kUnknown, kMarch5, 0},
        {"unknown category 15", kModel36, kMarch5, 0, 0xF001, kAt + kUnknown, Minus(kMarch5, 1), 1},
        // Clock events.
        {"code 253 sets year and month", kModel36, kMarch5, 253, 0x1701, "", {2023, 1, 1440 * 4 + 600},
         0x1701},
        {"code 254 sets the minute", kModel36, kMarch5, 254, 0x0FA0, "", {2024, 2, 4000}, 0x0FA0},
        {"code 255", kModel36, kMarch5, 255, 100, kAt + " Data e Hora ajustada", {2024, 2, 100}, 100},
        {"code 255 ignores category bits", kModel36, kMarch5, 255, 0x8064, kAt + " Data e Hora ajustada",
         {2024, 1, 0x8064}, 0x8064},
        // Stepping back over month ends.
        {"leap February", kModel36, {2024, 2, 10}, 0, 0x0FFF,
         " 00:10  01.Mar.2024  Armado por senha de manutenção", {2024, 1, 10 + 41760 - 4095}, 0x0FFF},
        {"February of a common year", kModel36, {2023, 2, 10}, 0, 0x0FFF,
         " 00:10  01.Mar.2023  Armado por senha de manutenção", {2023, 1, 10 + 40320 - 4095}, 0x0FFF},
        {"January back to December", kModel36, {2024, 0, 10}, 0, 20,
         " 00:10  01.Jan.2024  Armado por senha de manutenção", {2023, 11, 10 + 44640 - 20}, 20},
        {"April has 30 days", kModel36, {2024, 4, 10}, 0, 20,
         " 00:10  01.Mai.2024  Armado por senha de manutenção", {2024, 3, 10 + 43200 - 20}, 20},
        // What the panel may send beyond the rules.
        {"month above 11", kModel36, {2024, 12, 600}, 5, 0, " 10:00  01.???.2024  Armado por usuário 5",
         {2024, 12, 600}, 0},
        {"month far out, stepping back", kModel36, {2024, 200, 10}, 5, 20,
         " 00:10  01.???.2024  Armado por usuário 5", {2024, 199, 10 + 44640 - 20}, 20},
        {"month 255 from code 253", kModel36, kMarch5, 253, 0x18FF, "", {2024, 255, 1440 * 4 + 600},
         0x18FF},
        {"w beyond 16 bits", kModel36, kMarch5, 0, 0x12000, kAt + " Queda de AC", kMarch5, 0},
        {"huge counts", {INT_MAX, INT_MAX, INT_MAX, 36, true}, kMarch5, 5, 0,
         kAt + " Armado por usuário 5", kMarch5, 0},
        {"no counts", {0, 0, 0, 36, true}, kMarch5, 0, 0x1000, kAt + " Tamper acionado dispositivo 9",
         kMarch5, 0},
    };
    // The static table is built on the first call only.
    return cases;
}

} // namespace

// Each case starts from its own copies of clock and w, so changes made by one call stay out of the
// next case; SCOPED_TRACE names the failing case.
TEST(FormatEventRecord, TextLineAndClockForEachCase)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        EventClock clock = c.before;
        uint32_t w = c.w;
        // Starts non-empty so the cases for codes 253 and 254 show that the call empties the line.
        std::string line = "stale";
        // Clock records set the clock instead of stepping it. Code 253 with w 0x1701 sets 2023 and
        // month 1, and 254 sets the minute to w. Code 255 also sets the minute from w but still
        // prints a line. All three leave w as given.
        FormatEventRecord(line, clock, w, c.code, c.model);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(clock.year, c.after.year);
        EXPECT_EQ(clock.month, c.after.month);
        EXPECT_EQ(clock.minute, c.after.minute);
        EXPECT_EQ(w, c.wAfter);
    }
}

// A log read newest first: each line is dated by the clock the newer events
// left behind.
TEST(FormatEventRecord, ClockRunsBackThroughALog)
{
    // One record as the log holds it, before formatting.
    struct Record {
        uint8_t code;
        uint32_t w;
    };
    const Record log[] = {
        {5, 0x0010},    // 10:00, then 16 minutes back
        {253, 0x1801},  // clock: 2024, February (no line)
        {254, 1440 * 28 + 1439}, // clock: day 29, 23:59 (no line)
        {0, 0x6000 | 1440},      // 23:59 on the 29th, then a day back
        {96, 0x1000},            // 23:59 on the 28th
    };
    // Trace: the first record prints at 10:00 on 5 March and steps back 16 minutes. Then 253 sets
    // February 2024 and 254 sets 23:59 on the 29th. The system record prints there and steps back
    // 1440 minutes, so the zone record prints at 23:59 on the 28th.
    EventClock clock = kMarch5;
    std::vector<std::string> lines;
    for (const Record& r : log) {
        // w is copied for each record because the call rewrites it.
        uint32_t w = r.w;
        std::string line;
        FormatEventRecord(line, clock, w, r.code, kModel36);
        // Clock records give empty lines, which the expected log leaves out.
        if (!line.empty())
            lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         kAt + " Armado por usuário 5",
                         " 23:59  29.Fev.2024 Partições A&B Queda de AC",
                         " 23:59  28.Fev.2024  Intrusão na zona 1",
                     }));
}
