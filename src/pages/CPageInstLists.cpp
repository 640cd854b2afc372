// The installer page's lists: built for the panel model, the zone type
// rules, the partitioned-mode interlocks and the list notifications.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>

#include "pages/CReportDlg.h"
#include "widgets/CListCtrlEx.h"
#include "widgets/DialogHelpers.h"
#include "document/FieldBinding.h"
#include "pages/CPageInst.h"
#include "pages/CReportDlg.h"

namespace corvane {
namespace {

// The highest zone option column that the row rules and the column toggle touch. Zone check
// columns run from 4 to this value.
constexpr int kLastOptionColumn = 22;
// The user list's check columns are headed 'A' + (column - 3), so column 3 is A and column 13 is
// K. The PGM columns start at 14.
constexpr int kUserFirstCheck = 3;   // A
constexpr int kUserPgmColumn = 14;   // P1
// 'A' + 8 - 3 gives F and 'A' + 9 - 3 gives G. These two user columns are the partition
// interlocked ones.
constexpr int kUserColumnF = 8;
constexpr int kUserColumnG = 9;
// Zone headers are QChar(column + 61). Column 14 is 75 ('K'), 16 is 'M', 17 is 'N' and 18 is 'O'.
constexpr int kZoneColumnK = 14;
constexpr int kZoneColumnM = 16;
constexpr int kZoneColumnN = 17;     // zone doubling
constexpr int kZoneColumnO = 18;

// Zone types whose M option gives way to zone doubling.
bool DoublingClearsM(int nameId)
{
    // The argument is entry 0 of a zone type rule row, which is the row's name id.
    return nameId == 6015 || nameId == 6018 || nameId == 6020 || nameId == 6021;
}

QStringList ToQStringList(const std::vector<std::string>& strings)
{
    QStringList list;
    for (const std::string& s : strings)
        list << QString::fromStdString(s);
    return list;
}

QString Res(uint32_t id)
{
    return LoadResQString(id);
}

// Model 33 has columns 0-20. Sixteen-zone models have 0-22 and the rest 0-21. Each count leaves
// 4..n-1 matching ZoneLegendIds: 17, 19 or 18 entries.
int ZoneColumnCount(const PanelModelData& model)
{
    if (model.m_code == 33)
        return 21;
    return model.IsSixteenZoneModel() ? 23 : 22;
}

// The option letter's meaning (string id) of each zone column from 4 on.
std::vector<uint32_t> ZoneLegendIds(const PanelModelData& model)
{
    // Fifteen fixed meanings (ids 7401-7415) for letters A to O. The optional P, the two
    // partitions and wireless follow, so each id's index i is the letter 'A' + i of zone column 4
    // + i.
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k <= 14; ++k)
        ids.push_back(7401 + k);
    if (model.m_code > 33)
        ids.push_back(7416); // P: alarm on the keypad only
    ids.push_back(7417);     // partition A
    ids.push_back(7418);     // partition B
    if (model.IsSixteenZoneModel())
        ids.push_back(7419); // wireless
    return ids;
}

} // namespace

void CPageInst::OnModelChanged(const PanelModelData& model)
{
    // The controls must exist before the lists are rebuilt.
    EnsureInitialized();
    m_model = model;
    // The counts are clamped so the rows, PGM columns and keypad rows built from them stay within
    // the page's maximums.
    m_model.m_nZones = std::clamp(m_model.m_nZones, 0, kMaxZones);
    m_model.m_nPgms = std::clamp(m_model.m_nPgms, 0, kMaxPgms);
    m_model.m_nKeypads = std::clamp(m_model.m_nKeypads, 0, kMaxKeypads);
    RebuildInstallerLists();
}

bool CPageInst::IsPartitioned() const
{
    auto* check = GetDlgItemAs<QCheckBox>(this, IDC_PARTITIONED);
    // A missing check box reads as not partitioned.
    return check && check->isChecked();
}

void CPageInst::FitList(CListCtrlEx* list)
{
    // The hidden column 0 is left out, so the list is sized exactly to its visible cells and needs
    // no scroll bars.
    int width = 2 * list->frameWidth();
    for (int c = 0; c < list->columnCount(); ++c)
        if (!list->isColumnHidden(c))
            width += list->columnWidth(c);
    int height = 2 * list->frameWidth() + list->horizontalHeader()->height();
    for (int r = 0; r < list->rowCount(); ++r)
        height += list->rowHeight(r);
    list->setFixedSize(width, height);
}

