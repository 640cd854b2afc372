#include <netinet/in.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QToolBar>
#include <QtTest/QtTest>

#include <atomic>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "ShellTestSupport.h"
#include "../pages/ProgramRig.h"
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

// Ways a profile that is there cannot be read, even by root: the last
// four hold the page passwords in lines the framework's format does not
// read as the section's keys.
enum class Unreadable { Folder, Fifo, TooLarge, DanglingLink, Utf16, NoSection, OtherCase, OpenQuote, KeysOtherCase };

const QByteArray kFivePasswords =
    "Password1=111111\nPassword2=222222\nPassword3=333333\nPassword4=444444\nPassword5=555555\n";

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
    case Unreadable::Utf16: {
        const QString text = QString::fromLatin1("[Settings]\n" + kFivePasswords);
        std::ofstream out(profile, std::ios::binary);
        out << "\xFF\xFE";
        for (QChar c : text)
            out << char(c.unicode() & 0xFF) << char(c.unicode() >> 8);
        break;
    }
    case Unreadable::NoSection:
        std::ofstream(profile, std::ios::binary) << kFivePasswords.constData();
        break;
    case Unreadable::OtherCase:
        std::ofstream(profile, std::ios::binary) << ("[settings]\n" + kFivePasswords).constData();
        break;
    case Unreadable::OpenQuote:
        std::ofstream(profile, std::ios::binary)
            << ("[Recent File List]\nFile1=\"/x/a.rps\n\n[Settings]\n" + kFivePasswords).constData();
        break;
    case Unreadable::KeysOtherCase:
        std::ofstream(profile, std::ios::binary) << ("[Settings]\n" + kFivePasswords.toLower()).constData();
        break;
    }
}

// The profile as it is stops the start: the program names the file, says
// what to do, and writes nothing over it.
void StartIsRefused(Sandbox& sandbox)
{
    ModalAnswers answers; // a login asked for is cancelled
    answers.Add(ModalAnswers::Escape());
    CUploadApp app;
    QVERIFY(!Start(app));
    QVERIFY(!app.MainFrame());
    QCOMPARE(sandbox.messages.size(), 1);
    QVERIFY2(sandbox.messages[0].contains(AppSettings::FileName()), qPrintable(sandbox.messages[0]));
    QCOMPARE(sandbox.messages[0], Message(AppSettings::IDS_PROFILE_UNREADABLE));
    // It says what can be done about it.
    QVERIFY2(sandbox.messages[0].contains(QStringLiteral("Corrija ou remova")), qPrintable(sandbox.messages[0]));
    QVERIFY(!AppSettings::PagePasswords());
    QVERIFY(!AppSettings::SetPlacement(QRect(1, 2, 700, 500)));
    QVERIFY(!AppSettings::SetPagePasswords({"", "", "", "", ""}));
    QVERIFY(!AppSettings::UpdateRecentFiles([](QStringList& files) { files = {"/x/a.rps"}; }));
}

