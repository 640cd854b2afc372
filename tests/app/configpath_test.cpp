/*
 * Checks where the program puts and reads its configuration files. ResolveConfigPath and
 * InitConfigPath pick the program's own folder when it can be written; otherwise they pick a
 * CorvaneRPS folder under XDG_CONFIG_HOME or HOME/.config and keep the program folder as a
 * fallback. ConfigReadPath prefers the user's copy and otherwise reads the installed one. Before
 * each row, init points HOME into one temporary folder shared by every slot and clears
 * XDG_CONFIG_HOME, so each expected path is a fixed path under m_root. One case starts the whole
 * application on installed files; another reruns this binary as another user.
 */
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <fstream>

#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>

#include "ShellTestSupport.h"
#include "app/CUploadApp.h"
#include "pages/CPageKestrin.h"
#include "document/ConfigPath.h"
#include "document/ConnectionConfig.h"
#include "document/KestrinDefFile.h"
#include "link/session/ProgramContext.h"

using corvane::ResolveConfigPath;
namespace fs = std::filesystem;

class ConfigPathTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every row of every slot. m_tmp lives as long as the test object, so files left
    // by earlier slots stay under m_root, and slots that need empty folders remove them first.
    void init()
    {
        QVERIFY(m_tmp.isValid());
        m_root = m_tmp.path().toStdString();
        qputenv("HOME", QByteArray::fromStdString((m_root / "home").string()));
        qunsetenv("XDG_CONFIG_HOME");
    }

    void writableProgramFolderHoldsTheFile()
    {
        // A folder the test may write yields the file directly inside it, with no CorvaneRPS
        // subfolder.
        QCOMPARE(QString::fromStdString(ResolveConfigPath(m_root).string()),
                 QString::fromStdString((m_root / "ZoduzARA.cfg").string()));
    }

    // Tests run as root, for whom every existing folder is writable: a
    // program folder that cannot hold files is one that is not a folder.
    void otherwiseTheUserConfigFolder_data()
    {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QString>("expected");
        // Built from m_tmp rather than m_root, since m_root is only set by init.
        const QString root = QString::fromStdString(m_tmp.path().toStdString());
        QTest::newRow("xdg set") << QByteArray((root + "/xdg").toUtf8())
                                 << root + "/xdg/CorvaneRPS/ZoduzARA.cfg";
        QTest::newRow("xdg unset") << QByteArray() << root + "/home/.config/CorvaneRPS/ZoduzARA.cfg";
        // A relative XDG_CONFIG_HOME is treated like an unset one, so this row expects
        // HOME/.config.
        QTest::newRow("xdg relative") << QByteArray("rel/cfg")
                                      << root + "/home/.config/CorvaneRPS/ZoduzARA.cfg";
    }
    void otherwiseTheUserConfigFolder()
    {
        QFETCH(QByteArray, xdg);
        QFETCH(QString, expected);
        if (!xdg.isEmpty())
            qputenv("XDG_CONFIG_HOME", xdg);
        const fs::path notAFolder = m_root / "plain-file";
        std::ofstream(notAFolder) << "x";
        // Each of these gives the same user path: a regular file, a folder that does not exist and
        // an empty path.
        for (const fs::path& programDir : {notAFolder, m_root / "missing", fs::path{}})
            QCOMPARE(QString::fromStdString(ResolveConfigPath(programDir).string()), expected);
    }

    void makesMissingFoldersOwnerOnly()
    {
        const fs::path file = m_root / "a" / "b" / "ZoduzARA.cfg";
        // Creates both missing parents, a and b. Once other bits are masked off, each must have
        // exactly the owner's read, write and search permissions.
        QVERIFY(corvane::MakeConfigFolder(file));
        for (const fs::path& made : {m_root / "a", m_root / "a" / "b"})
            QCOMPARE(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
        QVERIFY(corvane::MakeConfigFolder(file)); // already there

        std::ofstream(m_root / "file") << "x";
        // A regular file in the middle of the path makes the call return false.
        QVERIFY(!corvane::MakeConfigFolder(m_root / "file" / "sub" / "ZoduzARA.cfg"));
    }

    // The user's own file wins when it is there; else the one an
    // administrator put next to a program whose folder cannot be written.
    void readWhereTheFileIs_data()
    {
        QTest::addColumn<bool>("own");     // the user's file is there
        QTest::addColumn<bool>("beside");  // the file next to the program is there
        QTest::addColumn<bool>("fallback"); // the program's folder cannot be written
        QTest::addColumn<bool>("readOwn");
        QTest::newRow("both") << true << true << true << true;
        QTest::newRow("only next to the program") << false << true << true << false;
        QTest::newRow("neither") << false << false << true << false;
        QTest::newRow("only the user's") << true << false << true << true;
        QTest::newRow("a writable program folder") << false << true << false << true;
    }
    void readWhereTheFileIs()
    {
        QFETCH(bool, own);
        QFETCH(bool, beside);
        QFETCH(bool, fallback);
        QFETCH(bool, readOwn);
        const fs::path user = m_root / "user";
        const fs::path program = m_root / "program";
        // Both folders are emptied because m_root persists across rows, and a file left by the
        // previous row would change which copy exists.
        fs::remove_all(user);
        fs::remove_all(program);
        fs::create_directories(user);
        fs::create_directories(program);
        corvane::g_ConfigPath = user / "ZoduzARA.cfg";
        // An empty fallback stands for a writable program folder. Then the user's path is returned
        // even when a file lies next to the program, as the last row shows.
        corvane::g_ConfigFallbackPath = fallback ? program / "ZoduzARA.cfg" : fs::path{};
        for (const char* name : {"ZoduzARA.cfg", "Kestrin.def"}) {
            if (own)
                std::ofstream(user / name) << "x";
            if (beside)
                std::ofstream(program / name) << "x";
            // Only existence matters, since the files hold one byte. In the "neither" row the
            // fallback path is returned although no file is there.
            QCOMPARE(corvane::ConfigReadPath(name), (readOwn ? user : program) / name);
        }
    }

    void fallbackOnlyForAnotherPlace()
    {
        corvane::InitConfigPath(m_root);
        // A writable folder keeps the file inside it and leaves no fallback.
        QCOMPARE(corvane::g_ConfigPath, m_root / "ZoduzARA.cfg");
        QVERIFY(corvane::g_ConfigFallbackPath.empty());
        std::ofstream(m_root / "plain-file") << "x";
        corvane::InitConfigPath(m_root / "plain-file");
        // An unwritable place sends the file under HOME/.config as set by init, and keeps the
        // program's copy as the fallback for reading.
        QCOMPARE(corvane::g_ConfigPath, m_root / "home/.config/CorvaneRPS/ZoduzARA.cfg");
        QCOMPARE(corvane::g_ConfigFallbackPath, m_root / "plain-file" / "ZoduzARA.cfg");
    }

    // A read-only installation starts with the connection file and the
    // module template installed next to it; "Salvar" writes the user's own.
    void readOnlyInstallationStartsWithItsFiles()
    {
        shelltest::Sandbox sandbox;
        const fs::path program = m_root / "program";
        fs::remove_all(program);
        fs::remove_all(m_root / "user");
        fs::create_directories(program);
        corvane::ConnectionGlobals installed;
        // The installed copies carry values that differ from the defaults (port 4003, account
        // 0x1234, local port 4242), so the checks below can tell that they were read.
        installed.g_PanelPort = 4003;
        installed.g_Account = 0x1234;
        QCOMPARE(corvane::SaveConnectionConfig(program / "ZoduzARA.cfg", installed), 0u);
        corvane::KestrinSettings record = corvane::KestrinDefaultSettings;
        record.SetWord(corvane::KestrinSettings::kLocalPort, 4242);
        QVERIFY(corvane::WriteKestrinDefFile(program / "Kestrin.def", record));
        // Set after the Sandbox, which had pointed g_ConfigPath at its own file. The user folder
        // was just removed, so only the installed copies can be found.
        corvane::g_ConfigPath = m_root / "user" / "ZoduzARA.cfg";
        corvane::g_ConfigFallbackPath = program / "ZoduzARA.cfg";

        corvane::CUploadApp app;
        app.m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(app.InitInstance(QStringList{QStringLiteral("CorvaneRPS")}));
        // The Sandbox records every message box, so an empty list means starting raised none.
        QVERIFY2(sandbox.messages.isEmpty(), qPrintable(sandbox.messages.join('|')));
        QCOMPARE(app.Context().connection.g_PanelPort, uint16_t(4003));
        QCOMPARE(app.Context().connection.g_Account, uint16_t(0x1234));
        QCOMPARE(app.g_PageKestrin->m_settings.Word(corvane::KestrinSettings::kLocalPort), uint16_t(4242));
    }

    // Run as a user who may not write the program's folder: the file next
    // to the program is read, and "Salvar" would write the user's own.
    void programFolderOfAnotherUser()
    {
        if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
            QSKIP("needs root and setpriv to run as another user");
        const QString self = QCoreApplication::applicationFilePath();
        const QString asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        if (std::system((asNobody + "test -x '" + self + "'").toUtf8().constData()) != 0)
            QSKIP("this test program cannot be run by another user from where it lies");
        // Opens the temporary folder to others so the other user can reach into it. The program
        // folder stays owned by the test's user, so the other user cannot write it, while the home
        // folder is handed over to uid 65534.
        fs::permissions(m_root, fs::perms(0755));
        const fs::path program = m_root / "installed";
        const fs::path user = m_root / "nobody";
        fs::create_directories(program);
        fs::create_directories(user);
        QCOMPARE(::chown(user.c_str(), 65534, 65534), 0);
        corvane::ConnectionGlobals installed;
        installed.g_PanelPort = 4003;
        QCOMPARE(corvane::SaveConnectionConfig(program / "ZoduzARA.cfg", installed), 0u);
        fs::permissions(program / "ZoduzARA.cfg", fs::perms(0644));
        // The child runs only the asAnotherUser slot of this binary, with an empty
        // XDG_CONFIG_HOME. CORVANE_PROGRAM_DIR tells it where the installation is, and exit status
        // 0 means that slot passed.
        const QString command = asNobody + "env HOME='" + QString::fromStdString(user.string()) +
                                "' XDG_CONFIG_HOME= CORVANE_PROGRAM_DIR='" + QString::fromStdString(program.string()) +
                                "' '" + self + "' asAnotherUser >/dev/null 2>&1";
        QCOMPARE(std::system(command.toUtf8().constData()), 0);
    }
    // The other user's half of the test above.
    void asAnotherUser()
    {
        const QByteArray dir = qgetenv("CORVANE_PROGRAM_DIR");
        // Only the parent slot sets this variable, so a normal run skips this slot.
        if (dir.isEmpty())
            QSKIP("run by programFolderOfAnotherUser");
        const fs::path program = dir.toStdString();
        corvane::InitConfigPath(program);
        // HOME here is the value init set inside the child's own temporary folder, which is the
        // same variable InitConfigPath reads.
        QCOMPARE(corvane::g_ConfigPath, fs::path(qgetenv("HOME").toStdString()) / ".config/CorvaneRPS/ZoduzARA.cfg");
        QCOMPARE(corvane::ConfigReadPath("ZoduzARA.cfg"), program / "ZoduzARA.cfg");
        corvane::ConnectionGlobals read;
        QCOMPARE(corvane::LoadConnectionConfig(corvane::ConfigReadPath("ZoduzARA.cfg"), read), 0u);
        QCOMPARE(read.g_PanelPort, uint16_t(4003));
    }

    void programFolderIsThisTestsFolder()
    {
        QCOMPARE(QString::fromStdString(corvane::ProgramFolder().string()),
                 QCoreApplication::applicationDirPath());
    }

private:
    // A single folder for the whole test object, removed when the object is destroyed; m_root
    // holds its path as a filesystem path.
    QTemporaryDir m_tmp;
    fs::path m_root;
};

QTEST_MAIN(ConfigPathTest)
#include "configpath_test.moc"
