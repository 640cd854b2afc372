// Stop as a user presses it: at every moment of a panel session (the
// session opening the module link, the panel login, half-way through a
// transfer, online and idle), from the main toolbar on the transfer's page
// and from the module page, against a module that goes on relaying panel
// frames after its session ended and one that does not. Also the module
// page's own openings, the reconnect guard and the close refusal.
#include <atomic>
#include <chrono>
#include <functional>

#include <QtTest/QtTest>

#include "PeerProgram.h"
#include "ShellTestSupport.h"
#include "link/module/ConnectMode.h"
#include "pages/CPageInst.h"
#include "pages/CPageMaster.h"
#include "peer/PeerWire.h"
#include "platform/StringTable.h"

using namespace corvane;
using shelltest::PeerProgram;

namespace {

constexpr int kWait = shelltest::kPeerWaitMs;
// How soon the window is offline after Stop: before the session is online,
// and from the module page (the panel session and then the module's).
// Sanitizer builds run several times slower.
#ifdef __SANITIZE_ADDRESS__
constexpr int kSlow = 4;
#else
constexpr int kSlow = 1;
#endif
constexpr int kOfflineBeforeOnlineMs = 1000 * kSlow;
constexpr int kOfflineFromModulePageMs = 2000 * kSlow;

QString Text(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

enum class Moment { Opening, Login, Operation, Idle };
enum class Where { Toolbar, ModulePage };

int PageOf(int command)
{
    switch (command) {
    case ID_READ_INSTALLER:
    case ID_WRITE_INSTALLER: return PAGE_INSTALLER;
    case ID_READ_MASTER:
    case ID_WRITE_MASTER: return PAGE_MASTER;
    case ID_READ_EVENTS: return PAGE_EVENTS;
    default: return PAGE_ONLINE;
    }
}

bool IsWrite(int command) { return command == ID_WRITE_INSTALLER || command == ID_WRITE_MASTER; }

bool IsEndingFrame(const peer::Bytes& f) { return f.size() >= 4 && f[0] == 0xE5 && f[1] == 0xB8 && f[3] == 0x03; }

// The window as it is with no link at all: both panes "Disconectado", the
// connect commands, New and Open usable, Stop not, the pages take edits
// and the window may close.
QString OfflineFault(PeerProgram& p)
{
    CMainFrame* f = p.frame;
    if (f->PanelStatusText() != QStringLiteral("Disconectado"))
        return "panel pane " + f->PanelStatusText();
    if (f->ModuleStatusText() != QStringLiteral("Disconectado"))
        return "module pane " + f->ModuleStatusText();
    for (int id : {int(ID_CONNECT), int(ID_CALLME), int(ID_WAIT_CALLBACK), int(ID_CONNECT_KESTRIN),
                   int(ID_CALLME_KESTRIN), int(ID_FILE_NEW), int(ID_FILE_OPEN)})
        if (!f->Action(id)->isEnabled())
            return QString("command %1 off").arg(id);
    if (f->Action(ID_ABORT)->isEnabled())
        return "Stop on";
    if (!p.sheet()->m_pageInst->isEnabled() || !p.sheet()->m_pageMaster->isEnabled())
        return "pages take no edit";
    if (!f->CanClose())
        return "the window may not close";
    return {};
}

// Starts `command` as a user does from the page it belongs to.
void Give(PeerProgram& p, int command)
{
    p.ClickPage(PageOf(command));
    if (command == ID_CONNECT)
        p.AnswerConnect();
    QTRY_VERIFY_WITH_TIMEOUT(p.Button(command) && p.Button(command)->isEnabled(), kWait);
    p.Click(command);
}

// A programming opened from a file can be written with no session yet.
void OpenProgrammingFile(PeerProgram& p)
{
    const QString path = p.sandbox.Path("site.rps");
    QVERIFY(p.app->DoSave(path));
    QVERIFY(p.app->OpenDocumentFile(path));
}

// Forwards the session's posts to the window, but holds the worker at the
// first toolbar refresh it posts once `armed` holds (the last post of a
// session's end) until Release.
class HoldingTarget : public MessageTarget {
public:
    void Forward(MessageTarget* window, std::function<bool()> armed)
    {
        m_window = window;
        m_armed = std::move(armed);
    }
    void Post(uint32_t message, uint64_t wParam, int64_t lParam) override
    {
        if (message == WM_REFRESH_TOOLBAR && m_armed() && !m_done.exchange(true))
            gate.Hold();
        m_window->Post(message, wParam, lParam);
    }
    shelltest::Gate gate;

private:
    MessageTarget* m_window = nullptr;
    std::function<bool()> m_armed;
    std::atomic<bool> m_done{false};
};

} // namespace

class StopTest : public QObject {
    Q_OBJECT

private slots:
    void stopEndsWhatItStops_data()
    {
        QTest::addColumn<int>("moment");
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("relayAfterEnd");
        struct Case {
            const char* name;
            Moment moment;
            std::initializer_list<int> commands;
        };
        const Case cases[] = {
            {"opening", Moment::Opening, {ID_CONNECT}},
            {"login", Moment::Login, {ID_CONNECT, ID_WRITE_INSTALLER, ID_WRITE_MASTER}},
            {"transfer", Moment::Operation, {ID_READ_INSTALLER, ID_WRITE_INSTALLER, ID_READ_MASTER, ID_READ_EVENTS}},
            {"idle", Moment::Idle, {ID_CONNECT}},
        };
        for (Where where : {Where::Toolbar, Where::ModulePage})
            for (const Case& c : cases)
                for (int command : c.commands)
                    for (bool relay : {true, false}) {
                        if (c.moment == Moment::Idle && where == Where::Toolbar)
                            continue; // the two-stage Stop of an idle session has its own tests
                        const QString name = QString("%1 %2 %3, %4")
                                                 .arg(where == Where::Toolbar ? "toolbar" : "module page")
                                                 .arg(c.name)
                                                 .arg(command)
                                                 .arg(relay ? "relaying module" : "strict module");
                        QTest::newRow(qPrintable(name))
                            << int(c.moment) << int(where) << command << relay;
                    }
    }
    void stopEndsWhatItStops()
    {
        QFETCH(int, moment);
        QFETCH(int, where);
        QFETCH(int, command);
        QFETCH(bool, relayAfterEnd);
        const Moment m = static_cast<Moment>(moment);
        const bool fromModulePage = static_cast<Where>(where) == Where::ModulePage;

        PeerProgram p;
        QVERIFY(p.ok);
        p.module.Behaviour().relayAfterEnd = relayAfterEnd;
        p.ctx().kestrin.g_ConnectMode = CONNECT_DIRECT; // a write offline connects directly
        std::vector<peer::SimulatedPanel::LoggedEvent> events(40, {0x11, 1});
        p.panel->SetEventLog(events, events.size());

        if (IsWrite(command))
            OpenProgrammingFile(p);
        switch (m) {
        case Moment::Opening:
            p.module.Behaviour().callAfterConnect = false; // the session waits for the module's call
            Give(p, command);
            QVERIFY(p.module.WaitCommands(peer::wire::kConnect, 1, std::chrono::milliseconds(kWait)));
            break;
        case Moment::Login:
            p.HoldAtOperationFrame(1); // the login request
            Give(p, command);
            QVERIFY2(p.WaitHeld(), qPrintable(p.sandbox.messages.join('|')));
            break;
        case Moment::Operation:
            QVERIFY(p.GoOnline());
            p.HoldAtOperationFrame(3);
            Give(p, command);
            QVERIFY(p.WaitHeld());
            break;
        case Moment::Idle:
            QVERIFY(p.GoOnline());
            break;
        }
        const bool online = p.ctx().g_Online.load() != 0;
        const size_t framesBefore = p.OperationFrames().size();
        const size_t endsBefore = p.module.ReceivedCommands(peer::wire::kEndSession).size();
        p.sandbox.messages.clear();

        if (fromModulePage)
            p.ClickPage(PAGE_KESTRIN);
        QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_ABORT)->isEnabled(), kWait);
        QElapsedTimer stopped;
        stopped.start();
        p.Click(ID_ABORT);
        p.Release();

