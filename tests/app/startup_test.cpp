/*
 * Starts the application inside a Sandbox and checks what start-up leads to: the login dialog for
 * the stored page passwords, a document named on the command line, registration of the file type,
 * and the About box. Start gives InitInstance the loopback address and a program name, followed by
 * any extra arguments. ModalAnswers queues handlers that answer modal dialogs in the order they
 * open, and sandbox.messages records the message boxes shown. Each test declares its Sandbox
 * before its CUploadApp, so the application is destroyed first.
 */
#include <netinet/in.h>
#include <sys/stat.h>

#include <QtTest/QtTest>

#include "ShellTestSupport.h"
#include "app/CLogView.h"
#include "app/CLoginDlg.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "app/FileTypeRegistration.h"
#include "document/CUploadDoc.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageLog.h"
#include "platform/StringTable.h"

#include <QComboBox>
#include <QListWidget>
#include <mutex>

using namespace corvane;
using shelltest::ModalAnswers;
using shelltest::Sandbox;

namespace {

// The first argument stands for the program name, and extras such as a document path follow it as
// command-line arguments.
bool Start(CUploadApp& app, const QStringList& extra = {})
{
    app.m_socketAddress = INADDR_LOOPBACK;
    return app.InitInstance(QStringList{QStringLiteral("CorvaneRPS")} + extra);
}

// Expected message texts are loaded from the string table by id, so the checks follow the table
// rather than fixed wording.
QString Text(uint32_t id)
{
    return QString::fromStdString(LoadResString(id));
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives five passwords, one per page, matched to the active page index 0 to 4. The
    // entries are typed into successive login prompts. The messages column holds the string ids
    // expected in order. The page value -1 is never read, because sequences with starts false
    // return before the page check.
    void login_data()
    {
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<QStringList>("entries"); // "<esc>" presses Escape
        QTest::addColumn<bool>("starts");
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("messages");
        const QStringList all{"111111", "222222", "333333", "444444", "555555"};
        QTest::newRow("no passwords") << QStringList{"", "", "", "", ""} << QStringList{} << true << 0
                                      << QList<int>{};
        // An empty password on page 1 opens that page without a prompt. In the row above, all
        // passwords are empty and the start page is 0.
        QTest::newRow("one page open: no login") << QStringList{"111111", "", "333333", "444444", "555555"}
                                                 << QStringList{} << true << 1 << QList<int>{};
        QTest::newRow("entry picks the page") << all << QStringList{"333333"} << true << 2 << QList<int>{};
        // Pages 1 and 2 share a password here, and the lower page, 1, is chosen.
        QTest::newRow("lower page wins") << QStringList{"111111", "222222", "222222", "444444", "555555"}
                                         << QStringList{"222222"} << true << 1 << QList<int>{};
        QTest::newRow("wrong then right") << all << QStringList{"999999", "555555"} << true << 4
                                          << QList<int>{50};
        QTest::newRow("five digits spend a try") << all << QStringList{"12345", "444444"} << true << 3
                                                 << QList<int>{49};
        // Three failed tries end the start: InitInstance returns false and no main window exists.
        QTest::newRow("three failures") << all << QStringList{"999999", "12345", "888888"} << false << -1
                                        << QList<int>{50, 49, 50};
        QTest::newRow("escape") << all << QStringList{"<esc>"} << false << -1 << QList<int>{};
        QTest::newRow("escape after a failure") << all << QStringList{"999999", "<esc>"} << false << -1
                                                << QList<int>{50};
    }
    void login()
    {
        QFETCH(QStringList, passwords);
        QFETCH(QStringList, entries);
        QFETCH(bool, starts);
        QFETCH(int, page);
        QFETCH(QList<int>, messages);
        Sandbox sandbox;
        Sandbox::SetPasswords(passwords);
        ModalAnswers answers;
        QStringList shownAgain;
        // Each entry becomes one handler, used in turn each time the login dialog opens. The
        // handler records the field's text before typing into it.
        for (const QString& entry : entries) {
            answers.Add([&shownAgain, entry](QWidget* dialog) {
                auto* edit = GetDlgItemAs<QLineEdit>(dialog, CLoginDlg::IDC_PASSWORD);
                QCOMPARE(edit->echoMode(), QLineEdit::Password);
                shownAgain << edit->text();
                if (entry == "<esc>")
                    ModalAnswers::Escape()(dialog);
                else
                    ModalAnswers::Type(CLoginDlg::IDC_PASSWORD, entry)(dialog);
            });
        }
        CUploadApp app;
        QCOMPARE(Start(app), starts);
        // Every queued entry was used, so the dialog was answered once for each entry.
        QCOMPARE(answers.Pending(), 0);
        QStringList expected;
        for (int id : messages)
            expected << Text(static_cast<uint32_t>(id));
        QCOMPARE(sandbox.messages, expected);
        // The one dialog serves every try: a rejected entry is shown again.
        for (int i = 1; i < shownAgain.size(); ++i)
            QCOMPARE(shownAgain[i], entries[i - 1]);
        if (!starts) {
            QVERIFY(!app.MainFrame());
            return;
        }
        // The chosen page shows both as the sheet's active index and as the checked page action,
        // whose id is ID_PAGE_ONLINE plus the index.
        QCOMPARE(GetMainSheet()->GetActiveIndex(), page);
        QCOMPARE(app.MainFrame()->Action(ID_PAGE_ONLINE + page)->isChecked(), true);
        QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("untitled - Corvane RPS"));
    }

