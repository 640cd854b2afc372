/*
 * Drives a CListCtrlEx grid in a live dialog through mouse and key events. The tests cover
 * in-place editors for text, number, hex and time cells, drop-down combo cells, check cells, locks
 * and colours, and the DDX_Cell routines that move values between cells and members. Each test
 * gets a fresh dialog from init(), shown and exposed with focus on the list, and cleanup()
 * destroys it. Cells are opened by clicking the viewport at a cell's centre: a click on a new row
 * only selects it, a second click opens the cell, and OpenEditor() then returns the open editor or
 * null. Several checks poll or wait briefly because editors close and signals arrive after the
 * event that triggers them.
 */
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include "widgets/CDialogEx.h"
#include "widgets/CListCtrlEx.h"
#include "widgets/DialogHelpers.h"
#include "widgets/InPlaceEditors.h"

using namespace corvane;
using L = CListCtrlEx;

namespace {

constexpr int IDC_GRID = 2100;
constexpr int IDC_OK = 1;
// Column indices in insertion order; COLUMNS is their count.
enum Col { TEXT, COMBO, NUMBER, HEX, CHECK, TIME, TIME_RAW, FIXED, COLUMNS };

const QStringList kItems{"Desabilitada", "Imediata", "Temporizada"};

// A dialog with a grid of every column type and an OK button after it.
class GridDialog : public CDialogEx {
public:
    // The OK default button placed after the grid lets tests check that Enter in an editor does
    // not accept the dialog and that Tab moves focus on to it.
    GridDialog()
    {
        auto* lay = new QVBoxLayout(this);
        list = new CListCtrlEx;
        SetDlgCtrlID(list, IDC_GRID);
        lay->addWidget(list);
        ok = new QPushButton("OK");
        SetDlgCtrlID(ok, IDC_OK);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        lay->addWidget(ok);
        const char* headings[] = {"Nome", "Tipo", "Num", "Hex", "Chk", "Hora", "Hora2", "Fixo"};
        for (int c = 0; c < COLUMNS; ++c)
            list->InsertColumn(c, headings[c], LVCFMT_LEFT, 80);
        // The second arguments are per-column edit settings: the number column keeps at most 2
        // characters, as the editEndRules rows show.
        list->SetColumnEdit(TEXT, 8);
        list->SetColumnCombo(COMBO, kItems);
        list->SetColumnNumber(NUMBER, 2);
        list->SetColumnHex(HEX, 4);
        list->SetColumnCheck(CHECK);
        list->SetColumnTimeText(TIME);
        list->SetColumnTimeTextRaw(TIME_RAW);
        // The fixed column gets an edit-box type but is made non-editable, so its cells never open
        // and they draw on the button colour.
        list->SetColumnEdit(FIXED);
        list->SetColumnEditable(FIXED, false);
        // All four rows start with the same values: the combo on its middle item, number 10, hex
        // 00AF, an unticked check and 12:00 in both time columns.
        for (int r = 0; r < 4; ++r) {
            list->InsertItem(r, QString("Zona %1").arg(r + 1));
            list->SetItemText(r, COMBO, kItems[1]);
            list->SetItemText(r, NUMBER, "10");
            list->SetItemText(r, HEX, "00AF");
            list->SetCellCheck(r, CHECK, false);
            list->SetItemText(r, TIME, "12:00");
            list->SetItemText(r, TIME_RAW, "12:00");
            list->SetItemText(r, FIXED, "fixo");
        }
        // Wide enough for all eight 80-pixel columns, so every cell centre lies inside the
        // viewport and clicks land on it.
        resize(760, 260);
    }
    CListCtrlEx* list;
    QPushButton* ok;
};

QPoint CellCenter(CListCtrlEx* list, int row, int column)
{
    return list->visualRect(list->model()->index(row, column)).center();
}

void Click(CListCtrlEx* list, int row, int column)
{
    // Item views take mouse input on their viewport, so the click goes there and not to the list
    // itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, row, column));
}

// A click selects the row, the next one opens the cell.
void OpenCell(CListCtrlEx* list, int row, int column)
{
    // If the row is already current, a single click opens the cell.
    if (list->currentRow() != row)
        Click(list, row, column);
    Click(list, row, column);
}

CInPlaceEdit* EditBox(CListCtrlEx* list)
{
    // qobject_cast gives null when no editor is open or when the open one is another kind, so
    // these helpers double as checks of which editor a cell opened.
    return qobject_cast<CInPlaceEdit*>(list->OpenEditor());
}
CInPlaceList* DropDown(CListCtrlEx* list)
{
    return qobject_cast<CInPlaceList*>(list->OpenEditor());
}

// Types into the open edit box and ends it with the key.
void TypeAndEnd(CListCtrlEx* list, const QString& keys, Qt::Key end = Qt::Key_Return)
{
    CInPlaceEdit* edit = EditBox(list);
    QVERIFY(edit);
    QTest::keyClicks(edit, keys);
    QTest::keyClick(edit, end);
}

} // namespace

class GridTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GridDialog> dlg;
    CListCtrlEx* list = nullptr;

private slots:
    void init()
    {
        dlg = std::make_unique<GridDialog>();
        list = dlg->list;
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        // Focus starts on the list, so key events and focus changes begin from a known widget.
        list->setFocus();
    }
    void cleanup() { dlg.reset(); }

    // Bit 0 of the image is the tick and bit 1 the disabled mark, so images 0 to 3 cover every
    // mix. Only 0 and 1 swap on a click, yet the signal fires in all four rows.
    void checkClickTogglesEnabledCellsAndAlwaysSignals_data()
    {
        QTest::addColumn<int>("image");
        QTest::addColumn<int>("after");
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("ticked") << 1 << 0;
        QTest::newRow("disabled") << 2 << 2;
        QTest::newRow("disabled ticked") << 3 << 3;
    }
    void checkClickTogglesEnabledCellsAndAlwaysSignals()
    {
        QFETCH(int, image);
        QFETCH(int, after);
        list->SetCellCheck(1, CHECK, image & 1);
        list->EnableCell(1, CHECK, !(image & 2));
        QCOMPARE(list->GetCellImage(1, CHECK), image);
        QSignalSpy checks(list, &CListCtrlEx::LVN_EX_CHECKCLICK);
        OpenCell(list, 1, CHECK);
        QCOMPARE(list->GetCellImage(1, CHECK), after);
        QCOMPARE(checks.count(), 1);
        // The signal's arguments are the control id, the column and the row.
        QCOMPARE(checks[0], (QVariantList{IDC_GRID, int(CHECK), 1}));
        // A check cell toggles in place and opens no editor.
        QVERIFY(!list->OpenEditor());
    }

    void lockedOrFixedCellOpensAndSignalsNothing_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("lock");
        QTest::newRow("locked text") << int(TEXT) << true;
        QTest::newRow("locked combo") << int(COMBO) << true;
        QTest::newRow("locked check") << int(CHECK) << true;
        QTest::newRow("not editable") << int(FIXED) << false;
    }
    void lockedOrFixedCellOpensAndSignalsNothing()
    {
        QFETCH(int, column);
        QFETCH(bool, lock);
        // GetCellInfo takes the column first and the row second, unlike GetItemText.
        if (lock)
            list->GetCellInfo(column, 2).locked = true;
        QSignalSpy checks(list, &CListCtrlEx::LVN_EX_CHECKCLICK);
        QSignalSpy combos(list, &CListCtrlEx::LVN_EX_CBSELCHANGE);
        QString before = list->GetItemText(2, column);
        int image = list->GetCellImage(2, column);
        OpenCell(list, 2, column);
        // Gives any deferred editor a chance to open before checking that none did.
        QTest::qWait(20);
        QVERIFY(!list->OpenEditor());
        QCOMPARE(checks.count() + combos.count(), 0);
        QCOMPARE(list->GetItemText(2, column), before);
        QCOMPARE(list->GetCellImage(2, column), image);
        // drawn grey on the button face
        auto [text, back] = list->CellColours(2, column);
        // Locked and non-editable cells draw on the button colour.
        QCOMPARE(back, list->palette().color(QPalette::Button));
    }

    void clickOnAnotherRowOnlySelectsIt()
    {
        list->setCurrentCell(0, TEXT);
        // Row 3 is not current, so this click only selects it; the second click opens column 0 for
        // editing.
        Click(list, 3, TEXT);
        QCOMPARE(list->currentRow(), 3);
        QVERIFY(!list->OpenEditor());
        Click(list, 3, TEXT);
        QVERIFY(EditBox(list));
        QCOMPARE(EditBox(list)->text(), QString("Zona 4")); // column 0 edits like any other
    }

    void dropDownTextNotAmongItemsOpensWithoutSelection()
    {
        list->SetItemText(0, COMBO, "outra");
        QSignalSpy combos(list, &CListCtrlEx::LVN_EX_CBSELCHANGE);
        OpenCell(list, 0, COMBO);
        CInPlaceList* drop = DropDown(list);
        QVERIFY(drop);
        // Text that matches no item opens the drop-down with no selection.
        QCOMPARE(drop->currentIndex(), -1);
        QCOMPARE(drop->count(), kItems.size());
        // Calls the in-place list's hidePopup, which ends the edit with no choice made: the cell
        // becomes empty and the change signal still fires once.
        drop->hidePopup(); // closed without a choice
        QTRY_COMPARE(combos.count(), 1);
        QCOMPARE(list->GetItemText(0, COMBO), QString());
        QCOMPARE(combos[0], (QVariantList{IDC_GRID, int(COMBO), 0}));
        // The editor closes after the event, hence the polling check.
        QTRY_VERIFY(!list->OpenEditor());
    }

    void choosingAnItemEndsTheEditWithIt()
    {
        QSignalSpy combos(list, &CListCtrlEx::LVN_EX_CBSELCHANGE);
        OpenCell(list, 1, COMBO);
        CInPlaceList* drop = DropDown(list);
        QVERIFY(drop);
        QCOMPARE(drop->currentIndex(), 1);
        QTRY_VERIFY(drop->view()->isVisible());
        // Down moves from item 1 to item 2, and Return picks it.
        QTest::keyClick(drop->view(), Qt::Key_Down);
        QTest::keyClick(drop->view(), Qt::Key_Return);
        QTRY_COMPARE(combos.count(), 1);
        QCOMPARE(list->GetItemText(1, COMBO), kItems[2]);
        // The wait lets the editor's close and the focus change run; the count stays at one, so
        // the choice is signalled only once.
        QTest::qWait(20);
        QCOMPARE(combos.count(), 1);
        // Return in the drop-down did not trigger the dialog's default button.
        QVERIFY(dlg->isVisible());
    }

    void escKeepsTheCellAndStillSignals_data()
    {
        QTest::addColumn<bool>("popupOpen");
        QTest::newRow("in the drop-down") << true;
        QTest::newRow("in the closed box") << false;
    }
    void escKeepsTheCellAndStillSignals()
    {
        QFETCH(bool, popupOpen);
        QSignalSpy combos(list, &CListCtrlEx::LVN_EX_CBSELCHANGE);
        OpenCell(list, 1, COMBO);
        CInPlaceList* drop = DropDown(list);
        QVERIFY(drop);
        QTRY_VERIFY(drop->view()->isVisible());
        QTest::keyClick(drop->view(), Qt::Key_Down);
        if (popupOpen) {
            QTest::keyClick(drop->view(), Qt::Key_Escape);
        } else {
            // The base-class call closes the popup without the in-place list's own handling, so
            // the edit stays open and Escape reaches the closed box.
            drop->QComboBox::hidePopup();
            QTest::keyClick(drop, Qt::Key_Escape);
        }
        // Escape discards the Down move and keeps item 1, yet the signal still fires, and the
        // dialog neither closes nor gets a result.
        QTRY_COMPARE(combos.count(), 1);
        QCOMPARE(list->GetItemText(1, COMBO), kItems[1]);
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->result(), 0);
    }

    void editEndRules_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("cell");
        // Assigning flags replaces the column's whole flag set; these rows add zero padding and
        // empty-for-zero on top of the editable flag.
        const int padEmpty = L::COLUMN_EDITABLE | L::COLUMN_PAD_ZERO | L::COLUMN_ZERO_EMPTY;
        // Time cells turn h:m into hh:mm and show --:-- for an out-of-range or empty time; the raw
        // time column instead keeps its old text on bad input.
        QTest::newRow("time 7:5") << int(TIME) << 1 << "7:5" << "07:05";
        QTest::newRow("time 24:00") << int(TIME) << 1 << "24:00" << "--:--";
        QTest::newRow("time 12:60") << int(TIME) << 1 << "12:60" << "--:--";
        QTest::newRow("time empty") << int(TIME) << 1 << "" << "--:--";
        QTest::newRow("raw 24:00 kept") << int(TIME_RAW) << 1 << "24:00" << "12:00";
        QTest::newRow("raw 23:59") << int(TIME_RAW) << 1 << "23:59" << "23:59";
        // Padding fills the number out to the column length of 2, and with empty-for-zero any zero
        // value leaves the cell blank.
        QTest::newRow("pad 5") << int(NUMBER) << padEmpty << "5" << "05";
        QTest::newRow("zero empty 0") << int(NUMBER) << padEmpty << "0" << "";
        QTest::newRow("zero empty 00") << int(NUMBER) << padEmpty << "00" << "";
        // Number and hex cells drop characters outside their digit set and stop at the column
        // length; hex is shown in upper case.
        QTest::newRow("number drops letters") << int(NUMBER) << 1 << "4x2" << "42";
        QTest::newRow("number length 2") << int(NUMBER) << 1 << "123" << "12";
        QTest::newRow("hex drops g, shows upper") << int(HEX) << 1 << "a1gG" << "A1";
        QTest::newRow("text") << int(TEXT) << 1 << "Sala" << "Sala";
    }
    void editEndRules()
    {
        QFETCH(int, column);
        QFETCH(int, flags);
        QFETCH(QString, keys);
        QFETCH(QString, cell);
        list->GetColumnRecord(column).flags = flags;
        OpenCell(list, 1, column);
        QVERIFY(EditBox(list));
        // Cleared first so that the typed keys replace the loaded text rather than add to it.
        EditBox(list)->clear();
        TypeAndEnd(list, keys);
        QCOMPARE(list->GetItemText(1, column), cell);
        QTRY_VERIFY(!list->OpenEditor());
        QVERIFY(dlg->isVisible()); // Enter did not press the default button
    }

    void timeCellWithoutTimeOpensEmpty()
    {
        // --:-- is the text of a time cell with no time.
        list->SetItemText(0, TIME, "--:--");
        OpenCell(list, 0, TIME);
        QVERIFY(EditBox(list));
        QCOMPARE(EditBox(list)->text(), QString());
        // Time edits are limited to five characters, room for hh:mm.
        QCOMPARE(EditBox(list)->maxLength(), 5);
    }

    void escInEditBoxKeepsCellAndDialog()
    {
        OpenCell(list, 0, TEXT);
        // Escape drops the typed text and does not close the dialog.
        TypeAndEnd(list, "xyz", Qt::Key_Escape);
        QCOMPARE(list->GetItemText(0, TEXT), QString("Zona 1"));
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->result(), 0);
    }

    void enterThenFocusLossEndsOnce()
    {
        OpenCell(list, 0, TEXT);
        QPointer<CInPlaceEdit> edit = EditBox(list);
        QTest::keyClicks(edit, "Hall");
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(list->GetItemText(0, TEXT), QString("Hall"));
        // Written after the commit; the check after the focus change shows that the closing editor
        // did not write its text a second time.
        list->SetItemText(0, TEXT, "changed later");
        if (edit)
            dlg->ok->setFocus();
        QTest::qWait(20);
        QCOMPARE(list->GetItemText(0, TEXT), QString("changed later"));
        // The editor deletes itself once it ends, which the QPointer shows as null.
        QVERIFY(edit.isNull());
    }

    void tabCommitsAndMovesOn()
    {
        OpenCell(list, 2, TEXT);
        QTest::keyClicks(EditBox(list), "abc");
        // Tab commits like Return and then moves focus to the next widget, the OK button.
        QTest::keyClick(EditBox(list), Qt::Key_Tab);
        QCOMPARE(list->GetItemText(2, TEXT), QString("abc"));
        QCOMPARE(QApplication::focusWidget(), dlg->ok);
        QTest::qWait(20);
        // The editor closes after the event, hence the wait.
        QVERIFY(!list->OpenEditor());
    }

    // Ctrl counts only while held: after Ctrl was pressed and released,
    // Tab still moves on.
    void ctrlRuleIsTheKeyHeldNow()
    {
        OpenCell(list, 2, TEXT);
        CInPlaceEdit* edit = EditBox(list);
        QTest::keyClicks(edit, "ab");
        // A bare Ctrl press and release must leave no Ctrl state behind.
        QTest::keyClick(edit, Qt::Key_Control);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); // select all, stays in the box
        QVERIFY(EditBox(list));
        // Ctrl+A selected "ab", so "z" replaces it and the committed text is "z".
        QTest::keyClicks(edit, "z");
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(list->GetItemText(2, TEXT), QString("z"));
        QCOMPARE(QApplication::focusWidget(), dlg->ok);
    }

    void editBoxGrowsToTheListsEdge()
    {
        // A narrow column makes the box start small.
        list->setColumnWidth(TEXT, 40);
        list->SetColumnEdit(TEXT, 0);
        OpenCell(list, 0, TEXT);
        CInPlaceEdit* edit = EditBox(list);
        int start = edit->width();
        QTest::keyClicks(edit, "texto bem mais comprido");
        QVERIFY(edit->width() > start);
        QTest::keyClicks(edit, QString(200, 'w'));
        // QRect::right() is inclusive, so right() + 1 equal to the viewport width means the box
        // stopped exactly at the visible edge.
        QCOMPARE(edit->geometry().right() + 1, list->viewport()->width());
    }

    void pastedTextTakenOnlyWhenEveryCharacterFits_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("cell");
        // Pasting is all or nothing: a clipboard text with any character the column refuses pastes
        // nothing, and the cleared cell commits empty.
        QTest::newRow("hex G1 refused") << int(HEX) << "G1" << "";
        QTest::newRow("hex 1f taken") << int(HEX) << "1f" << "1F";
        QTest::newRow("number 1a refused") << int(NUMBER) << "1a" << "";
        QTest::newRow("number 12 taken") << int(NUMBER) << "12" << "12";
    }
    void pastedTextTakenOnlyWhenEveryCharacterFits()
    {
        QFETCH(int, column);
        QFETCH(QString, clip);
        QFETCH(QString, cell);
        OpenCell(list, 0, column);
        EditBox(list)->clear();
        QGuiApplication::clipboard()->setText(clip);
        QTest::keyClick(EditBox(list), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(EditBox(list), Qt::Key_Return);
        QCOMPARE(list->GetItemText(0, column), cell);
        int value = -1;
        // Reads the hex cell back through the exchange routine: an empty hex cell reads as 0 and
        // "1F" as 0x1F. For the number rows the value is not checked.
        DataExchange dx(dlg.get(), true);
        DDX_CellHex(&dx, IDC_GRID, 0, HEX, value, 4);
        if (column == HEX)
            QCOMPARE(value, cell.isEmpty() ? 0 : 0x1F);
    }

    // Edit lengths and locks go with their rows.
    void rowsRebuiltKeepNoOldCellSettings()
    {
        // SetCellEditLen takes the column, the row and the length and returns 0 on success; here
        // row 2's length is cut from the column's 2 to 1.
        QCOMPARE(list->SetCellEditLen(NUMBER, 2, 1), 0);
        list->GetCellInfo(TEXT, 2).locked = true;
        QCOMPARE(list->GetCellEditLen(NUMBER, 2), 1);
        // Deleting row 0 moves row 2's settings up to row 1 with the row.
        list->DeleteItem(0);
        QCOMPARE(list->GetCellEditLen(NUMBER, 1), 1); // moved up with its row
        QVERIFY(list->IsCellLocked(TEXT, 1));
        // After clearing, new rows get the column defaults again: length 2 and no lock.
        list->DeleteAllItems();
        for (int r = 0; r < 4; ++r)
            list->InsertItem(r, "novo");
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(list->GetCellEditLen(NUMBER, r), 2);
            QVERIFY(!list->IsCellLocked(TEXT, r));
        }
        OpenCell(list, 1, TEXT);
        QVERIFY(EditBox(list));
    }

    void commitPendingEditTakesTheTypedText()
    {
        OpenCell(list, 0, TEXT);
        QTest::keyClicks(EditBox(list), "Garagem");
        // Commits the open editor at once, without waiting for events, so a following exchange
        // reads the typed text.
        CommitPendingEdit();
        QCOMPARE(list->GetItemText(0, TEXT), QString("Garagem")); // before any event runs
        QString text;
        DataExchange dx(dlg.get(), true);
        DDX_CellText(&dx, IDC_GRID, 0, TEXT, text);
        QCOMPARE(text, QString("Garagem"));
    }

    void commitPendingEditWithFocusOnAButtonDoesNothing()
    {
        dlg->ok->setFocus();
        // With no editor open nothing is committed, focus stays where it is and the button is not
        // pressed.
        CommitPendingEdit();
        QCOMPARE(list->GetItemText(0, TEXT), QString("Zona 1"));
        QCOMPARE(QApplication::focusWidget(), dlg->ok);
        QVERIFY(dlg->isVisible());
    }

    void comboIndexOperations()
    {
        // Index -1 clears the cell's text and reads back as -1.
        QVERIFY(list->SetCellComboIndex(0, COMBO, -1));
        QCOMPARE(list->GetItemText(0, COMBO), QString());
        QCOMPARE(list->GetCellComboIndex(0, COMBO), -1);
        QVERIFY(list->SetCellComboIndex(0, COMBO, 2));
        // An index equal to the item count, a row past the last one or a column that is not a
        // combo is refused and leaves the cell alone.
        QVERIFY(!list->SetCellComboIndex(0, COMBO, kItems.size()));
        QCOMPARE(list->GetItemText(0, COMBO), kItems[2]);
        QVERIFY(!list->SetCellComboIndex(9, COMBO, 0));
        QVERIFY(!list->SetCellComboIndex(0, TEXT, 0));
        QCOMPARE(list->GetCellComboIndex(0, COMBO), 2);
        // FindComboString takes the column, a start index and a prefix, and matches the prefix
        // with case taken into account; a column that is not a combo gives -1.
        QCOMPARE(list->FindComboString(COMBO, 0, "Te"), 2);
        QCOMPARE(list->FindComboString(COMBO, 0, "te"), -1);
        QCOMPARE(list->FindComboString(TEXT, 0, "Te"), -1);
        QString s = "keep";
        // An index past the items leaves the string as it was.
        list->GetComboString(COMBO, 3, s);
        QCOMPARE(s, QString("keep"));
        list->GetComboString(COMBO, 0, s);
        QCOMPARE(s, kItems[0]);
    }

    void editLengthsOnlyForTextColumns_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("result");
        QTest::newRow("check") << int(CHECK) << -1;
        QTest::newRow("combo") << int(COMBO) << -1;
        QTest::newRow("time") << int(TIME) << -1;
        QTest::newRow("text") << int(TEXT) << 0;
        QTest::newRow("hex") << int(HEX) << 0;
    }
    void editLengthsOnlyForTextColumns()
    {
        QFETCH(int, column);
        QFETCH(int, result);
        // Only text-like columns take per-cell lengths: check, combo and time columns return -1
        // and read back as -1.
        QCOMPARE(list->SetCellEditLen(column, 0, 3), result);
        QCOMPARE(list->GetCellEditLen(column, 0), result == 0 ? 3 : -1);
    }

    void cellColourRules()
    {
        QPalette pal = list->palette();
        list->SetColumnBkColor(NUMBER, QColor(200, 255, 200));
        // A column background colour pairs with black text, whatever the palette.
        QCOMPARE(list->CellColours(0, NUMBER), std::make_pair(QColor(Qt::black), QColor(200, 255, 200)));
        QCOMPARE(list->CellColours(0, TEXT), std::make_pair(pal.color(QPalette::Text), pal.color(QPalette::Base)));
        QCOMPARE(list->CellColours(0, FIXED).second, pal.color(QPalette::Button));
        list->EnableCell(0, TEXT, false); // the disabled mark changes no colour
        QCOMPARE(list->CellColours(0, TEXT).second, pal.color(QPalette::Base));
        // A lock overrides the column colour with the button colour.
        list->GetCellInfo(NUMBER, 0).locked = true;
        QCOMPARE(list->CellColours(0, NUMBER).second, pal.color(QPalette::Button));
        // An out-of-range column falls back to the palette's text and base colours.
        QCOMPARE(list->CellColours(0, 20), std::make_pair(pal.color(QPalette::Text), pal.color(QPalette::Base)));
        // and drawn so (row 3 is not selected)
        QImage img = list->viewport()->grab().toImage();
        QRect r = list->visualRect(list->model()->index(3, NUMBER));
        // The pixel is sampled three pixels in from the cell's right edge, away from the
        // left-aligned text.
        QCOMPARE(img.pixelColor(r.right() - 3, r.center().y()), QColor(200, 255, 200));
    }

    void enableCellFollowsTheEditableFlag()
    {
        list->SetCellCheck(0, CHECK, true);
        // Disabling a ticked cell adds bit 1, so image 1 becomes 3, and enabling it goes back to
        // 1.
        list->EnableCell(0, CHECK, false);
        QCOMPARE(list->GetCellImage(0, CHECK), 3);
        list->EnableCell(0, CHECK, true);
        QCOMPARE(list->GetCellImage(0, CHECK), 1);
        list->SetColumnEditable(CHECK, false);
        // On a non-editable column enabling does nothing: the disabled bit stays set
        // (IsCellDisabled gives 2) and the tick is kept.
        list->EnableCell(0, CHECK, true);
        QCOMPARE(list->IsCellDisabled(0, CHECK), 2);
        QCOMPARE(list->GetCellCheck(0, CHECK), 1);
        // An out-of-range column reads as not disabled.
        QCOMPARE(list->IsCellDisabled(0, TEXT + 99), 0);
    }

    void cellExchangeBothWays()
    {
        // With empty-for-zero, a hex value of 0 is written as an empty cell, and an empty cell
        // reads back as 0.
        list->GetColumnRecord(HEX).flags |= L::COLUMN_ZERO_EMPTY;
        int hex = 10;
        int number = 42;
        int combo = 2;
        uint8_t check = 1;
        QDateTime time(QDate(2001, 1, 1), QTime(7, 5));
        uint8_t set = 1;
        QDateTime byYear(QDate(2000, 1, 1), QTime(0, 0));
        {
            DataExchange dx(dlg.get(), false);
            // Loading writes 10 at width 2 as "0A", writes the combo index as its item text, and
            // writes the time as hh:mm because set is 1.
            DDX_CellHex(&dx, IDC_GRID, 0, HEX, hex, 2);
            DDX_CellInt(&dx, IDC_GRID, 0, NUMBER, number);
            DDX_CellCombo(&dx, IDC_GRID, 0, COMBO, combo);
            DDX_CellCheck(&dx, IDC_GRID, 0, CHECK, check);
            DDX_CellTime(&dx, IDC_GRID, 0, TIME, time, set);
            // A date in 2000 is the not-set mark for the by-year routine, so the cell shows --:--.
            DDX_CellTimeByYear(&dx, IDC_GRID, 0, TIME_RAW, byYear);
            int zero = 0;
            DDX_CellHex(&dx, IDC_GRID, 1, HEX, zero, 2);
        }
        QCOMPARE(list->GetItemText(0, HEX), QString("0A"));
        QCOMPARE(list->GetItemText(1, HEX), QString());
        QCOMPARE(list->GetItemText(0, NUMBER), QString("42"));
        QCOMPARE(list->GetItemText(0, COMBO), kItems[2]);
        QCOMPARE(list->GetCellCheck(0, CHECK), 1);
        QCOMPARE(list->GetItemText(0, TIME), QString("07:05"));
        QCOMPARE(list->GetItemText(0, TIME_RAW), QString("--:--"));

        // Reading skips the leading space and stops at the letter, giving -12.
        list->SetItemText(0, NUMBER, " -12x");
        // The members are spoiled before reading, so each compare shows that the value came from
        // its cell.
        hex = number = combo = -5;
        check = set = 9;
        {
            DataExchange dx(dlg.get(), true);
            DDX_CellHex(&dx, IDC_GRID, 0, HEX, hex, 2);
            DDX_CellInt(&dx, IDC_GRID, 0, NUMBER, number);
            DDX_CellCombo(&dx, IDC_GRID, 0, COMBO, combo);
            DDX_CellCheck(&dx, IDC_GRID, 0, CHECK, check);
            DDX_CellTime(&dx, IDC_GRID, 0, TIME, time, set);
            int empty = -1;
            DDX_CellHex(&dx, IDC_GRID, 1, HEX, empty, 2);
            QCOMPARE(empty, 0);
        }
        QCOMPARE(hex, 10);
        QCOMPARE(number, -12);
        QCOMPARE(combo, 2);
        QCOMPARE(check, uint8_t(1));
        QCOMPARE(set, uint8_t(1));
        // The time cell's 07:05 reads back on 1 January 2001 with set 1.
        QCOMPARE(time, QDateTime(QDate(2001, 1, 1), QTime(7, 5)));
    }

    void cellTimeReadsInvalidTextAsNotSet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("set");
        QTest::newRow("dashes") << "--:--" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("12:60") << "12:60" << 0;
        QTest::newRow("-1:30") << "-1:30" << 0;
        QTest::newRow("23:59") << "23:59" << 1;
        QTest::newRow("0:0") << "0:0" << 1;
    }
    void cellTimeReadsInvalidTextAsNotSet()
    {
        QFETCH(QString, text);
        QFETCH(int, set);
        list->SetItemText(0, TIME, text);
        QDateTime time;
        // Starts at 7 so the compare shows that the routine overwrote it.
        uint8_t isSet = 7;
        QDateTime byYear;
        DataExchange dx(dlg.get(), true);
        DDX_CellTime(&dx, IDC_GRID, 0, TIME, time, isSet);
        DDX_CellTimeByYear(&dx, IDC_GRID, 0, TIME, byYear);
        QCOMPARE(int(isSet), set);
        // A readable time lands on 1 January 2001. An unreadable one gives midnight on a date in
        // 2000 and set 0. The by-year routine reads the same value.
        QCOMPARE(time.date().year(), set ? 2001 : 2000);
        QCOMPARE(byYear, time);
        if (!set)
            QCOMPARE(time.time(), QTime(0, 0));
    }

    void cellExchangeWithoutTheListGivesTheFirstValues()
    {
        int combo = 3, number = 3, hex = 3;
        uint8_t check = 1;
        QString text = "x";
        DataExchange dx(dlg.get(), true);
        // No control has id 9999, so each routine gives its first value (combo -1, numbers 0,
        // check 0, empty text) instead of keeping the member.
        DDX_CellCombo(&dx, 9999, 0, 0, combo);
        DDX_CellInt(&dx, 9999, 0, 0, number);
        DDX_CellHex(&dx, 9999, 0, 0, hex, 2);
        DDX_CellCheck(&dx, 9999, 0, 0, check);
        DDX_CellText(&dx, 9999, 0, 0, text);
        QCOMPARE(combo, -1);
        QCOMPARE(number, 0);
        QCOMPARE(hex, 0);
        QCOMPARE(check, uint8_t(0));
        QCOMPARE(text, QString());
    }

    // A list that takes no clicks (its page is read-only) looks so: its
    // ticks and coloured cells are drawn greyed, as a disabled cell's.
    void disabledListDrawsEveryCellGreyed()
    {
        list->SetColumnBkColor(NUMBER, QColor(200, 255, 200));
        list->SetCellCheck(3, CHECK, true);
        const QRect check = list->visualRect(list->model()->index(3, CHECK));
        const QRect number = list->visualRect(list->model()->index(3, NUMBER));
        // Looks for any pixel of the green tick colour anywhere in the check cell.
        const auto greenTick = [&](const QImage& img) {
            for (int x = check.left(); x <= check.right(); ++x)
                for (int y = check.top(); y <= check.bottom(); ++y)
                    if (img.pixelColor(x, y) == QColor(0, 150, 0))
                        return true;
            return false;
        };
        QImage img = list->viewport()->grab().toImage();
        QVERIFY(greenTick(img));
        QCOMPARE(img.pixelColor(number.right() - 3, number.center().y()), QColor(200, 255, 200));
        // Disabling the whole list greys both the tick and the coloured number cell, which then
        // draws on the button colour; enabling it restores both.
        list->setEnabled(false);
        img = list->viewport()->grab().toImage();
        QVERIFY(!greenTick(img));
        QCOMPARE(img.pixelColor(number.right() - 3, number.center().y()), list->palette().color(QPalette::Button));
        list->setEnabled(true);
        QVERIFY(greenTick(list->viewport()->grab().toImage()));
    }

    void checkPicturesDiffer()
    {
        QSet<QByteArray> seen;
        for (int i = 0; i < 4; ++i) {
            QImage img = CListCtrlEx::CheckPicture(i).toImage();
            QCOMPARE(img.size(), QSize(16, 16));
            // The raw image bytes are compared, so the set keeps four entries only when all four
            // check pictures differ.
            seen.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));
        }
        QCOMPARE(seen.size(), 4);
    }
};

QTEST_MAIN(GridTest)
#include "grid_test.moc"
