#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QToolBar>
#include <QtTest/QtTest>

#include <atomic>
#include <fstream>
#include <optional>
#include <thread>

#include "ShellTestSupport.h"
#include "app/AppSettings.h"
#include "app/CMainFrame.h"
#include "app/CLoginDlg.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "app/IniText.h"
#include "document/CUploadDoc.h"
#include "link/session/ProgramContext.h"
#include "platform/StringTable.h"

using namespace corvane;
using shelltest::ModalAnswers;
using shelltest::Sandbox;
namespace fs = std::filesystem;

namespace {

using Passwords = std::array<QString, kPageCount>;

fs::path Profile()
{
    return AppSettings::FileName().toStdString();
}

// What the framework itself reads from the profile.
QVariant Stored(const QString& key)
{
    return QSettings(AppSettings::FileName(), QSettings::IniFormat).value(key);
}

QString Message(uint32_t id)
{
    return AppSettings::MessageNamingFile(id);
}

void ClickPage(CMainFrame* frame, int page)
{
    QWidget* button = frame->PageBar()->widgetForAction(frame->Action(ID_PAGE_ONLINE + page));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

bool Start(CUploadApp& app)
{
    app.m_socketAddress = INADDR_LOOPBACK;
    return app.InitInstance(QStringList{QStringLiteral("CorvaneRPS")});
}

// Ways a profile that is there cannot be read, even by root.
enum class Unreadable { Folder, Fifo, TooLarge, DanglingLink };

void MakeUnreadable(Unreadable how)
{
    const fs::path profile = Profile();
    fs::create_directories(profile.parent_path());
    fs::remove(profile);
    switch (how) {
    case Unreadable::Folder:
        fs::create_directory(profile);
        break;
    case Unreadable::Fifo:
        QCOMPARE(::mkfifo(profile.c_str(), 0600), 0);
        break;
    case Unreadable::TooLarge: {
        std::ofstream out(profile);
        out << "[Settings]\nPassword1=111111\n; " << std::string(2u << 20, 'x') << "\n";
        break;
    }
    case Unreadable::DanglingLink:
        fs::create_symlink(profile.parent_path() / "unmounted" / "Download.conf", profile);
        break;
    }
}

// TMPDIR pointed elsewhere for one test.
class TmpDirSetting {
public:
    explicit TmpDirSetting(const QByteArray& value) : m_old(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", value);
    }
    ~TmpDirSetting()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray m_old;
    bool m_had;
};

// A tiny tmpfs, full or mounted read-only, for as long as the object lives.
class SmallFilesystem {
public:
    SmallFilesystem(const fs::path& at, bool readOnly) : m_at(at)
    {
        fs::create_directories(at);
        if (::geteuid() != 0 || ::mount("tmpfs", at.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=4k") != 0)
            return;
        m_mounted = true;
        std::ofstream fill(at / "fill", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && fill; ++i)
            fill.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
    }
    ~SmallFilesystem()
    {
        if (m_mounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

private:
    fs::path m_at;
    bool m_mounted = false;
};

} // namespace

class ProfileTest : public QObject {
    Q_OBJECT
private slots:
    // The profile is read and written where it is: a temporary folder that
    // cannot be used changes nothing.
    void noTemporaryFolderNeeded_data()
    {
        QTest::addColumn<QString>("tmpdir");
        QTest::newRow("a regular file") << "file";
        QTest::newRow("a full filesystem") << "full";
        QTest::newRow("a read-only filesystem") << "read-only";
    }
    void noTemporaryFolderNeeded()
    {
        QFETCH(QString, tmpdir);
        Sandbox sandbox;
        AppSettings::SetPagePasswords({"111111", "", "", "", ""});
        std::ofstream(sandbox.Path("file").toStdString()) << "x";
        std::optional<SmallFilesystem> mounted;
        if (tmpdir != "file") {
            mounted.emplace(sandbox.Path(tmpdir).toStdString(), tmpdir == "read-only");
            if (!mounted->Mounted())
                QSKIP("mounting a filesystem takes root");
        }
        TmpDirSetting tmp(sandbox.Path(tmpdir).toUtf8());

        QCOMPARE(AppSettings::PagePassword(0), QStringLiteral("111111"));
        AppSettings::SetPagePasswords({"111111", "222222", "", "", ""});
        AppSettings::SetPlacement(QRect(5, 6, 700, 500));
        AppSettings::SetRecentFiles({QStringLiteral("/x/a.rps")});
        QCOMPARE(Stored("Settings/Password2").toString(), QStringLiteral("222222"));
        QCOMPARE(AppSettings::PagePasswords(), (Passwords{"111111", "222222", "", "", ""}));
        QCOMPARE(AppSettings::Placement(), QRect(5, 6, 700, 500));
        QCOMPARE(AppSettings::RecentFiles(), QStringList{QStringLiteral("/x/a.rps")});
    }

    // A profile that is there but cannot be read never counts as one without
    // passwords: the program says so, naming the file, and does not start.
    void unreadableProfileStopsTheStart_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("a folder") << int(Unreadable::Folder);
        QTest::newRow("a FIFO") << int(Unreadable::Fifo);
        QTest::newRow("over its size limit") << int(Unreadable::TooLarge);
        QTest::newRow("a link to nothing") << int(Unreadable::DanglingLink);
    }
    void unreadableProfileStopsTheStart()
    {
        QFETCH(int, how);
        Sandbox sandbox;
        MakeUnreadable(Unreadable(how));
        CUploadApp app;
        QVERIFY(!Start(app));
        QVERIFY(!app.MainFrame());
        QCOMPARE(sandbox.messages.size(), 1);
        QVERIFY2(sandbox.messages[0].contains(AppSettings::FileName()), qPrintable(sandbox.messages[0]));
        QCOMPARE(sandbox.messages[0], Message(AppSettings::IDS_PROFILE_UNREADABLE));
        // Nothing is written over it either.
        QVERIFY(!AppSettings::PagePasswords());
        QVERIFY(!AppSettings::SetPlacement(QRect(1, 2, 700, 500)));
        QVERIFY(!AppSettings::SetPagePasswords({"", "", "", "", ""}));
        QVERIFY(!AppSettings::UpdateRecentFiles([](QStringList& files) { files = {"/x/a.rps"}; }));
    }

    // A profile that can no longer be read once the program runs: a guarded
    // page does not open, nor does the password dialog.
    void profileLostWhileRunning()
    {
        Sandbox sandbox;
        Sandbox::SetPasswords({"", "222222", "", "", ""});
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        MakeUnreadable(Unreadable::Folder);
        ModalAnswers answers; // a login asked for would be answered with the password
        answers.Add(ModalAnswers::Type(CLoginDlg::IDC_PASSWORD, "222222"));
        ClickPage(frame, PAGE_MASTER);
        QCOMPARE(frame->GetActivePageIndex(), int(PAGE_ONLINE));
        QCOMPARE(answers.Pending(), 1);
        QCOMPARE(sandbox.messages, QStringList{Message(AppSettings::IDS_PROFILE_UNREADABLE)});
        frame->Action(ID_CHANGE_PASSWORDS)->trigger();
        QCOMPARE(answers.Pending(), 1);
        QCOMPARE(sandbox.messages.size(), 2);
        QCOMPARE(sandbox.messages[1], Message(AppSettings::IDS_PROFILE_UNREADABLE));
    }

    // A change that cannot be saved says so, naming the file: passwords,
    // recent files and the placement at close.
    void changeThatCannotBeSavedIsReported()
    {
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        // The profile's folder is a file: there is no profile, and none can be written.
        fs::create_directories(Profile().parent_path().parent_path());
        fs::remove_all(Profile().parent_path());
        std::ofstream(Profile().parent_path()) << "x";
        QVERIFY(fs::is_regular_file(Profile().parent_path()));
        const QString notSaved = Message(AppSettings::IDS_PROFILE_NOT_SAVED);

        ModalAnswers answers;
        answers.Add(ModalAnswers::Type(CNewPassDlg::IDC_FIRST_PASSWORD, "123456"));
        frame->Action(ID_CHANGE_PASSWORDS)->trigger();
        QCOMPARE(answers.Pending(), 0);
        QCOMPARE(sandbox.messages, QStringList{notSaved});

        QVERIFY(app.OpenDocumentFile(sandbox.Path("none.rps")) == false);
        sandbox.messages.clear();
        {
            ProgramContext ctx;
            CUploadDoc doc(ctx);
            QCOMPARE(doc.OnNewDocument(), 0u);
            QCOMPARE(doc.OnSaveDocument(sandbox.Path("a.rps").toStdString()), 0u);
        }
        QVERIFY(app.OpenDocumentFile(sandbox.Path("a.rps")));
        QCOMPARE(sandbox.messages, QStringList{notSaved});

        sandbox.messages.clear();
        QVERIFY(frame->close());
        QCOMPARE(sandbox.messages, QStringList{notSaved});
    }

    // The password dialog writes only the password it changed: one set
    // meanwhile by another window stays.
    void passwordDialogWritesOnlyItsChange()
    {
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        ModalAnswers answers;
        answers.Add([](QWidget* dialog) {
            AppSettings::SetPagePasswords({"", "222222", "", "", ""}); // the other window
            ModalAnswers::Type(CNewPassDlg::IDC_FIRST_PASSWORD, "111111")(dialog);
        });
        app.MainFrame()->Action(ID_CHANGE_PASSWORDS)->trigger();
        QCOMPARE(answers.Pending(), 0);
        QCOMPARE(AppSettings::PagePasswords(), std::optional(Passwords{"111111", "222222", "", "", ""}));
        QVERIFY(sandbox.messages.isEmpty());
    }

    // Values written here read the same through the framework's own
    // settings reader, and values it wrote read the same here.
    void valuesReadAsTheFrameworkReadsThem_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("digits") << "123456";
        QTest::newRow("empty") << "";
        QTest::newRow("path with spaces") << "/home/ana/Obras e Reformas/Loja centro.rps";
        QTest::newRow("comma") << "/x/dois, três.rps";
        QTest::newRow("semicolon and equals") << "/x/a;b=c.rps";
        QTest::newRow("quotes and backslash") << "/x/\"a\"\\b.rps";
        QTest::newRow("leading and trailing spaces") << "  /x/a.rps  ";
        QTest::newRow("at sign first") << "@String(x)";
        QTest::newRow("accents and symbols") << "/x/São Paulo & Cia ção 😀.rps";
        QTest::newRow("control characters") << QString("a\tb\nc") + QChar(1) + "f";
        QTest::newRow("hex digit after an escape") << QString("a") + QChar(0x1F) + "bc";
    }
    void valuesReadAsTheFrameworkReadsThem()
    {
        QFETCH(QString, value);
        Sandbox sandbox;
        const QString file = sandbox.Path("t.conf");
        IniText text;
        text.Set(QStringLiteral("Recent File List/File1"), value);
        text.Set(QStringLiteral("Settings/Left"), QString::number(-12));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(text.Bytes());
        }
        {
            QSettings framework(file, QSettings::IniFormat);
            QCOMPARE(framework.value("Recent File List/File1").toString(), value);
            QCOMPARE(framework.value("Settings/Left").toInt(), -12);
            framework.setValue("Settings/Other", value);
        }
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const IniText back(in.readAll());
        QCOMPARE(back.Value("Settings/Other"), std::optional(value));
        QCOMPARE(back.Value("Recent File List/File1"), std::optional(value));
        QCOMPARE(back.Value("Settings/Left"), std::optional(QStringLiteral("-12")));
    }

    // An edit keeps every line it does not change, comments and unknown keys included.
    void editKeepsOtherLines()
    {
        const QByteArray before = "; kept\n[Settings]\nPassword1=111111\nFoo=\"bar, baz\"\r\n\n[Outro]\nX=1\r\n";
        IniText text(before);
        QCOMPARE(text.Value("Settings/Foo"), std::optional(QStringLiteral("bar, baz")));
        QCOMPARE(text.Value("Outro/X"), std::optional(QStringLiteral("1")));
        QCOMPARE(text.Value("Settings/Left"), std::nullopt);
        text.Set("Settings/Password1", QStringLiteral("222222"));
        text.Set("Settings/Left", QStringLiteral("5"));
        text.Set("Outro/X", std::nullopt);
        text.Set("Recent File List/File1", QStringLiteral("/a.rps"));
        QCOMPARE(text.Bytes(), QByteArray("; kept\n[Settings]\nPassword1=222222\nFoo=\"bar, baz\"\r\nLeft=5\n\n"
                                          "[Outro]\n\n[Recent%20File%20List]\nFile1=/a.rps\n"));
    }

    // Two windows of the program write the profile at the same time: what
    // one writes is never undone by the other's writes of other values.
    void twoWritersKeepEachOthersValues()
    {
        Sandbox sandbox;
        AppSettings::SetPagePasswords({"000000", "", "", "", ""});
        constexpr int kRounds = 150;
        std::atomic<int> undone{0};
        std::atomic<bool> passwordsDone{false};
        std::thread passwords([&] {
            for (int i = 0; i < kRounds; ++i) {
                const QString value = QStringLiteral("%1").arg(100000 + i);
                AppSettings::SetPagePasswords({value, "", "", "", ""});
                if (AppSettings::PagePassword(0) != value)
                    ++undone;
            }
            passwordsDone = true;
        });
        int placements = 0;
        while (!passwordsDone || placements < kRounds) {
            AppSettings::SetPlacement(QRect(placements, 0, 700, 500));
            AppSettings::SetRecentFiles({QStringLiteral("/x/%1.rps").arg(placements)});
            ++placements;
        }
        passwords.join();
        QCOMPARE(undone.load(), 0);
        QCOMPARE(AppSettings::PagePassword(0), QStringLiteral("%1").arg(100000 + kRounds - 1));
        QCOMPARE(AppSettings::Placement().left(), placements - 1);
    }

    // A profile kept in another folder through a link (a dotfiles folder):
    // the link stays and its target takes the change, readable by its owner alone.
    void linkedProfileStaysALink()
    {
        Sandbox sandbox;
        const fs::path dotfiles = sandbox.Path("dotfiles").toStdString();
        fs::create_directories(dotfiles);
        fs::create_directories(Profile().parent_path());
        {
            std::ofstream(dotfiles / "Download.conf") << "[Settings]\nPassword1=111111\nLeft=7\n";
        }
        fs::permissions(dotfiles / "Download.conf", fs::perms(0644));
        fs::create_symlink(dotfiles / "Download.conf", Profile());
        QCOMPARE(AppSettings::PagePassword(0), QStringLiteral("111111"));
        AppSettings::SetPagePasswords({"111111", "222222", "", "", ""});
        QVERIFY(fs::is_symlink(Profile()));
        QCOMPARE(QSettings(QString::fromStdString((dotfiles / "Download.conf").string()), QSettings::IniFormat)
                     .value("Settings/Password2")
                     .toString(),
                 QStringLiteral("222222"));
        QCOMPARE(fs::status(dotfiles / "Download.conf").permissions() & fs::perms::all,
                 fs::perms::owner_read | fs::perms::owner_write);
        QCOMPARE(AppSettings::Placement().left(), 7);
    }

    // A link whose target is missing (a drive not mounted) is not replaced
    // by a profile without the passwords.
    void danglingLinkIsNotReplaced()
    {
        Sandbox sandbox;
        MakeUnreadable(Unreadable::DanglingLink);
        const fs::path target = fs::read_symlink(Profile());
        AppSettings::SetPlacement(QRect(1, 2, 700, 500));
        AppSettings::SetPagePasswords({"111111", "", "", "", ""});
        QVERIFY(fs::is_symlink(Profile()));
        QCOMPARE(fs::read_symlink(Profile()), target);
        QVERIFY(!fs::exists(target));
    }
};

QTEST_MAIN(ProfileTest)
#include "profile_test.moc"
