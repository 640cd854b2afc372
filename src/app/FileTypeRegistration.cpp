#include "app/FileTypeRegistration.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>

namespace corvane {
namespace {

// Writes `content` unless the file already holds exactly that.
bool WriteIfChanged(const QString& path, const QByteArray& content)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return false;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

} // namespace

int RegisterRpsFileType(const QString& programPath)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return 0;
    const QByteArray mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-corvanerps-document\">\n"
        "    <comment>Corvane RPS Settings</comment>\n"
        "    <glob pattern=\"*.rps\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    QString exec = programPath;
    exec.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    const QByteArray desktop = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Corvane RPS\n"
        "Comment=CorvaneRPSDownload Document\n"
        "Exec=\"%1\" %f\n"
        "MimeType=application/x-corvanerps-document;\n"
        "Terminal=false\n"
        "NoDisplay=true\n").arg(exec).toUtf8();
    int written = 0;
    written += WriteIfChanged(dataHome + QStringLiteral("/mime/packages/corvanerps.xml"), mime) ? 1 : 0;
    written += WriteIfChanged(dataHome + QStringLiteral("/applications/corvanerps.desktop"), desktop) ? 1 : 0;
    return written;
}

} // namespace corvane
