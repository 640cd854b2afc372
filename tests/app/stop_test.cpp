// Stop as a user presses it: at every moment of a panel session (the
// session opening the module link, the panel login, half-way through a
// transfer, online and idle), from the main toolbar on the transfer's page
// and from the module page, against a module that goes on relaying panel
// frames after its session ended and one that does not. Also the module
// page's own openings, the connect commands while the link work that Stop
// leaves (a logout, the reconnect guard) or a wait runs, what every logout
// leaves usable while it runs, and the close refusal.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QLineEdit>
#include <QTimer>
#include <QtTest/QtTest>

#include "PeerProgram.h"
#include "ShellTestSupport.h"
#include "link/module/ConnectMode.h"
#include "pages/CPageInst.h"
#include "pages/CPageKestrin.h"
#include "pages/CPageMaster.h"
#include "pages/CUpdateDlg.h"
#include "widgets/WindowMessageTarget.h"
#include "peer/PeerWire.h"
#include "platform/StringTable.h"

using namespace corvane;
using shelltest::OfflineFault;
using shelltest::PeerProgram;

namespace {

constexpr int kWait = shelltest::kPeerWaitMs;
// How soon the window is offline after Stop: before the session is online,
// and from the module page (the panel session and then the module's).
constexpr int kSlow = shelltest::kSanitizerSlowdown;
constexpr int kOfflineBeforeOnlineMs = 1000 * kSlow;
constexpr int kOfflineFromModulePageMs = 2000 * kSlow;

QString Text(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

enum class Moment { Opening, Login, Operation, Idle };
enum class Where { Toolbar, ModulePage };

bool IsWrite(int command) { return command == ID_WRITE_INSTALLER || command == ID_WRITE_MASTER; }

bool IsEndingFrame(const peer::Bytes& f) { return f.size() >= 4 && f[0] == 0xE5 && f[1] == 0xB8 && f[3] == 0x03; }

void Give(PeerProgram& p, int command) { p.Give(command); }
void OpenProgrammingFile(PeerProgram& p) { p.OpenProgrammingFile(); }

// Stands between a thread and the window it posts to, and catches the first
// post that `at` picks. Hold keeps the posting thread there until Release:
// the thread is caught at that moment. Defer lets the thread go on and keeps
// that post and every later one until Release, which hands them on in
// order: the window learns them late.
class PostGate : public MessageTarget {
public:
    enum Mode { Hold, Defer };
    using Picks = std::function<bool(uint32_t message, uint64_t wParam)>;

    ~PostGate()
    {
        for (const Kept& k : m_kept)
            TakePostedBlock(k.message, k.wParam, k.lParam);
    }
    void Forward(MessageTarget* window, Mode mode, Picks at)
    {
        m_window = window;
        m_mode = mode;
        m_at = std::move(at);
    }
    // To a window of the program (the gate must outlive it: the window
    // detaches what posts to it before it goes).
    void ForwardToWindow(QObject* window, Mode mode, Picks at)
    {
        m_owned = std::make_unique<WindowMessageTarget>(window);
        Forward(m_owned.get(), mode, std::move(at));
    }
    void Post(uint32_t message, uint64_t wParam, int64_t lParam) override
    {
        bool hold = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_caught && m_at && m_at(message, wParam)) {
                m_caught = true;
                hold = m_mode == Hold;
                m_deferring = m_mode == Defer;
            }
            if (m_deferring) {
                m_kept.push_back({message, wParam, lParam});
                return;
            }
        }
        if (hold)
            gate.Hold();
        m_window->Post(message, wParam, lParam);
    }
    // The thread is held there, or the post is kept (the window goes on meanwhile).
    bool WaitCaught()
    {
        if (m_mode == Hold)
            return gate.WaitHeld();
        return QTest::qWaitFor(
            [this] {
                std::lock_guard<std::mutex> lock(m_lock);
                return m_caught;
            },
            kWait);
    }
    void Release()
    {
        gate.Release();
        std::lock_guard<std::mutex> lock(m_lock);
        for (const Kept& k : m_kept)
            m_window->Post(k.message, k.wParam, k.lParam);
        m_kept.clear();
        m_deferring = false;
    }

private:
    struct Kept {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
    };
    shelltest::Gate gate;
    MessageTarget* m_window = nullptr;
    std::unique_ptr<WindowMessageTarget> m_owned;
    Mode m_mode = Hold;
    Picks m_at;
    std::mutex m_lock;
    bool m_caught = false;
    bool m_deferring = false;
    std::vector<Kept> m_kept;
};

