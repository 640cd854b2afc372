/*
 * Tests of the main window, each starting the whole program through CUploadApp inside a fresh
 * Sandbox, so settings, passwords and the shown messages (read back from sandbox.messages) start
 * empty. They check the toolbar and the menus as the pages change, the colours of the status
 * panes, posted status messages, a start without a socket, closes refused while a link or session
 * is up, the window placement kept across starts, password-guarded page switches, and the scroll
 * position kept per page. Dialogs the program opens are answered by ModalAnswers in the order they
 * were queued. Where a simulated module is used, it writes the connection file, so it is built
 * before the program starts.
 */
#include <netinet/in.h>

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QtTest>

#include "ShellTestSupport.h"
#include "widgets/BalloonTip.h"
#include "app/CLogView.h"
#include "app/CLoginDlg.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "app/CUploadView.h"
#include "app/ConnectionDialogs.h"
#include "widgets/StatusBarExt.h"
#include "document/CUploadDoc.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageInst.h"
#include "pages/CPageKestrin.h"
#include "pages/CPageMaster.h"
#include "pages/CPageOnline.h"
#include "peer/SimulatedModule.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

using namespace corvane;
using shelltest::ModalAnswers;
using shelltest::Sandbox;

// Lets the toolbar test's data table carry a QList<int> column for QFETCH.
Q_DECLARE_METATYPE(QList<int>)

namespace {

bool Start(CUploadApp& app)
{
    app.m_socketAddress = INADDR_LOOPBACK;
    return app.InitInstance({QStringLiteral("CorvaneRPS")});
}

// Page actions run from ID_PAGE_ONLINE in page order, so page N is that id plus N. A failed
// QVERIFY here leaves only this helper; the calling test goes on.
void ClickPage(CMainFrame* frame, int page)
{
    QWidget* button = frame->PageBar()->widgetForAction(frame->Action(ID_PAGE_ONLINE + page));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A string-table text, as QString, to compare with what the window shows.
QString Text(uint32_t id)
{
    return QString::fromStdString(LoadResString(id));
}

// The simulated module on 127.0.0.1, named by the connection file before
// the program starts; it does not call back until told to.
struct SilentModule {
    // Without call-back after connect, a connect request leaves the module link opening until the
    // test calls CallProgram.
    peer::SimulatedModule module;
    bool ok = false;
    SilentModule()
    {
        module.Behaviour().callAfterConnect = false;
        if (!module.Start())
            return;
        ConnectionGlobals settings;
        settings.g_PanelAddress = INADDR_LOOPBACK;
        settings.g_PanelPort = module.Port();
        settings.g_Password = module.options().password;
        settings.g_Account = module.options().account;
        // ok holds only if the module started and the file was saved (SaveConnectionConfig returns
        // 0).
        ok = SaveConnectionConfig(g_ConfigPath, settings) == 0;
    }
    ~SilentModule() { module.Stop(); }
    bool WaitConnectRequest() const
    {
        // True once the module has received one connect request, within 20 seconds.
        return module.WaitCommands(peer::wire::kConnect, 1, std::chrono::seconds(20));
    }
};

// The key presses that reach a widget.
class KeyRecorder : public QObject {
public:
    QList<QKeyCombination> presses;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            presses << static_cast<QKeyEvent*>(event)->keyCombination();
        // Returning false lets every event, the key presses included, go on to the watched widget.
        return false;
    }
};

// A module page whose saving exchange fails while `refuse` is set.
class RefusingPage : public CPageKestrin {
public:
    bool refuse = false;
    // Replaces the page's whole exchange: loading does nothing, and only the saving direction
    // fails, and only while refuse is set.
    void DoDataExchange(DataExchange* pDX) override
    {
        if (pDX->m_bSaveAndValidate && refuse)
            pDX->Fail();
    }
};

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    void toolbarFollowsPage_data()
    {
        // visible lists the toolbar buttons from kFirstPageButton on that the page shows; connect
        // and callMe are the commands the two fixed buttons carry, each with its image index.
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("visible");
        QTest::addColumn<int>("connect");
        QTest::addColumn<int>("connectImage");
        QTest::addColumn<int>("callMe");
        QTest::addColumn<int>("callMeImage");
        QTest::newRow("online") << 0 << QList<int>{} << int(ID_CONNECT) << 4 << int(ID_CALLME) << 13;
        QTest::newRow("master") << 1 << QList<int>{9, 10} << int(ID_CONNECT) << 4 << int(ID_CALLME) << 13;
        QTest::newRow("installer") << 2 << QList<int>{11, 12} << int(ID_CONNECT) << 4 << int(ID_CALLME) << 13;
        QTest::newRow("events") << 3 << QList<int>{13, 14, 15} << int(ID_CONNECT) << 4 << int(ID_CALLME) << 13;
        // Only the module page swaps the two buttons to the Kestrin commands and images.
        QTest::newRow("module") << 4 << QList<int>{16, 17, 18} << int(ID_CONNECT_KESTRIN) << 17
                                << int(ID_CALLME_KESTRIN) << 18;
    }
    void toolbarFollowsPage()
    {
        QFETCH(int, page);
        QFETCH(QList<int>, visible);
        QFETCH(int, connect);
        QFETCH(int, connectImage);
        QFETCH(int, callMe);
        QFETCH(int, callMeImage);
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        // Through another page first, so the layout really changes back.
        ClickPage(frame, page == 4 ? 1 : 4);
        ClickPage(frame, page);
        QCOMPARE(frame->GetActivePageIndex(), page);
        // Page buttons show only when listed for this page.
        for (int i = CMainFrame::kFirstPageButton; i < CMainFrame::kButtonCount; ++i)
            QCOMPARE(frame->IsToolbarButtonVisible(i), visible.contains(i));
        // Buttons before the page buttons show on every page.
        for (int i = 0; i < CMainFrame::kFirstPageButton; ++i)
            QCOMPARE(frame->IsToolbarButtonVisible(i), true);
        QAction* c = frame->ToolbarButton(CMainFrame::kConnectButton)->defaultAction();
        QAction* m = frame->ToolbarButton(CMainFrame::kCallMeButton)->defaultAction();
        // The button's action carries its command id in data() and its image in the "image"
        // property.
        QCOMPARE(c->data().toInt(), connect);
        QCOMPARE(c->property("image").toInt(), connectImage);
        // The label is the same on every page; only the command and image behind it change.
        QCOMPARE(frame->ToolbarButton(CMainFrame::kConnectButton)->text(), Text(1403));
        QCOMPARE(m->data().toInt(), callMe);
        QCOMPARE(m->property("image").toInt(), callMeImage);
        QCOMPARE(frame->ToolbarButton(CMainFrame::kCallMeButton)->text(), Text(1411));
        // Each button carries its one command (no menu of earlier ones).
        QCOMPARE(frame->ToolbarButton(CMainFrame::kConnectButton)->actions().size(), 1);
        // Exactly one page action is checked: the page on screen.
        for (int p = 0; p < kPageCount; ++p)
            QCOMPARE(frame->Action(ID_PAGE_ONLINE + p)->isChecked(), p == page);
    }

