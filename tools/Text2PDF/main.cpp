// Text2PDF <text file> <pdf file>: writes the 8-bit (Windows-1252) lines of
// the text file as an A4 PDF. Exit code 0 only when the whole PDF is in place.
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <cstdio>

#include "PageLayout.h"
#include "platform/TextCodec.h"

namespace {

int Fail(const QString& text)
{
    // Converts the message to the local 8-bit encoding so it can be printed through a C stream.
    std::fprintf(stderr, "Text2PDF: %s\n", text.toLocal8Bit().constData());
    // Every error path returns this value from main, so any failure gives exit code 1.
    return 1;
}

// Lines end with LF or CR LF; a last line without an ending counts too.
QStringList ReadLines(const QByteArray& bytes)
{
    QStringList lines;
    qsizetype start = 0;
    // A trailing LF ends the loop without adding an empty line, so "a\nb\n" gives two lines; an
    // empty file gives none and the PDF gets no text.
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        // Only one CR before the LF is removed; a bare CR elsewhere stays in the line.
        if (line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromStdString(corvane::Cp1252ToUtf8(line.toStdString()));
        start = end + 1;
    }
    return lines;
}

QStringList Wrapped(const QStringList& lines)
{
    QStringList rows;
    for (const QString& line : lines) {
        // An empty line still takes one printed row, because the loop below adds nothing for it.
        if (line.isEmpty())
            rows << line;
        // A 200-character line gives rows of 96, 96 and 8 characters.
        for (qsizetype at = 0; at < line.size(); at += text2pdf::kColumns)
            rows << line.mid(at, text2pdf::kColumns);
    }
    return rows;
}

QFont MonoFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // A differing resolved family means the system lacks the font, so it is loaded from the file;
    // if that fails, the requested font stays with a monospace hint.
    if (QFontInfo(font).family() != font.family()) {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
        if (id >= 0)
            font = QFont(QFontDatabase::applicationFontFamilies(id).value(0));
    }
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(text2pdf::kFontPoints);
    return font;
}

} // namespace

int main(int argc, char** argv)
{
    // Runs without a display unless a platform is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt has removed its own options by now, so exactly the two file paths must remain.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return Fail(QStringLiteral("usage: Text2PDF <text file> <pdf file>"));

    QFile input(args[1]);
    if (!input.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read '%1': %2").arg(args[1], input.errorString()));
    const QByteArray bytes = input.readAll();
    // A read error can leave readAll with partial data, so that data is not used.
    if (input.error() != QFileDevice::NoError)
        return Fail(QStringLiteral("cannot read '%1': %2").arg(args[1], input.errorString()));
    const QStringList rows = Wrapped(ReadLines(bytes));

    // Written beside the target and renamed over it only when complete.
    QSaveFile output(args[2]);
    if (!output.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("cannot write '%1': %2").arg(args[2], output.errorString()));
    {
        QPdfWriter writer(&output);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(text2pdf::kMarginPoints, text2pdf::kMarginPoints,
                                        text2pdf::kMarginPoints, text2pdf::kMarginPoints),
                              QPageLayout::Point);
        writer.setTitle(QFileInfo(args[1]).fileName());
        QPainter painter;
        // Returning here or below before commit leaves the target file untouched.
        if (!painter.begin(&writer))
            return Fail(QStringLiteral("cannot start a PDF in '%1'").arg(args[2]));
        const QFont font = MonoFont();
        painter.setFont(font);
        const QFontMetricsF metrics(font, &writer);
        // Margins are already applied, so this is the usable area in device pixels, with its
        // origin at the painter's origin.
        const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
        const double lineHeight = metrics.lineSpacing();
        // At least one row per page, even when the area is shorter than one line.
        const int rowsPerPage = qMax(1, static_cast<int>(page.height() / lineHeight));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i > 0 && i % rowsPerPage == 0)
                writer.newPage();
            // drawText places the baseline at y, so the ascent keeps row 0 inside the page; with
            // 70 rows per page, row 70 starts page two back at row 0.
            const double y = (i % rowsPerPage) * lineHeight + metrics.ascent();
            painter.drawText(QPointF(0, y), rows[i]);
        }
        if (!painter.end())
            return Fail(QStringLiteral("cannot finish the PDF '%1'").arg(args[2]));
    }
    // commit renames the finished file over the target only if flushing worked.
    if (!output.flush() || !output.commit())
        return Fail(QStringLiteral("cannot write '%1': %2").arg(args[2], output.errorString()));
    return 0;
}
