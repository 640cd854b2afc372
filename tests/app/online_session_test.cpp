// The online page from the program's own start-up against the simulated
// module and panel on 127.0.0.1: connected through the shell, it shows the
// panel's status and its buttons change the panel.
#include <netinet/in.h>

#include <algorithm>
#include <mutex>

#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest/QtTest>

#include "PeerProgram.h"
#include "ShellTestSupport.h"
#include "widgets/CListZones.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "app/CProgressDlg.h"
#include "app/ConnectionDialogs.h"
#include "document/AddressMap.h"
#include "document/CUploadDoc.h"
#include "document/RpsFile.h"
#include "document/SafeFile.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageInst.h"
#include "pages/CPageMaster.h"
#include "pages/CPageOnline.h"
#include "peer/SimulatedModule.h"
#include "peer/SimulatedPanel.h"
#include "platform/Messages.h"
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

    // `programPcId` (when not 0) is the PC ID the program logs in with.
    explicit OnlineRig(peer::SimulatedPanel::Identity identity = {}, uint16_t programPcId = 0)
        : panel(std::make_shared<peer::SimulatedPanel>(identity))
    {
        module.SetPanel(panel);
        if (!module.Start())
            return;
        ConnectionGlobals settings = shelltest::PeerConnection(module, *panel);
        if (programPcId)
            settings.g_PcId = programPcId;
        if (SaveConnectionConfig(g_ConfigPath, settings) != 0)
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

    // Connect through the window; true once the session is online and the page shows its status.
    bool GoOnline()
    {
        AnswerConnectDialog();
        frame->Action(ID_CONNECT)->trigger();
        return QTest::qWaitFor([&] { return app->Context().g_Online.load() && page->m_bControlsEnabled; }, kWait);
    }
    // Whether the panel got a frame that begins with `start`.
    bool PanelGot(const peer::Bytes& start) const
    {
        for (const peer::Bytes& f : panel->Accepted())
            if (f.size() >= start.size() && std::equal(start.begin(), start.end(), f.begin()))
                return true;
        return false;
    }

    QWidget* Item(int id) const { return page->GetDlgItem(id); }
    QPlainTextEdit* Notes() const { return qobject_cast<QPlainTextEdit*>(Item(P::IDC_NOTES)); }
    bool SessionEnded() const
    {
        return !app->Context().sessionWorker.Running() && !app->Context().kestrin.g_KestrinLinkUp.load();
    }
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

uint8_t Ram(size_t position)
{
    return RamLocationTable[position];
}

bool IsIdleCode(int code)
{
    return code == OP_NONE || code == OP_IDLE;
}

// A model-34 panel (12 zones) whose entry delay is 25.
std::shared_ptr<peer::SimulatedPanel> WithEntryDelay25(std::shared_ptr<peer::SimulatedPanel> panel)
{
    PanelModel model;
    model.SetModel(panel->GetIdentity().model);
    auto scratch = std::make_unique<CUploadData>();
    BuildEepromMap(model, *scratch);
    panel->Poke(scratch->m_eepromMap.Entry(kEntryDelayEntry).address, 25);
    return panel;
}

peer::SimulatedPanel::Identity Model(uint8_t code, uint8_t zones)
{
    peer::SimulatedPanel::Identity identity;
    identity.model = code;
    identity.zones = zones;
    return identity;
}

std::unique_ptr<RpsContent> SavedFile(const QString& path)
{
    const auto bytes = ReadWholeFile(path.toStdString());
    if (!bytes)
        return nullptr;
    auto saved = std::make_unique<RpsContent>();
    LoadRps(bytes->data(), bytes->size(), *saved);
    return saved;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Zone type 1 in partition A, for every zone.
std::vector<uint8_t> ZoneStates(int zones, uint8_t state)
{
    return std::vector<uint8_t>(static_cast<size_t>(zones), state);
}

} // namespace

Q_DECLARE_METATYPE(corvane::peer::Bytes)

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

    // Cancel on a read's progress dialog drops the read, the session stays
    // online; a Cancel that lands after the read ended (its end not yet
    // shown) does nothing at all.
    void cancelOnTheReadKeepsTheSession_data()
    {
        QTest::addColumn<bool>("afterTheEnd");
        QTest::newRow("during the read") << false;
        QTest::newRow("just after the read ended") << true;
    }
    void cancelOnTheReadKeepsTheSession()
    {
        QFETCH(bool, afterTheEnd);
        // The panel holds back its answer to one frame of the read (outlives the rig).
        AutoResetEvent release;
        std::atomic<int> readFrames{0};
        std::atomic<bool> held{false};
        OnlineRig r;
        QVERIFY(r.ok);
        ProgramContext& ctx = r.app->Context();
        ctx.timeouts.keepAliveIdle = Timeouts{}.keepAliveIdle; // no probe while the panel holds back
        CUploadData& data = r.app->Document().m_data;
        r.panel->SetObserver([&](const peer::Bytes&) {
            // The first frame seen with the read given may still be an idle reply.
            if (data.Operation() == OP_READ_INSTALLER && ++readFrames == 3) {
                held = true;
                release.Wait(std::chrono::milliseconds(kWait));
            }
        });
        r.AnswerConnectDialog();
        r.frame->Action(ID_CONNECT)->trigger();
        r.frame->SwitchPage(PAGE_INSTALLER);
        QTRY_VERIFY_WITH_TIMEOUT(r.frame->Action(ID_READ_INSTALLER)->isEnabled(), kWait);
        QVERIFY(r.frame->IsToolbarButtonVisible(11));
        QTest::mouseClick(r.frame->ToolbarButton(11), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(held.load() && r.frame->OpenProgressDialog() &&
                                     r.frame->OpenProgressDialog()->m_btnCancel->isVisible(),
                                 kWait);
        CProgressDlg* dlg = r.frame->OpenProgressDialog();
        if (afterTheEnd) {
            release.Set();
            // The read ends while the window handles nothing: its end waits
            // in the queue and the dialog is still up when Cancel lands.
            QVERIFY(testing::WaitUntil([&] { return data.Operation() == OP_IDLE; }, std::chrono::milliseconds(kWait)));
            QVERIFY(r.frame->OpenProgressDialog());
            QTest::mouseClick(dlg->m_btnCancel, Qt::LeftButton);
        } else {
            QTest::mouseClick(dlg->m_btnCancel, Qt::LeftButton);
            QVERIFY(!r.frame->OpenProgressDialog());
            release.Set();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!r.frame->OpenProgressDialog(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(data.Operation(), int(OP_IDLE), kWait);
        // The session goes on polling: no ending frame, still online.
        const int frames = r.panel->StatusFramesSent();
        QTRY_VERIFY_WITH_TIMEOUT(r.panel->StatusFramesSent() >= frames + 4, kWait);
        QCOMPARE(r.panel->EndingFrames(), 0);
        QCOMPARE(ctx.g_Online.load(), uint8_t{1});
        QCOMPARE(r.frame->PanelStatusText(), QString::fromStdString(LoadResString(19)));
        QTRY_VERIFY_WITH_TIMEOUT(r.frame->Action(ID_READ_INSTALLER)->isEnabled(), kWait);
        // A read that came to its end can be written back.
        QCOMPARE(r.frame->Action(ID_WRITE_INSTALLER)->isEnabled(), afterTheEnd);
        r.panel->SetObserver({});
    }

    // The document's online commands during an online session: the pages
    // are told first, then the session runs the command's code with its
    // argument, and the panel gets the frame that argument makes.
    void onlineCommandsCarryTheirArgument_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("arg");
        QTest::addColumn<peer::Bytes>("frame");
        QTest::newRow("arm A") << 0 << int(OP_ARM) << 1 << peer::Bytes{0xE6, 0x58, Ram(10), 0xCC}; // A's key
        QTest::newRow("arm B") << 0 << int(OP_ARM) << 2 << peer::Bytes{0xE6, 0x58, Ram(10), 0xAC}; // B's key
        QTest::newRow("bypass zone 5") << 1 << int(OP_BYPASS_ZONE) << 5
                                       << peer::Bytes{0xE5, 0x04, Ram(35), 0x04}; // bit 7 - 5
        QTest::newRow("PGM 3") << 2 << int(OP_PGM) << 3 << peer::Bytes{0xE6, 0x08, Ram(31), 0x10, 0x10};
        QTest::newRow("chime keeps the last argument")
            << 3 << int(OP_TOGGLE_CHIME) << 7 << peer::Bytes{0xE6, 0x02, Ram(17), 0x10, 0x10};
    }
    void onlineCommandsCarryTheirArgument()
    {
        QFETCH(int, which);
        QFETCH(int, op);
        QFETCH(int, arg);
        QFETCH(peer::Bytes, frame);
        // Outlive the rig: the codes the session ran as the panel got each frame, the busy statuses.
        std::mutex lock;
        std::vector<int> codes;
        int busy = 0;
        int codeAtBusy = -1;
        OnlineRig r;
        QVERIFY(r.ok);
        CUploadDoc& doc = r.app->Document();
        CUploadData& data = doc.m_data;
        r.panel->SetRam(static_cast<uint8_t>(RamLocationTable[kPgmTypesPosition] + 3), 0x47); // a pulse PGM
        r.panel->SetObserver([&](const peer::Bytes&) {
            std::lock_guard<std::mutex> hold(lock);
            codes.push_back(data.Operation());
        });
        QVERIFY(r.GoOnline());
        {
            std::lock_guard<std::mutex> hold(lock);
            codes.clear(); // the login's
        }
        QObject::connect(r.frame, &CMainFrame::panelStatus, r.frame, [&](int code) {
            if (code == STATUS_BUSY) {
                ++busy;
                codeAtBusy = data.Operation();
            }
        });

        doc.m_nCommandArg = 7;
        switch (which) {
        case 0: doc.ArmPartition(arg); break;
        case 1: doc.BypassZone(arg); break;
        case 2: doc.SwitchPgm(arg); break;
        default: doc.ToggleChime(); break;
        }
        QCOMPARE(doc.m_nCommandArg, arg);
        QCOMPARE(data.CommandArg(), arg);
        QCOMPARE(busy, 1);
        QVERIFY(IsIdleCode(codeAtBusy)); // the page went busy before the session could take the code
        QTRY_VERIFY_WITH_TIMEOUT(r.PanelGot(frame), kWait);
        {
            std::lock_guard<std::mutex> hold(lock);
            QVERIFY(std::find(codes.begin(), codes.end(), op) != codes.end());
            for (int code : codes)
                QVERIFY2(IsIdleCode(code) || code == op, qPrintable(QString::number(code)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(IsIdleCode(data.Operation()), kWait);
        QVERIFY(r.app->Context().g_Online.load());
        r.panel->SetObserver({});
    }

    // The page's clock, chime, cancel-autoarm and partition B buttons, each
    // clicked against the panel: the frame that carries it out, then what
    // the page shows from the panel's next status.
    void clockChimeAutoArmAndPartitionBButtons()
    {
        OnlineRig r;
        QVERIFY(r.ok);
        peer::SimulatedPanel::Status status;
        status.zoneStates = ZoneStates(16, 0x81);
        status.tail[1] = 0x84; // automatic arming enabled and running
        r.panel->SetStatus(status);
        QVERIFY(r.GoOnline());
        const auto u = [](const char* t) { return QString::fromUtf8(t); };

        // The panel's clock set from the PC's.
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_PANEL_TIME), u(" 00:00, 01 Jun 2026"), kWait);
        r.Click(P::IDC_SYNC_TIME);
        QTRY_COMPARE_WITH_TIMEOUT(r.panel->ClocksTaken(), 1, kWait);
        const auto written = [&](size_t position) {
            for (const peer::Bytes& f : r.panel->Accepted())
                if (f.size() == 6 && f[0] == 0xE6 && f[1] == 0x88 && f[2] == Ram(position))
                    return std::pair<int, int>{f[3], f[4]};
            return std::pair<int, int>{-1, -1};
        };
        const auto [day, month] = written(42);
        const auto [year, hour] = written(44);
        const auto [minute, second] = written(46);
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime sent(QDate(2000 + year, month, day), QTime(hour, minute, second));
        QVERIFY2(std::abs(sent.secsTo(now)) < 120, qPrintable(sent.toString()));
        const char* const months[] = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun",
                                      "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_PANEL_TIME),
                                  QString::asprintf(" %02d:%02d, %02d %s 20%02d", hour, minute, day,
                                                    months[month - 1], year),
                                  kWait);

        // Chime on.
        QCOMPARE(r.Shown(P::IDC_CHIME), u("OFF"));
        QTRY_VERIFY_WITH_TIMEOUT(r.Item(P::IDC_CHIME_BUTTON)->isEnabled(), kWait);
        QCOMPARE(r.Shown(P::IDC_CHIME_BUTTON), u("Ativa chime"));
        r.Click(P::IDC_CHIME_BUTTON);
        QTRY_VERIFY_WITH_TIMEOUT(r.PanelGot({0xE6, 0x02, Ram(17), 0x10, 0x10}), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_CHIME), u("ON"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_CHIME_BUTTON), u("Desativa chime"), kWait);

        // The automatic arming cancelled with partition A's key.
        QCOMPARE(r.Shown(P::IDC_ARM_A), u("Cancela Autoarma"));
        QTRY_VERIFY_WITH_TIMEOUT(r.Item(P::IDC_ARM_A)->isEnabled(), kWait);
        r.Click(P::IDC_ARM_A);
        QTRY_VERIFY_WITH_TIMEOUT(r.PanelGot({0xE6, 0x58, Ram(10), 0xCC}), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_ARM_A), u("Arma"), kWait);
        QCOMPARE(r.Shown(P::IDC_SYSTEM_STATE), u("DESARMADO, AUTOARMA"));
        QCOMPARE(r.panel->Ram(Ram(17)) & 0x80, 0);

        // Partitioned: partition B armed from its own button, A left as it is.
        status.clock = r.panel->PanelClock();
        status.tail[1] = r.panel->Ram(Ram(17));
        status.partition = 0x01;
        r.panel->SetStatus(status);
        QTRY_VERIFY_WITH_TIMEOUT(!r.Item(P::IDC_ARM_B)->isHidden(), kWait);
        status.tail[1] = 0x00;
        status.partition = 0x02;
        r.panel->SetStatus(status);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_PART_B_STATE), u("DESARMADO"), kWait);
        QCOMPARE(r.Shown(P::IDC_ARM_B), u("Arma"));
        QTRY_VERIFY_WITH_TIMEOUT(r.Item(P::IDC_ARM_B)->isEnabled(), kWait);
        r.Click(P::IDC_ARM_B);
        QTRY_VERIFY_WITH_TIMEOUT(r.PanelGot({0xE5, 0x10, Ram(30), 0x00}), kWait); // B's status byte
        QTRY_VERIFY_WITH_TIMEOUT(r.PanelGot({0xE6, 0x58, Ram(10), 0xAC}), kWait);  // B's key
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_PART_B_STATE), u("ARMADO"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(r.Shown(P::IDC_ARM_B), u("Desarma"), kWait);
        QCOMPARE(r.Shown(P::IDC_ARM_A), u("Arma"));
        QCOMPARE(r.panel->Ram(Ram(17)) & 0x08, 0); // A not armed
        QVERIFY(r.app->Context().g_Online.load());
    }

    // Stop ends the online session and says a second Stop logs out of the
    // module; that logout is quiet. Once the link has opened again, the
    // next session's end is said again.
    void stopAfterAReconnectShowsItsMessage()
    {
        OnlineRig r;
        QVERIFY(r.ok);
        ProgramContext& ctx = r.app->Context();
        const QString pressStopAgain = QString::fromStdString(LoadResString(24));
        auto stop = [&] {
            QTRY_VERIFY_WITH_TIMEOUT(r.frame->Action(ID_ABORT)->isEnabled(), kWait);
            r.frame->Action(ID_ABORT)->trigger();
        };
        for (int session = 1; session <= 2; ++session) {
            if (session == 2)
                QTRY_VERIFY_WITH_TIMEOUT(r.frame->Action(ID_CONNECT)->isEnabled(), kWait);
            QVERIFY(r.GoOnline());
            QTRY_COMPARE_WITH_TIMEOUT(r.frame->ModuleStatusText(), QString::fromStdString(LoadResString(19)), kWait);
            stop(); // the panel session ends, the module link stays
            QTRY_VERIFY_WITH_TIMEOUT(!ctx.sessionWorker.Running(), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(r.sandbox.messages.count(pressStopAgain), session, kWait);
            QCOMPARE(ctx.kestrin.g_KestrinLinkUp.load(), uint8_t{1});
            stop(); // the module logout: nothing more is said
            QTRY_COMPARE_WITH_TIMEOUT(r.frame->ModuleStatusText(), QString::fromStdString(LoadResString(84)), kWait);
            QCOMPARE(ctx.kestrin.g_KestrinLinkUp.load(), uint8_t{0});
            QCOMPARE(r.sandbox.messages.count(pressStopAgain), session);
        }
        QCOMPARE(r.module.ReceivedCommands(peer::wire::kEndSession).size(), size_t{2});
    }

    // A modified model-36 document and a model-34 panel, reached by a read:
    // the document is offered for saving first (and saved as model 36), the
    // pages are reset for model 34, and only then the read runs, so the
    // pages end with the panel's values.
    void otherModelReadsAfterTheReset()
    {
        QStringList shown; // outlives the rig, whose boxes it records
        OnlineRig r(Model(34, 12));
        QVERIFY(r.ok);
        WithEntryDelay25(r.panel);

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

        const auto saved = SavedFile(path);
        QVERIFY(saved);
        QCOMPARE(saved->modelCode, uint8_t(36));
        QCOMPARE(saved->notes, std::string("antes"));
    }

    // A changed model-36 document, a model-34 panel reached by a read, and
    // each answer to "save changes?". Save and Discard: the pages follow the
    // panel and the read runs after the reset. Cancel, or a save that does
    // not complete: document and pages stay as they were, the session ends
    // (logged out) with a message, and the read never runs.
    void otherModelAnswerCounts_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("follows"); // the pages follow the panel
        QTest::newRow("Save") << "save" << true;
        QTest::newRow("Discard") << "discard" << true;
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("Save untitled, dialog cancelled") << "untitled" << false;
        QTest::newRow("Save fails") << "failing" << false;
    }
    void otherModelAnswerCounts()
    {
        QFETCH(QString, how);
        QFETCH(bool, follows);
        QStringList shown; // outlives the rig, whose boxes it records
        int questions = 0;
        OnlineRig r(Model(34, 12));
        QVERIFY(r.ok);
        WithEntryDelay25(r.panel);
        CUploadDoc& doc = r.app->Document();
        CSheetMain* sheet = r.frame->GetSheet();
        const std::string factoryDelay = sheet->m_values.inst.m_str2007;
        QVERIFY(factoryDelay != "025");

        // The document was saved in "pasta" with "antes"; it now holds "depois".
        QVERIFY(QDir(r.sandbox.Path(QString())).mkdir("pasta"));
        const QString path = r.sandbox.Path("pasta/cliente.rps");
        QString kept = path; // where the file saved before lies afterwards
        if (how != "untitled") {
            r.Notes()->setPlainText(QStringLiteral("antes"));
            QVERIFY(r.app->DoSave(path));
        }
        const QByteArray before = FileBytes(path);
        r.Notes()->setPlainText(QStringLiteral("depois"));
        doc.SetModifiedFlag(true);
        if (how == "failing") {
            // Its folder is now a plain file: the save cannot write there.
            kept = r.sandbox.Path("guardada/cliente.rps");
            QVERIFY(QDir(r.sandbox.Path(QString())).rename("pasta", "guardada"));
            QFile blocker(r.sandbox.Path("pasta"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        if (how == "untitled")
            r.answers.Add(ModalAnswers::Escape()); // the Save As dialog

        const QMessageBox::StandardButton answer = how == "discard" ? QMessageBox::Discard
            : how == "cancel"                                         ? QMessageBox::Cancel
                                                                      : QMessageBox::Save;
        SetMessagePresenter([&](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            if (text.startsWith(QString::fromUtf8("Salvar alterações"))) {
                ++questions;
                return answer;
            }
            shown << text;
            return QMessageBox::Ok;
        });
        r.app->Context().kestrin.g_ConnectMode = CONNECT_DIRECT;
        doc.OnReadInstaller();

        if (follows) {
            QTRY_COMPARE_WITH_TIMEOUT(sheet->m_values.inst.m_str2007, std::string("025"), kWait);
            QCOMPARE(r.Zones()->GetZoneCount(), 12);
            QCOMPARE(shown.value(0), QString::fromStdString(LoadResString(5186)));
            const auto saved = SavedFile(path);
            QVERIFY(saved);
            QCOMPARE(saved->modelCode, uint8_t(36));
            QCOMPARE(saved->notes, std::string(how == "save" ? "depois" : "antes"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(r.SessionEnded(), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(shown.contains(QString::fromStdString(LoadResString(5188))), kWait);
            // Once the session has ended the document's model is the program's again.
            QTRY_COMPARE_WITH_TIMEOUT(r.app->Context().g_PanelModel.Code(), uint8_t(36), kWait);
            QCOMPARE(r.Zones()->GetZoneCount(), 16);
            QCOMPARE(sheet->m_values.inst.m_str2007, factoryDelay);
            QCOMPARE(r.Notes()->toPlainText(), QStringLiteral("depois"));
            QVERIFY(doc.IsModified());
            QCOMPARE(r.answers.Pending(), 0);
            // The file on disk as it was (none for the untitled document).
            QCOMPARE(FileBytes(kept), before);
            if (how == "untitled")
                QVERIFY(QDir(r.sandbox.Path(QString())).entryList({"*.rps"}, QDir::Files).isEmpty());
            // The document is the one it was: saved now, model 36 with "depois".
            const QString later = r.sandbox.Path("depois.rps");
            QVERIFY(r.app->DoSave(later));
            const auto saved = SavedFile(later);
            QVERIFY(saved);
            QCOMPARE(saved->modelCode, uint8_t(36));
            QCOMPARE(saved->notes, std::string("depois"));
            QCOMPARE(saved->image, doc.m_data.m_image);
        }
        QCOMPARE(questions, 1);
    }

    // "Escrever" pressed offline: from the click until the write has ended
    // the pages take no edit (what is typed then would neither be sent nor
    // kept), and they take edits again afterwards.
    void pagesTakeNoEditWhileTheWriteWaits()
    {
        OnlineRig r;
        QVERIFY(r.ok);
        CUploadDoc& doc = r.app->Document();
        // An opened file may be written.
        QVERIFY(r.app->DoSave(r.sandbox.Path("loja.rps")));
        QVERIFY(r.app->OpenDocumentFile(r.sandbox.Path("loja.rps")));
        r.frame->SwitchPage(PAGE_INSTALLER);
        CSheetMain* sheet = r.frame->GetSheet();
        auto* delay = GetDlgItemAs<QLineEdit>(sheet->m_pageInst, IDC_ENTRY_DELAY1);
        QVERIFY(delay);
        const auto typeDelay = [&](const char* text) {
            delay->setFocus();
            delay->selectAll();
            QTest::keyClicks(delay, text);
        };
        typeDelay("55");
        QCOMPARE(delay->text(), QStringLiteral("55"));

        r.app->Context().kestrin.g_ConnectMode = CONNECT_DIRECT;
        QAction* write = r.frame->Action(ID_WRITE_INSTALLER);
        QVERIFY(write->isEnabled());
        QToolButton* button = nullptr;
        for (int i = 0; i < CMainFrame::kButtonCount; ++i)
            if (QToolButton* b = r.frame->ToolbarButton(i); b && b->defaultAction() == write)
                button = b;
        r.frame->resize(1400, 900); // the whole toolbar in sight
        QVERIFY(QTest::qWaitForWindowExposed(r.frame));
        QTRY_VERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // The write waits for the module and the login: the page refuses the edit, visibly.
        QVERIFY(!sheet->m_pageInst->isEnabled());
        QVERIFY(!sheet->m_pageMaster->isEnabled());
        QVERIFY(!r.Notes()->isEnabled());
        typeDelay("77");
        QCOMPARE(delay->text(), QStringLiteral("55"));

        const uint16_t address = doc.m_data.m_eepromMap.Entry(kEntryDelayEntry).address;
        QTRY_COMPARE_WITH_TIMEOUT(int(r.panel->Peek(address)), 55, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->m_pageInst->isEnabled(), kWait);
        QVERIFY(sheet->m_pageMaster->isEnabled());
        QVERIFY(r.Notes()->isEnabled());
        QCOMPARE(delay->text(), QStringLiteral("055"));
        QVERIFY(QTest::qWaitFor([&] { return !r.frame->OpenProgressDialog(); }, kWait));
        typeDelay("77");
        QCOMPARE(delay->text(), QStringLiteral("77"));
    }

    // With a wrong PC ID the panel repeats its identification, 7 times, while
    // the first "save changes?" is open: one question, and Save writes the
    // document as it was, with its own model, before the pages follow the panel.
    void repeatedIdentificationAsksOnce()
    {
        QStringList shown;
        int questions = 0;
        int open = 0;
        int reports = 0;
        OnlineRig r(Model(40, 16), 0x9999);
        QVERIFY(r.ok);
        CUploadDoc& doc = r.app->Document();
        const QString path = r.sandbox.Path("cliente.rps");
        r.Notes()->setPlainText(QStringLiteral("depois"));
        QVERIFY(r.app->DoSave(path));
        const auto before = SavedFile(path);
        QVERIFY(before);
        doc.SetModifiedFlag(true);
        connect(r.frame, &CMainFrame::panelStatus, this, [&](int code, quint64, const QByteArray&) {
            reports += code == STATUS_MODEL;
        });
        SetMessagePresenter([&](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            if (!text.startsWith(QString::fromUtf8("Salvar alterações"))) {
                shown << text;
                return QMessageBox::Ok;
            }
            ++questions;
            // Open while the panel identifies itself again and again, as a real box is.
            if (open++ == 0)
                (void)QTest::qWaitFor([&] { return reports >= 6 && !r.app->Context().sessionWorker.Running(); }, kWait);
            --open;
            return QMessageBox::Save;
        });
        r.AnswerConnectDialog();
        r.frame->Action(ID_CONNECT)->trigger();

        QTRY_COMPARE_WITH_TIMEOUT(reports, 7, kWait);
        QCOMPARE(r.panel->ChallengesSent(), 7);
        QCOMPARE(questions, 1);
        // The file holds the document as it was: model 36, its notes, its
        // image (but for the Panel ID and PC ID the connection put on the
        // installer page).
        const auto after = SavedFile(path);
        QVERIFY(after);
        QCOMPARE(after->modelCode, uint8_t(36));
        QCOMPARE(after->notes, std::string("depois"));
        auto image = after->image;
        std::copy_n(before->image.begin() + ee_panel_id.address, 4, image.begin() + ee_panel_id.address);
        QVERIFY(image == before->image);
        QTRY_VERIFY_WITH_TIMEOUT(shown.contains(QString::fromStdString(LoadResString(5186))), kWait);
        QVERIFY(shown.contains(QString::fromStdString(LoadResString(9))));
        // The pages follow the panel.
        QCOMPARE(r.app->Context().g_PanelModel.Code(), uint8_t(40));
        QVERIFY(!r.frame->CheckModelChange());
        QVERIFY(!doc.IsModified());
    }
};

QTEST_MAIN(OnlineSessionTest)
#include "online_session_test.moc"
