#include "pages/CPageLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "widgets/DialogHelpers.h"
#include "document/CUploadDoc.h"
#include "export/Tabwright.h"
#include "link/operations/EventLists.h"
#include "link/session/ProgramContext.h"
#include "pages/PageWidgets.h"
#include "platform/Messages.h"

namespace corvane {

namespace {

constexpr uint32_t IDS_CURRENT_LIST = 2513;

CUploadDoc* ActiveDocument()
{
    CUploadApp* app = GetApp();
    return app ? &app->Document() : nullptr;
}

QPushButton* Button(int id)
{
    return pagewidgets::Ctl(new QPushButton, id);
}

} // namespace

CPageLog::Exporters CPageLog::LibraryExporters()
{
    return {&ExportStringArrayToPDF, &ExportStringArrayToXLS};
}

CPageLog::CPageLog(QWidget* parent)
    : CPropertyPage(IDD, parent)
    , m_listChooser(new QComboBox(this))
    , m_eventList(new QListWidget(this))
    , m_checkMarkRead(pagewidgets::Check(IDC_MARK_READ))
    , m_checkReadAll(pagewidgets::Check(IDC_READ_ALL))
    , m_exporters(LibraryExporters())
{
    SetDlgCtrlID(m_listChooser, IDC_LIST_CHOOSER);
    SetDlgCtrlID(m_eventList, IDC_EVENT_LIST);
    m_listChooser->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_listChooser->setMinimumContentsLength(28);
    m_eventList->setMinimumSize(640, 260);
    m_eventList->setSortingEnabled(false);
    m_eventList->setFont(QFont(QStringLiteral("Monospace")));
    m_eventList->setUniformItemSizes(true);

    auto* stop = Button(IDC_STOP);
    auto* pdf = Button(IDC_EXPORT_PDF);
    auto* xls = Button(IDC_EXPORT_XLS);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pagewidgets::Row({pagewidgets::Label(IDC_VIEW_LABEL), m_listChooser}));
    layout->addWidget(m_eventList, 1);
    layout->addLayout(pagewidgets::Row({m_checkMarkRead}));
    layout->addLayout(pagewidgets::Row({m_checkReadAll}));
    layout->addLayout(pagewidgets::Row({stop, pdf, xls}));

    connect(m_listChooser, &QComboBox::activated, this, [this] { OnSelChangeList(); });
    connect(m_checkReadAll, &QCheckBox::clicked, this, [this] { OnReadAll(); });
    connect(stop, &QPushButton::clicked, this, [this] { OnBreak(); });
    connect(pdf, &QPushButton::clicked, this, [this] { OnExportPdf(); });
    connect(xls, &QPushButton::clicked, this, [this] { OnExportXls(); });
}

void CPageLog::OnInitDialog()
{
    DisableThemeTexture(this);
    OnReadAll();
    for (int id = IDC_VIEW_LABEL; id <= IDC_EXPORT_XLS; ++id)
        if (QWidget* control = GetDlgItem(id))
            SetWindowTextFromId(control, static_cast<uint32_t>(id));
    m_listChooser->clear();
    m_listChooser->addItem(LoadResQString(IDS_CURRENT_LIST));
    // Which list is shown and how the next download runs are no part of the document.
    for (int id : {IDC_LIST_CHOOSER, IDC_MARK_READ, IDC_READ_ALL})
        SetViewOnly(GetDlgItem(id));
}

void CPageLog::DoDataExchange(DataExchange* pDX)
{
    DDX_Check(pDX, IDC_MARK_READ, m_bMarkRead);
    DDX_Check(pDX, IDC_READ_ALL, m_bReadAll);
    // The next download takes the choices with its code; no other thread
    // looks at the boxes.
    if (pDX->m_bSaveAndValidate)
        if (CUploadDoc* doc = ActiveDocument())
            doc->m_eventOptions = {m_bReadAll != 0, m_bMarkRead != 0 && m_bReadAll == 0, false};
}

void CPageLog::ShowEventLists(CUploadData& data)
{
    const std::vector<std::string> names = EventListChooserNames(data);
    m_listChooser->clear();
    for (const std::string& name : names)
        m_listChooser->addItem(QString::fromStdString(name));
    m_listChooser->setCurrentIndex(0);
    ShowLines(CopyEventList(data, 0));
}

void CPageLog::OnEventListsChanged(uint64_t change, int64_t)
{
    CUploadDoc* doc = ActiveDocument();
    if (!doc)
        return;
    if (change == EVENT_LIST_STARTED) {
        ShowEventLists(doc->m_data);
        return;
    }
    if (change == EVENT_LINE_INSERTED && m_listChooser->currentIndex() == 0)
        FollowCurrentList(doc->m_data);
}

void CPageLog::FollowCurrentList(CUploadData& data)
{
    // A download only inserts into list 0, so the lines on screen are found
    // in it in order and the new ones go in between at their places. The
    // notices come behind the worker, which may have added more meanwhile:
    // each notice brings the box up to the list as it is then, never a line
    // twice. Anything else (the lists were replaced) shows the list afresh.
    const CStringArray2 lines = CopyEventList(data, 0);
    const int shown = m_eventList->count();
    std::vector<size_t> missing;
    int row = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (row < shown && m_eventList->item(row)->text().toStdString() == lines[i])
            ++row;
        else
            missing.push_back(i);
    }
    if (row < shown) {
        ShowLines(lines);
        return;
    }
    for (size_t i : missing)
        m_eventList->insertItem(static_cast<int>(i), QString::fromStdString(lines[i]));
}

void CPageLog::ShowLines(const CStringArray2& lines)
{
    m_eventList->clear();
    for (const std::string& line : lines)
        m_eventList->addItem(QString::fromStdString(line));
}

CStringArray2 CPageLog::ListedLines() const
{
    CStringArray2 lines;
    lines.reserve(static_cast<size_t>(m_eventList->count()));
    for (int i = 0; i < m_eventList->count(); ++i)
        lines.push_back(m_eventList->item(i)->text().toStdString());
    return lines;
}

void CPageLog::OnSelChangeList()
{
    CUploadDoc* doc = ActiveDocument();
    const int i = m_listChooser->currentIndex();
    if (!doc || i < 0 || static_cast<size_t>(i) >= EventListChooserNames(doc->m_data).size())
        return;
    ShowLines(CopyEventList(doc->m_data, static_cast<size_t>(i)));
}

void CPageLog::OnReadAll()
{
    // A full read does not mark events as read.
    if (m_checkReadAll->isChecked()) {
        m_checkMarkRead->setChecked(false);
        m_checkMarkRead->setEnabled(false);
    } else {
        m_checkMarkRead->setEnabled(true);
    }
}

void CPageLog::OnBreak()
{
    // The worker drops the download on its own thread; idle or offline
    // nothing happens, and the session never ends here.
    if (CUploadApp* app = GetApp())
        app->Context().sessionWorker.DropOperation(app->Document().m_data);
}

void CPageLog::OnExportPdf()
{
    m_exporters.pdf(ListedLines(), this);
}

void CPageLog::OnExportXls()
{
    m_exporters.xls(ListedLines(), this);
}

CPageLog* GetPageLog()
{
    CSheetMain* sheet = GetMainSheet();
    return sheet ? sheet->m_pageLog : nullptr;
}

} // namespace corvane
