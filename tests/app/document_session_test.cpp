// The program from its own start-up against the simulated module and panel
// on 127.0.0.1: connect through the dialog, read both programmings into the
// pages, write an edit back, stop.
#include <netinet/in.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

#include "PeerProgram.h"
#include "ShellTestSupport.h"
#include "app/CMainFrame.h"
#include "app/CProgressDlg.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "app/ConnectionDialogs.h"
#include "widgets/StatusBarExt.h"
#include "document/CUploadDoc.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageInst.h"
#include "pages/CPageMaster.h"
#include "peer/SimulatedModule.h"
#include "peer/SimulatedPanel.h"
#include "support/SessionRig.h"

using namespace corvane;
using shelltest::ModalAnswers;
using shelltest::Sandbox;

namespace {

constexpr auto kWait = 20000; // ms; a loaded machine may be slow, a passing run is not

// Entry 16: entry delay 1 (installer 2007); entry 71: total call time
// (installer 2038, master 2206).
constexpr int kEntryDelayEntry = 16;
constexpr int kCallTimeEntry = 71;

// Watches the progress dialog: the direction each run showed when it closed.
class ProgressWatch : public QObject {
public:
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            if (auto* dlg = qobject_cast<CProgressDlg*>(object))
                seen.append(GetWindowText(GetDlgItem(dlg, CProgressDlg::IDC_DIRECTION)));
        return false;
    }
};

} // namespace

class DocumentSessionTest : public QObject {
    Q_OBJECT

private slots:
    void connectReadWriteStop()
    {
        Sandbox sandbox;
        peer::SimulatedModule module;
        auto panel = std::make_shared<peer::SimulatedPanel>();
        module.SetPanel(panel);
        QVERIFY(module.Start());

        // The connection file names the peer.
        QCOMPARE(SaveConnectionConfig(g_ConfigPath, shelltest::PeerConnection(module, *panel)), 0u);

        auto app = std::make_unique<CUploadApp>();
        app->m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(app->InitInstance({QStringLiteral("CorvaneRPS")}));
        ProgramContext& ctx = app->Context();
        ctx.timeouts = testing::SessionTimeouts(testing::SessionRig::kDefaultDivisor);
        CMainFrame* frame = app->MainFrame();
        CUploadDoc& doc = app->Document();
        CSheetMain* sheet = GetMainSheet();
        QVERIFY(frame && sheet && frame->HasSocket());
        module.SetProgramPort(ctx.g_Socket.LocalPort());

        // The panel holds a whole programming (the factory one, its own IDs
        // kept), with two values of its own where the binding finds them.
        shelltest::GiveProgramming(*panel, doc.m_data.m_image);
        const EepromMap map = doc.m_data.m_eepromMap;
        const uint16_t entryDelay = map.Entry(kEntryDelayEntry).address;
        const uint16_t callTime = map.Entry(kCallTimeEntry).address;
        panel->Poke(entryDelay, 25);
        panel->Poke(callTime, 42);

        ModalAnswers answers;
        answers.Add([](QWidget* dialog) {
            QVERIFY(qobject_cast<CallMeDlg*>(dialog));
            QTest::mouseClick(GetDlgItemAs<QPushButton>(dialog, ConnectionDlg::IDC_CONNECT), Qt::LeftButton);
        });
        frame->Action(ID_CONNECT)->trigger();
        QCOMPARE(answers.Answered(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(frame->PanelStatusText(), QStringLiteral("Conectado"), kWait);
        const StatusBarExt::PaneRecord* pane = frame->StatusBar()->Record(CMainFrame::kPanelStatusPane);
        QVERIFY(pane);
        QCOMPARE(pane->backColour, QColor(0, 255, 0));

        ProgressWatch watch;
        QTRY_VERIFY_WITH_TIMEOUT(frame->Action(ID_READ_INSTALLER)->isEnabled(), kWait);
        frame->Action(ID_READ_INSTALLER)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(sheet->m_values.inst.m_str2007, std::string("025"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(frame->Action(ID_READ_MASTER)->isEnabled(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(watch.seen, (QStringList{"Recebido"}), kWait);
        frame->Action(ID_READ_MASTER)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frame->Action(ID_WRITE_MASTER)->isEnabled(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(watch.seen, (QStringList{"Recebido", "Recebido"}), kWait);
        QVERIFY(!frame->OpenProgressDialog());
        QCOMPARE(sheet->m_values.master.m_n2206, 42);
        QVERIFY(sheet->SetActivePage(PAGE_MASTER));
        auto* edit = GetDlgItemAs<QLineEdit>(sheet->m_pageMaster, IDC_M_CALL_TIME);
        QVERIFY(edit);
        QCOMPARE(edit->text(), QStringLiteral("42"));

        // An edit on the page goes to the panel (the page takes edits again
        // once the read's refresh has been shown).
        QTRY_VERIFY_WITH_TIMEOUT(edit->isEnabled(), kWait);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "55");
        QVERIFY(doc.IsModified());
        frame->Action(ID_WRITE_MASTER)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(panel->Peek(callTime), uint8_t{55}, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(frame->Action(ID_WRITE_INSTALLER)->isEnabled(), kWait);

        sheet->m_values.inst.m_str2007 = "030";
        if (auto* delay = GetDlgItemAs<QLineEdit>(sheet->m_pageInst, 2007))
            delay->setText("30");
        frame->Action(ID_WRITE_INSTALLER)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(panel->Peek(entryDelay), uint8_t{30}, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(frame->Action(ID_ABORT)->isEnabled() && frame->Action(ID_READ_MASTER)->isEnabled(),
                                 kWait);
        // Each run's dialog closed at its end.
        QTRY_COMPARE_WITH_TIMEOUT(watch.seen, (QStringList{"Recebido", "Recebido", "Enviado", "Enviado"}), kWait);
        QVERIFY(!frame->OpenProgressDialog());

        // Stop ends the panel session; the module link stays.
        frame->Action(ID_ABORT)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!ctx.sessionWorker.Running(), kWait);
        QVERIFY(!ctx.g_Online.load());
        QCoreApplication::sendPostedEvents();
        QVERIFY(frame->PanelStatusText() != QStringLiteral("Conectado"));

        app.reset();
        module.Stop();
    }
};

QTEST_MAIN(DocumentSessionTest)
#include "document_session_test.moc"
