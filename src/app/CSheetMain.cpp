/*
 * Holds the five pages in a stack, with one on screen, over a shared PageValues that each page
 * exchanges with its controls. SetActivePage commits any open edit, saves the page being left,
 * copies the values it shares with its twin programming page, and then loads the new page.
 * PagesToImage reads every page's controls in a fixed order and encodes them into the document
 * image. The first refused field is shown at its control, and the active page may change to show
 * it. ImageToPages decodes the image into the values and refreshes the pages.
 */
#include "app/CSheetMain.h"

#include <QApplication>
#include <QLineEdit>

#include "widgets/AppMessageBox.h"
#include "app/AppSettings.h"
#include "widgets/BalloonTip.h"
#include "app/CLogView.h"
#include "app/CMainFrame.h"
#include "app/CUploadApp.h"
#include "widgets/CListCtrlEx.h"
#include "widgets/DialogHelpers.h"
#include "document/CUploadDoc.h"
#include "document/FieldBinding.h"
#include "pages/CPageInst.h"
#include "pages/CPageKestrin.h"
#include "pages/CPageLog.h"
#include "pages/CPageMaster.h"
#include "pages/CPageOnline.h"
#include "pages/CReportDlg.h"

namespace corvane {

// The pages are built over members of m_values. This works only because m_values is declared
// before the page pointers, and members are initialised in declaration order.
CSheetMain::CSheetMain(CPageKestrin* pageKestrin, QWidget* parent)
    : QStackedWidget(parent)
    , m_pageOnline(new CPageOnline(m_values.online))
    , m_pageMaster(new CPageMaster(m_values.master))
    , m_pageInst(new CPageInst(m_values.inst, m_values.report))
    , m_pageLog(new CPageLog)
    , m_pageKestrin(pageKestrin)
{
    // The order here gives each page its index, which GetPage and GetPageIndex return and which
    // PagesToImage passes to the encoder.
    m_pages = {m_pageOnline, m_pageMaster, m_pageInst, m_pageLog, m_pageKestrin};
    for (CPropertyPage* page : m_pages)
        addWidget(page);
}

CPropertyPage* CSheetMain::GetPage(int index) const
{
    // Out-of-range indexes, including the -1 from GetPageIndex, give null.
    return index >= 0 && index < kPageCount ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CSheetMain::GetPageIndex(const QWidget* page) const
{
    for (int i = 0; i < kPageCount; ++i)
        if (m_pages[static_cast<size_t>(i)] == page)
            return i;
    // Anything that is not one of the pages gives -1; ShowFieldError relies on this while it walks
    // up the parents.
    return -1;
}

int CSheetMain::GetActiveIndex() const
{
    return currentIndex();
}

CPropertyPage* CSheetMain::GetActivePage() const
{
    return GetPage(currentIndex());
}

bool CSheetMain::SetActivePage(int index)
{
    CPropertyPage* next = GetPage(index);
    if (!next)
        return false;
    // Before any page has been shown, the stack's current index is already 0, so the first
    // SetActivePage(0) must still call OnSetActive; m_anyActive prevents the early return in that
    // case.
    if (m_anyActive && index == currentIndex())
        return true;
    CPropertyPage* const left = m_anyActive ? GetActivePage() : nullptr;
    // An open cell editor's text belongs to the page being left.
    CommitPendingEdit();
    // A page that refuses its values keeps the screen, and the switch reports false.
    if (left && !left->OnKillActive())
        return false;
    // The other programming page shows what the page just left shares with it.
    if (left)
        HandSharedValues(left);
    setCurrentIndex(index);
    m_anyActive = true;
    next->OnSetActive();
    // The size hint follows the page on screen, so the layout must query it again.
    updateGeometry();
    return true;
}

QSize CSheetMain::sizeHint() const
{
    const QWidget* page = currentWidget();
    // Takes the larger size in each dimension: a hint of 400×300 with a minimum of 500×200 gives
    // 500×300.
    return page ? page->sizeHint().expandedTo(page->minimumSize()) : QStackedWidget::sizeHint();
}

QSize CSheetMain::minimumSizeHint() const
{
    // The sheet cannot shrink below the page on screen, so the scrolling view gets scrollbars
    // instead.
    return sizeHint();
}

void CSheetMain::HandSharedValues(CPropertyPage* saved)
{
    // The program count on the master page limits how many entries the copy covers in either
    // direction.
    const int pgms = m_pageMaster->Model().m_nPgms;
    CPropertyPage* twin = nullptr;
    if (saved == m_pageInst) {
        CopyInstallerToMaster(m_values.inst, m_values.master, pgms);
        twin = m_pageMaster;
    } else if (saved == m_pageMaster) {
        CopyMasterToInstaller(m_values.master, m_values.inst, pgms);
        twin = m_pageInst;
    }
    // Only the installer and master pages have a twin; any other page copies nothing.
    if (twin && twin->IsInitialized() && twin != GetActivePage())
        twin->UpdateData(false);
}

namespace {

// The pages' controls show their values again: installer page (its zone
// rows follow their types), master page (the master user's permissions
// stay disabled there), reporting dialog.
void LoadProgrammingPages(CSheetMain* sheet)
{
    sheet->m_pageInst->OnValuesLoaded();
    sheet->m_pageMaster->OnValuesLoaded();
    if (CReportDlg* report = sheet->m_pageInst->m_pReportDlg)
        report->UpdateData(false);
}

// Reads the controls of every page that has them into the values; stops at
// the first page that refuses them (it has shown why).
bool PullPages(CSheetMain* sheet)
{
    CommitPendingEdit();
    // A page whose controls were never created has nothing to read and counts as accepted.
    auto pull = [](CPropertyPage* page) { return !page->IsInitialized() || page->UpdateData(true); };
    // The page exchanged last decides the shared values.
    CPropertyPage* const first = sheet->GetActiveIndex() == PAGE_INSTALLER ? static_cast<CPropertyPage*>(sheet->m_pageMaster)
                                                                           : sheet->m_pageInst;
    CPropertyPage* const second = first == sheet->m_pageInst ? static_cast<CPropertyPage*>(sheet->m_pageMaster)
                                                             : sheet->m_pageInst;
    // When the active page is the installer page, the master page is read first; otherwise the
    // installer page is read first.
    if (!pull(first) || !pull(second))
        return false;
    if (CReportDlg* report = sheet->m_pageInst->m_pReportDlg; report && !report->UpdateData(true))
        return false;
    // The module page is not read here.
    return pull(sheet->m_pageLog) && pull(sheet->m_pageOnline);
}

QWidget* FindControl(CSheetMain* sheet, int id)
{
    // The page on screen is searched first, then the master, installer and online pages, so an id
    // used on more than one page resolves to the visible one.
    if (QWidget* w = GetDlgItem(sheet->GetPage(sheet->GetActiveIndex()), id))
        return w;
    for (int page : {PAGE_MASTER, PAGE_INSTALLER, PAGE_ONLINE})
        if (QWidget* w = GetDlgItem(sheet->GetPage(page), id))
            return w;
    return nullptr;
}

void ShowFieldError(CSheetMain* sheet, const FieldError& error)
{
    const QString text = QString::fromStdString(error.Text());
    QWidget* control = FindControl(sheet, error.controlId);
    if (error.kind == NoticeKind::Balloon) {
        // A balloon on the main window's own sheet goes through the frame, so that it can bring
        // the control into view first.
        if (CMainFrame* frame = GetMainFrame(); frame && frame->GetSheet() == sheet)
            frame->GoToControl(control, text);
        else
            CreateBalloonTip(text, control);
        return;
    }
    AppMessageBox(sheet, text, QMessageBox::Warning);
    if (!control || error.focus == FocusMode::None)
        return;
    // The control's page comes forward unless a page password guards it.
    int page = -1;
    for (QWidget* w = control; w && page < 0; w = w->parentWidget())
        page = sheet->GetPageIndex(w);
    CMainFrame* frame = GetMainFrame();
    if (page >= 0 && page != sheet->GetActiveIndex() && frame && frame->GetSheet() == sheet &&
        !AppSettings::PageGuarded(page))
        frame->SwitchPage(page);
    // When the page stays hidden, because it is guarded or the frame holds another sheet, the
    // hidden control is not given focus.
    if (page >= 0 && page != sheet->GetActiveIndex())
        return;
    // Scrolls the hosting view until the control is visible before focusing it.
    if (frame && frame->GetSheet() == sheet)
        frame->GetFormView()->ensureWidgetVisible(control);
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control); edit && error.focus == FocusMode::FocusSelectAll)
        edit->selectAll();
}

} // namespace

