// Every toolbar button and menu item of each page follows its command's
// state: offline, while connecting, online and idle, and during an
// operation, against the simulated module and panel on 127.0.0.1. The
// window learns the states when they change, without a timer.
#include <QTimer>
#include <QtTest/QtTest>

#include "PeerProgram.h"
#include "app/CUploadView.h"
#include "pages/CPageKestrin.h"

using namespace corvane;
using shelltest::kPeerWaitMs;
using shelltest::PeerProgram;
using shelltest::Sandbox;

namespace {

enum State { OFFLINE, CONNECTING, ONLINE, OPERATION, READ_DONE };

// The state each command has (1 enabled), by the table of flags: a panel
// session for the pages 0 to 3 (connect, read of the page), the module link
// for the module page (connect, settings read).
bool Expected(int page, State state, int command)
{
    if (page == PAGE_KESTRIN) {
        switch (command) {
        case ID_CONNECT_KESTRIN:
        case ID_CALLME_KESTRIN:
        case ID_WAIT_CALLBACK: return state == OFFLINE;
        case ID_ABORT: return state != OFFLINE; // an opening can be stopped
        default: return state == ONLINE || state == READ_DONE; // read, write, update
        }
    }
    if (state == READ_DONE) // after the page's read: its write too
        return command == ID_WRITE_INSTALLER ? page == PAGE_INSTALLER
               : command == ID_WRITE_MASTER  ? page == PAGE_MASTER
                                             : Expected(page, ONLINE, command);
    switch (command) {
    case ID_CONNECT:
    case ID_CALLME:
    case ID_WAIT_CALLBACK: return state == OFFLINE;
    case ID_ABORT: return state != OFFLINE;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW: return state == OFFLINE || state == ONLINE;
    case ID_WRITE_INSTALLER:
    case ID_WRITE_MASTER: return false; // nothing read nor opened yet
    default: return state == ONLINE;   // reads and events
    }
}

// "<command>=<0|1>" for each visible button of the main toolbar, the state
// given by `state(command, button)`.
QString Buttons(PeerProgram& p, const std::function<QString(int, QToolButton*)>& state)
{
    QStringList out;
    for (int i = CMainFrame::kConnectButton; i < CMainFrame::kButtonCount; ++i) {
        QToolButton* b = p.frame->ToolbarButton(i);
        if (b && p.frame->IsToolbarButtonVisible(i)) {
            const int command = b->defaultAction()->data().toInt();
            out << QStringLiteral("%1=%2").arg(command).arg(state(command, b));
        }
    }
    return out.join(QLatin1Char(' '));
}

// As shown, a "!" marking a menu item that disagrees with its button.
QString Shown(PeerProgram& p)
{
    return Buttons(p, [&p](int command, QToolButton* b) {
        const bool menu = p.frame->Action(command)->isEnabled();
        return QStringLiteral("%1%2").arg(b->isEnabled() ? 1 : 0).arg(menu == b->isEnabled() ? "" : "!");
    });
}

QString Wanted(PeerProgram& p, int page, State state)
{
    return Buttons(p, [&](int command, QToolButton*) { return QString::number(Expected(page, state, command) ? 1 : 0); });
}

// The read the page's toolbar offers (the online page has none: the installer's).
int PageRead(int page)
{
    switch (page) {
    case PAGE_MASTER: return ID_READ_MASTER;
    case PAGE_EVENTS: return ID_READ_EVENTS;
    case PAGE_KESTRIN: return ID_READ_KESTRIN;
    default: return ID_READ_INSTALLER;
    }
}

} // namespace

