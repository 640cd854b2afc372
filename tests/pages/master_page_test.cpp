// The master page on its own, with factory programming: rows and labels,
// the cells the master user may not change, the partition interlocks and
// the column clicks.
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest/QtTest>

#include "FactoryPages.h"
#include "PageTestSupport.h"
#include "widgets/AppMessageBox.h"
#include "widgets/DialogHelpers.h"
#include "widgets/InPlaceEditors.h"
#include "document/PageStrings.h"
#include "pages/CPageMaster.h"
#include "platform/StringTable.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// The page over the values of a factory-new panel; `users` replaces the
// count of users the panel reports.
struct Rig {
    // factory is declared before model, so it is built first and model can be filled from its
    // snapshot; swapping the two declarations would read factory before its constructor has run.
    FactoryPages factory;
    PanelModelData model;
    std::unique_ptr<CPageMaster> page;

    // A negative users keeps the count the factory snapshot reports; any value from zero up
    // replaces m_nUsers before the page first sees the model.
    explicit Rig(uint8_t code, int users = -1)
        : factory(code)
        , model(factory.Snap())
    {
        if (users >= 0)
            model.m_nUsers = users;
        // The page works on factory.pages.master, the same values Values() returns, so a test
        // edits those values and calls UpdateData(false) to put them on screen.
        page = std::make_unique<CPageMaster>(factory.pages.master);
        page->OnModelChanged(model);
        page->OnSetActive();
        page->resize(1000, 1000);
        // Showing the page lets the isVisible checks return true for controls the page leaves
        // visible, since Qt reports every child of a hidden window as invisible.
        page->show();
    }
    MasterValues& Values() { return factory.pages.master; }
    CListCtrlEx* Users() { return page->m_listUsers; }
    CListCtrlEx* Pgms() { return page->m_listPgms; }
    // The id must name an existing child of the page, as the result is used without a null check.
    bool Enabled(int id) { return GetDlgItem(page.get(), id)->isEnabled(); }
};

// One character per check cell of a row: '.' enabled, 'x' enabled and
// ticked, '-' disabled, '#' disabled and ticked.
QString CellStates(CListCtrlEx* list, int row)
{
    QString s;
    // Only the check columns are read, from kColumnFirstLetter to the last column. For example,
    // cells that are enabled and clear, enabled and ticked, then disabled and clear give ".x-".
    for (int c = CPageMaster::kColumnFirstLetter; c < list->columnCount(); ++c) {
        const bool off = list->IsCellDisabled(row, c);
        const bool ticked = list->GetCellCheck(row, c);
        s += off ? (ticked ? '#' : '-') : (ticked ? 'x' : '.');
    }
    return s;
}

} // namespace

class MasterPageTest : public QObject {
    Q_OBJECT
private slots:
    void rowsAndLabels()
    {
        Rig rig(36); // reports 46 users: still 45 rows
        CListCtrlEx* users = rig.Users();
        QCOMPARE(users->GetItemCount(), 45);
        QCOMPARE(users->GetItemText(0, 1), QStringLiteral("Master"));
        QCOMPARE(users->GetItemText(1, 1), QStringLiteral("Usuário 02"));
        QCOMPARE(users->GetItemText(44, 1), QStringLiteral("Usuário 45"));
        // There are 15 fixed columns plus one per PGM, eight here. Column 4 is the first letter,
        // "A", and the last index, 22, is "P8".
        QCOMPARE(users->columnCount(), 15 + 8);
        QCOMPARE(users->horizontalHeaderItem(4)->text(), QStringLiteral("A"));
        QCOMPARE(users->horizontalHeaderItem(22)->text(), QStringLiteral("P8"));
        QCOMPARE(rig.Pgms()->GetItemCount(), 8);
        QCOMPARE(rig.Pgms()->GetItemText(7, 1), QStringLiteral("PGM8"));
        // The legends in the colours of their columns.
        const QColor colours[] = {CPageMaster::kLegendRed, CPageMaster::kLegendRed, CPageMaster::kLegendGreen,
                                  CPageMaster::kLegendBlue};
        // Controls 2221 to 2224 must carry these colours in this order. Cells 4, 12 and 15 of an
        // ordinary row must take the colour of their legend.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(GetDlgItem(rig.page.get(), 2221 + i)->palette().color(QPalette::Window), colours[i]);
        QCOMPARE(users->CellColours(3, 4).second, CPageMaster::kLegendRed);
        QCOMPARE(users->CellColours(3, 12).second, CPageMaster::kLegendGreen);
        QCOMPARE(users->CellColours(3, 15).second, CPageMaster::kLegendBlue);
    }

