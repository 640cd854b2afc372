/*
 * Gives a QTableWidget the behaviour of an editable report list: columns get a type (drop-down,
 * text, number, hex, check, time) through m_columns, and each cell keeps its check-picture bits in
 * an item data role. A left click on a cell of the current row, acted on at button release, opens
 * an in-place editor or toggles a check; edits come back through OnEndLabelEdit and
 * NotifyComboSelChange, and the list emits notifications carrying its control id. m_rows follows
 * the model's rows to hold per-cell edit lengths and information. The DDX_Cell functions move
 * dialog members to and from cells by control id.
 */
#include "widgets/CListCtrlEx.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "widgets/DialogHelpers.h"
#include "widgets/InPlaceEditors.h"
#include "widgets/InputEdits.h"

namespace corvane {
namespace {

// A role of its own holds the cell's picture bits (IMAGE_CHECK, IMAGE_DISABLED); -1 means no
// picture.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kCheckSize = 16;
const QString kNoTime = QStringLiteral("--:--");

// Cells drawn in the colours of the list's rules, check cells with their
// picture.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(CListCtrlEx* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }
    // Paints the whole cell itself: the list's colour rules or, when selected, the highlight
    // colours, then the check picture in check columns, then the text beside it.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        auto [text, back] = m_list->CellColours(index.row(), index.column());
        bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            back = option.palette.color(QPalette::Highlight);
            text = option.palette.color(QPalette::HighlightedText);
        }
        p->fillRect(option.rect, back);
        QRect r = option.rect.adjusted(2, 0, -2, 0);
        const CListCtrlEx::CColumnType* rec = m_list->FindColumnRecord(index.column());
        if (rec && rec->type == CListCtrlEx::COLUMN_CHECK) {
            int image = m_list->GetCellImage(index.row(), index.column());
            // A cell whose image is -1 draws no box, so its text starts at the cell's left.
            if (image >= 0) {
                // A list that takes no clicks shows every tick greyed.
                if (!m_list->isEnabled())
                    image |= CListCtrlEx::IMAGE_DISABLED;
                QPixmap pic = CListCtrlEx::CheckPicture(image);
                p->drawPixmap(r.left(), r.top() + (r.height() - pic.height()) / 2, pic);
                r.setLeft(r.left() + pic.width() + 2);
            }
        }
        p->setPen(text);
        p->setFont(option.font);
        // The alignment comes from the item, which Cell copies from the header; without one the
        // text is left-aligned and vertically centred.
        int align = index.data(Qt::TextAlignmentRole).isValid() ? index.data(Qt::TextAlignmentRole).toInt()
                                                                   : int(Qt::AlignLeft | Qt::AlignVCenter);
        p->drawText(r, align, index.data(Qt::DisplayRole).toString());
    }

private:
    CListCtrlEx* m_list;
};

