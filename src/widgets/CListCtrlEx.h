#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QColor>
#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>

#include "widgets/DataExchange.h"

namespace corvane {

class CInPlaceEdit;
class CInPlaceList;

// Column alignment of InsertColumn.
enum { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };

// The editable grid of the programming pages: typed columns, per-cell edit
// lengths and locks, check cells, and in-place editors opened by a click on
// a cell of the current row.
class CListCtrlEx : public QTableWidget {
    Q_OBJECT
public:
    enum ColumnType {
        COLUMN_NONE = 0,
        COLUMN_COMBO = 1,
        COLUMN_TEXT = 2,
        COLUMN_NUMBER = 3,
        COLUMN_HEX = 4,
        COLUMN_CHECK = 5,
        COLUMN_TIME_TEXT = 8,
        COLUMN_TIME_TEXT_RAW = 9,
    };
    enum ColumnFlags { COLUMN_EDITABLE = 0x1, COLUMN_PAD_ZERO = 0x2, COLUMN_ZERO_EMPTY = 0x4 };

    struct CColumnType {
        int type = COLUMN_NONE;
        QStringList items;      // drop-down items, display order
        int editLen = 0;        // default edit length; 0 = no limit
        int flags = COLUMN_EDITABLE;
        bool hasBkColor = false;
        QColor bkColor = Qt::white;
        bool hasTextColor = false;
        QColor textColor = Qt::black;
    };
    struct CCellInfo {
        bool locked = false;
    };

    // Cell image bits.
    enum { IMAGE_CHECK = 1, IMAGE_DISABLED = 2 };
    static constexpr int kEditListId = 0x7530;
    static constexpr int kEditBoxId = 0x7531;
    static constexpr int kTimeTextLength = 5;

    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // Items and columns, in the list control's terms.
    int InsertColumn(int column, const QString& heading, int format = LVCFMT_LEFT, int width = 60);
    bool DeleteColumn(int column);
    int GetItemCount() const { return rowCount(); }
    int InsertItem(int row, const QString& text);
    bool DeleteItem(int row);
    void DeleteAllItems();
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    // Off: a click edits no cell and toggles no check.
    void SetEditLabels(bool on) { m_editLabels = on; }

    // Column setup.
    void SetColumnCombo(int column, const QStringList& items);
    void SetColumnEdit(int column, int length = 0);
    void SetColumnNumber(int column, int length);
    void SetColumnHex(int column, int length);
    void SetColumnCheck(int column);
    void SetColumnTimeText(int column);
    void SetColumnTimeTextRaw(int column);
    void SetColumnEditable(int column, bool editable);
    CColumnType& GetColumnRecord(int column);
    const CColumnType* FindColumnRecord(int column) const;
    void SetColumnBkColor(int column, const QColor& colour);

    // Cells. Edit lengths and locks belong to their rows: deleting a row
    // drops them.
    void EnableCell(int row, int column, bool enable);
    int IsCellDisabled(int row, int column) const;
    int GetCellCheck(int row, int column) const;
    void SetCellCheck(int row, int column, bool check);
    int GetCellImage(int row, int column) const; // -1 when none was set
    void SetCellImage(int row, int column, int image);
    int SetCellEditLen(int column, int row, int length);
    int GetCellEditLen(int column, int row) const;
    CCellInfo& GetCellInfo(int column, int row);
    bool IsCellLocked(int column, int row) const;

    // Drop-down columns.
    void GetComboString(int column, int index, QString& text) const;
    int FindComboString(int column, int start, const QString& text) const;
    bool SetCellComboIndex(int row, int column, int index);
    int GetCellComboIndex(int row, int column) const;

    // Colours a cell is drawn in: {text, back}.
    std::pair<QColor, QColor> CellColours(int row, int column) const;
    // The check pictures 0-3: empty box, ticked box, and both greyed.
    static QPixmap CheckPicture(int image);

    // Places an editor over a cell (false when none could be made).
    bool OpenCellList(int row, int column, const QStringList& items, int selection);
    bool OpenCellEdit(int row, int column, int maxLength, bool numberOrHex, bool hex, bool replaceText,
        const QString& text);
    // The open editor, if any.
    QWidget* OpenEditor() const { return m_editor; }
    // Ends the open editor, if any, and applies its text to the cell.
    void CommitEditor();

    // An editor ended: text is absent when it was cancelled.
    void OnEndLabelEdit(int row, int column, const std::optional<QString>& text);
    // Sent by the drop-down editor at its end.
    void NotifyComboSelChange(int row, int column);

signals:
    // A click on a check cell, after the toggle (also when a disabled cell
    // did not toggle).
    void LVN_EX_CHECKCLICK(int controlId, int column, int row);
    // Every end of a drop-down edit, after the cell took its text.
    void LVN_EX_CBSELCHANGE(int controlId, int column, int row);
    // A text editor ended with the user's text, after the cell took it.
    void LVN_ENDLABELEDIT(int controlId, int column, int row);
    // The user changed a cell's text or tick (a click, an editor's end),
    // once the list's owner has taken the gesture; not sent when the cell
    // ends as it was.
    void cellEdited(int controlId, int column, int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct RowCells {
        std::map<int, int> editLen;
        std::map<int, CCellInfo> info;
    };
    QTableWidgetItem* Cell(int row, int column);
    const QTableWidgetItem* Cell(int row, int column) const;
    bool HasTextType(int column) const;
    void OnCellClick(int row, int column);
    bool PlaceEditor(int row, int column, int minWidth, QRect& rect);
    // The cell takes an editor's text, padded, emptied or read as a time
    // as its column asks.
    void ApplyEditedText(int row, int column, QString text);

    std::map<int, CColumnType> m_columns;
    std::map<int, int> m_columnAlign;
    std::vector<RowCells> m_rows;
    CCellInfo m_scratchInfo;
    bool m_editLabels = true;
    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_pressed; // a press on a cell of the current row
};

// Cell data exchange: binds a member to one cell of the list with the id.
void DDX_CellCombo(DataExchange* pDX, int id, int row, int column, int& index);
void DDX_CellText(DataExchange* pDX, int id, int row, int column, QString& text);
void DDX_CellCheck(DataExchange* pDX, int id, int row, int column, uint8_t& value);
void DDX_CellTime(DataExchange* pDX, int id, int row, int column, QDateTime& time, uint8_t& set);
void DDX_CellTimeByYear(DataExchange* pDX, int id, int row, int column, QDateTime& time);
void DDX_CellInt(DataExchange* pDX, int id, int row, int column, int& value);
void DDX_CellHex(DataExchange* pDX, int id, int row, int column, int& value, int width);

// "H:M" read as scanf's "%d:%d" does; false unless both numbers were read.
bool ScanHourMinute(const QString& text, int& hour, int& minute);

// Ends every grid's open in-place cell editor before it returns, so its cell
// holds the typed text when the caller reads or leaves the pages.
void CommitPendingEdit();

} // namespace corvane