void CPageInst::RebuildInstallerLists()
{
    // A rebuild runs only when the model code differs from the one the lists were last built for,
    // so a second call for the same model does nothing.
    if (m_nListsModel == m_model.m_code)
        return;
    SetupPgmList();
    SetupKeypadList();
    SetupUserColumns();
    SetupZoneColumns();
    // The rows are set after the zone columns, so each new row gets an unticked cell in every
    // check column of the new layout.
    SetZoneRowCount(m_model.m_nZones);

    // The dial prefix and its label are shown only for model codes above 33.
    ShowDlgItem(this, IDC_DIAL_PREFIX, m_model.m_code > 33);
    ShowDlgItem(this, IDC_LABEL_DIAL_PREFIX, m_model.m_code > 33);
    const bool verkast = m_model.IsVerkastEdition();
    for (int id : {IDC_VOICE_MODULE, IDC_LOW_BATTERY_DIALS, IDC_LCD_LANGUAGE, IDC_LABEL_LCD_LANGUAGE})
        ShowDlgItem(this, id, !verkast);
    // The welcome text is enabled only on codes above 33 outside the Verkast edition.
    EnableDlgItem(this, IDC_WELCOME_TEXT, m_model.m_code > 33 && !verkast);
    if (m_pReportDlg)
        m_pReportDlg->OnModelChanged(m_model);
    // This is recorded before the interlocks below, which read nothing from it.
    m_nListsModel = m_model.m_code;

    // Columns whose meaning moved take the new model's rules at once.
    UpdateZoneLegend();
    // Partition columns moved with the model (19/20 on model 33, 20/21 elsewhere), so their
    // enables and ticks are redone.
    UpdatePartitionControls();
    for (int row = 0; row < m_listZones->GetItemCount(); ++row)
        UpdateZoneRowOptions(row);
    // Sizing comes last, once every column and row of the new model is in place.
    for (CListCtrlEx* list : {m_listUsers, m_listZones, m_listPgms, m_listKeypads})
        FitList(list);
}

void CPageInst::UpdateZoneLegend()
{
    const std::vector<uint32_t> ids = ZoneLegendIds(m_model);
    // Each legend static takes four lines. With 18 ids the statics get A-D, E-H, I-L, M-P and Q-R,
    // and any static after the last id gets an empty text.
    const int perStatic = 4;
    for (int s = 0; s <= IDC_ZONE_LEGEND_LAST - IDC_ZONE_LEGEND_FIRST; ++s) {
        QStringList lines;
        for (int i = s * perStatic; i < (s + 1) * perStatic && i < static_cast<int>(ids.size()); ++i)
            lines << QString("%1 - %2").arg(QChar('A' + i)).arg(Res(ids[static_cast<size_t>(i)]));
        SetWindowText(GetDlgItem(IDC_ZONE_LEGEND_FIRST + s), lines.join('\n'));
    }
}

// ---- users -------------------------------------------------------------------------

void CPageInst::SetupUserColumns()
{
    CListCtrlEx* list = m_listUsers;
    // The user columns are hidden 0, name 1, number 2, A-K at 3-13, then one per PGM. With 4 PGMs
    // that makes 18 columns, with P1-P4 at 14-17.
    const int needed = m_model.m_nPgms + 14;
    // An unchanged column count returns before the rows are recreated, so existing user rows keep
    // their cells.
    if (list->columnCount() == needed)
        return;
    DeleteAllColumns(list);
    list->InsertColumn(0, QString(), LVCFMT_LEFT, 0);
    list->InsertColumn(1, Res(131), LVCFMT_LEFT, 100);
    list->InsertColumn(2, Res(129), LVCFMT_LEFT, 50);
    for (int c = kUserFirstCheck; c < kUserPgmColumn; ++c)
        list->InsertColumn(c, QString(QChar('A' + c - kUserFirstCheck)), LVCFMT_LEFT, 25);
    for (int c = kUserPgmColumn; c < needed; ++c)
        list->InsertColumn(c, QString("P%1").arg(c - 13), LVCFMT_LEFT, 28);
    list->setColumnHidden(0, true);
    list->SetColumnNumber(2, 6);
    for (int c = kUserFirstCheck; c < needed; ++c)
        list->SetColumnCheck(c);
    list->DeleteAllItems();
    // The list holds exactly two user rows. Row 1 is named Master.
    list->InsertItem(0, QString());
    list->SetItemText(0, 1, Res(5187));
    list->InsertItem(1, QString());
    list->SetItemText(1, 1, "Master");
    // Columns 3-10 (A-H) are red, 11-13 (I-K) green and every PGM column blue.
    for (int c = kUserFirstCheck; c < needed; ++c)
        list->SetColumnBkColor(c, c <= 10 ? kLegendRed : c <= 13 ? kLegendGreen : kLegendBlue);
    // The recreated F and G columns lose their editable state, so the partition interlock is
    // applied again.
    UpdateUserPartitionColumns();
}

