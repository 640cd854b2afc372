/*
 * Checks PanelModel against its model codes 33 to 41. It covers the counts and flags SetModel
 * sets, the limits SetReportedModel puts on reported counts, and the zone-type, PGM-type and
 * report-event tables each model selects, with the string ids they hold. It also checks the
 * nibble-code location search, and that Snapshot never mixes two models while another thread calls
 * SetModel. Table lookups go through a PanelModelData copy taken by ModelData, not through the
 * live model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "model/PanelModel.h"
#include "platform/StringTable.h"

using namespace corvane;

namespace {

struct ModelCase {
    uint8_t code;
    int zones, pgms;
    bool verkast, sixteen;
    const char* name;
};

// Only code 33 has 6 PGMs. The 16-zone codes are 36, 37, 40 and 41, and the flagged edition is
// every odd code from 35 on.
const ModelCase kModels[] = {
    {33, 12, 6, false, false, "Panel v2.1 "},
    {34, 12, 8, false, false, "Talvo (8 PGMs, 12 zonas)"},
    {35, 12, 8, true, false, "Talvo (8 PGMs, 12 zonas, Verkast)"},
    {36, 16, 8, false, true, "Miravo (8 PGMs, 16 zonas, wireless)"},
    {37, 16, 8, true, true, "Miravo (8 PGMs, 16 zonas, wireless, Verkast)"},
    {38, 12, 8, false, false, "Corvane 12IP"},
    {39, 12, 8, true, false, "Corvane 12IP (8 PGMs, 12 zonas, Verkast)"},
    {40, 16, 8, false, true, "Corvane 16IP"},
    {41, 16, 8, true, true, "Corvane 16IP (8 PGMs, 16 zonas, wireless, Verkast)"},
};

// A fresh model set to `code`, returned as a snapshot copy so the model object can go out of
// scope.
PanelModelData ModelData(uint8_t code)
{
    PanelModel m;
    m.SetModel(code);
    return m.Snapshot();
}

} // namespace

TEST(PanelModel, StartsAsModel36)
{
    PanelModel m;
    const auto d = m.Snapshot();
    EXPECT_EQ(d.m_code, 36);
    EXPECT_EQ(d.m_nZones, 16);
    EXPECT_EQ(d.m_nPgms, 8);
    EXPECT_EQ(d.m_nUsers, 46);
    EXPECT_EQ(d.m_nKeypads, 8);
    // No nibble-code locations exist until SetNibbleCodeLocations is called.
    EXPECT_TRUE(d.m_nibbleCodeLocations.empty());
}

TEST(PanelModel, SetModelGivesCountsTestsAndNames)
{
    for (const auto& c : kModels) {
        PanelModel m;
        // Switches to another model first, so the values checked come from this SetModel and not
        // from the constructor's default 36.
        m.SetModel(c.code == 36 ? 33 : 36);
        m.SetModel(c.code);
        EXPECT_EQ(m.Code(), c.code);
        EXPECT_EQ(m.Zones(), c.zones) << int(c.code);
        EXPECT_EQ(m.Pgms(), c.pgms) << int(c.code);
        EXPECT_EQ(m.Users(), 46);
        EXPECT_EQ(m.Keypads(), 8);
        EXPECT_EQ(m.IsVerkastEdition(), c.verkast) << int(c.code);
        EXPECT_EQ(m.IsSixteenZoneModel(), c.sixteen) << int(c.code);
        EXPECT_EQ(PanelModel::GetModelName(c.code), c.name);
    }
    // An unknown code's name ends in its value as two hex digits: 42 gives "2A".
    EXPECT_EQ(PanelModel::GetModelName(42), "Painel desconhecido: 2A");
    EXPECT_EQ(PanelModel::GetModelName(0x20), "Painel desconhecido: 20");
}

TEST(PanelModel, SetModelOutsideTheRangeChangesNothing)
{
    for (uint8_t bad : {uint8_t{0}, uint8_t{32}, uint8_t{42}, uint8_t{255}}) {
        PanelModel m;
        m.SetModel(33);
        // The reported counts are set first, so the checks below show that a bad code leaves them
        // in place as well as the code.
        m.SetReportedModel(33, 40, 10, 4);
        m.SetModel(bad);
        const auto d = m.Snapshot();
        EXPECT_EQ(d.m_code, 33);
        EXPECT_EQ(d.m_nUsers, 40);
        EXPECT_EQ(d.m_nZones, 10);
        EXPECT_EQ(d.m_nPgms, 4);
        EXPECT_FALSE(m.SetReportedModel(bad, 46, 16, 8));
        EXPECT_EQ(m.Code(), 33);
    }
}

TEST(PanelModel, ReportedCountsStayUntilTheNextSetModel)
{
    PanelModel m;
    m.SetModel(36);
    ASSERT_TRUE(m.SetReportedModel(36, 40, 16, 8));
    EXPECT_EQ(m.Users(), 40);
    // Replacing the nibble-code locations leaves the reported counts alone; only the next SetModel
    // restores the model's own 46 users.
    m.SetNibbleCodeLocations({{0x101, 1}});
    EXPECT_EQ(m.Users(), 40); // a layout pass does not reset the counts
    m.SetModel(36);
    EXPECT_EQ(m.Users(), 46);
}

TEST(PanelModel, ReportedCountsAreBoundedToWhatTheProgramHolds)
{
    struct Case {
        int users, zones, pgms;
        int expUsers, expZones, expPgms;
    };
    // Users are held to 1..50, zones to 0..16 and PGMs to 0..8, whatever the code's own counts.
    // For example, 51/17/9 becomes 50/16/8, and -5/-1/-1 becomes 1/0/0. Keypads stay 8.
    const Case cases[] = {
        {46, 16, 8, 46, 16, 8},   {45, 12, 6, 45, 12, 6},  {50, 16, 8, 50, 16, 8},
        {51, 17, 9, 50, 16, 8},   {255, 255, 255, 50, 16, 8}, {0, 0, 0, 1, 0, 0},
        {-5, -1, -1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        PanelModel m;
        ASSERT_TRUE(m.SetReportedModel(40, c.users, c.zones, c.pgms));
        const auto d = m.Snapshot();
        EXPECT_EQ(d.m_code, 40);
        EXPECT_EQ(d.m_nUsers, c.expUsers) << c.users;
        EXPECT_EQ(d.m_nZones, c.expZones) << c.zones;
        EXPECT_EQ(d.m_nPgms, c.expPgms) << c.pgms;
        EXPECT_EQ(d.m_nKeypads, 8);
    }
}

TEST(PanelModel, ZoneTypeNames)
{
    struct Case {
        uint8_t model, type;
        int nameId;
    };
    // GetZoneTypeName returns a string id, or -1 both for unnamed types such as 7, 8 and 9 and for
    // types 17 and above, which lie past the 17-row table.
    const Case cases[] = {
        {33, 0, 6009},  {36, 0, 6009},  {33, 6, 6022},  {34, 6, 6022}, {36, 10, 6015},
        {36, 13, 6019}, {36, 14, 6018}, {41, 16, 6021}, {36, 7, -1},   {36, 8, -1},
        {33, 9, -1},    {36, 17, -1},   {33, 17, -1},   {36, 255, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelData(c.model).GetZoneTypeName(c.type), c.nameId)
            << int(c.model) << "/" << int(c.type);
    EXPECT_EQ(LoadResString(6021), "16/ronda");
    EXPECT_EQ(LoadResString(6014), "05/24h intrusão");
}

TEST(PanelModel, ZoneTypeRulesFollowTheModelHalf)
{
    // Column 0 of a row holds the name id, so the rules are read from column 1 to kZoneTypeRules,
    // with rule values 0, 1 and 2 written as F, C and T.
    auto letters = [](const ZoneTypeRow& row) {
        std::string s;
        for (int k = 1; k <= kZoneTypeRules; ++k)
            s += "FCT"[row[static_cast<size_t>(k)]];
        return s;
    };
    struct Case {
        uint8_t model, type;
        const char* rules;
    };
    // Model 33 gets a different half of ZoneTypeTable than the higher codes. For example, type 12
    // differs only in rule 16: F for model 33, C for model 36.
    const Case cases[] = {
        {33, 0, "CCCCCCCCCCCCCCCTCFF"},  {34, 0, "CCCCCCCCCCCCCCCCTCC"},
        {33, 1, "FFFFFFFFCCFFFFFFFFF"},  {40, 1, "FFFFFFFFCCFFFFFCFFF"},
        {33, 12, "TCFFCCCFFFFFFFFFFFF"}, {36, 12, "TCFFCCCFFFFFFFFCFFF"},
        {33, 16, "FTFCTCCFCCFCFFFTTFF"}, {36, 16, "FTFCTCCFCCFCFFFCTTF"},
        {36, 8, "FFFFFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        int count = 0;
        const ZoneTypeRow* table = ModelData(c.model).GetZoneTypeTable(count);
        ASSERT_EQ(count, 17);
        EXPECT_EQ(letters(table[c.type]), c.rules) << int(c.model) << "/" << int(c.type);
    }
    // Both halves carry the same names, and every name has its text.
    for (int t = 0; t < kZoneTypeCount; ++t) {
        EXPECT_EQ(ZoneTypeTable[static_cast<size_t>(t)][0],
                  ZoneTypeTable[static_cast<size_t>(t + kZoneTypeCount)][0]);
        const int id = ZoneTypeTable[static_cast<size_t>(t)][0];
        if (id >= 0) {
            char prefix[12];
            std::snprintf(prefix, sizeof prefix, "%02d/", t);
            EXPECT_EQ(LoadResString(static_cast<uint32_t>(id)).rfind(prefix, 0), 0u) << t;
        }
    }
}

TEST(PanelModel, PgmTypeNames)
{
    struct Case {
        uint8_t model, index;
        int nameId;
    };
    // Model 33's table is shorter and shifted: its index 0x14 names what index 0x18 names for the
    // others (807), and 87 is its last usable index.
    const Case cases[] = {
        {34, 0x18, 807}, {33, 0x18, -1},  {40, 95, 822},   {33, 95, -1},  {33, 87, 814},
        {33, 88, -1},    {33, 0x14, 807}, {33, 0x09, -1},  {34, 0x09, 15}, {34, 0x16, 13},
        {34, 0x4D, 1000}, {33, 0x49, -1}, {36, 96, -1},    {36, 255, -1}, {36, 0x00, 160},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelData(c.model).GetPgmTypeName(c.index), c.nameId)
            << int(c.model) << "/" << int(c.index);
}

TEST(PanelModel, PgmTypeEntriesSitAtTheirCode)
{
    // Each name begins with its code; the model-33 part moves codes from 18 on down by 4.
    for (uint8_t model : {uint8_t{33}, uint8_t{34}}) {
        int count = 0;
        const int* table = ModelData(model).GetPgmTypeTable(count);
        EXPECT_EQ(count, model == 33 ? 88 : 96);
        int named = 0;
        for (int i = 0; i < count; ++i) {
            if (table[i] < 0)
                continue;
            ++named;
            // For model 33, indices from 0x14 on hold codes four higher. Index 0x14 must therefore
            // start with "18/", since the prefix is printed in hex.
            const int code = model == 33 && i > 0x13 ? i + 4 : i;
            char prefix[12];
            std::snprintf(prefix, sizeof prefix, "%02X/", code);
            ASSERT_TRUE(HasResString(static_cast<uint32_t>(table[i]))) << table[i];
            EXPECT_EQ(LoadResString(static_cast<uint32_t>(table[i])).rfind(prefix, 0), 0u)
                << "model " << int(model) << " index " << i;
        }
        // Counts only non-negative entries: 43 named out of 88 for model 33, and 51 out of 96 for
        // the others.
        EXPECT_EQ(named, model == 33 ? 43 : 51);
    }
}

TEST(PanelModel, ReportEventSets)
{
    struct Case {
        uint8_t model;
        int rows;
        int probeRow, probeId;
    };
    // Models share three row counts (56, 58, 62). Every set starts with event 173 and ends with
    // 239, while the probes show the rows between differ by model.
    const Case cases[] = {
        {33, 56, 23, 209}, {34, 58, 23, 12}, {35, 58, 24, 29}, {38, 58, 23, 12},
        {39, 58, 25, 209}, {36, 62, 25, 30}, {37, 62, 28, 33}, {40, 62, 25, 30},
        {41, 62, 29, 209},
    };
    for (const auto& c : cases) {
        int count = 0;
        const ReportEventRow* rows = ModelData(c.model).GetReportEventTable(count);
        EXPECT_EQ(count, c.rows) << int(c.model);
        EXPECT_EQ(rows[c.probeRow].nameId, c.probeId) << int(c.model);
        EXPECT_EQ(rows[0].nameId, 173);
        EXPECT_EQ(rows[count - 1].nameId, 239);
    }
    EXPECT_EQ(LoadResString(12), "Modulo Removido");
    EXPECT_EQ(LoadResString(30), "Perdeu contato com sensor RF");
    EXPECT_EQ(LoadResString(31), "Restaurou contato com sensor RF ");
    // Sets are shared by models, so the reporting dialog can tell a change by identity.
    EXPECT_EQ(ModelData(34).GetReportEventTable(), ModelData(39).GetReportEventTable());
    EXPECT_NE(ModelData(34).GetReportEventTable(), ModelData(36).GetReportEventTable());
}

TEST(PanelModel, ReportEventTextsAreFixedPerEvent)
{
    const std::map<std::u16string, std::set<int>> groups = {
        {u"34", {173, 174, 175, 178, 179, 180, 189, 181, 182, 183, 184, 231, 238}},
        {u"14", {186, 187, 188, 248, 185, 204, 205, 208, 215, 230, 237}},
        {u"16", {206, 207, 222, 228, 229, 232, 233, 234, 236}},
        {u"15", {190, 247, 12, 29}},
        {u"13", {30, 32, 218, 219, 220, 221, 235, 239}},
        {u"33", {31, 33, 223, 224, 225, 226}},
        {u"11", {209, 210, 211, 212, 213, 214, 261}},
        {u"31", {216, 217, 262}},
        {u"36", {227}},
    };
    // Within each of the three sets, a name id appears once and has a string. Its text is exactly
    // two characters, zero-filled through index 7, and matches the group listed for that id, so an
    // event keeps one text across all sets.
    for (const ReportEventSet* set : {&ReportEventTableA, &ReportEventTableB, &ReportEventTableC}) {
        std::set<int> seen;
        for (int i = 0; i < set->count; ++i) {
            const ReportEventRow& row = set->rows[i];
            EXPECT_TRUE(seen.insert(row.nameId).second) << row.nameId;
            EXPECT_TRUE(HasResString(static_cast<uint32_t>(row.nameId))) << row.nameId;
            const std::u16string text(row.text);
            ASSERT_EQ(text.size(), 2u) << row.nameId;
            for (size_t k = 2; k < 8; ++k)
                EXPECT_EQ(row.text[k], u'\0');
            ASSERT_TRUE(groups.count(text)) << row.nameId;
            EXPECT_TRUE(groups.at(text).count(row.nameId)) << row.nameId;
        }
    }
}

TEST(PanelModel, LockedEventsAreTheSameEighteenInEverySet)
{
    const std::set<int> expected = {173, 181, 186, 190, 247, 209, 210, 211, 212,
                                    213, 214, 216, 217, 261, 262, 236, 237, 238};
    // Every model from 33 to 41 reports the same 18 locked ids, and each must be a row of that
    // model's own event table.
    for (uint8_t model = 33; model <= 41; ++model) {
        const auto d = ModelData(model);
        const int* ids = nullptr;
        const int n = d.GetReportLockedEvents(ids);
        ASSERT_EQ(n, 18);
        EXPECT_EQ(std::set<int>(ids, ids + n), expected);
        int count = 0;
        const ReportEventRow* rows = d.GetReportEventTable(count);
        for (int k = 0; k < n; ++k)
            EXPECT_TRUE(std::any_of(rows, rows + count,
                                    [&](const ReportEventRow& r) { return r.nameId == ids[k]; }));
    }
}

TEST(PanelModel, NibbleCodeLocationsAreSearched)
{
    PanelModel m;
    EXPECT_FALSE(m.IsNibbleCodeLocation(0x101));
    m.SetNibbleCodeLocations({{0x101, 1}, {0x10D, 1}});
    EXPECT_TRUE(m.IsNibbleCodeLocation(0x101));
    EXPECT_TRUE(m.IsNibbleCodeLocation(0x10D));
    // The match is by exact address; a neighbouring address such as 0x100 is not a location.
    EXPECT_FALSE(m.IsNibbleCodeLocation(0x100));
    EXPECT_EQ(m.NibbleCodeLocations().size(), 2u);
}

// The worker sets the model at login while the windows read it: every
// snapshot must show one model's values, never a mix of two.
TEST(PanelModel, SnapshotsAreConsistentWhileAnotherThreadWrites)
{
    PanelModel m;
    std::atomic<bool> stop{false};
    // Alternates between codes 33 and 36 20000 times, two models whose zone and PGM counts both
    // differ.
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            m.SetModel(i % 2 ? 33 : 36);
        stop = true;
    });
    int mixed = 0;
    // Reads snapshots until the writer ends. Any snapshot whose code, zones and PGMs do not all
    // belong to one of the two models counts as mixed.
    while (!stop) {
        const auto d = m.Snapshot();
        const bool ok = (d.m_code == 33 && d.m_nZones == 12 && d.m_nPgms == 6) ||
                        (d.m_code == 36 && d.m_nZones == 16 && d.m_nPgms == 8);
        mixed += ok ? 0 : 1;
    }
    writer.join();
    EXPECT_EQ(mixed, 0);
}
