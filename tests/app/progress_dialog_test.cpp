// The main window's worker messages as the session posts them: the progress
// dialog they drive and the message boxes they show.
#include <netinet/in.h>

#include <QLabel>
#include <QPushButton>
#include <QtTest/QtTest>

#include "ShellTestSupport.h"
#include "app/CMainFrame.h"
#include "app/CProgressDlg.h"
#include "app/CUploadApp.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

using namespace corvane;
using shelltest::Sandbox;

namespace {

// One message as the worker posts it. code and arg become the second and third arguments of
// mainFrame.Post.
struct Step {
    uint64_t code;
    int64_t arg; // PROGRESS_STATUS: index into the texts below
};

// Status steps refer to these texts by index, and the rows compare the status field against the
// same entries, so an index must stay within 0 to 2.
const char* const kTexts[] = {"Lendo programação", "Gravando programação", "Passo 2"};

// Posts as the worker does, then lets the window handle what was posted.
void Post(ProgramContext& ctx, const std::vector<Step>& steps)
{
    // Every step is only queued here. The window handles none of them until sendPostedEvents, and
    // then handles them in posting order.
    for (const Step& s : steps) {
        int64_t arg = s.arg;
        // A status text travels as a pointer to a new std::string that the test never deletes.
        // postsToAGoneWindowFreeTheirBlocks checks that such pointers are freed even when no
        // window takes them.
        if (s.code == PROGRESS_STATUS)
            arg = reinterpret_cast<int64_t>(new std::string(kTexts[s.arg]));
        ctx.mainFrame.Post(WM_PROGRESS, s.code, arg);
    }
    // Queued events are delivered synchronously, so the checks after Post see the window's
    // resulting state.
    QCoreApplication::sendPostedEvents();
}

// Reads the text of the control with the given id in the dialog.
QString Item(QWidget* dlg, int id)
{
    return GetWindowText(GetDlgItem(dlg, id));
}

} // namespace

// Registers the step vector with Qt's metatype system so it can serve as a data column in
// sequences_data.
Q_DECLARE_METATYPE(std::vector<Step>)

class ProgressDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<CUploadApp> m_app;
    // Incremented by the abort callback that init installs in place of the session's.
    int m_aborts = 0; // what the dialog asked the session to drop

    CMainFrame* Frame() { return m_app->MainFrame(); }
    ProgramContext& Ctx() { return m_app->Context(); }

