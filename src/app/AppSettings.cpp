/*
 * Keeps the page passwords, window placement, split and recent-file list in one INI-style profile
 * under the framework's per-user config location. ReadProfile returns none for a file that cannot
 * be read or that hides password lines. Readers of placement, split and recent files then fall
 * back to an empty profile, while password readers get none, which PageGuarded treats as guarded.
 * Every write goes through WriteProfile. It locks the profile, rereads it, applies key changes,
 * checks the result again and replaces the file atomically, readable by its owner only.
 */
#include "app/AppSettings.h"

#include <sys/stat.h>

#include <QStandardPaths>

#include <cerrno>
#include <vector>

#include "app/IniText.h"
#include "document/ConfigPath.h"
#include "document/SafeFile.h"
#include "platform/Timeouts.h"
#include "widgets/AppMessageBox.h"
#include "widgets/DialogHelpers.h"

namespace corvane {
namespace {

// Far above what the profile ever holds; a larger file is not read.
constexpr uint64_t kMaxProfileSize = 1u << 20;

std::filesystem::path ProfilePath()
{
    // toStdString converts the framework path through UTF-8.
    return AppSettings::FileName().toStdString();
}

QString PasswordKey(int page)
{
    // Page 0 gives "Settings/Password1".
    return QStringLiteral("Settings/Password%1").arg(page + 1);
}

// Password lines that the reading does not take for the page passwords, nor
// for keys of another section written above them, would leave their pages open.
bool HidesPasswords(const IniText& profile)
{
    QStringList passwords;
    for (int i = 0; i < kPageCount; ++i)
        passwords.append(PasswordKey(i).section(u'/', 1));
    return profile.Hides(QStringLiteral("Settings"), passwords);
}

// The profile as the file holds it now; none when it is there but cannot be
// read (a missing one is an empty profile) or hides a password.
std::optional<IniText> ReadProfile()
{
    const std::filesystem::path path = ProfilePath();
    if (const auto bytes = ReadWholeFile(path, kMaxProfileSize)) {
        IniText profile(
            QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())));
        if (HidesPasswords(profile))
            return std::nullopt;
        return profile;
    }
    struct stat st {};
    // Only a missing path (ENOENT or ENOTDIR) counts as an empty profile. Any other failure gives
    // none: a file that exists but cannot be read, or one over kMaxProfileSize.
    if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return IniText();
    return std::nullopt;
}

using Change = std::pair<QString, std::optional<QString>>;

// Under the profile's lock: `changes` made to the file as it is, and written
// back readable by its owner alone. `edit`, when given, computes them from it.
bool WriteProfile(std::vector<Change> changes, const std::function<std::vector<Change>(const IniText&)>& edit = {})
{
    const std::filesystem::path path = ProfilePath();
    if (!MakeConfigFolder(path))
        return false;
    // The lock file sits beside the profile and is held until return, so writers using it cannot
    // interleave read-modify-write steps. Waiting past profileLock fails the write.
    const FileLock lock(path.string() + ".flock", Timeouts{}.profileLock);
    if (!lock.Locked())
        return false;
    // The profile is reread under the lock so that values other writers saved since any earlier
    // read are kept.
    std::optional<IniText> profile = ReadProfile();
    if (!profile)
        return false; // never replaced by one without its values
    // edit replaces the given changes with ones computed from this locked snapshot.
    if (edit)
        changes = edit(*profile);
    for (const auto& [key, value] : changes)
        if (!profile->Set(key, value))
            return false;
    const QByteArray bytes = profile->Bytes();
    // The serialised bytes are parsed again, because the check must hold for what will actually be
    // on disk.
    if (HidesPasswords(IniText(bytes)))
        return false; // the next start would refuse it
    return WriteFileAtomically(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                               FileModes::OwnerOnly);
}

QString Text(const IniText& profile, const QString& key)
{
    return profile.Value(key).value_or(QString());
}

int Number(const IniText& profile, const char* name, int defaultValue)
{
    bool ok = false;
    const int value = Text(profile, QStringLiteral("Settings/") + QLatin1String(name)).trimmed().toInt(&ok);
    // The text is trimmed, so " 12 " reads as 12. A missing or non-numeric value gives the
    // default.
    return ok ? value : defaultValue;
}

QString RecentKey(int i)
{
    return QStringLiteral("Recent File List/File%1").arg(i + 1);
}

QStringList RecentFilesOf(const IniText& profile)
{
    QStringList files;
    for (int i = 0; i < AppSettings::kRecentFileCount; ++i)
        if (const QString file = Text(profile, RecentKey(i)); !file.isEmpty())
            files.append(file);
    return files;
}

