// Each control of the installer page, its reporting dialog and the master
// page against the image bits it owns, in both directions: a value set
// through the window changes exactly those bits when the pages are stored,
// and those bits set in the image show as that value once the pages are
// loaded. The addresses are written out here from each layout's memory map
// and the page-4 records, never taken from the program's own tables, so a
// field bound to the wrong byte or bit the same way both ways is caught.
#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QtTest>

#include "ProgramRig.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

enum class On { Installer, Report, Master };

// A control and a value, in the notation of `Shown`: a check (or check
// cell) "x" ticked, "" clear; a combo the start of its item's text; an edit
// or a text cell its text.
struct Control {
    On on;
    int id;
    int row = -1; // a grid cell of list `id`
    int column = -1;
    QString value;
};

// The bits of `mask` of one image byte hold `bits`.
struct ImageBits {
    uint16_t address;
    uint8_t mask;
    uint8_t bits;
};

struct Row {
    const char* name;
    uint8_t model;
    Control control;
    std::vector<ImageBits> image;
    std::vector<Control> before = {}; // set and stored first
};

const char* const kTicked = "x";
const char* const kClear = "";

Control Check(On on, int id, bool ticked) { return {on, id, -1, -1, ticked ? kTicked : kClear}; }
Control Pick(On on, int id, const char* item) { return {on, id, -1, -1, item}; }
Control Text(On on, int id, const char* text) { return {on, id, -1, -1, text}; }
Control CellCheck(On on, int list, int row, int column, bool ticked)
{
    return {on, list, row, column, ticked ? kTicked : kClear};
}
Control CellText(On on, int list, int row, int column, const char* text) { return {on, list, row, column, text}; }

std::vector<ImageBits> Bit(uint16_t address, int bit, bool set)
{
    return {{address, uint8_t(1u << bit), uint8_t(set ? 1u << bit : 0u)}};
}
std::vector<ImageBits> Bits(uint16_t address, uint8_t mask, uint8_t bits) { return {{address, mask, bits}}; }
std::vector<ImageBits> Bytes(uint16_t address, std::initializer_list<uint8_t> bytes)
{
    std::vector<ImageBits> out;
    for (uint8_t b : bytes)
        out.push_back({address++, 0xFF, b});
    return out;
}

constexpr int kCid = CReportDlg::kColumnCid;
constexpr int k4x2 = CReportDlg::kColumn4x2;
constexpr int kUsers = IDC_USERS;
constexpr int kZones = IDC_ZONES;
constexpr int kMUsers = IDC_MASTER_USERS;
constexpr int kKeypads = IDC_KEYPADS;
constexpr int kPgms = IDC_PGMS;

const Control kPartitioned = Check(On::Installer, IDC_PARTITIONED, true);
const Control kSplit = Pick(On::Report, IDC_SPLIT_MODE, "dividido");
const Control k4x2Mode = Pick(On::Report, IDC_CODE_MODE, "4x2");