    void menuTexts()
    {
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        // Each menu's items, "-" for a separator.
        QStringList menus;
        for (QAction* top : app.MainFrame()->menuBar()->actions()) {
            QStringList items{top->text()};
            for (QAction* item : top->menu()->actions())
                items << (item->isSeparator() ? QStringLiteral("-") : item->text());
            // Each menu becomes one string: its title, then its items, joined by '|'; item texts
            // include their tab-separated shortcuts.
            menus << items.join(QLatin1Char('|'));
        }
        QCOMPARE(menus, (QStringList{
                            QString::fromUtf8("&Arquivo|&Novo\tCtrl+N|&Abrir...\tCtrl+O|&Salvar\tCtrl+S|"
                                              "Salvar &Como...|-|I&mprimir...\tCtrl+P|&Visualizar Impssão|"
                                              "C&onfigurar Impressora...|-|A&lterar senhas...|-|"
                                              "Arquivo &Recente|Sa&ir"),
                            QString::fromUtf8("&Comunicação|C&onectar Kestrin|Call&Me! Kestrin|-|"
                                              "&Conectar painel|Ca&llMe!|-|A&guardar Callback|-|"
                                              "&Abortar comunicação"),
                            QString::fromUtf8("&Configuração|&Opções de conexão..."),
                            QStringLiteral("&Ajuda|&Sobre..."),
                        }));
    }

