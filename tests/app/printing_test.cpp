/*
 * Tests log printing. A data table checks ComputePrintLayout and PrintPageCount for given line and
 * page heights. A full-app test first measures how many lines fit on a real page, then prints one
 * line more than that to PDF and expects two pages.
 */
#include <netinet/in.h>

#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QtTest/QtTest>

#include "ShellTestSupport.h"
#include "app/CLogView.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "app/LogPrinting.h"
#include "document/CUploadDoc.h"
#include "pages/CPageLog.h"

using namespace corvane;
using shelltest::Sandbox;

namespace {

// Counts "/Type /Page" followed by a character other than 's', so "/Type /Pages" tree nodes are
// not counted; returns -1 if the file cannot be opened.
int PdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString pdf = QString::fromLatin1(file.readAll());
    int pages = 0;
    for (auto it = QRegularExpression("/Type\\s*/Page[^s]").globalMatch(pdf); it.hasNext(); it.next())
        ++pages;
    return pages;
}

} // namespace

class PrintingTest : public QObject {
    Q_OBJECT
private slots:
    void pagination_data()
    {
        QTest::addColumn<int>("lineHeight");
        QTest::addColumn<int>("pageHeight");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("pages");
        // h 20, q 5: the list area is H - 60.
        QTest::newRow("empty list") << 20 << 1060 << 0 << 50 << 1;
        QTest::newRow("exactly L") << 20 << 1060 << 50 << 50 << 1;
        QTest::newRow("L + 1") << 20 << 1060 << 51 << 50 << 2;
        // 1075 - 60 = 1015 holds 50.75 lines; the fraction is dropped, so 101 lines need 3 pages.
        QTest::newRow("remainder kept off") << 20 << 1075 << 101 << 50 << 3;
        // A 900-unit line is taller than a 600-unit page, yet each page still gets one line, so 3
        // lines take 3 pages.
        QTest::newRow("font taller than the page") << 900 << 600 << 3 << 1 << 3;
        // With zero line height the layout is expected to give 598 lines per page, so 2 lines fit
        // on one page.
        QTest::newRow("no line height") << 0 << 600 << 2 << 598 << 1;
    }
    void pagination()
    {
        QFETCH(int, lineHeight);
        QFETCH(int, pageHeight);
        QFETCH(int, lines);
        QFETCH(int, perPage);
        QFETCH(int, pages);
        const PrintLayout layout = ComputePrintLayout(lineHeight, pageHeight);
        QCOMPARE(layout.linesPerPage, perPage);
        QCOMPARE(PrintPageCount(lines, layout), pages);
    }

    void pdfOfOneLineMoreThanAPage()
    {
        Sandbox sandbox;
        CUploadApp app;
        app.m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(app.InitInstance({QStringLiteral("CorvaneRPS")}));
        CLogView* view = app.MainFrame()->GetFormView();
        QListWidget* list = GetMainSheet()->m_pageLog->m_eventList;

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(sandbox.Path("probe.pdf"));
        int perPage = 0;
        {
            QPainter painter(&printer);
            QCOMPARE(view->OnBeginPrinting(printer, painter), 1); // empty list: one page
            perPage = view->Layout().linesPerPage;
        }
        QVERIFY(perPage > 1);
        // Adds perPage + 1 items, i from 0 to perPage, so exactly one line spills onto a second
        // page.
        for (int i = 0; i <= perPage; ++i)
            list->addItem(QStringLiteral("Evento %1").arg(i));
        printer.setOutputFileName(sandbox.Path("events.pdf"));
        view->PrintDocument(&printer);
        QCOMPARE(view->PageCount(), 2);
        // Counts the pages actually written to the file, not only the view's own count.
        QCOMPARE(PdfPageCount(sandbox.Path("events.pdf")), 2);
        // A new document has no path: its title follows "File: ".
        QCOMPARE(view->PrintHeaderText(), QStringLiteral("File: untitled"));
        app.Document().m_strPathName = "/tmp/obra/painel.rps";
        QCOMPARE(view->PrintHeaderText(), QStringLiteral("File: /tmp/obra/painel.rps"));
    }
};

QTEST_MAIN(PrintingTest)
#include "printing_test.moc"
