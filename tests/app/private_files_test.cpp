/*
 * Checks that each of six writers of a password-bearing file (three profile setters, a "cfg"
 * connection file, Kestrin.def and a document) creates its temporary file with mode 0600 beside
 * the target before writing, then renames it into place. A hook installed with
 * SetCreatedFileObserver records each temporary file, with its mode, into g_created while the file
 * is still empty. init installs that hook and sets umask 022; cleanup restores both. Two further
 * tests check that the profile setters keep each other's keys and leave an oversized profile
 * untouched.
 */
#include <sys/stat.h>

#include <QtTest/QtTest>

#include <fstream>
#include <functional>
#include <vector>

#include "ShellTestSupport.h"
#include "app/AppSettings.h"
#include "document/CUploadDoc.h"
#include "document/ConnectionConfig.h"
#include "document/KestrinDefFile.h"
#include "document/SafeFile.h"
#include "link/session/ProgramContext.h"

using namespace corvane;
using shelltest::Sandbox;
namespace fs = std::filesystem;

namespace {

// One temporary file as Observe saw it: its path and its permission bits.
struct Created {
    fs::path path;
    mode_t mode;
};
std::vector<Created> g_created;

// Runs while the writer holds a fresh temporary file, before its first byte.
void Observe(const fs::path& temporary)
{
    struct stat st {};
    // The stat must succeed and show size 0, so the recorded mode is the one the file had before
    // its first byte was written.
    QCOMPARE(::stat(temporary.c_str(), &st), 0);
    QCOMPARE(st.st_size, off_t{0});
    g_created.push_back({temporary, st.st_mode & 07777});
}

// Returns 0 when stat fails, so a missing target fails both the 0600 and the 0644 comparison.
mode_t ModeOf(const fs::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

class PrivateFilesTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Under umask 022 a plain create would give 0644, so a 0600 result shows the writer set
        // the mode itself.
        m_oldMask = ::umask(022);
        m_oldObserver = SetCreatedFileObserver(Observe);
        g_created.clear();
    }
    void cleanup()
    {
        SetCreatedFileObserver(m_oldObserver);
        ::umask(m_oldMask);
    }

