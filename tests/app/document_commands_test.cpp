// The document's commands as the main window gives them: which commands are
// enabled after each step, what a refused page store prevents, how an
// operation reaches the session.
#include <netinet/in.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include "ShellTestSupport.h"
#include "widgets/BalloonTip.h"
#include "app/CLogView.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "app/ConnectionDialogs.h"
#include "document/CUploadDoc.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageInst.h"
#include "pages/CPageMaster.h"
#include "platform/Messages.h"

using namespace corvane;
using shelltest::ModalAnswers;
using shelltest::Sandbox;

namespace {

// The communication commands, in the order of the expected strings below.
constexpr int kCommands[] = {ID_CONNECT,         ID_CALLME,         ID_WAIT_CALLBACK, ID_ABORT,
                             ID_READ_INSTALLER,  ID_WRITE_INSTALLER, ID_READ_MASTER,  ID_WRITE_MASTER,
                             ID_READ_EVENTS,     ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN, ID_READ_KESTRIN,
                             ID_WRITE_KESTRIN,   ID_FIRMWARE_UPDATE, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT};

QString Enabled(CMainFrame* frame)
{
    frame->UpdateCommandUi();
    QString s;
    for (int id : kCommands)
        s += frame->Action(id)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// An installer value the store refuses (entry delay 1 empty: "Tem que ter um valor.").
void RefuseInstallerPage(CSheetMain* sheet)
{
    sheet->m_values.inst.m_str2007.clear();
    if (auto* edit = GetDlgItemAs<QLineEdit>(sheet->m_pageInst, 2007))
        edit->clear();
}

} // namespace

class DocumentCommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<CUploadApp> m_app;

    CMainFrame* Frame() { return m_app->MainFrame(); }
    CUploadDoc& Doc() { return m_app->Document(); }
    ProgramContext& Ctx() { return m_app->Context(); }
    CSheetMain* Sheet() { return GetMainSheet(); }

    QString SavedFile()
    {
        const QString path = m_sandbox->Path("saved.rps");
        if (!QFile::exists(path))
            Doc().OnSaveDocument(path.toStdString());
        return path;
    }

private slots:
    void init()
    {
        m_sandbox = std::make_unique<Sandbox>();
        // Nothing answers at the panel address: a session started here waits.
        ConnectionGlobals settings;
        settings.g_LocalPort = 0;
        settings.g_PanelAddress = INADDR_LOOPBACK;
        settings.g_PanelPort = 9; // discard
        SaveConnectionConfig(g_ConfigPath, settings);
        m_app = std::make_unique<CUploadApp>();
        m_app->m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(m_app->InitInstance({QStringLiteral("CorvaneRPS")}));
        QVERIFY(Frame()->HasSocket());
    }
    void cleanup()
    {
        Ctx().sessionWorker.Halt();
        m_app.reset();
        m_sandbox.reset();
    }

