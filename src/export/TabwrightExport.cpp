/*
 * Writes a list of table lines to a file the user picks, in two formats. Each export asks for a
 * path through the replaceable hooks and encodes every line to Windows-1252 ending in CR LF. The
 * XLS export writes the bytes straight to the target through QSaveFile. The PDF export writes them
 * to a temporary text file and runs the external converter on it. Any failure is shown in a
 * message box and stops the export; only a finished file is handed to the hooks' URL opener.
 */
#include "export/Tabwright.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>

#include "platform/TextCodec.h"
#include "export/ExportHooks.h"

namespace corvane::tabwright {
namespace {

// Default askSavePath hook: setDefaultSuffix appends the suffix to a typed name without one, so
// "report" becomes "report.pdf". A cancelled dialog or an empty selection gives an empty string,
// which callers treat as cancelled.
QString AskWithDialog(QWidget* parent, const SaveRequest& request)
{
    QFileDialog dialog(parent, QString(), QString(), request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.suffix);
    dialog.selectFile(request.defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void ShowError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QStringLiteral("Error"), text);
}

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

// Every line in Windows-1252 (others as '?'), each ended by CR LF.
QByteArray EncodeLines(const CStringArray2& lines)
{
    QByteArray out;
    for (const std::string& line : lines) {
        const std::string bytes = Utf8ToCp1252(line);
        out.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
        // The CR LF follows every line, the last included, so two lines end in two pairs; an empty
        // list gives no bytes.
        out.append("\r\n", 2);
    }
    return out;
}

// Used only in the error message: program P with arguments a and b gives P "a" "b".
QString QuotedCommand(const QString& program, const QStringList& args)
{
    QString command = program;
    for (const QString& a : args)
        command += QStringLiteral(" \"") + a + QLatin1Char('"');
    return command;
}

// Runs the converter; true when it ended in time with exit code 0.
bool RunConverter(QWidget* parent, const QString& textPath, const QString& pdfPath)
{
    const ExportHooks& hooks = Hooks();
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString program = hooks.converterPath.isEmpty() ? programDir + QStringLiteral("/Text2PDF")
                                                          : hooks.converterPath;
    const QStringList args{textPath, pdfPath};
    // The same limit applies to starting and to finishing separately, so one run can take up to
    // twice it.
    const int waitMs = static_cast<int>(hooks.converterWait.count());

    QProcess converter;
    converter.setProgram(program);
    converter.setArguments(args);
    converter.setWorkingDirectory(programDir);
    converter.setStandardInputFile(QProcess::nullDevice());
    converter.setStandardOutputFile(QProcess::nullDevice());
    converter.start();
    if (!converter.waitForStarted(waitMs)) {
        ShowError(parent, QString::asprintf("Error executing command: '%s' [%s]\n",
                                            Utf8(QuotedCommand(program, args)).constData(),
                                            Utf8(converter.errorString()).constData()));
        return false;
    }
    // waitForFinished also returns false for a process that has already ended, so the state check
    // separates a real timeout from that case.
    if (!converter.waitForFinished(waitMs) && converter.state() != QProcess::NotRunning) {
        converter.kill();
        // After kill, wait without limit so the process has ended before the error appears.
        converter.waitForFinished(-1);
        ShowError(parent, QString::asprintf( // supplied
            "Error: Text2PDF did not finish within %g s and was stopped; '%s' was not written",
            waitMs / 1000.0, Utf8(pdfPath).constData()));
        return false;
    }
    // The converter's own explanation is its last line on stderr.
    const QString detail =
        QString::fromLocal8Bit(converter.readAllStandardError()).trimmed().split(QLatin1Char('\n')).last();
    if (converter.exitStatus() != QProcess::NormalExit || converter.exitCode() != 0) {
        QString text = converter.exitStatus() != QProcess::NormalExit
            ? QString::asprintf("Error: Text2PDF ended abnormally while writing '%s'", // supplied
                                Utf8(pdfPath).constData())
            : QString::asprintf("Error: Text2PDF could not write '%s' [%d]", // supplied
                                Utf8(pdfPath).constData(), converter.exitCode());
        if (!detail.isEmpty())
            text += QLatin1Char('\n') + detail;
        ShowError(parent, text);
        return false;
    }
    // Exit code 0 is not enough: the PDF must exist as a regular file before it is opened.
    if (!QFileInfo(pdfPath).isFile()) {
        ShowError(parent, QString::asprintf("Error: Text2PDF did not write '%s'", // supplied
                                            Utf8(pdfPath).constData()));
        return false;
    }
    return true;
}

void ExportPdf(const CStringArray2& lines, QWidget* parent)
{
    const QString pdfPath = Hooks().askSavePath(
        parent, {QStringLiteral("PDF Files (*.pdf)"), QStringLiteral("document.pdf"), QStringLiteral("pdf")});
    // An empty path means cancelled: nothing is created and no message is shown.
    if (pdfPath.isEmpty())
        return;

    // Made exclusively with mode 0600 and removed when this ends.
    QTemporaryFile text(QDir::tempPath() + QStringLiteral("/c52pdfXXXXXX.txt"));
    if (!text.open()) {
        ShowError(parent, QString::asprintf("Error: Could not create temporary file '%s'",
                                            Utf8(text.fileTemplate()).constData()));
        return;
    }
    const QByteArray bytes = EncodeLines(lines);
    if (text.write(bytes) != bytes.size() || !text.flush()) {
        ShowError(parent, QString::asprintf("Error: Could not write temporary file '%s'", // supplied
                                            Utf8(text.fileName()).constData()));
        return;
    }
    // Closed but not removed: the converter reads it by name, and it is deleted only when this
    // function returns, after the converter has ended.
    text.close();

    if (RunConverter(parent, text.fileName(), pdfPath))
        Hooks().openUrl(QUrl::fromLocalFile(pdfPath));
}

void ExportXls(const CStringArray2& lines, QWidget* parent)
{
    const QString path = Hooks().askSavePath(
        parent, {QStringLiteral("Excel Files (*.xls)"), QStringLiteral("events.xls"), QStringLiteral("xls")});
    if (path.isEmpty())
        return;

    // Written beside the target and renamed over it, so a failure leaves an older file whole.
    QSaveFile file(path);
    // On any early return the QSaveFile is destroyed uncommitted and its temporary file is
    // discarded, leaving the target as it was.
    if (!file.open(QIODevice::WriteOnly)) {
        ShowError(parent, QString::asprintf("Error: Could not create file '%s'", Utf8(path).constData()));
        return;
    }
    const QByteArray bytes = EncodeLines(lines);
    // The explicit flush: commit() does not see a failure of the last buffered write.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        ShowError(parent, QString::asprintf("Error: Could not write file '%s'", // supplied
                                            Utf8(path).constData()));
        return;
    }
    Hooks().openUrl(QUrl::fromLocalFile(path));
}

} // namespace

ExportHooks& Hooks()
{
    // Built once, on the first call. converterPath stays empty, so Text2PDF beside the program is
    // used, and converterWait keeps its member default. Tests change members through the returned
    // reference.
    static ExportHooks hooks{
        AskWithDialog,
        [](const QUrl& url) { QDesktopServices::openUrl(url); },
        {},
    };
    return hooks;
}

} // namespace corvane::tabwright

void ExportStringArrayToPDF(const corvane::CStringArray2& lines, QWidget* parent)
{
    corvane::tabwright::ExportPdf(lines, parent);
}

void ExportStringArrayToXLS(const corvane::CStringArray2& lines, QWidget* parent)
{
    corvane::tabwright::ExportXls(lines, parent);
}
