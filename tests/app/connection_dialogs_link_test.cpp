// The connect dialogs' values open the module link over the loopback.
#include <netinet/in.h>

#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

#include "ShellTestSupport.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "widgets/CIpAddressCtrl.h"
#include "app/ConnectionDialogs.h"
#include "widgets/DialogHelpers.h"
#include "link/module/KestrinConnect.h"
#include "link/session/ProgramContext.h"
#include "support/ModuleLinkRig.h"

using namespace corvane;
using D = ConnectionDlg;

namespace {

// Selects the whole field first, so the typed text replaces the value the dialog filled in instead
// of being inserted into it.
void Type(QWidget* d, int id, const QString& text)
{
    auto* e = GetDlgItemAs<QLineEdit>(d, id);
    e->selectAll();
    QTest::keyClicks(e, text);
}

// Clicks the button with the left mouse button at its centre, so the dialog reacts as it would to
// a user's click.
void Click(QWidget* d, int id)
{
    QTest::mouseClick(GetDlgItemAs<QPushButton>(d, id), Qt::LeftButton);
}

// Formats the value as four upper-case hex digits with leading zeros, e.g. 0x00A5 gives "00A5",
// the form the account field takes.
QString Hex(uint16_t v)
{
    return QString::asprintf("%04X", v);
}

constexpr int kWait = 20000; // ms; a loaded machine may be slow, a passing run is not

// A UDP port nothing listens on now (the system's choice, given back).
uint16_t FreePort()
{
    // The socket binds to loopback with port 0, so the system picks an unused port. 0 comes back
    // when binding fails, and every caller checks for that. The socket lives only inside this
    // function.
    LinkEvents events;
    std::atomic<uint8_t> online{0};
    UDPSocket probe(events, online);
    if (!probe.Create(INADDR_LOOPBACK, 0))
        return 0;
    return probe.LocalPort();
}

} // namespace

// Each test builds its own rig or app, so no state carries over from one test function to the
// next.
class ConnectionDialogsLinkTest : public QObject {
    Q_OBJECT
private slots:
    void connectDialogOpensTheLinkToTheTypedAddress()
    {
        testing::ModuleLinkRig r;
        // Every later check depends on the rig, so a failed setup ends the test here.
        QVERIFY(r.ok);
        // g refers to the context's own settings, so what the dialog writes on accept is what
        // KestrinConnectThread reads below.
        ConnectionGlobals& g = r.ctx().connection;
        // Nothing of the way to the module is known before the dialog.
        g.g_PanelAddress = 0x0900A0C0;
        g.g_PanelPort = 1;
        g.g_Password = "0000";

        CallMeDlg dlg(g);
        dlg.show();
        auto* address = GetDlgItemAs<CIpAddressCtrl>(&dlg, D::IDC_PANEL_ADDRESS);
        // Stale octets are cleared first. Each keyClicks targets its field directly, so the test
        // does not depend on the control moving focus between fields.
        address->ClearAddress();
        address->Field(0)->setFocus();
        QTest::keyClicks(address->Field(0), "127");
        QTest::keyClicks(address->Field(1), "0");
        QTest::keyClicks(address->Field(2), "0");
        QTest::keyClicks(address->Field(3), "1");
        Type(&dlg, D::IDC_PANEL_PORT, QString::number(r.module().Port()));
        Type(&dlg, D::IDC_PASSWORD, QString::fromStdString(r.module().options().password));
        Click(&dlg, D::IDC_CONNECT);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        // The connect routine runs synchronously on the test thread with CONNECT_DIRECT and must
        // report KESTRIN_LOGGED_IN. The module side must then confirm the link within five seconds
        // and report no violations.
        QCOMPARE(KestrinConnectThread(r.ctx(), CONNECT_DIRECT, r.ctx().connection), int(KESTRIN_LOGGED_IN));
        QVERIFY(r.module().WaitLinkUp(std::chrono::seconds(5)));
        QVERIFY(r.Violations().empty());
    }

    void callbackDialogOpensTheLinkThroughTheNamedServer()
    {
        testing::ModuleLinkRig r;
        QVERIFY(r.ok);
        ConnectionGlobals& g = r.ctx().connection;
        // Server, port and account start with values that cannot reach the rig, so the login can
        // only succeed with what is typed into the dialog.
        g.g_CallbackServer.clear();
        g.g_CallbackPort = 1;
        g.g_Account = 0;
        g.g_Password = "0000";

        CallbackDlg dlg(g);
        dlg.show();
        Type(&dlg, D::IDC_CALLBACK_SERVER, "localhost");
        Type(&dlg, D::IDC_CALLBACK_PORT, QString::number(r.callback.Port()));
        Type(&dlg, D::IDC_ACCOUNT, Hex(r.module().options().account));
        Type(&dlg, D::IDC_PASSWORD, QString::fromStdString(r.module().options().password));
        Click(&dlg, D::IDC_CONNECT);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        // CONNECT_CALLME goes through the callback server, and a request count of one shows the
        // login used it exactly once.
        QCOMPARE(KestrinConnectThread(r.ctx(), CONNECT_CALLME, r.ctx().connection), int(KESTRIN_LOGGED_IN));
        QVERIFY(r.module().WaitLinkUp(std::chrono::seconds(5)));
        QCOMPARE(r.callback.Requests(), size_t(1));
        QVERIFY(r.Violations().empty());
    }

