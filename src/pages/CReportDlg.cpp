/*
 * Builds the reporting page (dialer options, two station frames and an event code list) and
 * exchanges it with ReportValues. OnInitDialog builds the controls once, fills the fixed combos
 * from string ranges and the format combos from the values, sets up the code columns, and fills
 * the list from the model's event table. DoDataExchange moves every field in either direction, and
 * when loading it ends with UpdateDialerControls, which enables controls from the restore, dialer,
 * split and code-mode choices. A model change refills the code list only when its event table
 * differs.
 */
#include "pages/CReportDlg.h"

#include <algorithm>

#include <QGridLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "widgets/CListCtrlEx.h"
#include "model/ModelTables.h"
#include "pages/PageExchange.h"
#include "pages/PageWidgets.h"
#include "platform/StringTable.h"

namespace corvane {

using namespace pagewidgets;

namespace {

// Combo items from the string table: control, first and last string.
constexpr int kComboItems[][3] = {
    {IDC_RESTORE_MODE, 2343, 2344},
    {IDC_DISARM_REPORT, 2345, 2346},
    {IDC_SPLIT_MODE, 2347, 2348},
    {IDC_CODE_MODE, 2349, 2350},
};

// Fixed height of the code list; OnInitDialog computes its width from the columns.
constexpr int kCodeListHeight = 320;

// A titled frame drawn behind the controls of a station. The controls are
// not its children (a group box would disable them with itself), so each
// follows its own enable rule.
QGridLayout* DrawnFrame(int id, QLayout* contents)
{
    // The group box and the contents share cell 0,0, so the frame surrounds the controls; the
    // margins keep them inside it, and the 22-pixel top clears the title.
    auto* cell = new QGridLayout;
    cell->addWidget(Group(id), 0, 0);
    contents->setContentsMargins(10, 22, 10, 8);
    cell->addLayout(contents, 0, 0);
    return cell;
}

void SetComboItems(QComboBox* combo, const std::vector<std::string>& items)
{
    // The combo is rebuilt only when its texts differ, so an unchanged list keeps its current
    // index.
    QStringList wanted;
    for (const std::string& item : items)
        wanted << QString::fromStdString(item);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    if (shown == wanted)
        return;
    // Signals are blocked during the refill, so currentIndexChanged does not run
    // UpdateDialerControls on a half-built list.
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItems(wanted);
}

} // namespace

CReportDlg::CReportDlg(ReportValues& values, QWidget* parent)
    : QWidget(parent)
    , m_values(values)
{
    SetDlgCtrlID(this, IDD);
}

void CReportDlg::BuildControls()
{
    // The station frames are made before their controls, so they are drawn
    // behind them.
    auto station = [](int frame, int label, int account, int phone, int formatLabel, int format,
                       int firstGroup) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        auto* fields = new QGridLayout;
        fields->setHorizontalSpacing(8);
        auto* names = Label(label);
        names->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The station label spans both the account row and the phone row.
        fields->addWidget(names, 0, 0, 2, 1);
        // The account edit is sized for four 'W' characters and the phone for 16, the same limits
        // DoDataExchange checks.
        fields->addWidget(SizedEdit(new CHexEdit, account, 4, QLatin1Char('W')), 0, 1, Qt::AlignLeft);
        fields->addWidget(SizedEdit(new CPhoneEdit(nullptr, true), phone, 16), 1, 1, Qt::AlignLeft);
        fields->setColumnStretch(2, 1);
        auto* box = new QVBoxLayout;
        box->addLayout(fields);
        box->addLayout(Row({Label(formatLabel), Combo(format)}));
        // Four report-group checks with consecutive ids from firstGroup; DoDataExchange and
        // UpdateDialerControls count on these ids being consecutive.
        for (int i = 0; i < 4; ++i)
            box->addWidget(Check(firstGroup + i));
        box->addStretch(1);
        QGridLayout* cell = DrawnFrame(frame, box);
        grid->addLayout(cell, 0, 0);
        return grid;
    };