// Maps the list-column format codes to Qt alignments; any other format is left-aligned.
Qt::Alignment AlignmentOf(int format)
{
    switch (format) {
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

bool IsTimeType(int type)
{
    return type == CListCtrlEx::COLUMN_TIME_TEXT || type == CListCtrlEx::COLUMN_TIME_TEXT_RAW;
}

// One "%d" of scanf: blanks, a sign, digits; false without a digit.
bool ScanInt(const QByteArray& bytes, int& pos, int& value)
{
    // constData is NUL-terminated, so strtoll stops at the end; it skips leading blanks and reads
    // a sign, and a value outside int is clamped, e.g. "99999999999" gives INT_MAX.
    const char* s = bytes.constData() + pos;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(s, &end, 10);
    if (end == s)
        return false;
    value = static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
    pos += static_cast<int>(end - s);
    return true;
}

CListCtrlEx* ListOf(DataExchange* pDX, int id)
{
    return qobject_cast<CListCtrlEx*>(pDX->PrepareCtrl(id));
}

QDateTime TimeOn(int year, int hour, int minute)
{
    // Times are held on 1 January of a marker year, in local time.
    return QDateTime(QDate(year, 1, 1), QTime(hour, minute, 0), Qt::LocalTime);
}

// Reads a time cell: set when it holds a valid hour and minute.
bool ReadCellTime(const QString& text, QDateTime& time)
{
    int hour = -1;
    int minute = -1;
    // The unsigned casts make negative values fail the range test, so "-1:30" is not set.
    if (ScanHourMinute(text, hour, minute) && unsigned(hour) <= 23 && unsigned(minute) <= 59) {
        // A valid time is dated 2001 and an unset one 2000, which DDX_CellTimeByYear later reads
        // as set or not.
        time = TimeOn(2001, hour, minute);
        return true;
    }
    time = TimeOn(2000, 0, 0);
    return false;
}

QString TimeText(const QDateTime& time)
{
    return QString::asprintf("%02d:%02d", time.time().hour(), time.time().minute());
}

} // namespace

// " 7: 05" gives 7 and 5, since each number may have leading blanks; "7 :05" fails because the
// colon must follow the hour at once.
bool ScanHourMinute(const QString& text, int& hour, int& minute)
{
    QByteArray bytes = text.toLatin1();
    int pos = 0;
    if (!ScanInt(bytes, pos, hour))
        return false;
    if (pos >= bytes.size() || bytes[pos] != ':')
        return false;
    ++pos;
    return ScanInt(bytes, pos, minute);
}

CListCtrlEx::CListCtrlEx(QWidget* parent)
    : QTableWidget(parent)
{
    // Cell colours come from CellColours through this delegate, not from item brushes.
    setItemDelegate(new CellDelegate(this));
    setEditTriggers(NoEditTriggers); // cells are edited by our own editors only
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    auto* m = model();
    // m_rows follows every row change of the model, so per-row records stay at the index of their
    // row; inserted rows start with empty records.
    connect(m, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        m_rows.insert(m_rows.begin() + first, static_cast<size_t>(last - first + 1), RowCells{});
    });
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    });
    // A reset rebuilds m_rows as empty records at the new row count.
    connect(m, &QAbstractItemModel::modelReset, this, [this] { m_rows.assign(static_cast<size_t>(rowCount()), {}); });
}

CListCtrlEx::~CListCtrlEx()
{
    // The model outlives the row records while the view is taken down.
    model()->disconnect(this);
}

int CListCtrlEx::InsertColumn(int column, const QString& heading, int format, int width)
{
    // Out-of-range positions are clamped, so -1 inserts first and a large one appends; the
    // returned index is where the column went.
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    auto* header = new QTableWidgetItem(heading);
    header->setTextAlignment(AlignmentOf(format));
    setHorizontalHeaderItem(column, header);
    // A negative width keeps the default.
    if (width >= 0)
        setColumnWidth(column, width);
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* it = item(r, column))
            it->setTextAlignment(AlignmentOf(format));
    return column;
}

bool CListCtrlEx::DeleteColumn(int column)
{
    if (column < 0 || column >= columnCount())
        return false;
    removeColumn(column);
    return true;
}

int CListCtrlEx::InsertItem(int row, const QString& text)
{
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    // The row's text goes into column 0 only when a column exists.
    if (columnCount() > 0)
        SetItemText(row, 0, text);
    return row;
}

bool CListCtrlEx::DeleteItem(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    removeRow(row);
    return true;
}

void CListCtrlEx::DeleteAllItems()
{
    setRowCount(0);
}

// Creates a missing item on demand, enabled and selectable but not editable, with no picture (-1)
// and the header's alignment; outside the table it gives null.
QTableWidgetItem* CListCtrlEx::Cell(int row, int column)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    QTableWidgetItem* it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        it->setData(kImageRole, -1);
        if (QTableWidgetItem* h = horizontalHeaderItem(column))
            it->setTextAlignment(Qt::Alignment(h->textAlignment()));
        setItem(row, column, it);
    }
    return it;
}

