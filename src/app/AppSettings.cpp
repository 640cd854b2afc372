#include "app/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "document/SafeFile.h"

namespace corvane {
namespace {

// Far above what the profile ever holds; a larger file is not read.
constexpr uint64_t kMaxProfileSize = 1u << 20;

QString ProfilePath()
{
    return QSettings(QStringLiteral("Velloq"), QStringLiteral("Upload/Download")).fileName();
}

// The profile is used through a copy in a folder of our own: the framework
// writes its files readable by everyone, and it keeps what it has read, so
// a profile replaced behind its back could be read stale. An edited copy
// replaces the profile whole, created readable by its owner alone.
bool UseProfile(const std::function<void(QSettings&)>& use, bool edit)
{
    const QString profile = ProfilePath();
    QTemporaryDir dir; // readable by its owner alone
    if (!dir.isValid())
        return false;
    const QString copy = dir.filePath(QStringLiteral("profile.conf"));
    if (const auto bytes = ReadWholeFile(profile.toStdString(), kMaxProfileSize)) {
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<qint64>(bytes->size())) !=
                static_cast<qint64>(bytes->size()))
            return false;
    } else if (edit && QFileInfo::exists(profile)) {
        return false; // a profile that cannot be read is not replaced by one without its values
    }
    {
        QSettings settings(copy, QSettings::NativeFormat);
        use(settings);
        if (!edit)
            return true;
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    const auto edited = ReadWholeFile(copy.toStdString(), kMaxProfileSize);
    if (!edited || !QDir().mkpath(QFileInfo(profile).absolutePath()))
        return false;
    return WriteFileAtomically(profile.toStdString(),
                               std::string_view(reinterpret_cast<const char*>(edited->data()), edited->size()));
}

QVariant Value(const QString& key, const QVariant& defaultValue = {})
{
    QVariant value = defaultValue;
    UseProfile([&](QSettings& s) { value = s.value(key, defaultValue); }, false);
    return value;
}

QString Key(const char* name)
{
    return QStringLiteral("Settings/") + QLatin1String(name);
}

} // namespace

QStringList AppSettings::RecentFiles()
{
    QStringList files;
    UseProfile(
        [&](QSettings& s) {
            for (int i = 1; i <= kRecentFileCount; ++i) {
                const QString file = s.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
                if (!file.isEmpty())
                    files.append(file);
            }
        },
        false);
    return files;
}

void AppSettings::SetRecentFiles(const QStringList& files)
{
    UseProfile(
        [&](QSettings& s) {
            for (int i = 1; i <= kRecentFileCount; ++i) {
                const QString key = QStringLiteral("Recent File List/File%1").arg(i);
                if (i <= files.size())
                    s.setValue(key, files[i - 1]);
                else
                    s.remove(key);
            }
        },
        true);
}

QString AppSettings::PagePassword(int page)
{
    return Value(QStringLiteral("Settings/Password%1").arg(page + 1), QString()).toString();
}

std::array<QString, kPageCount> AppSettings::PagePasswords()
{
    std::array<QString, kPageCount> passwords;
    UseProfile(
        [&](QSettings& s) {
            for (int i = 0; i < kPageCount; ++i)
                passwords[static_cast<size_t>(i)] =
                    s.value(QStringLiteral("Settings/Password%1").arg(i + 1), QString()).toString();
        },
        false);
    return passwords;
}

void AppSettings::SetPagePasswords(const std::array<QString, kPageCount>& passwords)
{
    UseProfile(
        [&](QSettings& s) {
            for (int i = 0; i < kPageCount; ++i)
                s.setValue(QStringLiteral("Settings/Password%1").arg(i + 1), passwords[static_cast<size_t>(i)]);
        },
        true);
}

QRect AppSettings::Placement()
{
    QRect rect;
    UseProfile(
        [&](QSettings& s) {
            rect = QRect(s.value(Key("Left"), 0).toInt(), s.value(Key("Top"), 0).toInt(),
                         s.value(Key("Width"), kDefaultWidth).toInt(), s.value(Key("Height"), kDefaultHeight).toInt());
        },
        false);
    return rect;
}

bool AppSettings::HasPlacement()
{
    bool found = false;
    UseProfile(
        [&](QSettings& s) {
            for (const char* name : {"Left", "Top", "Width", "Height"})
                found = found || s.contains(Key(name));
        },
        false);
    return found;
}

void AppSettings::SetPlacement(const QRect& rect)
{
    UseProfile(
        [&](QSettings& s) {
            s.setValue(Key("Left"), rect.left());
            s.setValue(Key("Width"), rect.width());
            s.setValue(Key("Top"), rect.top());
            s.setValue(Key("Height"), rect.height());
        },
        true);
}

int AppSettings::Split()
{
    return Value(Key("Split"), 0).toInt();
}

QString AppSettings::FileName()
{
    return ProfilePath();
}

} // namespace corvane
