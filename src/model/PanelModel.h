#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "model/AddressRecords.h"
#include "model/ModelTables.h"

namespace corvane {

constexpr uint8_t kFirstModelCode = 33;
constexpr uint8_t kLastModelCode = 41;
constexpr uint8_t kDefaultModelCode = 36;

// What the tables, the arrays and the address map can hold. Counts that a
// panel reports are bounded to these before anything is sized by them.
constexpr int kMaxZones = 16;
constexpr int kMaxPgms = 8;
constexpr int kMaxUsers = 50;
constexpr int kKeypadCount = 8;

// One consistent copy of the panel model descriptor, with the model tests
// and the table accessors that follow from it.
struct PanelModelData {
    uint8_t m_code = kDefaultModelCode;
    int m_nZones = 16;
    int m_nUsers = 46;
    int m_nPgms = 8;
    int m_nKeypads = kKeypadCount;
    std::vector<eeloc_t> m_nibbleCodeLocations;

    bool IsVerkastEdition() const;
    bool IsSixteenZoneModel() const;

    // First row of the model's half of ZoneTypeTable; count := 17.
    const ZoneTypeRow* GetZoneTypeTable(int& count) const;
    // Name id of a zone type, or -1 (no such type, or type 17 and above).
    int GetZoneTypeName(uint8_t type) const;
    // The model's part of PgmTypeTable; count := 88 or 96.
    const int* GetPgmTypeTable(int& count) const;
    // Name id of PGM table entry `index` of the model, or -1.
    int GetPgmTypeName(uint8_t index) const;
    // The model's report-event set (A, B or C).
    const ReportEventSet* GetReportEventTable() const;
    const ReportEventRow* GetReportEventTable(int& count) const;
    // The set's locked events; returns their count.
    int GetReportLockedEvents(const int*& ids) const;
    // Whether a report-code byte holds a single hexadecimal digit.
    bool IsNibbleCodeLocation(uint16_t address) const;
};

// The program-wide panel model descriptor (g_PanelModel).
//
// The worker (login) and the user-interface thread both read and write it,
// so the fields sit behind a lock that every member takes. A caller that
// needs several values that must agree with each other (a layout, a
// transfer, a decode pass) takes one Snapshot() at the start and works on
// that copy, never mixing values read at different times.
class PanelModel {
public:
    PanelModel(); // model 36, no report-code locations

    // Sets the code and every count from a model code; a code outside
    // 33 to 41 changes nothing.
    void SetModel(uint8_t code);
    // Takes the code and counts that a panel reported at login (keypads
    // stay 8). Counts are bounded to what the program can hold: users 1 to
    // 50, zones 0 to 16, PGMs 0 to 8. A code outside 33 to 41 changes
    // nothing and returns false.
    bool SetReportedModel(uint8_t code, int users, int zones, int pgms);
    // Replaces the report-code locations (address map layout only).
    void SetNibbleCodeLocations(std::vector<eeloc_t> locations);

    PanelModelData Snapshot() const;
    // The same into a copy kept by the caller (no allocation once it has grown).
    void Snapshot(PanelModelData& into) const;

    uint8_t Code() const;
    int Zones() const;
    int Users() const;
    int Pgms() const;
    int Keypads() const;
    std::vector<eeloc_t> NibbleCodeLocations() const;

    bool IsVerkastEdition() const;
    bool IsSixteenZoneModel() const;
    const ZoneTypeRow* GetZoneTypeTable(int& count) const;
    int GetZoneTypeName(uint8_t type) const;
    const int* GetPgmTypeTable(int& count) const;
    int GetPgmTypeName(uint8_t index) const;
    const ReportEventSet* GetReportEventTable() const;
    const ReportEventRow* GetReportEventTable(int& count) const;
    int GetReportLockedEvents(const int*& ids) const;
    bool IsNibbleCodeLocation(uint16_t address) const;

    // The model's name (string 37 + code), or "Painel desconhecido: %02X".
    static std::string GetModelName(uint8_t code);
    static bool IsKnownModel(uint8_t code)
    {
        return code >= kFirstModelCode && code <= kLastModelCode;
    }

private:
    template <class F>
    auto Locked(F read) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return read(m_data);
    }

    mutable std::mutex m_lock;
    PanelModelData m_data;
};

} // namespace corvane
