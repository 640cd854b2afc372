#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <fstream>

#include <netinet/in.h>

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
    void init()
    {
        QVERIFY(m_tmp.isValid());
        m_root = m_tmp.path().toStdString();
        qputenv("HOME", QByteArray::fromStdString((m_root / "home").string()));
        qunsetenv("XDG_CONFIG_HOME");
    }

    void writableProgramFolderHoldsTheFile()
    {
        QCOMPARE(QString::fromStdString(ResolveConfigPath(m_root).string()),
                 QString::fromStdString((m_root / "ZoduzARA.cfg").string()));
    }

    // Tests run as root, for whom every existing folder is writable: a
    // program folder that cannot hold files is one that is not a folder.
    void otherwiseTheUserConfigFolder_data()
    {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QString>("expected");
        const QString root = QString::fromStdString(m_tmp.path().toStdString());
        QTest::newRow("xdg set") << QByteArray((root + "/xdg").toUtf8())
                                 << root + "/xdg/CorvaneRPS/ZoduzARA.cfg";
        QTest::newRow("xdg unset") << QByteArray() << root + "/home/.config/CorvaneRPS/ZoduzARA.cfg";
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
        for (const fs::path& programDir : {notAFolder, m_root / "missing", fs::path{}})
            QCOMPARE(QString::fromStdString(ResolveConfigPath(programDir).string()), expected);
    }

    void makesMissingFoldersOwnerOnly()
    {
        const fs::path file = m_root / "a" / "b" / "ZoduzARA.cfg";
        QVERIFY(corvane::MakeConfigFolder(file));
        for (const fs::path& made : {m_root / "a", m_root / "a" / "b"})
            QCOMPARE(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
        QVERIFY(corvane::MakeConfigFolder(file)); // already there

        std::ofstream(m_root / "file") << "x";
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
        fs::remove_all(user);
        fs::remove_all(program);
        fs::create_directories(user);
        fs::create_directories(program);
        corvane::g_ConfigPath = user / "ZoduzARA.cfg";
        corvane::g_ConfigFallbackPath = fallback ? program / "ZoduzARA.cfg" : fs::path{};
        for (const char* name : {"ZoduzARA.cfg", "Kestrin.def"}) {
            if (own)
                std::ofstream(user / name) << "x";
            if (beside)
                std::ofstream(program / name) << "x";
            QCOMPARE(corvane::ConfigReadPath(name), (readOwn ? user : program) / name);
        }
    }

    void fallbackOnlyForAnotherPlace()
    {
        corvane::InitConfigPath(m_root);
        QCOMPARE(corvane::g_ConfigPath, m_root / "ZoduzARA.cfg");
        QVERIFY(corvane::g_ConfigFallbackPath.empty());
        std::ofstream(m_root / "plain-file") << "x";
        corvane::InitConfigPath(m_root / "plain-file");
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
        installed.g_PanelPort = 4003;
        installed.g_Account = 0x1234;
        QCOMPARE(corvane::SaveConnectionConfig(program / "ZoduzARA.cfg", installed), 0u);
        corvane::KestrinSettings record = corvane::KestrinDefaultSettings;
        record.SetWord(corvane::KestrinSettings::kLocalPort, 4242);
        QVERIFY(corvane::WriteKestrinDefFile(program / "Kestrin.def", record));
        corvane::g_ConfigPath = m_root / "user" / "ZoduzARA.cfg";
        corvane::g_ConfigFallbackPath = program / "ZoduzARA.cfg";

        corvane::CUploadApp app;
        app.m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(app.InitInstance(QStringList{QStringLiteral("CorvaneRPS")}));
        QVERIFY2(sandbox.messages.isEmpty(), qPrintable(sandbox.messages.join('|')));
        QCOMPARE(app.Context().connection.g_PanelPort, uint16_t(4003));
        QCOMPARE(app.Context().connection.g_Account, uint16_t(0x1234));
        QCOMPARE(app.g_PageKestrin->m_settings.Word(corvane::KestrinSettings::kLocalPort), uint16_t(4242));
    }

    void programFolderIsThisTestsFolder()
    {
        QCOMPARE(QString::fromStdString(corvane::ProgramFolder().string()),
                 QCoreApplication::applicationDirPath());
    }

private:
    QTemporaryDir m_tmp;
    fs::path m_root;
};

QTEST_MAIN(ConfigPathTest)
#include "configpath_test.moc"