void CPageInst::UpdateUserPartitionColumns()
{
    // F and G can be edited in either user row only while the panel is partitioned.
    const bool p = IsPartitioned();
    for (int c : {kUserColumnF, kUserColumnG}) {
        m_listUsers->SetColumnEditable(c, p);
        for (int row = 0; row < 2; ++row)
            m_listUsers->EnableCell(row, c, p);
    }
}

// ---- zones -------------------------------------------------------------------------

void CPageInst::SetupZoneColumns()
{
    CListCtrlEx* list = m_listZones;
    const int n = ZoneColumnCount(m_model);
    // There are three paths: building from nothing, dropping columns past the new count, or
    // appending check columns. Going from 21 to 23 columns appends 21 ('R') and 22 ('S').
    const int h = list->columnCount();
    if (h == n)
        return;
    if (h == 0) {
        list->InsertColumn(0, QString(), LVCFMT_LEFT, 0);
        list->InsertColumn(1, Res(6007), LVCFMT_LEFT, 50);
        list->InsertColumn(2, Res(6006), LVCFMT_LEFT, 130);
        list->InsertColumn(3, Res(6008), LVCFMT_LEFT, 70);
        for (int c = 4; c < n; ++c)
            list->InsertColumn(c, QString(QChar(c + 61)), LVCFMT_LEFT, 25);
        list->setColumnHidden(0, true);
        list->SetColumnCombo(2, ToQStringList(ZoneTypeComboStrings(m_model)));
        list->SetColumnEdit(3, 16);
        for (int c = 4; c < n; ++c)
            list->SetColumnCheck(c);
    } else if (h > n) {
        DeleteColumns(list, n, h - 1);
    } else {
        for (int c = h; c < n; ++c) {
            list->InsertColumn(c, QString(QChar(c + 61)), LVCFMT_LEFT, 25);
            list->SetColumnCheck(c);
        }
    }
    // The columns after O change meaning with the count: their records
    // (editable or not) start afresh, the interlocks set them again.
    for (int c = 19; c < n; ++c)
        list->SetColumnCheck(c);
    // The viewport is repainted so changed headers and check cells show without waiting for
    // another event.
    list->viewport()->update();
}

void CPageInst::SetZoneRowCount(int rows)
{
    CListCtrlEx* list = m_listZones;
    // New rows are labelled Z01, Z02 and so on, with every option cell unticked.
    while (list->GetItemCount() < rows) {
        const int row = list->GetItemCount();
        list->InsertItem(row, QString());
        list->SetItemText(row, 1, QString::asprintf("Z%02d", row + 1));
        for (int c = 4; c < list->columnCount(); ++c)
            list->SetCellCheck(row, c, false);
    }
    // Rows are removed from the end, so the lower numbered zones keep their settings.
    while (list->GetItemCount() > rows)
        list->DeleteItem(list->GetItemCount() - 1);
}

void CPageInst::UpdateZonePartitionColumns()
{
    CListCtrlEx* list = m_listZones;
    const bool p = IsPartitioned();
    // These are the same columns the legend names partition A and B: 19 and 20 on model 33, 20 and
    // 21 elsewhere.
    const int a = m_model.m_code == 33 ? 19 : 20;
    const int b = a + 1;
    list->SetColumnEditable(a, p);
    list->SetColumnEditable(b, p);
    for (int row = 0; row < list->GetItemCount(); ++row) {
        // Combo index 0 counts as no type, and such a row keeps its partition cells disabled.
        const bool typed = list->GetCellComboIndex(row, 2) != 0;
        list->EnableCell(row, a, p && typed);
        list->EnableCell(row, b, p && typed);
        // Unpartitioned, or after both were cleared, a zone is put back into A alone. Unticking
        // partitioning therefore overwrites every row's partition choice.
        if (!p || (!list->GetCellCheck(row, a) && !list->GetCellCheck(row, b))) {
            list->SetCellCheck(row, a, true);
            list->SetCellCheck(row, b, false);
        }
    }
}