// Addresses of model 36 (the 16-zone layout) unless a row names another
// model. Page 0 from 0x001: entry 67, the zone records 0-15 (4 bytes from
// 0x002), entries 16-29 (0x042), 184 (0x050), 192, 189-191, 182, 183, 187,
// 188, 185, 186, 180, 181, 30-33 (0x05D), 147 (0x061), 34-53 (0x062).
// Page 1: the report-code pairs from 0x100, then the telephone numbers,
// entries 72-78, 8 bytes each (0x170 / 0x174 / 0x17C in the three layouts).
// Page 3: the zone names, 16 bytes each. Page 4: accounts 0x402 and 0x404,
// Panel ID 0x406, PC ID 0x408, installer code 0x40A, the installer page's
// first user 0x410, then the user records of 6 bytes from 0x416.
const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        // Bit options of the installer page.
        {"entry 35 bit 7 callback required", 36, Check(On::Installer, 2111, true), Bit(0x063, 7, true)},
        {"entry 35 bit 5 events at 90%", 36, Check(On::Installer, 2114, false), Bit(0x063, 5, false)},
        {"entry 35 bit 4 rounds OK report", 36, Check(On::Installer, 2085, true), Bit(0x063, 4, true)},
        {"entry 35 bit 0 no card PGM report", 36, Check(On::Installer, 2074, true), Bit(0x063, 0, true)},
        {"entry 35 bit 4, layout A", 33, Check(On::Installer, 2085, true), Bit(0x063, 4, true)},
        {"entry 28 bit 5 partitioned", 36, kPartitioned, Bit(0x04E, 5, true)},
        {"entry 28 bit 6 test unit", 36, Pick(On::Installer, 2017, "min"), Bit(0x04E, 6, true)},
        {"entry 29 bit 7 remote ding", 36, Check(On::Installer, 2075, true), Bit(0x04F, 7, true)},
        {"entry 29 bit 1 siren buzzer", 36, Check(On::Installer, 2081, true), Bit(0x04F, 1, true)},
        {"entry 30 bit 6 inactivity arming A", 36, Check(On::Installer, 2138, true), Bit(0x05D, 6, true)},
        {"entry 30 bit 5 exit beep A", 36, Check(On::Installer, 2142, false), Bit(0x05D, 5, false)},
        {"entry 31 bit 4 stay if not left B", 36, Check(On::Installer, 2171, true), Bit(0x05E, 4, true), {kPartitioned}},
        {"entry 32 bit 7 pulse dialing", 36, Pick(On::Installer, 2030, "Pulso"), Bit(0x05F, 7, true)},
        {"entry 32 bits 5-4 line monitoring", 36, Pick(On::Installer, 2033, "Alarme sil"), Bits(0x05F, 0x30, 0x20)},
        {"entry 32 bit 2 pulse ratio", 36, Pick(On::Installer, 2037, "1:2"), Bit(0x05F, 2, true)},
        {"entry 182 bit 7 keypad medical A", 36, Check(On::Installer, 2146, false), Bit(0x055, 7, false)},
        {"entry 182 bit 2 panic siren A", 36, Check(On::Installer, 2151, true), Bit(0x055, 2, true)},
        {"entry 183 bit 6 keypad service B", 36, Check(On::Installer, 2179, false), Bit(0x056, 6, false), {kPartitioned}},
        {"entry 187 bit 2 forced zones A", 36, Check(On::Installer, 2133, true), Bit(0x057, 2, true)},
        {"entry 188 bit 7 quick arming B", 36, Check(On::Installer, 2160, false), Bit(0x058, 7, false), {kPartitioned}},
        {"entry 192 bit 7 RF tamper", 36, Check(On::Installer, 2071, true), Bit(0x051, 7, true)},
        {"entry 192 bit 5 zone expander tamper", 36, Check(On::Installer, 2082, true), Bit(0x051, 5, true)},
        {"entry 29 bit 0 LCD language", 36, Pick(On::Installer, IDC_LCD_LANGUAGE, "Idioma 2"), Bit(0x04F, 0, true)},
        // One bit per keypad or PGM, the first in bit 7.
        {"entry 189 keypad 3 tamper", 36, CellCheck(On::Installer, kKeypads, 2, 2, true), Bit(0x052, 5, true)},
        {"entry 190 keypad 1 zone 1", 36, CellCheck(On::Installer, kKeypads, 0, 3, true), Bit(0x053, 7, true)},
        {"entry 191 keypad 8 zone 2", 36, CellCheck(On::Installer, kKeypads, 7, 4, true), Bit(0x054, 0, true)},
        {"entry 181 keypad 2 partition B", 36, CellCheck(On::Installer, kKeypads, 1, 6, false), Bit(0x05C, 6, false),
         {kPartitioned}},
        {"entry 186 PGM 2 partition B", 36, CellCheck(On::Installer, kPgms, 1, 8, true), Bit(0x05A, 6, true),
         {kPartitioned}},
        {"entry 48 PGM 3 pulse", 36, CellText(On::Installer, kPgms, 2, 5, "25"), Bytes(0x070, {25})},
        {"entry 34 bit 7 alarms dial", 36, Check(On::Installer, 2120, true), Bit(0x062, 7, true)},
        {"entry 36 format 1", 36, Pick(On::Report, IDC_FORMAT1, "24/"), Bytes(0x064, {0x24})},
        {"entry 37 format 2", 36, Pick(On::Report, IDC_FORMAT2, "07/"), Bytes(0x065, {0x07}), {kSplit}},

        // Bit options of the master page.
        {"entry 34 bit 6 master AC loss dials", 36, Check(On::Master, 2235, true), Bit(0x062, 6, true)},
        {"entry 34 bit 5 master answers calls", 36, Check(On::Master, 2230, true), Bit(0x062, 5, true)},
        {"entry 34 bit 2 master low battery", 36, Check(On::Master, 2237, true), Bit(0x062, 2, true)},

        // Bit options of the reporting dialog: entry 33, then entry 147.
        {"entry 33 bit 7 dialer", 36, Check(On::Report, IDC_DIALER_ENABLED, false), Bit(0x060, 7, false)},
        {"entry 33 bit 6 split mode", 36, kSplit, Bit(0x060, 6, false)},
        {"entry 33 bit 4 4x2 users as F", 36, Check(On::Report, IDC_4X2_USERS_AS_F, true), Bit(0x060, 4, true)},
        {"entry 33 bit 3 test only armed", 36, Check(On::Report, IDC_TEST_ONLY_ARMED, true), Bit(0x060, 3, true)},
        {"entry 33 bit 2 restore mode", 36, Pick(On::Report, IDC_RESTORE_MODE, "quando termina"), Bit(0x060, 2, false)},
        {"entry 33 bit 1 first alarm only", 36, Check(On::Report, IDC_FIRST_ALARM_ONLY, false), Bit(0x060, 1, false),
         {Pick(On::Report, IDC_RESTORE_MODE, "quando termina")}},
        {"entry 33 bit 0 disarm report", 36, Pick(On::Report, IDC_DISARM_REPORT, "somente"), Bit(0x060, 0, true)},
        {"entry 147 bit 7 station 1 group 1", 36, Check(On::Report, 2326, false), Bit(0x061, 7, false)},
        {"entry 147 bit 5 station 1 group 3", 36, Check(On::Report, 2328, false), Bit(0x061, 5, false)},
        {"entry 147 bit 4 station 1 group 4", 36, Check(On::Report, 2329, false), Bit(0x061, 4, false)},
        {"entry 147 bit 3 station 2 group 1", 36, Check(On::Report, 2332, false), Bit(0x061, 3, false), {kSplit}},
        {"entry 147 bit 0 station 2 group 4", 36, Check(On::Report, 2335, false), Bit(0x061, 0, false), {kSplit}},
        {"entry 147 bit 3, layout B", 34, Check(On::Report, 2332, false), Bit(0x061, 3, false), {kSplit}},

        // Nibble codes.
        {"entry 25 high nibble ding time", 36, Text(On::Installer, 2013, "3"), Bits(0x04B, 0xF0, 0x30)},
        {"entry 25 low nibble ding pause", 36, Text(On::Installer, 2014, "A"), Bits(0x04B, 0x0F, 0x0A)},
        {"entry 26 swinger count", 36, Text(On::Installer, 2004, "7"), Bytes(0x04C, {0x07})},
        {"entry 67 duress digit", 36, Text(On::Master, IDC_AMBUSH_DIGIT, "7"), Bits(0x001, 0xF0, 0x70)},
        {"pair 0 4x2, one digit", 36, CellText(On::Report, IDC_CODES, 0, k4x2, "5"), Bytes(0x101, {0x50}), {k4x2Mode}},
        {"pair 1 4x2", 36, CellText(On::Report, IDC_CODES, 1, k4x2, "3A"), Bytes(0x103, {0x3A}), {k4x2Mode}},
        {"pair 2 Contact ID", 36, CellText(On::Report, IDC_CODES, 2, kCid, "5C"), Bytes(0x104, {0x5C})},
        {"entry 193 4x2, one digit", 36, CellText(On::Report, IDC_CODES, 38, k4x2, "9"), Bytes(0x14D, {0x90}), {k4x2Mode}},
        {"entry 135 4x2", 36, CellText(On::Report, IDC_CODES, 56, k4x2, "45"), Bytes(0x171, {0x45}), {k4x2Mode}},
        {"entry 139 4x2, one digit", 36, CellText(On::Report, IDC_CODES, 60, k4x2, "8"), Bytes(0x179, {0x80}), {k4x2Mode}},
        {"entry 193 4x2, layout A", 33, CellText(On::Report, IDC_CODES, 32, k4x2, "9"), Bytes(0x141, {0x90}), {k4x2Mode}},
        {"entry 104 Contact ID, layout B", 34, CellText(On::Report, IDC_CODES, 23, kCid, "4B"), Bytes(0x12E, {0x4B})},
        {"entry 110 4x2, layout B", 34, CellText(On::Report, IDC_CODES, 25, k4x2, "7"), Bytes(0x133, {0x70}), {k4x2Mode}},

        // Telephone numbers: entries 72 to 78.
        {"entry 72 station 1", 36, Text(On::Report, IDC_PHONE1, "0123456789D"),
         Bytes(0x17C, {0x01, 0x23, 0x45, 0x67, 0x89, 0xDF, 0xFF, 0xFF})},
        {"entry 73 station 2", 36, Text(On::Report, IDC_PHONE2, "55D1"), Bytes(0x184, {0x55, 0xD1, 0xFF})},
        {"entry 77 follow-me 1", 36, Text(On::Master, 2202, "1111"), Bytes(0x1A4, {0x11, 0x11, 0xFF})},
        {"entry 76 follow-me 2", 36, Text(On::Master, 2203, "2222"), Bytes(0x19C, {0x22, 0x22, 0xFF})},
        {"entry 75 follow-me 3", 36, Text(On::Master, 2204, "3333"), Bytes(0x194, {0x33, 0x33, 0xFF})},
        {"entry 74 follow-me 4", 36, Text(On::Master, 2205, "4444"), Bytes(0x18C, {0x44, 0x44, 0xFF})},
        {"entry 78 callback", 36, Text(On::Installer, IDC_CALLBACK_PHONE, "987"), Bytes(0x1AC, {0x98, 0x7F, 0xFF})},
        {"entry 77 follow-me 1, layout A", 33, Text(On::Master, 2202, "1212"), Bytes(0x198, {0x12, 0x12, 0xFF})},
        {"entry 74 follow-me 4, layout A", 33, Text(On::Master, 2205, "4545"), Bytes(0x180, {0x45, 0x45, 0xFF})},
        {"entry 77 follow-me 1, layout B", 34, Text(On::Master, 2202, "6D"), Bytes(0x19C, {0x6D, 0xFF})},
        {"entry 74 follow-me 4, layout B", 34, Text(On::Master, 2205, "7D"), Bytes(0x184, {0x7D, 0xFF})},

        // Page 4: identification, installer code, user codes.
        {"account 1", 36, Text(On::Report, IDC_ACCOUNT1, "12AB"), Bytes(0x402, {0x12, 0xAB})},
        {"account 2", 36, Text(On::Report, IDC_ACCOUNT2, "34CD"), Bytes(0x404, {0x34, 0xCD})},
        {"Panel ID", 36, Text(On::Installer, IDC_PANEL_ID, "1A2B"), Bytes(0x406, {0x1A, 0x2B})},
        {"PC ID", 36, Text(On::Installer, IDC_PC_ID, "C0DE"), Bytes(0x408, {0xC0, 0xDE})},
        {"installer code", 36, Text(On::Installer, IDC_INSTALLER_CODE, "4321"), Bytes(0x40A, {0x43, 0x21, 0x00})},
        {"maintenance user code", 36, CellText(On::Installer, kUsers, 0, 2, "5678"), Bytes(0x410, {0x56, 0x78, 0x00})},
        {"user 4 code", 36, CellText(On::Master, kMUsers, 3, CPageMaster::kColumnCode, "2468"),
         Bytes(0x428, {0x24, 0x68, 0x00})},

        // Users' rights: byte 3 A to H from bit 7, byte 4 PGM 1 to 8 from
        // bit 7, byte 5 I, J, K from bit 7. Installer list: A in column 3,
        // P1 in column 14; master list: A in column 4, P1 in column 15.
        {"maintenance H", 36, CellCheck(On::Installer, kUsers, 0, 10, true), Bit(0x413, 0, true)},
        {"maintenance G", 36, CellCheck(On::Installer, kUsers, 0, 9, true), Bit(0x413, 1, true), {kPartitioned}},
        {"maintenance I", 36, CellCheck(On::Installer, kUsers, 0, 11, true), Bit(0x415, 7, true)},
        {"maintenance K", 36, CellCheck(On::Installer, kUsers, 0, 13, true), Bit(0x415, 5, true)},
        {"maintenance P2", 36, CellCheck(On::Installer, kUsers, 0, 15, true), Bit(0x414, 6, true)},
        {"master B", 36, CellCheck(On::Installer, kUsers, 1, 4, false), Bit(0x419, 6, false)},
        {"master J", 36, CellCheck(On::Installer, kUsers, 1, 12, false), Bit(0x41B, 6, false)},
        {"master P8", 36, CellCheck(On::Installer, kUsers, 1, 21, false), Bit(0x41A, 0, false)},
        {"user 2 K", 36, CellCheck(On::Master, kMUsers, 1, 14, true), Bit(0x421, 5, true)},
        {"user 3 A", 36, CellCheck(On::Master, kMUsers, 2, 4, false), Bit(0x425, 7, false)},
        {"user 4 C", 36, CellCheck(On::Master, kMUsers, 3, 6, true), Bit(0x42B, 5, true)},
        {"user 4 E", 36, CellCheck(On::Master, kMUsers, 3, 8, true), Bit(0x42B, 3, true)},
        {"user 4 H", 36, CellCheck(On::Master, kMUsers, 3, 11, true), Bit(0x42B, 0, true)},
        {"user 4 P1", 36, CellCheck(On::Master, kMUsers, 3, 15, true), Bit(0x42C, 7, true)},
        {"user 4 P6", 36, CellCheck(On::Master, kMUsers, 3, 20, true), Bit(0x42C, 2, true)},
        {"user 8 G", 36, CellCheck(On::Master, kMUsers, 7, 10, true), Bit(0x443, 1, true)},
        {"user 45 J", 36, CellCheck(On::Master, kMUsers, 44, 13, true), Bit(0x523, 6, true)},
        {"user 4 P6, layout A", 33, CellCheck(On::Master, kMUsers, 3, 20, true), Bit(0x42C, 2, true)},

        // Zone options: byte 1 A to H from bit 7, byte 2 I to O from bit 7
        // and option P in bit 0, byte 3 partition A, partition B, wireless
        // from bit 7. Columns from A (4) on; the partition columns follow P
        // (only models above 33 have it), then S.
        {"zone 3 A", 36, CellCheck(On::Installer, kZones, 2, 4, false), Bit(0x00B, 7, false)},
        {"zone 3 D", 36, CellCheck(On::Installer, kZones, 2, 7, true), Bit(0x00B, 4, true)},
        {"zone 3 J", 36, CellCheck(On::Installer, kZones, 2, 13, true), Bit(0x00C, 6, true)},
        {"zone 3 M", 36, CellCheck(On::Installer, kZones, 2, 16, false), Bit(0x00C, 3, false)},
        {"zone 3 P", 36, CellCheck(On::Installer, kZones, 2, 19, true), Bit(0x00C, 0, true)},
        {"zone 3 R", 36, CellCheck(On::Installer, kZones, 2, 21, true), Bit(0x00D, 6, true), {kPartitioned}},
        {"zone 3 S", 36, CellCheck(On::Installer, kZones, 2, 22, true), Bit(0x00D, 5, true)},
        {"zone 6 H", 36, CellCheck(On::Installer, kZones, 5, 11, true), Bit(0x017, 0, true)},
        {"zone 4 Q, layout A", 33, CellCheck(On::Installer, kZones, 3, 20, true), Bit(0x011, 6, true), {kPartitioned}},
        {"zone 5 P, layout B", 34, CellCheck(On::Installer, kZones, 4, 19, true), Bit(0x014, 0, true)},
        {"zone 5 R, layout B", 34, CellCheck(On::Installer, kZones, 4, 21, true), Bit(0x015, 6, true), {kPartitioned}},
        {"zone 3 name", 36, CellText(On::Installer, kZones, 2, 3, "Sala"), Bytes(0x320, {'S', 'a', 'l', 'a', 0x0D})},
    };
    return rows;
}

