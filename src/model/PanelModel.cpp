/*
 * Answers model questions from a plain descriptor copy and guards the shared copy with a mutex.
 * PanelModelData picks each table by its model code. Codes above 33 take the later half of the
 * zone and PGM tables. The report-event set is A for 33, C for the sixteen-zone codes and B for
 * the rest. Each PanelModel reader locks, runs the same PanelModelData method on the shared copy
 * and unlocks. SetModel and SetReportedModel rewrite the code and counts under that same lock.
 */
#include "model/PanelModel.h"

#include <algorithm>

#include "platform/StringTable.h"

namespace corvane {

namespace {
// Model names sit at string 37 + code, so code 33 loads string 70 and code 41 loads string 78.
constexpr uint32_t kModelNameBase = 37;
constexpr uint32_t kUnknownModelText = 79;
} // namespace

bool PanelModelData::IsVerkastEdition() const
{
    return m_code == 35 || m_code == 37 || m_code == 39 || m_code == 41;
}

bool PanelModelData::IsSixteenZoneModel() const
{
    // SetModel repeats this list of codes inline when it sizes the zones, so both places must name
    // the same four codes.
    return m_code == 36 || m_code == 37 || m_code == 40 || m_code == 41;
}

const ZoneTypeRow* PanelModelData::GetZoneTypeTable(int& count) const
{
    count = kZoneTypeCount;
    // Model 33 starts at row 0 and every later code at row 17, so code 36 gives
    // &ZoneTypeTable[17]; count is 17 either way.
    return &ZoneTypeTable[m_code > 33 ? kZoneTypeCount : 0];
}

int PanelModelData::GetZoneTypeName(uint8_t type) const
{
    // Keeps the row inside the model's half: without this test, type 17 would read row 0 of the
    // other half, or run past the end of the table.
    if (type >= kZoneTypeCount)
        return -1;
    int count = 0;
    return GetZoneTypeTable(count)[type][0];
}

const int* PanelModelData::GetPgmTypeTable(int& count) const
{
    if (m_code > 33) {
        count = kPgmTypesLater;
        // The later block begins behind the 88 model 33 entries, so code 36 gets entries 88 to 183
        // with count 96.
        return PgmTypeTable.data() + kPgmTypesModel33;
    }
    count = kPgmTypesModel33;
    return PgmTypeTable.data();
}

int PanelModelData::GetPgmTypeName(uint8_t index) const
{
    int count = 0;
    const int* table = GetPgmTypeTable(count);
    // For model 33 an index of 88 or more gives -1, and for later models 96 or more does; neither
    // reads into another block.
    return index < count ? table[index] : -1;
}

const ReportEventSet* PanelModelData::GetReportEventTable() const
{
    if (m_code <= 33)
        return &ReportEventTableA;
    // Codes 34, 35, 38 and 39 fall to set B here.
    return IsSixteenZoneModel() ? &ReportEventTableC : &ReportEventTableB;
}

const ReportEventRow* PanelModelData::GetReportEventTable(int& count) const
{
    const ReportEventSet* set = GetReportEventTable();
    count = set->count;
    return set->rows;
}

int PanelModelData::GetReportLockedEvents(const int*& ids) const
{
    const ReportEventSet* set = GetReportEventTable();
    ids = set->lockedEvents;
    // All three sets point at the one ReportLockedEvents array, so the count is 18 whatever the
    // model.
    return set->lockedCount;
}

bool PanelModelData::IsNibbleCodeLocation(uint16_t address) const
{
    // Matches on the address alone and ignores each record's length. An empty list answers false.
    return std::any_of(m_nibbleCodeLocations.begin(), m_nibbleCodeLocations.end(),
                       [address](const eeloc_t& loc) { return loc.address == address; });
}

PanelModel::PanelModel()
{
    SetModel(kDefaultModelCode);
}

void PanelModel::SetModel(uint8_t code)
{
    if (!IsKnownModel(code))
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // Code 33 gives 12 zones and 6 PGMs, and code 40 gives 16 and 8. The user count is 46 for
    // every code, and the report-code locations are left as they were.
    const bool sixteen = code == 36 || code == 37 || code == 40 || code == 41;
    m_data.m_nZones = sixteen ? 16 : 12;
    m_data.m_nPgms = code == 33 ? 6 : 8;
    m_data.m_nUsers = 46;
    m_data.m_nKeypads = kKeypadCount;
    m_data.m_code = code;
}

bool PanelModel::SetReportedModel(uint8_t code, int users, int zones, int pgms)
{
    if (!IsKnownModel(code))
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_data.m_code = code;
    // A reported 0 users becomes 1 and 60 becomes 50, so arrays sized by these counts stay within
    // kMaxUsers, kMaxZones and kMaxPgms.
    m_data.m_nUsers = std::clamp(users, 1, kMaxUsers);
    m_data.m_nZones = std::clamp(zones, 0, kMaxZones);
    m_data.m_nPgms = std::clamp(pgms, 0, kMaxPgms);
    m_data.m_nKeypads = kKeypadCount;
    return true;
}

void PanelModel::SetNibbleCodeLocations(std::vector<eeloc_t> locations)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_data.m_nibbleCodeLocations = std::move(locations);
}