void CPageInst::UpdateZoneRowOptions(int r)
{
    CListCtrlEx* list = m_listZones;
    // Rows r and r + half are partners. With 16 zones, half is 8 and row 2 pairs with row 10.
    // Under two zones there is no partner and nothing runs.
    const int half = m_model.m_nZones / 2;
    if (r < 0 || half <= 0)
        return;
    auto disable = [&](int row, int c, bool tick) {
        list->EnableCell(row, c, false);
        list->SetCellCheck(row, c, tick);
    };
    const int t = list->GetCellComboIndex(r, 2);
    // A row with no type has every option cell off and unticked. A first-half row then refreshes
    // its partner, which reads this row's N.
    if (t < 0) {
        for (int c = 4; c <= kLastOptionColumn; ++c)
            disable(r, c, false);
        if (r < half)
            UpdateZoneRowOptions(r + half);
        return;
    }

    int count = 0;
    const ZoneTypeRow* table = m_model.GetZoneTypeTable(count);
    const ZoneTypeRow* rule = nullptr;
    // Table rows whose first entry is negative are not offered in the combo, so only named rows
    // count. If rows 0 and 2 are named and row 1 is not, combo index 1 selects row 2.
    for (int i = 0, named = 0; table && i < count; ++i) {
        if (table[i][0] < 0)
            continue;
        if (named++ == t) {
            rule = &table[i];
            break;
        }
    }
    // With no matching rule the row's cells are left as they were.
    if (!rule)
        return;

    const bool partner = r >= half;
    for (int c = 4; c <= kLastOptionColumn; ++c) {
        if (partner) {
            // A partner row has N and O held off and unticked.
            if (c == kZoneColumnN || c == kZoneColumnO) {
                disable(r, c, false);
                continue;
            }
            // While its first-half row doubles (N ticked), a partner's K-M cells are locked to
            // copy that row's ticks.
            if (c >= kZoneColumnK && c <= kZoneColumnM && list->GetCellCheck(r - half, kZoneColumnN)) {
                disable(r, c, list->GetCellCheck(r - half, c));
                continue;
            }
        }
        // Rule entry c - 3 governs column c, because entry 0 is the name id and column 4 reads
        // entry 1. 0 enables the cell, 1 locks it unticked, 2 locks it ticked, and any other value
        // leaves it.
        switch ((*rule)[static_cast<size_t>(c - 3)]) {
        case 0: list->EnableCell(r, c, true); break;
        case 1: disable(r, c, false); break;
        case 2: disable(r, c, true); break;
        default: break;
        }
    }
    // Partners stop here, so the recursion below goes at most one level deep.
    if (partner)
        return;
    const bool doubled = list->GetCellCheck(r, kZoneColumnN);
    // For these types doubling overrides the rule's choice for M: locked unticked while N is
    // ticked, enabled when it is not.
    if (DoublingClearsM((*rule)[0])) {
        if (doubled)
            disable(r, kZoneColumnM, false);
        else
            list->EnableCell(r, kZoneColumnM, true);
    }
    // O is usable only on a doubled zone.
    if (doubled)
        list->EnableCell(r, kZoneColumnO, true);
    else
        disable(r, kZoneColumnO, false);
    // The partner's K-M locks and ticks depend on the N just read, so it is redone after this row.
    UpdateZoneRowOptions(r + half);
}

// ---- PGMs and keypads --------------------------------------------------------------

void CPageInst::SetupPgmList()
{
    CListCtrlEx* list = m_listPgms;
    // PGM columns are rebuilt on every model change, because the type combo's strings come from
    // the model.
    DeleteAllColumns(list);
    list->InsertColumn(0, QString(), LVCFMT_LEFT, 0);
    const std::pair<uint32_t, int> columns[] = {
        {143, 100}, {144, 200}, {145, 100}, {146, 100}, {147, 50}, {148, 50}, {243, 50}, {244, 50}};
    int c = 1;
    for (auto [heading, width] : columns)
        list->InsertColumn(c++, Res(heading), LVCFMT_LEFT, width);
    list->setColumnHidden(0, true);
    list->SetColumnTimeText(3);
    list->SetColumnTimeText(4);
    list->SetColumnNumber(5, 3);
    // Columns 7 and 8 are the PGM partition columns that UpdatePgmPartitionColumns locks.
    list->SetColumnCheck(7);
    list->SetColumnCheck(8);
    list->SetColumnCombo(2, ToQStringList(PgmTypeComboStrings(m_model)));
    list->SetColumnCombo(6, {Res(149), Res(150)});
    // Rows are recreated only when the count differs, and then every row's cells start empty.
    if (list->GetItemCount() != m_model.m_nPgms) {
        list->DeleteAllItems();
        for (int p = 0; p < m_model.m_nPgms; ++p) {
            list->InsertItem(p, QString());
            list->SetItemText(p, 1, QString::asprintf("PGM%d", p + 1));
        }
    }
}

