#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QScrollArea>

#include "app/LogPrinting.h"

class QPainter;
class QPrinter;
class QPushButton;

namespace corvane {

class CUploadDoc;
class CSheetMain;
class CPageKestrin;

// The document's title: its file's name, or "untitled" while it has none.
QString GetDocumentTitle(const CUploadDoc& document);

// Borderless child frame that hosts the sheet inside the form view. Closing
// it only hides it.
class CPropertyFrame : public QWidget {
    Q_OBJECT
public:
    CPropertyFrame(CPageKestrin* pageKestrin, QWidget* parent = nullptr);
    CSheetMain* m_pSheet;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The document's form view: it scrolls over the property frame with the
// sheet, and prints the event list of the events page.
class CLogView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int IDC_HIDDEN_BUTTON = 216;

    explicit CLogView(CUploadDoc& document, QWidget* parent = nullptr);
    ~CLogView() override;

    CUploadDoc& GetDocument() const { return m_document; }
    // Creates the property frame with its sheet; false when it cannot be made.
    bool CreatePropertyFrame(CPageKestrin* pageKestrin);
    CPropertyFrame* m_pPropFrame = nullptr;
    CSheetMain* GetSheet() const;

    // After each new or opened document: the pages show its image, the
    // events page its event lists (the page on screen stays), and the
    // document counts as unchanged.
    void OnInitialUpdate();

    QPoint GetScrollPosition() const;
    void ScrollToPosition(QPoint pt);

    // Printing of the event list on screen.
    std::vector<std::string> m_printLines;
    // Takes the lines and lays out the pages for `painter` on `printer`;
    // returns the page count.
    int OnBeginPrinting(QPrinter& printer, QPainter& painter);
    void OnPrint(QPainter& painter, int page, const QRect& rect);
    // Prints every page of the job (also what the preview draws).
    void PrintDocument(QPrinter* printer);
    QString PrintHeaderText() const;
    const PrintLayout& Layout() const { return m_layout; }
    int PageCount() const { return m_pageCount; }

    QPrinter& Printer();
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintSetup();

private:
    CUploadDoc& m_document;
    QWidget* m_form;
    QPushButton* m_hiddenButton;
    std::unique_ptr<QPrinter> m_printer;
    PrintLayout m_layout;
    int m_pageCount = 1;
};

} // namespace corvane