bool ImageToPages(CSheetMain* sheet, CUploadDoc* document, CLogView*)
{
    // With no sheet or no document there is nothing to show, and the call still counts as a
    // success.
    if (!sheet || !document)
        return true;
    // Decodes against the panel model as it stands at this moment.
    ImageToPages(document->m_data, document->Context().g_PanelModel.Snapshot(), sheet->m_values);
    LoadProgrammingPages(sheet);
    sheet->m_pageOnline->OnValuesLoaded();
    return true;
}

bool PagesToImage(CLogView* view, CUploadDoc* document)
{
    return document ? PagesToImage(view, document, document->Context().g_PanelModel.Snapshot()) : true;
}

bool PagesToImage(CLogView* view, CUploadDoc* document, const PanelModelData& model)
{
    CSheetMain* sheet = view ? view->GetSheet() : nullptr;
    if (!sheet || !document)
        return true; // no pages: nothing entered
    if (!PullPages(sheet))
        return false;
    // The page indexes of the sheet are those the store takes.
    static_assert(kPageMaster == PAGE_MASTER && kPageInstaller == PAGE_INSTALLER);
    // The active page index tells the encoder which page's copy of the shared values to take.
    if (EncodeResult error = PagesToImage(sheet->m_values, sheet->GetActiveIndex(), model, document->m_data)) {
        ShowFieldError(sheet, *error);
        return false;
    }
    // Reloaded so the pages show the values as they were stored.
    LoadProgrammingPages(sheet);
    return true;
}

} // namespace corvane