void CPageInst::UpdatePgmPartitionColumns()
{
    const bool p = IsPartitioned();
    m_listPgms->SetColumnEditable(7, p);
    m_listPgms->SetColumnEditable(8, p);
    // The loop is bounded by both the model count and the rows present. Each visited row also gets
    // its PGM1, PGM2 ... name written again.
    for (int row = 0; row < std::min(m_model.m_nPgms, m_listPgms->GetItemCount()); ++row) {
        m_listPgms->EnableCell(row, 7, p);
        m_listPgms->EnableCell(row, 8, p);
        m_listPgms->SetItemText(row, 1, QString::asprintf("PGM%d", row + 1));
    }
}

void CPageInst::SetupKeypadList()
{
    CListCtrlEx* list = m_listKeypads;
    // There are seven keypad columns: hidden 0, name 1 and five checks at 2-6.
    if (list->columnCount() != 7) {
        DeleteAllColumns(list);
        list->InsertColumn(0, QString(), LVCFMT_LEFT, 0);
        list->InsertColumn(1, Res(152), LVCFMT_LEFT, 100);
        int c = 2;
        for (uint32_t heading : {153u, 158u, 159u, 245u, 246u})
            list->InsertColumn(c++, Res(heading), LVCFMT_LEFT, 50);
        list->setColumnHidden(0, true);
        for (c = 2; c <= 6; ++c)
            list->SetColumnCheck(c);
    }
    if (list->GetItemCount() != m_model.m_nKeypads) {
        list->DeleteAllItems();
        // The resource string is a printf format that takes the keypad number, starting at 1.
        const QByteArray format = Res(2184).toUtf8();
        for (int k = 0; k < m_model.m_nKeypads; ++k) {
            list->InsertItem(k, QString());
            list->SetItemText(k, 1, QString::asprintf(format.constData(), k + 1));
        }
    }
}

void CPageInst::UpdateKeypadPartitionColumns()
{
    const bool p = IsPartitioned();
    // Columns 5 and 6 are the keypad partition checks.
    m_listKeypads->SetColumnEditable(5, p);
    m_listKeypads->SetColumnEditable(6, p);
    for (int row = 0; row < std::min(m_model.m_nKeypads, m_listKeypads->GetItemCount()); ++row) {
        m_listKeypads->EnableCell(row, 5, p);
        m_listKeypads->EnableCell(row, 6, p);
    }
}

// ---- interlocks --------------------------------------------------------------------

void CPageInst::UpdatePartitionControls()
{
    // The loops rely on each partition B control's id being its A counterpart's id plus
    // kPartitionBOffset, and on the A ids between the named bounds being contiguous.
    const bool p = IsPartitioned();
    UpdateUserPartitionColumns();
    UpdateZonePartitionColumns();
    for (int id = IDC_QUICK_ARM_A; id <= IDC_FORCED_ZONES_A; ++id)
        EnableDlgItem(this, id + kPartitionBOffset, p);
    // Auto-arm enables partly follow their own check boxes rather than p alone, so they are set in
    // UpdateAutoArmControls.
    UpdateAutoArmControls();
    for (int id : {IDC_INACTIVITY_ARM_A, IDC_STAY_IF_NOT_LEFT_A, IDC_QUIET_STAY_A, IDC_AUTOARM_STAY_A,
             IDC_AUTOARM_FORCED_A, IDC_EXIT_BEEP_A, IDC_LABEL_EXIT_DELAY_A, IDC_LABEL_EXIT_UNIT_A})
        EnableDlgItem(this, id + kPartitionBOffset, p);
    EnableDlgItems(this, {IDC_EXIT_DELAY_B, IDC_INACTIVITY_TIME_B}, p);
    for (int id = IDC_KEY_MEDICAL_A; id <= IDC_PANIC_SIREN_A; ++id)
        EnableDlgItem(this, id + kPartitionBOffset, p);
    EnableDlgItem(this, IDC_GROUP_PART_B, p);
    UpdatePgmPartitionColumns();
    UpdateKeypadPartitionColumns();
}