        if (!fromModulePage && online) {
            // The panel session ends now (its transfer dropped); the module
            // link stays until a second Stop.
            QTRY_VERIFY_WITH_TIMEOUT(!p.ctx().sessionWorker.Running() && p.frame->Action(ID_ABORT)->isEnabled() &&
                                         p.frame->PanelStatusText() == QStringLiteral("Disconectado"),
                                     kWait);
            QCOMPARE(p.frame->ModuleStatusText(), QStringLiteral("Conectado"));
            QTRY_VERIFY_WITH_TIMEOUT(p.sandbox.messages.contains(Text(24)), kWait);
            stopped.restart();
            p.Click(ID_ABORT);
        }
        const int bound = fromModulePage ? kOfflineFromModulePageMs : kOfflineBeforeOnlineMs;
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        QVERIFY2(stopped.elapsed() <= bound, qPrintable(QString("offline after %1 ms").arg(stopped.elapsed())));

        // What the panel took after the Stop: nothing before the session
        // was online, else its ending frame only (once from the module page).
        const std::vector<peer::Bytes> frames = p.OperationFrames();
        const std::vector<peer::Bytes> after(frames.begin() + static_cast<long>(framesBefore), frames.end());
        if (!online) {
            QCOMPARE(after.size(), size_t{0});
        } else {
            QVERIFY(!after.empty());
            for (const auto& f : after)
                QVERIFY2(IsEndingFrame(f), qPrintable(QByteArray(reinterpret_cast<const char*>(f.data()),
                                                                 static_cast<int>(f.size()))
                                                          .toHex(' ')));
            if (fromModulePage)
                QCOMPARE(after.size(), size_t{1});
        }
        // The module's session ended once (an opening that was cancelled had none).
        const size_t ends = p.module.ReceivedCommands(peer::wire::kEndSession).size() - endsBefore;
        QCOMPARE(ends, size_t{m == Moment::Opening ? 0u : 1u});
        QVERIFY(!p.module.LinkUp());

