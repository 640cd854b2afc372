// The programming pages in the running program: the image decoded into the
// pages and stored back, the values the installer and master pages share,
// and refused fields.
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QtTest/QtTest>

#include "ProgramRig.h"
#include "widgets/BalloonTip.h"
#include "document/PageStrings.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageInst.h"
#include "pages/CPageKestrin.h"
#include "pages/CPageLog.h"
#include "pages/CPageOnline.h"
#include "widgets/CIpAddressCtrl.h"
#include "widgets/CListZones.h"
#include "pages/CPageMaster.h"
#include "pages/CReportDlg.h"
#include "platform/StringTable.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

QString Text(uint32_t id, int arg = 0)
{
    return QString::asprintf(LoadResString(id).c_str(), arg);
}

// Chooses an item of a combo box in its drop-down, with the mouse and keys:
// the next one, or the one it shows.
void Pick(QWidget* page, int id, bool another)
{
    auto* combo = GetDlgItemAs<QComboBox>(page, id);
    QVERIFY(combo);
    QVERIFY(combo->count() > 1);
    // With another set, the index moves one on and wraps: a combo of 3 items showing item 2 gives
    // (2 + 1) % 3 = 0, the first item. Without it, the item already shown is chosen again, so the
    // gesture changes nothing. The count check above is needed because a single item could never
    // give another index.
    const int index = another ? (combo->currentIndex() + 1) % combo->count() : combo->currentIndex();
    // The drop-down opens asynchronously, so QTRY waits until its view is visible before any key
    // is sent to it.
    QTest::mouseClick(combo, Qt::LeftButton);
    QTRY_VERIFY(combo->view()->isVisible());
    // Home puts the highlight on item 0, so pressing Down index times lands exactly on the wanted
    // item whatever was highlighted before.
    QTest::keyClick(combo->view(), Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo->view(), Qt::Key_Down);
    // Return commits the highlight and closes the view. The last compare proves the keys reached
    // the wanted item and did not merely move the highlight.
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QTRY_VERIFY(!combo->view()->isVisible());
    QCOMPARE(combo->currentIndex(), index);
}

// Opens a grid drop-down over a cell and presses `key` in it: Down then
// Enter picks the next item, Enter keeps the item, Esc cancels.
void PickCell(CListCtrlEx* list, int row, int column, Qt::Key key)
{
    // The cell is clicked first so that the grid opens its in-place editor there. The cast fails
    // the test if that editor is not a drop-down list.
    ClickCell(list, row, column);
    auto* drop = qobject_cast<CInPlaceList*>(list->OpenEditor());
    QVERIFY(drop);
    QTRY_VERIFY(drop->view()->isVisible());
    QTest::keyClick(drop->view(), key);
    // Down only moves the highlight, so Return must follow to commit it. Return or Escape alone
    // act at once.
    if (key == Qt::Key_Down)
        QTest::keyClick(drop->view(), Qt::Key_Return);
}

CPageKestrin* Kestrin(Program& p) { return p.sheet->m_pageKestrin; }

// What every control under `page` shows, one line each, in a fixed order:
// texts, ticks, chosen items and the grids' cells with their ticks.
QStringList Controls(QWidget* page)
{
    // The order is findChildren's. Both calls in the reload test pass the same page with the same
    // widgets, so the lines pair up one to one.
    QStringList lines;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // Each line starts with the class and object name, so a mismatch points straight at the
        // control.
        const QString name = QStringLiteral("%1 %2 ").arg(w->metaObject()->className(), w->objectName());
        // Grids come first and are listed cell by cell, with the text and the cell image. Tick
        // cells therefore differ when only their check changes.
        if (auto* list = qobject_cast<CListCtrlEx*>(w)) {
            for (int r = 0; r < list->rowCount(); ++r)
                for (int c = 0; c < list->columnCount(); ++c)
                    lines << name + QStringLiteral("(%1,%2) %3 %4")
                                        .arg(r)
                                        .arg(c)
                                        .arg(list->GetItemText(r, c))
                                        .arg(list->GetCellImage(r, c));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // Line edits owned by a combo box or a spin box are skipped, and that includes the
            // time picker's inner edit. Their owner is listed by its own branch, as its index or
            // as time(), so each value is listed once.
            if (!qobject_cast<QComboBox*>(w->parentWidget()) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                lines << name + edit->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
            lines << name + (button->isChecked() ? "ticked" : "clear");
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            lines << name + QString::number(combo->currentIndex()) + " " + combo->currentText();
        } else if (auto* picker = qobject_cast<QDateTimeEdit*>(w)) {
            lines << name + picker->time().toString();
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
            lines << name + text->toPlainText();
        }
    }
    return lines;
}

