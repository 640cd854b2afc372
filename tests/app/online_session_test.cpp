// The online page from the program's own start-up against the simulated
// module and panel on 127.0.0.1: connected through the shell, it shows the
// panel's status and its buttons change the panel.
#include <netinet/in.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QtTest>

#include "PeerProgram.h"
#include "ShellTestSupport.h"
#include "widgets/CListZones.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "app/ConnectionDialogs.h"
#include "document/AddressMap.h"
#include "document/CUploadDoc.h"
#include "document/RpsFile.h"
#include "document/SafeFile.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageOnline.h"
#include "peer/SimulatedModule.h"
#include "peer/SimulatedPanel.h"
#include "platform/StringTable.h"
#include "support/SessionRig.h"

using namespace corvane;
using shelltest::ModalAnswers;
using shelltest::Sandbox;
using P = CPageOnline;

namespace {

constexpr auto kWait = 20000; // ms; a loaded machine may be slow, a passing run is not
constexpr size_t kPgmTypesPosition = 50; // RAM location table: the PGM types the PGM command reads
constexpr int kEntryDelayEntry = 16;     // installer 2007

// The program started against a simulated panel behind its module.
struct OnlineRig {
    Sandbox sandbox;
    peer::SimulatedModule module;
    std::shared_ptr<peer::SimulatedPanel> panel;
    std::unique_ptr<CUploadApp> app;
    CMainFrame* frame = nullptr;
    CPageOnline* page = nullptr;
    ModalAnswers answers;
    bool ok = false;

    explicit OnlineRig(peer::SimulatedPanel::Identity identity = {})
        : panel(std::make_shared<peer::SimulatedPanel>(identity))
    {
        module.SetPanel(panel);
        if (!module.Start())
            return;
        if (SaveConnectionConfig(g_ConfigPath, shelltest::PeerConnection(module, *panel)) != 0)
            return;
        app = std::make_unique<CUploadApp>();
        app->m_socketAddress = INADDR_LOOPBACK;
        if (!app->InitInstance({QStringLiteral("CorvaneRPS")}))
            return;
        app->Context().timeouts = testing::SessionTimeouts(testing::SessionRig::kDefaultDivisor);
        frame = app->MainFrame();
        page = frame->GetSheet()->m_pageOnline;
        module.SetProgramPort(app->Context().g_Socket.LocalPort());
        frame->SwitchPage(PAGE_ONLINE);
        frame->show();
        ok = frame->HasSocket();
    }
    ~OnlineRig()
    {
        if (app) {
            if (app->Context().sessionWorker.Running()) {
                frame->Action(ID_ABORT)->trigger();
                QTRY_VERIFY_WITH_TIMEOUT(!app->Context().sessionWorker.Running(), kWait);
            }
            app.reset();
        }
        module.Stop();
    }

    // The connect dialog comes up; its Connect is clicked.
    void AnswerConnectDialog()
    {
        answers.Add([](QWidget* dialog) {
            QVERIFY(qobject_cast<CallMeDlg*>(dialog));
            QTest::mouseClick(GetDlgItemAs<QPushButton>(dialog, ConnectionDlg::IDC_CONNECT), Qt::LeftButton);
        });
    }

    QWidget* Item(int id) const { return page->GetDlgItem(id); }
    QString Shown(int id) const { return GetWindowText(Item(id)); }
    CListZones* Zones() const { return page->m_listZones; }
    QTableWidget* Pgms() const { return page->m_listPgm; }
    QString PgmText(int row) const
    {
        return row < Pgms()->rowCount() ? Pgms()->item(row, 1)->text() : QString();
    }
    void Click(int id)
    {
        QVERIFY2(Item(id)->isEnabled(), qPrintable(QString::number(id)));
        QTest::mouseClick(qobject_cast<QPushButton*>(Item(id)), Qt::LeftButton);
    }
    void SelectZone(int row)
    {
        Zones()->scrollTo(Zones()->model()->index(row, 0));
        QTest::mouseClick(Zones()->viewport(), Qt::LeftButton, {},
                          Zones()->visualRect(Zones()->model()->index(row, 0)).center());
    }
    void SelectPgm(int row)
    {
        QTest::mouseClick(Pgms()->viewport(), Qt::LeftButton, {}, Pgms()->visualItemRect(Pgms()->item(row, 0)).center());
    }
    QString ZoneAction(int row) const
    {
        int enabled = 0;
        return Zones()->GetZoneAction(row, enabled);
    }
    // Bit of zone z (0-based) in the bypass word of the panel's next zone frame.
    bool PanelBypassed(int zone) const
    {
        const auto f = panel->BuildStatusFrame(true);
        const size_t p = panel->GetIdentity().zones + 1;
        const uint16_t word = static_cast<uint16_t>(f[p + 4] << 8 | f[p + 5]);
        return (word >> (15 - zone)) & 1;
    }
};

// Zone type 1 in partition A, for every zone.
std::vector<uint8_t> ZoneStates(int zones, uint8_t state)
{
    return std::vector<uint8_t>(static_cast<size_t>(zones), state);
}

} // namespace

