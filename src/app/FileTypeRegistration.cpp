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

QString DesktopExecProgram(const QString& programPath)
{
    // Quoted as one argument: inside the quotes '"', '`', '$' and '\' take a
    // backslash; '%' is doubled, as field codes would take it.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        if (c == u'%')
            quoted += c;
    }
    quoted += u'"';
    // Launchers that look the program up before they expand the field codes
    // would miss one whose path holds "%%": env is started instead.
    if (programPath.contains(u'%'))
        quoted.prepend(QStringLiteral("env "));
    // The value's own escapes come last: a backslash is written twice and
    // line breaks and tabs as escapes.
    QString value;
    for (const QChar c : quoted) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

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
    const QByteArray desktop = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Corvane RPS\n"
        "Comment=CorvaneRPSDownload Document\n"
        "Exec=%1 %f\n"
        "MimeType=application/x-corvanerps-document;\n"
        "Terminal=false\n"
        "NoDisplay=true\n").arg(DesktopExecProgram(programPath)).toUtf8();
    int written = 0;
    written += WriteIfChanged(dataHome + QStringLiteral("/mime/packages/corvanerps.xml"), mime) ? 1 : 0;
    written += WriteIfChanged(dataHome + QStringLiteral("/applications/corvanerps.desktop"), desktop) ? 1 : 0;
    return written;
}

} // namespace corvane
