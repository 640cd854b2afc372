// The main frame's renderers of WM_PANEL_STATUS: they write the online
// page's status strings, captions, enable states, zone rows and PGM rows.

#include <mutex>
#include <utility>

#include <QDateTime>
#include <QPushButton>

#include "widgets/AppMessageBox.h"
#include "widgets/CListZones.h"
#include "app/CUploadApp.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "widgets/DialogHelpers.h"
#include "document/CUploadDoc.h"
#include "document/FieldBinding.h"
#include "document/FieldCodecs.h"
#include "link/session/ProgramContext.h"
#include "link/session/StatusFrameDecoders.h"
#include "pages/CPageKestrin.h"
#include "pages/CPageOnline.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace corvane {
namespace {

using P = CPageOnline;

// Positions of the system byte's bits in the RAM location table.
enum SystemBit : size_t {
    // Each value is an index into m_systemBits, the copy of the RAM location table, whose entry
    // there gives the bit number inside the system byte; SystemBit does the lookup.
    kArmed = 18,
    kAutoArmRunning = 19,
    kExitTime = 20,
    kChimeOn = 22,
    kInstant = 23,
    kStay = 25,
    kEntryTime = 26,
    kAutoArmEnabled = 27,
    kNotReady = 28,
    kForcedReady = 29,
};

// String-table ids, loaded through Res.
constexpr uint32_t IDS_ARM = 5022;
constexpr uint32_t IDS_DISARM = 5023;
constexpr uint32_t IDS_CANCEL_AUTOARM = 5024;
constexpr uint32_t IDS_ARM_OR_DISARM = 5021;
constexpr uint32_t IDS_CHIME_ON_OFF = 5018;
constexpr uint32_t IDS_CHIME_TURN_ON = 5019;
constexpr uint32_t IDS_CHIME_TURN_OFF = 5020;
constexpr uint32_t IDS_BYPASS_OR_ENABLE = 5025;
constexpr uint32_t IDS_ENABLE_ZONE = 5026;
constexpr uint32_t IDS_BYPASS_ZONE = 5027;
constexpr uint32_t IDS_PARTITION_A_IS = 5028;
constexpr uint32_t IDS_SYSTEM_IS = 5030;
constexpr uint32_t IDS_ON = 5032;
constexpr uint32_t IDS_OFF = 5033;
constexpr uint32_t IDS_NO_TROUBLES = 5104;
constexpr uint32_t IDS_INSTANT = 5120;
constexpr uint32_t IDS_STAY = 5121;
constexpr uint32_t IDS_ARMED = 5122;
constexpr uint32_t IDS_DISARMED = 5123;
constexpr uint32_t IDS_EXIT_TIME = 5124;
constexpr uint32_t IDS_AUTOARM = 5127;
constexpr uint32_t IDS_ARMED_PARTITIONED = 5128;
constexpr uint32_t IDS_DISARMED_PARTITIONED = 5129;
constexpr uint32_t IDS_ENTRY_TIME = 132;
constexpr uint32_t IDS_NOT_READY = 133;
constexpr uint32_t IDS_FORCED_READY = 134;
constexpr uint32_t IDS_INVALID_PGM = 815;
constexpr uint32_t IDS_FIRST_MONTH = 1280;
constexpr uint32_t IDS_OTHER_PANEL = 5186;
constexpr uint32_t IDS_OTHER_PANEL_KEPT = 5188;

// Trouble texts from bit 7 down to bit 0.
constexpr uint32_t kTroubleTexts[8] = {5105, 5106, 5107, 5108, 5109, 5111, 137, 5110};

// PGM button captions by the PGM's type code.
constexpr int IDS_PGM_TURN_ON = 5009;
constexpr int IDS_PGM_TURN_OFF = 5010;
constexpr int IDS_PGM_PULSE_ON = 5011;
constexpr int IDS_PGM_PULSE_OFF = 5012;

// Every caption and status word on the page comes through here, so a change of lookup applies to
// them all.
QString Res(uint32_t id)
{
    return LoadResQString(id);
}

QString MonthName(int month)
{
    return month >= 0 && month < 12 ? Res(IDS_FIRST_MONTH + static_cast<uint32_t>(month)) : QStringLiteral("???");
}

// Zone column groups by status code.
const ZoneFlagGroup* ColumnGroup(uint32_t code)
{
    // Null for any other code; OnPanelStatus calls this only for the five zone column codes, and
    // the bypassed column goes through ShowBypassColumn with group 4.
    switch (code) {
    case STATUS_ZONES_OPEN: return &kZoneFlagGroups[0];
    case STATUS_ZONES_TAMPER: return &kZoneFlagGroups[1];
    case STATUS_ZONES_MEMORY: return &kZoneFlagGroups[2];
    case STATUS_ZONES_TAMPER_ALARM: return &kZoneFlagGroups[3];
    case STATUS_ZONES_BYPASSED: return &kZoneFlagGroups[4];
    case STATUS_ZONES_STAY: return &kZoneFlagGroups[5];
    default: return nullptr;
    }
}

// Codes 0x20 and 'I' offer the opposite of the current state, 'G' always offers pulse on, 'H'
// offers the pulse that undoes the current state, and every other code gets no command.
int PgmCaption(uint8_t code, bool on)
{
    switch (code) {
    case 0x20:
    case 'I': return on ? IDS_PGM_TURN_OFF : IDS_PGM_TURN_ON;
    case 'G': return IDS_PGM_PULSE_ON;
    case 'H': return on ? IDS_PGM_PULSE_OFF : IDS_PGM_PULSE_ON;
    default: return P::IDS_PGM_NO_COMMAND;
    }
}

// The action a zone row offers in a partitioned panel, from its partition mark.
bool PartitionedAction(const QString& mark, bool aDisarmed, bool bDisarmed, bool bypassedA, bool bypassedB,
                       bool& bypassed)
{
    // The mark is the first four characters of the zone's name as ShowZone writes it: " " + mark +
    // name. So " A&B  Fire" gives " A&B", and that zone can be acted on when either partition is
    // disarmed. It counts as bypassed when bypassed in either.
    if (mark == QLatin1String(" A&B")) {
        bypassed = bypassedA || bypassedB;
        return aDisarmed || bDisarmed;
    }
    if (mark == QLatin1String(" A__")) {
        bypassed = bypassedA;
        return aDisarmed;
    }
    if (mark == QLatin1String(" __B")) {
        bypassed = bypassedB;
        return bDisarmed;
    }
    // A zone in no partition (" ___") or a name not yet written by ShowZone offers no action.
    return false;
}

} // namespace