class OnlineSessionTest : public QObject {
    Q_OBJECT

private slots:
    void statusAndCommandsOverTheLoopback()
    {
        OnlineRig r;
        QVERIFY(r.ok);
        peer::SimulatedPanel::Status status;
        status.zoneStates = ZoneStates(16, 0x81);
        status.tail[0] = 0x81;       // low battery, AUX short
        status.tail[6] = 0x48;       // zones 2 and 5 open
        status.pgmStates = 0x80;     // PGM 1 on
        status.pgmTypes = {0x20, 0x47, 0x49};
        r.panel->SetStatus(status);
        for (uint8_t pgm = 0; pgm < 3; ++pgm)
            r.panel->SetRam(static_cast<uint8_t>(RamLocationTable[kPgmTypesPosition] + pgm), status.pgmTypes[pgm]);

        r.AnswerConnectDialog();
        r.frame->Action(ID_CONNECT)->trigger();
        QCOMPARE(r.answers.Answered(), 1);

        // What the panel reports.
        QTRY_COMPARE_WITH_TIMEOUT(r.PgmText(2), QString::fromUtf8(" 49/retenção = OFF"), kWait);
        QCOMPARE(r.PgmText(0), QStringLiteral(" 20/temporizador = ON"));
        QCOMPARE(r.PgmText(1), QStringLiteral(" 47/pulso = OFF"));
        QTRY_COMPARE_WITH_TIMEOUT(r.page->m_strTroubles, QStringLiteral("Bateria fraca\r\nCurto no AUX"), kWait);
        for (int zone = 0; zone < 16; ++zone)
            QCOMPARE(r.Zones()->GetZoneFlag(zone, kZoneFlagGroups[0].a) != 0, zone == 1 || zone == 4);
        QCOMPARE(r.Shown(P::IDC_MODEL), QStringLiteral("Miravo (8 PGMs, 16 zonas, wireless)"));
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_SYSTEM_STATE), QStringLiteral("DESARMADO"), kWait);

        // Arm, then disarm, from the page.
        QCOMPARE(r.Shown(P::IDC_ARM_A), QStringLiteral("Arma"));
        r.Click(P::IDC_ARM_A);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_SYSTEM_STATE), QStringLiteral("ARMADO"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_ARM_A), QStringLiteral("Desarma"), kWait);
        QVERIFY(r.panel->BuildStatusFrame(true)[16 + 1 + 1] & 0x08); // the system byte: armed
        QTRY_VERIFY_WITH_TIMEOUT(r.Item(P::IDC_ARM_A)->isEnabled(), kWait);
        r.Click(P::IDC_ARM_A);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_SYSTEM_STATE), QStringLiteral("DESARMADO"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_ARM_A), QStringLiteral("Arma"), kWait);

        // Zone 3 bypassed through the page.
        QTRY_COMPARE_WITH_TIMEOUT(r.ZoneAction(2), QStringLiteral("Inibe"), kWait);
        r.SelectZone(2);
        QCOMPARE(r.Shown(P::IDC_BYPASS), QStringLiteral("Inibe"));
        r.Click(P::IDC_BYPASS);
        QTRY_VERIFY_WITH_TIMEOUT(r.PanelBypassed(2), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(r.Zones()->IsZoneBypassedA(2), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_BYPASS), QStringLiteral("Habilita"), kWait);
        QVERIFY(!r.PanelBypassed(1) && !r.PanelBypassed(3));

        // PGM 2 switched on.
        QTRY_VERIFY_WITH_TIMEOUT(r.page->m_bControlsEnabled, kWait);
        r.SelectPgm(1);
        QCOMPARE(r.Shown(P::IDC_PGM_BUTTON), QStringLiteral("Ativa PGM2"));
        r.Click(P::IDC_PGM_BUTTON);
        QTRY_COMPARE_WITH_TIMEOUT(int(r.panel->PgmOutputs()), 0xC0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(r.PgmText(1), QStringLiteral(" 47/pulso = ON"), kWait);

        // Partitioned: A reported, then B.
        status = peer::SimulatedPanel::Status{};
        status.zoneStates = ZoneStates(16, 0xC1);
        status.tail[1] = 0x08; // A armed
        status.partition = 0x01;
        status.pgmStates = r.panel->PgmOutputs();
        status.pgmTypes = {0x20, 0x47, 0x49};
        r.panel->SetStatus(status);
        QTRY_VERIFY_WITH_TIMEOUT(!r.Item(P::IDC_PART_B_STATE)->isHidden(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_SYSTEM_STATE), QStringLiteral("ARMADO"), kWait);
        status.tail[1] = 0x00; // B disarmed
        status.partition = 0x02;
        r.panel->SetStatus(status);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_PART_B_STATE), QStringLiteral("DESARMADO"), kWait);
        QCOMPARE(r.Shown(P::IDC_SYSTEM_STATE), QStringLiteral("ARMADO"));
        QCOMPARE(r.Shown(P::IDC_LABEL_STATE), QString::fromUtf8("Partição A está:"));
        QVERIFY(r.Zones()->GetZoneName(0).startsWith(QStringLiteral(" A&B  ")));

        // Stop: the page goes offline.
        r.frame->Action(ID_ABORT)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!r.app->Context().sessionWorker.Running(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_SYSTEM_STATE), QString(), kWait);
        QVERIFY(r.Item(P::IDC_PART_B_STATE)->isHidden());
        QVERIFY(!r.Item(P::IDC_ARM_A)->isEnabled());
    }

    // A modified model-36 document and a model-34 panel, reached by a read:
    // the document is offered for saving first (and saved as model 36), the
    // pages are reset for model 34, and only then the read runs, so the
    // pages end with the panel's values.
    void otherModelReadsAfterTheReset()
    {
        peer::SimulatedPanel::Identity identity;
        identity.model = 34;
        identity.zones = 12;
        QStringList shown; // outlives the rig, whose boxes it records
        OnlineRig r(identity);
        QVERIFY(r.ok);
        // Where model 34 keeps the entry delay.
        {
            PanelModel model;
            model.SetModel(34);
            auto scratch = std::make_unique<CUploadData>();
            BuildEepromMap(model, *scratch);
            r.panel->Poke(scratch->m_eepromMap.Entry(kEntryDelayEntry).address, 25);
        }

        CUploadDoc& doc = r.app->Document();
        const QString path = r.sandbox.Path("cliente.rps");
        QVERIFY(r.app->DoSave(path));
        auto* notes = qobject_cast<QPlainTextEdit*>(r.Item(P::IDC_NOTES));
        notes->setPlainText(QStringLiteral("antes"));
        doc.SetModifiedFlag(true);

        SetMessagePresenter([&](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            shown << text;
            return text.startsWith(QString::fromUtf8("Salvar")) ? QMessageBox::Save : QMessageBox::Ok;
        });
        // The session starts with the read: it waits for the login.
        r.app->Context().kestrin.g_ConnectMode = CONNECT_DIRECT;
        doc.OnReadInstaller();
        QTRY_COMPARE_WITH_TIMEOUT(r.frame->GetSheet()->m_values.inst.m_str2007, std::string("025"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(r.frame->Action(ID_WRITE_INSTALLER)->isEnabled(), kWait);
        QVERIFY(shown.size() >= 2);
        QVERIFY(shown[0].startsWith(QString::fromUtf8("Salvar alterações")));
        QCOMPARE(shown[1], QString::fromStdString(LoadResString(5186)));
        QCOMPARE(r.Zones()->GetZoneCount(), 12);
        QCOMPARE(r.frame->GetSheet()->m_values.inst.m_str2007, std::string("025"));

        const auto bytes = ReadWholeFile(path.toStdString());
        QVERIFY(bytes);
        auto saved = std::make_unique<RpsContent>();
        LoadRps(bytes->data(), bytes->size(), *saved);
        QCOMPARE(saved->modelCode, uint8_t(36));
        QCOMPARE(saved->notes, std::string("antes"));
    }
};

QTEST_MAIN(OnlineSessionTest)
#include "online_session_test.moc"
