/*
 * Builds and runs the online page: a status group of read-only edits with command buttons, a zone
 * list and a PGM table side by side, and a notes box. OnInitDialog builds the controls, loads
 * their texts and sizes each list to its maximum row count. OnModelChanged later widens and refits
 * the zone list for the model. Status strings reach the edits through ExchangeStatusStrings, which
 * skips edits whose text has not changed. Button clicks act on the document from
 * GetOnlineDocument, and list selections set the caption and enabled state of the bypass and PGM
 * buttons.
 */
#include "pages/CPageOnline.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "widgets/CListZones.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "widgets/InputEdits.h"
#include "document/CUploadDoc.h"
#include "document/FieldBinding.h"
#include "pages/PageExchange.h"
#include "pages/PageWidgets.h"

namespace corvane {

using namespace pagewidgets;

namespace {

// The seven status edits that OnInitDialog sets to the bold font.
constexpr int kStatusEditIds[] = {
    CPageOnline::IDC_PANEL_TIME, CPageOnline::IDC_PC_TIME,      CPageOnline::IDC_CHIME,
    CPageOnline::IDC_SYSTEM_STATE, CPageOnline::IDC_PART_B_STATE, CPageOnline::IDC_MODEL,
    CPageOnline::IDC_TROUBLES,
};
// Fixed PGM column widths in pixels; FitList adds them up to get the table's width.
constexpr int kPgmNumberWidth = 50;
constexpr int kPgmTypeWidth = 300;
// String ids compared with the arm and bypass button captions to decide which command a click
// sends.
constexpr uint32_t IDS_ARM = 5022;
constexpr uint32_t IDS_CANCEL_AUTOARM = 5024;
constexpr uint32_t IDS_BYPASS = 5027;
constexpr uint32_t IDS_PGM_NUMBER_HEADING = 138;
constexpr uint32_t IDS_PGM_TYPE_HEADING = 139;

// Command buttons start disabled, and autoDefault is off so a focused button never becomes the
// page's default button.
QPushButton* Button(int id, bool enabled)
{
    auto* button = Ctl(new QPushButton, id);
    button->setEnabled(enabled);
    button->setAutoDefault(false);
    return button;
}

CStatusEdit* StatusEdit(int id, int chars)
{
    auto* edit = Ctl(new CStatusEdit, id);
    // Disabled: the status edits only show what the panel reports.
    edit->setEnabled(false);
    // The minimum width fits `chars` zero digits in the edit's font, so an edit built with 18
    // holds eighteen zeros.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))));
    return edit;
}

// Sized for `rows` rows and its columns, so the page shows them without scrolling.
void FitList(QTableView* list, int rows)
{
    // Scroll bars are off because the fixed size set below already holds `rows` rows; rows beyond
    // that cannot be scrolled to.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * list->frameWidth();
    // Height is the header plus `rows` times the default row height plus both frame edges; e.g. a
    // 24-pixel header, 8 rows of 20 and a 1-pixel frame give 24 + 160 + 2 = 186.
    list->setFixedHeight(list->horizontalHeader()->sizeHint().height() +
                         rows * list->verticalHeader()->defaultSectionSize() + frame);
    // Width is the current column widths plus the frame, so columns must be sized before the call;
    // OnModelChanged calls it again after widening a column.
    int width = frame;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        width += list->columnWidth(c);
    list->setFixedWidth(width);
}

} // namespace

// The page keeps a reference to `values`, so the OnlineValues must outlive it; no controls exist
// until OnInitDialog.
CPageOnline::CPageOnline(OnlineValues& values, QWidget* parent)
    : CPropertyPage(IDD, parent)
    , m_values(values)
{
}

CPageOnline::~CPageOnline() = default;

void CPageOnline::BuildControls()
{
    auto* page = new QVBoxLayout(this);

    auto* status = Group(IDC_GROUP_STATUS);
    auto* grid = new QGridLayout(status);
    auto* troubles = Ctl(new CStatusMultiEdit, IDC_TROUBLES);
    troubles->setEnabled(false);
    // The troubles edit is four text lines tall plus 10 pixels.
    troubles->setFixedHeight(troubles->fontMetrics().lineSpacing() * 4 + 10);

    grid->addWidget(Label(IDC_LABEL_MODEL), 0, 0);
    grid->addWidget(StatusEdit(IDC_MODEL, 30), 0, 1, 1, 4);
    grid->addWidget(Label(IDC_LABEL_PANEL_TIME), 1, 0);
    grid->addWidget(StatusEdit(IDC_PANEL_TIME, 18), 1, 1);
    grid->addWidget(Button(IDC_SYNC_TIME, false), 1, 2);
    grid->addWidget(Label(IDC_LABEL_PC_TIME), 1, 3);
    grid->addWidget(StatusEdit(IDC_PC_TIME, 18), 1, 4);
    grid->addWidget(Label(IDC_LABEL_STATE), 2, 0);
    grid->addWidget(StatusEdit(IDC_SYSTEM_STATE, 18), 2, 1, 1, 3);
    grid->addWidget(Button(IDC_ARM_A, false), 2, 4, Qt::AlignLeft);
    grid->addWidget(Label(IDC_LABEL_PART_B), 3, 0);
    grid->addWidget(StatusEdit(IDC_PART_B_STATE, 18), 3, 1, 1, 3);
    grid->addWidget(Button(IDC_ARM_B, false), 3, 4, Qt::AlignLeft);
    grid->addWidget(Label(IDC_LABEL_CHIME), 4, 0);
    grid->addWidget(StatusEdit(IDC_CHIME, 4), 4, 1);
    grid->addWidget(Button(IDC_CHIME_BUTTON, false), 4, 2);
    grid->addWidget(Label(IDC_LABEL_TROUBLES), 5, 0, Qt::AlignTop);
    grid->addWidget(troubles, 5, 1, 1, 4);
    // The empty column 5 takes the spare width, which keeps columns 0 to 4 at their natural size.
    grid->setColumnStretch(5, 1);
    page->addWidget(status);

    // Zones and PGMs side by side, each list tall enough for all its rows.
    auto* lists = new QHBoxLayout;
    auto* zones = new QVBoxLayout;
    // The list pointers are kept in members because OnInitDialog, the selection slots and the
    // commands use them after building.
    m_listZones = Ctl(new CListZones, IDC_ZONE_LIST);
    zones->addWidget(m_listZones);
    zones->addLayout(Row({Button(IDC_BYPASS, false)}));
    zones->addStretch(1);
    lists->addLayout(zones);
    auto* pgms = new QVBoxLayout;
    // Two columns, PGM number and type text; SetPgmCount adds the rows.
    m_listPgm = Ctl(new QTableWidget(0, 2), IDC_PGM_LIST);
    // Tab moves focus out of the table instead of between its cells.
    m_listPgm->setTabKeyNavigation(false);
    pgms->addWidget(m_listPgm);
    pgms->addLayout(Row({Button(IDC_PGM_BUTTON, false)}));
    pgms->addStretch(1);
    lists->addLayout(pgms);
    lists->addStretch(1);
    page->addLayout(lists);

    auto* notesGroup = Group(IDC_GROUP_NOTES);
    auto* notesLayout = new QVBoxLayout(notesGroup);
    auto* notes = Ctl(new QPlainTextEdit, IDC_NOTES);
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 4 + 10);
    notesLayout->addWidget(notes);
    page->addWidget(notesGroup);