PanelModelData PanelModel::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_data;
}

void PanelModel::Snapshot(PanelModelData& into) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    into = m_data; // the copy reuses into's storage
}

uint8_t PanelModel::Code() const { return Locked([](const auto& d) { return d.m_code; }); }
int PanelModel::Zones() const { return Locked([](const auto& d) { return d.m_nZones; }); }
int PanelModel::Users() const { return Locked([](const auto& d) { return d.m_nUsers; }); }
int PanelModel::Pgms() const { return Locked([](const auto& d) { return d.m_nPgms; }); }
int PanelModel::Keypads() const { return Locked([](const auto& d) { return d.m_nKeypads; }); }

std::vector<eeloc_t> PanelModel::NibbleCodeLocations() const
{
    return Locked([](const auto& d) { return d.m_nibbleCodeLocations; });
}

bool PanelModel::IsVerkastEdition() const
{
    return Locked([](const auto& d) { return d.IsVerkastEdition(); });
}

bool PanelModel::IsSixteenZoneModel() const
{
    return Locked([](const auto& d) { return d.IsSixteenZoneModel(); });
}

const ZoneTypeRow* PanelModel::GetZoneTypeTable(int& count) const
{
    // The pointer leads into the static tables, so it stays valid after the lock is released. A
    // later SetModel can still turn it into the other model's half.
    return Locked([&](const auto& d) { return d.GetZoneTypeTable(count); });
}

int PanelModel::GetZoneTypeName(uint8_t type) const
{
    return Locked([&](const auto& d) { return d.GetZoneTypeName(type); });
}

const int* PanelModel::GetPgmTypeTable(int& count) const
{
    return Locked([&](const auto& d) { return d.GetPgmTypeTable(count); });
}

int PanelModel::GetPgmTypeName(uint8_t index) const
{
    return Locked([&](const auto& d) { return d.GetPgmTypeName(index); });
}

const ReportEventSet* PanelModel::GetReportEventTable() const
{
    return Locked([](const auto& d) { return d.GetReportEventTable(); });
}

const ReportEventRow* PanelModel::GetReportEventTable(int& count) const
{
    return Locked([&](const auto& d) { return d.GetReportEventTable(count); });
}

int PanelModel::GetReportLockedEvents(const int*& ids) const
{
    return Locked([&](const auto& d) { return d.GetReportLockedEvents(ids); });
}

bool PanelModel::IsNibbleCodeLocation(uint16_t address) const
{
    return Locked([&](const auto& d) { return d.IsNibbleCodeLocation(address); });
}

std::string PanelModel::GetModelName(uint8_t code)
{
    // The unknown code is passed to the format string as an unsigned value.
    if (!IsKnownModel(code))
        return FormatResString(kUnknownModelText, static_cast<unsigned>(code));
    return LoadResString(kModelNameBase + code);
}

} // namespace corvane