    void writtenReadableByTheOwnerAlone_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("existedOpen"); // an older file readable by all was there
        // Twelve rows: each of these six writes, once onto a new target and once over a 0644 file.
        const char* names[] = {"passwords", "placement", "recent files", "ZoduzARA.cfg", "Kestrin.def", ".rps"};
        for (int i = 0; i < 6; ++i) {
            QTest::addRow("%s, new", names[i]) << i << false;
            QTest::addRow("%s, replacing one readable by all", names[i]) << i << true;
        }
    }

    // Every file that holds a password is created 0600 beside its final
    // name, before anything is written, and renamed into place. The profile
    // ends readable by its owner alone; a document or connection file that
    // replaces one keeps the mode its user gave the old one.
    void writtenReadableByTheOwnerAlone()
    {
        QFETCH(int, which);
        QFETCH(bool, existedOpen);
        Sandbox sandbox;
        g_created.clear();
        ProgramContext ctx;
        CUploadDoc doc(ctx);
        doc.OnNewDocument();
        const fs::path profile = AppSettings::FileName().toStdString();
        // Indexes 0 to 2 all write the profile; 3 to 5 write a file inside the sandbox.
        const fs::path target = which == 0 || which == 1 || which == 2 ? profile
                                : which == 3                          ? fs::path(sandbox.Path("cfg").toStdString())
                                : which == 4                          ? fs::path(sandbox.Path("Kestrin.def").toStdString())
                                                                      : fs::path(sandbox.Path("doc.rps").toStdString());
        if (existedOpen) {
            fs::create_directories(target.parent_path());
            WriteFileAtomically(target, "[Settings]\n");
            fs::permissions(target, fs::perms(0644));
            // Setting up the older file also goes through WriteFileAtomically, so its own
            // temporary is cleared before the write under test.
            g_created.clear();
        }
        const std::function<void()> writes[] = {
            [] { AppSettings::SetPagePasswords({"123456", "", "", "", "654321"}); },
            [] { AppSettings::SetPlacement(QRect(10, 20, 700, 500)); },
            [] { AppSettings::SetRecentFiles({QStringLiteral("/tmp/a.rps")}); },
            [&] { QCOMPARE(SaveConnectionConfig(target, ConnectionGlobals{}), 0u); },
            [&] { QVERIFY(WriteKestrinDefFile(target, KestrinDefaultSettings)); },
            [&] { QCOMPARE(doc.OnSaveDocument(target), 0u); },
        };
        writes[which]();

        // Exactly one temporary must appear, in the target's own folder, where rename keeps it on
        // the same filesystem.
        QCOMPARE(g_created.size(), size_t{1});
        QCOMPARE(g_created[0].path.parent_path(), target.parent_path());
        QCOMPARE(g_created[0].mode, mode_t{0600});
        QVERIFY(!fs::exists(g_created[0].path)); // renamed
        const bool profileFile = which <= 2;
        // For example, which 4 over an existing file expects 0644, while which 1 over one expects
        // 0600.
        QCOMPARE(ModeOf(target), existedOpen && !profileFile ? mode_t{0644} : mode_t{0600});
        if (which == 0)
            QCOMPARE(AppSettings::PagePassword(4), QStringLiteral("654321"));
        if (which == 1)
            QCOMPARE(AppSettings::Placement(), QRect(10, 20, 700, 500));
        if (which == 2)
            QCOMPARE(AppSettings::RecentFiles(), QStringList{QStringLiteral("/tmp/a.rps")});
    }

    // The values of one setter stay when another one writes.
    void settersKeepEachOthersValues()
    {
        Sandbox sandbox;
        AppSettings::SetPagePasswords({"111111", "222222", "", "", ""});
        AppSettings::SetPlacement(QRect(1, 2, 640, 480));
        AppSettings::SetRecentFiles({QStringLiteral("/x/um.rps"), QStringLiteral("/x/dois, três.rps")});
        AppSettings::SetPlacement(QRect(3, 4, 641, 481));
        QCOMPARE(AppSettings::PagePassword(1), QStringLiteral("222222"));
        QCOMPARE(AppSettings::Placement(), QRect(3, 4, 641, 481));
        QCOMPARE(AppSettings::RecentFiles(),
                 (QStringList{QStringLiteral("/x/um.rps"), QStringLiteral("/x/dois, três.rps")}));
        // Still the profile the framework reads.
        QSettings direct(QStringLiteral("Velloq"), QStringLiteral("Upload/Download"));
        // QSettings opened by organization and application name must find the same values under
        // the Settings group.
        QCOMPARE(direct.value("Settings/Password2").toString(), QStringLiteral("222222"));
        QCOMPARE(direct.value("Settings/Width").toInt(), 641);
    }

    // A profile too large to be read is left alone, not replaced by one
    // that has lost its passwords.
    void unreadableProfileIsNotReplaced()
    {
        Sandbox sandbox;
        AppSettings::SetPagePasswords({"111111", "", "", "", ""});
        const fs::path profile = AppSettings::FileName().toStdString();
        {
            std::ofstream out(profile, std::ios::app);
            // The appended comment line carries 2 MiB of 'x', pushing the profile past the size it
            // can be read at.
            out << "; " << std::string(2u << 20, 'x') << "\n";
        }
        const auto size = fs::file_size(profile);
        AppSettings::SetPlacement(QRect(1, 2, 600, 400));
        // An unchanged size shows SetPlacement wrote nothing over the profile.
        QCOMPARE(fs::file_size(profile), size);
    }

private:
    mode_t m_oldMask = 022;
    CreatedFileObserver m_oldObserver = nullptr;
};

QTEST_MAIN(PrivateFilesTest)
#include "private_files_test.moc"