void CPageInst::UpdateAutoArmControls()
{
    auto ticked = [this](int id) {
        auto* check = GetDlgItemAs<QCheckBox>(this, id);
        return check && check->isChecked();
    };
    const bool p = IsPartitioned();
    // Partition A's time edits follow their checks alone. Partition B's follow their checks only
    // while partitioned, and read as off otherwise.
    const bool a = ticked(IDC_TIMED_ARM_A);
    const bool d = ticked(IDC_TIMED_DISARM_A);
    const bool b1 = p && ticked(IDC_TIMED_ARM_B);
    const bool b2 = p && ticked(IDC_TIMED_DISARM_B);
    EnableDlgItems(this, {IDC_TIMED_ARM_B, IDC_TIMED_DISARM_B}, p);
    EnableDlgItems(this, {IDC_AUTOARM_TIME_A, IDC_LABEL_ARM_TIME_A}, a);
    EnableDlgItems(this, {IDC_AUTODISARM_TIME_A, IDC_LABEL_DISARM_TIME_A}, d);
    EnableDlgItems(this, {IDC_AUTOARM_TIME_B, IDC_LABEL_ARM_TIME_B}, b1);
    EnableDlgItems(this, {IDC_AUTODISARM_TIME_B, IDC_LABEL_DISARM_TIME_B}, b2);
}

// ---- notifications -----------------------------------------------------------------

int CPageInst::OnListCheckClick(int listId, int cell)
{
    // The cell packs the column in the high 16 bits and the row in the low 16. Column 16, row 3
    // arrives as 0x00100003.
    const int column = cell >> 16;
    const int row = cell & 0xFFFF;
    // The rules read K to N, so a click in any of them runs them at once.
    if (listId == IDC_ZONES && column >= kZoneColumnK && column <= kZoneColumnN)
        UpdateZoneRowOptions(row);
    // A partitioned zone belongs to at least one partition: its last one
    // cannot be unticked, so what is stored is what the cells show.
    const int a = m_model.m_code == 33 ? 19 : 20;
    if (listId == IDC_ZONES && (column == a || column == a + 1) && IsPartitioned() &&
        !m_listZones->GetCellCheck(row, a) && !m_listZones->GetCellCheck(row, a + 1))
        m_listZones->SetCellCheck(row, column, true);
    // The result is 0 on every path.
    return 0;
}

int CPageInst::OnListComboSelChange(int listId, int cell)
{
    // Column 2 is the zone type combo, so a new type reapplies that row's rules and then its
    // partner's.
    if (listId == IDC_ZONES && (cell >> 16) == 2)
        UpdateZoneRowOptions(cell & 0xFFFF);
    return 0;
}

void CPageInst::ToggleColumn(CListCtrlEx* list, int column, int firstRow, int rowEnd)
{
    // Only enabled cells are read. If any is ticked the column gets cleared, otherwise every
    // enabled cell gets ticked.
    bool anyTicked = false;
    for (int row = firstRow; row < rowEnd; ++row)
        anyTicked = anyTicked || (!list->IsCellDisabled(row, column) && list->GetCellCheck(row, column));
    const int id = GetDlgCtrlID(list);
    bool changed = false;
    for (int row = firstRow; row < rowEnd; ++row) {
        // The disabled test runs for each row as it is reached, because rules run for an earlier
        // row can lock a later partner row.
        if (list->IsCellDisabled(row, column))
            continue;
        const bool ticked = list->GetCellCheck(row, column);
        if (ticked == !anyTicked)
            continue;
        list->SetCellCheck(row, column, !anyTicked);
        // The change goes through the same handler as a click, so the interlocks apply just as
        // they would for the user.
        OnListCheckClick(id, column << 16 | row);
        // The rules may have put the tick back.
        changed = changed || (list->GetCellCheck(row, column) != 0) != ticked;
    }
    list->viewport()->update();
    // The edited signal is sent only when at least one cell ends up different from before.
    if (changed)
        emit edited();
}

void CPageInst::OnUsersColumnClick(int column)
{
    // Only the A-K and PGM check columns toggle, across both user rows.
    if (column < kUserFirstCheck || column > m_model.m_nPgms + 13)
        return;
    ToggleColumn(m_listUsers, column, 0, 2);
}

void CPageInst::OnZonesColumnClick(int column)
{
    if (column < 4 || column > kLastOptionColumn)
        return;
    // Rows are bounded by both the model's zone count and the rows actually in the list.
    ToggleColumn(m_listZones, column, 0, std::min(m_model.m_nZones, m_listZones->GetItemCount()));
}

} // namespace corvane