// The const form never creates an item, so it also gives null inside the table for a cell never
// written.
const QTableWidgetItem* CListCtrlEx::Cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    return item(row, column);
}

bool CListCtrlEx::SetItemText(int row, int column, const QString& text)
{
    QTableWidgetItem* it = Cell(row, column);
    if (!it)
        return false;
    if (it->text() != text)
        it->setText(text);
    return true;
}

QString CListCtrlEx::GetItemText(int row, int column) const
{
    const QTableWidgetItem* it = Cell(row, column);
    return it ? it->text() : QString();
}

// Column setup.

namespace {
// Every SetColumn call replaces the whole record with a fresh one, so flags, colours and items set
// earlier go back to the record's defaults.
CListCtrlEx::CColumnType MadeColumn(int type, int length = 0)
{
    CListCtrlEx::CColumnType c;
    c.type = type;
    c.editLen = length;
    return c;
}
} // namespace

void CListCtrlEx::SetColumnCombo(int column, const QStringList& items)
{
    m_columns[column] = MadeColumn(COLUMN_COMBO);
    m_columns[column].items = items;
}

void CListCtrlEx::SetColumnEdit(int column, int length) { m_columns[column] = MadeColumn(COLUMN_TEXT, length); }
void CListCtrlEx::SetColumnNumber(int column, int length) { m_columns[column] = MadeColumn(COLUMN_NUMBER, length); }
void CListCtrlEx::SetColumnHex(int column, int length) { m_columns[column] = MadeColumn(COLUMN_HEX, length); }
void CListCtrlEx::SetColumnCheck(int column) { m_columns[column] = MadeColumn(COLUMN_CHECK); }
void CListCtrlEx::SetColumnTimeText(int column) { m_columns[column] = MadeColumn(COLUMN_TIME_TEXT); }
void CListCtrlEx::SetColumnTimeTextRaw(int column) { m_columns[column] = MadeColumn(COLUMN_TIME_TEXT_RAW); }

// Editable is what lets clicks open editors and gives the cells their column colours instead of
// grey.
void CListCtrlEx::SetColumnEditable(int column, bool editable)
{
    CColumnType& c = GetColumnRecord(column);
    c.flags = editable ? (c.flags | COLUMN_EDITABLE) : (c.flags & ~COLUMN_EDITABLE);
    viewport()->update();
}

CListCtrlEx::CColumnType& CListCtrlEx::GetColumnRecord(int column)
{
    // operator[] creates a default record for a column never set up.
    return m_columns[column];
}

const CListCtrlEx::CColumnType* CListCtrlEx::FindColumnRecord(int column) const
{
    // Unlike GetColumnRecord this never creates a record; an untyped column gives null.
    auto it = m_columns.find(column);
    return it == m_columns.end() ? nullptr : &it->second;
}

void CListCtrlEx::SetColumnBkColor(int column, const QColor& colour)
{
    CColumnType& c = GetColumnRecord(column);
    c.bkColor = colour;
    c.hasBkColor = true;
    // Setting a background also fixes the text colour to black.
    c.textColor = Qt::black;
    c.hasTextColor = true;
    viewport()->update();
}

// Cells.

int CListCtrlEx::GetCellImage(int row, int column) const
{
    // -1 for a cell outside the table, an item never created, or a cell without a picture.
    const QTableWidgetItem* it = Cell(row, column);
    if (!it)
        return -1;
    QVariant v = it->data(kImageRole);
    return v.isValid() ? v.toInt() : -1;
}

void CListCtrlEx::SetCellImage(int row, int column, int image)
{
    if (QTableWidgetItem* it = Cell(row, column))
        it->setData(kImageRole, image);
}

void CListCtrlEx::EnableCell(int row, int column, bool enable)
{
    const CColumnType* c = FindColumnRecord(column);
    // A cell without a picture starts from 0, so disabling it gives it an unticked greyed box.
    int image = std::max(GetCellImage(row, column), 0);
    // Enabling takes effect only in an editable column; in any other the call disables the cell.
    if (enable && c && (c->flags & COLUMN_EDITABLE))
        image &= ~IMAGE_DISABLED;
    else
        image |= IMAGE_DISABLED;
    SetCellImage(row, column, image);
}