class CommandStatesTest : public QObject {
    Q_OBJECT
private slots:
    void toolbarFollowsTheFlags_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("online") << int(PAGE_ONLINE);
        QTest::newRow("master") << int(PAGE_MASTER);
        QTest::newRow("installer") << int(PAGE_INSTALLER);
        QTest::newRow("events") << int(PAGE_EVENTS);
        QTest::newRow("module") << int(PAGE_KESTRIN);
    }
    void toolbarFollowsTheFlags()
    {
        QFETCH(int, page);
        PeerProgram p;
        QVERIFY(p.ok);
        const bool module = page == PAGE_KESTRIN;
        // Through another page first, so the page's buttons are shown anew.
        p.ClickPage(module ? PAGE_INSTALLER : PAGE_KESTRIN);
        p.ClickPage(page);
        QCOMPARE(Shown(p), Wanted(p, page, OFFLINE));
        // A click on a button that is off does nothing.
        for (int i = CMainFrame::kFirstPageButton; i < CMainFrame::kButtonCount; ++i)
            if (p.frame->IsToolbarButtonVisible(i) && !p.frame->ToolbarButton(i)->isEnabled())
                QTest::mouseClick(p.frame->ToolbarButton(i), Qt::LeftButton);
        QVERIFY(p.module.Received().empty());

        // Connecting: the module holds its answers back meanwhile.
        // (The panel is connected from the online page: the installer page
        // would take its own Panel ID and PC ID for the login.)
        p.module.Faults().delayMs = 1000;
        p.AnswerConnect();
        if (!module)
            p.ClickPage(PAGE_ONLINE);
        p.Click(module ? ID_CONNECT_KESTRIN : ID_CONNECT);
        p.ClickPage(page);
        QTRY_COMPARE_WITH_TIMEOUT(Shown(p), Wanted(p, page, CONNECTING), kPeerWaitMs);
        p.module.Faults().delayMs = 0;
        const auto online = [&] {
            return (module ? p.frame->ModuleStatusText() : p.frame->PanelStatusText()) == QStringLiteral("Conectado");
        };
        QTRY_VERIFY_WITH_TIMEOUT(online(), kPeerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(Shown(p), Wanted(p, page, ONLINE), kPeerWaitMs);

        // An operation: the page's read (the installer's from the online page's menu).
        p.module.Faults().delayMs = 1000;
        if (page == PAGE_ONLINE)
            p.frame->Action(PageRead(page))->trigger();
        else
            p.Click(PageRead(page));
        QTRY_COMPARE_WITH_TIMEOUT(Shown(p), Wanted(p, page, OPERATION), kPeerWaitMs);
        p.module.Faults().delayMs = 0;
        QTRY_COMPARE_WITH_TIMEOUT(Shown(p), Wanted(p, page, READ_DONE), kPeerWaitMs);
    }

    // Nothing polls the window: no timer of its wakes it more often than
    // once a second, whichever page is on screen.
    void noTimerWakesTheIdleWindow()
    {
        Sandbox sandbox;
        CUploadApp app;
        app.m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(app.InitInstance({QStringLiteral("CorvaneRPS")}));
        CMainFrame* frame = app.MainFrame();
        for (int page : {PAGE_ONLINE, PAGE_MASTER, PAGE_INSTALLER, PAGE_EVENTS, PAGE_KESTRIN}) {
            frame->SwitchPage(page);
            for (QTimer* timer : frame->findChildren<QTimer*>())
                QVERIFY2(!timer->isActive() || timer->interval() >= 1000,
                         qPrintable(QStringLiteral("%1 ms").arg(timer->interval())));
        }
        // A flag set on another thread reaches the window all the same.
        QAction* abort = frame->Action(ID_ABORT);
        QVERIFY(!abort->isEnabled());
        std::thread([&] { app.Context().commandEnables.Set(ID_ABORT, 1); }).join();
        QTRY_VERIFY(abort->isEnabled());
        std::thread([&] { app.Context().commandEnables.Set(ID_ABORT, 0); }).join();
        QTRY_VERIFY(!abort->isEnabled());
    }

    void trafficPaneRepaintsOnceASecondAtMost()
    {
        Sandbox sandbox;
        QSettings(QStringLiteral("Velloq"), QStringLiteral("Upload/Download")).setValue("Settings/Split", 1);
        CUploadApp app;
        app.m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(app.InitInstance({QStringLiteral("CorvaneRPS")}));
        QVERIFY(app.MainFrame()->GetTrafficView());
        for (QTimer* timer : app.MainFrame()->findChildren<QTimer*>())
            QVERIFY2(!timer->isActive() || timer->interval() >= 1000,
                     qPrintable(QStringLiteral("%1 ms").arg(timer->interval())));
    }
};

QTEST_MAIN(CommandStatesTest)
#include "command_states_test.moc"
