#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "export/CStringArray2.h"
#include "pages/CPropertyPage.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

namespace corvane {

class CUploadData;

// The event-log page: the document's event lists, one shown at a time; the
// two choices of the next download; STOP for a running download; the shown
// list exported to PDF or to a spreadsheet file.
class CPageLog : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int IDD = 155;
    static constexpr int IDC_LIST_CHOOSER = 2501;
    static constexpr int IDC_EVENT_LIST = 2502;
    static constexpr int IDC_VIEW_LABEL = 2505;
    static constexpr int IDC_MARK_READ = 2506;
    static constexpr int IDC_READ_ALL = 2507;
    static constexpr int IDC_STOP = 2508;
    static constexpr int IDC_EXPORT_PDF = 2509;
    static constexpr int IDC_EXPORT_XLS = 2510;

    // The library's two exports; tests put stand-ins here.
    using ExportFunction = void (*)(const CStringArray2& lines, QWidget* parent);
    struct Exporters {
        ExportFunction pdf;
        ExportFunction xls;
    };
    static Exporters LibraryExporters();

    explicit CPageLog(QWidget* parent = nullptr);

    void OnInitDialog() override;
    void DoDataExchange(DataExchange* pDX) override;

    // The chooser offers the document's lists ("Lista atual" first) with
    // item 0 selected; the list box shows list 0.
    void ShowEventLists(CUploadData& data);
    // WM_EVENT_LISTS_CHANGED from the download (EventListChange, position).
    void OnEventListsChanged(uint64_t change, int64_t position);
    // The lines of the list on screen, top to bottom.
    CStringArray2 ListedLines() const;

    void OnSelChangeList();
    void OnReadAll();
    void OnBreak();
    void OnExportPdf();
    void OnExportXls();

    QComboBox* m_listChooser;
    QListWidget* m_eventList;
    QCheckBox* m_checkMarkRead;
    QCheckBox* m_checkReadAll;
    int m_bMarkRead = 0;
    int m_bReadAll = 0;
    Exporters m_exporters;

private:
    // Brings the list box in line with list 0 as it is now.
    void FollowCurrentList(CUploadData& data);
    void ShowLines(const CStringArray2& lines);
};

// The sheet's event page (once start-up has made the sheet).
CPageLog* GetPageLog();

} // namespace corvane