        // Only what the Stop means is said: a write cut short says so; an
        // operation queued behind the login is dropped without a word.
        QStringList expected;
        if (online && IsWrite(command) && m == Moment::Operation)
            expected << Text(5914);
        if (!fromModulePage && online)
            expected << Text(24);
        for (const QString& text : p.sandbox.messages)
            QVERIFY2(expected.contains(text), qPrintable(text));
        for (const QString& text : expected)
            QVERIFY2(p.sandbox.messages.contains(text), qPrintable(text));
        QVERIFY(p.module.Violations().empty());
    }

    // The module page's openings can be stopped: Stop is on while they run,
    // cancels at once and nothing more goes to the module; closing meanwhile
    // names Stop.
    void modulePageOpeningStops_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("Conectar Kestrin") << int(ID_CONNECT_KESTRIN);
        QTest::newRow("CallMe! Kestrin") << int(ID_CALLME_KESTRIN);
        QTest::newRow("Aguardar Callback") << int(ID_WAIT_CALLBACK);
    }
    void modulePageOpeningStops()
    {
        QFETCH(int, command);
        PeerProgram p;
        QVERIFY(p.ok);
        p.module.Behaviour().callAfterConnect = false;
        p.module.Behaviour().acknowledgeConnect = false; // the opening waits
        p.callback.callModule = false;
        p.ctx().timeouts.requestAck = std::chrono::seconds(60);
        p.ctx().timeouts.callCallme = std::chrono::seconds(60);
        p.ClickPage(PAGE_KESTRIN);
        if (command != ID_WAIT_CALLBACK)
            p.AnswerConnect();
        p.frame->Action(command)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(p.frame->ModuleStatusText(), QStringLiteral("Conectando..."), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_ABORT)->isEnabled(), 1000);

        p.sandbox.messages.clear();
        QVERIFY(!p.frame->close());
        QCOMPARE(p.sandbox.messages, QStringList{Text(86)});

        const size_t sent = p.module.Received().size() + p.callback.Requests();
        QElapsedTimer stopped;
        stopped.start();
        p.Click(ID_ABORT);
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        QVERIFY2(stopped.elapsed() <= kOfflineBeforeOnlineMs, qPrintable(QString::number(stopped.elapsed())));
        QTest::qWait(50);
        QCOMPARE(p.module.Received().size() + p.callback.Requests(), sent);
        QVERIFY(p.frame->close());
    }

    // While the panel session is ending on its own (Stop given, the panel
    // not yet answering the ending frame) Stop is off, and the close
    // message does not ask for it.
    void closeWhileTheSessionEndsDoesNotAskForStop()
    {
        PeerProgram p;
        QVERIFY(p.ok);
        QVERIFY(p.GoOnline());
        p.HoldAtOperationFrame(1); // the ending frame
        p.Click(ID_ABORT);
        QVERIFY(p.WaitHeld());
        QCoreApplication::sendPostedEvents();
        QVERIFY(!p.frame->Action(ID_ABORT)->isEnabled());
        p.sandbox.messages.clear();
        QVERIFY(!p.frame->close());
        QCOMPARE(p.sandbox.messages, QStringList{Text(7303)});
        p.Release();
        // Once ended, Stop is back for the module link, and closing names it.
        QTRY_VERIFY_WITH_TIMEOUT(!p.ctx().sessionWorker.Running() && p.frame->Action(ID_ABORT)->isEnabled(), kWait);
        p.sandbox.messages.clear();
        QVERIFY(!p.frame->close());
        QCOMPARE(p.sandbox.messages, QStringList{Text(86)});
    }

    // The guard of a session ended by the module page's Stop gives nothing
    // back under the next work: a wait for the panel's call (panel pages)
    // or the module page's wait.
    void guardLeavesTheNextWorkAlone_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("wait from the online page") << int(PAGE_ONLINE);
        QTest::newRow("wait from the module page") << int(PAGE_KESTRIN);
    }
    void guardLeavesTheNextWorkAlone()
    {
        QFETCH(int, page);
        PeerProgram p;
        QVERIFY(p.ok);
        p.ctx().timeouts.reconnectGuard = std::chrono::milliseconds(300);
        p.ctx().timeouts.callWaitOnly = std::chrono::seconds(60);
        QVERIFY(p.GoOnline());
        p.ClickPage(PAGE_KESTRIN);
        p.Click(ID_ABORT);
        QTRY_COMPARE_WITH_TIMEOUT(p.frame->ModuleStatusText(), QStringLiteral("Disconectado"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_WAIT_CALLBACK)->isEnabled(), kWait);
        QVERIFY(p.ctx().g_GuardThread.Pending());

        p.ClickPage(page);
        p.Click(ID_WAIT_CALLBACK);
        QTRY_VERIFY_WITH_TIMEOUT(p.ctx().kestrin.g_WaitingForCall.load() != 0, kWait);
        QTest::qWait(600); // past the guard
        QCoreApplication::sendPostedEvents();
        QVERIFY(!p.frame->Action(ID_CONNECT)->isEnabled());
        QVERIFY(!p.frame->Action(ID_CALLME)->isEnabled());
        QVERIFY(p.frame->Action(ID_ABORT)->isEnabled());

        // A connect that comes all the same changes nothing and opens nothing.
        std::vector<bool> before;
        for (CommandId id : CommandEnables::kCommands)
            before.push_back(p.frame->Action(id)->isEnabled());
        const int dialogs = p.answers.Answered();
        p.app->Document().OnConnect();
        p.app->Document().OnCallMe();
        QCoreApplication::sendPostedEvents();
        std::vector<bool> after;
        for (CommandId id : CommandEnables::kCommands)
            after.push_back(p.frame->Action(id)->isEnabled());
        QCOMPARE(after, before);
        QCOMPARE(p.answers.Answered(), dialogs); // no connection dialog
        QVERIFY(p.module.ReceivedCommands(peer::wire::kConnect).size() == 1u); // the first session's only

        // The wait still ends with Stop.
        p.Click(ID_ABORT);
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
    }

    // A transfer clicked while the session is ending is refused with its
    // message and leaves every command as the end sets it.
    void transferClickedWhileTheSessionEnds()
    {
        PeerProgram p;
        QVERIFY(p.ok);
        QVERIFY(p.GoOnline());
        p.ClickPage(PAGE_INSTALLER);
        p.HoldAtOperationFrame(1); // the ending frame
        p.Click(ID_ABORT);
        QVERIFY(p.WaitHeld());
        QCoreApplication::sendPostedEvents();
        QVERIFY(p.frame->Action(ID_READ_INSTALLER)->isEnabled());
        p.sandbox.messages.clear();
        const size_t framesBefore = p.OperationFrames().size();
        p.Click(ID_READ_INSTALLER);
        p.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!p.ctx().sessionWorker.Running() && p.frame->Action(ID_ABORT)->isEnabled(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(p.sandbox.messages.contains(Text(5916)), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_CONNECT)->isEnabled(), kWait);
        QVERIFY(p.frame->Action(ID_FILE_PRINT)->isEnabled());
        QVERIFY(p.frame->Action(ID_READ_KESTRIN)->isEnabled());
        QVERIFY(p.frame->Action(ID_FILE_NEW)->isEnabled());
        // The transfer never reached the panel: only the ending went on.
        const std::vector<peer::Bytes> frames = p.OperationFrames();
        for (size_t i = framesBefore; i < frames.size(); ++i)
            QVERIFY(IsEndingFrame(frames[i]));
    }

    // A click that comes just after the session has set its last enables
    // (its thread not yet ended) cannot leave the commands off: it is
    // refused and changes nothing.
    void clickAsTheSessionEndsLeavesTheEnd()
    {
        HoldingTarget hold; // outlives the program and its worker
        PeerProgram p;
        auto release = qScopeGuard([&hold] { hold.gate.Release(); });
        QVERIFY(p.ok);
        QVERIFY(p.GoOnline());
        CUploadDoc& doc = p.app->Document();
        hold.Forward(&p.ctx().mainFrame, [&doc] { return !doc.m_data.OperationsOpen(); });
        doc.m_data.m_pMainWnd = &hold;
        p.Click(ID_ABORT);
        QVERIFY(hold.gate.WaitHeld());
        QVERIFY(doc.m_data.m_workerRunning.load());
        doc.OnReadInstaller(); // the click, given before the window showed the end
        hold.gate.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!p.ctx().sessionWorker.Running(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_CONNECT)->isEnabled(), kWait); // the guard's
        for (int id : {int(ID_ABORT), int(ID_READ_KESTRIN), int(ID_WRITE_KESTRIN), int(ID_FILE_PRINT),
                       int(ID_FILE_PRINT_PREVIEW), int(ID_FILE_NEW), int(ID_FILE_OPEN)})
            QVERIFY2(p.frame->Action(id)->isEnabled(), qPrintable(QString::number(id)));
        QVERIFY(p.sheet()->m_pageInst->isEnabled());
    }
};

QTEST_MAIN(StopTest)
#include "stop_test.moc"
