#pragma once
#include <array>
#include <cstdint>

#include <QPixmap>
#include <QString>
#include <QTableView>

namespace corvane {

// The 32-bit state word of one zone row: a group of four bits per state
// column (A: partition A or the zone's state, B: partition B, P: the panel
// is partitioned, R: the state was received).
using ZoneFlags = uint32_t;

struct ZoneFlagGroup {
    ZoneFlags a, b, p, r;
};
// The groups of the state columns 2 to 7: open, tamper open, alarm memory,
// tamper alarm, bypassed, stay.
inline constexpr std::array<ZoneFlagGroup, 6> kZoneFlagGroups{{
    {1u << 0, 1u << 1, 1u << 8, 1u << 12},
    {1u << 16, 1u << 17, 1u << 20, 1u << 22},
    {1u << 2, 1u << 3, 1u << 9, 1u << 13},
    {1u << 18, 1u << 19, 1u << 21, 1u << 23},
    {1u << 4, 1u << 5, 1u << 10, 1u << 14},
    {1u << 6, 1u << 7, 1u << 11, 1u << 15},
}};
inline constexpr ZoneFlags kZoneBypassedA = 1u << 4;
inline constexpr ZoneFlags kZoneBypassedB = 1u << 5;

struct ZoneItem {
    ZoneFlags flags = 0;
    QString name;
    QString actionText;   // the bypass button's caption for this row
    int actionEnabled = 0;
    void Reset();
};

// Zone status list of the online page: one row per zone, its number, a
// name and six state pictures, all read from sixteen ZoneItem records.
class CListZones : public QTableView {
    Q_OBJECT
public:
    static constexpr int kMaxZones = 16;
    static constexpr int kColumns = 8;
    static constexpr int kPictureWidth = 41;
    static constexpr int kPictureHeight = 19;

    explicit CListZones(QWidget* parent = nullptr);
    ~CListZones() override;

    // Columns, headings and widths.
    bool Init();
    // Rows shown, limited to 0..16; a change resets the records.
    void SetZoneCount(int count);
    int GetZoneCount() const { return m_count; }

    void SetZoneFlag(int zone, ZoneFlags mask, bool on = true);
    ZoneFlags GetZoneFlag(int zone, ZoneFlags mask) const;
    bool IsZoneBypassedA(int zone) const { return GetZoneFlag(zone, kZoneBypassedA) != 0; }
    bool IsZoneBypassedB(int zone) const { return GetZoneFlag(zone, kZoneBypassedB) != 0; }
    void SetZoneName(int zone, const QString& text);
    QString GetZoneName(int zone) const;
    void SetZoneAction(int zone, const QString& text, int enabled);
    QString GetZoneAction(int row, int& enabled) const;
    void ClearAll();

    // What a cell shows: its text and picture (-1: none).
    struct DispInfo {
        QString text;
        int image = -1;
    };
    DispInfo OnGetDispInfo(int row, int column) const;

    // The picture of a bit group of the flags (0 empty ... 8 grey B).
    static int PictureOf(ZoneFlags flags, const ZoneFlagGroup& group);
    static QPixmap Picture(int image);

private:
    class Model;
    bool ValidZone(int zone) const { return zone >= 0 && zone < m_count; }
    void RedrawRow(int row);

    Model* m_model;
    std::array<ZoneItem, kMaxZones> m_items;
    int m_count = 0;
};

} // namespace corvane