    // The master user's permissions are edited on the installer page; rows
    // at and beyond the panel's user count are not stored, so not editable.
    void lockedRows_data()
    {
        QTest::addColumn<int>("users");
        QTest::newRow("46 users") << 46;
        QTest::newRow("30 users") << 30;
    }
    void lockedRows()
    {
        QFETCH(int, users);
        Rig rig(36, users);
        // Row 0's option A is cleared so that a tick on row 0, column 4 would show if the later
        // click got through.
        rig.Values().m_bUserOption[kLetterA][0] = 0;
        // The states are loaded twice so that a second UpdateData(false) must give the same
        // enabled and locked cells as the first.
        for (int load = 0; load < 2; ++load) {
            rig.page->UpdateData(false);
            for (int row = 0; row < 45; ++row) {
                // Only rows 1 to users - 1 are open. With 46 users every row from 1 to 44 is open;
                // with 30 users rows 30 to 44 are disabled as well as row 0.
                const bool open = row > 0 && row < users;
                for (int c = CPageMaster::kColumnFirstLetter; c < rig.Users()->columnCount(); ++c)
                    QVERIFY2(bool(rig.Users()->IsCellDisabled(row, c)) != open, qPrintable(QString::asprintf("%d,%d", row, c)));
                // Code and name are locked only from row users on, so row 0 keeps its code and
                // name editable while its check cells are disabled.
                QCOMPARE(rig.Users()->IsCellLocked(CPageMaster::kColumnCode, row), row >= users);
                QCOMPARE(rig.Users()->IsCellLocked(CPageMaster::kColumnName, row), row >= users);
            }
        }
        // A click on a disabled cell changes nothing; on an enabled one it ticks.
        const QString row0 = CellStates(rig.Users(), 0);
        // Row 0 is disabled for both user counts, so its states must match the snapshot taken
        // before the click.
        ClickCell(rig.Users(), 0, 4);
        QCOMPARE(CellStates(rig.Users(), 0), row0);
        // With 46 users no row lies past the count, so there is no locked code cell to try.
        if (users < 45) {
            ClickCell(rig.Users(), users, CPageMaster::kColumnCode);
            QVERIFY(!rig.Users()->OpenEditor());
        }
    }

    // A column click toggles the enabled cells of the stored rows only.
    void columnClickSkipsDisabledCells()
    {
        Rig rig(36, 30);
        CListCtrlEx* users = rig.Users();
        const int column = CPageMaster::kColumnFirstLetter + kLetterC;
        // Ticks go on rows 0, 5 and 40. With 30 users only row 5 among them is enabled, while rows
        // 0 and 40 are disabled and must keep their ticks through every click.
        for (int row = 0; row < 45; ++row)
            rig.Values().m_bUserOption[kLetterC][static_cast<size_t>(row)] = row == 0 || row == 5 || row == 40;
        rig.page->UpdateData(false);
        auto column0 = [&] {
            QString s;
            for (int row = 0; row < 45; ++row)
                s += users->GetCellCheck(row, column) ? 'x' : '.';
            return s;
        };
        ClickHeader(users, column); // one enabled ticked: clear the enabled ones
        QCOMPARE(column0(), "x" + QString(39, '.') + "x" + QString(4, '.'));
        ClickHeader(users, column); // none: tick rows 1 to 29
        // The second click finds no enabled cell ticked, so it ticks rows 1 to 29. The result is
        // 30 ticks, then rows 30 to 39 clear, row 40 ticked and rows 41 to 44 clear.
        QCOMPARE(column0(), QString(30, 'x') + QString(10, '.') + "x" + QString(4, '.'));
        ClickHeader(users, CPageMaster::kColumnName); // not a check column
        QCOMPARE(column0(), QString(30, 'x') + QString(10, '.') + "x" + QString(4, '.'));
    }

    // The master user changes only the PGM times the installer has set.
    void pgmTimesNotSetRefuseEditing()
    {
        Rig rig(36);
        // Only PGM 1's on time is set. Its off time and PGM 2's on time show "--:--" and must
        // refuse an editor.
        rig.Values().m_bPgmOnSet[0] = 1;
        rig.Values().m_timePgmOn[0] = PageTime::At(6, 30);
        rig.page->UpdateData(false);
        CListCtrlEx* pgms = rig.Pgms();
        QCOMPARE(pgms->GetItemText(0, 2), QStringLiteral("06:30"));
        QCOMPARE(pgms->GetItemText(0, 3), QStringLiteral("--:--"));
        QCOMPARE(pgms->GetItemText(1, 2), QStringLiteral("--:--"));
        ClickCell(pgms, 0, 3);
        QVERIFY(!pgms->OpenEditor());
        ClickCell(pgms, 1, 2);
        QVERIFY(!pgms->OpenEditor());
        ClickCell(pgms, 0, 2);
        auto* edit = qobject_cast<QLineEdit*>(pgms->OpenEditor());
        QVERIFY(edit);
        // Selecting everything makes the typed text replace "06:30" rather than add to it.
        edit->selectAll();
        QTest::keyClicks(edit, "21:05");
        QTest::keyClick(edit, Qt::Key_Return);
        // Committing the edit must change only the on time. The set flag stays 1 and the off time
        // stays unset.
        QVERIFY(rig.page->UpdateData(true));
        QCOMPARE(rig.Values().m_timePgmOn[0], PageTime::At(21, 5));
        QCOMPARE(rig.Values().m_bPgmOnSet[0], uint8_t{1});
        QCOMPARE(rig.Values().m_timePgmOff[0], PageTime::NotSet());
    }