    // "Porta própria" in "Opções de conexão...": the socket takes the new
    // port at once while nothing runs, after the link otherwise, and the
    // module's call comes back to it.
    void ownPortTakesEffect()
    {
        // The sandbox's messages list collects the message boxes shown during the test and is
        // checked at the end.
        shelltest::Sandbox sandbox;
        peer::SimulatedModule module;
        peer::CallbackServer callback{module};
        QVERIFY(module.Start() && callback.Start());
        ConnectionGlobals settings;
        settings.g_CallbackServer = "127.0.0.1";
        settings.g_CallbackPort = callback.Port();
        settings.g_Account = module.options().account;
        settings.g_Password = module.options().password;
        // The settings are saved before the app is created, so they are on disk when InitInstance
        // runs. A return of 0 means the save succeeded.
        QCOMPARE(SaveConnectionConfig(g_ConfigPath, settings), 0u);

        auto app = std::make_unique<CUploadApp>();
        app->m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(app->InitInstance({QStringLiteral("CorvaneRPS")}));
        ProgramContext& ctx = app->Context();
        CMainFrame* frame = app->MainFrame();
        QVERIFY(frame->HasSocket());
        frame->SwitchPage(PAGE_KESTRIN);
        shelltest::ModalAnswers answers;
        // Queues an answer that types the port into the options dialog's own-port field, then
        // opens the dialog through its action. A Pending() of 0 proves the dialog came up and took
        // the answer. g_LocalPort changes even when the socket itself is not rebound.
        auto setOwnPort = [&](uint16_t port) {
            answers.Add(shelltest::ModalAnswers::Type(D::IDC_LOCAL_PORT, QString::number(port)));
            frame->Action(ID_CONNECTION_OPTIONS)->trigger();
            QCOMPARE(answers.Pending(), 0);
            QCOMPARE(ctx.connection.g_LocalPort, int(port));
        };
        // The queued answer only clicks Connect, so the callback dialog connects with the saved
        // settings. The action may still be disabled right after a Stop, so the test waits for it.
        // "Conectado" marks the login.
        auto callMe = [&] {
            answers.Add([](QWidget* dialog) {
                QVERIFY(qobject_cast<CallbackDlg*>(dialog));
                Click(dialog, D::IDC_CONNECT);
            });
            QTRY_VERIFY_WITH_TIMEOUT(frame->Action(ID_CALLME_KESTRIN)->isEnabled(), kWait);
            frame->Action(ID_CALLME_KESTRIN)->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(frame->ModuleStatusText(), QStringLiteral("Conectado"), kWait);
        };

        // Nothing runs: bound again at once, and the call comes there.
        const uint16_t first = FreePort();
        QVERIFY(first != 0);
        setOwnPort(first);
        // With nothing running, the socket moves to the new port as soon as the dialog closes.
        QCOMPARE(ctx.g_Socket.LocalPort(), first);
        callMe();
        QCOMPARE(callback.Requests(), size_t(1));

        // While the link is up the socket stays; the Stop lets the change in.
        const uint16_t second = FreePort();
        // Guards against the system handing out the first port number again.
        QVERIFY(second != 0 && second != first);
        setOwnPort(second);
        // While the link is up the socket keeps the first port. It moves to the second only after
        // Stop and "Disconectado", and the next call arrives there.
        QCOMPARE(ctx.g_Socket.LocalPort(), first);
        frame->Action(ID_ABORT)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(frame->ModuleStatusText(), QStringLiteral("Disconectado"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(ctx.g_Socket.LocalPort(), second, kWait);
        callMe();
        QCOMPARE(callback.Requests(), size_t(2));
        frame->Action(ID_ABORT)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(frame->ModuleStatusText(), QStringLiteral("Disconectado"), kWait);
        const auto v = callback.Violations();
        // The callback server's first violation, if any, becomes the failure text.
        QVERIFY2(v.empty(), v.empty() ? "" : v.front().c_str());
        QVERIFY(sandbox.messages.isEmpty());

        // A port that is taken: said with its number, and nothing can connect.
        LinkEvents events;
        std::atomic<uint8_t> online{0};
        // holder keeps a loopback port bound for the rest of the test, so the app cannot bind it.
        UDPSocket holder(events, online);
        QVERIFY(holder.Create(INADDR_LOOPBACK, 0));
        // Waits until no module thread is busy, so the port change applies at once rather than
        // after a link.
        QTRY_VERIFY_WITH_TIMEOUT(!ctx.kestrinThreads.Busy(), kWait);
        setOwnPort(holder.LocalPort());
        // Exactly one message, naming the taken port. The frame is then left without a socket, and
        // CallMe stays disabled.
        QCOMPARE(sandbox.messages.size(), 1);
        QVERIFY2(sandbox.messages.front().contains(QString::number(holder.LocalPort())),
                 qPrintable(sandbox.messages.front()));
        QVERIFY(!frame->HasSocket());
        QVERIFY(!frame->Action(ID_CALLME_KESTRIN)->isEnabled());
        // The app is destroyed here, while the module, callback server, holder and sandbox
        // declared earlier still exist.
        app.reset();
    }
};

// Supplies main(), which creates the application object the dialogs need and runs each private
// slot as a test.
QTEST_MAIN(ConnectionDialogsLinkTest)
#include "connection_dialogs_link_test.moc"
