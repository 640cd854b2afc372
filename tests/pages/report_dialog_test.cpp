// The reporting dialog on its own: the station enables, the event code
// list of each model and its code cells.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QtTest>

#include "FactoryPages.h"
#include "PageTestSupport.h"
#include "widgets/DialogHelpers.h"
#include "model/ModelTables.h"
#include "pages/CReportDlg.h"
#include "platform/StringTable.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// Builds a CReportDlg over a FactoryPages for one model code: the model snapshot goes in before
// OnInitDialog, then the dialog is sized to 900 by 900 and shown.
struct Rig {
    FactoryPages factory;
    std::unique_ptr<CReportDlg> dlg;

    explicit Rig(uint8_t code)
        : factory(code)
    {
        dlg = std::make_unique<CReportDlg>(factory.pages.report);
        dlg->OnModelChanged(factory.Snap());
        dlg->OnInitDialog();
        dlg->resize(900, 900);
        dlg->show();
    }
    // The record the dialog was built on: changes here reach the controls only through
    // UpdateData(false), and typed values come back through UpdateData(true).
    ReportValues& Values() { return factory.pages.report; }
    CListCtrlEx* Codes() { return dlg->m_listCodes; }
    bool Enabled(int id) { return GetDlgItem(dlg.get(), id)->isEnabled(); }
};

// Picks a combo item with the keyboard, as the user does.
void Choose(QWidget* dlg, int id, int index)
{
    auto* combo = GetDlgItemAs<QComboBox>(dlg, id);
    QVERIFY(combo);
    QVERIFY(combo->isEnabled());
    combo->setFocus();
    // Moves one Down key at a time; each loop is bounded by the item count, so a key that does not
    // move cannot loop forever. Example: from 0 to index 1 is one Down.
    for (int n = 0; n < combo->count() && combo->currentIndex() < index; ++n)
        QTest::keyClick(combo, Qt::Key_Down);
    for (int n = 0; n < combo->count() && combo->currentIndex() > index; ++n)
        QTest::keyClick(combo, Qt::Key_Up);
    // Fails when the index cannot be reached, for instance past the last item.
    QCOMPARE(combo->currentIndex(), index);
}

void SetCheck(QWidget* dlg, int id, bool ticked)
{
    auto* check = GetDlgItemAs<QCheckBox>(dlg, id);
    // Clicks only when the state differs, so a click never toggles away a state that is already
    // right.
    if (check->isChecked() != ticked)
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    QCOMPARE(check->isChecked(), ticked);
}

// Counts rows whose 4x2 cell accepts a single character; codeRowsFollowTheModel expects this to
// equal kReportLockedEventCount for every model.
int OneDigitCells(CListCtrlEx* list)
{
    int n = 0;
    for (int r = 0; r < list->GetItemCount(); ++r)
        n += list->GetCellEditLen(CReportDlg::kColumn4x2, r) == 1;
    return n;
}

} // namespace

