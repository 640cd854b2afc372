#include "app/CSheetMain.h"

#include "document/CUploadDoc.h"
#include "document/FieldBinding.h"
#include "pages/CPageInst.h"
#include "pages/CPageKestrin.h"
#include "pages/CPageLog.h"
#include "pages/CPageMaster.h"
#include "pages/CPageOnline.h"

namespace corvane {

CSheetMain::CSheetMain(CPageKestrin* pageKestrin, QWidget* parent)
    : QStackedWidget(parent)
    , m_pageOnline(new CPageOnline(m_values.online))
    , m_pageMaster(new CPageMaster(m_values.master))
    , m_pageInst(new CPageInst(m_values.inst, m_values.report))
    , m_pageLog(new CPageLog)
    , m_pageKestrin(pageKestrin)
{
    m_pages = {m_pageOnline, m_pageMaster, m_pageInst, m_pageLog, m_pageKestrin};
    for (CPropertyPage* page : m_pages)
        addWidget(page);
}

CPropertyPage* CSheetMain::GetPage(int index) const
{
    return index >= 0 && index < kPageCount ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CSheetMain::GetPageIndex(const QWidget* page) const
{
    for (int i = 0; i < kPageCount; ++i)
        if (m_pages[static_cast<size_t>(i)] == page)
            return i;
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
    if (m_anyActive && index == currentIndex())
        return true;
    if (m_anyActive && !GetActivePage()->OnKillActive())
        return false;
    setCurrentIndex(index);
    m_anyActive = true;
    next->OnSetActive();
    updateGeometry();
    return true;
}

QSize CSheetMain::sizeHint() const
{
    const QWidget* page = currentWidget();
    return page ? page->sizeHint().expandedTo(page->minimumSize()) : QStackedWidget::sizeHint();
}

QSize CSheetMain::minimumSizeHint() const
{
    return sizeHint();
}

bool ImageToPages(CSheetMain* sheet, CUploadDoc* document, CLogView*)
{
    if (!sheet || !document)
        return true;
    ImageToPages(document->m_data, document->Context().g_PanelModel.Snapshot(), sheet->m_values);
    sheet->m_pageInst->OnValuesLoaded();
    sheet->m_pageMaster->OnValuesLoaded();
    sheet->m_pageOnline->OnValuesLoaded();
    return true;
}

} // namespace corvane
