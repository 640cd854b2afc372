/*
 * Hosts the property sheet in a scrolling form view and prints the event lines listed on the
 * events page. CreatePropertyFrame adds one hidden CPropertyFrame holding the CSheetMain, and ties
 * each page's edited signal to the document's modified flag. OnInitialUpdate then copies the
 * document into the pages. A print job runs OnBeginPrinting once, which takes the lines and works
 * out the layout and page count, and then OnPrint for each page. Print, preview and setup all use
 * one QPrinter, made on first use, so settings chosen in one dialog carry over to the others.
 */
#include "app/CLogView.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/CSheetMain.h"
#include "widgets/CListCtrlEx.h"
#include "widgets/DialogHelpers.h"
#include "document/CUploadDoc.h"
#include "pages/CPageInst.h"
#include "pages/CPageLog.h"
#include "pages/CPageMaster.h"

namespace corvane {

QString GetDocumentTitle(const CUploadDoc& document)
{
    // An empty path gives the fixed title. Otherwise only the last path part is shown, e.g.
    // "/data/site.cfg" gives "site.cfg".
    if (document.m_strPathName.empty())
        return QStringLiteral("untitled");
    return QFileInfo(QString::fromStdString(document.m_strPathName.string())).fileName();
}

CPropertyFrame::CPropertyFrame(CPageKestrin* pageKestrin, QWidget* parent)
    : QWidget(parent)
    , m_pSheet(new CSheetMain(pageKestrin, this))
{
    setWindowTitle(LoadResQString(112));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pSheet);
}

void CPropertyFrame::closeEvent(QCloseEvent* event)
{
    // Ignoring the close keeps the frame and its sheet alive. The main frame's ShowPropertyFrame
    // shows this same frame again when it is hidden.
    event->ignore();
    hide();
}

CLogView::CLogView(CUploadDoc& document, QWidget* parent)
    : QScrollArea(parent)
    , m_document(document)
    , m_form(new QWidget)
    , m_hiddenButton(new QPushButton(m_form))
{
    setObjectName(QStringLiteral("101"));
    setFrameShape(QFrame::StyledPanel);
    setWidgetResizable(true);
    SetDlgCtrlID(m_hiddenButton, IDC_HIDDEN_BUTTON);
    // The button is never shown. It exists to take the focus, which OnFilePrintPreview moves onto
    // it.
    m_hiddenButton->hide();
    auto* layout = new QVBoxLayout(m_form);
    layout->setContentsMargins(0, 0, 0, 0);
    // SetMinAndMaxSize pins the form to its layout's size, so the scroll range follows the size of
    // the page on screen.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    setWidget(m_form);
}

CLogView::~CLogView() = default;

bool CLogView::CreatePropertyFrame(CPageKestrin* pageKestrin)
{
    // A second call keeps the frame it already has, so the edited connections are made only once.
    if (m_pPropFrame)
        return true;
    m_pPropFrame = new CPropertyFrame(pageKestrin, m_form);
    // A user edit of the programming changes the document.
    CSheetMain* sheet = m_pPropFrame->m_pSheet;
    for (int i = 0; i < sheet->GetPageCount(); ++i)
        connect(sheet->GetPage(i), &CPropertyPage::edited, this, [this] { m_document.SetModifiedFlag(); });
    // Aligned top-left, so the frame keeps its own size instead of stretching across the form.
    static_cast<QVBoxLayout*>(m_form->layout())->addWidget(m_pPropFrame, 0, Qt::AlignLeft | Qt::AlignTop);
    // Stays hidden until CMainFrame::ShowPropertyFrame shows it.
    m_pPropFrame->hide();
    return true;
}

CSheetMain* CLogView::GetSheet() const
{
    return m_pPropFrame ? m_pPropFrame->m_pSheet : nullptr;
}

void CLogView::OnInitialUpdate()
{
    // Without a frame nothing is copied, but the modified flag is still cleared.
    if (CSheetMain* sheet = GetSheet()) {
        ImageToPages(sheet, &m_document, this);
        sheet->m_pageLog->ShowEventLists(m_document.m_data);
    }
    // Cleared only after the pages are filled, so any mark set while filling them is not counted
    // as a user change.
    m_document.SetModifiedFlag(false);
}