    // Connect, CallMe, wait, Stop, read inst., write inst., read master,
    // write master, events, module connect, module CallMe, module read,
    // module write, update, preview, print.
    void enables_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("savedWrites"); // saved write-installer * 10 + saved write-master
        QTest::newRow("constructed") << "" << "1110000001100011" << 0;
        QTest::newRow("DisableCommands") << "disable" << "0000000001100000" << 0;
        QTest::newRow("file opened") << "open" << "1110010101100011" << 0;
        QTest::newRow("file opened, then DisableCommands") << "open disable" << "0000000001100000" << 11;
        // Stop with no link up still starts the module's logout: the connect
        // commands are off while it runs.
        QTest::newRow("Stop") << "abortOn stop" << "0000000000000011" << 0;
        QTest::newRow("wait refused by a page") << "refuse wait" << "1110000001100011" << 0;
    }
    void enables()
    {
        QFETCH(QString, steps);
        for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == "disable")
                Doc().DisableCommands();
            else if (step == "open")
                QVERIFY(m_app->OpenDocumentFile(SavedFile()));
            else if (step == "abortOn") {
                Ctx().commandEnables.Set(ID_ABORT, 1);
                Frame()->UpdateCommandUi();
            } else if (step == "stop")
                Frame()->Action(ID_ABORT)->trigger();
            else if (step == "refuse")
                RefuseInstallerPage(Sheet());
            else if (step == "wait")
                Frame()->Action(ID_WAIT_CALLBACK)->trigger();
        }
        QTEST(Enabled(Frame()), "expected");
        const CommandEnables& e = Ctx().commandEnables;
        QTEST(e.savedWriteInstaller.load() * 10 + e.savedWriteMaster.load(), "savedWrites");
    }

    void waitForCallbackDisablesOnceAndStartsOneWorker()
    {
        QVERIFY(m_app->OpenDocumentFile(SavedFile()));
        Frame()->Action(ID_WAIT_CALLBACK)->trigger();
        QVERIFY(Doc().m_data.m_workerRunning.load());
        const CommandEnables& e = Ctx().commandEnables;
        QVERIFY(e.IsEnabled(ID_ABORT));
        QVERIFY(!e.IsEnabled(ID_WAIT_CALLBACK));
        QVERIFY(!e.IsEnabled(ID_WRITE_INSTALLER));
        // The opened file can be written once the session is online, as after Connect.
        QCOMPARE(e.savedWriteInstaller.load(), uint8_t{1});
        QCOMPARE(e.savedWriteMaster.load(), uint8_t{1});
        // While the session runs no other document can come in.
        Frame()->UpdateCommandUi();
        QVERIFY(!Frame()->Action(ID_FILE_NEW)->isEnabled());
        QVERIFY(!Frame()->Action(ID_FILE_OPEN)->isEnabled());

        // A read given now goes to this session, queued for its login: no second worker.
        QSignalSpy busy(Frame(), &CMainFrame::panelStatus);
        int queuedAtBusy = -1;
        connect(Frame(), &CMainFrame::panelStatus, this,
                [&] { queuedAtBusy = Doc().m_data.QueuedOperation(); });
        Doc().StartOperation(OP_READ_INSTALLER);
        QCOMPARE(busy.count(), 1);
        QCOMPARE(busy.at(0).at(0).toInt(), int(STATUS_BUSY));
        QCOMPARE(queuedAtBusy, int(OP_NONE)); // the busy status came before the code
        QCOMPARE(Doc().m_data.QueuedOperation(), int(OP_READ_INSTALLER));
        QVERIFY(Ctx().sessionWorker.Running());

        Ctx().sessionWorker.Halt();
        Frame()->UpdateCommandUi();
        QVERIFY(Frame()->Action(ID_FILE_NEW)->isEnabled());
    }

    void refusedStoreStartsNothing_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("connect") << int(ID_CONNECT);
        QTest::newRow("read installer") << int(ID_READ_INSTALLER);
        QTest::newRow("write master") << int(ID_WRITE_MASTER);
        QTest::newRow("wait for callback") << int(ID_WAIT_CALLBACK);
    }
    void refusedStoreStartsNothing()
    {
        QFETCH(int, command);
        Ctx().commandEnables.Set({ID_READ_INSTALLER, ID_WRITE_MASTER}, 1);
        // With the module link up and the default IDs, Connect asks nothing.
        Ctx().kestrin.g_KestrinLinkUp = 1;
        RefuseInstallerPage(Sheet());
        const QString before = Enabled(Frame());
        const auto image = Doc().m_data.m_image;
        QSignalSpy busy(Frame(), &CMainFrame::panelStatus);

        Frame()->Action(command)->trigger();

        QCOMPARE(m_sandbox->messages, QStringList{QString::fromUtf8("Tem que ter um valor.")});
        QCOMPARE(busy.count(), 0);
        QCOMPARE(Enabled(Frame()), before);
        QVERIFY(!Doc().m_data.m_workerRunning.load());
        QVERIFY(!Ctx().sessionWorker.Running());
        QVERIFY(Doc().m_data.m_image == image);
        Ctx().kestrin.g_KestrinLinkUp = 0;
    }

    void failingPageExchangeStopsTheStore()
    {
        // The master page's call time emptied: its own exchange refuses it.
        QVERIFY(Sheet()->SetActivePage(PAGE_MASTER));
        auto* edit = GetDlgItemAs<QLineEdit>(Sheet()->m_pageMaster, IDC_M_CALL_TIME);
        QVERIFY(edit);
        edit->clear();
        Ctx().commandEnables.Set(ID_READ_INSTALLER, 1);
        const QString before = Enabled(Frame());
        const auto image = Doc().m_data.m_image;
        QSignalSpy busy(Frame(), &CMainFrame::panelStatus);
        Frame()->Action(ID_READ_INSTALLER)->trigger();
        QCOMPARE(m_sandbox->messages.size(), 1);
        QCOMPARE(busy.count(), 0);
        QCOMPARE(Enabled(Frame()), before);
        QVERIFY(!Ctx().sessionWorker.Running());
        QVERIFY(Doc().m_data.m_image == image);
        QVERIFY(!m_app->DoSave(m_sandbox->Path("refused.rps")));
        QVERIFY(!QFile::exists(m_sandbox->Path("refused.rps")));
    }

    void sharedValueEditedBeforeAThirdPageIsStored()
    {
        // The installer page's copy of the total call time changes (as its
        // saving exchange leaves it); then the user goes to the online page.
        QVERIFY(Sheet()->SetActivePage(PAGE_INSTALLER));
        Sheet()->m_values.inst.m_n2038 = 77;
        if (auto* edit = GetDlgItemAs<QLineEdit>(Sheet()->m_pageInst, 2038))
            edit->setText("77");
        QVERIFY(Sheet()->SetActivePage(PAGE_ONLINE));
        // The master page, not on screen, shows the installer's value.
        QCOMPARE(GetDlgItemAs<QLineEdit>(Sheet()->m_pageMaster, IDC_M_CALL_TIME)->text(), QStringLiteral("77"));
        QVERIFY(PagesToImage(Frame()->GetFormView(), &Doc()));
        const auto bytes = Doc().m_data.m_eepromMap.EntryBytes(Doc().m_data.m_image, 71);
        QVERIFY(!bytes.empty());
        QCOMPARE(int(bytes[0]), 77);
    }

    void connectNeedsFourHexDigitsOnTheInstallerPage_data()
    {
        QTest::addColumn<QString>("panelId");
        QTest::addColumn<QString>("pcId");
        QTest::newRow("short Panel ID") << "12" << "5678";
        QTest::newRow("empty PC ID") << "1234" << "";
    }
    void connectNeedsFourHexDigitsOnTheInstallerPage()
    {
        QFETCH(QString, panelId);
        QFETCH(QString, pcId);
        QVERIFY(Sheet()->SetActivePage(PAGE_INSTALLER));
        Sheet()->m_values.inst.m_strPanelId = panelId.toStdString();
        Sheet()->m_values.inst.m_strPcId = pcId.toStdString();
        for (auto [id, text] : {std::pair{kIdcPanelId, panelId}, std::pair{kIdcPcId, pcId}})
            if (auto* edit = GetDlgItemAs<QLineEdit>(Sheet()->m_pageInst, id))
                edit->setText(text);
        ModalAnswers answers; // no dialog may come up
        Frame()->Action(ID_CONNECT)->trigger();
        const QString text = QString::fromUtf8("Tem que ter um dígito 4 (HEX).");
        const BalloonTip* tip = Frame()->LastBalloonTip();
        QVERIFY(m_sandbox->messages == QStringList{text} || (tip && tip->isVisible()));
        QCOMPARE(answers.Answered(), 0);
        QVERIFY(!Ctx().sessionWorker.Running());
    }

    void connectionOptionsApplyEverythingAtOnce()
    {
        ModalAnswers answers;
        answers.Add([](QWidget* dialog) {
            auto type = [dialog](int id, const QString& text) {
                auto* edit = GetDlgItemAs<QLineEdit>(dialog, id);
                edit->selectAll();
                QTest::keyClicks(edit, text);
            };
            type(ConnectionDlg::IDC_ACCOUNT, "ABCD");
            type(ConnectionDlg::IDC_PASSWORD, "4321");
            type(ConnectionDlg::IDC_UPDATE_SERVER, "127.0.0.1");
            type(ConnectionDlg::IDC_UPDATE_PORT, "4000");
            QTest::mouseClick(GetDlgItemAs<QPushButton>(dialog, ConnectionDlg::IDOK), Qt::LeftButton);
        });
        Frame()->Action(ID_CONNECTION_OPTIONS)->trigger();
        QCOMPARE(answers.Answered(), 1);
        const ConnectionGlobals& g = Ctx().connection;
        QCOMPARE(g.g_Account, uint16_t{0xABCD});
        QCOMPARE(g.g_Password, std::string("4321"));
        QCOMPARE(g.g_UpdateServer, std::string("127.0.0.1"));
        QCOMPARE(g.g_UpdatePort, 4000);
    }

    void stopWhileOnlineAsksTheSessionToEnd()
    {
        Ctx().g_Online = 1;
        Ctx().commandEnables.Set(ID_ABORT, 1);
        Frame()->UpdateCommandUi();
        Frame()->Action(ID_ABORT)->trigger();
        QCOMPARE(Ctx().g_StopRequested.load(), uint8_t{1});
        QVERIFY(!Ctx().commandEnables.IsEnabled(ID_ABORT));
        Ctx().g_Online = 0;
        Ctx().g_StopRequested = 0;
    }
};

QTEST_MAIN(DocumentCommandsTest)
#include "document_commands_test.moc"
