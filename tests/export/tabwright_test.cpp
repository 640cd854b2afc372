/*
 * Tests the event-list exports to .xls and .pdf together with the Text2PDF converter program. The
 * export hooks are replaced so that the save dialog returns a chosen path and opened URLs are only
 * recorded, while MessageAnswerer clicks OK on each message box and records it. The .xls is
 * checked byte by byte as Windows-1252 text with CRLF lines. The PDF is checked through pdftotext
 * and pdfinfo, and the spreadsheet through ssconvert. Temporary and converter files are expected
 * to land in the TMPDIR set in initTestCase and to be gone after each export. The other tests
 * cover failures, limits and the real save dialog driven by keys.
 */
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/types.h>

#include "PageLayout.h"
#include "platform/TextCodec.h"
#include "export/ExportHooks.h"
#include "export/Tabwright.h"

using corvane::CStringArray2;
namespace tw = corvane::tabwright;

// Lets CStringArray2 be used as a QTest data column.
Q_DECLARE_METATYPE(CStringArray2)

namespace {

// Answers each message box with a click on OK, keeping its caption, text and owner.
class MessageAnswerer : public QObject {
public:
    // The caption, text and owner of one box, and whether it had the critical icon.
    struct Seen {
        QString caption;
        QString text;
        QWidget* owner;
        bool critical;
    };
    QList<Seen> seen;

    // Polls every 5 ms. Each box runs its own event loop while the export waits on it, so the
    // timer still fires. The visibility check skips a box that is not shown yet, and a box is
    // recorded only when OK is about to be clicked on it.
    MessageAnswerer()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen.append({box->windowTitle(), box->text(), box->parentWidget(),
                         box->icon() == QMessageBox::Critical});
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        timer_.start(5);
    }

private:
    QTimer timer_;
};

struct Outcome {
    QList<tw::SaveRequest> asked;
    QList<QUrl> opened;
    QList<MessageAnswerer::Seen> messages;
};

enum class Kind { Pdf, Xls };

// One export with the dialog answering `target` (empty: Cancel) and the opener recorded.
Outcome Export(Kind kind, const CStringArray2& lines, const QString& target, QWidget* parent)
{
    Outcome out;
    tw::Hooks().askSavePath = [&](QWidget* owner, const tw::SaveRequest& request) {
        out.asked.append(request);
        return owner == parent ? target : QString("wrong owner");
    };
    tw::Hooks().openUrl = [&](const QUrl& url) { out.opened.append(url); };
    MessageAnswerer answerer;
    if (kind == Kind::Pdf)
        ExportStringArrayToPDF(lines, parent);
    else
        ExportStringArrayToXLS(lines, parent);
    out.messages = answerer.seen;
    return out;
}

// Returns "<unreadable>" on failure, so a missing file cannot pass for the empty export, which is
// expected to be empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The QVERIFY and QCOMPARE macros return from this helper on failure, so a failed open writes
// nothing.
void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