int PageOf(On on) { return on == On::Master ? int(PAGE_MASTER) : int(PAGE_INSTALLER); }

QWidget* Window(Program& p, On on)
{
    switch (on) {
    case On::Installer: return p.Inst();
    case On::Report: return p.Report();
    case On::Master: return p.Master();
    }
    return nullptr;
}

QWidget* Widget(Program& p, const Control& c)
{
    QWidget* w = GetDlgItem(Window(p, c.on), c.id);
    if (!w)
        qWarning("no control %d", c.id);
    return w;
}

bool IsCheckCell(CListCtrlEx* list, int column)
{
    return list->GetColumnRecord(column).type == CListCtrlEx::COLUMN_CHECK;
}

// What the control shows, in the notation of `Control::value`.
QString Shown(Program& p, const Control& c)
{
    QWidget* w = Widget(p, c);
    if (auto* list = qobject_cast<CListCtrlEx*>(w)) {
        if (IsCheckCell(list, c.column))
            return list->GetCellCheck(c.row, c.column) ? kTicked : kClear;
        return list->GetItemText(c.row, c.column);
    }
    if (auto* check = qobject_cast<QCheckBox*>(w))
        return check->isChecked() ? kTicked : kClear;
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    return QStringLiteral("<no control>");
}

bool ShowsValue(Program& p, const Control& c)
{
    const QString shown = Shown(p, c);
    if (qobject_cast<QComboBox*>(Widget(p, c)))
        return shown.startsWith(c.value);
    return shown == c.value;
}

