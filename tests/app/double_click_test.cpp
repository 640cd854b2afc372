// A double click gives one command: each command that starts work on a
// thread, clicked twice in a row on the real window, reaches the simulated
// module or panel on 127.0.0.1 exactly once.
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest/QtTest>

#include "PeerProgram.h"
#include "document/AddressMap.h"
#include "widgets/CListZones.h"
#include "pages/CPageKestrin.h"
#include "pages/CPageOnline.h"
#include "pages/CUpdateDlg.h"
#include "peer/PeerWire.h"

using namespace corvane;
using shelltest::kPeerWaitMs;
using shelltest::PeerProgram;
namespace wire = corvane::peer::wire;
using namespace std::chrono_literals;

namespace {

// A second request would follow the first at once; this long is plenty to see it.
constexpr int kSettleMs = 300;

// The module holds every answer back meanwhile, so the first click's work
// is still under way when the second click comes, as with a real module.
void DoubleClick(PeerProgram& p, QWidget* w)
{
    QVERIFY(w);
    p.module.Faults().delayMs = 300;
    QTest::mouseClick(w, Qt::LeftButton);
    QTest::mouseClick(w, Qt::LeftButton);
    p.module.Faults().delayMs = 0;
}

size_t Sent(PeerProgram& p, uint8_t command) { return p.module.ReceivedCommands(command).size(); }

bool Idle(PeerProgram& p, int command)
{
    return QTest::qWaitFor(
        [&] { return p.frame->Action(command)->isEnabled() && !p.frame->OpenProgressDialog(); }, kPeerWaitMs);
}

// How often the operation's first frame reached the panel since `from`.
int OpeningFrames(PeerProgram& p, size_t from, const peer::Bytes& first)
{
    const auto frames = p.OperationFrames();
    int n = 0;
    for (size_t i = from; i < frames.size(); ++i)
        n += frames[i] == first ? 1 : 0;
    return n;
}

} // namespace

