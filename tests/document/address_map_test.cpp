/*
 * Checks the EEPROM address table that BuildEepromMap fills into a CUploadData for each panel
 * model code from 33 to 41. Expected addresses come from kRuns, a compact description of the three
 * layouts, plus an 8 by 4 block of entries checked on its own. Each test builds a fresh PanelModel
 * and data pair through Build. Further tests cover the marker written to image byte 0, the size of
 * the report block, the RAM location table, the one-digit code locations, entry 214's dependence
 * on the user count, and that rebuilding repeats itself and leaves the rest of the data alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "document/AddressMap.h"
#include "link/session/CUploadData.h"
#include "model/PanelModel.h"

using namespace corvane;

namespace {

// Both address and length read 0xFFFF for an entry that the layout lacks.
constexpr uint16_t kAbsent = 0xFFFF;

// The address table of the three layouts with 46 users: a run of entries
// from `first` to `last`, each `length` bytes, the first at the given
// address (A / B / C); every further entry of a run follows the one before.
struct Run {
    int first, last;
    uint16_t length;
    uint16_t a, b, c;
};

// Run {81, 103, 2, 0x101} puts entry 83 at 0x101 + 2 * 2 = 0x105. The layouts part at entry 104: A
// lacks 104-109, so 110 follows the 23 two-byte entries at 0x101 + 46 = 0x12F; B adds 104-105
// (0x133) and C also adds 106-109 (0x13B). Runs may share bytes: 197 starts where 72 does, and
// seven 8-byte entries from 0x170 end at 0x1A8, where 79 and 80 both sit.
const Run kRuns[] = {
    {67, 67, 1, 0x001, 0x001, 0x001},
    {0, 15, 4, 0x002, 0x002, 0x002},
    {16, 29, 1, 0x042, 0x042, 0x042},
    {184, 184, 1, 0x050, 0x050, 0x050},
    {192, 192, 1, 0x051, 0x051, 0x051},
    {189, 191, 1, 0x052, 0x052, 0x052},
    {182, 183, 1, 0x055, 0x055, 0x055},
    {187, 188, 1, 0x057, 0x057, 0x057},
    {185, 186, 1, 0x059, 0x059, 0x059},
    {180, 181, 1, 0x05B, 0x05B, 0x05B},
    {30, 33, 1, 0x05D, 0x05D, 0x05D},
    {147, 147, 1, 0x061, 0x061, 0x061},
    {34, 53, 1, 0x062, 0x062, 0x062},
    {70, 71, 1, 0x076, 0x076, 0x076},
    {66, 66, 1, 0x079, 0x079, 0x079},
    {68, 69, 1, 0x07A, 0x07A, 0x07A},
    {54, 55, 1, 0x07C, 0x07C, 0x07C},
    {143, 144, 1, 0x07E, 0x07E, 0x07E},
    {141, 142, 1, 0x080, 0x080, 0x080},
    {145, 146, 1, 0x082, 0x082, 0x082},
    {56, 59, 1, 0x084, 0x084, 0x084},
    // 148-179 are checked on their own below.
    {64, 65, 1, 0x0A8, 0x0A8, 0x0A8},
    {60, 63, 1, 0x0AA, 0x0AA, 0x0AA},
    {195, 195, 1, 0x0AE, 0x0AE, 0x0AE},
    {196, 196, 1, 0x100, 0x100, 0x100},
    {81, 103, 2, 0x101, 0x101, 0x101},
    {104, 105, 2, kAbsent, 0x12F, 0x12F},
    {106, 109, 2, kAbsent, kAbsent, 0x133},
    {110, 118, 2, 0x12F, 0x133, 0x13B},
    {193, 194, 2, 0x141, 0x145, 0x14D},
    {119, 140, 2, 0x145, 0x149, 0x151},
    {197, 197, 1, 0x170, 0x174, 0x17C},
    {72, 78, 8, 0x170, 0x174, 0x17C},
    {79, 79, 1, 0x1A8, 0x1AC, 0x1B4},
    {80, 80, 1, 0x1A8, 0x1AC, 0x1B4},
    {198, 213, 16, 0x300, 0x300, 0x300},
    {214, 214, 16, kAbsent, 0x524, 0x524},
};

// One model code with its layout letter, the marker expected in image byte 0 and its number of
// report event rows.
struct ModelLayout {
    uint8_t code;
    char layout; // 'A', 'B' or 'C'
    uint8_t marker;
    int reportRows;
};

// Codes 34, 35, 38 and 39 are layout B, and 36, 37, 40 and 41 are layout C.
const ModelLayout kModels[] = {
    {33, 'A', 0xAB, 56}, {34, 'B', 0xAC, 58}, {35, 'B', 0xAD, 58},
    {36, 'C', 0xAE, 62}, {37, 'C', 0xAF, 62}, {38, 'B', 0xAC, 58},
    {39, 'B', 0xAD, 58}, {40, 'C', 0xAE, 62}, {41, 'C', 0xAF, 62},
};

struct Built {
    PanelModel model;
    std::unique_ptr<CUploadData> data = std::make_unique<CUploadData>();
};

// SetModel must run before BuildEepromMap, which lays out the map from the model's current code.
std::unique_ptr<Built> Build(uint8_t code)
{
    auto b = std::make_unique<Built>();
    b->model.SetModel(code);
    BuildEepromMap(b->model, *b->data);
    return b;
}

} // namespace

// Checks the table itself: a run typed with a wrong range leaves an entry uncounted or counted
// twice. The vector is sized kEepromMapEntries, so every run must stay inside the map.
TEST(AddressMap, TheRunsCoverEveryEntryOnce)
{
    std::vector<int> seen(kEepromMapEntries, 0);
    for (const auto& r : kRuns)
        for (int e = r.first; e <= r.last; ++e)
            ++seen[static_cast<size_t>(e)];
    for (int e = 148; e <= 179; ++e)
        ++seen[static_cast<size_t>(e)];
    for (int e = 0; e < kEepromMapEntries; ++e)
        EXPECT_EQ(seen[static_cast<size_t>(e)], 1) << "entry " << e;
}

TEST(AddressMap, EveryEntryOfEveryModel)
{
    for (const auto& m : kModels) {
        auto b = Build(m.code);
        const EepromMap& map = b->data->m_eepromMap;
        for (const auto& r : kRuns) {
            // The run's start for this model's layout; kAbsent means the whole run is missing.
            const uint16_t first = m.layout == 'A' ? r.a : m.layout == 'B' ? r.b : r.c;
            for (int e = r.first; e <= r.last; ++e) {
                if (first == kAbsent) {
                    EXPECT_EQ(map[e].address, kAbsent) << "model " << int(m.code) << " entry " << e;
                    EXPECT_EQ(map[e].length, 0xFFFF) << "model " << int(m.code) << " entry " << e;
                    continue;
                }
                // Each entry follows the one before by the run's length, e.g. entry 90 of run
                // 81-103 lies at 0x101 + 9 * 2 = 0x113.
                const uint16_t expected = static_cast<uint16_t>(first + (e - r.first) * r.length);
                EXPECT_EQ(map[e].address, expected) << "model " << int(m.code) << " entry " << e;
                EXPECT_EQ(map[e].length, r.length) << "model " << int(m.code) << " entry " << e;
            }
        }
        // Entries 148-179 go column by column: e = 148 + 8 * j + i sits at 0x088 + 4 * i + j, so
        // 148 is at 0x088, 156 at 0x089 and 149 at 0x08C.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) {
                const int e = 148 + 8 * j + i;
                EXPECT_EQ(map[e].address, 0x088 + 4 * i + j) << "model " << int(m.code) << " entry " << e;
                EXPECT_EQ(map[e].length, 1);
            }
    }
}

TEST(AddressMap, LayoutMarkerAndReportBlock)
{
    for (const auto& m : kModels) {
        auto b = Build(m.code);
        const EepromMap& map = b->data->m_eepromMap;
        EXPECT_EQ(b->data->m_image[0], m.marker) << int(m.code);
        EXPECT_EQ(LayoutMarker(m.code), m.marker);
        // The block between entries 196 and 197 holds two bytes per report row: A gives (0x170 -
        // 0x100) / 2 = 56, B (0x174 - 0x100) / 2 = 58 and C (0x17C - 0x100) / 2 = 62.
        const int pairs = (map[197].address - map[196].address) / 2;
        EXPECT_EQ(pairs, m.reportRows) << int(m.code);
        int rows = 0;
        b->model.GetReportEventTable(rows);
        EXPECT_EQ(pairs, rows) << int(m.code); // one pair per report event
        // Entries 79 and 80 must agree in address and length in every layout.
        EXPECT_EQ(map[79], map[80]);
    }
}

TEST(AddressMap, ModelsOfOneLayoutShareTheMap)
{
    // Compares whole entry arrays: the four B codes give one map, the four C codes another, and A
    // differs from both.
    auto b34 = Build(34), b35 = Build(35), b38 = Build(38), b39 = Build(39);
    EXPECT_EQ(b34->data->m_eepromMap.entries, b35->data->m_eepromMap.entries);
    EXPECT_EQ(b34->data->m_eepromMap.entries, b38->data->m_eepromMap.entries);
    EXPECT_EQ(b34->data->m_eepromMap.entries, b39->data->m_eepromMap.entries);
    auto b36 = Build(36), b37 = Build(37), b40 = Build(40), b41 = Build(41);
    EXPECT_EQ(b36->data->m_eepromMap.entries, b37->data->m_eepromMap.entries);
    EXPECT_EQ(b36->data->m_eepromMap.entries, b40->data->m_eepromMap.entries);
    EXPECT_EQ(b36->data->m_eepromMap.entries, b41->data->m_eepromMap.entries);
    EXPECT_NE(b34->data->m_eepromMap.entries, b36->data->m_eepromMap.entries);
    EXPECT_NE(b34->data->m_eepromMap.entries, Build(33)->data->m_eepromMap.entries);
}

TEST(AddressMap, RamLocationTable)
{
    // The same bytes are expected for codes 33, 34 and 41, one from each layout, so the RAM table
    // does not depend on the layout.
    const uint8_t expected[kRamLocationCount] = {
        0x07, 0x21, 0x22, 0x24, 0x04, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x23, 0x24, 0x03, 0x20,
        0xFF, 0xFF, 0xFF, 0x30, 0x03, 0x07, 0x06, 0xFF, 0x04, 0x01, 0xFF, 0x00, 0x05, 0x02,
        0x01, 0x00, 0x31, 0x25, 0x26, 0x32, 0x33, 0x3A, 0x3B, 0x3C, 0x3D, 0x11, 0x03, 0x02,
        0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x49, 0x07, 0x4C, 0x54, 0x5C, 0x00, 0x6E, 0x00,
    };
    for (uint8_t code : {uint8_t{33}, uint8_t{34}, uint8_t{41}}) {
        auto b = Build(code);
        for (int i = 0; i < kRamLocationCount; ++i)
            EXPECT_EQ(b->data->m_ramLocations[static_cast<size_t>(i)], expected[i]) << i;
    }
}

TEST(AddressMap, NibbleCodeLocationsOfLayoutC)
{
    // Model 36 is layout C. Its 18 locations are single bytes, and 0x100, just before the first,
    // must not count.
    auto b = Build(36);
    const std::vector<uint16_t> expected = {0x101, 0x10D, 0x117, 0x12B, 0x12D, 0x13B,
                                            0x13D, 0x13F, 0x141, 0x143, 0x145, 0x149,
                                            0x14B, 0x14D, 0x14F, 0x175, 0x177, 0x179};
    const auto locations = b->model.NibbleCodeLocations();
    ASSERT_EQ(locations.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(locations[i].address, expected[i]) << i;
        EXPECT_EQ(locations[i].length, 1);
        EXPECT_TRUE(b->model.IsNibbleCodeLocation(expected[i]));
    }
    EXPECT_FALSE(b->model.IsNibbleCodeLocation(0x100));
}

// The one-digit code bytes are the 4x2 bytes of exactly the locked events'
// rows of the model's report set, in every layout.
TEST(AddressMap, NibbleCodeLocationsAreTheLockedEventsRows)
{
    for (const auto& m : kModels) {
        auto b = Build(m.code);
        const auto d = b->model.Snapshot();
        int count = 0;
        const ReportEventRow* rows = d.GetReportEventTable(count);
        const int* locked = nullptr;
        const int n = d.GetReportLockedEvents(locked);
        std::set<uint16_t> expected;
        // Row i's pair starts at entry 196's address + 2 * i and the code sits in its second byte,
        // so row 0 gives 0x101 in every layout.
        for (int i = 0; i < count; ++i)
            if (std::find(locked, locked + n, rows[i].nameId) != locked + n)
                expected.insert(static_cast<uint16_t>(b->data->m_eepromMap[196].address + 2 * i + 1));
        std::set<uint16_t> actual;
        for (const auto& loc : d.m_nibbleCodeLocations)
            actual.insert(loc.address);
        // Every model has exactly 18 such locations.
        EXPECT_EQ(d.m_nibbleCodeLocations.size(), 18u);
        EXPECT_EQ(actual, expected) << int(m.code);
    }
}

TEST(AddressMap, EntryFourteenFollowsTheUserCount)
{
    struct Case {
        uint8_t code;
        int users;
        uint16_t address;
    };
    // Entry 214 moves 6 bytes per user from 0x524 at 46 users: 45 gives 0x51E, 40 gives 0x524 - 36
    // = 0x500, and 50 gives 0x53C. Counts above 50 are held at 50, and layout A has no entry 214.
    const Case cases[] = {
        {36, 46, 0x524}, {36, 45, 0x51E}, {34, 45, 0x51E}, {40, 40, 0x500},
        {36, 50, 0x53C}, {36, 200, 0x53C}, // bounded to 50 users
        {33, 45, kAbsent},
    };
    for (const auto& c : cases) {
        Built b;
        // Built directly instead of through Build, so that the reported user count is set before
        // the map is laid out.
        b.model.SetReportedModel(c.code, c.users, 16, 8);
        BuildEepromMap(b.model, *b.data);
        EXPECT_EQ(b.data->m_eepromMap[214].address, c.address) << int(c.code) << "/" << c.users;
    }
}

TEST(AddressMap, RebuildingGivesTheSameTablesAndTouchesNothingElse)
{
    Built b;
    b.model.SetModel(38);
    // Marks in image byte 1 and read image byte 0 show that a rebuild leaves those buffers alone,
    // apart from the marker in image byte 0.
    b.data->m_image[1] = 0x42;
    b.data->m_readImage[0] = 0x11;
    BuildEepromMap(b.model, *b.data);
    const EepromMap first = b.data->m_eepromMap;
    const auto firstRam = b.data->m_ramLocations;
    BuildEepromMap(b.model, *b.data);
    EXPECT_EQ(b.data->m_eepromMap.entries, first.entries);
    EXPECT_EQ(b.data->m_ramLocations, firstRam);
    EXPECT_EQ(b.model.NibbleCodeLocations().size(), 18u);
    EXPECT_EQ(b.data->m_image[1], 0x42);
    EXPECT_EQ(b.data->m_readImage[0], 0x11);

    // A model change rebuilds the whole map; nothing of the old layout stays.
    b.model.SetModel(33);
    // Switching to layout A must drop entries 104 and 214, which layout B had, and rewrite the
    // marker.
    BuildEepromMap(b.model, *b.data);
    EXPECT_FALSE(b.data->m_eepromMap.IsPresent(104));
    EXPECT_FALSE(b.data->m_eepromMap.IsPresent(214));
    EXPECT_EQ(b.data->m_image[0], 0xAB);
}
