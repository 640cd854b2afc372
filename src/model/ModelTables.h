#pragma once
#include <array>
#include <cstdint>

namespace corvane {

// Zone types: one row per type code 00 to 16, first the string id of the
// type's name (-1: no such type), then rules 1 to 19, one per option column
// of the installer page's zone list.
constexpr int kZoneTypeCount = 17;
constexpr int kZoneTypeRules = 19;
using ZoneTypeRow = std::array<int, 1 + kZoneTypeRules>;

enum ZoneRule : int {
    ZONE_RULE_FREE = 0,    // the cell is free
    ZONE_RULE_CLEARED = 1, // disabled and cleared
    ZONE_RULE_TICKED = 2,  // disabled and ticked
};

// Two halves: rows 0-16 for model 33, rows 17-33 for every model above 33.
extern const std::array<ZoneTypeRow, 2 * kZoneTypeCount> ZoneTypeTable;

// PGM type name ids: 88 for model 33, then 96 for every model above 33
// (there the index is the type code); -1 marks a slot without a type.
constexpr int kPgmTypesModel33 = 88;
constexpr int kPgmTypesLater = 96;
extern const std::array<int, kPgmTypesModel33 + kPgmTypesLater> PgmTypeTable;

// One row of a report-event set: the event's name id and the fixed
// two-digit text of its second column (8 wide characters, zero-filled).
struct ReportEventRow {
    int nameId;
    char16_t text[8];
};

// Events whose 4x2 report code is a single hexadecimal digit.
constexpr int kReportLockedEventCount = 18;
extern const std::array<int, kReportLockedEventCount> ReportLockedEvents;

// One set of report events with its row count and its locked events.
struct ReportEventSet {
    const ReportEventRow* rows;
    int count;
    int lockedCount;
    const int* lockedEvents;
};

// Set A: model 33 (56 rows); set B: models 34, 35, 38, 39 (58 rows);
// set C: the 16-zone models (62 rows).
extern const ReportEventSet ReportEventTableA;
extern const ReportEventSet ReportEventTableB;
extern const ReportEventSet ReportEventTableC;

} // namespace corvane