struct Ran {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Waits up to two minutes. It returns -1 if the program did not finish and -2 if it crashed, so
// neither can be taken for exit code 0.
Ran RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return {-1, {}, "did not finish"};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// The text rows pdftotext finds, page after page, each without trailing blanks.
QStringList PdfText(const QString& pdf)
{
    // -layout keeps each row's columns, and "-" sends the text to standard output.
    const Ran r = RunTool("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    if (r.exitCode != 0)
        return {"pdftotext failed: " + QString::fromUtf8(r.err)};
    QStringList rows;
    QStringList pages = QString::fromUtf8(r.out).split('\f');
    // The text after the last form feed is empty.
    pages.removeLast(); // after the last page's form feed
    for (const QString& page : pages) {
        QStringList lines = page.split('\n');
        for (QString& l : lines)
            l.remove(QRegularExpression("\\s+$"));
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        rows += lines;
    }
    return rows;
}

int PdfPages(const QString& pdf)
{
    const Ran r = RunTool("pdfinfo", {pdf});
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(r.out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// What the PDF should show for the 8-bit lines: each line cut every kColumns characters.
QStringList PrintedRows(const QByteArray& crlfLines)
{
    QStringList rows;
    QList<QByteArray> lines = crlfLines.split('\n');
    lines.removeLast();
    for (QByteArray line : lines) {
        line.chop(1); // CR
        const QString text = QString::fromStdString(corvane::Cp1252ToUtf8(line.toStdString()));
        if (text.isEmpty())
            rows << text;
        for (qsizetype at = 0; at < text.size(); at += text2pdf::kColumns)
            rows << text.mid(at, text2pdf::kColumns).remove(QRegularExpression("\\s+$"));
    }
    return rows;
}

QByteArray Crlf(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

// Hidden files are included, so a leftover temporary file whose name starts with a dot would also
// be caught.
QStringList TempLeftovers(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TabwrightTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Everything this process and the converter it starts write as temporary files must land here.
    QString tmp_; // TMPDIR of this process: the converter's text files land here
    QWidget parent_;
    // The real dialog, saved before Export replaces the hook, for the test that drives it by keys.
    std::function<QString(QWidget*, const tw::SaveRequest&)> realDialog_;

    // Creates the folder under the test root if needed. Calling it twice with one name gives the
    // same folder.
    QString Dir(const QString& name)
    {
        const QString d = root_.path() + "/" + name;
        QDir().mkpath(d);
        return d;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        tmp_ = Dir("tmp");
        // Set before anything asks Qt for the temporary path, which the QCOMPARE below confirms.
        qputenv("TMPDIR", tmp_.toLocal8Bit());
        const QString runtime = Dir("runtime"); // keeps Qt's start-up quiet in the converter
        // Owner-only permissions, as Qt requires for a runtime folder.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        QCOMPARE(QDir::tempPath(), tmp_);
        realDialog_ = tw::Hooks().askSavePath;
        tw::Hooks().converterPath = TEXT2PDF_PATH;
        // Shown, so that it can own the modal dialogs and boxes.
        parent_.show();
    }

    // The "bytes" column is Windows-1252 with CRLF line ends. Characters outside that code page
    // become '?', and € and — become 0x80 and 0x97.
    void lines_data()
    {
        QTest::addColumn<CStringArray2>("lines");
        QTest::addColumn<QByteArray>("bytes"); // the ".xls" exactly

        QTest::newRow("empty") << CStringArray2{} << QByteArray();
        QTest::newRow("portuguese with accents")
            << CStringArray2{"Data,Hora,Evento", "12/12/2026 18:45 Alarme de intrusão zona 3",
                             "Usuário João: ação na partição B", "Çé ôü ãõ € — fim"}
            << Crlf({"Data,Hora,Evento", "12/12/2026 18:45 Alarme de intrus\xE3o zona 3",
                     "Usu\xE1rio Jo\xE3o: a\xE7\xE3o na parti\xE7\xE3o B",
                     "\xC7\xE9 \xF4\xFC \xE3\xF5 \x80 \x97 fim"});
        // Lines with format specifiers must come out unchanged.
        QTest::newRow("lines holding %")
            << CStringArray2{"100% armado", "%s %d %ls %n %%", "%"}
            << Crlf({"100% armado", "%s %d %ls %n %%", "%"});
        CStringArray2 many;
        QList<QByteArray> manyBytes;
        for (int i = 0; i < 900; ++i) {
            many.push_back(QString::asprintf("%03d 12/12/2026 %02d:%02d Desarme pelo usuário %d", i, i % 24,
                                             i % 60, i % 7).toStdString());
            // toLatin1 gives the right bytes here because 'á' has the same byte in Latin-1 and in
            // Windows-1252.
            manyBytes << QString::asprintf("%03d 12/12/2026 %02d:%02d Desarme pelo usuário %d", i,
                                           i % 24, i % 60, i % 7).toLatin1();
        }
        QTest::newRow("900 lines") << many << Crlf(manyBytes);
        std::string longLine; // 300 characters, one accented run in the middle
        QByteArray longBytes;
        for (int i = 0; i < 30; ++i) {
            // The one accented run goes in the 16th of 30 ten-character blocks, so the PDF rows
            // have to cut through a line that holds 8-bit characters.
            longLine += (i == 15) ? "zona-ações" : "0123456789";
            longBytes += (i == 15) ? QByteArray("zona-a\xE7\xF5" "es") : QByteArray("0123456789");
        }
        QTest::newRow("a 300-character line")
            << CStringArray2{"antes", longLine, "depois"} << Crlf({"antes", longBytes, "depois"});
        QTest::newRow("characters outside Windows-1252")
            << CStringArray2{"Sensor ✓ ok", "Ω zona 2", "emoji 😀 fim", "€ fica"}
            << Crlf({"Sensor ? ok", "? zona 2", "emoji ? fim", "\x80 fica"});
    }

    void xlsHoldsTheLines_data() { lines_data(); }
    void xlsHoldsTheLines()
    {
        QFETCH(CStringArray2, lines);
        QFETCH(QByteArray, bytes);
        // One folder per data row, so the leftovers check sees only this export's file.
        const QString target = Dir(QTest::currentDataTag()) + "/events.xls";
        const Outcome out = Export(Kind::Xls, lines, target, &parent_);
        QCOMPARE(out.asked.size(), 1);
        QCOMPARE(out.asked[0].filter, QString("Excel Files (*.xls)"));
        QCOMPARE(out.asked[0].defaultName, QString("events.xls"));
        QCOMPARE(out.asked[0].suffix, QString("xls"));
        QCOMPARE(out.messages.size(), 0);
        QCOMPARE(ReadAll(target), bytes);
        QCOMPARE(out.opened, QList<QUrl>{QUrl::fromLocalFile(target)});
        QCOMPARE(TempLeftovers(QFileInfo(target).path()), QStringList{"events.xls"});
    }

    void pdfShowsTheLines_data() { lines_data(); }
    // Each message is printed before the count is compared, so an unexpected failure shows its
    // text in the log.
    void pdfShowsTheLines()
    {
        QFETCH(CStringArray2, lines);
        QFETCH(QByteArray, bytes);
        const QString target = Dir(QString("pdf ") + QTest::currentDataTag()) + "/document.pdf";
        const Outcome out = Export(Kind::Pdf, lines, target, &parent_);
        QCOMPARE(out.asked.size(), 1);
        QCOMPARE(out.asked[0].filter, QString("PDF Files (*.pdf)"));
        QCOMPARE(out.asked[0].defaultName, QString("document.pdf"));
        QCOMPARE(out.asked[0].suffix, QString("pdf"));
        for (const auto& m : out.messages)
            qWarning() << m.text;
        QCOMPARE(out.messages.size(), 0);
        QCOMPARE(out.opened, QList<QUrl>{QUrl::fromLocalFile(target)});
        QCOMPARE(PdfText(target), PrintedRows(bytes));
        // The converter's text file must be removed from TMPDIR after the export.
        QCOMPARE(TempLeftovers(tmp_), QStringList());
    }

    void spreadsheetReadsTheRows()
    {
        const CStringArray2 lines{"Data,Hora,Evento", "12/12/2026 18:45 Alarme de intrusão zona 3",
                                  "12/12/2026 18:50 Desarme pelo usuário João",
                                  "Ação na partição B; sirene € — fim 100%"};
        const QString target = Dir("ssconvert") + "/events.xls";
        QCOMPARE(Export(Kind::Xls, lines, target, &parent_).messages.size(), 0);
        const QString csv = Dir("ssconvert") + "/rows.csv";
        // The .xls is imported as Windows-1252 text, and every row is exported with its cells
        // joined by '|', unquoted.
        const Ran r = RunTool("ssconvert", {"-I", "Gnumeric_stf:stf_csvtab", "--import-encoding=WINDOWS-1252",
                                            "--export-type=Gnumeric_stf:stf_assistant", "-O",
                                            "separator=| quoting-mode=never format=preserve", target, csv});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QStringList rows = QString::fromUtf8(ReadAll(csv)).split("\r\n");
        // The output ends with CRLF, which leaves one empty element after the split.
        QCOMPARE(rows.takeLast(), QString());
        QCOMPARE(rows.size(), int(lines.size()));
        // The reader guesses the separator (',' or ':' here) and splits the lines there:
        // joined again at one of them, each row is its line.
        for (int i = 0; i < rows.size(); ++i) {
            const QString line = QString::fromStdString(lines[size_t(i)]);
            QStringList cells = rows[i].split(QLatin1Char('|'));
            // Empty trailing cells are dropped; at least one cell is kept.
            while (cells.size() > 1 && cells.last().isEmpty())
                cells.removeLast();
            bool same = false;
            for (const QChar sep : QString(",:;"))
                same = same || cells.join(sep) == line;
            QVERIFY2(same, qPrintable(rows[i] + " <> " + line));
        }
    }

    void failuresAndLimits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("converter"); // "real", "missing" or a stand-in's shell body
        QTest::addColumn<QString>("target");    // "plain", "long", "under a file", "cancel"
        QTest::addColumn<int>("sizeLimit");     // bytes a file may grow to (0: no limit)
        QTest::addColumn<QString>("message");   // start of the one message; empty: none
        // Each row gets one of the two export kinds. Only the PDF rows use a converter, and an
        // empty converter means none.
        const int pdf = int(Kind::Pdf), xls = int(Kind::Xls);
        QTest::newRow("pdf, converter missing")
            << pdf << "missing" << "plain" << 0 << "Error executing command: '";
        QTest::newRow("pdf, converter exits 1")
            << pdf << "echo 'no paper' >&2; exit 1" << "plain" << 0 << "Error: Text2PDF could not write '";
        QTest::newRow("pdf, converter exits 0 without a PDF")
            << pdf << "exit 0" << "plain" << 0 << "Error: Text2PDF did not write '";
        QTest::newRow("pdf, converter crashes")
            << pdf << "kill -SEGV $$" << "plain" << 0 << "Error: Text2PDF ended abnormally while writing '";
        // exec keeps the shell's pid, so the pid written to out.pdf.pid is the one of the sleeping
        // process, which the test checks is gone.
        QTest::newRow("pdf, converter hangs")
            << pdf << "echo $$ > \"$2.pid\"; exec sleep 60" << "plain" << 0
            << "Error: Text2PDF did not finish within 0.3 s and was stopped";
        QTest::newRow("pdf, path over 300 characters") << pdf << "real" << "long" << 0 << "";
        QTest::newRow("pdf, folder is a file")
            << pdf << "real" << "under a file" << 0 << "Error: Text2PDF could not write '";
        QTest::newRow("pdf, cancel") << pdf << "real" << "cancel" << 0 << "";
        QTest::newRow("xls, path over 300 characters") << xls << "" << "long" << 0 << "";
        QTest::newRow("xls, folder is a file")
            << xls << "" << "under a file" << 0 << "Error: Could not create file '";
        QTest::newRow("xls, disk full") << xls << "" << "plain" << 4096 << "Error: Could not write file '";
        QTest::newRow("xls, cancel") << xls << "" << "cancel" << 0 << "";
    }

    void failuresAndLimits()
    {
        QFETCH(int, kind);
        QFETCH(QString, converter);
        QFETCH(QString, target);
        QFETCH(int, sizeLimit);
        QFETCH(QString, message);
        const QString ext = kind == int(Kind::Pdf) ? "pdf" : "xls";
        QString dir = Dir(QString("fail ") + QTest::currentDataTag());

        QString path;
        const QByteArray older = "older export\r\n";
        // An earlier .xls is placed at the target to show that a failed export leaves it whole.
        if (target == "plain") {
            path = dir + "/out." + ext;
            if (ext == "xls")
                WriteFile(path, older);
        } else if (target == "long") {
            // Folders with names of more than 40 characters are added until the path is over 300
            // characters, and then an accented file name is added.
            for (int i = 0; dir.size() <= 300; ++i)
                dir += QString("/pasta-%1-").arg(i) + QString(40, QChar('x'));
            QVERIFY(QDir().mkpath(dir));
            path = dir + "/exportação." + ext;
        } else if (target == "under a file") {
            // The target's folder is a plain file, so nothing can be created under it.
            WriteFile(dir + "/file", "a file, not a folder");
            dir += "/file";
            path = dir + "/out." + ext;
        }

        // The hooks are restored before any check, so a failing check cannot leave a changed
        // converter for the tests that follow.
        const auto savedConverter = tw::Hooks().converterPath;
        const auto savedWait = tw::Hooks().converterWait;
        if (converter == "missing") {
            tw::Hooks().converterPath = Dir("nowhere") + "/Text2PDF";
        } else if (converter != "real" && !converter.isEmpty()) {
            // A shell script takes the converter's place. It is given the text file as $1 and the
            // PDF path as $2, and first writes the text file's mode and its working folder to
            // $2.seen.
            tw::Hooks().converterPath = Dir(QString("standin ") + QTest::currentDataTag()) + "/Text2PDF";
            // Each stand-in first notes the text file's mode and its own working folder.
            WriteFile(tw::Hooks().converterPath,
                      "#!/bin/sh\n{ stat -c %a \"$1\"; pwd; } > \"$2.seen\"\n" + converter.toUtf8() + "\n", true);
            tw::Hooks().converterWait = std::chrono::milliseconds(300);
        }

        CStringArray2 lines;
        // About 28 bytes a line, so the 400 lines come to roughly 11 KB, well over the 4096-byte
        // limit.
        for (int i = 0; i < 400; ++i)
            lines.push_back("linha de evento número " + std::to_string(i));

        rlimit savedLimit{};
        if (sizeLimit) {
            // SIGXFSZ is ignored, so growing past the limit makes the write fail instead of ending
            // the test process. The old limit is restored right after the export.
            std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &savedLimit);
            rlimit limit = savedLimit;
            limit.rlim_cur = rlim_t(sizeLimit);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const Outcome out = Export(Kind(kind), lines, path, &parent_);
        if (sizeLimit)
            setrlimit(RLIMIT_FSIZE, &savedLimit);
        tw::Hooks().converterPath = savedConverter;
        tw::Hooks().converterWait = savedWait;

        QCOMPARE(out.asked.size(), 1);
        if (message.isEmpty()) {
            QCOMPARE(out.messages.size(), 0);
        } else {
            QCOMPARE(out.messages.size(), 1);
            const auto& m = out.messages[0];
            QVERIFY2(m.text.startsWith(message), qPrintable(m.text));
            QCOMPARE(m.caption, QString("Error"));
            QVERIFY(m.critical);
            QCOMPARE(m.owner, &parent_);
        }
        // Only an export that showed no message and was not cancelled should be opened and leave a
        // non-empty file.
        const bool written = message.isEmpty() && target != "cancel";
        QCOMPARE(out.opened, written ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{});
        QCOMPARE(TempLeftovers(tmp_), QStringList());
        if (target == "plain") {
            QStringList expected;
            if (ext == "xls") {
                QCOMPARE(ReadAll(path), older); // the failed export left the older file whole
                expected << "out.xls";
            }
            // The .pid and .seen files written by the script are the only names allowed next to
            // the target.
            if (QFile::exists(path + ".pid"))
                expected << "out." + ext + ".pid";
            if (QFile::exists(path + ".seen")) { // made for this run only; started in the program folder
                QCOMPARE(ReadAll(path + ".seen"), "600\n" + QCoreApplication::applicationDirPath().toUtf8() + "\n");
                expected << "out." + ext + ".seen";
            }
            expected.sort();
            QCOMPARE(TempLeftovers(dir), expected);
        }
        if (written)
            QVERIFY(QFileInfo(path).size() > 0);
        if (QFile::exists(path + ".pid")) { // the hanging converter was stopped
            const pid_t pid = ReadAll(path + ".pid").trimmed().toInt();
            QVERIFY(pid > 0);
            // kill with signal 0 fails once the process no longer exists.
            QVERIFY(kill(pid, 0) != 0);
        }
    }

    // The real save dialog, driven by keys: the suffix is added, an existing file is
    // replaced only after the user agrees, Escape cancels.
    void saveDialogAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("typed");   // file name typed; empty: Escape at once
        QTest::addColumn<int>("answer");      // to "replace?"
        QTest::addColumn<bool>("replaced");
        QTest::newRow("replace") << "relatorio" << int(QMessageBox::Yes) << true;
        QTest::newRow("keep") << "relatorio" << int(QMessageBox::No) << false;
        QTest::newRow("cancel") << "" << 0 << false;
    }

    void saveDialogAsksBeforeReplacing()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        const QString dir = Dir(QString("dialog ") + QTest::currentDataTag());
        const QString older = QDir::currentPath();
        // The typed name has no folder. The current folder is switched to dir for the run and
        // restored afterwards.
        QVERIFY(QDir::setCurrent(dir));
        WriteFile(dir + "/relatorio.xls", "older\r\n");

        QStringList asked;
        bool sawDialog = false;
        bool typedOnce = false;
        QTimer driver;
        // Handles whichever modal widget is on top. A message box is answered with the row's
        // button. The file dialog gets the name typed once, and if it is still up on a later tick,
        // as after answering No, Escape closes it.
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* top = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(top)) {
                asked << box->text();
                QTest::mouseClick(box->button(QMessageBox::StandardButton(answer)), Qt::LeftButton);
            } else if (auto* dialog = qobject_cast<QFileDialog*>(top)) {
                sawDialog = true;
                QCOMPARE(dialog->parentWidget(), &parent_);
                QCOMPARE(dialog->nameFilters(), QStringList{"Excel Files (*.xls)"});
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                QVERIFY(name);
                if (typedOnce || typed.isEmpty()) {
                    QTest::keyClick(name, Qt::Key_Escape);
                } else {
                    // The dialog must open with the default name already filled in.
                    QCOMPARE(name->text(), QString("events.xls"));
                    typedOnce = true;
                    name->clear();
                    QTest::keyClicks(name, typed);
                    // Outside this tick: the question it brings up runs its own loop.
                    QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
                }
            }
        });
        driver.start(10);
        tw::Hooks().askSavePath = realDialog_;
        QList<QUrl> opened;
        tw::Hooks().openUrl = [&](const QUrl& url) { opened.append(url); };
        ExportStringArrayToXLS({"nova linha"}, &parent_);
        driver.stop();
        QDir::setCurrent(older);