std::vector<Change> RecentFileChanges(const QStringList& files)
{
    std::vector<Change> changes;
    for (int i = 0; i < AppSettings::kRecentFileCount; ++i)
        changes.emplace_back(RecentKey(i), i < files.size() ? std::optional(files[i]) : std::nullopt);
    return changes;
}

} // namespace

QString AppSettings::FileName()
{
    // Where the framework keeps the organisation's settings for this user.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velloq/Upload/Download.conf");
}

QString AppSettings::MessageNamingFile(uint32_t id)
{
    // The string for id is the format, and the profile's file name is its argument.
    return QString::asprintf(LoadResQString(id).toUtf8().constData(), FileName().toUtf8().constData());
}

void AppSettings::Report(QWidget* parent, uint32_t id)
{
    // Only an unreadable profile is reported as critical; every other message is a warning.
    AppMessageBox(parent, MessageNamingFile(id),
                  id == IDS_PROFILE_UNREADABLE ? QMessageBox::Critical : QMessageBox::Warning);
}

std::optional<AppSettings::Passwords> AppSettings::PagePasswords()
{
    const std::optional<IniText> profile = ReadProfile();
    if (!profile)
        return std::nullopt;
    Passwords passwords;
    for (int i = 0; i < kPageCount; ++i)
        passwords[static_cast<size_t>(i)] = Text(*profile, PasswordKey(i));
    return passwords;
}

std::optional<QString> AppSettings::PagePassword(int page)
{
    if (const auto passwords = PagePasswords(); passwords && page >= 0 && page < kPageCount)
        return (*passwords)[static_cast<size_t>(page)];
    return std::nullopt;
}

bool AppSettings::PageGuarded(int page)
{
    const std::optional<QString> password = PagePassword(page);
    // Only a readable, empty password leaves a page open. An unreadable profile guards every page.
    return !password || !password->isEmpty();
}

bool AppSettings::SetPagePasswords(const Passwords& passwords)
{
    std::vector<Change> changes;
    for (int i = 0; i < kPageCount; ++i)
        changes.emplace_back(PasswordKey(i), passwords[static_cast<size_t>(i)]);
    return WriteProfile(std::move(changes));
}

bool AppSettings::SetPagePasswords(const Passwords& passwords, const Passwords& shown)
{
    std::vector<Change> changes;
    for (int i = 0; i < kPageCount; ++i)
        if (passwords[static_cast<size_t>(i)] != shown[static_cast<size_t>(i)])
            changes.emplace_back(PasswordKey(i), passwords[static_cast<size_t>(i)]);
    // Only pages whose value differs from what was shown are written, so other pages' passwords
    // saved meanwhile survive. With no difference the file is left untouched and the call
    // succeeds.
    return changes.empty() || WriteProfile(std::move(changes));
}

QRect AppSettings::Placement()
{
    // An unreadable profile gives the defaults: (0, 0, kDefaultWidth, kDefaultHeight).
    const IniText profile = ReadProfile().value_or(IniText());
    return QRect(Number(profile, "Left", 0), Number(profile, "Top", 0), Number(profile, "Width", kDefaultWidth),
                 Number(profile, "Height", kDefaultHeight));
}

bool AppSettings::HasPlacement()
{
    const IniText profile = ReadProfile().value_or(IniText());
    for (const char* name : {"Left", "Top", "Width", "Height"})
        if (profile.Value(QStringLiteral("Settings/") + QLatin1String(name)))
            return true;
    return false;
}

bool AppSettings::SetPlacement(const QRect& rect)
{
    return WriteProfile({{QStringLiteral("Settings/Left"), QString::number(rect.left())},
                         {QStringLiteral("Settings/Top"), QString::number(rect.top())},
                         {QStringLiteral("Settings/Width"), QString::number(rect.width())},
                         {QStringLiteral("Settings/Height"), QString::number(rect.height())}});
}

int AppSettings::Split()
{
    return Number(ReadProfile().value_or(IniText()), "Split", 0);
}

QStringList AppSettings::RecentFiles()
{
    return RecentFilesOf(ReadProfile().value_or(IniText()));
}

bool AppSettings::SetRecentFiles(const QStringList& files)
{
    return WriteProfile(RecentFileChanges(files));
}

std::optional<QStringList> AppSettings::UpdateRecentFiles(const std::function<void(QStringList&)>& change)
{
    QStringList files;
    const bool written = WriteProfile({}, [&](const IniText& profile) {
        files = RecentFilesOf(profile);
        change(files);
        // The list is trimmed to kRecentFileCount after change may have lengthened it.
        while (files.size() > kRecentFileCount)
            files.removeLast();
        return RecentFileChanges(files);
    });
    // The new list is returned only when it was written.
    return written ? std::optional(files) : std::nullopt;
}

} // namespace corvane
