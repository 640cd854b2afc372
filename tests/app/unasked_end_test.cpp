// An end the user did not ask for says why, once: the module's own end of
// its session, whatever runs over its link, and a read of the panel cut
// short by anything but the user (what was read may be incomplete). A read
// the user cancels or stops ends without a word. A panel session over a
// link that goes down ends at once, also while the panel sends nothing.
#include <QPushButton>
#include <QtTest/QtTest>

#include "PeerProgram.h"
#include "app/CProgressDlg.h"
#include "pages/CPageLog.h"
#include "pages/CUpdateDlg.h"
#include "peer/UpdateServer.h"
#include "platform/StringTable.h"

using namespace corvane;
using shelltest::OfflineFault;
using shelltest::ClickButton;
using shelltest::PeerProgram;
using namespace std::chrono_literals;

namespace {

constexpr int kWait = shelltest::kPeerWaitMs;
constexpr int kSlow = shelltest::kSanitizerSlowdown;

// Texts.
constexpr uint32_t kPanelSilent = 6, kPressStopAgain = 24, kModuleRestarts = 69, kWriteCut = 5914,
                   kReadCut = 5917, kKestrinTimeout = 6104, kModuleEnded = 6109;

QString Text(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

QStringList Texts(std::initializer_list<uint32_t> ids)
{
    QStringList out;
    for (uint32_t id : ids)
        out << Text(id);
    out.sort();
    return out;
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// What runs over the link as it ends.
enum class Work { Idle, Login, ReadInstaller, ReadMaster, ReadEvents, WriteInstaller, ModulePageLink };
// What cuts a read.
enum class Cause { UpdateSucceeds, KeepAliveLost, PanelSilent, UserCancels, UserStops };

int CommandOf(Work w)
{
    switch (w) {
    case Work::ReadInstaller: return ID_READ_INSTALLER;
    case Work::ReadMaster: return ID_READ_MASTER;
    case Work::ReadEvents: return ID_READ_EVENTS;
    case Work::WriteInstaller: return ID_WRITE_INSTALLER;
    default: return 0;
    }
}

// The update server's script: a download that stalls half-way until the
// test has it complete.
std::vector<peer::UpdateStep> StalledDownload()
{
    using Step = peer::UpdateStep;
    return {{Step::NewVersion, 0x02000000}, {Step::DownloadStart}, {Step::Progress, 50}, {Step::Stall}};
}


// An update started from the module page and left running with its dialog
// closed, its download stalled.
void StartStalledUpdate(PeerProgram& p, peer::UpdateServer& server)
{
    QVERIFY(server.Start());
    p.ctx().connection.g_UpdateServer = "127.0.0.1";
    p.ctx().connection.g_UpdatePort = server.Port();
    p.ctx().timeouts.updateReport = std::chrono::seconds(60);
    p.ClickPage(PAGE_KESTRIN);
    QTRY_VERIFY_WITH_TIMEOUT(p.Button(ID_FIRMWARE_UPDATE)->isEnabled(), kWait);
    QCOMPARE(shelltest::StartUpdateFromItsDialog(p), QString());
    QVERIFY(p.ctx().firmwareUpdate.Running());
}

// The messages shown are `expected`, in any order, each once. Called once
// the end is over: nothing it says is still on its way.
void ExpectShown(PeerProgram& p, const QStringList& expected)
{
    const QString want = expected.join(" | ");
    QTRY_COMPARE_WITH_TIMEOUT(Sorted(p.sandbox.messages).join(" | "), want, kWait);
    QTest::qWait(50);
    QCOMPARE(Sorted(p.sandbox.messages).join(" | "), want);
}

} // namespace

class UnaskedEndTest : public QObject {
    Q_OBJECT
private slots:
    // The module ends its session: the window says so once, with a cut
    // transfer's own message; it never asks for a second Stop.
    void moduleEndSaysSo_data()
    {
        QTest::addColumn<int>("work");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("online idle") << int(Work::Idle) << Texts({kModuleEnded});
        QTest::newRow("logging in") << int(Work::Login) << Texts({kModuleEnded});
        QTest::newRow("installer read") << int(Work::ReadInstaller) << Texts({kModuleEnded, kReadCut});
        QTest::newRow("master read") << int(Work::ReadMaster) << Texts({kModuleEnded, kReadCut});
        QTest::newRow("event log read") << int(Work::ReadEvents) << Texts({kModuleEnded, kReadCut});
        QTest::newRow("installer write") << int(Work::WriteInstaller) << Texts({kModuleEnded, kWriteCut});
        QTest::newRow("module page's link alone") << int(Work::ModulePageLink) << Texts({kModuleEnded});
    }
    void moduleEndSaysSo()
    {
        QFETCH(int, work);
        QFETCH(QStringList, shown);
        const Work w = static_cast<Work>(work);
        PeerProgram p;
        QVERIFY(p.ok);
        std::vector<peer::SimulatedPanel::LoggedEvent> events(40, {0x11, 1});
        p.panel->SetEventLog(events, events.size());
        switch (w) {
        case Work::Idle: QVERIFY(p.GoOnline()); break;
        case Work::Login:
            p.HoldAtOperationFrame(1); // the login request
            p.Give(ID_CONNECT);
            QVERIFY(p.WaitHeld());
            break;
        case Work::ModulePageLink: QVERIFY(p.OpenModuleLink()); break;
        default:
            if (w == Work::WriteInstaller)
                p.OpenProgrammingFile();
            QVERIFY(p.GoOnline());
            p.HoldAtOperationFrame(3);
            p.Give(CommandOf(w));
            QVERIFY(p.WaitHeld());
            break;
        }
        p.sandbox.messages.clear();
        p.module.EndSession();
        p.Release();
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        ExpectShown(p, shown);
    }

    // A read cut short by anything but the user says so once, beside the
    // message of what cut it; one the user cancels or stops says nothing of
    // itself. (The module's end of a read is in moduleEndSaysSo.)
    void readCutSaysSo_data()
    {
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QStringList>("shown");
        const std::pair<Work, const char*> reads[] = {
            {Work::ReadInstaller, "installer read"}, {Work::ReadMaster, "master read"}, {Work::ReadEvents, "event log read"}};
        struct Row {
            Cause cause;
            const char* name;
            QStringList shown;
        };
        const Row rows[] = {
            {Cause::UpdateSucceeds, "an update's success", Texts({kModuleRestarts, kReadCut})},
            {Cause::KeepAliveLost, "the keep-alive's loss", Texts({kKestrinTimeout, kReadCut})},
            {Cause::PanelSilent, "the panel's silence", Texts({kPanelSilent, kReadCut, kPressStopAgain})},
            {Cause::UserCancels, "the user's cancel", {}},
            {Cause::UserStops, "the user's Stop", Texts({kPressStopAgain})},
        };
        for (const auto& [read, readName] : reads)
            for (const Row& row : rows)
                QTest::newRow(qPrintable(QString("%1 cut by %2").arg(readName, row.name)))
                    << int(read) << int(row.cause) << row.shown;
    }
    void readCutSaysSo()
    {
        QFETCH(int, read);
        QFETCH(int, cause);
        QFETCH(QStringList, shown);
        const int command = CommandOf(static_cast<Work>(read));
        const Cause c = static_cast<Cause>(cause);
        PeerProgram p;
        QVERIFY(p.ok);
        std::vector<peer::SimulatedPanel::LoggedEvent> events(40, {0x11, 1});
        p.panel->SetEventLog(events, events.size());
        if (c == Cause::PanelSilent)
            p.ctx().timeouts.panelSilence = std::chrono::milliseconds(1500 * kSlow);
        peer::UpdateServer server(StalledDownload());
        QVERIFY(p.GoOnline());
        if (c == Cause::UpdateSucceeds) {
            StartStalledUpdate(p, server);
            if (QTest::currentTestFailed())
                return;
        }
        p.HoldAtOperationFrame(3);
        p.Give(command);
        QVERIFY(p.WaitHeld());
        p.sandbox.messages.clear();

        switch (c) {
        case Cause::UpdateSucceeds: QVERIFY(server.SendStep({peer::UpdateStep::Completed})); break;
        case Cause::KeepAliveLost:
            p.module.Behaviour().answerKeepAlive = false;
            QTRY_VERIFY_WITH_TIMEOUT(p.sandbox.messages.contains(Text(kKestrinTimeout)), kWait);
            break;
        case Cause::PanelSilent: p.panel->silent = true; break;
        case Cause::UserCancels:
            if (command == ID_READ_EVENTS) {
                ClickButton(p.sheet()->m_pageLog, CPageLog::IDC_STOP);
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(p.frame->OpenProgressDialog(), kWait);
                ClickButton(p.frame->OpenProgressDialog(), CProgressDlg::IDC_CANCEL);
            }
            break;
        case Cause::UserStops: p.Click(ID_ABORT); break;
        }
        p.Release();
        if (c == Cause::UserCancels) {
            // The session goes on, idle.
            QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(command)->isEnabled() && !p.frame->OpenProgressDialog(), kWait);
            QVERIFY(p.ctx().g_Online.load());
        } else if (c == Cause::UserStops || c == Cause::PanelSilent) {
            // The session ends; the module link stays.
            QTRY_VERIFY_WITH_TIMEOUT(!p.ctx().sessionWorker.Running() && p.frame->Action(ID_ABORT)->isEnabled(), kWait);
            QCOMPARE(p.frame->ModuleStatusText(), QStringLiteral("Conectado"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        }
        ExpectShown(p, shown);
    }

    // A panel session over a link that goes down ends at once, also while
    // the panel sends nothing that would wake it: it never waits for the
    // panel's silence to say that the panel no longer answers.
    void sessionEndsAtOnceOverALinkGoneDown_data()
    {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("an update's success, online idle") << int(Cause::UpdateSucceeds) << Texts({kModuleRestarts});
        QTest::newRow("the keep-alive's loss, logging in") << int(Cause::KeepAliveLost) << Texts({kKestrinTimeout});
    }
    void sessionEndsAtOnceOverALinkGoneDown()
    {
        QFETCH(int, cause);
        QFETCH(QStringList, shown);
        const Cause c = static_cast<Cause>(cause);
        PeerProgram p;
        QVERIFY(p.ok);
        peer::UpdateServer server(StalledDownload());
        if (c == Cause::UpdateSucceeds) {
            QVERIFY(p.GoOnline());
            StartStalledUpdate(p, server);
            if (QTest::currentTestFailed())
                return;
            p.panel->silent = true;
            // The session waits for the panel's answer to its last reply.
            const int frames = p.panel->FramesWhileSilent();
            QTRY_VERIFY_WITH_TIMEOUT(p.panel->FramesWhileSilent() > frames, kWait);
            p.sandbox.messages.clear();
            QVERIFY(server.SendStep({peer::UpdateStep::Completed}));
        } else {
            p.HoldAtOperationFrame(1); // the login request, never answered
            p.Give(ID_CONNECT);
            QVERIFY(p.WaitHeld());
            p.panel->silent = true;
            p.module.Behaviour().answerKeepAlive = false;
            p.sandbox.messages.clear();
            p.Release();
        }
        QTRY_VERIFY_WITH_TIMEOUT(p.ctx().kestrin.g_KestrinLinkUp.load() == 0, kWait);
        QElapsedTimer down;
        down.start();
        QTRY_VERIFY_WITH_TIMEOUT(!p.ctx().sessionWorker.Running(), kWait);
        QVERIFY2(down.elapsed() < 2000 * kSlow, qPrintable(QString("ended %1 ms after the link").arg(down.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        ExpectShown(p, shown);
    }
};

QTEST_MAIN(UnaskedEndTest)
#include "unasked_end_test.moc"