private slots:
    void init()
    {
        m_sandbox = std::make_unique<Sandbox>();
        m_app = std::make_unique<CUploadApp>();
        // The loopback address is set before InitInstance, which uses it during start-up.
        m_app->m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(m_app->InitInstance({QStringLiteral("CorvaneRPS")}));
        m_aborts = 0;
        // Installed after InitInstance, so every abort the dialog requests in a test is counted
        // here instead of reaching the session.
        Frame()->ProgressDialog().m_abortOperation = [this] { ++m_aborts; };
    }
    void cleanup()
    {
        // The application goes before the sandbox it was started in.
        m_app.reset();
        m_sandbox.reset();
    }

    void sequences_data()
    {
        QTest::addColumn<std::vector<Step>>("steps");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<bool>("cancelShown");
        QTest::addColumn<QString>("drawn");
        QTest::addColumn<QString>("stepCount");
        // Status index 1 with START 1 gives a write, shown as Enviado without Cancel. The next
        // row, with 0, gives a read, shown as Recebido with Cancel.
        QTest::newRow("write starts: Enviado, no Cancel, 0%")
            << std::vector<Step>{{PROGRESS_STATUS, 1}, {PROGRESS_START, 1}} << true << kTexts[1] << "Enviado"
            << false << "0%" << "0";
        QTest::newRow("read starts: Recebido, Cancel")
            << std::vector<Step>{{PROGRESS_STATUS, 0}, {PROGRESS_START, 0}} << true << kTexts[0] << "Recebido"
            << true << "0%" << "0";
        QTest::newRow("position 50 draws 50%")
            << std::vector<Step>{{PROGRESS_STATUS, 0}, {PROGRESS_START, 0}, {PROGRESS_POS, 50}} << true << kTexts[0]
            << "Recebido" << true << "50%" << "0";
        // One position gives count 0, three give 2, and a status after one position gives 1, so
        // each update after the first raises the count by one.
        QTest::newRow("third update shows count 2")
            << std::vector<Step>{{PROGRESS_STATUS, 0}, {PROGRESS_START, 0}, {PROGRESS_POS, 10}, {PROGRESS_POS, 20},
                                 {PROGRESS_POS, 30}}
            << true << kTexts[0] << "Recebido" << true << "30%" << "2";
        QTest::newRow("second status only refreshes")
            << std::vector<Step>{{PROGRESS_STATUS, 0}, {PROGRESS_START, 0}, {PROGRESS_POS, 40}, {PROGRESS_STATUS, 2}}
            << true << kTexts[2] << "Recebido" << true << "40%" << "1";
        // A text message without START keeps the dialog open but leaves the direction at its
        // initial Received, with nothing drawn.
        QTest::newRow("text id keeps the dialog and sets its text")
            << std::vector<Step>{{PROGRESS_STATUS, 0}, {PROGRESS_TEXT, 5}} << true << "Enviado" << "Received"
            << true << "" << "0";
        // After DONE the dialog is no longer open, but m_progressDlg still holds it, so its last
        // status, direction and 100% are still checked.
        QTest::newRow("done closes") << std::vector<Step>{{PROGRESS_STATUS, 0}, {PROGRESS_START, 0},
                                                          {PROGRESS_POS, 100}, {PROGRESS_DONE, 0}}
                                     << false << kTexts[0] << "Recebido" << true << "100%" << "0";
        // Without a preceding status, START opens no dialog. When m_progressDlg stays null, only
        // the open check applies.
        QTest::newRow("start without a dialog is dropped")
            << std::vector<Step>{{PROGRESS_START, 1}, {PROGRESS_POS, 50}, {PROGRESS_DONE, 0}} << false << ""
            << "Received" << true << "" << "0";
    }
    void sequences()
    {
        QFETCH(std::vector<Step>, steps);
        QFETCH(bool, open);
        Post(Ctx(), steps);
        // OpenProgressDialog reports only a shown dialog, while m_progressDlg can outlive closing.
        QCOMPARE(Frame()->OpenProgressDialog() != nullptr, open);
        CProgressDlg* dlg = Frame()->m_progressDlg;
        if (!dlg)
            return;
        QTEST(Item(dlg, CProgressDlg::IDC_STATUS), "status");
        QTEST(Item(dlg, CProgressDlg::IDC_DIRECTION), "direction");
        // Cancel, step count and modality are checked only on a dialog that is still open.
        if (open) {
            QTEST(dlg->m_btnCancel->isVisible(), "cancelShown");
            QTEST(Item(dlg, CProgressDlg::IDC_STEPS), "stepCount");
            QVERIFY(dlg->isModal() || dlg->windowModality() == Qt::ApplicationModal);
        }
        QTEST(dlg->m_progress->DrawnText(), "drawn");
        // No sequence here asks for an abort.
        QCOMPARE(m_aborts, 0);
    }

    void cancelDuringAReadAbortsOnce()
    {
        Post(Ctx(), {{PROGRESS_STATUS, 0}, {PROGRESS_START, 0}, {PROGRESS_POS, 10}});
        CProgressDlg* dlg = Frame()->OpenProgressDialog();
        QVERIFY(dlg);
        // Cancel during a read closes the dialog and asks for exactly one abort.
        QTest::mouseClick(dlg->m_btnCancel, Qt::LeftButton);
        QVERIFY(!Frame()->OpenProgressDialog());
        QCOMPARE(m_aborts, 1);
        // What the worker still posts reaches no dialog and aborts nothing more.
        Post(Ctx(), {{PROGRESS_POS, 20}, {PROGRESS_DONE, 0}});
        QCOMPARE(m_aborts, 1);
    }

    void closeBoxDuringAReadAborts()
    {
        Post(Ctx(), {{PROGRESS_STATUS, 0}, {PROGRESS_START, 0}});
        // Closing a read's window counts as an abort, just as Cancel does.
        Frame()->OpenProgressDialog()->close();
        QVERIFY(!Frame()->OpenProgressDialog());
        QCOMPARE(m_aborts, 1);
    }

    void writeIgnoresCloseBoxAndEscapeUntilDone()
    {
        Post(Ctx(), {{PROGRESS_STATUS, 1}, {PROGRESS_START, 1}, {PROGRESS_POS, 30}});
        CProgressDlg* dlg = Frame()->OpenProgressDialog();
        QVERIFY(dlg);
        // During a write, close() returns false and Escape is ignored. Only DONE closes the
        // dialog, and no abort is requested.
        QVERIFY(!dlg->close());
        QTest::keyClick(dlg, Qt::Key_Escape);
        QVERIFY(Frame()->OpenProgressDialog());
        Post(Ctx(), {{PROGRESS_POS, 60}});
        QCOMPARE(dlg->m_progress->DrawnText(), QStringLiteral("60%"));
        Post(Ctx(), {{PROGRESS_DONE, 0}});
        QVERIFY(!Frame()->OpenProgressDialog());
        QCOMPARE(m_aborts, 0);
    }

    void nextOperationOpensTheDialogAfresh()
    {
        // A write runs to DONE first, so the read that follows must not inherit its hidden Cancel,
        // its disallowed abort or its step count.
        Post(Ctx(), {{PROGRESS_STATUS, 1}, {PROGRESS_START, 1}, {PROGRESS_POS, 30}, {PROGRESS_DONE, 0}});
        Post(Ctx(), {{PROGRESS_STATUS, 0}, {PROGRESS_START, 0}});
        CProgressDlg* dlg = Frame()->OpenProgressDialog();
        QVERIFY(dlg);
        QVERIFY(dlg->m_btnCancel->isVisible());
        QCOMPARE(dlg->m_bAbortAllowed, uint8_t{1});
        QCOMPARE(Item(dlg, CProgressDlg::IDC_STEPS), QStringLiteral("0"));
    }

    void showMessage_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("shown");
        // String 151 holds a %d. A zero number leaves the placeholder as it is, while 5 is put in
        // its place.
        QTest::newRow("lParam 0: the text unchanged") << 151 << qint64(0)
                                                      << QString::fromUtf8("Alterar PGM%d na página do instalador.");
        QTest::newRow("lParam 5: the number in its field")
            << 151 << qint64(5) << QString::fromUtf8("Alterar PGM5 na página do instalador.");
    }
    void showMessage()
    {
        QFETCH(int, id);
        QFETCH(qint64, number);
        QFETCH(QString, shown);
        // The string id goes in the code slot and the number in the argument slot.
        Ctx().mainFrame.Post(WM_SHOW_MESSAGE, static_cast<uint64_t>(id), number);
        QCoreApplication::sendPostedEvents();
        // The sandbox records every message box text shown.
        QCOMPARE(m_sandbox->messages, QStringList{shown});
    }

    void postsToAGoneWindowFreeTheirBlocks()
    {
        // Under the leak checker: nothing of these is lost.
        auto* text = new std::string("x");
        auto* block = new uint8_t[4]{1, 2, 3, 4};
        Ctx().mainFrame.Post(WM_PROGRESS, PROGRESS_STATUS, reinterpret_cast<int64_t>(text));
        // PANEL_STATUS_HAS_BLOCK marks the argument as a block pointer, and the 4 shifted to bit 8
        // goes with the block's four bytes.
        Ctx().mainFrame.Post(WM_PANEL_STATUS, STATUS_ZONES_OPEN | PANEL_STATUS_HAS_BLOCK | (4 << 8),
                             reinterpret_cast<int64_t>(block));
        m_app.reset(); // the window goes with the messages still queued
        // The queued messages are flushed after their window is gone, and the leak checker shows
        // whether the string and the block were freed.
        QCoreApplication::sendPostedEvents();
        // A slot without a window frees what is posted to it.
        MessageTargetSlot slot;
        // The slot has no window and is destroyed at the end of the test, and the posted string
        // must not leak.
        slot.Post(WM_PROGRESS, PROGRESS_STATUS, reinterpret_cast<int64_t>(new std::string("y")));
    }
};

// QTEST_MAIN creates the application object and runs each private slot, with init before it and
// cleanup after.
QTEST_MAIN(ProgressDialogTest)
#include "progress_dialog_test.moc"