class ReportDialogTest : public QObject {
    Q_OBJECT
private slots:
    void dialerControls_data()
    {
        QTest::addColumn<bool>("dialer");
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("restore");
        QTest::addColumn<int>("codeMode");
        // Sixteen rows: each combination of dialer on or off with the three combos at 0 or 1.
        for (bool dialer : {false, true})
            for (int split : {0, 1})
                for (int restore : {0, 1})
                    for (int mode : {0, 1})
                        QTest::addRow("dialer %d split %d restore %d mode %d", dialer, split, restore, mode)
                            << dialer << split << restore << mode;
    }
    void dialerControls()
    {
        QFETCH(bool, dialer);
        QFETCH(int, split);
        QFETCH(int, restore);
        QFETCH(int, codeMode);
        Rig rig(36);
        // From the opposite state, so every rule has to act.
        rig.Values().m_bDialerEnabled = !dialer;
        rig.Values().m_nSplitMode = 1 - split;
        rig.Values().m_nRestoreMode = 1 - restore;
        rig.Values().m_nCodeMode = 1 - codeMode;
        // Pushes the opposite values into the controls before the clicks below.
        rig.dlg->UpdateData(false);
        QWidget* d = rig.dlg.get();
        // The dialer is switched on first because Choose requires the split combo to be enabled;
        // only afterwards is it set to the row's value.
        SetCheck(d, IDC_DIALER_ENABLED, true);
        Choose(d, IDC_SPLIT_MODE, split);
        SetCheck(d, IDC_DIALER_ENABLED, dialer);
        Choose(d, IDC_RESTORE_MODE, restore);
        Choose(d, IDC_CODE_MODE, codeMode);

        // First-alarm-only follows the restore mode alone, whatever the dialer.
        QCOMPARE(rig.Enabled(IDC_FIRST_ALARM_ONLY), restore == 0);
        for (int id : std::initializer_list<int>{IDC_SPLIT_MODE, IDC_ACCOUNT1, IDC_PHONE1, IDC_FORMAT1, IDC_REPORT_GROUP1, IDC_REPORT_GROUP1 + 3,
                       IDC_LABEL_STATION1, IDC_FRAME_STATION1, IDC_ACCOUNT2, IDC_PHONE2, IDC_LABEL_STATION2})
            QVERIFY2(rig.Enabled(id) == dialer, qPrintable(QString::number(id)));
        // The second station's format, frame and groups also need split 0: with split 1 they stay
        // disabled even with the dialer on.
        for (int id : std::initializer_list<int>{IDC_FORMAT2, IDC_LABEL_FORMAT2, IDC_FRAME_STATION2, IDC_REPORT_GROUP2, IDC_REPORT_GROUP2 + 3})
            QVERIFY2(rig.Enabled(id) == (dialer && split == 0), qPrintable(QString::number(id)));
        // The drawn frames do not take their controls with them.
        QVERIFY(!GetDlgItem(d, IDC_FRAME_STATION2)->isAncestorOf(GetDlgItem(d, IDC_ACCOUNT2)));

        CListCtrlEx* codes = rig.Codes();
        auto editable = [codes](int column) {
            // The code mode moves the editable flag between the CID and 4x2 column records.
            return bool(codes->FindColumnRecord(column)->flags & CListCtrlEx::COLUMN_EDITABLE);
        };
        QCOMPARE(editable(CReportDlg::kColumnCid), codeMode == 0);
        QCOMPARE(editable(CReportDlg::kColumn4x2), codeMode != 0);
        QCOMPARE(GetDlgItem(d, IDC_LABEL_AA)->isVisible(), codeMode == 0);
        // An editor opens in the editable column only.
        ClickCell(codes, 2, CReportDlg::kColumnCid);
        QCOMPARE(codes->OpenEditor() != nullptr, codeMode == 0);
        // Escape closes an editor left open by the click, so the next click starts from no editor.
        if (codes->OpenEditor())
            QTest::keyClick(codes->OpenEditor(), Qt::Key_Escape);
        // QTRY waits, since the editor may close on a later event.
        QTRY_VERIFY(!codes->OpenEditor());
        ClickCell(codes, 3, CReportDlg::kColumn4x2);
        QCOMPARE(codes->OpenEditor() != nullptr, codeMode != 0);
    }

    void codeRowsFollowTheModel()
    {
        Rig rig(33);
        CListCtrlEx* codes = rig.Codes();
        const struct {
            uint8_t model;
            int rows;
        } steps[] = {{33, 56}, {34, 58}, {36, 62}, {33, 56}};
        for (const auto& step : steps) {
            PanelModel model;
            model.SetModel(step.model);
            const PanelModelData data = model.Snapshot();
            rig.dlg->OnModelChanged(data);
            QCOMPARE(codes->GetItemCount(), step.rows);
            QCOMPARE(OneDigitCells(codes), kReportLockedEventCount);
            int count = 0;
            const ReportEventRow* rows = data.GetReportEventTable(count);
            QCOMPARE(count, step.rows);
            for (int r = 0; r < count; ++r) {
                // Column 0 holds each row's name from the string table, column 1 the row's own
                // text.
                QCOMPARE(codes->GetItemText(r, 0), QString::fromStdString(LoadResString(uint32_t(rows[r].nameId))));
                QCOMPARE(codes->GetItemText(r, 1), QString::fromUtf16(rows[r].text));
            }
        }
        // The same table again: rows and typed codes stay.
        codes->SetItemText(0, CReportDlg::kColumnCid, "7A");
        rig.dlg->OnModelChanged(rig.factory.Snap());
        QCOMPARE(codes->GetItemText(0, CReportDlg::kColumnCid), QStringLiteral("7A"));
    }

