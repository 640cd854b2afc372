/*
 * Turns one downloaded event record into a dated text line and walks a rebuilt clock backwards
 * through the log. The top four bits of the record's word pick a category, and each category's
 * table builder lays out code ranges from the panel's counts of users, zones or keypads. The first
 * row whose range holds the code gives a string-table text, formatted with a number when the row
 * asks for one. Records must arrive newest first, since each line is dated with the clock before
 * it steps back.
 */
#include "link/operations/EventText.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "link/operations/TextFormat.h"
#include "platform/StringTable.h"

namespace corvane {
namespace {

constexpr uint32_t IDS_PARTITION_A = 66;
constexpr uint32_t IDS_PARTITION_B = 67;
constexpr uint32_t IDS_PARTITIONS_AB = 68;
constexpr uint32_t IDS_UNKNOWN_EVENT = 371;
constexpr uint32_t IDS_MONTH_ABBREV_FIRST = 1280;
constexpr uint32_t IDS_CLOCK_ADJUSTED = 508;

constexpr uint8_t SYSTEM_EVENT_GAP = 245; // no text; the gap to the next event is 4096 minutes
constexpr uint32_t SYSTEM_EVENT_GAP_MINUTES = 4096;

// One row of an event table: the codes lo..hi map to a string-table text.
// A text with a number field gets c - base (Offset) or a fixed number (Fixed);
// a text without one is never used as a format.
struct Row {
    enum Kind : uint8_t { Plain, Offset, Fixed };
    int lo;
    int hi;
    uint32_t id;
    Kind kind;
    int value;
    uint32_t prefix; // 0: none; else a text put before it, with a blank
};

Row One(int c, uint32_t id) { return {c, c, id, Row::Plain, 0, 0}; }
// The number shown is c - base, so a base one below lo numbers the range from 1: Numbered(30, 45,
// 382, 29) gives code 30 the number 1 and code 45 the number 16.
Row Numbered(int lo, int hi, uint32_t id, int base, uint32_t prefix = 0)
{
    return {lo, hi, id, Row::Offset, base, prefix};
}
Row WithNumber(int c, uint32_t id, int n) { return {c, c, id, Row::Fixed, n, 0}; }

// Gives consecutive codes from first one plain text each, in the order of ids: AddRun(rows, 26,
// {1017, 711, 712, 713}) covers codes 26 to 29.
void AddRun(std::vector<Row>& rows, int first, std::initializer_list<uint32_t> ids)
{
    int c = first;
    for (uint32_t id : ids)
        rows.push_back(One(c++, id));
}

// The first matching row wins, so push order sets precedence where ranges overlap; a range with hi
// below lo, such as Numbered(2, U - 1) when U is 1, matches nothing.
const Row* Match(const std::vector<Row>& rows, int c)
{
    for (const Row& r : rows)
        if (c >= r.lo && c <= r.hi)
            return &r;
    return nullptr;
}

std::string RowText(const Row& r, int c)
{
    std::string text;
    switch (r.kind) {
    case Row::Plain:
        text = LoadResString(r.id);
        break;
    case Row::Offset:
        text = FormatResString(r.id, c - r.value);
        break;
    case Row::Fixed:
        text = FormatResString(r.id, r.value);
        break;
    }
    if (r.prefix != 0)
        return LoadResString(r.prefix) + " " + text;
    return text;
}

// Codes no row covers get the unknown-event text rather than an empty string, so they still
// produce a line.
std::string TableText(const std::vector<Row>& rows, int c)
{
    const Row* r = Match(rows, c);
    return r ? RowText(*r, c) : LoadResString(IDS_UNKNOWN_EVENT);
}

// Counts come from the panel at login; keep them to what one byte can say.
int Count(int n) { return std::clamp(n, 0, 255); }

std::string UserText(int c, const EventTextModel& m)
{
    // An empty result makes FormatEventRecord leave the line empty and skip stepping the clock.
    if (c == EVENT_SET_YEAR_MONTH || c == EVENT_SET_MINUTE)
        return {};
    if (c == EVENT_CLOCK_ADJUSTED)
        return LoadResString(IDS_CLOCK_ADJUSTED);
    const int U = Count(m.users);
    // Five blocks of U codes where the first two codes have fixed texts and the rest number the
    // user from 2: with U = 32, code 34 is in the second block and gets 34 - 32 = 2.
    std::vector<Row> rows = {
        One(0, 256), One(1, 257), Numbered(2, U - 1, 258, 0),
        One(U, 512), One(U + 1, 513), Numbered(U + 2, 2 * U - 1, 514, U),
        One(2 * U, 302), One(2 * U + 1, 303), Numbered(2 * U + 2, 3 * U - 1, 304, 2 * U),
        One(3 * U, 4757), One(3 * U + 1, 4758), Numbered(3 * U + 2, 4 * U - 1, 4759, 3 * U),
        One(4 * U, 400), One(4 * U + 1, 401), Numbered(4 * U + 2, 5 * U - 1, 402, 4 * U),
        One(5 * U + 1, 366), One(5 * U + 2, 367), One(5 * U + 3, 368), One(5 * U + 4, 369),
        One(5 * U + 5, 370), One(5 * U + 7, 372), One(5 * U + 8, 373), One(5 * U + 9, 142),
        One(5 * U + 12, 377), One(5 * U + 13, 378), One(5 * U + 14, 379), One(5 * U + 15, 380),
        // Only when none of the ranges above took the code.
        One(250, 141), One(251, 4764), One(252, 4765),
    };
    return TableText(rows, c);
}

std::string ZoneText(int c, const EventTextModel& m)
{
    const int K = Count(m.keypads);
    const int Z = Count(m.zones);
    const int B = 6 * K + 16;
    std::vector<Row> rows = {
        Numbered(0, K - 1, 504, -1),
        Numbered(K, 2 * K - 1, 458, K - 1),
        Numbered(2 * K, 3 * K - 1, 466, 2 * K - 1),
        Numbered(3 * K, 4 * K - 1, 473, 3 * K - 1),
        Numbered(4 * K, 5 * K - 1, 250, 4 * K - 1),
        Numbered(5 * K, 5 * K + 5, 259, 5 * K - 9), // devices 9 to 14
        One(5 * K + 6, 254),
        One(5 * K + 7, 252),
        Numbered(5 * K + 8, 6 * K + 7, 251, 5 * K + 7),
        Numbered(6 * K + 8, 6 * K + 13, 260, 6 * K - 1),
        One(6 * K + 14, 255),
        One(6 * K + 15, 253),
    };
    // One block of Z codes per zone event; the number is the zone.
    const uint32_t zoneIds[] = {348, 354, 718, 480, 459, 467, 474, 452, 475};
    // With K = 2 and Z = 8 the zone blocks start at B = 28, so codes 28 to 35 are zones 1 to 8 of
    // text 348 and 36 to 43 belong to 354.
    int first = B;
    for (uint32_t id : zoneIds) {
        rows.push_back(Numbered(first, first + Z - 1, id, first - 1));
        first += Z;
    }
    return TableText(rows, c);
}

// Empty for the gap event, which has no words of its own.
std::string SystemText(int c, const EventTextModel& m)
{
    if (c == SYSTEM_EVENT_GAP)
        return {};
    // t is the first code after the three zone blocks, with u and v 16 and 32 codes further; Z =
    // 16 gives t = 78, u = 94, v = 110.
    const int Z = Count(m.zones);
    const int t = 30 + 3 * Z;
    const int u = t + 16;
    const int v = t + 32;
    std::vector<Row> rows;
    // These take precedence over the ranges below.
    AddRun(rows, 240, {510, 511, 4766, 4767, 263});
    AddRun(rows, 0, {486, 487, 488, 489, 490, 491, 492, 493, 494, 495, 1012, 1014,
                     498, 499, 500, 501, 502, 1016, 464, 1013, 1015});
    AddRun(rows, 26, {1017, 711, 712, 713});
    rows.push_back(Numbered(30, 30 + Z - 1, 382, 29));
    rows.push_back(Numbered(30 + Z, 30 + 2 * Z - 1, 388, 29 + Z));
    rows.push_back(Numbered(30 + 2 * Z, t - 1, 394, 29 + 2 * Z));
    // Only for m.code above 33: each group numbers eight codes 1 to 8, gives the ninth the fixed
    // number 9 and six plain texts, leaving t + 15 and u + 15 unmatched.
    if (m.code > 33) {
        rows.push_back(Numbered(t, t + 7, 42, t - 1));
        rows.push_back(WithNumber(t + 8, 43, 9));
        AddRun(rows, t + 9, {44, 45, 46, 47, 48, 51});
        rows.push_back(Numbered(u, u + 7, 34, u - 1));
        rows.push_back(WithNumber(u + 8, 35, 9));
        AddRun(rows, u + 9, {36, 37, 38, 39, 40, 41});
    }
    if (m.sixteenZone) {
        int first = v;
        for (uint32_t id : {25u, 26u, 27u, 28u}) {
            rows.push_back(Numbered(first, first + Z - 1, id, first - 1));
            first += Z;
        }
    }
    return TableText(rows, c);
}

std::string PgmText(int c, const EventTextModel& m)
{
    const int U = Count(m.users);
    // Five groups of U + 2 codes: four single texts, then codes numbering the user from 2; in the
    // first group code 4 gives 4 - 2 = 2.
    std::vector<Row> rows = {
        One(0, 4760), One(1, 266), One(2, 4761), One(3, 4762),
        Numbered(4, U + 1, 4763, 2),
        One(U + 2, 714), One(U + 3, 267), One(U + 4, 715), One(U + 5, 716),
        Numbered(U + 6, 2 * U + 3, 717, U + 4),
        One(2 * U + 4, 4755), One(2 * U + 5, 558), One(2 * U + 6, 559), One(2 * U + 7, 560),
        Numbered(2 * U + 8, 3 * U + 5, 561, 2 * U + 6),
        One(3 * U + 6, 4756), One(3 * U + 7, 605), One(3 * U + 8, 606), One(3 * U + 9, 607),
        Numbered(3 * U + 10, 4 * U + 7, 608, 3 * U + 8),
        One(4 * U + 8, 268), One(4 * U + 9, 272), One(4 * U + 10, 269), One(4 * U + 11, 270),
        Numbered(4 * U + 12, 5 * U + 9, 271, 4 * U + 10),
    };
    return TableText(rows, c);
}

std::string SensorTestText(int c, const EventTextModel& m)
{
    const int Z = Count(m.zones);
    std::vector<Row> rows = {
        Numbered(0, Z - 1, 652, -1),
        Numbered(Z, 2 * Z - 1, 652, Z - 1, IDS_PARTITION_A),
        Numbered(2 * Z, 3 * Z - 1, 652, 2 * Z - 1, IDS_PARTITION_B),
        Numbered(3 * Z, 4 * Z - 1, 658, 3 * Z - 1),
        Numbered(4 * Z, 5 * Z - 1, 658, 4 * Z - 1, IDS_PARTITION_A),
        Numbered(5 * Z, 6 * Z - 1, 658, 5 * Z - 1, IDS_PARTITION_B),
    };
    return TableText(rows, c);
}

std::string PartitionPrefix(unsigned f)
{
    if (f & 8)
        return LoadResString(IDS_PARTITION_A);
    if (f & 4)
        return LoadResString(IDS_PARTITION_B);
    return {};
}

std::string BothPartitionsIf(bool both) { return both ? LoadResString(IDS_PARTITIONS_AB) : std::string(); }

// The composed text of an event; empty when the event has none.
std::string ComposeEventText(uint8_t c, unsigned f, const EventTextModel& m)
{
    if (c >= EVENT_SET_YEAR_MONTH)
        f = 0; // clock events: w is no category
    // Bits 4 and 8 add a partition prefix to user and zone texts, while for system and PGM texts
    // bit 4 adds the both-partitions text; categories 3, 7, 11, 13 and 15 read as unknown.
    switch (f) {
    case 0:
    case 4:
    case 8: {
        std::string text = UserText(c, m);
        // Clock records stay empty; any other user text gets a blank in front, also when there is
        // no prefix.
        return text.empty() ? text : PartitionPrefix(f) + " " + text;
    }
    case 1:
    case 5:
    case 9:
        return PartitionPrefix(f) + " " + ZoneText(c, m);
    case 2:
    case 6:
        return BothPartitionsIf(f == 6) + " " + SystemText(c, m);
    case 10:
    case 14:
        return BothPartitionsIf(f == 14) + " " + PgmText(c, m);
    case 12:
        return SensorTestText(c, m);
    default:
        return LoadResString(IDS_UNKNOWN_EVENT);
    }
}

bool IsLeapYear(unsigned year) { return year % 4 == 0; }

// Month is 0-based: February 2024 gives 29 * 1440 = 41760 minutes.
uint32_t MonthMinutes(unsigned month, unsigned year)
{
    static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month > 11)
        return 31 * 1440; // a month the panel made up: take the longest
    unsigned days = kDays[month];
    if (month == 1 && IsLeapYear(year))
        days = 29;
    return days * 1440;
}

// Borrows at most one month: from 1 March 2024 01:40 (month 2, minute 100) a delta of 200 goes to
// February, adds 41760 and leaves 41660, which is 29 February 22:20.
void StepBack(EventClock& clock, uint32_t delta)
{
    if (clock.minute < delta) {
        if (clock.month == 0) {
            clock.month = 11;
            clock.year = static_cast<uint16_t>(clock.year - 1);
        } else {
            clock.month = static_cast<uint16_t>(clock.month - 1);
        }
        clock.minute += MonthMinutes(clock.month, clock.year);
    }
    clock.minute -= delta;
}

// 6360 minutes is day 5 (6360 / 1440 = 4, plus 1) at 18:00; month abbreviations are consecutive
// string ids from January.
std::string DatedLine(const EventClock& clock, const std::string& text)
{
    const unsigned m = clock.minute & 0xFFFF;
    const unsigned h = (m % 1440) / 60;
    const unsigned i = (m % 1440) % 60;
    const unsigned d = m / 1440 + 1;
    const std::string abbrev =
        clock.month <= 11 ? LoadResString(IDS_MONTH_ABBREV_FIRST + clock.month) : std::string("???");
    return StringPrintf(" %02u:%02u  %02u.%s.%u %s", h, i, d, abbrev.c_str(),
                        unsigned{clock.year}, text.c_str());
}

} // namespace

