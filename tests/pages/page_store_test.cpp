// The programming pages in the running program: the image decoded into the
// pages and stored back, the values the installer and master pages share,
// and refused fields.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QtTest>

#include "ProgramRig.h"
#include "widgets/BalloonTip.h"
#include "document/PageStrings.h"
#include "platform/StringTable.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

QString Text(uint32_t id, int arg = 0)
{
    return QString::asprintf(LoadResString(id).c_str(), arg);
}

using Edit = std::function<void(Program&)>;

} // namespace

Q_DECLARE_METATYPE(Edit)

class PageStoreTest : public QObject {
    Q_OBJECT
private slots:
    void factoryDefaultsRoundTrip_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("page");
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
        const MemoryImage image = p.Data().m_image;
        const auto names = p.Data().m_userNames;
        const std::string notes = p.Data().m_notes;
        QVERIFY(p.Store());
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
        const uint8_t before = p.Byte(entry);
        if (text.isEmpty())
            Click(edited, editedId);
        else
            Type(edited, editedId, text);

        p.Show(editPage == PAGE_MASTER ? PAGE_INSTALLER : PAGE_MASTER);
        CPropertyPage* twin = editPage == PAGE_MASTER ? static_cast<CPropertyPage*>(p.Inst()) : p.Master();
        QWidget* shown = GetDlgItem(twin, editPage == PAGE_MASTER ? instId : masterId);
        if (text.isEmpty())
            QVERIFY(qobject_cast<QCheckBox*>(shown)->isChecked());
        else
            QCOMPARE(GetWindowText(shown), text);

        p.Show(storePage);
        QVERIFY(p.Store());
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
        QCOMPARE(pgms->GetItemText(1, 2), QStringLiteral("08:00"));
        TypeCell(pgms, 1, 2, "09:30");
        TypeCell(p.Master()->m_listUsers, 0, CPageMaster::kColumnCode, "4321");
        p.Show(PAGE_INSTALLER);
        QCOMPARE(p.Inst()->m_listUsers->GetItemText(1, 2), QStringLiteral("4321"));
        QVERIFY(p.Store());
        QCOMPARE(int(p.Byte(149)), 9);
        QCOMPARE(int(p.Data().m_image[p.Data().m_eepromMap[149].address + 1]), 30);
        const uint8_t* master = &p.Data().m_image[ee_user_codes.address];
        QCOMPARE(int(master[0]), 0x43);
        QCOMPARE(int(master[1]), 0x21);
    }

    void refusedTimeOnMasterPage()
    {
        Program p;
        p.Show(PAGE_INSTALLER);
        Click(p.Inst(), 2134);
        Type(p.Inst(), 2020, "10:00");
        p.Show(PAGE_MASTER);
        Type(p.Master(), 2212, "25:00");
        const MemoryImage image = p.Data().m_image;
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
        Type(p.Report(), IDC_ACCOUNT1, "12");
        p.Show(PAGE_MASTER);
        const MemoryImage image = p.Data().m_image;
        // An operation is prepared by storing the pages: refused, none starts.
        QVERIFY(!p.Doc().PrepareOperation());
        QVERIFY(!p.Data().m_workerRunning.load());
        QCOMPARE(p.frame->GetActivePageIndex(), int(PAGE_INSTALLER));
        BalloonTip* tip = p.frame->LastBalloonTip();
        QVERIFY(tip);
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
        p.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.frame));
        p.Byte(36) = 0x1F;
        ImageToPages(p.sheet, &p.Doc(), p.frame->GetFormView());
        // Refused while the master page is on screen: the installer page comes forward.
        p.Show(PAGE_MASTER);
        auto* combo = GetDlgItemAs<QComboBox>(p.Report(), IDC_FORMAT1);
        QCOMPARE(combo->currentText(), QStringLiteral("!!! 1F") + Text(IDS_INVALID_FORMAT_SUFFIX));
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(!p.Store());
        QCOMPARE(p.sandbox.messages, QStringList{Text(IDS_CHECK_SELECTION)});
        QCOMPARE(p.frame->GetActivePageIndex(), int(PAGE_INSTALLER));
        QCOMPARE(QApplication::focusWidget(), combo);
        QCOMPARE(int(p.Byte(36)), 0x1F);

        const int last = combo->count() - 1; // "90/DTMF, Ademco Contact ID"
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_End);
        QCOMPARE(combo->currentIndex(), last);
        QVERIFY(p.Store());
        QCOMPARE(int(p.Byte(36)), 0x90);
        // The stored form: no marked item any more.
        QVERIFY(!combo->itemText(0).startsWith("!!!"));
        QVERIFY(combo->currentText().startsWith("90/"));
    }

    // Every user edit of the programming marks the document modified; the
    // program's own loads and stores do not.
    void userEditsMarkTheDocumentModified_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<Edit>("edit");
        QTest::newRow("installer edit") << int(PAGE_INSTALLER) << Edit([](Program& p) { Type(p.Inst(), 2007, "45"); });
        QTest::newRow("installer check") << int(PAGE_INSTALLER) << Edit([](Program& p) { Click(p.Inst(), 2043); });
        QTest::newRow("installer zone name") << int(PAGE_INSTALLER)
                                             << Edit([](Program& p) { TypeCell(p.Inst()->m_listZones, 1, 3, "Sala"); });
        QTest::newRow("report account") << int(PAGE_INSTALLER)
                                        << Edit([](Program& p) { Type(p.Report(), IDC_ACCOUNT2, "1234"); });
        QTest::newRow("report check") << int(PAGE_INSTALLER)
                                      << Edit([](Program& p) { Click(p.Report(), IDC_TEST_ONLY_ARMED); });
        QTest::newRow("report code") << int(PAGE_INSTALLER) << Edit([](Program& p) {
            TypeCell(p.Report()->m_listCodes, 4, CReportDlg::kColumnCid, "3C");
        });
        QTest::newRow("master edit") << int(PAGE_MASTER) << Edit([](Program& p) { Type(p.Master(), 2201, "7"); });
        QTest::newRow("master check") << int(PAGE_MASTER) << Edit([](Program& p) { Click(p.Master(), 2230); });
        QTest::newRow("master permission") << int(PAGE_MASTER)
                                           << Edit([](Program& p) { ClickCell(p.Master()->m_listUsers, 2, 6); });
        QTest::newRow("master name") << int(PAGE_MASTER) << Edit([](Program& p) {
            TypeCell(p.Master()->m_listUsers, 2, CPageMaster::kColumnName, "Ana");
        });
        QTest::newRow("master column") << int(PAGE_MASTER)
                                       << Edit([](Program& p) { ClickHeader(p.Master()->m_listUsers, 5); });
    }
    void userEditsMarkTheDocumentModified()
    {
        QFETCH(int, page);
        QFETCH(Edit, edit);
        Program p;
        p.Show(page);
        p.Doc().SetModifiedFlag(false);
        ImageToPages(p.sheet, &p.Doc(), p.frame->GetFormView());
        QVERIFY(p.Store());
        p.Show(page == PAGE_MASTER ? PAGE_INSTALLER : PAGE_MASTER);
        p.Show(page);
        QVERIFY(!p.Doc().IsModified());
        edit(p);
        QVERIFY(p.Doc().IsModified());
    }
};

QTEST_MAIN(PageStoreTest)
#include "page_store_test.moc"