    // Partition B controls: only while the panel is partitioned.
    GetDlgItem(IDC_LABEL_PART_B)->hide();
    GetDlgItem(IDC_ARM_B)->hide();
    GetDlgItem(IDC_PART_B_STATE)->hide();

    // Each command slot acts through GetOnlineDocument and does nothing when it returns null.
    connect(GetDlgItemAs<QPushButton>(this, IDC_SYNC_TIME), &QPushButton::clicked, this, &CPageOnline::OnSyncTime);
    connect(GetDlgItemAs<QPushButton>(this, IDC_ARM_A), &QPushButton::clicked, this, &CPageOnline::OnArmSystem);
    connect(GetDlgItemAs<QPushButton>(this, IDC_ARM_B), &QPushButton::clicked, this,
            &CPageOnline::OnArmPartitionB);
    connect(GetDlgItemAs<QPushButton>(this, IDC_CHIME_BUTTON), &QPushButton::clicked, this, &CPageOnline::OnChime);
    connect(GetDlgItemAs<QPushButton>(this, IDC_BYPASS), &QPushButton::clicked, this, &CPageOnline::OnBypass);
    connect(GetDlgItemAs<QPushButton>(this, IDC_PGM_BUTTON), &QPushButton::clicked, this,
            &CPageOnline::OnPgmToggle);
}

