#include "app/AppSettings.h"

#include <QFile>
#include <QSettings>

#include <memory>

namespace corvane {
namespace {

// Opened anew for each use, so a changed settings location (tests) is followed.
std::unique_ptr<QSettings> Profile()
{
    return std::make_unique<QSettings>(QStringLiteral("Velloq"), QStringLiteral("Upload/Download"));
}

QString Key(const char* name)
{
    return QStringLiteral("Settings/") + QLatin1String(name);
}

} // namespace

QStringList AppSettings::RecentFiles()
{
    auto s = Profile();
    QStringList files;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString file = s->value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
        if (!file.isEmpty())
            files.append(file);
    }
    return files;
}

void AppSettings::SetRecentFiles(const QStringList& files)
{
    auto s = Profile();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString key = QStringLiteral("Recent File List/File%1").arg(i);
        if (i <= files.size())
            s->setValue(key, files[i - 1]);
        else
            s->remove(key);
    }
}

QString AppSettings::PagePassword(int page)
{
    return Profile()->value(QStringLiteral("Settings/Password%1").arg(page + 1), QString()).toString();
}

std::array<QString, kPageCount> AppSettings::PagePasswords()
{
    std::array<QString, kPageCount> passwords;
    for (int i = 0; i < kPageCount; ++i)
        passwords[static_cast<size_t>(i)] = PagePassword(i);
    return passwords;
}

void AppSettings::SetPagePasswords(const std::array<QString, kPageCount>& passwords)
{
    auto s = Profile();
    for (int i = 0; i < kPageCount; ++i)
        s->setValue(QStringLiteral("Settings/Password%1").arg(i + 1), passwords[static_cast<size_t>(i)]);
    Protect(*s);
}

QRect AppSettings::Placement()
{
    auto s = Profile();
    return QRect(s->value(Key("Left"), 0).toInt(), s->value(Key("Top"), 0).toInt(),
                 s->value(Key("Width"), kDefaultWidth).toInt(), s->value(Key("Height"), kDefaultHeight).toInt());
}

bool AppSettings::HasPlacement()
{
    auto s = Profile();
    for (const char* name : {"Left", "Top", "Width", "Height"})
        if (s->contains(Key(name)))
            return true;
    return false;
}

void AppSettings::SetPlacement(const QRect& rect)
{
    auto s = Profile();
    s->setValue(Key("Left"), rect.left());
    s->setValue(Key("Width"), rect.width());
    s->setValue(Key("Top"), rect.top());
    s->setValue(Key("Height"), rect.height());
    Protect(*s);
}

int AppSettings::Split()
{
    return Profile()->value(Key("Split"), 0).toInt();
}

QString AppSettings::FileName()
{
    return Profile()->fileName();
}

void AppSettings::Protect(QSettings& s)
{
    s.sync();
    QFile::setPermissions(s.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace corvane