int CListCtrlEx::IsCellDisabled(int row, int column) const
{
    // Gives the IMAGE_DISABLED bit itself, not 1.
    return std::max(GetCellImage(row, column), 0) & IMAGE_DISABLED;
}

int CListCtrlEx::GetCellCheck(int row, int column) const
{
    return std::max(GetCellImage(row, column), 0) & IMAGE_CHECK;
}

void CListCtrlEx::SetCellCheck(int row, int column, bool check)
{
    int old = std::max(GetCellImage(row, column), 0);
    // Keeps the disabled bit and replaces the rest, so a cell without a picture gains one.
    SetCellImage(row, column, (check ? IMAGE_CHECK : 0) | (old & IMAGE_DISABLED));
}

bool CListCtrlEx::HasTextType(int column) const
{
    const CColumnType* c = FindColumnRecord(column);
    return c && (c->type == COLUMN_TEXT || c->type == COLUMN_NUMBER || c->type == COLUMN_HEX);
}

int CListCtrlEx::SetCellEditLen(int column, int row, int length)
{
    // Only text, number and hex columns carry lengths; others give -1, while a row outside m_rows
    // is ignored but still answers 0.
    if (!HasTextType(column))
        return -1;
    if (row >= 0 && row < static_cast<int>(m_rows.size()))
        m_rows[static_cast<size_t>(row)].editLen[column] = length;
    return 0;
}

int CListCtrlEx::GetCellEditLen(int column, int row) const
{
    if (!HasTextType(column))
        return -1;
    if (row >= 0 && row < static_cast<int>(m_rows.size())) {
        const auto& lens = m_rows[static_cast<size_t>(row)].editLen;
        auto it = lens.find(column);
        if (it != lens.end())
            return it->second;
    }
    // Without a length of the row's own, the column's length applies; HasTextType above has made
    // sure the record exists.
    return FindColumnRecord(column)->editLen;
}

CListCtrlEx::CCellInfo& CListCtrlEx::GetCellInfo(int column, int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        // Out-of-range rows get one shared scratch record, cleared on each such call, so writes to
        // it are not kept.
        m_scratchInfo = CCellInfo{}; // no row, nothing to keep
        return m_scratchInfo;
    }
    // operator[] creates the cell's record on first use.
    return m_rows[static_cast<size_t>(row)].info[column];
}

bool CListCtrlEx::IsCellLocked(int column, int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return false;
    const auto& info = m_rows[static_cast<size_t>(row)].info;
    auto it = info.find(column);
    return it != info.end() && it->second.locked;
}

// Drop-down columns.

void CListCtrlEx::GetComboString(int column, int index, QString& text) const
{
    const CColumnType* c = FindColumnRecord(column);
    // text stays unchanged for a bad index or a column that is not a drop-down.
    if (c && c->type == COLUMN_COMBO && index >= 0 && index < c->items.size())
        text = c->items[index];
}

int CListCtrlEx::FindComboString(int column, int start, const QString& text) const
{
    const CColumnType* c = FindColumnRecord(column);
    if (!c || c->type != COLUMN_COMBO)
        return -1;
    // A prefix match from start: "Zo" finds the first item beginning with it, and an empty text
    // matches the first item at or after start.
    for (int i = std::max(start, 0); i < c->items.size(); ++i)
        if (c->items[i].left(text.size()) == text)
            return i;
    return -1;
}

bool CListCtrlEx::SetCellComboIndex(int row, int column, int index)
{
    const CColumnType* c = FindColumnRecord(column);
    // With an empty item list only a negative index passes; any negative index clears the cell.
    if (row < 0 || row >= rowCount() || !c || c->type != COLUMN_COMBO || index > c->items.size() - 1)
        return false;
    return SetItemText(row, column, index < 0 ? QString() : c->items[index]);
}