// The commands that open a link.
constexpr int kConnectCommands[] = {ID_CONNECT, ID_CALLME, ID_WAIT_CALLBACK, ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN};

std::vector<bool> CommandStates(PeerProgram& p)
{
    std::vector<bool> states;
    for (CommandId id : CommandEnables::kCommands)
        states.push_back(p.frame->Action(id)->isEnabled());
    return states;
}

// How a row reaches the link work it looks at.
enum class Way {
    SecondStopAfterTheGuard,   // the logout of a second Stop, Conectar back
    SecondStopAfterSilence,    // ... the session ended by the panel's silence
    ModulePageStopLoggingIn,   // the logout after the module page's Stop during the login
    ModulePageStopOnline,      // ... of an online session
    WaitAsTheLogoutEnds,       // a wait given once the logout has ended, before the window handled its report
    WaitBegunInTheDialog,      // a module-page wait begun while a connect dialog is up
};

// Who starts a logout.
enum class LogoutBy {
    SecondStop,          // the main toolbar's second Stop, the online session ended by the first
    ModulePageStop,      // the module page's Stop of a link opened there
    ModulePageStopOnline, // ... while a panel session is online
    ProgramAfterRefusal, // the program, once the session of a panel of another model has ended (Cancel to saving)
    LateStopOfPageOpening,    // the module page's opening, its Stop come after the module's last answer
    LateStopOfSessionOpening, // ... the opening of a panel session, Stop given on the online page
};

// The module page's commands that talk to the module.
constexpr int kModuleCommands[] = {ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE};

QPushButton* PgmButton(PeerProgram& p, int index)
{
    return GetDlgItemAs<QPushButton>(p.sheet()->m_pageKestrin, CPageKestrin::IDC_PGM_BUTTON + 8 * index);
}

// What a logout under way leaves usable: nothing that connects, stops or
// talks to the module; the module pane says it is disconnecting.
QString LogoutFault(PeerProgram& p)
{
    QCoreApplication::sendPostedEvents();
    for (int id : kConnectCommands)
        if (p.frame->Action(id)->isEnabled())
            return QString("command %1 on").arg(id);
    if (p.frame->Action(ID_ABORT)->isEnabled())
        return "Stop on";
    for (int id : kModuleCommands)
        if (p.frame->Action(id)->isEnabled())
            return QString("module command %1 on").arg(id);
    for (int i = 0; i < 4; ++i)
        if (PgmButton(p, i)->isEnabled())
            return QString("PGM%1 on").arg(i + 1);
    if (p.frame->ModuleStatusText() != QStringLiteral("Desconectando..."))
        return "module pane " + p.frame->ModuleStatusText();
    return {};
}

// Datagrams of the module commands (and the end of session) the module has had.
size_t ModuleCommandsSent(PeerProgram& p)
{
    size_t n = 0;
    for (uint8_t c : {peer::wire::kReadSettings, peer::wire::kWriteSettings, peer::wire::kPgm,
                      peer::wire::kFirmwareUpdate})
        n += p.module.ReceivedCommands(c).size();
    return n;
}