void CPageOnline::OnInitDialog()
{
    DisableThemeTexture(this);
    BuildControls();
    // Every control with an id from 2412 to 2428 takes its text from the string with the same id;
    // ids with no control are skipped.
    for (int id = IDC_GROUP_STATUS; id <= IDC_GROUP_NOTES; ++id)
        if (QWidget* control = GetDlgItem(id))
            SetWindowTextFromId(control, static_cast<uint32_t>(id));

    // Init runs before FitList so the zone list already has the columns whose widths FitList adds
    // up.
    m_listZones->Init();
    FitList(m_listZones, CListZones::kMaxZones);
    // Only a non-empty new selection updates the bypass button; a cleared selection leaves its
    // caption and state as they were.
    connect(m_listZones->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.isEmpty())
                    OnZoneItemChanged(selected.indexes().first().row());
            });

    m_listPgm->setHorizontalHeaderLabels({LoadResQString(IDS_PGM_NUMBER_HEADING), LoadResQString(IDS_PGM_TYPE_HEADING)});
    m_listPgm->setColumnWidth(0, kPgmNumberWidth);
    m_listPgm->setColumnWidth(1, kPgmTypeWidth);
    m_listPgm->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_listPgm->horizontalHeader()->setSectionsClickable(false);
    m_listPgm->verticalHeader()->hide();
    m_listPgm->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listPgm->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listPgm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listPgm->setShowGrid(true);
    // Row height is the font height plus 8, and FitList uses it to size the table for kMaxPgms
    // rows.
    m_listPgm->verticalHeader()->setDefaultSectionSize(m_listPgm->fontMetrics().height() + 8);
    FitList(m_listPgm, kMaxPgms);
    connect(m_listPgm->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.isEmpty())
                    OnPgmItemChanged(selected.indexes().first().row());
            });

    // The bold font is copied from the panel time edit, so the status edits keep that edit's
    // family and size.
    m_fontBold = GetDlgItem(IDC_PANEL_TIME)->font();
    m_fontBold.setWeight(QFont::Bold);
    for (int id : kStatusEditIds)
        GetDlgItem(id)->setFont(m_fontBold);
}

void CPageOnline::OnModelChanged(const PanelModelData& model)
{
    // Builds the controls first if the model arrives before the page was ever shown.
    EnsureInitialized();
    m_listZones->SetZoneCount(model.m_nZones);
    // The name column holds the partition mark and the longest zone type name.
    int width = m_listZones->columnWidth(1);
    for (const std::string& name : ZoneTypeComboStrings(model))
        width = std::max(width, m_listZones->fontMetrics().horizontalAdvance(
                                    QStringLiteral(" A&B  ") + QString::fromStdString(name)) + 12);
    m_listZones->setColumnWidth(1, width);
    // Refits because the list's fixed width is the sum of its column widths.
    FitList(m_listZones, CListZones::kMaxZones);
}