// Sets the control to its value as the user does.
void SetTo(Program& p, const Control& c)
{
    QWidget* w = Widget(p, c);
    QVERIFY(w);
    QVERIFY2(w->isVisible() && w->isEnabled(), qPrintable(QString("control %1 not available").arg(c.id)));
    if (auto* list = qobject_cast<CListCtrlEx*>(w)) {
        QVERIFY(!list->IsCellDisabled(c.row, c.column));
        if (!IsCheckCell(list, c.column))
            TypeCell(list, c.row, c.column, c.value);
        else if (!ShowsValue(p, c))
            ClickCell(list, c.row, c.column);
    } else if (qobject_cast<QCheckBox*>(w)) {
        if (!ShowsValue(p, c))
            Click(Window(p, c.on), c.id);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        int index = -1;
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i).startsWith(c.value)) {
                QVERIFY2(index < 0, qPrintable("two items start with " + c.value));
                index = i;
            }
        QVERIFY2(index >= 0, qPrintable("no item starts with " + c.value));
        combo->setFocus();
        for (int n = 0; n < combo->count() && combo->currentIndex() < index; ++n)
            QTest::keyClick(combo, Qt::Key_Down);
        for (int n = 0; n < combo->count() && combo->currentIndex() > index; ++n)
            QTest::keyClick(combo, Qt::Key_Up);
    } else {
        Type(Window(p, c.on), c.id, c.value);
    }
    QVERIFY2(ShowsValue(p, c), qPrintable(QString("control %1 shows \"%2\"").arg(c.id).arg(Shown(p, c))));
}