    // Code 0 shows as an empty cell; an emptied cell reads back as 0; a
    // one-digit cell takes one digit.
    void codeCells()
    {
        Rig rig(36);
        ReportValues& v = rig.Values();
        v.m_nCidCode[0] = 0;
        v.m_n4x2Code[0] = 0;
        v.m_nCidCode[1] = 0x5;
        rig.dlg->UpdateData(false);
        CListCtrlEx* codes = rig.Codes();
        QCOMPARE(codes->GetItemText(0, CReportDlg::kColumnCid), QString());
        QCOMPARE(codes->GetItemText(0, CReportDlg::kColumn4x2), QString());
        // A nonzero code shows with two digits: 0x5 as "05", while 0 shows empty.
        QCOMPARE(codes->GetItemText(1, CReportDlg::kColumnCid), QStringLiteral("05"));

        ClickCell(codes, 1, CReportDlg::kColumnCid);
        auto* edit = qobject_cast<QLineEdit*>(codes->OpenEditor());
        QVERIFY(edit);
        edit->selectAll();
        // Backspace empties the cell and Return commits it; UpdateData(true) then reads the empty
        // cell as 0.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(rig.dlg->UpdateData(true));
        QCOMPARE(v.m_nCidCode[1], 0);

        // Row 0 ("Armado por usuário") is one of the one-digit 4x2 codes.
        QCOMPARE(codes->GetCellEditLen(CReportDlg::kColumn4x2, 0), 1);
        // Mode 1 makes the 4x2 column editable, so the click below opens an editor.
        Choose(rig.dlg.get(), IDC_CODE_MODE, 1);
        ClickCell(codes, 0, CReportDlg::kColumn4x2);
        edit = qobject_cast<QLineEdit*>(codes->OpenEditor());
        QVERIFY(edit);
        QCOMPARE(edit->maxLength(), 1);
        // Only one character fits, so B7 leaves B, read as hex 0xB.
        QTest::keyClicks(edit, "B7");
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(rig.dlg->UpdateData(true));
        QCOMPARE(v.m_n4x2Code[0], 0xB);
    }

    // Accounts take four hexadecimal digits, telephone numbers upper case.
    void stationEdits()
    {
        Rig rig(36);
        // The dialer is switched on so the station edits are enabled for typing.
        SetCheck(rig.dlg.get(), IDC_DIALER_ENABLED, true);
        auto* account = GetDlgItemAs<QLineEdit>(rig.dlg.get(), IDC_ACCOUNT1);
        auto* phone = GetDlgItemAs<QLineEdit>(rig.dlg.get(), IDC_PHONE2);
        account->selectAll();
        // Non-hex characters are refused and four digits kept: 12g3a45 gives 123a.
        QTest::keyClicks(account, "12g3a45");
        phone->selectAll();
        // The x is refused and letters become upper case: 0d11x gives 0D11.
        QTest::keyClicks(phone, "0d11x");
        QVERIFY(rig.dlg->UpdateData(true));
        QCOMPARE(QString::fromStdString(rig.Values().m_strAccount1), QStringLiteral("123a"));
        QCOMPARE(QString::fromStdString(rig.Values().m_strPhone2), QStringLiteral("0D11"));
    }
};

QTEST_MAIN(ReportDialogTest)
#include "report_dialog_test.moc"
