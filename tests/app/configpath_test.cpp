#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <fstream>

#include "document/ConfigPath.h"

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