    auto* dialer = new QVBoxLayout;
    auto* top = new QGridLayout;
    top->addWidget(Label(IDC_LABEL_RESTORE), 0, 0);
    top->addWidget(Combo(IDC_RESTORE_MODE), 0, 1);
    top->addWidget(Check(IDC_FIRST_ALARM_ONLY), 0, 2);
    top->addWidget(Label(IDC_LABEL_DISARM), 1, 0);
    top->addWidget(Combo(IDC_DISARM_REPORT), 1, 1);
    top->setColumnStretch(3, 1);
    dialer->addLayout(top);
    for (int id : {IDC_REPORT_STAY_BYPASS, IDC_4X2_USERS_AS_F, IDC_TEST_ONLY_ARMED})
        dialer->addWidget(Check(id));
    auto* mode = new QHBoxLayout;
    mode->setSpacing(0);
    mode->addWidget(Check(IDC_DIALER_ENABLED));
    mode->addWidget(Combo(IDC_SPLIT_MODE));
    mode->addStretch(1);
    dialer->addLayout(mode);
    auto* stations = new QHBoxLayout;
    stations->addLayout(station(IDC_FRAME_STATION1, IDC_LABEL_STATION1, IDC_ACCOUNT1, IDC_PHONE1,
                                IDC_LABEL_FORMAT1, IDC_FORMAT1, IDC_REPORT_GROUP1), 1);
    stations->addLayout(station(IDC_FRAME_STATION2, IDC_LABEL_STATION2, IDC_ACCOUNT2, IDC_PHONE2,
                                IDC_LABEL_FORMAT2, IDC_FORMAT2, IDC_REPORT_GROUP2), 1);
    dialer->addLayout(stations);
    QGroupBox* dialerGroup = Group(IDC_GROUP_REPORTING);
    dialerGroup->setLayout(dialer);

    auto* codes = new QVBoxLayout;
    codes->addLayout(Row({Label(IDC_LABEL_CODE_MODE), Combo(IDC_CODE_MODE), Label(IDC_LABEL_AA)}));
    codes->addWidget(Label(IDC_LABEL_DISABLE_EVENT));
    m_listCodes = Ctl(new CListCtrlEx, IDC_CODES);
    m_listCodes->setFixedHeight(kCodeListHeight);
    codes->addWidget(m_listCodes);
    QGroupBox* codesGroup = Group(IDC_GROUP_CODES);
    codesGroup->setLayout(codes);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(dialerGroup);
    page->addWidget(codesGroup);
    page->addStretch(1);

    // These inputs decide what is enabled, so user changes rerun UpdateDialerControls; clicked
    // fires only for user clicks, so loads call it from DoDataExchange.
    for (int id : {IDC_RESTORE_MODE, IDC_SPLIT_MODE, IDC_CODE_MODE})
        connect(GetDlgItemAs<QComboBox>(this, id), &QComboBox::currentIndexChanged, this,
                &CReportDlg::UpdateDialerControls);
    connect(GetDlgItemAs<QCheckBox>(this, IDC_DIALER_ENABLED), &QCheckBox::clicked, this,
            &CReportDlg::UpdateDialerControls);
}

void CReportDlg::OnInitDialog()
{
    // Builds only once; a second call leaves the controls as they are.
    if (IsInitialized())
        return;
    BuildControls();

    // Controls from IDC_GROUP_REPORTING to IDC_CODES take their text from the string with the same
    // id, except the code list.
    for (int id = IDC_GROUP_REPORTING; id <= IDC_CODES; ++id)
        if (QWidget* w = GetDlgItem(id); w && w != m_listCodes)
            SetWindowTextFromId(w, static_cast<uint32_t>(id));

    for (const auto& [id, first, last] : kComboItems) {
        auto* combo = GetDlgItemAs<QComboBox>(this, id);
        combo->clear();
        // The range is inclusive, e.g. 2343 to 2344 gives two items.
        for (int s = first; s <= last; ++s)
            combo->addItem(LoadResQString(static_cast<uint32_t>(s)));
    }
    SetComboItems(GetDlgItemAs<QComboBox>(this, IDC_FORMAT1), m_values.m_format1Items);
    SetComboItems(GetDlgItemAs<QComboBox>(this, IDC_FORMAT2), m_values.m_format2Items);

    m_listCodes->InsertColumn(kColumnName, LoadResQString(240), LVCFMT_LEFT, 250);
    m_listCodes->InsertColumn(kColumnShort, QString(), LVCFMT_LEFT, 30);
    m_listCodes->InsertColumn(kColumnCid, LoadResQString(241), LVCFMT_LEFT, 30);
    m_listCodes->InsertColumn(kColumn4x2, LoadResQString(242), LVCFMT_LEFT, 30);
    // CID and 4x2 cells are two-digit hex, with the pad-zero and zero-empty flags set.
    for (int column : {kColumnCid, kColumn4x2}) {
        m_listCodes->SetColumnHex(column, 2);
        m_listCodes->GetColumnRecord(column).flags |=
            CListCtrlEx::COLUMN_PAD_ZERO | CListCtrlEx::COLUMN_ZERO_EMPTY;
    }
    // Width is both frame edges, the vertical scroll bar and every column (250 + 30 + 30 + 30 =
    // 340).
    int width = 2 * m_listCodes->frameWidth() + m_listCodes->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < m_listCodes->columnCount(); ++c)
        width += m_listCodes->columnWidth(c);
    m_listCodes->setFixedWidth(width);
    // The list is filled before the first load, so the code rows exist when DoDataExchange reads
    // them.
    FillEventCodeList();
    UpdateData(false);
}