void WriteFile(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

void WriteProfile(const QByteArray& bytes)
{
    fs::create_directories(Profile().parent_path());
    WriteFile(AppSettings::FileName(), bytes);
}

// Every key the framework reads from `file`, a list as its items joined by ",".
QMap<QString, QString> FrameworkValues(const QString& file)
{
    QSettings framework(file, QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString& key : framework.allKeys()) {
        // A line without a key name, or one whose empty parts the framework's
        // own look-up folds away: no one can ask for it.
        if (key.isEmpty() || key.startsWith(u'/') || key.endsWith(u'/') || key.contains(QStringLiteral("//")))
            continue;
        const QVariant value = framework.value(key);
        // A list with an item the framework marked ("@String(...)") is a list of variants.
        const bool list = value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList;
        values[key] = list ? value.toStringList().join(u',') : value.toString();
    }
    return values;
}

// The sections, keys and value bytes random profiles are made of: those
// that mean something to either reader.
const char* const kRandomSections[] = {"[Settings]", "[settings]", "[Settings.bak]", " [ Other ] ",
                                       "[Recent%20File%20List]", "[General]", "[%General]", "[Other",
                                       "[",          "[]",         "[general]", "[Backup",
                                       "[\\t]",      "[Backup\\]", "[\\]",     "[Settings\\]",
                                       "[\\Settings]", "[a/b]"};
const char* const kRandomGroups[] = {"Settings", "settings", "Settings.bak", "Other", "Recent File List", "", "General",
                                     "Backup",   "a/b"};
// Lines ending in one backslash, as a Windows folder or a note leaves them.
const char* const kBackslashLines[] = {"File4=C:\\\\dados\\", "LastDir=C:\\\\temp\\", "# backups in C:\\backup\\",
                                       "; backups in C:\\backup\\"};
// What people write after the "]" of a section line.
const char* const kSectionNotes[] = {" ; note", " # copy of 2026-12-01", "// copy", " -- old", "\t#", "]"};
// Section lines below a line ending in a backslash: backups of "[Settings]", indented ones.
const char* const kSectionsBelow[] = {"[Settings]", "[Settings.bak]", " [Settings]", "\t[Settings.bak]", "[Other]"};
const char* const kRandomKeys[] = {"Password1", "password1", "Password2", "Left", "File1", "a%20b", "Sub\\Key", " Top "};
const char kRandomValueBytes[] = "ab1 ,;=\"\\\t\n\r#[?'x0v\xC3\xA9";

QByteArray RandomBytes(std::mt19937& random, const char* alphabet, int maxLength)
{
    const size_t size = std::strlen(alphabet);
    QByteArray out;
    for (int n = std::uniform_int_distribution<int>(0, maxLength)(random); n > 0; --n) {
        const char c = alphabet[random() % size];
        out += c;
        if (c == '\xC3')
            out += '\xA9';
        else if (c == '\xA9')
            out.chop(1);
    }
    return out;
}

// A section line, now and then with a note after its "]".
QByteArray RandomSection(std::mt19937& random, const char* section)
{
    QByteArray out = section;
    if (random() % 3 == 0)
        out += kSectionNotes[random() % std::size(kSectionNotes)];
    return out;
}

// Lines as hand edits and other editors leave them: mixed line ends, quotes
// and backslashes left open, comments, keys before any section; added to a
// profile the framework wrote (`written`), its section lines now and then noted.
QByteArray RandomProfile(std::mt19937& random, const QByteArray& written = {})
{
    const char* const lineEnds[] = {"\n", "\r\n", "\r", "\n\r"};
    const char* const fileEnd = written.isEmpty() ? lineEnds[random() % 3] : "\n";
    QByteArray out;
    if (written.isEmpty() && random() % 8 == 0) {
        // The framework keeps a byte-order mark in a first key outside any section.
        out = "\xEF\xBB\xBF" + QByteArray(kRandomSections[random() % std::size(kRandomSections)]) + fileEnd;
    }
    QList<QByteArray> writtenLines = written.split('\n');
    if (!writtenLines.isEmpty() && writtenLines.back().isEmpty())
        writtenLines.pop_back();
    for (int n = std::uniform_int_distribution<int>(0, 12)(random); n > 0 || !writtenLines.isEmpty(); --n) {
        if (!writtenLines.isEmpty() && (n <= 0 || random() % 2)) {
            const QByteArray line = writtenLines.takeFirst();
            out += (line.startsWith('[') ? RandomSection(random, line.constData()) : line) + fileEnd;
            continue;
        }
        switch (random() % 9) {
        case 0:
            out += RandomSection(random, kRandomSections[random() % std::size(kRandomSections)]);
            break;
        case 4:
            // No blank line before the section line.
            out += kBackslashLines[random() % std::size(kBackslashLines)];
            out += random() % 6 == 0 ? lineEnds[random() % std::size(lineEnds)] : fileEnd;
            out += RandomSection(random, kSectionsBelow[random() % std::size(kSectionsBelow)]);
            if (random() % 2)
                out += fileEnd + QByteArray("Password") + QByteArray::number(1 + random() % 2) + '=' +
                       RandomBytes(random, kRandomValueBytes, 3);
            break;
        case 1:
            out += random() % 2 ? "; note" : "#x=1";
            break;
        case 2:
            break;
        case 3:
            // Left open: the lines below are taken into the value.
            out += kRandomKeys[random() % std::size(kRandomKeys)];
            out += "=" + RandomBytes(random, kRandomValueBytes, 4) + (random() % 2 ? "\"" : "\\");
            break;
        default:
            out += kRandomKeys[random() % std::size(kRandomKeys)];
            out += random() % 4 == 0 ? " = " : "=";
            out += RandomBytes(random, kRandomValueBytes, 8);
        }
        if (n > 1 || !writtenLines.isEmpty() || random() % 2)
            out += random() % 6 == 0 ? lineEnds[random() % std::size(lineEnds)] : fileEnd;
    }
    return out;
}

// A profile as the framework writes it: passwords, a placement, recent
// files, and now and then a backup of "[Settings]".
QByteArray FrameworkWrittenProfile(std::mt19937& random, const QString& file)
{
    QFile::remove(file);
    {
        QSettings framework(file, QSettings::IniFormat);
        for (int i = 1; i <= 5; ++i)
            if (random() % 2)
                framework.setValue(QStringLiteral("Settings/Password%1").arg(i), QString::number(random() % 1000000));
        framework.setValue("Settings/Left", 10);
        if (random() % 2)
            framework.setValue("Recent File List/File1", "C:\\dados\\");
        if (random() % 2)
            framework.setValue("Settings.bak/Password1", QString());
        if (random() % 3 == 0)
            framework.setValue("Paths/LastDir", "C:\\temp\\");
    }
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// What `text` reads as, for the keys random profiles are made of and those
// the framework lists.
QMap<QString, QString> IniValues(const IniText& text, const QStringList& listed)
{
    QStringList keys = listed;
    for (const char* group : kRandomGroups)
        for (const char* key : kRandomKeys)
            keys.append((*group ? QString::fromLatin1(group) + u'/' : QString()) +
                        QString::fromLatin1(key).trimmed().replace(u'\\', u'/').replace("%20", " "));
    QMap<QString, QString> values;
    for (const QString& key : keys)
        if (const std::optional<QString> value = text.Value(key))
            values[key] = *value;
    return values;
}

// The keys whose values differ, for a failure's message.
QString Differences(const QMap<QString, QString>& ours, const QMap<QString, QString>& framework)
{
    QStringList out;
    QStringList keys = ours.keys() + framework.keys();
    keys.removeDuplicates();
    for (const QString& key : keys)
        if (ours.value(key, "(none)") != framework.value(key, "(none)"))
            out.append(QStringLiteral("%1: '%2' here, '%3' by the framework")
                           .arg(key, ours.value(key, "(none)"), framework.value(key, "(none)")));
    return out.join(u'\n');
}

const QStringList kPasswordNames = {"Password1", "Password2", "Password3", "Password4", "Password5"};

// Whether `bytes` must be refused, by the framework's own reading: each line
// that on its own is a page password key must be read as that key of
// "[Settings]", or as a key of another section named so that the framework's
// look-up finds its keys, and read under the section the user sees above it:
// the nearest line that on its own is a section line, closed on its line
// ("]" before any ";"), whatever follows its "]", and named as the framework
// names it when it reads that line alone. Password lines are marked (a text
// added to the key's name, which changes no other line's reading) and looked
// for among the keys the framework reads from `file`.
bool FrameworkHidesPassword(const QString& file, const QByteArray& bytes)
{
    std::vector<qsizetype> marks;
    QStringList names;          // each password line's key, as written and marked
    std::vector<int> above;     // each password line's nearest section line, -1 for none
    QList<QByteArray> sections; // the lines that on their own are section lines, from their '['
    for (qsizetype start = 0, end = 0; start <= bytes.size(); start = end + 1) {
        for (end = start; end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r';)
            ++end;
        const QByteArray line = bytes.mid(start, end - start);
        qsizetype bracket = start == 0 && line.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        while (bracket < line.size() && (line[bracket] == ' ' || line[bracket] == '\t'))
            ++bracket;
        if (line.mid(bracket).startsWith('[')) {
            sections.append(line.mid(bracket));
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = line.left(equals).trimmed();
        if (equals < 0 || !QRegularExpression("^password[1-5]$", QRegularExpression::CaseInsensitiveOption)
                                .match(QString::fromLatin1(key))
                                .hasMatch())
            continue;
        names.append(QString::fromLatin1(key) + QStringLiteral("Zq%1").arg(names.size()));
        above.push_back(static_cast<int>(sections.size()) - 1);
        marks.push_back(start + line.indexOf(key) + key.size());
    }
    // A name of its own each time: the framework keeps files it read, and
    // may not notice a rewrite within the same moment.
    int reads = 0;
    const auto keysRead = [&file, &reads](const QByteArray& text) {
        const QString name = file + QString::number(++reads);
        WriteFile(name, text);
        return QSettings(name, QSettings::IniFormat).allKeys();
    };
    QByteArray marked;
    qsizetype copied = 0;
    for (size_t i = 0; i < marks.size(); ++i) {
        marked += bytes.mid(copied, marks[i] - copied) + names[static_cast<int>(i)].mid(9).toLatin1();
        copied = marks[i];
    }
    const QStringList keys = keysRead(marked + bytes.mid(copied));
    const auto groupOf = [](const QString& name, const QStringList& among) {
        const auto read = std::find_if(among.begin(), among.end(),
                                       [&](const QString& key) { return key == name || key.endsWith(u'/' + name); });
        return read == among.end() ? std::optional<QString>()
                                   : std::optional(read->left(std::max<qsizetype>(0, read->size() - name.size() - 1)));
    };
    const QRegularExpression closed("^\\[[^\\];\"]*\\]");
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const std::optional<QString> group = groupOf(name, keys);
        if (!group)
            return true; // taken into a value or a key above it
        // The section line the user sees above it, as the framework reads it alone.
        const int seen = above[static_cast<size_t>(i)];
        if (seen < 0 || !closed.match(QString::fromLatin1(sections[seen])).hasMatch() ||
            groupOf(QStringLiteral("Zk"), keysRead(sections[seen] + "\nZk=1\n")) != group)
            return true;
        if (*group == QStringLiteral("Settings") && kPasswordNames.contains(name.left(9)))
            continue;
        // Another section's own: a name the look-up finds keys under.
        if (group->isEmpty() || group->startsWith(u'/') || group->endsWith(u'/') || group->contains(QStringLiteral("//")) ||
            group->compare(QStringLiteral("Settings"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Passwords, page positions and recent files as the program writes them.
std::optional<QString> RandomChange(std::mt19937& random)
{
    if (random() % 5 == 0)
        return std::nullopt;
    return QString::fromUtf8(RandomBytes(random, "1 ,;=\"\\\t@#/\xC3\xA9", 7));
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
        QTest::newRow("UTF-16 text") << int(Unreadable::Utf16);
        QTest::newRow("passwords outside any section") << int(Unreadable::NoSection);
        QTest::newRow("passwords in a section spelt in lower case") << int(Unreadable::OtherCase);
        QTest::newRow("passwords inside an open quote") << int(Unreadable::OpenQuote);
        QTest::newRow("password keys spelt in lower case") << int(Unreadable::KeysOtherCase);
    }
    void unreadableProfileStopsTheStart()
    {
        QFETCH(int, how);
        Sandbox sandbox;
        MakeUnreadable(Unreadable(how));
        StartIsRefused(sandbox);
    }

    // A line that on its own is a page password key and that the reading
    // does not take for that key of "[Settings]", nor for a key of another
    // named section, stops the start: the file is left as it was.
    void hiddenPasswordStopsTheStart_data()
    {
        QTest::addColumn<QByteArray>("profile");
        const QByteArray others = "[Settings]\nPassword2=222222\nPassword3=333333\n";
        QTest::newRow("a key under [General]") << "[General]\nPassword1=111111\n" + others;
        QTest::newRow("a key under [general]") << "[general]\nPassword1=111111\n" + others;
        QTest::newRow("a key under a stray [")
            << QByteArray("[Settings]\nPassword1=111111\n[\nPassword3=333333\n");
        QTest::newRow("a key under []") << QByteArray("[Settings]\nPassword1=111111\n[]\nPassword3=333333\n");
        QTest::newRow("a section line and a key in a quoted value")
            << QByteArray("[Settings]\nPassword3=333333\nNote=\"a\n[b]\nPassword1=111111\n\"\n");
        QTest::newRow("a section line and a key in a continued value")
            << QByteArray("[Settings]\nPassword3=333333\nNote=a\\\n[b]\\\nPassword1=111111\n");
        QTest::newRow("a key in a quoted value, the password read above it")
            << QByteArray("[Settings]\nPassword1=111111\nNote=\"a\nPassword1=\n\"\n");
        // Once taken for a start, a save dropped the continued "[x]" line and
        // the next start refused.
        QTest::newRow("a password continued onto a section line, a key in a quote")
            << QByteArray("[Settings]\nPassword1=111111\\\n[x]\nNote=\"abc\nPassword3=333333\n\"\n");
        QTest::newRow("a placement continued onto a section line, a key in a quote")
            << QByteArray("[Settings]\nLeft=10\\\n[x]\nNote=\"abc\nPassword3=333333\n\"\n");
        // The user's own "[Settings]" line taken into a value above it, the
        // passwords below read as keys of the section above.
        const QByteArray settings = "[Settings]\nPassword1=111111\nPassword3=333333\n";
        const QByteArray recent = "[Recent%20File%20List]\nFile1=/home/ana/a.rps\n";
        QTest::newRow("[Settings] after a recent file ending in a backslash")
            << recent + "File4=C:\\\\dados\\\n" + settings;
        QTest::newRow("[Settings] after a folder of the user's own ending in a backslash")
            << "[Paths]\nLastDir=C:\\\\temp\\\n" + settings;
        QTest::newRow("[Settings] after a value ending in a backslash, CR LF")
            << QByteArray(recent + "File4=C:\\\\dados\\\n" + settings).replace("\n", "\r\n");
        QTest::newRow("[Settings] after a # note ending in a backslash")
            << recent + "# backups in C:\\backup\\\n" + settings;
        // Section lines the framework reads as malformed, or whose keys its
        // look-up cannot find (a backslash is a slash in a name).
        const QByteArray first = "[Settings]\nPassword1=111111\n";
        for (const char* section : {"[Backup", "[\\t]", "[Backup\\]", "[\\]", "[Settings\\]", "[\\Settings]"})
            QTest::newRow(qPrintable(QStringLiteral("a key under %1").arg(section)))
                << first + section + "\nPassword3=333333\n";
        // A backup's section line taken into a line of "[Settings]" above it:
        // its passwords would be read as "[Settings]"'s own, after the real ones.
        const QByteArray copy = "[Settings.bak]\nPassword1=\nPassword3=1\n";
        QTest::newRow("[Settings.bak] after a # note ending in a backslash in [Settings]")
            << first + "# copy of C:\\cfg\\\n" + copy;
        QTest::newRow("[Settings.bak] after a value ending in a backslash in [Settings]")
            << first + "LastDir=C:\\\\temp\\\n" + copy;
        QTest::newRow("[Settings.bak] with a note after a value ending in a backslash, CR LF")
            << QByteArray(first + "LastDir=C:\\\\temp\\\n" + copy).replace("[Settings.bak]", "[Settings.bak] # old").replace("\n", "\r\n");
        // An indented section line is still the one the user sees.
        for (const char* indent : {" ", "\t"})
            QTest::newRow(qPrintable(QStringLiteral("[Settings] indented by '%1' after a value ending in a backslash").arg(indent)))
                << "[Paths]\nLastDir=C:\\\\temp\\\n" + QByteArray(indent) + "[Settings]\nPassword1=111111\n";
    }
    void hiddenPasswordStopsTheStart()
    {
        QFETCH(QByteArray, profile);
        Sandbox sandbox;
        WriteProfile(profile);
        StartIsRefused(sandbox);
        QFile file(AppSettings::FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), profile);
    }

    // An edit the reading cannot make as meant (the section's last key, at the
    // end of the file, has a name no line can hold again) is reported where it
    // was asked for, and the file stays as it was.
    void editThatCannotBeMadeIsReported()
    {
        Sandbox sandbox;
        const QByteArray profile = "[Settings]\nPassword1=111111\nNote\\ =abc\\";
        WriteProfile(profile);
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        QCOMPARE(frame->GetActivePageIndex(), int(PAGE_MASTER));
        const QString notSaved = Message(AppSettings::IDS_PROFILE_NOT_SAVED);
        ModalAnswers answers;
        answers.Add(ModalAnswers::Type(CNewPassDlg::IDC_FIRST_PASSWORD + PAGE_MASTER, "222222"));
        frame->Action(ID_CHANGE_PASSWORDS)->trigger();
        QCOMPARE(answers.Pending(), 0);
        QCOMPARE(sandbox.messages, QStringList{notSaved});
        QCOMPARE(AppSettings::PagePassword(PAGE_MASTER), QString());
        sandbox.messages.clear();
        QVERIFY(frame->close());
        QCOMPARE(sandbox.messages, QStringList{notSaved});
        QFile file(AppSettings::FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), profile);
    }

    // A key of another, named section is that section's own, also when it
    // is named as a password: the profile starts, its pages guarded as
    // "[Settings]" says.
    void passwordKeysOfOtherSectionsAreTheirs_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QStringList>("passwords");
        QTest::newRow("a backup copy of the section")
            << QByteArray("[Settings]\nPassword2=222222\nLeft=5\n\n[Settings.bak]\nPassword1=111111\nPassword2=2\n")
            << QStringList{"", "222222", "", "", ""};
        QTest::newRow("another section, lower case")
            << QByteArray("[Settings]\nPassword3=333333\n\n[Other]\npassword1=x\n") << QStringList{"", "", "333333", "", ""};
        QTest::newRow("the recent files")
            << QByteArray("[Recent%20File%20List]\nFile1=/x/a.rps\nPassword2=x\n\n[Settings]\nLeft=1\n")
            << QStringList{"", "", "", "", ""};
        QTest::newRow("a section named General")
            << QByteArray("[%General]\nPassword1=x\n[Settings]\nPassword4=444444\n") << QStringList{"", "", "", "444444", ""};
        QTest::newRow("a nested section")
            << QByteArray("[Settings]\nPassword3=333333\n[a/b]\nPassword1=x\n[a\\b]\nPassword2=x\n")
            << QStringList{"", "", "333333", "", ""};
        QTest::newRow("a ; note ending in a backslash above [Settings]")
            << QByteArray("[Recent%20File%20List]\nFile1=/home/ana/a.rps\n; backups in C:\\backup\\\n"
                          "[Settings]\nPassword2=222222\nPassword3=333333\n")
            << QStringList{"", "222222", "333333", "", ""};
        QTest::newRow("a value ending in a backslash above a blank line")
            << QByteArray("[Settings]\nPassword2=222222\n[Paths]\nLastDir=C:\\\\temp\\\n\n[Other]\nPassword1=x\n")
            << QStringList{"", "222222", "", "", ""};
        // A note after the "]" of a backup's section line, below or above "[Settings]".
        for (const char* note : {"# copy of 2026-12-01", "// copy", "-- copy", "; copy", "\t#"}) {
            QTest::newRow(qPrintable(QStringLiteral("a backup below, its line noted '%1'").arg(note)))
                << "[Settings]\nPassword2=222222\n\n[Settings.bak] " + QByteArray(note) + "\nPassword1=\nPassword2=2\n"
                << QStringList{"", "222222", "", "", ""};
            QTest::newRow(qPrintable(QStringLiteral("a backup above, its line noted '%1'").arg(note)))
                << "[Settings.bak]" + QByteArray(note) + "\nPassword1=\n[Settings]\nPassword3=333333\n"
                << QStringList{"", "", "333333", "", ""};
        }
        QTest::newRow("[Settings] noted, a backup below it")
            << QByteArray("[Settings] # live\nPassword2=222222\n[Settings.bak] # old\nPassword2=2\n")
            << QStringList{"", "222222", "", "", ""};
    }
    void passwordKeysOfOtherSectionsAreTheirs()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QStringList, passwords);
        Sandbox sandbox;
        WriteProfile(profile);
        for (int i = 0; i < kPageCount; ++i)
            QCOMPARE(Stored(QStringLiteral("Settings/Password%1").arg(i + 1)).toString(), passwords[i]);
        ModalAnswers answers; // a login asked for is cancelled
        answers.Add(ModalAnswers::Escape());
        CUploadApp app;
        QVERIFY(Start(app));
        QCOMPARE(answers.Pending(), 1);
        QCOMPARE(sandbox.messages, QStringList());
        const std::optional<Passwords> read = AppSettings::PagePasswords();
        QVERIFY(read);
        QCOMPARE(QStringList(read->begin(), read->end()), passwords);
    }

    // Another window saves the profile (a new file renamed into place) over
    // and over while this one reads it: every read finds it whole.
    void readWhileAnotherProcessSaves()
    {
        Sandbox sandbox;
        const QByteArray bytes = "[Settings]\nPassword1=111111\nLeft=5\n";
        WriteProfile(bytes);
        const std::string path = Profile().string();
        const std::string temporary = path + ".new";
        constexpr int kSaves = 2000;
        const pid_t writer = ::fork();
        QVERIFY(writer >= 0);
        if (writer == 0) {
            // System calls alone: this is the child of a process with threads.
            for (int i = 0; i < kSaves; ++i) {
                const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0 || ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size() ||
                    ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0)
                    ::_exit(1);
            }
            ::_exit(0);
        }
        int reads = 0;
        int unreadable = 0;
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(writer, &status, WNOHANG)) == 0) {
            ++reads;
            if (AppSettings::PagePassword(PAGE_ONLINE) != QStringLiteral("111111"))
                ++unreadable;
        }
        QCOMPARE(ended, writer);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(reads > 0);
        QCOMPARE(unreadable, 0);
    }

    // Reading takes one pass: a profile near its size limit, full of lines
    // named as passwords, reads (and takes a change) at once.
    void bigProfileReadsAtOnce_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("count");
        QTest::newRow("20,000 password lines in another section") << QByteArray("Password1=1\n") << 20000;
        QTest::newRow("a profile of 1 MB") << QByteArray("Password3=333\n") << 70000;
    }
    void bigProfileReadsAtOnce()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, count);
        Sandbox sandbox;
        const QByteArray profile = "[Settings]\n" + kFivePasswords + "\n[Other]\n" + line.repeated(count);
        QVERIFY(profile.size() < (1 << 20));
        WriteProfile(profile);
        QCOMPARE(AppSettings::PagePasswords(), (Passwords{"111111", "222222", "333333", "444444", "555555"}));
        QVERIFY(AppSettings::SetPlacement(QRect(5, 6, 700, 500)));
        QCOMPARE(AppSettings::Placement(), QRect(5, 6, 700, 500));
        QCOMPARE(AppSettings::PagePassword(PAGE_INSTALLER), QStringLiteral("333333"));
    }

    // A profile that can no longer be read once the program runs: no guarded
    // page opens, not from the page bar nor for a value refused on it, and
    // the password dialog does not open either.
    void profileLostWhileRunning_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("how");
        QTest::addColumn<uint>("message"); // the one message shown
        const uint unreadable = AppSettings::IDS_PROFILE_UNREADABLE;
        QTest::newRow("page bar") << "page bar" << int(Unreadable::Folder) << unreadable;
        QTest::newRow("Alterar senhas") << "passwords" << int(Unreadable::Folder) << unreadable;
        // Shown in place of the page, as for a page whose password is known.
        QTest::newRow("value refused on a guarded page") << "refused value" << int(Unreadable::Folder) << 276u;
        QTest::newRow("value refused, passwords in UTF-16") << "refused value" << int(Unreadable::Utf16) << 276u;
    }
    void profileLostWhileRunning()
    {
        QFETCH(QString, gesture);
        QFETCH(int, how);
        QFETCH(uint, message);
        Sandbox sandbox;
        Sandbox::SetPasswords({"", "222222", "333333", "", ""});
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        ModalAnswers answers;
        if (gesture == "refused value") {
            // An account of two digits typed on the installer page, left for the online page.
            answers.Add(ModalAnswers::Type(CLoginDlg::IDC_PASSWORD, "333333"));
            ClickPage(frame, PAGE_INSTALLER);
            QCOMPARE(frame->GetActivePageIndex(), int(PAGE_INSTALLER));
            testing::Type(GetMainSheet()->m_pageInst->m_pReportDlg, IDC_ACCOUNT1, "12");
            ClickPage(frame, PAGE_ONLINE);
            QCOMPARE(frame->GetActivePageIndex(), int(PAGE_ONLINE));
            app.Document().m_strPathName = sandbox.Path("a.rps").toStdString();
        }
        MakeUnreadable(Unreadable(how));
        answers.Add(ModalAnswers::Type(CLoginDlg::IDC_PASSWORD, "222222")); // for a login wrongly asked for
        if (gesture == "page bar")
            ClickPage(frame, PAGE_MASTER);
        else if (gesture == "passwords")
            frame->Action(ID_CHANGE_PASSWORDS)->trigger();
        else
            frame->Action(ID_FILE_SAVE)->trigger(); // the pages are stored first
        const QString text = message == AppSettings::IDS_PROFILE_UNREADABLE
                                 ? Message(message)
                                 : QString::fromStdString(LoadResString(message));
        QCOMPARE(frame->GetActivePageIndex(), int(PAGE_ONLINE));
        QCOMPARE(answers.Pending(), 1);
        QVERIFY(!frame->LastBalloonTip());
        QTRY_COMPARE(sandbox.messages, QStringList{text});
        QVERIFY(!QFile::exists(sandbox.Path("a.rps")));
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

    // "Alterar senhas" gives back the other pages' passwords as the profile
    // holds them, also those its fields cannot hold or type.
    void passwordDialogGivesBackTheOtherPages_data()
    {
        QTest::addColumn<QStringList>("passwords");
        QTest::newRow("longer than the field") << QStringList{"1234567", "", "33333333", "", ""};
        QTest::newRow("not digits") << QStringList{"abc def", "", "12,34", "", ""};
    }
    void passwordDialogGivesBackTheOtherPages()
    {
        QFETCH(QStringList, passwords);
        Sandbox sandbox;
        Sandbox::SetPasswords(passwords);
        CUploadApp app;
        QVERIFY(Start(app));
        QCOMPARE(app.MainFrame()->GetActivePageIndex(), int(PAGE_MASTER));
        ModalAnswers answers;
        answers.Add(ModalAnswers::Type(CNewPassDlg::IDC_FIRST_PASSWORD + PAGE_MASTER, "222222"));
        app.MainFrame()->Action(ID_CHANGE_PASSWORDS)->trigger();
        QCOMPARE(answers.Pending(), 0);
        QCOMPARE(sandbox.messages, QStringList());
        passwords[PAGE_MASTER] = QStringLiteral("222222");
        for (int i = 0; i < kPageCount; ++i)
            QCOMPARE(Stored(QStringLiteral("Settings/Password%1").arg(i + 1)).toStringList().join(u','), passwords[i]);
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
        QTest::newRow("trailing tab") << "/x/plan.rps\t";
        QTest::newRow("leading and trailing tabs and spaces") << "\t /x/a.rps \t";
        QTest::newRow("hash, semicolon, equals") << "#1;a=b#";
        QTest::newRow("backslash last") << "C:\\obras\\";
        QTest::newRow("list-like, spaced") << "12, 34";
    }
    void valuesReadAsTheFrameworkReadsThem()
    {
        QFETCH(QString, value);
        Sandbox sandbox;
        const QString file = sandbox.Path("t.conf");
        IniText text;
        QVERIFY(text.Set(QStringLiteral("Recent File List/File1"), value));
        QVERIFY(text.Set(QStringLiteral("Settings/Left"), QString::number(-12)));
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

    // Files written by hand or by other editors read as the framework reads
    // them; a list reads as its items joined by commas.
    void handEditsReadAsTheFrameworkReadsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QString p1 = QStringLiteral("Settings/Password1");
        auto row = [&](const char* name, const QByteArray& bytes, const QString& value, const QString& key) {
            QTest::newRow(name) << bytes << key << value;
        };
        auto p1Row = [&](const char* name, const QByteArray& bytes, const QString& value) {
            row(name, bytes, value, p1);
        };
        p1Row("byte-order mark", "\xEF\xBB\xBF[Settings]\nPassword1=111111\n", "111111");
        p1Row("CR line ends", "[Settings]\rLeft=5\rPassword1=111111\rTop=6\r", "111111");
        p1Row("byte-order mark and CR LF", "\xEF\xBB\xBF[Settings]\r\nPassword1=111111\r\n", "111111");
        p1Row("LF CR", "[Settings]\n\rPassword1=111111\n\r", "111111");
        p1Row("comment after the value", "[Settings]\nPassword1=111111 ; set by Ana\n", "111111");
        p1Row("comment after a tab", "[Settings]\nPassword1=111111\t;x\n", "111111");
        p1Row("semicolon in quotes", "[Settings]\nPassword1=a\"b;c\"d ; e\n", "ab;cd ");
        p1Row("escaped semicolon", "[Settings]\nPassword1=a\\;b\n", "ab");
        p1Row("comment after the section", "[Settings] ; mine\nPassword1=111111\n", "111111");
        p1Row("spaced section and key", "  [ Settings ]  \n  Password1  =  111111  \n", "111111");
        p1Row("escaped trailing tab", "[Settings]\nPassword1=ab\\t  \n", "ab\t");
        p1Row("escaped leading tab", "[Settings]\nPassword1=  \\tab\n", "\tab");
        p1Row("list", "[Settings]\nPassword1=12,34\n", "12,34");
        p1Row("list with spaces and quotes", "[Settings]\nPassword1= 12 , \"3,4\" \n", "12,3,4");
        p1Row("list of empty items", "[Settings]\nPassword1=,\n", ",");
        p1Row("escape x without digits", "[Settings]\nPassword1=a\\xg\n", "ag");
        p1Row("continued line", "[Settings]\nPassword1=11\\\n1111\nPassword2=2\n", "111111");
        p1Row("continued line, CR LF", "[Settings]\r\nPassword1=11\\\r\n1111\r\nPassword2=2\r\n", "111111");
        p1Row("quoted line end", "[Settings]\nPassword1=\"a\nb\"\nPassword2=2\n", "a\nb");
        p1Row("hash line", "[Settings]\n#Password1=1\n", "");
        p1Row("hash value", "[Settings]\nPassword1=#1\n", "#1");
        p1Row("last of two", "[Settings]\nPassword1=1\nPassword1=2\n", "2");
        p1Row("no line end", "[Settings]\nPassword1=111111", "111111");
        p1Row("empty quotes", "[Settings]\nPassword1=\"\"\n", "");
        p1Row("other section case", "[settings]\nPassword1=111111\n", "");
        row("a nameless section is not the root", "[]\nX=1\n", "", "X");
        row("a stray [ is not the root", "[Settings]\nY=1\n[\nX=1\n", "", "X");
        row("percent General", "[%General]\nX=1\n", "1", "General/X");
        row("General is the root", "[General]\nX=1\n", "1", "X");
        row("quoted line end, next key", "[Settings]\nPassword1=\"a\nb\"\nPassword2=2\n", "2",
            "Settings/Password2");
        row("continued line, next key", "[Settings]\r\nPassword1=11\\\r\n1111\r\nPassword2=2\r\n", "2",
            "Settings/Password2");
    }
    void handEditsReadAsTheFrameworkReadsThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QFETCH(QString, value);
        Sandbox sandbox;
        const QString file = sandbox.Path("t.conf");
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        // The expectation is the framework's own reading.
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(key).toStringList().join(u','), value);
        QCOMPARE(IniText(bytes).Value(key).value_or(QString()), value);
    }

    // Seeded random profiles read by both readers key by key, and refused
    // exactly when the framework's reading leaves a password line unplaced,
    // or places it under a section line other than the one written above it;
    // edits made here read back through the framework's reader with every
    // other key as before and never make a profile taken for a start refused,
    // and what the framework writes reads the same here.
    void randomProfilesReadAsTheFrameworkReadsThem()
    {
        Sandbox sandbox;
        const QString changeKeys[] = {"Settings/Password1", "Settings/Password2", "Settings/Left",
                                      "Recent File List/File1", "Other/Password1", "New/Key"};
        for (uint32_t seed = 1; seed <= 1500; ++seed) {
            std::mt19937 random(seed);
            // A name of its own each time: the framework keeps files it read.
            QString file = sandbox.Path(QStringLiteral("%1.conf").arg(seed));
            const QByteArray bytes = RandomProfile(
                random, seed % 4 == 0 ? FrameworkWrittenProfile(random, sandbox.Path(QStringLiteral("%1-base.conf").arg(seed)))
                                      : QByteArray());
            const QString context = QStringLiteral("seed %1: %2").arg(seed).arg(QString::fromLatin1(bytes.toPercentEncoding()));
            WriteFile(file, bytes);
            const QMap<QString, QString> before = FrameworkValues(file);
            IniText text(bytes);
            const QMap<QString, QString> read = IniValues(text, before.keys());
            QVERIFY2(read == before, qPrintable(context + '\n' + Differences(read, before)));
            // The refusal follows the framework's reading.
            const bool refused = text.Hides(QStringLiteral("Settings"), kPasswordNames);
            QVERIFY2(refused == FrameworkHidesPassword(sandbox.Path(QStringLiteral("%1-marked.conf").arg(seed)), bytes),
                     qPrintable(context + (refused ? " is refused" : " is taken")));

            // Our edits, as the framework reads them.
            QMap<QString, QString> expected = before;
            for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) {
                const QString key = changeKeys[random() % std::size(changeKeys)];
                const std::optional<QString> value = RandomChange(random);
                IniText edited = text;
                if (!edited.Set(key, value)) {
                    QVERIFY2(edited.Bytes() == text.Bytes(), qPrintable(context));
                    continue;
                }
                text = edited;
                // An edit never makes a profile taken for a start one that is refused.
                QVERIFY2(refused || !IniText(text.Bytes()).Hides(QStringLiteral("Settings"), kPasswordNames),
                         qPrintable(context + " -> " + QString::fromLatin1(text.Bytes().toPercentEncoding())));
                if (value)
                    expected[key] = *value;
                else
                    expected.remove(key);
            }
            file = sandbox.Path(QStringLiteral("%1-edited.conf").arg(seed));
            WriteFile(file, text.Bytes());
            const QString edited = context + " -> " + QString::fromLatin1(text.Bytes().toPercentEncoding());
            const QMap<QString, QString> afterEdit = FrameworkValues(file);
            QVERIFY2(afterEdit == expected, qPrintable(edited + '\n' + Differences(expected, afterEdit)));
            const QMap<QString, QString> readBack = IniValues(IniText(text.Bytes()), expected.keys());
            QVERIFY2(readBack == expected, qPrintable(edited + '\n' + Differences(readBack, expected)));

            // The framework's edits, as read here.
            file = sandbox.Path(QStringLiteral("%1-framework.conf").arg(seed));
            WriteFile(file, bytes);
            {
                QSettings framework(file, QSettings::IniFormat);
                const QString key = changeKeys[random() % std::size(changeKeys)];
                if (const std::optional<QString> value = RandomChange(random))
                    framework.setValue(key, *value);
                else
                    framework.remove(key);
            }
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray saved = in.readAll();
            // Read anew: the framework keeps its own file as it was before the
            // save (a key of "[]" is saved at the top level, where it reads).
            file = sandbox.Path(QStringLiteral("%1-saved.conf").arg(seed));
            WriteFile(file, saved);
            const QMap<QString, QString> written = FrameworkValues(file);
            const QMap<QString, QString> ours = IniValues(IniText(saved), written.keys());
            QVERIFY2(ours == written, qPrintable(context + '\n' + Differences(ours, written)));
        }
    }

    // Profiles written by hand or carried over from another machine, as a
    // user starts the program with them: the login, the page bar and the
    // recent files find what the file holds, and saving keeps one section.
    void handWrittenProfile_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("password"); // "Password1" as read: the online page's
        QTest::addColumn<bool>("login");       // asked at start-up
        QTest::addColumn<QString>("recent");   // a recent file that reopens ("%DIR%" its folder)
        const auto profile = [](const QByteArray& end, const QByteArray& first, bool all) {
            QByteArray text = "[Settings]\nPassword1=" + first + "\n";
            if (all)
                text += "Password2=222222\nPassword3=333333\nPassword4=444444\nPassword5=555555\n";
            text += "Left=20\nTop=30\nWidth=700\nHeight=500\nSplit=1\n";
            return text.replace("\n", end);
        };
        const QByteArray bom = "\xEF\xBB\xBF";
        QTest::newRow("byte-order mark") << bom + profile("\n", "111111", true) << "111111" << true << "";
        QTest::newRow("CR line ends") << profile("\r", "111111", true) << "111111" << true << "";
        QTest::newRow("byte-order mark and CR LF") << bom + profile("\r\n", "111111", true) << "111111" << true << "";
        QTest::newRow("comment after the value")
            << profile("\n", "111111 ; set by Ana", true) << "111111" << true << "";
        QTest::newRow("written trailing tab")
            << profile("\n", "111111", false) + "[Recent File List]\nFile1=%DIR%/plan.rps\\t\n" << "111111" << false
            << "plan.rps\t";
        QTest::newRow("a list") << profile("\n", "12,34", false) << "12,34" << false << "";
    }
    void handWrittenProfile()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, password);
        QFETCH(bool, login);
        QFETCH(QString, recent);
        Sandbox sandbox;
        const QString dir = sandbox.Path("obras");
        QVERIFY(QDir().mkpath(dir));
        fs::create_directories(Profile().parent_path());
        std::ofstream(Profile(), std::ios::binary) << profile.replace("%DIR%", dir.toUtf8()).constData();
        if (!recent.isEmpty()) {
            ProgramContext ctx;
            CUploadDoc doc(ctx);
            QCOMPARE(doc.OnNewDocument(), 0u);
            QCOMPARE(doc.OnSaveDocument((dir + "/" + recent).toStdString()), 0u);
        }

        CUploadApp app;
        bool asked = false;
        {
            // A login asked for is answered with the module page's password, else cancelled.
            ModalAnswers answers;
            answers.Add([&](QWidget* dialog) {
                asked = true;
                (login ? ModalAnswers::Type(CLoginDlg::IDC_PASSWORD, "555555") : ModalAnswers::Escape())(dialog);
            });
            Start(app);
        }
        QCOMPARE(asked, login);
        CMainFrame* frame = app.MainFrame();
        QVERIFY(frame);
        QCOMPARE(AppSettings::PagePassword(PAGE_ONLINE), std::optional(password));
        QCOMPARE(AppSettings::Placement(), QRect(20, 30, 700, 500));
        QCOMPARE(AppSettings::Split(), 1);
        QVERIFY(frame->GetTrafficView());
        const int start = login ? int(PAGE_KESTRIN) : int(PAGE_MASTER);
        QCOMPARE(frame->GetActivePageIndex(), start);

        // "Alterar senhas" changes the page on screen's password and leaves
        // the online page's as the file holds it.
        ModalAnswers answers;
        answers.AddFor<CNewPassDlg>([start](CNewPassDlg* dialog) {
            ModalAnswers::Type(CNewPassDlg::IDC_FIRST_PASSWORD + start, "777777")(dialog);
            if (dialog->isVisible())
                ModalAnswers::Escape()(dialog);
        });
        frame->Action(ID_CHANGE_PASSWORDS)->trigger();
        QCOMPARE(answers.Pending(), 0);
        QCOMPARE(AppSettings::PagePassword(start), QStringLiteral("777777"));
        QCOMPARE(AppSettings::PagePassword(PAGE_ONLINE), std::optional(password));

        // The online page asks for its password, and stays closed without it.
        answers.Add(ModalAnswers::Escape());
        ClickPage(frame, PAGE_ONLINE);
        QCOMPARE(answers.Pending(), 0);
        QCOMPARE(frame->GetActivePageIndex(), start);
        if (password.size() == 6) {
            answers.Add(ModalAnswers::Type(CLoginDlg::IDC_PASSWORD, password));
            ClickPage(frame, PAGE_ONLINE);
            QCOMPARE(answers.Pending(), 0);
            QCOMPARE(frame->GetActivePageIndex(), int(PAGE_ONLINE));
        }
        if (!recent.isEmpty()) {
            QCOMPARE(AppSettings::RecentFiles().value(0), dir + "/" + recent);
            frame->Action(ID_FILE_MRU_FILE1)->trigger();
            QCOMPARE(frame->windowTitle(), recent + " - Corvane RPS");
        }
        QCOMPARE(sandbox.messages, QStringList());

        // Closing saves the placement into the file's one section.
        QVERIFY(frame->close());
        QFile file(AppSettings::FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count("[Settings]"), 1);
        QCOMPARE(AppSettings::PagePassword(PAGE_ONLINE), std::optional(password));
        QCOMPARE(AppSettings::Split(), 1);
    }

    // An edit keeps every line it does not change, comments, unknown keys,
    // the byte-order mark and the line ends included; lines it adds end as
    // the file's first line does, and what it adds reads as written.
    void editKeepsOtherLines_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("comments, quotes, mixed line ends")
            << QByteArray("; kept\n[Settings]\nPassword1=111111\nFoo=\"bar, baz\"\r\n\n[Outro]\nX=1\r\n")
            << QByteArray("; kept\n[Settings]\nPassword1=222222\nFoo=\"bar, baz\"\r\nLeft=5\n\n"
                          "[Outro]\n\n[Recent%20File%20List]\nFile1=/a.rps\n");
        QTest::newRow("byte-order mark, CR line ends")
            << QByteArray("\xEF\xBB\xBF[Settings]\rPassword1=111111\rFoo=1\r")
            << QByteArray("\xEF\xBB\xBF[Settings]\rPassword1=222222\rFoo=1\rLeft=5\r\r"
                          "[Recent%20File%20List]\rFile1=/a.rps\r");
        QTest::newRow("comment after a changed value")
            << QByteArray("[Settings]\nPassword1=111111 ; set by Ana\r\nFoo=1 ; mine\n")
            << QByteArray("[Settings]\nPassword1=222222\r\nFoo=1 ; mine\nLeft=5\n\n"
                          "[Recent%20File%20List]\nFile1=/a.rps\n");
        QTest::newRow("no line end at the end")
            << QByteArray("[Settings]\nFoo=1\nPassword1=111111")
            << QByteArray("[Settings]\nFoo=1\nPassword1=222222\nLeft=5\n\n[Recent%20File%20List]\nFile1=/a.rps\n");
        QTest::newRow("open quote at the end")
            << QByteArray("[Settings]\nPassword1=111111\nFoo=\"1")
            << QByteArray("[Settings]\nPassword1=222222\nFoo=1\nLeft=5\n\n[Recent%20File%20List]\nFile1=/a.rps\n");
        QTest::newRow("continued line at the end")
            << QByteArray("[Settings]\nPassword1=111111\nFoo=1\\")
            << QByteArray("[Settings]\nPassword1=222222\nFoo=1\nLeft=5\n\n[Recent%20File%20List]\nFile1=/a.rps\n");
        QTest::newRow("continued line at the end, CR in a file of LF lines")
            << QByteArray("[Settings]\nPassword1=111111\nFoo=1\\\r")
            << QByteArray("[Settings]\nPassword1=222222\nFoo=1\nLeft=5\n\n[Recent%20File%20List]\nFile1=/a.rps\n");
        QTest::newRow("continued line at the end, LF in a file of CR lines")
            << QByteArray("[Settings]\rPassword1=111111\rFoo=1\\\n")
            << QByteArray("[Settings]\rPassword1=222222\rFoo=1\rLeft=5\r\r[Recent%20File%20List]\rFile1=/a.rps\r");
        // A key added goes under a section line the reading takes as written.
        QTest::newRow("section line left unclosed")
            << QByteArray("[Settings\nPassword1=111111\nFoo=1\n")
            << QByteArray("[Settings\nPassword1=222222\nFoo=1\n\n[Settings]\nLeft=5\n\n[Recent%20File%20List]\nFile1=/a.rps\n");
        QTest::newRow("odd backslashes at the end of an open quote")
            << QByteArray("[Settings]\nPassword1=111111\nFoo=1\n[Outro]\nX=1\n\"a\\\\\\")
            << QByteArray("[Settings]\nPassword1=222222\nFoo=1\nLeft=5\n[Outro]\n\"a\\\\\\ \"\n\n"
                          "[Recent%20File%20List]\nFile1=/a.rps\n");
    }
    void editKeepsOtherLines()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        IniText text(before);
        const std::optional<QString> foo = text.Value("Settings/Foo");
        QVERIFY(foo);
        QCOMPARE(text.Value("Settings/Left"), std::nullopt);
        QVERIFY(text.Set("Settings/Password1", QStringLiteral("222222")));
        QVERIFY(text.Set("Settings/Left", QStringLiteral("5")));
        QVERIFY(text.Set("Outro/X", std::nullopt));
        QVERIFY(text.Set("Recent File List/File1", QStringLiteral("/a.rps")));
        QCOMPARE(text.Bytes(), after);

        Sandbox sandbox;
        const QString file = sandbox.Path("t.conf");
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(after);
        }
        QSettings framework(file, QSettings::IniFormat);
        QCOMPARE(framework.value("Settings/Password1").toString(), QStringLiteral("222222"));
        QCOMPARE(framework.value("Settings/Left").toString(), QStringLiteral("5"));
        QCOMPARE(framework.value("Recent File List/File1").toString(), QStringLiteral("/a.rps"));
        QVERIFY(!framework.contains("Outro/X"));
        // A value the edit did not name reads as before.
        QCOMPARE(framework.value("Settings/Foo").toStringList().join(u','), *foo);
    }

    // Keys added one after another to a group the edits started go under
    // the one section line they added.
    void addedKeysShareTheirSection()
    {
        IniText text;
        for (const char* key : {"Settings/Left", "Settings/Top", "Recent File List/File1", "Recent File List/File2"})
            QVERIFY(text.Set(QString::fromLatin1(key), QStringLiteral("1")));
        QCOMPARE(text.Bytes(), QByteArray("[Settings]\nLeft=1\nTop=1\n\n[Recent%20File%20List]\nFile1=1\nFile2=1\n"));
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