int CListCtrlEx::GetCellComboIndex(int row, int column) const
{
    const CColumnType* c = FindColumnRecord(column);
    if (!c || c->type != COLUMN_COMBO)
        return -1;
    // Found by the cell's exact text; -1 when it matches no item.
    return c->items.indexOf(GetItemText(row, column));
}

// Drawing.

std::pair<QColor, QColor> CListCtrlEx::CellColours(int row, int column) const
{
    const QPalette& pal = palette();
    const QColor grayText = pal.color(QPalette::Disabled, QPalette::Text);
    const QColor face = pal.color(QPalette::Button);
    // The rules apply in order: a disabled list or locked cell is grey on button face, an untyped
    // column has the normal colours, a non-editable typed column is grey, and an editable one uses
    // its own colours where set.
    if (!isEnabled() || IsCellLocked(column, row))
        return {grayText, face};
    const CColumnType* c = FindColumnRecord(column);
    if (!c)
        return {pal.color(QPalette::Text), pal.color(QPalette::Base)};
    if (!(c->flags & COLUMN_EDITABLE))
        return {grayText, face};
    return {c->hasTextColor ? c->textColor : pal.color(QPalette::Text),
        c->hasBkColor ? c->bkColor : pal.color(QPalette::Base)};
}

QPixmap CListCtrlEx::CheckPicture(int image)
{
    // A 16-pixel box, greyed when IMAGE_DISABLED is set, with a tick drawn for IMAGE_CHECK.
    QPixmap pic(kCheckSize, kCheckSize);
    pic.fill(Qt::transparent);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing, true);
    bool grey = image & IMAGE_DISABLED;
    QRectF box(1.5, 1.5, 13, 13);
    p.setPen(QPen(grey ? QColor(160, 160, 160) : QColor(40, 40, 40), 1));
    p.setBrush(grey ? QColor(224, 224, 224) : QColor(Qt::white));
    p.drawRect(box);
    if (image & IMAGE_CHECK) {
        QPen tick(grey ? QColor(150, 150, 150) : QColor(0, 150, 0), 2.2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QPointF pts[] = {{4.0, 8.0}, {7.0, 11.0}, {12.5, 4.5}};
        p.drawPolyline(pts, 3);
    }
    return pic;
}

// Clicks and editors.

void CListCtrlEx::mousePressEvent(QMouseEvent* event)
{
    QModelIndex index = indexAt(event->position().toPoint());
    // Read before the base handler moves the current row, so the press can tell whether it hit the
    // row that was already current.
    int focusedRow = currentRow();
    // Each press clears the earlier pressed cell, so only this press can pair with the next
    // release.
    m_pressed = QPersistentModelIndex();
    QTableWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !index.isValid())
        return;
    if (index.row() != focusedRow) {
        // Another row is only selected; editors open in the current row.
        setCurrentCell(index.row(), index.column());
        selectRow(index.row());
        return;
    }
    // A persistent index, so a row removed between press and release makes it invalid.
    m_pressed = index;
}

void CListCtrlEx::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    // The cell acts once the button is up, so an opened drop-down does not
    // take this release as a choice.
    QModelIndex index = indexAt(event->position().toPoint());
    // Press and release must both fall on the same cell.
    bool same = m_pressed.isValid() && index == QModelIndex(m_pressed);
    m_pressed = QPersistentModelIndex();
    if (event->button() == Qt::LeftButton && same)
        OnCellClick(index.row(), index.column());
}