// Every renderer goes through here and returns without effect when there is no sheet;
// EnsureInitialized is called on each request before the page is handed out.
CPageOnline* CMainFrame::OnlinePage() const
{
    CSheetMain* sheet = GetSheet();
    if (!sheet)
        return nullptr;
    sheet->m_pageOnline->EnsureInitialized();
    return sheet->m_pageOnline;
}

// An entry of 8 or more, such as the 0xFF that marks an undefined location, reads as false instead
// of shifting past the byte.
bool CMainFrame::SystemBit(uint8_t system, size_t position) const
{
    const uint8_t bit = m_systemBits[position];
    return bit < 8 && ((system >> bit) & 1) != 0;
}

void CMainFrame::OnPanelStatus(uint64_t wParam, int64_t lParam)
{
    // The low four bits of wParam are the status code; the flag bit tells whether a block was
    // posted.
    const uint32_t code = static_cast<uint32_t>(wParam & 0x0F);
    // The block is copied and freed before anything else.
    std::vector<uint8_t> block;
    if (wParam & PANEL_STATUS_HAS_BLOCK) {
        // Without the flag, the four bytes travel in lParam, low byte first: 0x04030201 becomes
        // {0x01, 0x02, 0x03, 0x04}.
        block = TakePostedBlock(WM_PANEL_STATUS, wParam, lParam);
    } else {
        const auto value = static_cast<uint64_t>(lParam);
        for (int i = 0; i < 4; ++i)
            block.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    // A block is used only when its length is what its code needs.
    const bool fourBytes = block.size() == kStatusWordBlockLength;
    switch (code) {
    case STATUS_SYSTEM:
        if (fourBytes)
            ShowSystemStatus(block[0], block[1], block[2], block[3]);
        break;
    case STATUS_CLOCK:
        ShowPanelTime();
        break;
    case STATUS_OFFLINE:
        ShowOffline();
        break;
    case STATUS_BUSY:
        ShowBusy();
        break;
    case STATUS_ZONES_OPEN:
    case STATUS_ZONES_MEMORY:
    case STATUS_ZONES_STAY:
    case STATUS_ZONES_TAMPER:
    case STATUS_ZONES_TAMPER_ALARM:
        // Bytes 0 and 1 form the zone mask, low byte first, so {0x05, 0x01, ...} gives 0x0105,
        // which is zones 0, 2 and 8. Byte 2 is the partitioned flag and byte 3 the partition.
        if (fourBytes)
            ShowZoneColumn(*ColumnGroup(code), static_cast<uint16_t>(block[0] | block[1] << 8), block[2], block[3]);
        break;
    case STATUS_ZONES_BYPASSED:
        if (fourBytes)
            ShowBypassColumn(static_cast<uint16_t>(block[0] | block[1] << 8), block[2], block[3]);
        break;
    case STATUS_PGMS:
        // The count in byte 0 is checked against kMaxPgms, and the length against what that count
        // needs, before ShowPgmList indexes block[1] and block[2 + i].
        if (!block.empty() && block[0] <= kMaxPgms && block.size() == PgmStatusBlockLength(block[0]))
            ShowPgmList(block);
        break;
    case STATUS_MODEL:
        ShowModel();
        break;
    case STATUS_ZONE:
        // Only bytes 0, 1 and 3 are used: the zone index, its type byte and the partitioned flag.
        if (fourBytes)
            ShowZone(block[0], block[1], block[3]);
        break;
    default:
        break;
    }
    // Emitted for every code after rendering, including unknown codes and blocks rejected for
    // their length, with the bytes as received.
    emit panelStatus(static_cast<int>(code), wParam,
                     QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
}

void CMainFrame::ShowSystemStatus(uint8_t trouble, uint8_t system, uint8_t partitioned, uint8_t partition)
{
    CPageOnline* page = OnlinePage();
    if (!page)
        return;
    {
        // The table is copied under the image lock; the SystemBit reads below use only the copy.
        std::lock_guard<std::mutex> lock(m_document.m_data.m_imageLock);
        m_systemBits = m_document.m_data.m_ramLocations;
    }
    const bool armed = SystemBit(system, kArmed);
    const bool autoArmRunning = SystemBit(system, kAutoArmRunning);
    const bool exitTime = SystemBit(system, kExitTime);

    const QString armedWord = Res(partitioned ? IDS_ARMED_PARTITIONED : IDS_ARMED);
    const QString disarmedWord = Res(partitioned ? IDS_DISARMED_PARTITIONED : IDS_DISARMED);
    // Cancel auto-arm wins while auto-arm runs. Otherwise armed or counting exit time offers
    // disarm, else arm. ShowBypassColumn later reads the arm caption to tell whether a partition
    // is disarmed.
    const QString armCaption = Res(autoArmRunning ? IDS_CANCEL_AUTOARM : (armed || exitTime) ? IDS_DISARM : IDS_ARM);

    // g_PartitionViewShown keeps the partition B widgets in step with the partitioned flag, so
    // labels and visibility change only when the flag flips. Leaving partitioned mode also clears
    // B's text and disables its controls.
    if (partitioned && !g_PartitionViewShown) {
        SetWindowTextFromId(page->GetDlgItem(P::IDC_LABEL_STATE), IDS_PARTITION_A_IS);
        for (int id : {P::IDC_LABEL_PART_B, P::IDC_ARM_B, P::IDC_PART_B_STATE})
            ShowDlgItem(page, id, true);
        g_PartitionViewShown = 1;
    } else if (!partitioned && g_PartitionViewShown) {
        SetWindowTextFromId(page->GetDlgItem(P::IDC_LABEL_STATE), IDS_SYSTEM_IS);
        for (int id : {P::IDC_LABEL_PART_B, P::IDC_ARM_B, P::IDC_PART_B_STATE})
            ShowDlgItem(page, id, false);
        page->m_strPartBState.clear();
        EnableDlgItems(page, {P::IDC_PART_B_STATE, P::IDC_ARM_B}, false);
        g_PartitionViewShown = 0;
    }

    QString text;
    // Items are joined with ", ", so an armed report with stay and exit time set reads armed word,
    // stay, exit time in that order.
    auto append = [&text](const QString& item) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += item;
    };
    if (armed) {
        append(armedWord);
        if (SystemBit(system, kStay))
            append(Res(IDS_STAY));
        if (SystemBit(system, kInstant))
            append(Res(IDS_INSTANT));
    } else {
        // While auto-arm runs into exit time, the disarmed word is left out; exit time is appended
        // below.
        if (!(autoArmRunning && exitTime))
            append(disarmedWord);
        if (SystemBit(system, kAutoArmEnabled))
            append(Res(IDS_AUTOARM));
        if (SystemBit(system, kNotReady))
            append(Res(IDS_NOT_READY));
        if (SystemBit(system, kForcedReady))
            append(Res(IDS_FORCED_READY));
    }
    // Exit time takes precedence: entry time is shown only when exit time is clear.
    if (exitTime)
        append(Res(IDS_EXIT_TIME));
    else if (SystemBit(system, kEntryTime))
        append(Res(IDS_ENTRY_TIME));

    // Partition 2 writes B's state and arm button. Any other value writes the system or A state,
    // and only partition 1 also refreshes the chime.
    if (partition == 2) {
        page->m_strPartBState = text;
        EnableDlgItem(page, P::IDC_PART_B_STATE, true);
        SetWindowText(page->GetDlgItem(P::IDC_ARM_B), armCaption);
        EnableDlgItem(page, P::IDC_ARM_B, true);
    } else {
        page->m_strSystemState = text;
        EnableDlgItem(page, P::IDC_SYSTEM_STATE, true);
        SetWindowText(page->GetDlgItem(P::IDC_ARM_A), armCaption);
        EnableDlgItem(page, P::IDC_ARM_A, true);
        if (partition == 1) {
            const bool chimeOn = SystemBit(system, kChimeOn);
            page->m_strChime = Res(chimeOn ? IDS_ON : IDS_OFF);
            EnableDlgItem(page, P::IDC_CHIME, true);
            QWidget* chime = page->GetDlgItem(P::IDC_CHIME_BUTTON);
            const QString caption = Res(chimeOn ? IDS_CHIME_TURN_OFF : IDS_CHIME_TURN_ON);
            // The caption is written only when it differs from the current one.
            if (GetWindowText(chime) != caption)
                SetWindowText(chime, caption);
            chime->setEnabled(true);
        }
    }

    QStringList troubles;
    // Bit 7 maps to kTroubleTexts[0] and bit 0 to kTroubleTexts[7]. A trouble byte of 0x81 lists
    // the first text then the last, one per line; 0 shows the no-troubles text.
    for (int bit = 7; bit >= 0; --bit)
        if (trouble & (1u << bit))
            troubles << Res(kTroubleTexts[7 - bit]);
    page->m_strTroubles = troubles.isEmpty() ? Res(IDS_NO_TROUBLES) : troubles.join(QStringLiteral("\r\n"));
    EnableDlgItem(page, P::IDC_TROUBLES, true);

    // The strings reach the page only here, after every field above has been set.
    page->ShowStatusStrings();
}

void CMainFrame::ShowPanelTime()
{
    CPageOnline* page = OnlinePage();
    if (!page)
        return;
    const std::array<uint8_t, 4> clock = m_document.m_data.PanelClock();
    // Clock byte 0 is the year within 2000, byte 1 the month from 0, and bytes 2 and 3 the minutes
    // since the month began, high byte first. For 2906 minutes: day 2906 / 1440 + 1 = 3, and 2906
    // % 1440 = 26 gives 00:26.
    const int minutes = clock[2] << 8 | clock[3];
    page->m_strPanelTime = QString::asprintf(" %02d:%02d, %02d %s 20%02d", (minutes % 1440) / 60, minutes % 60,
                                             minutes / 1440 + 1, MonthName(clock[1]).toUtf8().constData(),
                                             clock[0]);
    // m_pcClock, when set, replaces the system time. QDate months start at 1, hence the - 1 for
    // MonthName.
    const QDateTime now = m_pcClock ? m_pcClock() : QDateTime::currentDateTime();
    page->m_strPcTime = QString::asprintf(" %02d:%02d, %02d %s %04d", now.time().hour(), now.time().minute(),
                                          now.date().day(), MonthName(now.date().month() - 1).toUtf8().constData(),
                                          now.date().year());
    page->ShowStatusStrings();
    EnableDlgItems(page, {P::IDC_PANEL_TIME, P::IDC_PC_TIME, P::IDC_SYNC_TIME}, true);
}

void CMainFrame::ShowOffline()
{
    // Set before ending the kept session; KeepDocumentModel reads it to tell whether the session
    // has already gone offline.
    m_offlineSinceModelReport = true;
    // Runs even without a page: a session kept after a refused model ends once the panel goes
    // offline.
    EndKeptModelSession();
    CPageOnline* page = OnlinePage();
    if (!page)
        return;
    for (QString* s : {&page->m_strPanelTime, &page->m_strPcTime, &page->m_strChime, &page->m_strSystemState,
                       &page->m_strPartBState, &page->m_strTroubles, &page->m_strModel})
        s->clear();
    CListZones* zones = page->m_listZones;
    // Zone names are cleared too, so PartitionedAction finds no partition mark until ShowZone
    // writes the names again.
    for (int zone = 0; zone < zones->GetZoneCount(); ++zone)
        zones->SetZoneName(zone, QString());
    zones->ClearAll();
    // Rows are counted from the model the panel reported, and each one loses its text and its
    // command.
    const int pgms = m_ctx.g_PanelModel.Pgms();
    for (int pgm = 0; pgm < pgms; ++pgm) {
        page->SetPgmRowText(pgm, QString());
        page->SetPgmItemData(pgm, P::IDS_PGM_NO_COMMAND);
    }
    page->ShowStatusStrings();
    EnableDlgItem(page, P::IDC_SYNC_TIME, false);
    for (int id : {P::IDC_ARM_A, P::IDC_ARM_B}) {
        SetWindowTextFromId(page->GetDlgItem(id), IDS_ARM_OR_DISARM);
        EnableDlgItem(page, id, false);
    }
    SetWindowTextFromId(page->GetDlgItem(P::IDC_CHIME_BUTTON), IDS_CHIME_ON_OFF);
    EnableDlgItem(page, P::IDC_CHIME_BUTTON, false);
    page->UpdateSelectedPgmButton();
    EnableDlgItem(page, P::IDC_BYPASS, false);
    SetWindowTextFromId(page->GetDlgItem(P::IDC_BYPASS), IDS_BYPASS_OR_ENABLE);
    for (int id : {P::IDC_LABEL_PART_B, P::IDC_ARM_B, P::IDC_PART_B_STATE})
        ShowDlgItem(page, id, false);
    SetWindowTextFromId(page->GetDlgItem(P::IDC_LABEL_STATE), IDS_SYSTEM_IS);
    // Reset together with the hidden B widgets, so the next partitioned report shows them again.
    g_PartitionViewShown = 0;
}

void CMainFrame::ShowBusy()
{
    CPageOnline* page = OnlinePage();
    if (!page)
        return;
    EnableDlgItems(page, {P::IDC_SYNC_TIME, P::IDC_ARM_A, P::IDC_ARM_B, P::IDC_CHIME_BUTTON}, false);
    // Cleared before UpdateSelectedPgmButton so the PGM button follows it; ShowPgmList sets it
    // back to 1.
    page->m_bControlsEnabled = 0;
    page->UpdateSelectedPgmButton();
    EnableDlgItem(page, P::IDC_BYPASS, false);
}

void CMainFrame::ShowZoneColumn(const ZoneFlagGroup& group, uint16_t mask, uint8_t partitioned, uint8_t partition)
{
    CPageOnline* page = OnlinePage();
    if (!page)
        return;
    CListZones* zones = page->m_listZones;
    const int count = m_ctx.g_PanelModel.Zones();
    // In a partitioned report for partition 2 the column's B flag is written, otherwise its A
    // flag.
    const ZoneFlags stateBit = partitioned && partition == 2 ? group.b : group.a;
    for (int zone = 0; zone < count; ++zone) {
        zones->SetZoneFlag(zone, group.p, partitioned != 0);
        // Bit n of the mask is zone n; with a 16-bit mask, zones from 16 up read as clear.
        zones->SetZoneFlag(zone, stateBit, ((mask >> zone) & 1) != 0);
        zones->SetZoneFlag(zone, group.r, true);
    }
}

void CMainFrame::ShowBypassColumn(uint16_t mask, uint8_t partitioned, uint8_t partition)
{
    CPageOnline* page = OnlinePage();
    if (!page)
        return;
    ShowZoneColumn(kZoneFlagGroups[4], mask, partitioned, partition);
    CListZones* zones = page->m_listZones;
    const QString arm = Res(IDS_ARM);
    // A partition counts as disarmed when its arm button offers arm, as ShowSystemStatus captions
    // it.
    const bool aDisarmed = GetWindowText(page->GetDlgItem(P::IDC_ARM_A)) == arm;
    const bool bDisarmed = GetWindowText(page->GetDlgItem(P::IDC_ARM_B)) == arm;
    const int count = m_ctx.g_PanelModel.Zones();

    // The bypass button shows the selected row's action; when that action
    // changes the button follows, so it always does what it says.
    int selected = -1;
    if (const QModelIndexList rows = zones->selectionModel()->selectedRows(); !rows.isEmpty())
        selected = rows.first().row();
    // The selected row's action and enabled flag are taken before the loop rewrites every row, for
    // the comparison at the end.
    int wasEnabled = 0;
    const QString wasAction = zones->GetZoneAction(selected, wasEnabled);

    for (int zone = 0; zone < count; ++zone) {
        bool bypassed = false;
        bool possible;
        // Without partitions, an action is possible only while A is disarmed, and bypassed comes
        // straight from the mask.
        if (!partitioned) {
            possible = aDisarmed;
            bypassed = ((mask >> zone) & 1) != 0;
        } else {
            possible = PartitionedAction(zones->GetZoneName(zone).left(4), aDisarmed, bDisarmed,
                                         zones->IsZoneBypassedA(zone), zones->IsZoneBypassedB(zone), bypassed);
        }
        // A possible action offers enable for a bypassed zone and bypass otherwise, with the
        // enabled flag 1; an impossible one gets the generic text with 0.
        if (possible)
            zones->SetZoneAction(zone, Res(bypassed ? IDS_ENABLE_ZONE : IDS_BYPASS_ZONE), 1);
        else
            zones->SetZoneAction(zone, Res(IDS_BYPASS_OR_ENABLE), 0);
    }

    // The page is told only when the selected row's text or enabled flag actually changed.
    if (selected >= 0) {
        int enabled = 0;
        const QString action = zones->GetZoneAction(selected, enabled);
        if (action != wasAction || enabled != wasEnabled)
            page->OnZoneItemChanged(selected);
    }
}

void CMainFrame::ShowPgmList(const std::vector<uint8_t>& block)
{
    CPageOnline* page = OnlinePage();
    if (!page)
        return;
    // Byte 0 is the PGM count, byte 1 the on states with bit 7 for PGM 0, and byte 2 + i the type
    // code of PGM i. States 0xA0 turn PGMs 0 and 2 on.
    const int n = block[0];
    const uint8_t states = block[1];
    page->SetPgmCount(n);
    const PanelModelData model = m_ctx.g_PanelModel.Snapshot();
    const std::vector<std::string> typeNames = PgmTypeComboStrings(model);
    // Bounded by both the reported count and the model's PGM count.
    for (int pgm = 0; pgm < n && pgm < model.m_nPgms; ++pgm) {
        const bool on = (states >> (7 - pgm)) & 1;
        const uint8_t code = block[2 + static_cast<size_t>(pgm)];
        const int index = DecodePgmType(code, typeNames);
        // An unknown code shows as "!!! " and its two hex digits, followed by the invalid-PGM
        // text.
        const QString name = index >= 0 ? QString::fromStdString(typeNames[static_cast<size_t>(index)])
                                        : QString::asprintf("!!! %02X", code) + Res(IDS_INVALID_PGM);
        page->SetPgmRowText(pgm, QStringLiteral(" ") + name + QStringLiteral(" = ") + Res(on ? IDS_ON : IDS_OFF));
        page->SetPgmItemData(pgm, PgmCaption(code, on));
    }
    // Controls are enabled only once every row carries its command id, then the selected PGM's
    // button is updated from them.
    page->m_bControlsEnabled = 1;
    page->UpdateSelectedPgmButton();
    page->ShowStatusStrings();
}

void CMainFrame::ShowZone(uint8_t zone, uint8_t type, uint8_t partitioned)
{
    CPageOnline* page = OnlinePage();
    if (!page)
        return;
    QString mark;
    if (partitioned) {
        // The top two type bits give the partitions: 0x00 none, 0x40 B, 0x80 A, 0xC0 both. The
        // leading " " added below makes the four characters PartitionedAction compares.
        switch (type & 0xC0) {
        case 0x00: mark = QStringLiteral("___  "); break;
        case 0x40: mark = QStringLiteral("__B  "); break;
        case 0x80: mark = QStringLiteral("A__  "); break;
        default: mark = QStringLiteral("A&B  "); break;
        }
    }
    // The low five bits are the zone type; a type with no name id shows as "!!! " and its decimal
    // value.
    const int nameId = m_ctx.g_PanelModel.GetZoneTypeName(type & 0x1F);
    const QString name =
        nameId >= 0 ? Res(static_cast<uint32_t>(nameId)) : QString::asprintf("!!! %02d", type & 0x1F);
    page->m_listZones->SetZoneName(zone, QStringLiteral(" ") + mark + name);
}

void CMainFrame::ShowModel()
{
    // The question below runs its own event loop: a report that comes while
    // it is open is taken once this one is done, never inside it.
    if (m_modelReportRunning) {
        // A report that arrives while one is being handled is only flagged; the loop below repeats
        // until no report came during the last pass.
        m_modelReportWaiting = true;
        return;
    }
    m_modelReportRunning = true;
    do {
        m_modelReportWaiting = false;
        FollowPanelModel();
    } while (m_modelReportWaiting);
    m_modelReportRunning = false;
}

void CMainFrame::FollowPanelModel()
{
    CPageOnline* page = OnlinePage();
    if (!page) {
        // With no page the model is still acknowledged, so nothing waiting for it is held back.
        m_document.m_data.AcknowledgeModel();
        return;
    }
    // The session of a panel whose model was refused is ending: its
    // further reports ask nothing.
    if (m_keptModel)
        return;
    m_offlineSinceModelReport = false;
    const PanelModelData model = m_ctx.g_PanelModel.Snapshot();
    page->m_strModel = QString::fromStdString(PanelModel::GetModelName(model.m_code));
    ShowDlgItem(page, P::IDC_LABEL_MODEL, true);
    page->ShowStatusStrings();

    const PanelModelData pagesModel = m_pagesModel;
    // It counts as a change only once pages have been built for some model (a non-zero code) and
    // the panel reports a different one.
    const bool changed = pagesModel.m_code != 0 && pagesModel.m_code != model.m_code;
    // Unsaved work is offered for saving first: its own model, from the
    // pages still built for it. Cancel, or a save that does not complete,
    // keeps the document and ends the session.
    if (changed)
        if (CUploadApp* app = GetApp(); app && app->MainFrame() == this && !app->SaveModified(&pagesModel)) {
            KeepDocumentModel();
            return;
        }
    // Called whether or not the model changed.
    CheckModelChange();
    if (!changed) {
        m_document.m_data.AcknowledgeModel();
        return;
    }
    // Reset first, then the pages rebuilt from the reset image, then the acknowledgement, so a
    // transfer waiting for it sees the new layout.
    m_document.ResetToPanelModel();
    ImageToPages(GetSheet(), &m_document, m_pFormView);
    // The reset is done: a transfer waiting for it may start now.
    m_document.m_data.AcknowledgeModel();
    AppMessageBox(this, IDS_OTHER_PANEL, QMessageBox::Information);
}

void CMainFrame::KeepDocumentModel()
{
    // Nothing the session was given runs with pages laid out for another model.
    m_document.m_data.RefuseModel();
    m_keptModel = true;
    // The session ends with its login or at its next status (whichever
    // comes); the module is logged out once it has ended.
    m_ctx.kestrin.g_QuietDisconnect = 1;
    m_ctx.g_StopRequested = 1;
    // When the session is already offline since the report, or its worker is not running, it ends
    // now; otherwise ShowOffline ends it later.
    if (m_offlineSinceModelReport || !m_document.m_data.m_workerRunning.load())
        EndKeptModelSession();
    AppMessageBox(this, IDS_OTHER_PANEL_KEPT, QMessageBox::Warning);
}

void CMainFrame::EndKeptModelSession()
{
    // std::exchange clears the flag, so the body runs once per refused model, and ShowOffline's
    // later call does nothing.
    if (!std::exchange(m_keptModel, false))
        return;
    {
        // The session read the panel's model until it ended.
        std::lock_guard<std::mutex> lock(m_document.m_data.m_imageLock);
        // The reported model is set back to the one the pages were built for, under the same lock
        // that guards the image.
        m_ctx.g_PanelModel.SetReportedModel(m_pagesModel.m_code, m_pagesModel.m_nUsers, m_pagesModel.m_nZones,
                                            m_pagesModel.m_nPgms);
    }
    // The module is disconnected only while its link is up.
    if (CSheetMain* sheet = GetSheet(); sheet && m_ctx.kestrin.g_KestrinLinkUp.load())
        sheet->m_pageKestrin->Disconnect();
}

} // namespace corvane