    void partitionInterlocks_data()
    {
        QTest::addColumn<int>("partitioned");
        QTest::addColumn<int>("armA");
        QTest::addColumn<int>("armB");
        QTest::addColumn<int>("disarmB");
        // Without partitioning, 2256 to 2263 are disabled whatever the timed flags hold. In every
        // row 2212 follows armA, and 2214 is enabled.
        QTest::newRow("single") << 0 << 1 << 1 << 1;
        QTest::newRow("partitioned, no timed B") << 1 << 0 << 0 << 0;
        QTest::newRow("partitioned, timed arming B") << 1 << 1 << 1 << 0;
        QTest::newRow("partitioned, timed disarming B") << 1 << 0 << 0 << 1;
    }
    void partitionInterlocks()
    {
        QFETCH(int, partitioned);
        QFETCH(int, armA);
        QFETCH(int, armB);
        QFETCH(int, disarmB);
        Rig rig(36);
        MasterValues& v = rig.Values();
        v.m_bPartitioned = partitioned;
        v.m_bTimedArmA = armA;
        v.m_bTimedArmB = armB;
        v.m_bTimedDisarmB = disarmB;
        rig.page->UpdateData(false);
        QCOMPARE(rig.Enabled(2212), bool(armA));
        QVERIFY(rig.Enabled(2214));
        QCOMPARE(rig.Enabled(2258), bool(partitioned));
        QCOMPARE(rig.Enabled(2256), partitioned && armB);
        QCOMPARE(rig.Enabled(2257), partitioned && disarmB);
        for (int id = 2259; id <= 2263; ++id)
            QCOMPARE(rig.Enabled(id), bool(partitioned));
    }

    void verkastHidesVoiceModuleAndBattery_data()
    {
        QTest::addColumn<int>("model");
        // Models 33 to 41 are tried. Of these, 35, 37, 39 and 41 hide 2232 and 2237, and 2238 is
        // hidden for all of them.
        for (int m = 33; m <= 41; ++m)
            QTest::addRow("%d", m) << m;
    }
    void verkastHidesVoiceModuleAndBattery()
    {
        QFETCH(int, model);
        Rig rig(static_cast<uint8_t>(model));
        const bool verkast = model == 35 || model == 37 || model == 39 || model == 41;
        QCOMPARE(GetDlgItem(rig.page.get(), 2232)->isVisible(), !verkast);
        QCOMPARE(GetDlgItem(rig.page.get(), 2237)->isVisible(), !verkast);
        QVERIFY(!GetDlgItem(rig.page.get(), 2238)->isVisible());
        // The check columns follow the PGM count the factory model reports, so the column count
        // changes with the model.
        QCOMPARE(rig.Users()->columnCount(), 15 + rig.model.m_nPgms);
    }

    // A name keeps at most 20 characters, each with a one-byte form: the
    // settings file keeps 20 bytes a name.
    void userNames()
    {
        Rig rig(36);
        QStringList shown;
        // Message texts are collected instead of shown, each answered with Ok, and the previous
        // presenter is put back at the end.
        auto old = SetMessagePresenter([&](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            shown << text;
            return QMessageBox::Ok;
        });
        ClickCell(rig.Users(), 3, CPageMaster::kColumnName);
        auto* edit = qobject_cast<QLineEdit*>(rig.Users()->OpenEditor());
        QVERIFY(edit);
        // The 26 typed characters are cut to the first 20, "Jose da Silva Pereir".
        QTest::keyClicks(edit, "Jose da Silva Pereira Lima");
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(rig.page->UpdateData(true));
        QCOMPARE(QString::fromStdString(rig.Values().m_strUserName[3]), QStringLiteral("Jose da Silva Pereir"));

        // Setting the text directly skips the editor, so the check for one-byte characters happens
        // in UpdateData(true). The "Ŝ" makes it fail with one message and leaves name 4 empty.
        rig.Users()->SetItemText(4, CPageMaster::kColumnName, QStringLiteral("Ŝtefan"));
        QVERIFY(!rig.page->UpdateData(true));
        QCOMPARE(shown, QStringList{QString::fromStdString(LoadResString(IDS_TEXT_CHARACTER))});
        QVERIFY(rig.Values().m_strUserName[4].empty());
        SetMessagePresenter(old);
    }
};

// QTEST_MAIN supplies main() and runs each private slot, with its _data rows. The moc include is
// needed because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(MasterPageTest)
#include "master_page_test.moc"