void CListCtrlEx::OnCellClick(int row, int column)
{
    // Without m_editLabels clicks only select.
    if (!m_editLabels)
        return;
    const CColumnType* c = FindColumnRecord(column);
    if (IsCellLocked(column, row) || !c || !(c->flags & COLUMN_EDITABLE))
        return;
    switch (c->type) {
    case COLUMN_COMBO: {
        int selection = c->items.indexOf(GetItemText(row, column));
        // A text matching no item passes items.size(), one past the last index.
        OpenCellList(row, column, c->items, selection < 0 ? c->items.size() : selection);
        break;
    }
    case COLUMN_TEXT:
    case COLUMN_NUMBER:
    case COLUMN_HEX: {
        int length = GetCellEditLen(column, row);
        // A negative length stored for the row falls back to the column's own.
        if (length < 0)
            length = c->editLen;
        // Number and hex columns get a digit filter; text columns none.
        OpenCellEdit(row, column, length, c->type != COLUMN_TEXT, c->type == COLUMN_HEX, false, QString());
        break;
    }
    case COLUMN_CHECK: {
        int image = GetCellImage(row, column);
        // Only a plain ticked or unticked cell toggles; a disabled cell or one without a picture
        // keeps its state, though the click is still reported.
        if (image == 0 || image == 1)
            SetCellImage(row, column, image ^ IMAGE_CHECK);
        emit LVN_EX_CHECKCLICK(GetDlgCtrlID(this), column, row);
        // The owner may have put the tick back.
        if (GetCellCheck(row, column) != (std::max(image, 0) & IMAGE_CHECK))
            emit cellEdited(GetDlgCtrlID(this), column, row);
        break;
    }
    case COLUMN_TIME_TEXT:
    case COLUMN_TIME_TEXT_RAW: {
        QString text = GetItemText(row, column);
        // The time editor starts from the cell text, or empty for the "--:--" placeholder, and
        // takes at most kTimeTextLength characters.
        OpenCellEdit(row, column, kTimeTextLength, false, false, true, text == kNoTime ? QString() : text);
        break;
    }
    default:
        break;
    }
}

bool CListCtrlEx::PlaceEditor(int row, int column, int minWidth, QRect& rect)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return false;
    // Hidden columns and columns narrower than minWidth get no editor.
    if (columnWidth(column) < minWidth || isColumnHidden(column))
        return false;
    QTableWidgetItem* it = Cell(row, column);
    // The cell is scrolled into view first, so the rectangle lies in the viewport; its right edge
    // is then trimmed to the viewport.
    scrollToItem(it, EnsureVisible);
    rect = visualItemRect(it);
    if (!rect.isValid())
        return false;
    rect.setRight(std::min(rect.right(), viewport()->width() - 1));
    return true;
}

bool CListCtrlEx::OpenCellList(int row, int column, const QStringList& items, int selection)
{
    QRect rect;
    if (!PlaceEditor(row, column, 10, rect))
        return false;
    auto* editor = new CInPlaceList(this, row, column, items, selection);
    editor->setGeometry(rect);
    // About 200 pixels of rows, at least 1 and no more than the items: with 20-pixel rows and 30
    // items, 10 rows show.
    editor->setMaxVisibleItems(std::max(1, std::min(static_cast<int>(items.size()), 200 / std::max(rect.height(), 1))));
    // CommitEditor and scrollContentsBy find the open editor through m_editor.
    m_editor = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    editor->showPopup();
    return true;
}

bool CListCtrlEx::OpenCellEdit(int row, int column, int maxLength, bool numberOrHex, bool hex, bool replaceText,
    const QString& text)
{
    QRect rect;
    if (!PlaceEditor(row, column, 5, rect))
        return false;
    QString filter;
    if (numberOrHex)
        filter = hex ? kHexDigits : kDecimalDigits;
    auto* editor = new CInPlaceEdit(this, row, column, GetItemText(row, column), filter, numberOrHex && hex);
    editor->setGeometry(rect);
    if (QTableWidgetItem* h = horizontalHeaderItem(column))
        editor->setAlignment(Qt::Alignment(h->textAlignment()));
    if (maxLength > 0)
        editor->setMaxLength(maxLength);
    // Set after setMaxLength, so a longer text is cut to the limit.
    if (replaceText)
        editor->setText(text);
    m_editor = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    // The whole text is selected, so typing replaces it.
    editor->selectAll();
    return true;
}