QPoint CLogView::GetScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CLogView::ScrollToPosition(QPoint pt)
{
    horizontalScrollBar()->setValue(pt.x());
    verticalScrollBar()->setValue(pt.y());
}

QString CLogView::PrintHeaderText() const
{
    // A named document prints its full path; an untitled one prints its title.
    const QString name = m_document.m_strPathName.empty()
        ? GetDocumentTitle(m_document)
        : QString::fromStdString(m_document.m_strPathName.string());
    return LoadResQString(176) + name;
}

int CLogView::OnBeginPrinting(QPrinter& printer, QPainter& painter)
{
    CSheetMain* sheet = GetSheet();
    // The lines are copied once per job, so a list that changes during the job does not shift the
    // pages. Without a sheet, the job prints an empty list.
    m_printLines = sheet ? sheet->m_pageLog->ListedLines() : std::vector<std::string>{};
    // The line height comes from the painter's font and the page height from the printer, both in
    // the printer's device units.
    m_layout = ComputePrintLayout(painter.fontMetrics().height(), printer.height());
    m_pageCount = PrintPageCount(static_cast<int>(m_printLines.size()), m_layout);
    return m_pageCount;
}

void CLogView::OnPrint(QPainter& painter, int page, const QRect& rect)
{
    const int h = m_layout.lineHeight;
    const int q = m_layout.quarter;
    const int L = m_layout.linesPerPage;
    auto textAt = [&](int y, const QString& text) {
        painter.drawText(QRect(rect.left(), y, rect.width(), h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         text);
    };

    textAt(rect.top(), PrintHeaderText());
    // Below the header come a quarter gap, the rule, another quarter gap, and then the lines.
    int y = rect.top() + h + q;
    painter.drawLine(rect.left(), y, rect.right(), y);
    y += q;
    const size_t first = static_cast<size_t>(page - 1) * static_cast<size_t>(L);
    for (size_t i = first; i < first + static_cast<size_t>(L) && i < m_printLines.size(); ++i, y += h)
        textAt(y, QString::fromStdString(m_printLines[i]));

    // The footer sits one line up from the bottom, raised by half of the layout's leftover space.
    // Its rule is drawn a quarter above it.
    const int f = rect.top() + rect.height() - h - m_layout.remainder / 2;
    // The string-table text is a printf format that takes this page's number and the total page
    // count.
    textAt(f, QString::asprintf(LoadResQString(177).toUtf8().constData(), page, m_pageCount));
    painter.drawLine(rect.left(), f - q, rect.right(), f - q);
}

void CLogView::PrintDocument(QPrinter* printer)
{
    QPainter painter;
    // If the painter cannot start on this printer, nothing is printed.
    if (!painter.begin(printer))
        return;
    const int pages = OnBeginPrinting(*printer, painter);
    const QRect rect(0, 0, printer->width(), printer->height());
    for (int page = 1; page <= pages; ++page) {
        // newPage is called only between pages, so no blank sheet comes before or after the job.
        if (page > 1)
            printer->newPage();
        OnPrint(painter, page, rect);
    }
    painter.end();
}

QPrinter& CLogView::Printer()
{
    // Made in high resolution on first use and kept with the view, so choices made in setup or
    // print dialogs last from one job to the next.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void CLogView::OnFilePrint()
{
    // The pending edit is committed before the dialog opens, so the job sees what the user typed.
    CommitPendingEdit();
    QPrintDialog dialog(&Printer(), this);
    if (dialog.exec() == QDialog::Accepted)
        PrintDocument(&Printer());
}

void CLogView::OnFilePrintPreview()
{
    CommitPendingEdit();
    // Focus moves to the hidden button before the modal preview opens, so no editor keeps it.
    m_hiddenButton->setFocus();
    QPrintPreviewDialog preview(&Printer(), window());
    // Each time the preview repaints, it calls PrintDocument, which takes the lines and lays out
    // the pages again.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintDocument(p); });
    preview.exec();
}

void CLogView::OnFilePrintSetup()
{
    // Changes only the shared printer's page settings; nothing is printed.
    QPageSetupDialog dialog(&Printer(), this);
    dialog.exec();
}

} // namespace corvane
