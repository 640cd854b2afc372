/*
 * Shows a fixed pool of zone records as a read-only, single-row-selection table whose cells are
 * built on demand. The inner table model holds no data of its own. For each display or decoration
 * request it calls OnGetDispInfo, which gives column 0 a label, column 1 the zone's name, and
 * every later column a picture index taken from the zone's flags and that column's flag group. The
 * setters change m_items and then emit dataChanged for just that row, and only when something
 * actually changed. SetZoneCount wraps its change in a full model reset, and the nine pictures are
 * drawn once and shared by all cells.
 */
#include "widgets/CListZones.h"

#include <algorithm>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>

#include "widgets/DialogHelpers.h"

namespace corvane {
namespace {

constexpr uint32_t kActionText = 5025;

// One column's heading resource id, width in pixels and alignment; both cells and headers index
// this table by column.
struct ColumnSpec {
    uint32_t heading;
    int width;
    Qt::Alignment align;
};
constexpr ColumnSpec kColumnSpecs[CListZones::kColumns] = {
    {6000, 70, Qt::AlignRight | Qt::AlignVCenter},
    {6001, 150, Qt::AlignLeft | Qt::AlignVCenter},
    {6002, 70, Qt::AlignLeft | Qt::AlignVCenter},
    {135, 70, Qt::AlignLeft | Qt::AlignVCenter},
    {6003, 70, Qt::AlignLeft | Qt::AlignVCenter},
    {136, 70, Qt::AlignLeft | Qt::AlignVCenter},
    {6004, 50, Qt::AlignLeft | Qt::AlignVCenter},
    {6005, 50, Qt::AlignLeft | Qt::AlignVCenter},
};

// The nine pictures: 0 empty box, 1 red dot, 2 grey dot, 3-5 red A, A+B,
// B, 6-8 grey A, A+B, B.
QPixmap DrawPicture(int image)
{
    QPixmap pic(CListZones::kPictureWidth, CListZones::kPictureHeight);
    pic.fill(Qt::white);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor red(220, 0, 0);
    const QColor grey(150, 150, 150);
    // Images 2 and 6-8 form the greyed set with a grey frame and grey ink; all others get a black
    // frame and red ink.
    bool isGrey = image == 2 || image >= 6;
    p.setPen(QPen(isGrey ? grey : QColor(Qt::black), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, pic.width() - 1, pic.height() - 1));
    QColor ink = isGrey ? grey : red;
    // Draws a filled circle of radius 7 centred at cx, with the letter in bold white inside it
    // when one is given.
    auto disc = [&](qreal cx, const QString& letter) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(cx, 9.5), 7.0, 7.0);
        if (!letter.isEmpty()) {
            QFont f = p.font();
            f.setPixelSize(11);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(cx - 7, 2.5, 14, 14), Qt::AlignCenter, letter);
        }
    };
    switch (image) {
    case 1:
    case 2: disc(20.5, QString()); break;
    case 3:
    case 6: disc(20.5, "A"); break;
    case 5:
    case 8: disc(20.5, "B"); break;
    // The A+B pictures put two discs side by side instead of one centred disc.
    case 4:
    case 7:
        disc(12.0, "A");
        disc(29.0, "B");
        break;
    // Image 0, or any other number, leaves only the frame.
    default: break;
    }
    return pic;
}

} // namespace

void ZoneItem::Reset()
{
    flags = 0;
    name.clear();
    // The action text goes back to the resource string, the same one GetZoneAction returns for a
    // rejected zone.
    actionText = LoadResQString(kActionText);
    actionEnabled = 0;
}

// The rows as the view asks for them.
class CListZones::Model : public QAbstractTableModel {
public:
    explicit Model(CListZones* list)
        : QAbstractTableModel(list)
        , m_list(list)
    {
    }
    // The table is flat: only the invalid root index has rows or columns.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_list->m_count; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole || role == Qt::DecorationRole) {
            DispInfo info = m_list->OnGetDispInfo(index.row(), index.column());
            if (role == Qt::DisplayRole)
                return info.text;
            // A negative image yields no decoration, so the text columns show no icon.
            return info.image >= 0 ? QVariant(Picture(info.image)) : QVariant();
        }
        // Because the index is valid here, its column stays inside kColumnSpecs.
        if (role == Qt::TextAlignmentRole)
            return int(kColumnSpecs[index.column()].align);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
            return {};
        if (role == Qt::DisplayRole)
            return LoadResQString(kColumnSpecs[section].heading);
        if (role == Qt::TextAlignmentRole)
            return int(kColumnSpecs[section].align);
        return {};
    }
    void Reset(const std::function<void()>& change)
    {
        // The begin and end calls must enclose the change so the view drops its cached row count
        // before m_count moves; changing it outside them lets the view read rows that are gone.
        beginResetModel();
        change();
        endResetModel();
    }
    void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, kColumns - 1)); }

private:
    CListZones* m_list;
};

CListZones::CListZones(QWidget* parent)
    : QTableView(parent)
    , m_model(new Model(this))
{
    // Every slot is reset, not only the shown ones, so hidden slots also start from the defaults.
    for (ZoneItem& item : m_items)
        item.Reset();
    setModel(m_model);
    // Tab moves on to the next control, not from cell to cell.
    setTabKeyNavigation(false);
}

CListZones::~CListZones() = default;