void CPageOnline::ExchangeStatusStrings(DataExchange* pDX)
{
    // The status arrives many times a second, mostly unchanged: an edit is
    // written only when its text changed.
    const std::pair<int, QString*> strings[kStatusStrings] = {
        {IDC_SYSTEM_STATE, &m_strSystemState}, {IDC_TROUBLES, &m_strTroubles}, {IDC_CHIME, &m_strChime},
        {IDC_PANEL_TIME, &m_strPanelTime},     {IDC_PC_TIME, &m_strPcTime},    {IDC_MODEL, &m_strModel},
        {IDC_PART_B_STATE, &m_strPartBState},
    };
    // m_shownStatus[i] belongs to strings[i], so both must stay in the same order.
    for (size_t i = 0; i < kStatusStrings; ++i) {
        const auto& [id, value] = strings[i];
        // Loading skips an edit whose last written text equals the new one, while saving always
        // reads. An empty optional, as on the first exchange, never matches, so every edit is
        // written at least once.
        if (!pDX->m_bSaveAndValidate && m_shownStatus[i] && *m_shownStatus[i] == *value)
            continue;
        DDX_Text(pDX, id, *value);
        // After a save the edit's text was read into the string, so the cache still equals what
        // the edit shows.
        m_shownStatus[i] = *value;
    }
    // The model edit is enabled after every exchange, while the other status edits stay disabled
    // as StatusEdit made them.
    EnableDlgItem(this, IDC_MODEL, true);
}

void CPageOnline::DoDataExchange(DataExchange* pDX)
{
    // Notes go to the shared OnlineValues; status strings stay in this page's members.
    DDX_MultiLineText(pDX, IDC_NOTES, m_values.m_strNotes);
    ExchangeStatusStrings(pDX);
}

void CPageOnline::ShowStatusStrings()
{
    EnsureInitialized();
    // A loading exchange (false) writes the member strings into the edits.
    DataExchange dx(this, false);
    ExchangeStatusStrings(&dx);
}

// ---- PGM rows ----

void CPageOnline::SetPgmCount(int n)
{
    // Clamped into 0..kMaxPgms, so -1 becomes 0 and removes every row.
    n = std::clamp(n, 0, kMaxPgms);
    // Only missing rows are appended, so existing rows keep their type text, caption id and
    // selection. E.g. going from 3 rows to 5 adds rows 3 and 4, labelled "4" and "5".
    for (int row = m_listPgm->rowCount(); row < n; ++row) {
        m_listPgm->insertRow(row);
        auto* number = new QTableWidgetItem(QString::asprintf("%d", row + 1));
        // A new row has no command until SetPgmItemData gives it a caption id, so its button stays
        // disabled.
        number->setData(Qt::UserRole, IDS_PGM_NO_COMMAND);
        m_listPgm->setItem(row, 0, number);
        m_listPgm->setItem(row, 1, new QTableWidgetItem);
    }
    // Rows are removed from the end, so the remaining ones keep their numbers.
    for (int row = m_listPgm->rowCount() - 1; row >= n; --row)
        m_listPgm->removeRow(row);
}

void CPageOnline::SetPgmRowText(int row, const QString& text)
{
    // Out-of-range rows are ignored, and the item is written only when its text differs.
    if (row < 0 || row >= m_listPgm->rowCount())
        return;
    QTableWidgetItem* item = m_listPgm->item(row, 1);
    if (item->text() != text)
        item->setText(text);
}

void CPageOnline::SetPgmItemData(int row, int stringId)
{
    if (row >= 0 && row < m_listPgm->rowCount())
        m_listPgm->item(row, 0)->setData(Qt::UserRole, stringId);
}

int CPageOnline::GetPgmItemData(int row) const
{
    // Any out-of-range row, including -1, reads as no command, which UpdatePgmButton shows as a
    // disabled button.
    if (row < 0 || row >= m_listPgm->rowCount())
        return IDS_PGM_NO_COMMAND;
    return m_listPgm->item(row, 0)->data(Qt::UserRole).toInt();
}

