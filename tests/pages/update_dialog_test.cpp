/*
 * Exercises CUpdateDlg against a Context whose module link is marked up but has no socket, so
 * Start launches a firmware update that sends nothing and ends at the acknowledge time-out. Tests
 * type into the server and port fields and click buttons as a user would, record message boxes
 * with MessageRecorder, and read back both the controls and ctx.connection. Reports from an update
 * are imitated by posting WM_UPDATE messages to the dialog through WindowMessageTarget and running
 * the event loop. Tests that start an update wait until it stops running, through Join or by
 * polling, before the context is destroyed.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

#include "MessageRecorder.h"
#include "widgets/AppMessageBox.h"
#include "widgets/DialogHelpers.h"
#include "widgets/WindowMessageTarget.h"
#include "link/module/FirmwareUpdate.h"
#include "link/session/ProgramContext.h"
#include "pages/CUpdateDlg.h"
#include "platform/Messages.h"

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// A context whose module link stands as after an opening (version 1.2.3.4);
// its socket is never opened, so an update started here sends nothing and
// ends with the acknowledge's short time-out.
struct Context : ProgramContext {
    Context()
    {
        KestrinDeviceInfo info;
        info.firmware = {4, 3, 2, 1};
        kestrin.SetDeviceInfo(info);
        kestrin.g_KestrinLinkUp = 1;
        // Keeps an update short; startIsDisabledWhileTheUpdateRuns waits up to 5 s for it to end.
        timeouts.updateAck = 300ms;
        connection.g_UpdateServer = "127.0.0.1";
        connection.g_UpdatePort = 5000;
        connection.g_DefaultUpdateServer = "127.0.0.2";
        connection.g_DefaultUpdatePort = 4321;
    }
};

QString Text(CUpdateDlg& dlg, int id) { return GetWindowText(GetDlgItem(&dlg, id)); }
QLineEdit* Edit(CUpdateDlg& dlg, int id) { return GetDlgItemAs<QLineEdit>(&dlg, id); }
QPushButton* Button(CUpdateDlg& dlg, int id) { return GetDlgItemAs<QPushButton>(&dlg, id); }

void Retype(QLineEdit* edit, const QString& text)
{
    // Select-all then Delete empties the field before typing, so the text replaces the old value.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

using Messages = corvane::testing::MessageRecorder;

void Show(CUpdateDlg& dlg)
{
    dlg.show();
    // Waits for exposure so clicks and focus reach a shown dialog.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
}

} // namespace

class UpdateDialogTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithItsTextsAndTheServerInUse()
    {
        Context ctx;
        CUpdateDlg dlg(ctx);
        QCOMPARE(dlg.windowTitle(), QString("Atualização de Firmware"));
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_STATUS), QString("Não iniciou"));
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_START), QString("Iniciar"));
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_NEW_LABEL), QString("Atualizar para:"));
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_CURRENT_VERSION), QString("1.2.3.4"));
        // The fields open with the server in use, not the defaults.
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_SERVER), QString("127.0.0.1"));
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_PORT), QString("5000"));
        QVERIFY(Edit(dlg, CUpdateDlg::IDC_NEW_VERSION)->isReadOnly());
        QVERIFY(Button(dlg, CUpdateDlg::IDC_START)->isEnabled());
    }

    void defaultsPutTheDefaultServerInTheFields()
    {
        Context ctx;
        CUpdateDlg dlg(ctx);
        Show(dlg);
        Retype(Edit(dlg, CUpdateDlg::IDC_SERVER), "outro.teste");
        // Defaults fills both fields and writes ctx.connection at once, without starting an
        // update.
        QTest::mouseClick(Button(dlg, CUpdateDlg::IDC_DEFAULTS), Qt::LeftButton);
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_SERVER), QString("127.0.0.2"));
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_PORT), QString("4321"));
        QCOMPARE(ctx.connection.g_UpdateServer, std::string("127.0.0.2"));
        QCOMPARE(ctx.connection.g_UpdatePort, 4321);
        QVERIFY(!ctx.firmwareUpdate.Running());
    }

    void portAbove65535StopsStartAtThatField()
    {
        Context ctx;
        Messages messages;
        CUpdateDlg dlg(ctx);
        Show(dlg);
        Retype(Edit(dlg, CUpdateDlg::IDC_PORT), "70000");
        QTest::mouseClick(Button(dlg, CUpdateDlg::IDC_START), Qt::LeftButton);
        // The port refusal uses string 61714 with bounds 0 and 65535; the stored port keeps 5000.
        QCOMPARE(messages.texts, QStringList{LoadResQString(61714).arg(0).arg(65535)});
        QVERIFY(!ctx.firmwareUpdate.Running());
        QCOMPARE(ctx.connection.g_UpdatePort, 5000);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Edit(dlg, CUpdateDlg::IDC_PORT)));
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_STATUS), QString("Não iniciou"));
        QVERIFY(Button(dlg, CUpdateDlg::IDC_START)->isEnabled());
    }

    void serverField_data()
    {
        QTest::addColumn<QString>("server");
        // An empty address marks a refused row; otherwise the four bytes the resolved address must
        // hold.
        QTest::addColumn<QByteArray>("address"); // empty: refused at the field
        QTest::newRow("three numbers") << "192.168.1" << QByteArray();
        QTest::newRow("one number") << "300" << QByteArray();
        QTest::newRow("dot at the end") << "1.2.3.4." << QByteArray();
        QTest::newRow("number above 255") << "1.2.3.256" << QByteArray();
        // A part with four digits is refused even though its value is in range.
        QTest::newRow("four digits") << "0127.0.0.1" << QByteArray();
        // Each part is read as decimal, so 010 is ten, not octal eight.
        QTest::newRow("leading zeros, read as decimals") << "127.000.000.010" << QByteArray("\x7f\0\0\x0a", 4);
        QTest::newRow("dotted address") << "127.0.0.1" << QByteArray("\x7f\0\0\x01", 4);
        QTest::newRow("a name") << "servidor.teste" << QByteArray("\x7f\0\0\x02", 4);
    }

    // The server is a dotted IPv4 address as shown or a name; digits and
    // dots that are no address get the field's message and the focus.
    void serverField()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, address);
        Context ctx;
        std::vector<std::string> asked;
        // Stands for the name service: only the test's name is known.
        ctx.firmwareUpdate.SetResolver([&asked](const std::string& host, uint32_t* found) {
            asked.push_back(host);
            *found = 0x7F000002;
            return host == "servidor.teste";
        });
        Messages messages;
        CUpdateDlg dlg(ctx);
        Show(dlg);
        Retype(Edit(dlg, CUpdateDlg::IDC_SERVER), server);
        QTest::mouseClick(Button(dlg, CUpdateDlg::IDC_START), Qt::LeftButton);
        if (address.isEmpty()) {
            QCOMPARE(messages.texts, QStringList{LoadResQString(7503)});
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Edit(dlg, CUpdateDlg::IDC_SERVER)));
            QVERIFY(!ctx.firmwareUpdate.Running());
            QCOMPARE(ctx.connection.g_UpdateServer, std::string("127.0.0.1"));
            QCOMPARE(Text(dlg, CUpdateDlg::IDC_STATUS), QString("Não iniciou"));
            return;
        }
        QCOMPARE(messages.texts, QStringList());
        QVERIFY(ctx.firmwareUpdate.Running());
        // Join waits for the update's time-out, after which the resolved address is read.
        ctx.firmwareUpdate.Join();
        QCOMPARE(ctx.connection.g_UpdateServer, server.toStdString());
        const auto a = ctx.firmwareUpdate.Resolved().g_ResolvedUpdateAddress;
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(a.data()), 4), address);
        // Dotted addresses never reach the resolver; only the name row asks it, once.
        QCOMPARE(asked.size(), size_t{server == "servidor.teste" ? 1u : 0u});
    }

    void startIsDisabledWhileTheUpdateRuns()
    {
        Context ctx;
        CUpdateDlg dlg(ctx);
        Show(dlg);
        Retype(Edit(dlg, CUpdateDlg::IDC_PORT), "5001");
        QPushButton* start = Button(dlg, CUpdateDlg::IDC_START);
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(ctx.firmwareUpdate.Running());
        QVERIFY(!start->isEnabled());
        QCOMPARE(ctx.connection.g_UpdatePort, 5001);
        QCOMPARE(GetWindowText(dlg.m_progress), QString("Completado"));
        QTest::mouseClick(start, Qt::LeftButton); // no second update
        // No module answers: the update ends and Start may be pressed again.
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 5000);
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_STATUS), QString("Timeout"));
        QVERIFY(!ctx.firmwareUpdate.Running());
    }

    void reportsDriveTheControls()
    {
        Context ctx;
        CUpdateDlg dlg(ctx);
        Show(dlg);
        // Sets up the progress control; a later value of 100 shows its upper bound is 100.
        dlg.m_progress->SetProgressId(52, 0, 100, 1);
        WindowMessageTarget target(&dlg);
        // Posted messages queue until processEvents; the version word 0x02030405 shows as 2.3.4.5.
        target.Post(WM_UPDATE_VERSION, 0x02030405, 0);
        target.Post(WM_UPDATE_STATUS, UTEXT_DOWNLOADING, 0);
        QCoreApplication::processEvents();
        QCOMPARE(dlg.m_progress->DrawnText(), QString()); // no text before the download
        // The percentage is drawn only after text is switched on.
        target.Post(WM_UPDATE_TEXT_ON, 0, 0);
        target.Post(WM_UPDATE_PROGRESS, 50, 0);
        QCoreApplication::processEvents();
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_NEW_VERSION), QString("2.3.4.5"));
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_STATUS), QString("Downloading..."));
        QCOMPARE(dlg.m_progress->value(), 50);
        QCOMPARE(dlg.m_progress->DrawnText(), QString("50%"));
        // 400 is beyond the upper bound and reads back as 100.
        target.Post(WM_UPDATE_PROGRESS, 400, 0);
        target.Post(WM_UPDATE_STATUS, UTEXT_UPDATED, 0);
        target.Post(WM_UPDATE_ENDED, UTEXT_UPDATED, 0);
        QCoreApplication::processEvents();
        QCOMPARE(dlg.m_progress->value(), 100);
        QCOMPARE(Text(dlg, CUpdateDlg::IDC_STATUS), QString("Atualizado com sucesso. Conexão encerrada"));
        QVERIFY(!Button(dlg, CUpdateDlg::IDC_START)->isEnabled()); // the module restarts: nothing to start
    }

    void closingDuringTheUpdateLeavesItRunning()
    {
        Context ctx;
        // Made on the heap so it can be deleted while its update still runs.
        auto* dlg = new CUpdateDlg(ctx);
        Show(*dlg);
        QTest::mouseClick(Button(*dlg, CUpdateDlg::IDC_START), Qt::LeftButton);
        QVERIFY(ctx.firmwareUpdate.Running());
        QTest::mouseClick(Button(*dlg, CUpdateDlg::IDC_CLOSE), Qt::LeftButton);
        QVERIFY(!dlg->isVisible());
        delete dlg;
        ctx.firmwareUpdate.Join(); // it reported into nothing
        // Runs pending events after the join, before a second dialog is built on the same ctx.
        QCoreApplication::processEvents();
        // A new dialog takes the next update's reports.
        CUpdateDlg again(ctx);
        // The finished update leaves the next dialog's Start enabled.
        QVERIFY(Button(again, CUpdateDlg::IDC_START)->isEnabled());
    }

    void percentText_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("percent");
        QTest::newRow("start") << 0 << 100 << 0;
        QTest::newRow("half") << 50 << 100 << 50;
        QTest::newRow("end") << 100 << 100 << 100;
        // Rounded to nearest: 1 of 3 is 33.3 and gives 33, 2 of 3 is 66.7 and gives 67.
        QTest::newRow("a third, rounded down") << 1 << 3 << 33;
        QTest::newRow("two thirds, rounded up") << 2 << 3 << 67;
        // An upper bound of 0 gives 0 instead of dividing by zero.
        QTest::newRow("empty range") << 5 << 0 << 0;
    }
    void percentText()
    {
        QFETCH(int, pos);
        QFETCH(int, upper);
        QFETCH(int, percent);
        QCOMPARE(CTextProgressCtrl::PercentOf(pos, 0, upper), percent);
    }
};

QTEST_MAIN(UpdateDialogTest)
#include "update_dialog_test.moc"