// A changed document of model 36, a panel of model 34: Cancel to saving
// keeps the document, ends the session and logs out. Other messages are
// kept in the sandbox.
void RefusePanelOfAnotherModel(PeerProgram& p)
{
    peer::SimulatedPanel::Identity other = p.panel->GetIdentity();
    other.model = 34;
    other.zones = 12;
    p.panel->SetIdentity(other);
    p.app->Document().SetModifiedFlag(true);
    QStringList& shown = p.sandbox.messages;
    SetMessagePresenter([&shown](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
        if (text.startsWith(QString::fromUtf8("Salvar alterações")))
            return QMessageBox::Cancel;
        shown << text;
        return QMessageBox::Ok;
    });
}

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

    // A connect command is on exactly when a click on it would start
    // something: while a logout, the module page's wait or a panel
    // session's wait runs, each is off, at once and after the reconnect
    // guard's time, whatever order the window learns the last work's end
    // and the click in; Stop is on only where it stops something. A click
    // that comes all the same is refused with the message and starts
    // nothing; once the work has ended they are all back.
    void connectCommandsFollowTheLinkWork_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("detail"); // the page the wait is given on, the command whose dialog is up
        QTest::newRow("logout of a second Stop, Conectar back") << int(Way::SecondStopAfterTheGuard) << 0;
        QTest::newRow("logout of a second Stop, the panel fell silent") << int(Way::SecondStopAfterSilence) << 0;
        QTest::newRow("logout of the module page's Stop during the login") << int(Way::ModulePageStopLoggingIn) << 0;
        QTest::newRow("logout of the module page's Stop online") << int(Way::ModulePageStopOnline) << 0;
        QTest::newRow("module page's wait given as the logout ends")
            << int(Way::WaitAsTheLogoutEnds) << int(PAGE_KESTRIN);
        QTest::newRow("panel session's wait given as the logout ends")
            << int(Way::WaitAsTheLogoutEnds) << int(PAGE_ONLINE);
        const std::pair<int, const char*> dialogs[] = {{ID_CONNECT, "Conectar painel"},
                                                       {ID_CALLME, "CallMe!"},
                                                       {ID_CONNECT_KESTRIN, "Conectar Kestrin"},
                                                       {ID_CALLME_KESTRIN, "CallMe! Kestrin"}};
        for (const auto& [command, name] : dialogs)
            QTest::newRow(qPrintable(QString("module page's wait begun in the dialog of %1").arg(name)))
                << int(Way::WaitBegunInTheDialog) << command;
    }
    void connectCommandsFollowTheLinkWork()
    {
        QFETCH(int, way);
        QFETCH(int, detail);
        const Way w = static_cast<Way>(way);
        PostGate pageGate; // outlives the program
        PeerProgram p;
        auto release = qScopeGuard([&] {
            pageGate.Release();
            p.Release();
        });
        QVERIFY(p.ok);
        ProgramContext& ctx = p.ctx();
        CUploadDoc& doc = p.app->Document();
        ctx.timeouts.reconnectGuard = std::chrono::milliseconds(300);
        ctx.timeouts.moduleReply = std::chrono::seconds(60); // a held logout waits for its answer
        ctx.timeouts.callWaitOnly = std::chrono::minutes(10);
        bool waiting = false; // the work is a wait for the module's call, else a logout

        switch (w) {
        case Way::SecondStopAfterTheGuard:
        case Way::SecondStopAfterSilence:
            if (w == Way::SecondStopAfterSilence)
                ctx.timeouts.panelSilence = std::chrono::seconds(1); // taken when the session starts
            QVERIFY(p.GoOnline());
            if (w == Way::SecondStopAfterSilence)
                p.panel->silent = true;
            else
                p.Click(ID_ABORT);
            QTRY_VERIFY_WITH_TIMEOUT(!ctx.sessionWorker.Running() && p.sandbox.messages.contains(Text(24)), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_CONNECT)->isEnabled(), kWait); // the guard's
            QCOMPARE(p.frame->ModuleStatusText(), QStringLiteral("Conectado"));
            p.HoldAtModuleCommand(peer::wire::kEndSession);
            p.Click(ID_ABORT);
            QVERIFY(p.WaitModuleHeld());
            break;
        case Way::ModulePageStopLoggingIn:
        case Way::ModulePageStopOnline:
            if (w == Way::ModulePageStopOnline) {
                QVERIFY(p.GoOnline());
            } else {
                p.panel->silent = true; // the login waits for the panel
                p.ClickPage(PAGE_ONLINE);
                p.AnswerConnect();
                p.Click(ID_CONNECT);
                QTRY_VERIFY_WITH_TIMEOUT(!p.OperationFrames().empty(), kWait);
            }
            p.ClickPage(PAGE_KESTRIN);
            p.HoldAtModuleCommand(peer::wire::kEndSession);
            p.Click(ID_ABORT);
            QVERIFY(p.WaitModuleHeld());
            break;
        case Way::WaitAsTheLogoutEnds:
            QVERIFY(p.GoOnline());
            p.ClickPage(PAGE_KESTRIN);
            // The module page hears of the logout's end only after the wait was given.
            pageGate.ForwardToWindow(p.sheet()->m_pageKestrin, PostGate::Defer,
                                     [](uint32_t message, uint64_t) { return message == WM_KESTRIN_DISCONNECTED; });
            ctx.modulePage.Attach(&pageGate);
            p.Click(ID_ABORT);
            QVERIFY(pageGate.WaitCaught());
            QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_WAIT_CALLBACK)->isEnabled(), kWait);
            p.ClickPage(detail);
            p.Click(ID_WAIT_CALLBACK);
            QTRY_VERIFY_WITH_TIMEOUT(ctx.kestrin.g_WaitingForCall.load() != 0, kWait);
            pageGate.Release();
            waiting = true;
            break;
        case Way::WaitBegunInTheDialog:
            p.ClickPage(detail == ID_CONNECT || detail == ID_CALLME ? PAGE_ONLINE : PAGE_KESTRIN);
            p.answers.Add([&doc](QWidget* dialog) {
                doc.StartModuleOpening(CONNECT_WAIT_CALLBACK);
                QTest::mouseClick(GetDlgItemAs<QPushButton>(dialog, ConnectionDlg::IDC_CONNECT), Qt::LeftButton);
            });
            p.sandbox.messages.clear();
            p.Click(detail);
            QCOMPARE(p.answers.Answered(), 1);
            // The dialog's Conectar is refused: no panel session beside the wait.
            QVERIFY(!ctx.sessionWorker.Running());
            QTRY_COMPARE_WITH_TIMEOUT(p.sandbox.messages, QStringList{Text(5916)}, kWait);
            QTRY_VERIFY_WITH_TIMEOUT(ctx.kestrin.g_WaitingForCall.load() != 0, kWait);
            QVERIFY(p.module.Received().empty());
            QCOMPARE(p.callback.Requests(), 0u);
            waiting = true;
            break;
        }

        const auto fault = [&]() -> QString {
            QCoreApplication::sendPostedEvents();
            for (int id : kConnectCommands) {
                if (p.frame->Action(id)->isEnabled())
                    return QString("command %1 on").arg(id);
                if (QToolButton* b = p.Button(id); b && b->isEnabled())
                    return QString("button %1 on").arg(id);
            }
            if (p.frame->Action(ID_ABORT)->isEnabled() != waiting)
                return waiting ? "Stop off" : "Stop on";
            const QString pane = waiting ? QStringLiteral("Conectando...") : QStringLiteral("Desconectando...");
            if (p.frame->ModuleStatusText() != pane)
                return "module pane " + p.frame->ModuleStatusText();
            return {};
        };
        QCOMPARE(fault(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!ctx.g_GuardThread.Pending(), kWait);
        QCOMPARE(fault(), QString());

        // A click that comes all the same (before the window has greyed its
        // command) is refused with the message; a dialog, were one opened,
        // would connect.
        const std::vector<bool> before = CommandStates(p);
        const size_t requests = p.module.Received().size();
        const size_t callbacks = p.callback.Requests();
        const bool sessionRuns = ctx.sessionWorker.Running();
        const int dialogs = p.answers.Answered();
        for (int i = 0; i < 4; ++i)
            p.AnswerConnect();
        p.sandbox.messages.clear();
        doc.OnConnect();
        doc.OnCallMe();
        doc.OnWaitCallback();
        doc.OnConnectKestrin();
        doc.OnCallMeKestrin();
        QTRY_COMPARE_WITH_TIMEOUT(p.sandbox.messages, QStringList(5, Text(5916)), kWait);
        QCOMPARE(p.answers.Answered(), dialogs);
        QCOMPARE(p.callback.Requests(), callbacks);
        QCOMPARE(ctx.sessionWorker.Running(), sessionRuns);
        QCOMPARE(CommandStates(p), before);
        QCOMPARE(fault(), QString());
        // Nothing went to the module (the held datagram aside).
        QCOMPARE(p.module.Received().size(), requests);

        // Once the work has ended, every connect command is back.
        if (waiting)
            p.Click(ID_ABORT);
        else
            p.Release();
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        QVERIFY(p.module.Violations().empty());
    }

    // Whoever starts a logout, from then until it ends Stop, the module
    // commands (Download, Upload, Update, the PGM buttons) and the connect
    // commands are greyed, at once and while the module is slow to answer;
    // a click that comes all the same is refused with a message and sends
    // nothing, and the window will not close. The module gets one end of
    // session; an answered logout says nothing, one left unanswered says
    // so. Afterwards the commands of a link that is down act.
    void everyLogoutGreysWhatItWouldCut_data()
    {
        QTest::addColumn<int>("by");
        QTest::addColumn<bool>("answered");
        const std::pair<LogoutBy, const char*> ways[] = {
            {LogoutBy::SecondStop, "second Stop"},
            {LogoutBy::ModulePageStop, "module page's Stop"},
            {LogoutBy::ModulePageStopOnline, "module page's Stop, panel online"},
            {LogoutBy::ProgramAfterRefusal, "the program's own after a refused model"},
            {LogoutBy::LateStopOfPageOpening, "the module page's opening's own after a late Stop"},
            {LogoutBy::LateStopOfSessionOpening, "a panel session's opening's own after a late Stop"},
        };
        for (const auto& [by, name] : ways)
            for (bool answered : {true, false})
                QTest::newRow(qPrintable(QString("%1, %2").arg(name).arg(answered ? "answered" : "no answer")))
                    << int(by) << answered;
    }
    void everyLogoutGreysWhatItWouldCut()
    {
        QFETCH(int, by);
        QFETCH(bool, answered);
        const LogoutBy b = static_cast<LogoutBy>(by);
        PostGate openingGate; // outlives the program
        PeerProgram p;
        auto release = qScopeGuard([&] { openingGate.Release(); });
        QVERIFY(p.ok);
        ProgramContext& ctx = p.ctx();
        CUploadDoc& doc = p.app->Document();
        // Answered: the logout waits as long as the module is held. Not
        // answered: it gives up after this.
        ctx.timeouts.moduleReply = answered ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(2000 * kSlow);
        p.module.Behaviour().answerLogout = answered;
        const size_t endsBefore = p.module.ReceivedCommands(peer::wire::kEndSession).size();

        switch (b) {
        case LogoutBy::SecondStop:
            QVERIFY(p.GoOnline());
            p.Click(ID_ABORT);
            QTRY_VERIFY_WITH_TIMEOUT(!ctx.sessionWorker.Running() && p.frame->Action(ID_ABORT)->isEnabled(), kWait);
            p.HoldAtModuleCommand(peer::wire::kEndSession);
            p.Click(ID_ABORT);
            break;
        case LogoutBy::ModulePageStop:
            QVERIFY(p.OpenModuleLink());
            p.HoldAtModuleCommand(peer::wire::kEndSession);
            p.Click(ID_ABORT);
            break;
        case LogoutBy::ModulePageStopOnline:
            QVERIFY(p.GoOnline());
            p.ClickPage(PAGE_KESTRIN);
            p.HoldAtModuleCommand(peer::wire::kEndSession);
            p.Click(ID_ABORT);
            break;
        case LogoutBy::ProgramAfterRefusal: {
            RefusePanelOfAnotherModel(p);
            p.HoldAtModuleCommand(peer::wire::kEndSession);
            p.ClickPage(PAGE_ONLINE);
            p.AnswerConnect();
            p.Click(ID_CONNECT);
            QTRY_VERIFY_WITH_TIMEOUT(p.frame->ModuleStatusText() == QStringLiteral("Desconectando..."), kWait);
            break;
        }
        case LogoutBy::LateStopOfPageOpening:
        case LogoutBy::LateStopOfSessionOpening: {
            // The opening is held once the module has given its device
            // information (its last answer), before the opening ends: the
            // Stop that comes then is too late to cancel it, and the opening
            // logs out itself as it ends.
            const bool fromPage = b == LogoutBy::LateStopOfPageOpening;
            p.ClickPage(fromPage ? PAGE_KESTRIN : PAGE_ONLINE);
            openingGate.ForwardToWindow(p.sheet()->m_pageKestrin, PostGate::Hold,
                                        [](uint32_t message, uint64_t) { return message == WM_KESTRIN_DEVICE_INFO; });
            ctx.modulePage.Attach(&openingGate);
            p.AnswerConnect();
            p.Click(fromPage ? ID_CONNECT_KESTRIN : ID_CONNECT);
            QVERIFY(openingGate.WaitCaught());
            QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_ABORT)->isEnabled(), kWait);
            p.HoldAtModuleCommand(peer::wire::kEndSession);
            p.Click(ID_ABORT);
            openingGate.Release();
            QVERIFY(p.WaitModuleHeld());
            break;
        }
        }
        // At once, and while the module has not answered.
        QCOMPARE(LogoutFault(p), QString());
        QVERIFY(p.WaitModuleHeld());
        QCOMPARE(LogoutFault(p), QString());
        if (b == LogoutBy::ProgramAfterRefusal)
            QVERIFY(p.sandbox.messages.contains(Text(5188)));

        // Clicks during it: a greyed button takes none; one that comes all
        // the same (given before the window greyed it) is refused and says so.
        p.ClickPage(PAGE_KESTRIN);
        const size_t commandsBefore = ModuleCommandsSent(p);
        const std::vector<bool> before = CommandStates(p);
        bool updateOpened = false; // an update dialog that opens is closed again
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&updateOpened] {
            if (auto* dialog = qobject_cast<CUpdateDlg*>(QApplication::activeModalWidget())) {
                updateOpened = true;
                dialog->reject();
            }
        });
        closer.start(5);
        p.sandbox.messages.clear();
        for (int id : {int(ID_ABORT), int(ID_READ_KESTRIN), int(ID_WRITE_KESTRIN), int(ID_FIRMWARE_UPDATE)})
            QTest::mouseClick(p.Button(id), Qt::LeftButton);
        QTest::mouseClick(PgmButton(p, 0), Qt::LeftButton);
        QCOMPARE(p.sandbox.messages, QStringList());
        doc.OnAbort();
        doc.OnReadKestrin();
        doc.OnWriteKestrin();
        doc.OnFirmwareUpdate();
        p.sheet()->m_pageKestrin->OnPgm1();
        QTRY_COMPARE_WITH_TIMEOUT(p.sandbox.messages, QStringList(5, Text(6106)), kWait);
        closer.stop();
        QVERIFY(!updateOpened);
        QCOMPARE(CommandStates(p), before);
        QCOMPARE(LogoutFault(p), QString());
        // The window waits for the logout, and does not ask for Stop.
        p.sandbox.messages.clear();
        QVERIFY(!p.frame->close());
        QCOMPARE(p.sandbox.messages, QStringList{Text(7303)});

        // The module answers (or not): one end of session, and an error only
        // for the logout left unanswered.
        p.sandbox.messages.clear();
        p.Release();
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        QCOMPARE(p.module.ReceivedCommands(peer::wire::kEndSession).size() - endsBefore, size_t{1});
        QCOMPARE(ModuleCommandsSent(p), commandsBefore);
        QCOMPARE(p.sandbox.messages, answered ? QStringList() : QStringList{Text(58)});
        if (answered)
            QVERIFY(!p.module.LinkUp());
        for (int id : kModuleCommands)
            QVERIFY2(!p.frame->Action(id)->isEnabled(), qPrintable(QString::number(id)));

        // What the state allows acts again: a new link, its Download, its Stop.
        p.module.Behaviour().answerLogout = true;
        p.sandbox.messages.clear();
        QVERIFY(p.OpenModuleLink());
        QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_READ_KESTRIN)->isEnabled(), kWait);
        p.Click(ID_READ_KESTRIN);
        QTRY_COMPARE_WITH_TIMEOUT(p.sandbox.messages, QStringList{Text(6100)}, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_ABORT)->isEnabled(), kWait);
        p.Click(ID_ABORT);
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        QCOMPARE(p.sandbox.messages, QStringList{Text(6100)});
        QVERIFY(p.module.Violations().empty());
    }

    // The update dialog left open across the program's own logout (a panel
    // of another model, the document kept): its Start is greyed while the
    // logout waits for the module's answer and once the link is down; a
    // click that comes all the same is refused with its message, sends
    // nothing and never says that an update started.
    void updateDialogLeftOpenAcrossTheProgramsLogout_data()
    {
        QTest::addColumn<bool>("during");
        QTest::newRow("clicked while the logout waits for its answer") << true;
        QTest::newRow("clicked once the logout has ended") << false;
    }
    void updateDialogLeftOpenAcrossTheProgramsLogout()
    {
        QFETCH(bool, during);
        PeerProgram p;
        QVERIFY(p.ok);
        ProgramContext& ctx = p.ctx();
        ctx.timeouts.moduleReply = std::chrono::seconds(60); // a held logout waits for its answer
        RefusePanelOfAnotherModel(p);
        QStringList& shown = p.sandbox.messages;
        // The login waits while the update dialog is opened over the module page.
        p.HoldAtOperationFrame(1);
        p.ClickPage(PAGE_ONLINE);
        p.AnswerConnect();
        p.Click(ID_CONNECT);
        QVERIFY(p.WaitHeld());
        p.ClickPage(PAGE_KESTRIN);
        QTRY_VERIFY_WITH_TIMEOUT(p.Button(ID_FIRMWARE_UPDATE)->isEnabled(), kWait);

        QString fault = "the dialog did not open";
        QString status;
        QTimer::singleShot(0, [&] {
            if (!QTest::qWaitFor([] { return qobject_cast<CUpdateDlg*>(QApplication::activeModalWidget()); }, kWait))
                return;
            auto* dlg = qobject_cast<CUpdateDlg*>(QApplication::activeModalWidget());
            auto close = qScopeGuard([dlg] { dlg->reject(); });
            QPushButton* start = GetDlgItemAs<QPushButton>(dlg, CUpdateDlg::IDC_START);
            if (!start->isEnabled()) {
                fault = "Start off with the link up";
                return;
            }
            GetDlgItemAs<QLineEdit>(dlg, CUpdateDlg::IDC_SERVER)->setText("127.0.0.1");
            GetDlgItemAs<QLineEdit>(dlg, CUpdateDlg::IDC_PORT)->setText("9");
            // The login goes on: another model, Cancel to saving, the logout
            // (once this window handles the login's report).
            p.Release();
            if (during)
                p.HoldAtModuleCommand(peer::wire::kEndSession);
            const bool ended = during ? p.WaitModuleHeld()
                                      : QTest::qWaitFor([&] { return OfflineFault(p).isEmpty(); }, kWait);
            if (!ended) {
                fault = "no logout";
                return;
            }
            QCoreApplication::sendPostedEvents();
            if (start->isEnabled()) {
                fault = during ? "Start on during the logout" : "Start on with the link down";
                return;
            }
            // A click given before the window greyed it.
            shown.clear();
            start->setEnabled(true);
            QTest::mouseClick(start, Qt::LeftButton);
            const QString refusal = Text(during ? 6106 : 6107);
            if (!QTest::qWaitFor([&] { return shown.contains(refusal); }, kWait)) {
                fault = "not refused: " + shown.join('|');
                return;
            }
            if (during) {
                p.Release();
                if (!QTest::qWaitFor([&] { return OfflineFault(p).isEmpty(); }, kWait)) {
                    fault = "not offline: " + OfflineFault(p);
                    return;
                }
            }
            QTest::qWait(100);
            QCoreApplication::sendPostedEvents();
            status = GetWindowText(GetDlgItem(dlg, CUpdateDlg::IDC_STATUS));
            fault = start->isEnabled() ? "Start on after the logout" : QString();
        });
        p.Click(ID_FIRMWARE_UPDATE);
        QCOMPARE(fault, QString());
        QVERIFY2(status != Text(6200), qPrintable(status));
        QVERIFY(!ctx.firmwareUpdate.Running());
        QCOMPARE(p.module.ReceivedCommands(peer::wire::kFirmwareUpdate).size(), size_t{0});
        QCOMPARE(p.module.ReceivedCommands(peer::wire::kEndSession).size(), size_t{1});
        QCOMPARE(OfflineFault(p), QString());
        QVERIFY(p.module.Violations().empty());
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
        PostGate hold; // outlives the program and its worker
        PeerProgram p;
        auto release = qScopeGuard([&hold] { hold.Release(); });
        QVERIFY(p.ok);
        QVERIFY(p.GoOnline());
        CUploadDoc& doc = p.app->Document();
        // The last post of a session's end.
        hold.Forward(&p.ctx().mainFrame, PostGate::Hold, [&doc](uint32_t message, uint64_t) {
            return message == WM_REFRESH_TOOLBAR && !doc.m_data.OperationsOpen();
        });
        doc.m_data.m_pMainWnd = &hold;
        p.Click(ID_ABORT);
        QVERIFY(hold.WaitCaught());
        QVERIFY(doc.m_data.m_workerRunning.load());
        doc.OnReadInstaller(); // the click, given before the window showed the end
        hold.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!p.ctx().sessionWorker.Running(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_CONNECT)->isEnabled(), kWait); // the guard's
        for (int id : {int(ID_ABORT), int(ID_READ_KESTRIN), int(ID_WRITE_KESTRIN), int(ID_FILE_PRINT),
                       int(ID_FILE_PRINT_PREVIEW), int(ID_FILE_NEW), int(ID_FILE_OPEN)})
            QVERIFY2(p.frame->Action(id)->isEnabled(), qPrintable(QString::number(id)));
        QVERIFY(p.sheet()->m_pageInst->isEnabled());
    }

    // The module page's Stop given while the worker has taken a frame and
    // holds the transfer's next request, not yet sent: that request never
    // leaves; the panel gets the ending frame, once.
    void stopBeforeTheNextRequestLeaves_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("frame"); // the transfer's frame whose answer is taken; 0: the status frame before it
        QTest::newRow("read installer, its page select") << int(ID_READ_INSTALLER) << 0;
        QTest::newRow("write installer, a write step") << int(ID_WRITE_INSTALLER) << 4;
    }
    void stopBeforeTheNextRequestLeaves()
    {
        QFETCH(int, command);
        QFETCH(int, frame);
        PostGate hold; // outlives the program and its worker
        PeerProgram p;
        auto release = qScopeGuard([&] {
            hold.Release();
            p.Release();
        });
        QVERIFY(p.ok);
        if (IsWrite(command))
            OpenProgrammingFile(p);
        QVERIFY(p.GoOnline());
        if (frame == 0) {
            p.HoldAtStatusReply();
            QVERIFY(p.WaitHeld());
            Give(p, command);
        } else {
            p.HoldAtOperationFrame(static_cast<size_t>(frame));
            Give(p, command);
            QVERIFY(p.WaitHeld());
        }
        // The worker waits for the panel's next frame; it is held again
        // once it has taken it and built the transfer's next request.
        CUploadDoc& doc = p.app->Document();
        hold.Forward(&p.ctx().mainFrame, PostGate::Hold, [](uint32_t message, uint64_t wParam) {
            return message == WM_PROGRESS && wParam == PROGRESS_POS;
        });
        doc.m_data.m_pMainWnd = &hold;
        p.Release();
        QVERIFY(hold.WaitCaught());
        const size_t framesBefore = p.OperationFrames().size();

        p.ClickPage(PAGE_KESTRIN);
        p.Click(ID_ABORT);
        hold.Release();
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        const std::vector<peer::Bytes> frames = p.OperationFrames();
        QCOMPARE(frames.size(), framesBefore + 1);
        QVERIFY2(IsEndingFrame(frames.back()),
                 qPrintable(QByteArray(reinterpret_cast<const char*>(frames.back().data()),
                                       static_cast<int>(frames.back().size()))
                                .toHex(' ')));
    }
};

QTEST_MAIN(StopTest)
#include "stop_test.moc"