QString Hex(uint8_t b) { return QString::asprintf("%02X", b); }

// The program on the row's model, its page on screen, the row's earlier
// settings stored.
void Prepare(Program& p, const Row& row)
{
    QVERIFY(p.frame);
    p.Show(PageOf(row.control.on));
    for (const Control& c : row.before) {
        SetTo(p, c);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(p.Store());
    // The row measures a change: the image does not hold it yet.
    bool differs = false;
    for (const ImageBits& b : row.image)
        differs |= (p.Data().m_image[b.address] & b.mask) != b.bits;
    QVERIFY2(differs, "the image already holds the row's bits");
}

} // namespace

class BindingAddressesTest : public QObject {
    Q_OBJECT
private slots:
    void eachControlOwnsItsBits_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < Rows().size(); ++i)
            QTest::addRow("%s (model %d)", Rows()[i].name, Rows()[i].model) << int(i);
    }
    void eachControlOwnsItsBits()
    {
        QFETCH(int, index);
        const Row& row = Rows()[size_t(index)];
        Program p(row.model);
        Prepare(p, row);
        if (QTest::currentTestFailed())
            return;
        const MemoryImage before = p.Data().m_image;

        // Set through the window and stored: exactly the row's bits change.
        SetTo(p, row.control);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(p.Store());
        QVERIFY(p.sandbox.messages.isEmpty());
        MemoryImage expected = before;
        for (const ImageBits& b : row.image)
            expected[b.address] = uint8_t((expected[b.address] & ~b.mask) | b.bits);
        const MemoryImage& after = p.Data().m_image;
        QStringList wrong;
        for (size_t a = 0; a < kImageSize; ++a)
            if (after[a] != expected[a])
                wrong << QString::asprintf("0x%03zX: %s, expected %s (was %s)", a, qPrintable(Hex(after[a])),
                                           qPrintable(Hex(expected[a])), qPrintable(Hex(before[a])));
        QVERIFY2(wrong.isEmpty(), qPrintable("stored: " + wrong.join("; ")));

        // Loaded: the image before the change shows the old value; the row's
        // bits show the value. The other bits of each byte take the opposite
        // sense, so a control reading a neighbouring bit shows something else.
        p.Data().m_image = before;
        p.Load();
        QVERIFY2(!ShowsValue(p, row.control), qPrintable("shown from the old image: " + Shown(p, row.control)));
        MemoryImage& image = p.Data().m_image;
        for (const ImageBits& b : row.image) {
            const uint8_t others = b.bits == 0 ? 0xFF : 0x00;
            image[b.address] = uint8_t(b.bits | (others & ~b.mask));
        }
        p.Load();
        QVERIFY2(ShowsValue(p, row.control), qPrintable("shown from the row's bits: " + Shown(p, row.control)));
    }
};

QTEST_MAIN(BindingAddressesTest)
#include "binding_addresses_test.moc"