bool CListZones::Init()
{
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    // Cells are never edited in place; their content comes only through the setters.
    setEditTriggers(NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(true);
    setIconSize(QSize(kPictureWidth, kPictureHeight));
    verticalHeader()->hide();
    // Rows are four pixels taller than a picture so the decoration fits inside the grid lines.
    verticalHeader()->setDefaultSectionSize(kPictureHeight + 4);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    for (int c = 0; c < kColumns; ++c)
        setColumnWidth(c, kColumnSpecs[c].width);
    return true;
}

void CListZones::SetZoneCount(int count)
{
    // Out-of-range counts are clamped, so -3 becomes 0.
    count = std::clamp(count, 0, kMaxZones);
    if (count == m_count)
        return;
    // Any real change resets every shown zone: going from 4 to 6 resets zones 0-5, not just 4 and
    // 5. Slots past the new count keep their data but are not shown.
    m_model->Reset([&] {
        m_count = count;
        for (int i = 0; i < count; ++i)
            m_items[static_cast<size_t>(i)].Reset();
    });
}

void CListZones::RedrawRow(int row)
{
    m_model->RowChanged(row);
}

void CListZones::SetZoneFlag(int zone, ZoneFlags mask, bool on)
{
    if (!ValidZone(zone))
        return;
    ZoneItem& item = m_items[static_cast<size_t>(zone)];
    // Example: flags 0x5, mask 0x4 and on false give 0x1; the row is redrawn only when the result
    // differs.
    ZoneFlags flags = on ? (item.flags | mask) : (item.flags & ~mask);
    if (flags == item.flags)
        return;
    item.flags = flags;
    RedrawRow(zone);
}

ZoneFlags CListZones::GetZoneFlag(int zone, ZoneFlags mask) const
{
    return ValidZone(zone) ? (m_items[static_cast<size_t>(zone)].flags & mask) : 0;
}

void CListZones::SetZoneName(int zone, const QString& text)
{
    if (!ValidZone(zone) || m_items[static_cast<size_t>(zone)].name == text)
        return;
    m_items[static_cast<size_t>(zone)].name = text;
    RedrawRow(zone);
}

QString CListZones::GetZoneName(int zone) const
{
    return ValidZone(zone) ? m_items[static_cast<size_t>(zone)].name : QString();
}

// No column shows the action, so no redraw follows.
void CListZones::SetZoneAction(int zone, const QString& text, int enabled)
{
    if (!ValidZone(zone))
        return;
    ZoneItem& item = m_items[static_cast<size_t>(zone)];
    item.actionText = text;
    item.actionEnabled = enabled;
}

// For a rejected row, enabled is left as the caller passed it and the default action text is
// returned.
QString CListZones::GetZoneAction(int row, int& enabled) const
{
    if (!ValidZone(row))
        return LoadResQString(kActionText);
    enabled = m_items[static_cast<size_t>(row)].actionEnabled;
    return m_items[static_cast<size_t>(row)].actionText;
}

// Only the flags are cleared, while names and actions stay; only rows that had flags set are
// repainted.
void CListZones::ClearAll()
{
    for (int row = 0; row < m_count; ++row) {
        ZoneItem& item = m_items[static_cast<size_t>(row)];
        if (item.flags != 0) {
            item.flags = 0;
            RedrawRow(row);
        }
    }
}

// Without group.p, r with a gives the red dot 1 and no r with b gives the grey dot 2; any other
// mix gives 0, so r with only b is still 0. With p set, r picks base 3 and no r picks base 6, with
// both a and b adding one. For example, p, r, a and b together give 3 + 1 = 4, the red A+B
// picture.
int CListZones::PictureOf(ZoneFlags flags, const ZoneFlagGroup& group)
{
    bool a = flags & group.a;
    bool b = flags & group.b;
    bool red = flags & group.r;
    if (!(flags & group.p)) {
        if (red)
            return a ? 1 : 0;
        return b ? 2 : 0;
    }
    if (!a && !b)
        return 0;
    int base = red ? 3 : 6;
    if (a && b)
        return base + 1;
    if (a)
        return red ? 3 : 6;
    return red ? 5 : 8;
}

QPixmap CListZones::Picture(int image)
{
    // The nine pictures are drawn on the first call only and reused afterwards.
    static const std::array<QPixmap, 9> pictures = [] {
        std::array<QPixmap, 9> p;
        for (int i = 0; i < 9; ++i)
            p[static_cast<size_t>(i)] = DrawPicture(i);
        return p;
    }();
    // An index outside 0-8 gives a null pixmap.
    return image >= 0 && image < 9 ? pictures[static_cast<size_t>(image)] : QPixmap();
}

CListZones::DispInfo CListZones::OnGetDispInfo(int row, int column) const
{
    DispInfo info;
    if (!ValidZone(row))
        return info;
    const ZoneItem& item = m_items[static_cast<size_t>(row)];
    // Column 0 labels by position: row 0 gives "Z01" and row 11 gives "Z12".
    if (column == 0)
        info.text = QString::asprintf("Z%02d", row + 1);
    else if (column == 1)
        info.text = item.name;
    else if (column >= 2 && column < kColumns)
        info.image = PictureOf(item.flags, kZoneFlagGroups[static_cast<size_t>(column - 2)]);
    return info;
}

} // namespace corvane