void CPageOnline::UpdatePgmButton(int row)
{
    const int id = GetPgmItemData(row);
    QWidget* button = GetDlgItem(IDC_PGM_BUTTON);
    // The caption string is a format that takes the 1-based PGM number, so row 2 puts 3 into it.
    SetWindowText(button, QString::asprintf(LoadResQString(static_cast<uint32_t>(id)).toUtf8().constData(), row + 1));
    // Enabled only while the page's controls are enabled and the row has a command.
    button->setEnabled(m_bControlsEnabled && id != IDS_PGM_NO_COMMAND);
}

int CPageOnline::SelectedRow(const QTableView* list)
{
    // Under single selection this is the one selected row, or -1 when none is selected.
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CPageOnline::UpdateSelectedPgmButton()
{
    const int row = SelectedRow(m_listPgm);
    if (row >= 0)
        UpdatePgmButton(row);
}

// ---- Commands ----

CUploadDoc* GetOnlineDocument()
{
    // With no main frame this returns null, and every command then does nothing.
    CMainFrame* frame = GetMainFrame();
    return frame ? &frame->GetDocument() : nullptr;
}

void CPageOnline::OnSyncTime()
{
    if (CUploadDoc* doc = GetOnlineDocument())
        doc->SetPanelClock();
}

void CPageOnline::ArmByCaption(int buttonId, int partition)
{
    CUploadDoc* doc = GetOnlineDocument();
    if (!doc)
        return;
    // The button's caption picks the command: the arm string arms, the cancel-autoarm string
    // cancels, and any other text disarms.
    const QString caption = GetWindowText(GetDlgItem(buttonId));
    if (caption == LoadResQString(IDS_ARM))
        doc->ArmPartition(partition);
    else if (caption == LoadResQString(IDS_CANCEL_AUTOARM))
        doc->CancelAutoArm(partition);
    else
        doc->DisarmPartition(partition);
}

void CPageOnline::OnArmSystem()
{
    // Partition number 1 for the system button; OnArmPartitionB passes 2.
    ArmByCaption(IDC_ARM_A, 1);
}

void CPageOnline::OnArmPartitionB()
{
    ArmByCaption(IDC_ARM_B, 2);
}

void CPageOnline::OnChime()
{
    if (CUploadDoc* doc = GetOnlineDocument())
        doc->ToggleChime();
}

void CPageOnline::OnBypass()
{
    const int row = SelectedRow(m_listZones);
    CUploadDoc* doc = GetOnlineDocument();
    // Needs both a selected zone and a document; otherwise nothing is sent.
    if (row < 0 || !doc)
        return;
    int enabled = 0;
    // The zone's action text decides: the bypass string bypasses and any other text unbypasses.
    // The enabled flag is not used here.
    if (m_listZones->GetZoneAction(row, enabled) == LoadResQString(IDS_BYPASS))
        doc->BypassZone(row);
    else
        doc->UnbypassZone(row);
}

void CPageOnline::OnPgmToggle()
{
    const int row = SelectedRow(m_listPgm);
    CUploadDoc* doc = GetOnlineDocument();
    if (row >= 0 && doc)
        doc->SwitchPgm(row);
}

void CPageOnline::OnZoneItemChanged(int row)
{
    int enabled = 0;
    // The selected zone's action text becomes the bypass button's caption, and the same call gives
    // its enabled state.
    const QString action = m_listZones->GetZoneAction(row, enabled);
    QWidget* button = GetDlgItem(IDC_BYPASS);
    SetWindowText(button, action);
    button->setEnabled(enabled != 0);
}

void CPageOnline::OnPgmItemChanged(int row)
{
    UpdatePgmButton(row);
}

CPageOnline* GetPageOnline()
{
    CSheetMain* sheet = GetMainSheet();
    // Null when there is no main sheet.
    return sheet ? sheet->m_pageOnline : nullptr;
}

} // namespace corvane