void CListCtrlEx::CommitEditor()
{
    if (!m_editor)
        return;
    // The focus goes back to the list, as Enter takes it there.
    if (m_editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    // Only an editor derived from InPlaceEditor can be ended here; any other stays open.
    if (auto* e = dynamic_cast<InPlaceEditor*>(m_editor.data()))
        e->EndEdit();
}

void CommitPendingEdit()
{
    // Whether or not the editor has the focus.
    for (QWidget* window : QApplication::topLevelWidgets())
        for (CListCtrlEx* list : window->findChildren<CListCtrlEx*>())
            list->CommitEditor();
}

void CListCtrlEx::scrollContentsBy(int dx, int dy)
{
    // A scroll ends an open editor first, committing its text.
    if (m_editor) {
        setFocus(Qt::OtherFocusReason);
        CommitEditor();
    }
    QTableWidget::scrollContentsBy(dx, dy);
}

void CListCtrlEx::OnEndLabelEdit(int row, int column, const std::optional<QString>& result)
{
    // Without a result nothing changes and nothing is emitted.
    if (!result)
        return;
    const QString before = GetItemText(row, column);
    // ApplyEditedText may reformat the text, so cellEdited compares the cell before and after and
    // fires only on a real change, while LVN_ENDLABELEDIT fires either way.
    ApplyEditedText(row, column, *result);
    emit LVN_ENDLABELEDIT(GetDlgCtrlID(this), column, row);
    if (GetItemText(row, column) != before)
        emit cellEdited(GetDlgCtrlID(this), column, row);
}

void CListCtrlEx::ApplyEditedText(int row, int column, QString text)
{
    const CColumnType& c = GetColumnRecord(column);
    if (c.flags & COLUMN_PAD_ZERO) {
        // Padding goes to the row's edit length: "7" in a length-3 cell becomes "007".
        int length = GetCellEditLen(column, row);
        while (text.size() < length)
            text.prepend(QLatin1Char('0'));
    }
    if (c.flags & COLUMN_ZERO_EMPTY) {
        // A text of only zeros and blanks, checked after padding, empties the cell; an empty text
        // passes too.
        bool zeros = std::all_of(text.begin(), text.end(), [](QChar ch) { return ch == '0' || ch == ' '; });
        if (zeros)
            text.clear();
    }
    if (IsTimeType(c.type)) {
        int hour = -1;
        int minute = -1;
        // A valid time is stored with two-digit hour and minute, so "7:5" becomes "07:05"; an
        // invalid one gives "--:--" in a COLUMN_TIME_TEXT column and leaves a COLUMN_TIME_TEXT_RAW
        // cell as it was.
        if (ScanHourMinute(text, hour, minute) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60)
            SetItemText(row, column, QString::asprintf("%02d:%02d", hour, minute));
        else if (c.type == COLUMN_TIME_TEXT)
            SetItemText(row, column, kNoTime);
        return;
    }
    SetItemText(row, column, text);
}

void CListCtrlEx::NotifyComboSelChange(int row, int column)
{
    emit LVN_EX_CBSELCHANGE(GetDlgCtrlID(this), column, row);
}

// Cell data exchange.

void DDX_CellCombo(DataExchange* pDX, int id, int row, int column, int& index)
{
    // Storing first sets a default, so the member is defined even when the control is not a
    // CListCtrlEx; the other DDX_Cell functions do the same.
    if (pDX->m_bSaveAndValidate)
        index = -1;
    CListCtrlEx* list = ListOf(pDX, id);
    if (!list)
        return;
    if (pDX->m_bSaveAndValidate)
        index = list->GetCellComboIndex(row, column);
    else
        list->SetCellComboIndex(row, column, index);
}

void DDX_CellText(DataExchange* pDX, int id, int row, int column, QString& text)
{
    if (pDX->m_bSaveAndValidate)
        text.clear();
    CListCtrlEx* list = ListOf(pDX, id);
    if (!list)
        return;
    if (pDX->m_bSaveAndValidate)
        text = list->GetItemText(row, column);
    else
        list->SetItemText(row, column, text);
}

void DDX_CellCheck(DataExchange* pDX, int id, int row, int column, uint8_t& value)
{
    if (pDX->m_bSaveAndValidate)
        value = 0;
    CListCtrlEx* list = ListOf(pDX, id);
    if (!list)
        return;
    if (pDX->m_bSaveAndValidate)
        value = list->GetCellCheck(row, column) ? 1 : 0;
    else
        list->SetCellCheck(row, column, value != 0);
}

void DDX_CellTime(DataExchange* pDX, int id, int row, int column, QDateTime& time, uint8_t& set)
{
    if (pDX->m_bSaveAndValidate) {
        // Without a list, storing gives the current time, unset.
        time = QDateTime::currentDateTime();
        set = 0;
    }
    CListCtrlEx* list = ListOf(pDX, id);
    if (!list)
        return;
    // A valid cell stores a time dated 2001 and set = 1; anything else stores 2000-01-01 00:00 and
    // 0.
    if (pDX->m_bSaveAndValidate)
        set = ReadCellTime(list->GetItemText(row, column), time) ? 1 : 0;
    else
        list->SetItemText(row, column, set ? TimeText(time) : kNoTime);
}

void DDX_CellTimeByYear(DataExchange* pDX, int id, int row, int column, QDateTime& time)
{
    if (pDX->m_bSaveAndValidate)
        time = QDateTime::currentDateTime();
    CListCtrlEx* list = ListOf(pDX, id);
    if (!list)
        return;
    // The year is the only mark: reading stores 2001 for a valid cell, 2000 otherwise, and loading
    // shows a time only for 2001.
    if (pDX->m_bSaveAndValidate)
        ReadCellTime(list->GetItemText(row, column), time);
    else
        list->SetItemText(row, column, time.date().year() == 2001 ? TimeText(time) : kNoTime);
}

void DDX_CellInt(DataExchange* pDX, int id, int row, int column, int& value)
{
    if (pDX->m_bSaveAndValidate)
        value = 0;
    CListCtrlEx* list = ListOf(pDX, id);
    if (!list)
        return;
    if (pDX->m_bSaveAndValidate) {
        QByteArray bytes = list->GetItemText(row, column).toLatin1();
        int pos = 0;
        // Takes a leading signed number: "12abc" stores 12 and a cell without digits stores 0.
        if (!ScanInt(bytes, pos, value))
            value = 0;
    } else {
        list->SetItemText(row, column, QString::number(value));
    }
}

void DDX_CellHex(DataExchange* pDX, int id, int row, int column, int& value, int width)
{
    if (pDX->m_bSaveAndValidate)
        value = 0;
    CListCtrlEx* list = ListOf(pDX, id);
    if (!list)
        return;
    if (pDX->m_bSaveAndValidate) {
        QByteArray bytes = list->GetItemText(row, column).toLatin1();
        char* end = nullptr;
        // strtoull takes an optional 0x prefix, and the value is cut to 32 bits, so "1FFFFFFFF"
        // stores -1.
        unsigned long long n = std::strtoull(bytes.constData(), &end, 16);
        value = end == bytes.constData() ? 0 : static_cast<int>(static_cast<unsigned>(n));
        return;
    }
    const CListCtrlEx::CColumnType* c = list->FindColumnRecord(column);
    // A zero in a zero-empty column shows blank; otherwise upper-case hex zero-padded to width, so
    // 26 at width 4 shows "001A".
    if (c && (c->flags & CListCtrlEx::COLUMN_ZERO_EMPTY) && value == 0)
        list->SetItemText(row, column, QString());
    else
        list->SetItemText(row, column, QString::asprintf("%0*X", std::max(width, 0), static_cast<unsigned>(value)));
}

} // namespace corvane
