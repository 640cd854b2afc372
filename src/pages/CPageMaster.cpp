/*
 * Builds and runs the master user page: the controls, the exchange between the page and a
 * MasterValues held by reference, and the user and PGM lists shaped by the panel model. The
 * constructor only binds the values. OnInitDialog builds the controls, loads their texts and
 * limits, then shapes the lists. OnModelChanged stores the model and reshapes the lists once the
 * page is built. Each exchange runs on a copy of the values, and a saving exchange then hands the
 * page to the main sheet for sharing.
 */
#include "pages/CPageMaster.h"

#include <algorithm>

#include <QGridLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "widgets/AppMessageBox.h"
#include "widgets/CListCtrlEx.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "document/PageStrings.h"
#include "pages/PageExchange.h"
#include "pages/PageWidgets.h"

namespace corvane {

using namespace pagewidgets;

// The legend colours are also the user list's column backgrounds: red for the first eight
// permission columns, green for the rest of the permission columns, blue for the PGM columns.
const QColor CPageMaster::kLegendRed(255, 192, 192);
const QColor CPageMaster::kLegendGreen(192, 255, 192);
const QColor CPageMaster::kLegendBlue(192, 192, 255);

namespace {

// The edit limits the page starts with (control, characters).
constexpr std::pair<int, int> kEditLimits[] = {
    {2207, 2}, {2206, 2}, {2209, 5}, {2208, 5}, {2210, 3}, {2211, 3},
    {2214, 5}, {2258, 5}, {2212, 5}, {2256, 5}, {2213, 5}, {2257, 5},
};

// Fixed height: the user rows scroll vertically inside it.
constexpr int kUserListHeight = 330;
// Used as the follow-me edits' width, their maximum length and the saving check's limit, so all
// three agree.
constexpr int kFollowMeChars = 15;

// The Window role only paints because auto-fill is on; without it the label would show the
// parent's background instead of the colour.
QLabel* Legend(int id, const QColor& colour)
{
    QLabel* label = Label(id);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    label->setMargin(4);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Labels beside their edits, two columns.
QGridLayout* Fields(std::initializer_list<std::pair<QWidget*, QWidget*>> rows)
{
    // The row counter advances even when the edit is null, so a lone label still takes its own
    // row; the stretch in column 2 keeps both columns packed to the left.
    auto* grid = new QGridLayout;
    int r = 0;
    for (const auto& [label, edit] : rows) {
        grid->addWidget(label, r, 0);
        if (edit)
            grid->addWidget(edit, r, 1, Qt::AlignLeft);
        ++r;
    }
    grid->setColumnStretch(2, 1);
    return grid;
}

// Sums every column plus the frame on both sides; the hidden column 0 has width 0 and adds
// nothing.
int ColumnsWidth(const CListCtrlEx* list)
{
    int width = 2 * list->frameWidth();
    for (int c = 0; c < list->columnCount(); ++c)
        width += list->columnWidth(c);
    return width;
}

// A list as large as its columns and rows, without scroll bars.
void FitList(CListCtrlEx* list)
{
    // Header height plus both frames plus every row's height; with the scroll bars off, this fixed
    // size shows all rows. With no rows, only the header shows.
    int height = list->horizontalHeader()->sizeHint().height() + 2 * list->frameWidth();
    for (int r = 0; r < list->rowCount(); ++r)
        height += list->rowHeight(r);
    list->setFixedSize(ColumnsWidth(list), height);
}

// A time of year 2001 shows as "hh:mm", any other as "--:--"; a valid
// text reads back as a time of year 2001, anything else as year 2000.
void DDX_CellTimeByYear(DataExchange* pDX, int id, int row, int column, PageTime& time)
{
    // Converts to QDateTime for the cell overload and writes back only when saving, so a loading
    // exchange leaves the stored time untouched.
    QDateTime cell = ToQDateTime(time);
    DDX_CellTimeByYear(pDX, id, row, column, cell);
    if (pDX->m_bSaveAndValidate)
        time = FromQDateTime(cell);
}

// True when every UTF-16 unit fits in one byte (Latin-1). An empty string passes. For example,
// "José" passes, while a name holding "€" (U+20AC) fails.
bool HasOneByteForm(const std::string& utf8)
{
    for (QChar c : QString::fromStdString(utf8))
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

} // namespace

// The controls are not made here. m_listUsers and m_listPgms stay null until OnInitDialog, which
// is why Exchange and UpdateUserRowLocks test them.
CPageMaster::CPageMaster(MasterValues& values, QWidget* parent)
    : CPropertyPage(IDD, parent)
    , m_values(values)
{
}

void CPageMaster::BuildControls()
{
    auto* page = new QVBoxLayout(this);

    auto* ambush = DigitEdit(IDC_AMBUSH_DIGIT, 1);
    ambush->setAlignment(Qt::AlignCenter);
    page->addLayout(Row({Label(IDC_LABEL_AMBUSH), ambush}));

    auto* users = new QHBoxLayout;
    m_listUsers = Ctl(new CListCtrlEx, IDC_MASTER_USERS);
    m_listUsers->setFixedHeight(kUserListHeight);
    users->addWidget(m_listUsers);
    auto* legends = new QVBoxLayout;
    legends->addWidget(Legend(IDC_LEGEND_AD, kLegendRed));
    legends->addWidget(Legend(IDC_LEGEND_EH, kLegendRed));
    legends->addWidget(Legend(IDC_LEGEND_IK, kLegendGreen));
    legends->addWidget(Legend(IDC_LEGEND_P, kLegendBlue));
    legends->addStretch(1);
    users->addLayout(legends);
    users->addStretch(1);
    page->addLayout(users);

    // Voice dialer.
    auto* voice = new QVBoxLayout;
    auto* phones = new QGridLayout;
    // Four follow-me rows: the edits use ids 2202–2205 and the labels 2226–2229, both taken by
    // offset from the first id.
    for (int i = 0; i < 4; ++i) {
        phones->addWidget(Label(IDC_LABEL_FOLLOW_ME1 + i), i, 0);
        phones->addWidget(SizedEdit(new CPhoneEdit(nullptr, true), IDC_FOLLOW_ME1 + i, kFollowMeChars), i, 1,
                          Qt::AlignLeft);
    }
    phones->setColumnStretch(2, 1);
    voice->addLayout(phones);
    // The check boxes appear in this order, which is not their id order.
    for (int id : {IDC_M_ALARMS_DIAL, IDC_M_AC_LOSS_DIALS, IDC_M_ANSWERS_CALLS, IDC_M_DURESS_DIALS,
                   IDC_M_VOICE_MODULE, IDC_M_LOW_BATTERY_DIALS, IDC_M_SELECTIVE_DIALER, IDC_M_DOUBLE_REPORT})
        voice->addWidget(Check(id));
    voice->addLayout(Fields({{Label(IDC_LABEL_M_DIAL_SEQUENCES), DigitEdit(IDC_M_DIAL_SEQUENCES, 2)},
                             {Label(IDC_LABEL_M_CALL_TIME), DigitEdit(IDC_M_CALL_TIME, 2)}}));
    voice->addStretch(1);
    QGroupBox* voiceGroup = Group(IDC_GROUP_VOICE);
    voiceGroup->setLayout(voice);

    QGroupBox* rounds = Group(IDC_GROUP_M_ROUNDS);
    // The four round labels have consecutive ids from IDC_LABEL_M_ROUNDS_START.
    rounds->setLayout(Fields({{Label(IDC_LABEL_M_ROUNDS_START), SizedEdit(new QLineEdit, IDC_M_ROUNDS_START, 5)},
                              {Label(IDC_LABEL_M_ROUNDS_START + 1), SizedEdit(new QLineEdit, IDC_M_ROUNDS_END, 5)},
                              {Label(IDC_LABEL_M_ROUNDS_START + 2), DigitEdit(IDC_M_ROUNDS_PERIOD, 3)},
                              {Label(IDC_LABEL_M_ROUNDS_START + 3), DigitEdit(IDC_M_ROUNDS_WARNING, 3)}}));

    m_listPgms = Ctl(new CListCtrlEx, IDC_MASTER_PGMS);
    // No scroll bars here: FitList later sizes the PGM list to show every row.
    m_listPgms->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listPgms->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* pgmBox = new QVBoxLayout;
    pgmBox->addWidget(m_listPgms);
    pgmBox->addStretch(1);
    QGroupBox* pgms = Group(IDC_GROUP_M_PGMS);
    pgms->setLayout(pgmBox);

    auto* right = new QVBoxLayout;
    right->addWidget(rounds);
    right->addWidget(pgms);
    right->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(voiceGroup);
    middle->addLayout(right);
    middle->addStretch(1);
    page->addLayout(middle);

    // Labels are firstLabel to firstLabel+3, and the fourth label has no edit. Partition B's
    // labels are A's plus 11 (2249 → 2260), matching kMasterPartitionBOffset.
    auto partition = [](int group, int firstLabel, int arm, int disarm, int inactivity) {
        QGroupBox* box = Group(group);
        auto time = [](int id) -> QWidget* { return SizedEdit(new QLineEdit, id, 5); };
        box->setLayout(Fields({{Label(firstLabel), time(arm)},
                               {Label(firstLabel + 1), time(disarm)},
                               {Label(firstLabel + 2), time(inactivity)},
                               {Label(firstLabel + 3), nullptr}}));
        return box;
    };
    auto* partitions = new QHBoxLayout;
    partitions->addWidget(partition(IDC_GROUP_M_PART_A, IDC_LABEL_M_ARM_TIME_A, IDC_M_AUTOARM_TIME_A,
                                    IDC_M_AUTODISARM_TIME_A, IDC_M_INACTIVITY_TIME_A));
    partitions->addWidget(partition(IDC_GROUP_M_PART_B, IDC_LABEL_M_ARM_TIME_B, IDC_M_AUTOARM_TIME_B,
                                    IDC_M_AUTODISARM_TIME_B, IDC_M_INACTIVITY_TIME_B));
    partitions->addStretch(1);
    page->addLayout(partitions);
    page->addStretch(1);

    // A heading click goes to OnUsersColumnClick, which ticks or clears the whole column.
    m_listUsers->horizontalHeader()->setSectionsClickable(true);
    connect(m_listUsers->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &CPageMaster::OnUsersColumnClick);
}

void CPageMaster::OnInitDialog()
{
    DisableThemeTexture(this);
    BuildControls();
    // Covers ids 2217 to 2245 and skips ids with no control and the list controls. Ids beyond 2245
    // (the PGM and partition groups, the partition labels) are set below.
    for (int id = IDC_LABEL_AMBUSH - 1; id <= IDC_MASTER_PGMS; ++id)
        if (QWidget* w = GetDlgItem(id); w && !qobject_cast<CListCtrlEx*>(w))
            SetWindowTextFromId(w, static_cast<uint32_t>(id));
    SetWindowTextFromId(GetDlgItem(IDC_GROUP_M_PGMS), IDC_GROUP_M_PGMS);
    SetWindowTextFromId(GetDlgItem(IDC_GROUP_M_PART_A), IDC_GROUP_M_PART_A);
    SetWindowTextFromId(GetDlgItem(IDC_GROUP_M_PART_B), IDC_GROUP_M_PART_B);
    for (int id = IDC_LABEL_M_ARM_TIME_A; id <= IDC_LABEL_M_ARM_TIME_A + 3; ++id) {
        SetWindowTextFromId(GetDlgItem(id), static_cast<uint32_t>(id));
        // Partition B's labels take partition A's strings: the id passed is A's id, not the B
        // control's.
        SetWindowTextFromId(GetDlgItem(id + kMasterPartitionBOffset), static_cast<uint32_t>(id));
    }
    // Each pair is (control id, maximum characters); for example 2207, the dial sequences, takes
    // 2.
    for (const auto& [id, chars] : kEditLimits)
        GetDlgItemAs<QLineEdit>(this, id)->setMaxLength(chars);
    GetDlgItemAs<QLineEdit>(this, IDC_AMBUSH_DIGIT)->setMaxLength(1);
    for (int i = 0; i < 4; ++i)
        GetDlgItemAs<QLineEdit>(this, IDC_FOLLOW_ME1 + i)->setMaxLength(kFollowMeChars);
    // Must follow BuildControls, because shaping the lists dereferences m_listUsers and
    // m_listPgms.
    RebuildMasterLists();
}

// ---- exchange ----------------------------------------------------------------------

void CPageMaster::DoDataExchange(DataExchange* pDX)
{
    // A saving exchange works on a copy, so a refused field leaves every
    // member as it was.
    MasterValues values = m_values;
    Exchange(pDX, values);
    m_values = values;
    if (pDX->m_bSaveAndValidate) {
        // Only when the page sits directly in a CSheetMain; in any other parent the shared values
        // are not handed on.
        if (auto* sheet = qobject_cast<CSheetMain*>(parentWidget()))
            sheet->HandSharedValues(this);
    }
}

void CPageMaster::Exchange(DataExchange* pDX, MasterValues& v)
{
    const bool saving = pDX->m_bSaveAndValidate;
    // Clamped to 0..kMaxPgms so a negative or oversized model count cannot index past the PGM
    // arrays.
    const int pgms = std::clamp(m_model.m_nPgms, 0, kMaxPgms);

    DDX_Text(pDX, IDC_AMBUSH_DIGIT, v.m_strAmbushDigit);
    DDV_MaxChars(pDX, v.m_strAmbushDigit, 1);

    // No more rows than the list holds or kShownMasterUsers allows; before the controls exist this
    // is 0 and the loop is skipped.
    const int rows = m_listUsers ? std::min(m_listUsers->GetItemCount(), kShownMasterUsers) : 0;
    for (int row = 0; row < rows; ++row) {
        const auto r = static_cast<size_t>(row);
        DDX_CellText(pDX, IDC_MASTER_USERS, row, kColumnCode, v.m_strUserCode[r]);
        DDX_CellText(pDX, IDC_MASTER_USERS, row, kColumnName, v.m_strUserName[r]);
        // A name longer than kUserNameChars (20) UTF-16 units, or holding any character above
        // 0xFF, shows IDS_TEXT_CHARACTER and fails the exchange. For example, a 21-character name
        // is refused.
        if (saving && (QString::fromStdString(v.m_strUserName[r]).size() > kUserNameChars ||
                       !HasOneByteForm(v.m_strUserName[r]))) {
            AppMessageBox(this, IDS_TEXT_CHARACTER);
            pDX->Fail();
        }
        // Options are indexed [letter][row] while PGMs are indexed [row][pgm]; the two array
        // shapes differ.
        for (int letter = 0; letter < kUserLetters; ++letter)
            DDX_CellCheck(pDX, IDC_MASTER_USERS, row, kColumnFirstLetter + letter,
                          v.m_bUserOption[static_cast<size_t>(letter)][r]);
        for (int p = 0; p < pgms; ++p)
            DDX_CellCheck(pDX, IDC_MASTER_USERS, row, kColumnFirstPgm + p, v.m_bUserPgm[r][static_cast<size_t>(p)]);
    }
    // Locks are refreshed after a load so that cells filled beyond the user count are locked
    // again.
    if (!saving)
        UpdateUserRowLocks();

    for (int i = 0; i < 4; ++i) {
        DDX_Text(pDX, IDC_FOLLOW_ME1 + i, v.m_strFollowMePhone[static_cast<size_t>(i)]);
        DDV_MaxChars(pDX, v.m_strFollowMePhone[static_cast<size_t>(i)], kFollowMeChars);
    }

    DDX_Check(pDX, IDC_M_ALARMS_DIAL, v.m_b2234);
    DDX_Check(pDX, IDC_M_AC_LOSS_DIALS, v.m_b2235);
    DDX_Check(pDX, IDC_M_DURESS_DIALS, v.m_b2236);
    DDX_Check(pDX, IDC_M_ANSWERS_CALLS, v.m_b2230);
    DDX_Check(pDX, IDC_M_VOICE_MODULE, v.m_b2232);
    DDX_Text(pDX, IDC_M_CALL_TIME, v.m_n2206);
    // Call time and dial sequences must each lie between 0 and 99.
    DDV_MinMaxInt(pDX, v.m_n2206, 0, 99);
    DDX_Text(pDX, IDC_M_DIAL_SEQUENCES, v.m_n2207);
    DDV_MinMaxInt(pDX, v.m_n2207, 0, 99);
    DDX_Check(pDX, IDC_M_LOW_BATTERY_DIALS, v.m_b2237);
    DDX_Check(pDX, IDC_M_SELECTIVE_DIALER, v.m_b2238);
    DDX_Check(pDX, IDC_M_DOUBLE_REPORT, v.m_b2233);

    DDX_Text(pDX, IDC_M_ROUNDS_START, v.m_str2208);
    DDX_Text(pDX, IDC_M_ROUNDS_END, v.m_str2209);
    DDX_Text(pDX, IDC_M_ROUNDS_PERIOD, v.m_str2210);
    DDV_MaxChars(pDX, v.m_str2210, 3);
    DDX_Text(pDX, IDC_M_ROUNDS_WARNING, v.m_str2211);
    DDV_MaxChars(pDX, v.m_str2211, 3);

    DDX_Text(pDX, IDC_M_AUTOARM_TIME_A, v.m_str2212);
    DDX_Text(pDX, IDC_M_AUTODISARM_TIME_A, v.m_str2213);
    DDX_Text(pDX, IDC_M_INACTIVITY_TIME_A, v.m_str2214);
    DDX_Text(pDX, IDC_M_AUTOARM_TIME_B, v.m_str2256);
    DDX_Text(pDX, IDC_M_AUTODISARM_TIME_B, v.m_str2257);
    DDX_Text(pDX, IDC_M_INACTIVITY_TIME_B, v.m_str2258);
    // Enable states are set only when loading. Partition B's edits, group and labels follow
    // m_bPartitioned, and the arm and disarm edits also need their timed flag.
    if (!saving) {
        EnableDlgItem(this, IDC_M_AUTOARM_TIME_A, v.m_bTimedArmA);
        EnableDlgItem(this, IDC_M_AUTODISARM_TIME_A, v.m_bTimedDisarmA);
        const bool partitioned = v.m_bPartitioned;
        EnableDlgItem(this, IDC_M_INACTIVITY_TIME_B, partitioned);
        EnableDlgItem(this, IDC_M_AUTOARM_TIME_B, partitioned && v.m_bTimedArmB);
        EnableDlgItem(this, IDC_M_AUTODISARM_TIME_B, partitioned && v.m_bTimedDisarmB);
        // Ids 2259 to 2263: partition B's group box and its four labels.
        for (int id = IDC_GROUP_M_PART_B; id <= IDC_LABEL_M_ARM_TIME_B + 3; ++id)
            EnableDlgItem(this, id, partitioned);
    }

    // The master user changes only the times the installer has set.
    const int pgmRows = m_listPgms ? std::min(m_listPgms->GetItemCount(), kMaxPgms) : 0;
    // Columns 2 and 3 hold the on and off times. Rows are capped by both the list's count and
    // kMaxPgms.
    for (int row = 0; row < pgmRows; ++row) {
        const auto p = static_cast<size_t>(row);
        DDX_CellTimeByYear(pDX, IDC_MASTER_PGMS, row, 2, v.m_timePgmOn[p]);
        DDX_CellTimeByYear(pDX, IDC_MASTER_PGMS, row, 3, v.m_timePgmOff[p]);
        if (!saving) {
            m_listPgms->GetCellInfo(2, row).locked = !v.m_bPgmOnSet[p];
            m_listPgms->GetCellInfo(3, row).locked = !v.m_bPgmOffSet[p];
        }
    }
    // Repaint so the changed cell locks show at once.
    if (!saving)
        m_listPgms->viewport()->update();
}

void CPageMaster::UpdateUserRowLocks()
{
    if (!m_listUsers)
        return;
    // For example, with m_nUsers 5, rows 0–4 are editable and rows 5 and beyond are locked. The
    // loop starts at the code column, so the label column is never touched.
    const int users = std::clamp(m_model.m_nUsers, 0, kShownMasterUsers);
    const int columns = m_listUsers->columnCount();
    for (int row = 0; row < m_listUsers->GetItemCount(); ++row) {
        const bool stored = row < users;
        for (int column = kColumnCode; column < columns; ++column) {
            m_listUsers->GetCellInfo(column, row).locked = !stored;
            if (column >= kColumnFirstLetter)
                m_listUsers->EnableCell(row, column, stored && row != 0);
        }
    }
    m_listUsers->viewport()->update();
}

// ---- lists -------------------------------------------------------------------------

void CPageMaster::OnModelChanged(const PanelModelData& model)
{
    // The model is always stored. The lists are rebuilt only after initialisation, since the
    // controls do not exist before.
    m_model = model;
    if (IsInitialized())
        RebuildMasterLists();
}

void CPageMaster::SetupUserColumns()
{
    const int pgms = std::clamp(m_model.m_nPgms, 0, kMaxPgms);
    const int needed = pgms + kColumnFirstPgm;
    // Nothing is rebuilt while the column count matches. For example, 4 PGMs need 19 columns, and
    // a new model with 4 PGMs keeps the present rows and cells.
    if (m_listUsers->columnCount() == needed)
        return;
    DeleteAllColumns(m_listUsers);
    // Column 0 is a zero-width placeholder; the real columns start at 1.
    m_listUsers->InsertColumn(0, QString(), LVCFMT_LEFT, 0);
    m_listUsers->InsertColumn(kColumnLabel, LoadResQString(131), LVCFMT_LEFT, 70);
    m_listUsers->InsertColumn(kColumnCode, LoadResQString(129), LVCFMT_CENTER, 50);
    m_listUsers->InsertColumn(kColumnName, LoadResQString(130), LVCFMT_LEFT, 80);
    for (int letter = 0; letter < kUserLetters; ++letter)
        m_listUsers->InsertColumn(kColumnFirstLetter + letter, QString(QChar('A' + letter)), LVCFMT_LEFT, 25);
    for (int p = 0; p < pgms; ++p)
        m_listUsers->InsertColumn(kColumnFirstPgm + p, QString::asprintf("P%d", p + 1), LVCFMT_LEFT, 28);

    // The code column takes up to 6 digits and the name column up to kUserNameChars characters.
    m_listUsers->SetColumnNumber(kColumnCode, 6);
    m_listUsers->SetColumnEdit(kColumnName, kUserNameChars);
    for (int column = kColumnFirstLetter; column < needed; ++column)
        m_listUsers->SetColumnCheck(column);

    m_listUsers->DeleteAllItems();
    // Always kShownMasterUsers rows, whatever the model's user count. Row 0 takes string 5034, and
    // the others take string 5035 with a two-digit number from 02.
    for (int row = 0; row < kShownMasterUsers; ++row) {
        m_listUsers->InsertItem(row, QString());
        m_listUsers->SetItemText(row, kColumnLabel,
                                 row == 0 ? LoadResQString(5034)
                                          : LoadResQString(5035) + QString::asprintf(" %02d", row + 1));
    }
    for (int column = kColumnFirstLetter; column < needed; ++column) {
        // Columns 4–11 are red, 12–14 green and from 15 blue, matching the legend labels.
        const QColor& colour = column < kColumnFirstLetter + 8 ? kLegendRed
                               : column < kColumnFirstPgm      ? kLegendGreen
                                                               : kLegendBlue;
        m_listUsers->SetColumnBkColor(column, colour);
        CListCtrlEx::CColumnType& record = m_listUsers->GetColumnRecord(column);
        record.hasTextColor = true;
        record.textColor = Qt::black;
    }
    // All columns in view; the rows scroll.
    m_listUsers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Width is all columns plus a vertical scroll bar, since only the rows scroll.
    m_listUsers->setFixedWidth(ColumnsWidth(m_listUsers) + m_listUsers->verticalScrollBar()->sizeHint().width());
}

void CPageMaster::SetupPgmList()
{
    // Columns are rebuilt only when the count is not four; columns 2 and 3 hold raw time text.
    if (m_listPgms->columnCount() != 4) {
        DeleteAllColumns(m_listPgms);
        m_listPgms->InsertColumn(0, QString(), LVCFMT_LEFT, 0);
        m_listPgms->InsertColumn(1, LoadResQString(143), LVCFMT_LEFT, 100);
        m_listPgms->InsertColumn(2, LoadResQString(145), LVCFMT_LEFT, 100);
        m_listPgms->InsertColumn(3, LoadResQString(146), LVCFMT_LEFT, 100);
        m_listPgms->SetColumnTimeTextRaw(2);
        m_listPgms->SetColumnTimeTextRaw(3);
    }
    const int pgms = std::clamp(m_model.m_nPgms, 0, kMaxPgms);
    // Rows are recreated only when the PGM count changes, so an unchanged count keeps the cells'
    // contents.
    if (m_listPgms->GetItemCount() != pgms) {
        m_listPgms->DeleteAllItems();
        for (int p = 0; p < pgms; ++p) {
            m_listPgms->InsertItem(p, QString());
            m_listPgms->SetItemText(p, 1, QString::asprintf("PGM%d", p + 1));
        }
    }
    FitList(m_listPgms);
}

void CPageMaster::RebuildMasterLists()
{
    SetupUserColumns();
    SetupPgmList();
    // When IsVerkastEdition is true, the voice module and low-battery options are hidden.
    const bool verkast = m_model.IsVerkastEdition();
    ShowDlgItem(this, IDC_M_VOICE_MODULE, !verkast);
    ShowDlgItem(this, IDC_M_LOW_BATTERY_DIALS, !verkast);
    // Never shown.
    ShowDlgItem(this, IDC_M_SELECTIVE_DIALER, false);
    ShowDlgItem(this, IDC_M_DOUBLE_REPORT, false);
    // Records the model code the lists were last built for.
    m_nListsModel = m_model.m_code;
    UpdateUserRowLocks();
}

void CPageMaster::OnUsersColumnClick(int column)
{
    const int pgms = std::clamp(m_model.m_nPgms, 0, kMaxPgms);
    // Only permission and PGM headings act; clicks on the label, code and name headings are
    // ignored.
    if (column < kColumnFirstLetter || column > pgms + kColumnFirstPgm - 1)
        return;
    // Limited to the stored user rows, so locked rows beyond the count are never ticked.
    const int rows = std::min(std::max(m_model.m_nUsers, 0), m_listUsers->GetItemCount());
    bool anyTicked = false;
    // Only enabled cells count, so disabled row 0 never decides the direction. For example, one
    // ticked enabled cell means the whole column is cleared.
    for (int row = 0; row < rows; ++row)
        if (!m_listUsers->IsCellDisabled(row, column) && m_listUsers->GetCellCheck(row, column))
            anyTicked = true;
    bool changed = false;
    for (int row = 0; row < rows; ++row) {
        if (m_listUsers->IsCellDisabled(row, column))
            continue;
        const bool ticked = m_listUsers->GetCellCheck(row, column);
        if (ticked == !anyTicked)
            continue;
        m_listUsers->SetCellCheck(row, column, !anyTicked);
        changed = true;
    }
    m_listUsers->viewport()->update();
    // edited is emitted only when at least one cell actually changed.
    if (changed)
        emit edited();
}

CPageMaster* GetPageMaster()
{
    // Null while the main sheet does not exist.
    CSheetMain* sheet = GetMainSheet();
    return sheet ? sheet->m_pageMaster : nullptr;
}

} // namespace corvane