using Edit = std::function<void(Program&)>;

} // namespace

// Lets std::function values travel in QTest data columns. The modified-flag and reload tests pass
// their setup and edit steps this way.
Q_DECLARE_METATYPE(Edit)

class PageStoreTest : public QObject {
    Q_OBJECT
private slots:
    void factoryDefaultsRoundTrip_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("page");
        // Nine models, 33 to 41 inclusive, times two pages give 18 rows.
        for (int model = 33; model <= 41; ++model)
            for (int page : {int(PAGE_INSTALLER), int(PAGE_MASTER)})
                QTest::addRow("model %d, %s", model, page == PAGE_INSTALLER ? "installer" : "master")
                    << model << page;
    }
    void factoryDefaultsRoundTrip()
    {
        QFETCH(int, model);
        QFETCH(int, page);
        Program p(static_cast<uint8_t>(model));
        QVERIFY(p.frame);
        p.Show(page);
        // The image, user names and notes are copied before the store. A store of untouched
        // factory defaults must decode and encode back to the same bytes.
        const MemoryImage image = p.Data().m_image;
        const auto names = p.Data().m_userNames;
        const std::string notes = p.Data().m_notes;
        QVERIFY(p.Store());
        // An empty sandbox.messages means the store raised no message for any default value.
        QVERIFY(p.sandbox.messages.isEmpty());
        QVERIFY(p.Data().m_image == image);
        QVERIFY(p.Data().m_userNames == names);
        QCOMPARE(p.Data().m_notes, notes);
        // Shown again and stored again: still the same.
        p.Show(page == PAGE_INSTALLER ? PAGE_MASTER : PAGE_INSTALLER);
        QVERIFY(p.Store());
        QVERIFY(p.Data().m_image == image);
    }

    // An edit of a shared value on either page shows on the other after a
    // page switch and is stored the same whichever page is active.
    void sharedValues_data()
    {
        QTest::addColumn<int>("editPage");
        QTest::addColumn<int>("storePage");
        QTest::addColumn<int>("instId");
        QTest::addColumn<int>("masterId");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("byte");
        // A Field is one value shown on both pages. It holds the installer and master control ids,
        // the text to type, the EEPROM map entry and the byte expected there. A byte of -1 marks a
        // check box, which is clicked instead of typed.
        struct Field {
            const char* name;
            int inst, master;
            const char* text;
            int entry, byte;
        };
        const Field fields[] = {
            {"rounds start", 2026, 2208, "07:40", 56, 7},
            {"rounds period", 2028, 2210, "45", 68, 45},
            {"inactivity A", 2023, 2214, "02:15", 60, 2},
            {"call time", 2038, 2206, "55", 71, 55},
            {"alarms dial", 2120, 2234, "", 34, -1},
        };
        // 5 fields × 2 edit pages × 3 store pages give 30 rows. The store page is printed as its
        // number in the row name.
        for (const Field& f : fields)
            for (int edit : {int(PAGE_INSTALLER), int(PAGE_MASTER)})
                for (int store : {int(PAGE_INSTALLER), int(PAGE_MASTER), int(PAGE_ONLINE)})
                    QTest::addRow("%s edited on %s, stored from %d", f.name, edit == PAGE_MASTER ? "master" : "installer",
                                  store)
                        << edit << store << f.inst << f.master << QString(f.text) << f.entry << f.byte;
    }
    void sharedValues()
    {
        QFETCH(int, editPage);
        QFETCH(int, storePage);
        QFETCH(int, instId);
        QFETCH(int, masterId);
        QFETCH(QString, text);
        QFETCH(int, entry);
        QFETCH(int, byte);
        Program p;
        p.Show(editPage);
        CPropertyPage* edited = editPage == PAGE_MASTER ? static_cast<CPropertyPage*>(p.Master()) : p.Inst();
        const int editedId = editPage == PAGE_MASTER ? masterId : instId;
        // The old byte is kept for the check-box case, where the expected result is the old byte
        // with only the high bit added. The other bits must survive the store.
        const uint8_t before = p.Byte(entry);
        if (text.isEmpty())
            Click(edited, editedId);
        else
            Type(edited, editedId, text);

        // Switching to the twin page is what carries the edit across. The twin control must show
        // the typed text, or be ticked.
        p.Show(editPage == PAGE_MASTER ? PAGE_INSTALLER : PAGE_MASTER);
        CPropertyPage* twin = editPage == PAGE_MASTER ? static_cast<CPropertyPage*>(p.Inst()) : p.Master();
        QWidget* shown = GetDlgItem(twin, editPage == PAGE_MASTER ? instId : masterId);
        if (text.isEmpty())
            QVERIFY(qobject_cast<QCheckBox*>(shown)->isChecked());
        else
            QCOMPARE(GetWindowText(shown), text);

        // Storing from the online page covers the case where neither page that shows the value is
        // active.
        p.Show(storePage);
        QVERIFY(p.Store());
        // For a time the entry's byte holds the hours, so "07:40" expects 7. For a number the byte
        // is the value itself, as with "45" giving 45.
        if (byte >= 0)
            QCOMPARE(int(p.Byte(entry)), byte);
        else
            QCOMPARE(int(p.Byte(entry)), before | 0x80); // 2120 is bit 7 of entry 34
    }

    // With the online page on screen the installer page is read first: its
    // edit reaches the master page's controls, so the master page read after
    // it does not bring the old value back.
    void installerEditSurvivesStoreFromOnlinePage()
    {
        Program p;
        p.Show(PAGE_INSTALLER);
        // The leading space checks that the parsed time, not the raw text, reaches the image. The
        // hours go to the entry's byte and the minutes to the next address, 6 and 5 here.
        Type(p.Inst(), 2026, " 6:05");
        p.Show(PAGE_ONLINE);
        QVERIFY(p.Store());
        QCOMPARE(int(p.Byte(56)), 6);
        QCOMPARE(int(p.Data().m_image[p.Data().m_eepromMap[56].address + 1]), 5);
        // Both pages show the stored form.
        QCOMPARE(GetWindowText(GetDlgItem(p.Master(), 2208)), QStringLiteral("6:05"));
        QCOMPARE(GetWindowText(GetDlgItem(p.Inst(), 2026)), QStringLiteral("6:05"));
    }

    // The master user's code and a PGM time travel through the lists too.
    void sharedListCells()
    {
        Program p;
        p.Show(PAGE_INSTALLER);
        CListCtrlEx* instPgms = p.Inst()->m_listPgms;
        // The installer sets PGM 2's switch-on time; the master user changes it.
        p.sheet->m_values.inst.m_bPgmOnSet[1] = 1;
        p.sheet->m_values.inst.m_timePgmOn[1] = PageTime::At(8, 0);
        p.Inst()->UpdateData(false);
        (void)instPgms;
        p.Show(PAGE_MASTER);
        CListCtrlEx* pgms = p.Master()->m_listPgms;
        // Column 2 of the master PGM grid shows PGM 2's switch-on time once the page switch has
        // passed the value across.
        QCOMPARE(pgms->GetItemText(1, 2), QStringLiteral("08:00"));
        TypeCell(pgms, 1, 2, "09:30");
        TypeCell(p.Master()->m_listUsers, 0, CPageMaster::kColumnCode, "4321");
        p.Show(PAGE_INSTALLER);
        // Master grid row 0 appears as installer grid row 1. The code typed on the master page
        // must show there after switching back.
        QCOMPARE(p.Inst()->m_listUsers->GetItemText(1, 2), QStringLiteral("4321"));
        QVERIFY(p.Store());
        // 09:30 is stored as hours 9 at entry 149 and minutes 30 at the next address.
        QCOMPARE(int(p.Byte(149)), 9);
        QCOMPARE(int(p.Data().m_image[p.Data().m_eepromMap[149].address + 1]), 30);
        const uint8_t* master = &p.Data().m_image[ee_user_codes.address];
        // The code "4321" is stored two digits per byte, as 0x43 then 0x21.
        QCOMPARE(int(master[0]), 0x43);
        QCOMPARE(int(master[1]), 0x21);
    }

    void refusedTimeOnMasterPage()
    {
        Program p;
        p.Show(PAGE_INSTALLER);
        // The installer page is set up first. The refused value is then typed on the master page.
        Click(p.Inst(), 2134);
        Type(p.Inst(), 2020, "10:00");
        p.Show(PAGE_MASTER);
        Type(p.Master(), 2212, "25:00");
        const MemoryImage image = p.Data().m_image;
        // The refused store leaves the master page active and points a balloon tip, with message
        // 273, at the control at fault. The image keeps its bytes and sandbox.messages stays
        // empty, because the tip alone reports it.
        QVERIFY(!p.Store());
        QCOMPARE(p.frame->GetActivePageIndex(), int(PAGE_MASTER));
        BalloonTip* tip = p.frame->LastBalloonTip();
        QVERIFY(tip);
        QCOMPARE(tip->text(), Text(273));
        QCOMPARE(tip->Control(), GetDlgItem(p.Master(), 2212));
        QVERIFY(p.Data().m_image == image);
        QVERIFY(p.sandbox.messages.isEmpty());
    }

    void refusedAccountBringsInstallerPageForward()
    {
        Program p;
        p.Show(PAGE_INSTALLER);
        // The account field lies in the reporting dialog, which sits on the installer page. The
        // master page is on screen when the store is refused.
        Type(p.Report(), IDC_ACCOUNT1, "12");
        p.Show(PAGE_MASTER);
        const MemoryImage image = p.Data().m_image;
        // An operation is prepared by storing the pages: refused, none starts.
        QVERIFY(!p.Doc().PrepareOperation());
        QVERIFY(!p.Data().m_workerRunning.load());
        QCOMPARE(p.frame->GetActivePageIndex(), int(PAGE_INSTALLER));
        BalloonTip* tip = p.frame->LastBalloonTip();
        QVERIFY(tip);
        // The refusal message is formatted with 4 as its one argument.
        QCOMPARE(tip->text(), Text(5154, 4));
        QCOMPARE(tip->Control(), GetDlgItem(p.Report(), IDC_ACCOUNT1));
        QVERIFY(p.Data().m_image == image);
    }

    // A format byte without an item shows as a marked item, selected; the
    // store refuses it with the focus on its combo, until a real format is
    // chosen.
    void unknownReportFormat()
    {
        Program p;
        // The window must be active for QApplication::focusWidget to report the combo later.
        p.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.frame));
        // The format byte is set to a value with no item. ImageToPages then reloads every page
        // from the image, as opening a document would.
        p.Byte(36) = 0x1F;
        ImageToPages(p.sheet, &p.Doc(), p.frame->GetFormView());
        // Refused while the master page is on screen: the installer page comes forward.
        p.Show(PAGE_MASTER);
        auto* combo = GetDlgItemAs<QComboBox>(p.Report(), IDC_FORMAT1);
        // The unknown value is shown as a marked item at index 0, the byte in hex followed by the
        // suffix string.
        QCOMPARE(combo->currentText(), QStringLiteral("!!! 1F") + Text(IDS_INVALID_FORMAT_SUFFIX));
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(!p.Store());
        // Unlike the balloon-tip refusals, this one adds a message to sandbox.messages. The byte
        // keeps its unknown value.
        QCOMPARE(p.sandbox.messages, QStringList{Text(IDS_CHECK_SELECTION)});
        QCOMPARE(p.frame->GetActivePageIndex(), int(PAGE_INSTALLER));
        QCOMPARE(QApplication::focusWidget(), combo);
        QCOMPARE(int(p.Byte(36)), 0x1F);

        const int last = combo->count() - 1; // "90/DTMF, Ademco Contact ID"
        combo->setFocus();
        // End selects the last item directly in the focused combo, without opening its drop-down.
        QTest::keyClick(combo, Qt::Key_End);
        QCOMPARE(combo->currentIndex(), last);
        QVERIFY(p.Store());
        // After a successful store the combo is reloaded. The marked item is gone, and the chosen
        // format shows as the current text.
        QCOMPARE(int(p.Byte(36)), 0x90);
        // The stored form: no marked item any more.
        QVERIFY(!combo->itemText(0).startsWith("!!!"));
        QVERIFY(combo->currentText().startsWith("90/"));
    }

    // Every user edit marks the document modified, on every kind of control
    // of every page; a gesture that changes nothing does not, nor does one on
    // a control whose value the document does not keep. The program's own
    // loads and stores never do.
    void userEditsMarkTheDocumentModified_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<Edit>("setup");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("marks");
        // Rows without a setup step run a step that does nothing.
        const Edit none = [](Program&) {};
        // The setup step runs before the baseline store, so its changes are part of the image and
        // never count as the user's edit.
        auto row = [&](const char* name, int page, Edit edit, bool marks, Edit setup = {}) {
            QTest::newRow(name) << page << (setup ? setup : none) << edit << marks;
        };
        const int inst = PAGE_INSTALLER;
        const int master = PAGE_MASTER;
        const int module = PAGE_KESTRIN;
        // Edit boxes.
        row("installer edit", inst, [](Program& p) { Type(p.Inst(), 2007, "45"); }, true);
        // Moving the cursor leaves the text as it was, so the flag must stay clear.
        row("installer edit, cursor keys only", inst, [](Program& p) {
            auto* edit = GetDlgItemAs<QLineEdit>(p.Inst(), 2007);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClick(edit, Qt::Key_Left);
        }, false);
        row("report account", inst, [](Program& p) { Type(p.Report(), IDC_ACCOUNT2, "1234"); }, true);
        row("master edit", master, [](Program& p) { Type(p.Master(), 2201, "7"); }, true);
        row("module edit", module, [](Program& p) { Type(Kestrin(p), CPageKestrin::IDC_ACCOUNT, "12AB"); }, true);
        row("online notes", PAGE_ONLINE, [](Program& p) {
            QWidget* notes = GetDlgItem(p.sheet->m_pageOnline, CPageOnline::IDC_NOTES);
            notes->setFocus();
            QTest::keyClicks(notes, "porta");
        }, true);
        // Check boxes.
        row("installer check", inst, [](Program& p) { Click(p.Inst(), 2043); }, true);
        // The row name marks this check box as disabled, so the click changes nothing.
        row("installer check, disabled", inst, [](Program& p) { Click(p.Inst(), 2160); }, false);
        row("report check", inst, [](Program& p) { Click(p.Report(), IDC_TEST_ONLY_ARMED); }, true);
        row("master check", master, [](Program& p) { Click(p.Master(), 2230); }, true);
        row("module check", module, [](Program& p) { Click(Kestrin(p), CPageKestrin::IDC_ENCRYPT); }, true);
        // Combo boxes.
        row("installer combo", inst, [](Program& p) { Pick(p.Inst(), IDC_DIAL_METHOD, true); }, true);
        row("installer combo, same item", inst, [](Program& p) { Pick(p.Inst(), IDC_DIAL_METHOD, false); }, false);
        row("report combo", inst, [](Program& p) { Pick(p.Report(), IDC_FORMAT1, true); }, true);
        row("module combo", module, [](Program& p) { Pick(Kestrin(p), CPageKestrin::IDC_SERVER1_PROTOCOL, true); }, true);
        row("module combo, same item", module,
            [](Program& p) { Pick(Kestrin(p), CPageKestrin::IDC_SERVER1_PROTOCOL, false); }, false);
        // The time picker.
        row("installer time picker", inst, [](Program& p) {
            QWidget* picker = GetDlgItem(p.Inst(), IDC_TEST_TIME);
            picker->setFocus();
            QTest::keyClick(picker, Qt::Key_Up);
        }, true);
        // Grid cells edited in place.
        row("installer zone name", inst, [](Program& p) { TypeCell(p.Inst()->m_listZones, 1, 3, "Sala"); }, true);
        // Return in an editor that received no typing commits the same text.
        row("installer zone name, left unchanged", inst, [](Program& p) {
            ClickCell(p.Inst()->m_listZones, 1, 3);
            QVERIFY(p.Inst()->m_listZones->OpenEditor());
            QTest::keyClick(p.Inst()->m_listZones->OpenEditor(), Qt::Key_Return);
        }, false);
        row("installer PGM time", inst, [](Program& p) { TypeCell(p.Inst()->m_listPgms, 0, 3, "7:30"); }, true);
        // Typing an empty text leaves the cell holding the same value as before the edit, so
        // nothing is marked.
        row("installer PGM time, emptied again", inst, [](Program& p) {
            TypeCell(p.Inst()->m_listPgms, 0, 3, "");
        }, false);
        row("report code", inst, [](Program& p) { TypeCell(p.Report()->m_listCodes, 4, CReportDlg::kColumnCid, "3C"); },
            true);
        row("master name", master, [](Program& p) {
            TypeCell(p.Master()->m_listUsers, 2, CPageMaster::kColumnName, "Ana");
        }, true);
        row("master name, left unchanged", master, [](Program& p) {
            ClickCell(p.Master()->m_listUsers, 2, CPageMaster::kColumnName);
            QVERIFY(p.Master()->m_listUsers->OpenEditor());
            QTest::keyClick(p.Master()->m_listUsers->OpenEditor(), Qt::Key_Return);
        }, false);
        // Grid drop-downs.
        row("installer zone type", inst, [](Program& p) { PickCell(p.Inst()->m_listZones, 0, 2, Qt::Key_Down); }, true);
        row("installer zone type, same item", inst,
            [](Program& p) { PickCell(p.Inst()->m_listZones, 0, 2, Qt::Key_Return); }, false);
        row("installer zone type, Esc", inst,
            [](Program& p) { PickCell(p.Inst()->m_listZones, 0, 2, Qt::Key_Escape); }, false);
        row("installer PGM unit, same item", inst,
            [](Program& p) { PickCell(p.Inst()->m_listPgms, 0, 6, Qt::Key_Return); }, false);
        // Grid check cells.
        row("installer zone option", inst, [](Program& p) { ClickCell(p.Inst()->m_listZones, 0, 4); }, true);
        row("installer user permission", inst, [](Program& p) { ClickCell(p.Inst()->m_listUsers, 1, 3); }, true);
        row("installer keypad partition, locked column", inst,
            [](Program& p) { ClickCell(p.Inst()->m_listKeypads, 0, 6); }, false);
        // With partitions on, zone 0 has column 20 ticked and column 21 clear. Clicking column 20
        // leaves it ticked, because a zone keeps its last partition, so nothing changes.
        row("installer zone partition, the last one", inst, [](Program& p) {
            CListCtrlEx* zones = p.Inst()->m_listZones;
            QVERIFY(!zones->IsCellDisabled(0, 20));
            QVERIFY(zones->GetCellCheck(0, 20) && !zones->GetCellCheck(0, 21));
            ClickCell(zones, 0, 20);
            QVERIFY(zones->GetCellCheck(0, 20));
        }, false, [](Program& p) { Click(p.Inst(), IDC_PARTITIONED); });
        row("master permission", master, [](Program& p) { ClickCell(p.Master()->m_listUsers, 2, 6); }, true);
        // Column-header clicks.
        row("installer user column", inst, [](Program& p) { ClickHeader(p.Inst()->m_listUsers, 3); }, true);
        row("installer zone column", inst, [](Program& p) { ClickHeader(p.Inst()->m_listZones, 4); }, true);
        // Column 1 holds no tick cells, so a header click there has nothing to toggle.
        row("installer zone column, nothing to tick", inst,
            [](Program& p) { ClickHeader(p.Inst()->m_listZones, 1); }, false);
        row("master column", master, [](Program& p) { ClickHeader(p.Master()->m_listUsers, 5); }, true);
        // The online page's zone list only chooses a zone.
        row("online zone list", PAGE_ONLINE, [](Program& p) {
            QAbstractItemView* zones = p.sheet->m_pageOnline->m_listZones;
            QTest::mouseClick(zones->viewport(), Qt::LeftButton, {},
                              zones->visualRect(zones->model()->index(1, 1)).center());
        }, false);
        // The module's address fields (DHCP off).
        row("module IP field", module, [](Program& p) {
            auto* ip = GetDlgItemAs<CIpAddressCtrl>(Kestrin(p), CPageKestrin::IDC_IP_ADDRESS);
            QVERIFY(ip->isEnabled());
            ip->Field(3)->setFocus();
            ip->Field(3)->selectAll();
            QTest::keyClicks(ip->Field(3), "9");
        }, true, [](Program& p) {
            if (GetDlgItemAs<QCheckBox>(Kestrin(p), CPageKestrin::IDC_DHCP)->isChecked())
                Click(Kestrin(p), CPageKestrin::IDC_DHCP);
        });
        // Controls whose values nothing keeps: view-only.
        const Edit gprs = [](Program& p) {
            p.app.Context().kestrin.g_KestrinHasGprs = 1;
            Kestrin(p)->EnableModelControls();
        };
        row("module SIM field", module, [](Program& p) { Type(Kestrin(p), 2695, "claro"); }, false, gprs);
        row("module GPRS keep-alive", module, [](Program& p) { Type(Kestrin(p), 2708, "60"); }, false, gprs);
        row("module GPRS check", module, [](Program& p) { Click(Kestrin(p), 2702); }, false, gprs);
        row("module password unlock", module,
            [](Program& p) { Click(Kestrin(p), CPageKestrin::IDC_PASSWORD_CHECK); }, false);
        row("events read-all check", PAGE_EVENTS, [](Program& p) { Click(p.sheet->m_pageLog, CPageLog::IDC_READ_ALL); },
            false);
    }
    void userEditsMarkTheDocumentModified()
    {
        QFETCH(int, page);
        QFETCH(Edit, setup);
        QFETCH(Edit, edit);
        QFETCH(bool, marks);
        Program p;
        p.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.frame));
        // The setup step runs on the page under test, and its result is stored.
        p.Show(page);
        setup(p);
        QVERIFY(p.Store()); // the image holds the setup too
        // The flag is cleared only after the first store. The reload and the second store that
        // follow must not set it again, since the program's own loads and stores never mark the
        // document.
        p.Doc().SetModifiedFlag(false);
        ImageToPages(p.sheet, &p.Doc(), p.frame->GetFormView());
        QVERIFY(p.Store());
        // Leaving the page and coming back runs the page reads and writes that a switch causes,
        // and those must not mark either.
        p.Show(page == PAGE_MASTER ? PAGE_INSTALLER : PAGE_MASTER);
        p.Show(page);
        QVERIFY(!p.Doc().IsModified());
        edit(p);
        // In-place grid editors commit when they close. The flag is read only once no grid has an
        // open editor, and a timeout fails the test.
        QVERIFY(QTest::qWaitFor([&] {
            for (CListCtrlEx* list : p.sheet->findChildren<CListCtrlEx*>())
                if (list->OpenEditor())
                    return false;
            return true;
        }));
        QCOMPARE(p.Doc().IsModified(), marks);
    }

    // What the pages show after a store is what the image holds: reloaded
    // from the image, every control of the page is as the user left it.
    void storeThenReloadChangesNoControl_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("page");
        QTest::addColumn<Edit>("edit");
        const Edit installer = [](Program& p) {
            Click(p.Inst(), IDC_PARTITIONED);
            CListCtrlEx* zones = p.Inst()->m_listZones;
            // a is the first partition column, 19 on model 33 and 20 on the other models.
            const int a = p.app.Context().g_PanelModel.Snapshot().m_code == 33 ? 19 : 20;
            int row = 0;
            // The first zone whose partition-A cell is enabled is used. The clicks below also use
            // the next row.
            while (row < zones->GetItemCount() && zones->IsCellDisabled(row, a))
                ++row;
            QVERIFY(row < zones->GetItemCount());
            // Into B, out of A, then out of B too: the last one stays.
            ClickCell(zones, row, a + 1);
            ClickCell(zones, row, a);
            ClickCell(zones, row, a + 1);
            ClickCell(zones, row + 1, a);
            // The whole A column off: each zone keeps a partition.
            ClickHeader(zones, a);
            TypeCell(zones, 2, 3, "Garagem");
            ClickHeader(p.Inst()->m_listUsers, 5);
            // "045" is typed in the form the page shows the value after a load, so reloading gives
            // the same text.
            Type(p.Inst(), 2007, "045"); // as the image shows it
            Click(p.Inst(), 2068);
            // The reporting dialog lies on the installer page.
            QVERIFY(p.Inst()->isAncestorOf(p.Report()));
            // The reporting dialog's own controls are edited here. They are only compared if they
            // lie inside the installer page, which the check above ensures.
            Type(p.Report(), IDC_ACCOUNT2, "12AB");
            TypeCell(p.Report()->m_listCodes, 4, CReportDlg::kColumnCid, "3C");
        };
        const Edit master = [](Program& p) {
            TypeCell(p.Master()->m_listUsers, 3, CPageMaster::kColumnName, "Bia");
            TypeCell(p.Master()->m_listUsers, 3, CPageMaster::kColumnCode, "2468");
            ClickCell(p.Master()->m_listUsers, 3, CPageMaster::kColumnFirstLetter + 1);
            Type(p.Master(), IDC_M_CALL_TIME, "30");
        };
        const Edit online = [](Program& p) {
            QWidget* notes = GetDlgItem(p.sheet->m_pageOnline, CPageOnline::IDC_NOTES);
            notes->setFocus();
            QTest::keyClicks(notes, "chave com o vizinho");
        };
        // Three models times three pages give nine rows.
        for (int model : {33, 37, 41}) {
            QTest::addRow("model %d, installer", model) << model << int(PAGE_INSTALLER) << installer;
            QTest::addRow("model %d, master", model) << model << int(PAGE_MASTER) << master;
            QTest::addRow("model %d, online", model) << model << int(PAGE_ONLINE) << online;
        }
    }
    void storeThenReloadChangesNoControl()
    {
        QFETCH(int, model);
        QFETCH(int, page);
        QFETCH(Edit, edit);
        Program p(static_cast<uint8_t>(model));
        p.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.frame));
        p.Show(page);
        edit(p);
        // The page is captured after the edits and before the store. After the store the page is
        // reloaded from the image and captured again.
        QWidget* shown = p.sheet->GetPage(page);
        const QStringList before = Controls(shown);
        QVERIFY(p.Store());
        QVERIFY(p.sandbox.messages.isEmpty());
        ImageToPages(p.sheet, &p.Doc(), p.frame->GetFormView());
        const QStringList after = Controls(shown);
        QCOMPARE(after.size(), before.size());
        // The lines are compared one at a time, so a failure names the first control whose shown
        // value changed.
        for (qsizetype i = 0; i < before.size(); ++i)
            QCOMPARE(after[i], before[i]);
    }
};

QTEST_MAIN(PageStoreTest)
#include "page_store_test.moc"