void FormatEventRecord(std::string& line, EventClock& clock, uint32_t& w, uint8_t code,
                       const EventTextModel& model)
{
    // Normal records keep the category in the top four bits and a 0 to 4095 minute delta below;
    // clock records use all 16 bits as their value.
    const uint32_t word = w & 0xFFFF;
    const bool clockEvent = code >= EVENT_SET_YEAR_MONTH;
    const unsigned f = word >> 12;
    uint32_t delta = clockEvent ? word : (word & 0xFFF);
    // The gap event stands for 4096 minutes, one more than twelve bits hold.
    if (!clockEvent && (f == 2 || f == 6) && code == SYSTEM_EVENT_GAP)
        delta = SYSTEM_EVENT_GAP_MINUTES;

    const std::string text = ComposeEventText(code, f, model);
    line.clear();
    if (!text.empty()) {
        line = DatedLine(clock, text);
        StepBack(clock, delta);
    }

    // Clock records set the clock after any line: year 2000 plus the high byte, month from the low
    // byte; code 255 gets its dated line first, then its word replaces the minute.
    if (code == EVENT_SET_YEAR_MONTH) {
        clock.year = static_cast<uint16_t>(2000 + (word >> 8));
        clock.month = static_cast<uint16_t>(word & 0xFF);
    } else if (code == EVENT_SET_MINUTE || code == EVENT_CLOCK_ADJUSTED) {
        clock.minute = word;
    }
    if (!clockEvent)
        w = delta;
}

} // namespace corvane