class DoubleClickTest : public QObject {
    Q_OBJECT
private slots:
    void moduleCommands_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* row : {"module connect", "module CallMe", "PGM", "module settings read",
                                "module settings write", "firmware update"})
            QTest::newRow(row) << QString::fromLatin1(row);
    }
    void moduleCommands()
    {
        QFETCH(QString, command);
        PeerProgram p;
        QVERIFY(p.ok);
        const bool opening = command == "module connect" || command == "module CallMe";
        if (opening) {
            p.ClickPage(PAGE_KESTRIN);
            // A second dialog, were it opened, is answered too: the second click's command would go out.
            p.AnswerConnect();
            p.AnswerConnect();
            DoubleClick(p, p.Button(command == "module connect" ? ID_CONNECT_KESTRIN : ID_CALLME_KESTRIN));
            QTRY_COMPARE_WITH_TIMEOUT(p.frame->ModuleStatusText(), QStringLiteral("Conectado"), kPeerWaitMs);
            QTest::qWait(kSettleMs);
            QCOMPARE(p.answers.Answered(), 1);
            if (command == "module connect")
                QCOMPARE(Sent(p, wire::kConnect), 1u);
            else
                QCOMPARE(p.callback.Requests(), 1u);
            QCOMPARE(p.frame->ModuleStatusText(), QStringLiteral("Conectado"));
            return;
        }
        QVERIFY(p.OpenModuleLink());
        CPageKestrin* page = p.sheet()->m_pageKestrin;
        // The opening's connect request shares its command byte with the settings write.
        const size_t connects = Sent(p, wire::kConnect);
        if (command == "PGM") {
            auto* state = GetDlgItemAs<QCheckBox>(page, CPageKestrin::IDC_PGM_STATE);
            const bool before = state->isChecked();
            DoubleClick(p, GetDlgItem(page, CPageKestrin::IDC_PGM_BUTTON));
            QTRY_COMPARE_WITH_TIMEOUT(state->isChecked(), !before, kPeerWaitMs);
            QTest::qWait(kSettleMs);
            QCOMPARE(Sent(p, wire::kPgm), 1u);
            QCOMPARE(state->isChecked(), !before); // not switched back by a second command
            QTRY_VERIFY(GetDlgItem(page, CPageKestrin::IDC_PGM_BUTTON)->isEnabled());
        } else if (command == "module settings read") {
            DoubleClick(p, p.Button(ID_READ_KESTRIN));
            QTRY_VERIFY_WITH_TIMEOUT(p.sandbox.messages.contains(QStringLiteral("Download completo!")), kPeerWaitMs);
            QTest::qWait(kSettleMs);
            QCOMPARE(Sent(p, wire::kReadSettings), 1u);
            QCOMPARE(p.sandbox.messages.count(QStringLiteral("Download completo!")), 1);
        } else if (command == "module settings write") {
            auto* port = GetDlgItemAs<QLineEdit>(page, CPageKestrin::IDC_SERVER1_PORT);
            port->setFocus();
            port->selectAll();
            QTest::keyClicks(port, "50999");
            DoubleClick(p, p.Button(ID_WRITE_KESTRIN));
            QTRY_VERIFY_WITH_TIMEOUT(p.sandbox.messages.contains(QStringLiteral("Upload completo!")), kPeerWaitMs);
            QTest::qWait(kSettleMs);
            QCOMPARE(Sent(p, wire::kWriteSettings) - connects, 1u);
            QCOMPARE(p.sandbox.messages.count(QStringLiteral("Upload completo!")), 1);
        } else if (command == "firmware update") {
            // The dialog's Start, twice; the dialog closes once the update has ended.
            p.answers.Add([&p](QWidget* dialog) {
                auto* start = GetDlgItemAs<QPushButton>(dialog, CUpdateDlg::IDC_START);
                DoubleClick(p, start);
                QTRY_VERIFY_WITH_TIMEOUT(!p.ctx().firmwareUpdate.Running() && start->isEnabled(), kPeerWaitMs);
                QTest::mouseClick(GetDlgItemAs<QPushButton>(dialog, CUpdateDlg::IDC_CLOSE), Qt::LeftButton);
            });
            const int answered = p.answers.Answered();
            p.Click(ID_FIRMWARE_UPDATE);
            QCOMPARE(p.answers.Answered(), answered + 1);
            QCOMPARE(Sent(p, wire::kFirmwareUpdate), 1u);
        }
        QVERIFY(p.module.Violations().empty());
    }

    void panelCommands_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* row : {"panel connect", "panel CallMe", "wait for the call"})
            QTest::newRow(row) << QString::fromLatin1(row);
    }
    void panelCommands()
    {
        QFETCH(QString, command);
        PeerProgram p;
        QVERIFY(p.ok);
        p.ClickPage(PAGE_ONLINE);
        if (command == "wait for the call") {
            DoubleClick(p, p.Button(ID_WAIT_CALLBACK));
            QTRY_VERIFY_WITH_TIMEOUT(p.ctx().kestrin.g_WaitingForCall.load() != 0, kPeerWaitMs);
            p.module.CallProgram(p.ctx().g_Socket.LocalPort());
        } else {
            p.AnswerConnect();
            p.AnswerConnect();
            DoubleClick(p, p.Button(command == "panel connect" ? ID_CONNECT : ID_CALLME));
        }
        QTRY_COMPARE_WITH_TIMEOUT(p.frame->PanelStatusText(), QStringLiteral("Conectado"), kPeerWaitMs);
        QTest::qWait(kSettleMs);
        if (command == "panel connect")
            QCOMPARE(Sent(p, wire::kConnect), 1u);
        else if (command == "panel CallMe")
            QCOMPARE(p.callback.Requests(), 1u);
        QCOMPARE(Sent(p, wire::kPassword), 1u);
        QCOMPARE(p.panel->ChallengesSent(), 1); // one login
        QVERIFY(p.module.Violations().empty());
    }

    // Each operation once by a single click, then by a double click: the
    // double click reaches the panel as often as the single one did.
    void panelOperations_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("enabledBy"); // a read that enables a write
        QTest::newRow("read installer") << int(PAGE_INSTALLER) << int(ID_READ_INSTALLER) << 0;
        QTest::newRow("write installer") << int(PAGE_INSTALLER) << int(ID_WRITE_INSTALLER) << int(ID_READ_INSTALLER);
        QTest::newRow("read master") << int(PAGE_MASTER) << int(ID_READ_MASTER) << 0;
        QTest::newRow("write master") << int(PAGE_MASTER) << int(ID_WRITE_MASTER) << int(ID_READ_MASTER);
        QTest::newRow("events") << int(PAGE_EVENTS) << int(ID_READ_EVENTS) << 0;
    }
    void panelOperations()
    {
        QFETCH(int, page);
        QFETCH(int, command);
        QFETCH(int, enabledBy);
        PeerProgram p;
        QVERIFY(p.ok);
        QVERIFY(p.GoOnline());
        p.ClickPage(page);
        if (enabledBy) {
            p.Click(enabledBy);
            QVERIFY(Idle(p, command));
        }
        size_t from = p.OperationFrames().size();
        p.Click(command);
        QVERIFY(Idle(p, command));
        const auto single = p.OperationFrames();
        QVERIFY(single.size() > from);
        const peer::Bytes first = single[from];
        const int once = OpeningFrames(p, from, first);

        from = single.size();
        DoubleClick(p, p.Button(command));
        QVERIFY(Idle(p, command));
        QTest::qWait(kSettleMs);
        QVERIFY(Idle(p, command));
        QCOMPARE(OpeningFrames(p, from, first), once);
    }

    // The frame each button's command writes, or none for the clock (its
    // several frames are counted by the panel as one setting).
    void onlineCommands_data()
    {
        const auto ram = [](size_t position) { return RamLocationTable[position]; };
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("zone"); // the zone row selected first, or -1
        QTest::addColumn<peer::Bytes>("frame");
        QTest::newRow("clock") << int(CPageOnline::IDC_SYNC_TIME) << -1 << peer::Bytes{};
        QTest::newRow("arm") << int(CPageOnline::IDC_ARM_A) << -1 << peer::Bytes{0xE6, 0x58, ram(10), 0xCC};
        QTest::newRow("chime") << int(CPageOnline::IDC_CHIME_BUTTON) << -1
                               << peer::Bytes{0xE6, 0x02, ram(17), 0x10, 0x10};
        QTest::newRow("bypass") << int(CPageOnline::IDC_BYPASS) << 0 << peer::Bytes{0xE5, 0x04, ram(35)};
    }
    void onlineCommands()
    {
        QFETCH(int, button);
        QFETCH(int, zone);
        QFETCH(peer::Bytes, frame);
        PeerProgram p;
        QVERIFY(p.ok);
        QVERIFY(p.GoOnline());
        CPageOnline* page = p.sheet()->m_pageOnline;
        if (zone >= 0) {
            CListZones* zones = page->m_listZones;
            const QRect cell = zones->visualRect(zones->model()->index(zone, 0));
            QTest::mouseClick(zones->viewport(), Qt::LeftButton, {}, cell.center());
        }
        QWidget* w = GetDlgItem(page, button);
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(w->isEnabled(), kPeerWaitMs);
        DoubleClick(p, w);
        auto taken = [&] {
            if (frame.empty())
                return p.panel->ClocksTaken();
            int n = 0;
            for (const peer::Bytes& f : p.panel->Accepted())
                n += f.size() >= frame.size() && std::equal(frame.begin(), frame.end(), f.begin());
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(taken(), 1, kPeerWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(w->isEnabled(), kPeerWaitMs); // the next status frame came
        QTest::qWait(kSettleMs);
        QCOMPARE(taken(), 1);
    }
};

QTEST_MAIN(DoubleClickTest)
#include "double_click_test.moc"