void CReportDlg::DoDataExchange(DataExchange* pDX)
{
    const bool saving = pDX->m_bSaveAndValidate;
    ReportValues& v = m_values;
    if (!saving) {
        // Format items are refreshed before their indexes are exchanged, so each index refers to
        // the current list.
        SetComboItems(GetDlgItemAs<QComboBox>(this, IDC_FORMAT1), v.m_format1Items);
        SetComboItems(GetDlgItemAs<QComboBox>(this, IDC_FORMAT2), v.m_format2Items);
    }
    DDX_CBIndex(pDX, IDC_RESTORE_MODE, v.m_nRestoreMode);
    DDX_CBIndex(pDX, IDC_DISARM_REPORT, v.m_nDisarmReport);
    DDX_Check(pDX, IDC_REPORT_STAY_BYPASS, v.m_bReportStayBypass);
    DDX_Check(pDX, IDC_4X2_USERS_AS_F, v.m_b4x2UsersAsF);
    DDX_Check(pDX, IDC_TEST_ONLY_ARMED, v.m_bTestOnlyArmed);
    DDX_Check(pDX, IDC_FIRST_ALARM_ONLY, v.m_bFirstAlarmOnly);
    DDX_Check(pDX, IDC_DIALER_ENABLED, v.m_bDialerEnabled);
    DDX_CBIndex(pDX, IDC_SPLIT_MODE, v.m_nSplitMode);
    // An account is two image bytes: four hexadecimal digits.
    DDX_Text(pDX, IDC_ACCOUNT1, v.m_strAccount1);
    DDV_MaxChars(pDX, v.m_strAccount1, 4);
    DDX_Text(pDX, IDC_PHONE1, v.m_strPhone1);
    DDV_MaxChars(pDX, v.m_strPhone1, 16);
    DDX_CBIndex(pDX, IDC_FORMAT1, v.m_nFormat1);
    for (int i = 0; i < 4; ++i)
        DDX_Check(pDX, IDC_REPORT_GROUP1 + i, v.m_bReportGroup1[static_cast<size_t>(i)]);
    DDX_Text(pDX, IDC_ACCOUNT2, v.m_strAccount2);
    DDV_MaxChars(pDX, v.m_strAccount2, 4);
    DDX_Text(pDX, IDC_PHONE2, v.m_strPhone2);
    DDV_MaxChars(pDX, v.m_strPhone2, 16);
    DDX_CBIndex(pDX, IDC_FORMAT2, v.m_nFormat2);
    for (int i = 0; i < 4; ++i)
        DDX_Check(pDX, IDC_REPORT_GROUP2 + i, v.m_bReportGroup2[static_cast<size_t>(i)]);
    DDX_CBIndex(pDX, IDC_CODE_MODE, v.m_nCodeMode);
    // Only rows that exist, and no more than kMaxReportCodes, are exchanged; with no list, none
    // are.
    const int rows = m_listCodes ? std::min(m_listCodes->GetItemCount(), kMaxReportCodes) : 0;
    for (int r = 0; r < rows; ++r) {
        const auto i = static_cast<size_t>(r);
        // Each cell's edit length comes from the list, so locked 4x2 cells use the length
        // FillEventCodeList gave them.
        DDX_CellHex(pDX, IDC_CODES, r, kColumnCid, v.m_nCidCode[i], m_listCodes->GetCellEditLen(kColumnCid, r));
        DDX_CellHex(pDX, IDC_CODES, r, kColumn4x2, v.m_n4x2Code[i], m_listCodes->GetCellEditLen(kColumn4x2, r));
    }
    // Saving leaves the enabled states alone; loading updates them for the loaded choices.
    if (!saving)
        UpdateDialerControls();
}