    void joinTexts_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("comma");
        QTest::addColumn<QString>("newline");
        QTest::newRow("empty") << "" << "Zona 3" << "Zona 3";
        QTest::newRow("after a text") << "Falta AC" << "Falta AC, Zona 3" << "Falta AC\r\nZona 3";
    }
    void joinTexts()
    {
        QFETCH(QString, start);
        QFETCH(QString, comma);
        QFETCH(QString, newline);
        QString a = start;
        QString b = start;
        // An empty start takes the item alone; otherwise ", " or "\r\n" goes between.
        JoinWithComma(a, QStringLiteral("Zona 3"));
        JoinWithNewline(b, QStringLiteral("Zona 3"));
        QCOMPARE(a, comma);
        QCOMPARE(b, newline);
    }

    void paneColours_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<int>("id");
        QTest::addColumn<QColor>("colour");
        // Pane 5 is the panel's status, pane 2 the module's; texts 16 and 21 show yellow, 19
        // green, 84 red.
        QTest::newRow("panel connecting") << 5 << 16 << QColor(255, 255, 0);
        QTest::newRow("panel connected") << 5 << 19 << QColor(0, 255, 0);
        QTest::newRow("panel disconnecting") << 5 << 21 << QColor(255, 255, 0);
        QTest::newRow("panel disconnected") << 5 << 84 << QColor(255, 0, 0);
        QTest::newRow("module connected") << 2 << 19 << QColor(0, 255, 0);
        // Another text keeps the colour it had (green, set first below).
        QTest::newRow("panel other") << 5 << 5241 << QColor(0, 255, 0);
        QTest::newRow("module other") << 2 << 5241 << QColor(0, 255, 0);
    }
    void paneColours()
    {
        QFETCH(int, pane);
        QFETCH(int, id);
        QFETCH(QColor, colour);
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        // Both panes start "Disconectado" on red.
        QCOMPARE(frame->StatusBar()->Record(5)->backColour, QColor(255, 0, 0));
        QCOMPARE(frame->StatusBar()->Record(2)->backColour, QColor(255, 0, 0));
        QCOMPARE(frame->PanelStatusText(), Text(84));
        // Setting 19 first turns the pane green, so a text without a colour of its own (5241)
        // shows that the colour is kept; the other rows replace it.
        frame->SetPaneStatus(pane, 19);
        frame->SetPaneStatus(pane, static_cast<uint32_t>(id));
        QCOMPARE(frame->StatusBar()->Record(pane)->backColour, colour);
        QCOMPARE(frame->StatusBar()->GetPaneText(pane), Text(static_cast<uint32_t>(id)));
    }

    void postedPanelStatus()
    {
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        // A status id in the first argument sets both the pane text and its colour.
        QVERIFY(frame->OnPostedMessage(WM_SET_PANEL_STATUS, IDS_CONNECTING, 0));
        QCOMPARE(frame->StatusBar()->GetPaneText(5), Text(IDS_CONNECTING));
        QCOMPARE(frame->StatusBar()->Record(5)->backColour, QColor(255, 255, 0));
        // The text goes as a pointer to a heap string in the last argument; the test does not free
        // it.
        auto* text = new std::string("Eventos: 12/40");
        QVERIFY(frame->OnPostedMessage(WM_SET_PANEL_STATUS_TEXT, 0, reinterpret_cast<int64_t>(text)));
        QCOMPARE(frame->StatusBar()->GetPaneText(5), QStringLiteral("Eventos: 12/40"));
        // A message the frame does not handle returns false.
        QVERIFY(!frame->OnPostedMessage(WM_USER + 50, 0, 0));
    }

    void noSocketDisablesConnecting()
    {
        Sandbox sandbox;
        // The own port is taken: the program runs on without a socket.
        LinkEvents events;
        std::atomic<uint8_t> online{0};
        // Binding port 0 lets the system choose a free port; the program is then told to use that
        // same port, so its own bind fails.
        UDPSocket holder(events, online);
        QVERIFY(holder.Create(INADDR_LOOPBACK, 0));
        ConnectionGlobals globals;
        globals.g_LocalPort = holder.LocalPort();
        QCOMPARE(SaveConnectionConfig(g_ConfigPath, globals), 0u);
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        QVERIFY(!frame->HasSocket());
        // The failed bind is reported by one message, and the start still succeeds.
        QCOMPARE(sandbox.messages.size(), 1);
        for (int id : {ID_CONNECT, ID_CALLME, ID_WAIT_CALLBACK, ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN}) {
            // The command enables still allow these commands; the frame disables their actions
            // itself while it has no socket.
            QVERIFY(app.Context().commandEnables.IsEnabled(static_cast<uint16_t>(id)));
            QVERIFY2(!frame->Action(id)->isEnabled(), qPrintable(QString::number(id)));
        }
        // On the module page the Connect button carries the Kestrin command, which stays disabled
        // too.
        ClickPage(frame, 4);
        QVERIFY(!frame->ToolbarButton(CMainFrame::kConnectButton)->isEnabled());
        holder.Close();
    }

    void closeRefusedWhileLinked_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("online") << "online";
        QTest::newRow("module link up") << "link";
        QTest::newRow("worker waiting for the call") << "worker";
        QTest::newRow("link ending, Stop off") << "ending";
    }
    void closeRefusedWhileLinked()
    {
        QFETCH(QString, state);
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        ProgramContext& ctx = app.Context();
        if (state == "online") {
            // Flags set by hand, with no session behind them: only the close check reads them.
            ctx.g_Online = 1;
            ctx.commandEnables.Set(ID_ABORT, 1);
        } else if (state == "link" || state == "ending") {
            ctx.kestrin.g_KestrinLinkUp = 1;
            // In "ending" the link is still up but Stop is off, which changes the message from 86
            // to 7303.
            ctx.commandEnables.Set(ID_ABORT, state == "link");
        } else {
            // Waits for the module's call: nothing is sent anywhere.
            ctx.kestrin.g_ConnectMode = CONNECT_WAIT_CALLBACK;
            // A real worker that only waits for the module's call, started on the document's data.
            QVERIFY(ctx.sessionWorker.Start(app.Document().m_data));
            QTRY_VERIFY(ctx.kestrin.g_WaitingForCall.load() != 0);
        }
        // A refused close must not write the placement.
        const QRect before = AppSettings::Placement();
        QVERIFY(!app.MainFrame()->close());
        QVERIFY(app.MainFrame()->isVisible());
        // Stop is named only while it can be pressed.
        QCOMPARE(sandbox.messages, QStringList{Text(state == "ending" ? 7303 : 86)});
        QCOMPARE(AppSettings::Placement(), before);
        // Clears the hand-set flags; no session stands behind them.
        ctx.g_Online = 0;
        ctx.kestrin.g_KestrinLinkUp = 0;
        // Leaving the scope ends a running worker before the document goes.
    }

    // A module link that is still opening keeps the window: closing now
    // would leave the module with a half-open session. Once up, the link
    // keeps it too; Stop logs out, and then the window closes.
    void closeRefusedWhileTheModuleLinkOpens()
    {
        Sandbox sandbox;
        SilentModule m;
        QVERIFY(m.ok);
        CUploadApp app;
        QVERIFY(Start(app));
        // A long direct-call timeout keeps the opening from failing while the test holds it open.
        app.Context().timeouts.callDirect = std::chrono::seconds(60);
        CMainFrame* frame = app.MainFrame();
        // Tells the module which port to call back when CallProgram is used.
        m.module.SetProgramPort(app.Context().g_Socket.LocalPort());
        ClickPage(frame, PAGE_KESTRIN);
        ModalAnswers answers;
        answers.Add([](QWidget* dialog) {
            QTest::mouseClick(GetDlgItemAs<QPushButton>(dialog, ConnectionDlg::IDC_CONNECT), Qt::LeftButton);
        });
        // On the module page this button carries the Kestrin connect, which opens the connection
        // dialog answered above.
        QTest::mouseClick(frame->ToolbarButton(CMainFrame::kConnectButton), Qt::LeftButton);
        QCOMPARE(answers.Answered(), 1);
        // The module has the connect request but has not called back: the link is still opening.
        QVERIFY(m.WaitConnectRequest());

        QVERIFY(!frame->close());
        QVERIFY(frame->isVisible());
        QCOMPARE(sandbox.messages, QStringList{Text(86)});

        // The call completes the opening; the status pane then shows text 19.
        m.module.CallProgram(app.Context().g_Socket.LocalPort());
        QTRY_COMPARE_WITH_TIMEOUT(frame->ModuleStatusText(), Text(19), 20000);
        QVERIFY(!frame->close());
        QCOMPARE(sandbox.messages, (QStringList{Text(86), Text(86)}));

        QTRY_VERIFY_WITH_TIMEOUT(frame->Action(ID_ABORT)->isEnabled(), 20000);
        // Toolbar button 7 must reach the module as one end of session.
        QTest::mouseClick(frame->ToolbarButton(7), Qt::LeftButton);
        QVERIFY(m.module.WaitCommands(peer::wire::kEndSession, 1, std::chrono::seconds(20)));
        QTRY_COMPARE_WITH_TIMEOUT(frame->ModuleStatusText(), Text(84), 20000);
        // Once the link is down, CanClose turns true, and close then shows no further message.
        QTRY_VERIFY_WITH_TIMEOUT(frame->CanClose(), 20000);
        QVERIFY(frame->close());
        QCOMPARE(sandbox.messages.size(), 2);
    }

    // The save question lets other work run: a link that began to open
    // while it was asked keeps the window as well.
    void closeCheckedAgainAfterTheSaveQuestion()
    {
        Sandbox sandbox;
        SilentModule m;
        QVERIFY(m.ok);
        QStringList shown; // outlives the program, whose boxes it records
        bool openedMeanwhile = false;
        CUploadApp app;
        QVERIFY(Start(app));
        app.Context().timeouts.callDirect = std::chrono::seconds(60);
        CMainFrame* frame = app.MainFrame();
        m.module.SetProgramPort(app.Context().g_Socket.LocalPort());
        // A modified document makes close ask the save question first.
        app.Document().SetModifiedFlag(true);
        // Replaces the message box: every text is recorded; the save question answers Discard, any
        // other text Ok.
        SetMessagePresenter([&](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            shown << text;
            if (!text.startsWith(QString::fromUtf8("Salvar alterações")))
                return QMessageBox::Ok;
            // Only the first save question starts a direct module opening, then waits until its
            // connect request arrives.
            if (!openedMeanwhile) {
                openedMeanwhile = true;
                app.Document().StartModuleOpening(CONNECT_DIRECT);
                // QVERIFY returns on failure, which a callback returning a button could not
                // compile, so it sits in a lambda of its own.
                [&] { QVERIFY(m.WaitConnectRequest()); }();
            }
            return QMessageBox::Discard;
        });
        const QRect before = AppSettings::Placement();
        // The close is checked again after the question: the save question, then message 86, and
        // no placement written.
        QVERIFY(!frame->close());
        QVERIFY(frame->isVisible());
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1], Text(86));
        QCOMPARE(AppSettings::Placement(), before);

        // Stop ends the opening; then the window closes (asked once more).
        GetMainSheet()->m_pageKestrin->Disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(frame->ModuleStatusText(), Text(84), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(frame->CanClose(), 20000);
        QVERIFY(frame->close());
        // The document is still modified, so the next close asks the save question once more
        // before closing.
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown[2].startsWith(QString::fromUtf8("Salvar alterações")));
    }

    void placementKeptInsideScreen()
    {
        Sandbox sandbox;
        // A saved placement far off every screen and below the minimum size.
        AppSettings::SetPlacement(QRect(-4000, 9000, 50, 20));
        {
            CUploadApp app;
            QVERIFY(Start(app));
            CMainFrame* frame = app.MainFrame();
            const QRect avail = frame->screen()->availableGeometry();
            // The start corrects it to at least the minimum size, inside the screen's available
            // area.
            QVERIFY(frame->width() >= CMainFrame::kMinWidth && frame->height() >= CMainFrame::kMinHeight);
            QVERIFY(avail.contains(QRect(frame->pos(), frame->size())));
            // Moved and resized but never closed, so leaving the block writes nothing.
            frame->move(avail.left() + 10, avail.top() + 12);
            frame->resize(500, 400);
        }
        // No close: nothing written.
        QCOMPARE(AppSettings::Placement(), QRect(-4000, 9000, 50, 20));
        QRect closedAt;
        {
            CUploadApp app;
            QVERIFY(Start(app));
            app.MainFrame()->resize(510, 390);
            app.MainFrame()->move(10, 20);
            QVERIFY(app.MainFrame()->close());
            // Read after close, while the app and its frame still exist, as the placement the
            // close wrote.
            closedAt = QRect(app.MainFrame()->pos(), app.MainFrame()->size());
        }
        QCOMPARE(AppSettings::Placement(), closedAt);
        CUploadApp again;
        QVERIFY(Start(again));
        // A third start restores exactly what the last close wrote.
        QCOMPARE(QRect(again.MainFrame()->pos(), again.MainFrame()->size()), closedAt);
    }

    void pageSwitch_data()
    {
        QTest::addColumn<QString>("entry"); // "" = Escape
        QTest::addColumn<int>("page");      // page afterwards
        QTest::addColumn<QStringList>("messages");
        // Only page 1 is guarded; a wrong entry gives message 50, five digits message 49, and
        // Escape nothing, each leaving page 0 on screen.
        QTest::newRow("right") << "222222" << 1 << QStringList{};
        QTest::newRow("wrong") << "222223" << 0 << QStringList{Text(50)};
        QTest::newRow("five digits") << "22222" << 0 << QStringList{Text(49)};
        QTest::newRow("escape") << "" << 0 << QStringList{};
    }
    void pageSwitch()
    {
        QFETCH(QString, entry);
        QFETCH(int, page);
        QFETCH(QStringList, messages);
        Sandbox sandbox;
        Sandbox::SetPasswords({"", "222222", "", "", ""});
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        QCOMPARE(frame->GetActivePageIndex(), 0);
        ModalAnswers answers;
        // Escape cancels the login dialog; otherwise the entry is typed into its password field.
        answers.Add(entry.isEmpty() ? ModalAnswers::Escape() : ModalAnswers::Type(CLoginDlg::IDC_PASSWORD, entry));
        ClickPage(frame, 1);
        QCOMPARE(answers.Answered(), 1);
        QCOMPARE(frame->GetActivePageIndex(), page);
        QCOMPARE(sandbox.messages, messages);
        // The page on screen asks nothing, whether guarded or not.
        ClickPage(frame, page);
        QCOMPARE(answers.Answered(), 1);
        QCOMPARE(frame->GetActivePageIndex(), page);
        QCOMPARE(frame->Action(ID_PAGE_ONLINE + page)->isChecked(), true);
    }

    void pageSwitchRestoresScroll()
    {
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        CSheetMain* sheet = GetMainSheet();
        // Minimum sizes taller than the view force a vertical scroll bar on both pages.
        sheet->m_pageInst->setMinimumSize(400, 3000);
        sheet->m_pageMaster->setMinimumSize(400, 2000);
        ClickPage(frame, 2);
        QScrollBar* bar = frame->GetFormView()->verticalScrollBar();
        QVERIFY(bar->maximum() > 600);
        bar->setValue(600);
        ClickPage(frame, 1);
        // Each page keeps its own scroll position: master starts at 0, installer comes back to
        // 600, master to 250.
        QCOMPARE(bar->value(), 0);
        bar->setValue(250);
        ClickPage(frame, 2);
        QCOMPARE(bar->value(), 600);
        ClickPage(frame, 1);
        QCOMPARE(bar->value(), 250);
    }

    void invalidPageCannotBeLeft()
    {
        auto* page = new RefusingPage;
        // The sheet takes the refusing page as its module page.
        CSheetMain sheet(page);
        QVERIFY(sheet.SetActivePage(PAGE_KESTRIN));
        page->refuse = true;
        QVERIFY(sheet.SetActivePage(PAGE_KESTRIN)); // staying asks no exchange
        // Leaving needs the saving exchange, which fails, so the switch is refused and the module
        // page stays active.
        QVERIFY(!sheet.SetActivePage(PAGE_ONLINE));
        QCOMPARE(sheet.GetActiveIndex(), int(PAGE_KESTRIN));
        page->refuse = false;
        QVERIFY(sheet.SetActivePage(PAGE_ONLINE));
        QCOMPARE(sheet.GetActiveIndex(), int(PAGE_ONLINE));
    }

    // Ctrl+Tab typed on a page, as the keyboard delivers it to the active
    // window: the page stays, and the key reaches the control with the focus.
    void ctrlTabStaysOnPage()
    {
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        frame->show();
        // The window must be active: the key below goes to the window, as the keyboard delivers
        // it.
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        ClickPage(frame, PAGE_MASTER);
        auto* edit = GetDlgItemAs<QLineEdit>(GetMainSheet()->m_pageMaster, IDC_M_CALL_TIME);
        QVERIFY(edit);
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        KeyRecorder keys;
        edit->installEventFilter(&keys);

        // Sent to the window handle rather than the edit, so the key takes the application's
        // normal route to the focus widget.
        QTest::keyClick(frame->windowHandle(), Qt::Key_Tab, Qt::ControlModifier);

        QCOMPARE(frame->GetActivePageIndex(), int(PAGE_MASTER));
        QVERIFY(frame->Action(ID_PAGE_MASTER)->isChecked());
        // The edit got the Ctrl+Tab press exactly once, the page did not change, and the focus
        // stayed.
        QCOMPARE(keys.presses.count(QKeyCombination(Qt::ControlModifier, Qt::Key_Tab)), 1);
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    void changePasswords()
    {
        Sandbox sandbox;
        // Page 1 is open; the login answered next gets into the events page.
        Sandbox::SetPasswords({"111111", "", "333333", "444444", "555555"});
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        ModalAnswers answers;
        answers.Add(ModalAnswers::Type(CLoginDlg::IDC_PASSWORD, "444444"));
        ClickPage(frame, PAGE_EVENTS);
        QCOMPARE(frame->GetActivePageIndex(), int(PAGE_EVENTS));

        // Five digits: message 49, the field keeps the focus, the dialog stays.
        bool checked = false;
        answers.Add([&](QWidget* dialog) {
            auto* dlg = qobject_cast<CNewPassDlg*>(dialog);
            QVERIFY(dlg);
            // Only the edit of the page on screen (events) can be changed.
            for (int p = 0; p < kPageCount; ++p)
                QCOMPARE(dlg->PasswordEdit(p)->isEnabled(), p == PAGE_EVENTS);
            QCOMPARE(dlg->PasswordEdit(PAGE_EVENTS)->echoMode(), QLineEdit::Password);
            // The events page's edit is the fourth password field, three after the first.
            ModalAnswers::Type(CNewPassDlg::IDC_FIRST_PASSWORD + 3, "12345")(dialog);
            QCOMPARE(sandbox.messages, QStringList{Text(49)});
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->focusWidget(), dlg->PasswordEdit(PAGE_EVENTS));
            // Emptied: the events page becomes open.
            ModalAnswers::Type(CNewPassDlg::IDC_FIRST_PASSWORD + 3, "")(dialog);
            checked = true;
        });
        frame->Action(ID_CHANGE_PASSWORDS)->trigger();
        QVERIFY(checked);
        // Only the events password changed, to empty, which leaves that page open.
        QCOMPARE(AppSettings::PagePasswords(),
                 (std::array<QString, kPageCount>{"111111", "", "333333", "", "555555"}));
        // Readable by its owner alone.
        const auto perms = std::filesystem::status(AppSettings::FileName().toStdString()).permissions();
        // The settings file that holds the passwords is readable and writable by its owner alone.
        QCOMPARE(perms & std::filesystem::perms::all,
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        // Cancel writes nothing.
        answers.Add([](QWidget* dialog) {
            auto* dlg = qobject_cast<CNewPassDlg*>(dialog);
            QTest::keyClicks(dlg->PasswordEdit(PAGE_EVENTS), "999999");
            // Escape cancels after typing, so the events password stays empty.
            QTest::keyClick(dlg->PasswordEdit(PAGE_EVENTS), Qt::Key_Escape);
        });
        frame->Action(ID_CHANGE_PASSWORDS)->trigger();
        QCOMPARE(AppSettings::PagePassword(PAGE_EVENTS), QString());
    }

    void splitShowsTraffic()
    {
        Sandbox sandbox;
        // The split setting, written before the start, gives a traffic view and switches the
        // document's traffic recording on.
        QSettings(QStringLiteral("Velloq"), QStringLiteral("Upload/Download")).setValue("Settings/Split", 1);
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        QVERIFY(frame->GetTrafficView());
        QCOMPARE(app.Document().m_data.m_trafficOn.load(), 1);
        QStringList labels;
        for (const QString& line : frame->GetTrafficView()->TrafficLines())
            labels << line.left(4);
        // The view's four lines start with their four-character labels, in this order.
        QCOMPARE(labels, (QStringList{"RxB:", "RxC:", "TxB:", "TxC:"}));
        // The sheet is the lower pane's, whichever pane has the focus.
        frame->GetTrafficView()->setFocus();
        // The page click still switches the sheet while the traffic view has the focus.
        ClickPage(frame, PAGE_EVENTS);
        QCOMPARE(frame->GetActivePageIndex(), int(PAGE_EVENTS));
    }

    void enablesFollowTheSession()
    {
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        QAction* abort = frame->Action(ID_ABORT);
        QVERIFY(!abort->isEnabled());
        app.Context().commandEnables.Set(ID_ABORT, 1);
        // Enables reach the actions after a delay, hence the waits.
        QTRY_VERIFY(abort->isEnabled());
        // Escape that no editor takes is Stop.
        QSignalSpy stops(abort, &QAction::triggered);
        // An edit added to the online page that does not take Escape for itself.
        auto* edit = new QLineEdit(GetMainSheet()->m_pageOnline);
        // Going to another page and back shows the online page again, now with the new edit.
        ClickPage(frame, PAGE_MASTER);
        ClickPage(frame, PAGE_ONLINE);
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(stops.count(), 1);
        app.Context().commandEnables.Set(ID_ABORT, 0);
        QTRY_VERIFY(!abort->isEnabled());
        QTest::keyClick(edit, Qt::Key_Escape);
        // With Stop disabled, Escape triggers nothing: the count stays 1.
        QCOMPARE(stops.count(), 1);
    }

    void goToControl_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("password");
        QTest::newRow("open installer page") << int(PAGE_INSTALLER) << "";
        QTest::newRow("guarded installer page") << int(PAGE_INSTALLER) << "333333";
        QTest::newRow("guarded master page") << int(PAGE_MASTER) << "222222";
    }
    void goToControl()
    {
        QFETCH(int, page);
        QFETCH(QString, password);
        Sandbox sandbox;
        // Only the page under test is guarded, and only when the row gives a password.
        Sandbox::SetPasswords({"", page == PAGE_MASTER ? password : "", page == PAGE_INSTALLER ? password : "", "",
                               ""});
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        CSheetMain* sheet = GetMainSheet();
        // A control near the end of the page, far below the fold.
        QWidget* pageWidget = page == PAGE_MASTER ? static_cast<QWidget*>(sheet->m_pageMaster)
                                                  : static_cast<QWidget*>(sheet->m_pageInst);
        // Builds the page's controls, so the edit can be found before the page was ever shown.
        sheet->GetPage(page)->EnsureInitialized();
        const int editId = page == PAGE_MASTER ? int(IDC_M_DIAL_SEQUENCES) : int(IDC_DIAL_SEQUENCES);
        auto* edit = GetDlgItemAs<QLineEdit>(pageWidget, editId);
        QVERIFY(edit);
        // Starts from a different page than the target, so the call has to switch pages.
        const int onScreen = page == PAGE_MASTER ? PAGE_ONLINE : PAGE_MASTER;
        ClickPage(frame, onScreen);

        frame->GoToControl(edit, QStringLiteral("Valor inválido"));
        if (!password.isEmpty()) {
            // A plain box, as every message the window is posted.
            QTRY_COMPARE(sandbox.messages, QStringList{Text(page == PAGE_MASTER ? 275 : 276)});
            QCOMPARE(sandbox.icons, QList<QMessageBox::Icon>{QMessageBox::NoIcon});
            QCOMPARE(frame->GetActivePageIndex(), onScreen);
            QVERIFY(!frame->LastBalloonTip());
            return;
        }
        QCOMPARE(frame->GetActivePageIndex(), int(PAGE_INSTALLER));
        // The installer page's toolbar buttons (11) show in place of the master's (9).
        QVERIFY(frame->IsToolbarButtonVisible(11));
        QVERIFY(!frame->IsToolbarButtonVisible(9));
        QVERIFY(frame->Action(ID_PAGE_INSTALLER)->isChecked());
        QCOMPARE(QApplication::focusWidget(), edit);
        QVERIFY(frame->LastBalloonTip());
        QCOMPARE(frame->LastBalloonTip()->text(), QStringLiteral("Valor inválido"));
        QScrollArea* view = frame->GetFormView();
        const QRect shown(edit->mapTo(view->viewport(), QPoint(0, 0)), edit->size());
        // The form view scrolled so the whole edit lies inside its viewport.
        QVERIFY(view->viewport()->rect().contains(shown));
        QVERIFY(sandbox.messages.isEmpty());
    }
};

// Builds the Qt test application and runs each slot of MainFrameTest.
QTEST_MAIN(MainFrameTest)
#include "mainframe_test.moc"
