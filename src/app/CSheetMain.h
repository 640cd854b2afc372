#pragma once
#include <array>

#include <QStackedWidget>

#include "app/CommandIds.h"
#include "document/PageValues.h"

namespace corvane {

class CUploadDoc;
class CLogView;
class CPropertyPage;
class CPageOnline;
class CPageMaster;
class CPageInst;
class CPageLog;
class CPageKestrin;

// The five pages, one on screen at a time; there is no tab row: pages are
// changed only by commands. The sheet holds the values the pages exchange
// with their controls.
class CSheetMain : public QStackedWidget {
    Q_OBJECT
public:
    // The module page is made by start-up beforehand; the sheet adds it
    // last and takes it as a child.
    CSheetMain(CPageKestrin* pageKestrin, QWidget* parent = nullptr);

    PageValues m_values;
    CPageOnline* m_pageOnline;
    CPageMaster* m_pageMaster;
    CPageInst* m_pageInst;
    CPageLog* m_pageLog;
    CPageKestrin* m_pageKestrin;

    int GetPageCount() const { return kPageCount; }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const QWidget* page) const;
    int GetActiveIndex() const;
    CPropertyPage* GetActivePage() const;
    // Brings page `index` forward: the page on screen is saved first (a
    // failed save keeps it), the new page is loaded. The page already on
    // screen stays as it is. Returns whether `index` is now on screen.
    bool SetActivePage(int index);

    // After a page's saving exchange: the values it shares with the other
    // programming page go to that page, and its controls show them unless
    // it is the page on screen (whose controls are being edited and are
    // exchanged last).
    void HandSharedValues(CPropertyPage* saved);

    // As large as the page on screen, so the hosting view scrolls over it alone.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    std::array<CPropertyPage*, kPageCount> m_pages{};
    bool m_anyActive = false;
};

// Decodes the document's working image into the sheet's values, then
// refreshes the pages in order: installer (with its reporting values),
// master, online. The view is not used.
bool ImageToPages(CSheetMain* sheet, CUploadDoc* document, CLogView* view);

// Takes what the user entered on the programming pages into the document's
// working image: the pages' controls are read (the page on screen last, so
// its copy of the shared values counts), then every field is checked and
// stored. The first refused field is shown (a message box, or a balloon at
// its control with its page brought forward) and the result is false; the
// image, names and notes are then unchanged. On success the pages show what
// was stored. The view's property frame holds the sheet.
bool PagesToImage(CLogView* view, CUploadDoc* document);
// The same for pages built for `model` (the document's until a panel of
// another model replaces it).
bool PagesToImage(CLogView* view, CUploadDoc* document, const PanelModelData& model);

} // namespace corvane