    void fileOnCommandLine()
    {
        Sandbox sandbox;
        // Only page 0 has a password, so start-up skips the login and opens on page 1.
        Sandbox::SetPasswords({"111111", "", "", "", ""});
        const QString path = sandbox.Path("Loja centro.rps");
        {
            // The document is built with its own ProgramContext in an inner scope, so it is saved
            // and destroyed before the application starts.
            ProgramContext ctx;
            CUploadDoc doc(ctx);
            QCOMPARE(doc.OnNewDocument(), 0u);
            doc.m_data.m_notes = "Ligar antes das 18h";
            doc.m_data.m_eventListNames.push_back("Baixada");
            doc.m_data.m_eventLists.push_back({"linha 1", "linha 2"});
            doc.m_data.m_eventListCount = 2;
            // This replaces the contents of the first list after the second one was added. The
            // chooser checks below expect three entries, with Baixada third.
            doc.m_data.m_eventLists[0] = {"atual 1"};
            QCOMPARE(doc.OnSaveDocument(path.toStdString()), 0u);
        }
        CUploadApp app;
        QVERIFY(Start(app, {path}));
        QVERIFY(sandbox.messages.isEmpty());
        CSheetMain* sheet = GetMainSheet();
        // Opened into the pages, then the start page chosen (the first open one).
        QCOMPARE(sheet->m_values.online.m_strNotes, std::string("Ligar antes das 18h"));
        QCOMPARE(sheet->GetActiveIndex(), 1);
        QCOMPARE(sheet->m_pageLog->m_listChooser->count(), 3);
        QCOMPARE(sheet->m_pageLog->m_listChooser->currentIndex(), 0);
        QCOMPARE(sheet->m_pageLog->m_listChooser->itemText(2), QStringLiteral("Baixada"));
        QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("Loja centro.rps - Corvane RPS"));
        // After a good open the write command is enabled, while the broken-file test below expects
        // it disabled.
        QVERIFY(app.Context().commandEnables.IsEnabled(ID_WRITE_INSTALLER));
        QVERIFY(!app.Document().IsModified());
    }

    void openingKeepsThePageOnScreen()
    {
        Sandbox sandbox;
        const QString path = sandbox.Path("outra.rps");
        {
            ProgramContext ctx;
            CUploadDoc doc(ctx);
            QCOMPARE(doc.OnNewDocument(), 0u);
            doc.m_data.m_eventListNames.push_back("Sexta");
            doc.m_data.m_eventLists.push_back({"linha"});
            doc.m_data.m_eventListCount = 2;
            QCOMPARE(doc.OnSaveDocument(path.toStdString()), 0u);
        }
        CUploadApp app;
        QVERIFY(Start(app));
        // The page is switched before the document opens, to check that opening does not move back
        // to the start page.
        app.MainFrame()->SwitchPage(PAGE_INSTALLER);
        CPageLog* log = GetMainSheet()->m_pageLog;
        QCOMPARE(log->m_listChooser->count(), 1);
        QVERIFY(app.OpenDocumentFile(path));
        QCOMPARE(GetMainSheet()->GetActiveIndex(), int(PAGE_INSTALLER));
        QVERIFY(app.MainFrame()->IsToolbarButtonVisible(11));
        QCOMPARE(log->m_listChooser->count(), 2);
        QCOMPARE(log->m_listChooser->itemText(1), QStringLiteral("Sexta"));
        QCOMPARE(log->m_eventList->count(), 0); // list 0, the fresh current list

        // A document without any list (only from a damaged file) gets its empty current list.
        {
            CUploadData& data = app.Document().m_data;
            // The event lists are cleared under their lock, as the document's data guards them
            // with m_eventListLock.
            std::lock_guard<std::mutex> lock(data.m_eventListLock);
            data.m_eventListNames.clear();
            data.m_eventLists.clear();
            data.m_eventListCount = 0;
        }
        // The pages are rebuilt from the emptied data, and the chooser falls back to its single
        // current-list entry.
        app.MainFrame()->GetFormView()->OnInitialUpdate();
        QCOMPARE(log->m_listChooser->count(), 1);
        QCOMPARE(log->m_listChooser->itemText(0), QStringLiteral("Lista atual"));
        QCOMPARE(log->m_eventList->count(), 0);
    }

    void brokenFileOnCommandLine()
    {
        Sandbox sandbox;
        const QString path = sandbox.Path("quebrado.rps");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file holds 100 copies of one byte and is not a readable document. Start-up must
        // still succeed and show message 7102 followed by the path.
        file.write(QByteArray(100, '\x90'));
        file.close();
        CUploadApp app;
        QVERIFY(Start(app, {path}));
        // The message names the file.
        QCOMPARE(sandbox.messages, QStringList{Text(7102) + "\n" + path});
        QVERIFY(app.MainFrame()->isVisible());
        QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("untitled - Corvane RPS"));
        // After the failed open the application keeps the untitled state: start page 0 and writing
        // disabled.
        QCOMPARE(GetMainSheet()->GetActiveIndex(), 0);
        QVERIFY(!app.Context().commandEnables.IsEnabled(ID_WRITE_INSTALLER));
    }

    void unreadableFileOnCommandLine_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("endless device") << "device";
        QTest::newRow("folder") << "folder";
        QTest::newRow("missing") << "missing";
    }

    // Refused at once, without waiting for a writer or reading forever.
    void unreadableFileOnCommandLine()
    {
        QFETCH(QString, kind);
        Sandbox sandbox;
        QString path = sandbox.Path("estranho.rps");
        // A FIFO with no writer, a folder, the endless /dev/zero and a path under a folder that
        // does not exist each give message 7101, not the broken-file 7102.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else if (kind == "device")
            path = QStringLiteral("/dev/zero");
        else
            path = sandbox.Path(QString::fromUtf8("Obras & Reformas Ltda/não existe.rps"));
        CUploadApp app;
        QVERIFY(Start(app, {path}));
        QCOMPARE(sandbox.messages, QStringList{Text(7101) + "\n" + path});
        QVERIFY(app.MainFrame()->isVisible());
        QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("untitled - Corvane RPS"));
    }

    void fileTypeRegistered()
    {
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        // Registration writes a desktop entry and a MIME package under the sandbox's data folder.
        const QString desktop = sandbox.Path("data/applications/corvanerps.desktop");
        const QString mime = sandbox.Path("data/mime/packages/corvanerps.xml");
        QVERIFY(QFile::exists(desktop));
        QVERIFY(QFile::exists(mime));
        QFile entry(desktop);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains("MimeType=application/x-corvanerps-document;"));
        // Unchanged: nothing written; changed program path: the entry again.
        QCOMPARE(RegisterRpsFileType(QCoreApplication::applicationFilePath()), 0);
        QCOMPARE(RegisterRpsFileType(QStringLiteral("/opt/outro/CorvaneRPS")), 1);
    }

    // The desktop entry starts the program with the file, whatever its
    // folder is called: the entry is launched as a file manager launches it.
    void fileTypeEntryStartsTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        // The folder names carry spaces, ampersands, percent signs, dollar signs, quotes,
        // backslashes and backquotes. Each must survive the desktop entry's Exec field codes and
        // quoting without being split or expanded.
        for (const char* name : {"Programas", "Corvane RPS", "Obras & Cia", "Corvane 50%", "taxa 100%%d",
                                 "d\xc3\xb3lar $HOME", "aspas \"x\" e 'y'", "barra \\ invertida \\$", "crase `id`"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    void fileTypeEntryStartsTheProgram()
    {
        QFETCH(QString, folder);
        // GLib's gio launch runs the desktop entry with the file. The row is skipped where gio is
        // absent.
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty())
            QSKIP("gio (libglib2.0-bin) is not installed");
        Sandbox sandbox;
        QVERIFY(QDir().mkpath(sandbox.Path(folder)));
        const QString program = sandbox.Path(folder + "/CorvaneRPS");
        const QString seen = sandbox.Path("arguments.txt");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + seen + "'\n").toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // In a fresh sandbox where nothing was registered the call returns 2, distinct from the 0
        // and 1 of fileTypeRegistered.
        QCOMPARE(RegisterRpsFileType(program), 2);
        const QString file = sandbox.Path("Obras & Reformas Ltda.rps");
        QProcess launch;
        launch.start(gio, {QStringLiteral("launch"), sandbox.Path("data/applications/corvanerps.desktop"), file});
        QVERIFY(launch.waitForFinished());
        QCOMPARE(launch.exitCode(), 0);
        // The script can finish after gio has returned, so the test polls until the argument file
        // has content.
        QTRY_VERIFY(QFileInfo(seen).size() > 0);
        QFile arguments(seen);
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        // Exactly one argument, the document path unchanged, reached the program.
        QCOMPARE(QString::fromUtf8(arguments.readAll()), file + "\n");
    }

    void aboutShowsVersion()
    {
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        ModalAnswers answers;
        QString version, product, caption;
        // The About box is modal, so its contents are read inside the handler. Controls 963 and
        // 340 hold the version and the product name, and Return closes the box so trigger returns.
        answers.Add([&](QWidget* dialog) {
            caption = dialog->windowTitle();
            version = GetWindowText(GetDlgItem(dialog, 963));
            product = GetWindowText(GetDlgItem(dialog, 340));
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        app.MainFrame()->Action(ID_APP_ABOUT)->trigger();
        QCOMPARE(caption, Text(1500));
        // The version must be four dot-separated numbers.
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(version).hasMatch());
        QCOMPARE(product, QStringLiteral("Corvane RPS"));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