void CReportDlg::UpdateDialerControls()
{
    // Nothing to enable before the controls exist.
    if (!IsInitialized())
        return;
    auto selection = [this](int id) { return GetDlgItemAs<QComboBox>(this, id)->currentIndex(); };
    // First-alarm-only is offered only for restore mode 0.
    EnableDlgItem(this, IDC_FIRST_ALARM_ONLY, selection(IDC_RESTORE_MODE) == 0);

    const bool dialer = GetDlgItemAs<QCheckBox>(this, IDC_DIALER_ENABLED)->isChecked();
    EnableDlgItems(this,
                   {IDC_SPLIT_MODE, IDC_LABEL_STATION1, IDC_LABEL_STATION2, IDC_ACCOUNT1, IDC_PHONE1, IDC_ACCOUNT2,
                    IDC_PHONE2, IDC_FRAME_STATION1, IDC_LABEL_FORMAT1, IDC_FORMAT1, IDC_REPORT_GROUP1,
                    IDC_REPORT_GROUP1 + 1, IDC_REPORT_GROUP1 + 2, IDC_REPORT_GROUP1 + 3},
                   dialer);

    // Station 2 needs the dialer on and split mode 0; e.g. dialer on with split mode 1 enables
    // station 1 only.
    const bool split = dialer && selection(IDC_SPLIT_MODE) == 0;
    EnableDlgItems(this,
                   {IDC_FRAME_STATION2, IDC_LABEL_FORMAT2, IDC_FORMAT2, IDC_REPORT_GROUP2, IDC_REPORT_GROUP2 + 1,
                    IDC_REPORT_GROUP2 + 2, IDC_REPORT_GROUP2 + 3},
                   split);

    // Code mode 0 makes the short and CID columns editable and shows the AA label; any other mode
    // makes only the 4x2 column editable.
    const bool cid = selection(IDC_CODE_MODE) == 0;
    m_listCodes->SetColumnEditable(kColumnShort, cid);
    m_listCodes->SetColumnEditable(kColumnCid, cid);
    m_listCodes->SetColumnEditable(kColumn4x2, !cid);
    ShowDlgItem(this, IDC_LABEL_AA, cid);
}

void CReportDlg::OnModelChanged(const PanelModelData& model)
{
    // The model is stored by value, and the list is refilled from it.
    m_model = model;
    FillEventCodeList();
}

void CReportDlg::FillEventCodeList()
{
    if (!m_listCodes)
        return;
    const ReportEventSet* table = m_model.GetReportEventTable();
    // A null table leaves the list as it is. The table shown last is also skipped, so the list is
    // refilled only when the table changes, which keeps the cells already entered.
    if (!table || table == m_shownTable)
        return;
    m_shownTable = table;
    const int* locked = nullptr;
    const int lockedCount = m_model.GetReportLockedEvents(locked);

    m_listCodes->DeleteAllItems();
    // At most kMaxReportCodes rows, the same cap DoDataExchange uses.
    const int count = std::min(table->count, kMaxReportCodes);
    for (int i = 0; i < count; ++i) {
        const ReportEventRow& row = table->rows[i];
        m_listCodes->InsertItem(i, LoadResQString(static_cast<uint32_t>(row.nameId)));
        m_listCodes->SetItemText(i, kColumnShort, QString::fromUtf16(row.text));
        // Events in the locked list get a 4x2 edit length of 1.
        if (locked && std::find(locked, locked + lockedCount, row.nameId) != locked + lockedCount)
            m_listCodes->SetCellEditLen(kColumn4x2, i, 1);
    }
}

} // namespace corvane