        QVERIFY(sawDialog);
        // The replace question comes up only when a name was typed, and it must name the existing
        // file.
        QCOMPARE(asked.size(), typed.isEmpty() ? 0 : 1);
        if (!asked.isEmpty())
            QVERIFY2(asked[0].contains("relatorio.xls"), qPrintable(asked[0]));
        QCOMPARE(ReadAll(dir + "/relatorio.xls"), QByteArray(replaced ? "nova linha\r\n" : "older\r\n"));
        QCOMPARE(opened, replaced ? QList<QUrl>{QUrl::fromLocalFile(dir + "/relatorio.xls")} : QList<QUrl>{});
        QCOMPARE(TempLeftovers(dir), QStringList{"relatorio.xls"});
    }

    // The input files are created once, here, in the shared "alone" folder that each row of the
    // test uses.
    void converterRefusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        const QString d = Dir("alone");
        WriteFile(d + "/in.txt", "uma linha\r\n");
        WriteFile(d + "/file", "not a folder");
        QTest::newRow("missing input") << QStringList{d + "/none.txt", d + "/out.pdf"};
        QTest::newRow("unwritable output") << QStringList{d + "/in.txt", d + "/file/out.pdf"};
        QTest::newRow("no arguments") << QStringList{};
        QTest::newRow("one argument") << QStringList{d + "/in.txt"};
    }

    // Every bad call must exit with a positive code, print a single stderr line that starts with
    // "Text2PDF: " and create no file.
    void converterRefusesBadArguments()
    {
        QFETCH(QStringList, args);
        const QString d = Dir("alone");
        const QStringList before = TempLeftovers(d);
        const Ran r = RunTool(TEXT2PDF_PATH, args);
        QVERIFY(r.exitCode > 0);
        QVERIFY2(r.err.startsWith("Text2PDF: ") && r.err.count('\n') == 1, r.err.constData());
        QCOMPARE(TempLeftovers(d), before);
    }

    // 250 lines with CRLF, and the same lines with LF and no final line end. Both must give at
    // least three pages, the same page count and the same text.
    void converterWritesPages()
    {
        const QString d = Dir("pages");
        QByteArray crlf, lf;
        for (int i = 0; i < 250; ++i) {
            const QByteArray line = "Evento " + QByteArray::number(i) + " parti\xE7\xE3o A";
            crlf += line + "\r\n";
            lf += line + "\n";
        }
        WriteFile(d + "/crlf.txt", crlf);
        WriteFile(d + "/lf.txt", lf.chopped(1)); // also without the last line's ending
        QCOMPARE(RunTool(TEXT2PDF_PATH, {d + "/crlf.txt", d + "/crlf.pdf"}).exitCode, 0);
        QCOMPARE(RunTool(TEXT2PDF_PATH, {d + "/lf.txt", d + "/lf.pdf"}).exitCode, 0);
        QVERIFY(PdfPages(d + "/crlf.pdf") >= 3);
        QCOMPARE(PdfPages(d + "/lf.pdf"), PdfPages(d + "/crlf.pdf"));
        QCOMPARE(PdfText(d + "/crlf.pdf"), PrintedRows(crlf));
        QCOMPARE(PdfText(d + "/lf.pdf"), PrintedRows(crlf));
        QCOMPARE(TempLeftovers(d), (QStringList{"crlf.pdf", "crlf.txt", "lf.pdf", "lf.txt"}));
    }

};

QTEST_MAIN(TabwrightTest)
#include "tabwright_test.moc"
