/*
 * Maps the panel's memory image to the values of the programming pages and back. A static table
 * pairs each map entry, or a fixed address, with a codec, the page members it feeds and the
 * control that reports its errors; RowByKey finds a row by its key. ImageToPages decodes every row
 * listed in DecodeOrder while holding the image lock. PagesToImage encodes the rows in EncodeOrder
 * into copies of the page values, image and user names, and commits them only when no row returned
 * an error. Model conditions and clamped counts are taken once per pass in a ModelView.
 */
#include "document/FieldBinding.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "document/PageStrings.h"
#include "link/session/CUploadData.h"
#include "platform/StringTable.h"

namespace corvane {

// Loads the item strings of the model's zone type table, skipping rows whose first column is
// negative, so a string's index can differ from its row. A null table gives an empty list.
std::vector<std::string> ZoneTypeComboStrings(const PanelModelData& model)
{
    std::vector<std::string> strings;
    int count = 0;
    const ZoneTypeRow* rows = model.GetZoneTypeTable(count);
    for (int i = 0; rows && i < count; ++i)
        if (rows[i][0] >= 0)
            strings.push_back(LoadResString(static_cast<uint32_t>(rows[i][0])));
    return strings;
}

// Same as ZoneTypeComboStrings, for the PGM type IDs.
std::vector<std::string> PgmTypeComboStrings(const PanelModelData& model)
{
    std::vector<std::string> strings;
    int count = 0;
    const int* ids = model.GetPgmTypeTable(count);
    for (int i = 0; ids && i < count; ++i)
        if (ids[i] >= 0)
            strings.push_back(LoadResString(static_cast<uint32_t>(ids[i])));
    return strings;
}

namespace {

// Accessors of page members, as plain function pointers for the table.
#define INST(m) +[](PageValues& v) -> auto& { return v.inst.m; }
// Each accessor returns a reference, so one accessor serves both the decode, which writes the
// member, and the store, which reads it.
#define REPORT(m) +[](PageValues& v) -> auto& { return v.report.m; }
#define MASTER(m) +[](PageValues& v) -> auto& { return v.master.m; }

using MC = ModelCondition;

// Every row starts with lastEntry equal to entry, which Range widens. Control 0 means the row
// names no control.
FieldBinding Row(int entry, FieldCodec codec, int control = 0)
{
    FieldBinding b;
    b.entry = entry;
    b.lastEntry = entry;
    b.codec = codec;
    b.control = control;
    return b;
}

FieldBinding Range(int first, int last, FieldCodec codec, int control)
{
    FieldBinding b = Row(first, codec, control);
    b.lastEntry = last;
    return b;
}

// Fixed-address rows have entry -1 and are reached through their page4 address instead.
FieldBinding Page4(uint16_t address, FieldCodec codec, int control)
{
    FieldBinding b = Row(-1, codec, control);
    b.page4 = address;
    return b;
}

// width is the zero padding of the decoded text ("%0*d"), so 0 gives no padding. A twin receives
// the same text on decode.
FieldBinding Decimal(int entry, ValueRef<std::string> text, int width, int control,
                     ValueRef<std::string> twin = nullptr)
{
    FieldBinding b = Row(entry, FieldCodec::DecimalText, control);
    b.text = text;
    b.twinText = twin;
    b.width = width;
    return b;
}

// The twin receives the same byte on decode; the store reads only the main number.
FieldBinding Byte(int entry, ValueRef<int> number, int control, ValueRef<int> twin = nullptr)
{
    FieldBinding b = Row(entry, FieldCodec::ByteInt, control);
    b.number = number;
    b.twinNumber = twin;
    return b;
}

// shift is the field's lowest bit in the byte.
BitField Bit(int bit, ValueRef<int> member, MC condition = MC::Always, ValueRef<int> twin = nullptr)
{
    BitField f;
    f.member = member;
    f.shift = static_cast<uint8_t>(bit);
    f.condition = condition;
    f.twin = twin;
    return f;
}

// A two-bit field holding an item index. noItemPattern, when not -1, is the bit pattern decoded as
// -1 (no item) and written back for -1.
BitField Index2(int lowBit, ValueRef<int> member, int control, MC condition = MC::Always,
                int noItemPattern = -1)
{
    BitField f = Bit(lowBit, member, condition);
    f.width = 2;
    f.control = control;
    f.noItemPattern = noItemPattern;
    return f;
}

FieldBinding Bits(int entry, std::vector<BitField> bits)
{
    FieldBinding b = Row(entry, FieldCodec::BitFields);
    b.bits = std::move(bits);
    return b;
}

// inst is the page text and master its twin. check is the member read when the time check depends
// on a checkbox. twinControl is the control used for errors while the master page is active.
FieldBinding Time(int entry, ValueRef<std::string> inst, ValueRef<std::string> master,
                  TimeCheck check, ValueRef<int> checkMember, bool emptyAllowed, int control,
                  int twinControl)
{
    FieldBinding b = Row(entry, FieldCodec::TimeText, control);
    b.text = inst;
    b.twinText = master;
    b.timeCheck = check;
    b.check = checkMember;
    b.emptyAllowed = emptyAllowed;
    b.twinControl = twinControl;
    return b;
}

// Phones occupy 8 bytes, and maxLength is passed to the store as the length limit.
FieldBinding Phone(int entry, ValueRef<std::string> text, size_t maxLength, int control)
{
    FieldBinding b = Row(entry, FieldCodec::Phone, control);
    b.text = text;
    b.maxLength = maxLength;
    return b;
}

// The control is the PGM or keypad list, matching the kind. Item k uses bit 7-k of the byte.
FieldBinding Items(int entry, ValueRef<std::array<uint8_t, kMaxPgms>> bits, ItemKind kind)
{
    FieldBinding b = Row(entry, FieldCodec::ItemBits, kind == ItemKind::Pgm ? kIdcPgmList : kIdcKeypadList);
    b.itemBits = bits;
    b.itemKind = kind;
    return b;
}

// Entry numbers address the EEPROM map, and the last rows use fixed addresses. Members given a
// MASTER twin receive the same decoded value on both pages.
std::vector<FieldBinding> BuildTable()
{
    std::vector<FieldBinding> t;

    t.push_back(Range(0, 15, FieldCodec::ZoneRecords, kIdcZoneList));
    t.push_back(Decimal(16, INST(m_str2007), 3, 2007));
    t.push_back(Decimal(17, INST(m_str2008), 3, 2008));
    t.push_back(Decimal(18, INST(m_str2022), 3, 2022));
    t.push_back(Decimal(19, INST(m_str2157), 3, 2157));
    t.push_back(Decimal(20, INST(m_str2009), 2, 2009));
    t.push_back(Decimal(21, INST(m_str2010), 2, 2010));
    t.push_back(Decimal(22, INST(m_str2011), 2, 2011));
    t.push_back(Byte(23, INST(m_n2032), 2032));
    t.push_back(Decimal(24, INST(m_str2012), 3, 2012));
    {
        // One byte split into two hex digits: the high nibble goes to m_str2013 and the low to
        // m_str2014, each with its own control.
        FieldBinding b = Row(25, FieldCodec::HexDigitPair, 2013);
        b.text = INST(m_str2013);
        b.lowText = INST(m_str2014);
        b.lowControl = 2014;
        t.push_back(b);
    }
    {
        // maxValue 15 is the limit passed to the store for this one-byte count.
        FieldBinding b = Row(26, FieldCodec::NibbleCount, 2004);
        b.text = INST(m_str2004);
        b.maxValue = 15;
        t.push_back(b);
    }
    t.push_back(Decimal(27, INST(m_str2005), 2, 2005));
    t.push_back(Bits(28, {Bit(7, INST(m_b2065)), Bit(6, INST(m_n2017)),
                          Bit(5, INST(m_bPartitioned), MC::Always, MASTER(m_bPartitioned)),
                          Bit(4, INST(m_n2024)), Bit(3, INST(m_b2067)), Bit(2, INST(m_b2068)),
                          Bit(1, INST(m_b2069)), Bit(0, INST(m_b2070))}));
    t.push_back(Bits(29, {Bit(7, INST(m_b2075)), Bit(6, INST(m_b2076)), Bit(5, INST(m_b2077)),
                          Bit(4, INST(m_b2078)), Bit(3, INST(m_b2079)), Bit(2, INST(m_b2080)),
                          Bit(1, INST(m_b2081)), Bit(0, INST(m_n2006), MC::NotVerkast)}));
    t.push_back(Bits(30, {Bit(7, INST(m_b2134), MC::Always, MASTER(m_bTimedArmA)),
                          Bit(6, INST(m_b2138)), Bit(5, INST(m_b2142)), Bit(4, INST(m_b2139)),
                          Bit(3, INST(m_b2140)), Bit(2, INST(m_b2141)),
                          Bit(1, INST(m_b2143)), // set: no beeps when arming stay
                          Bit(0, INST(m_b2137), MC::Always, MASTER(m_bTimedDisarmA))}));
    t.push_back(Bits(31, {Bit(7, INST(m_b2166), MC::Always, MASTER(m_bTimedArmB)),
                          Bit(6, INST(m_b2170)), Bit(5, INST(m_b2174)), Bit(4, INST(m_b2171)),
                          Bit(3, INST(m_b2172)), Bit(2, INST(m_b2173)), Bit(1, INST(m_b2175)),
                          Bit(0, INST(m_b2169), MC::Always, MASTER(m_bTimedDisarmB))}));
    // Dialing prefix: the bits hold the item index ("Nenhum", "*", "#");
    // the fourth pattern has no item and is kept as it is.
    t.push_back(Bits(32, {Bit(7, INST(m_n2030)), Bit(6, INST(m_n2031)),
                          Index2(4, INST(m_n2033), 2033), Bit(3, INST(m_n2034)),
                          Bit(2, INST(m_n2037)), Index2(0, INST(m_n2035), 2035, MC::CodeAbove33, 3)}));
    t.push_back(Bits(33, {Bit(7, REPORT(m_bDialerEnabled)), Bit(6, REPORT(m_nSplitMode)),
                          Bit(5, REPORT(m_bReportStayBypass)), Bit(4, REPORT(m_b4x2UsersAsF)),
                          Bit(3, REPORT(m_bTestOnlyArmed)), Bit(2, REPORT(m_nRestoreMode)),
                          Bit(1, REPORT(m_bFirstAlarmOnly)), Bit(0, REPORT(m_nDisarmReport))}));
    t.push_back(Bits(34, {Bit(7, INST(m_b2120), MC::Always, MASTER(m_b2234)),
                          Bit(6, INST(m_b2121), MC::Always, MASTER(m_b2235)),
                          Bit(5, INST(m_b2116), MC::Always, MASTER(m_b2230)),
                          Bit(4, INST(m_b2122), MC::Always, MASTER(m_b2236)),
                          Bit(3, INST(m_b2118), MC::NotVerkast, MASTER(m_b2232)),
                          Bit(2, INST(m_b2123), MC::NotVerkast, MASTER(m_b2237)),
                          Bit(1, INST(m_b2124), MC::CodeAbove33NotVerkast, MASTER(m_b2238)),
                          Bit(0, INST(m_b2119), MC::Always, MASTER(m_b2233))}));
    t.push_back(Bits(35, {Bit(7, INST(m_b2111)), Bit(6, INST(m_b2112)), Bit(5, INST(m_b2114)),
                          Bit(4, INST(m_b2085)), Bit(3, INST(m_b2083)), Bit(2, INST(m_b2084)),
                          Bit(1, INST(m_b2073)), Bit(0, INST(m_b2074))}));
    {
        // The binding is reused for entry 37 after being pushed, which is possible because
        // push_back copies it.
        FieldBinding b = Row(36, FieldCodec::ComboHex, kIdcFormat1);
        b.number = REPORT(m_nFormat1);
        b.items = REPORT(m_format1Items);
        t.push_back(b);
        b = Row(37, FieldCodec::ComboHex, kIdcFormat2);
        b.number = REPORT(m_nFormat2);
        b.items = REPORT(m_format2Items);
        t.push_back(b);
    }
    // Entries 38 to 45 hold the PGM types and 46 to 53 the pulses, one of each per PGM, handled
    // together by one row.
    t.push_back(Range(38, 53, FieldCodec::PgmOutputs, kIdcPgmList));
    // Each time row covers two entries (54 and 55, and so on). The master member is its twin, and
    // 2212 is the control used while the master page is active.
    t.push_back(Time(54, INST(m_str2020), MASTER(m_str2212), TimeCheck::WhenChecked, INST(m_b2134),
                     false, 2020, 2212));
    t.push_back(Time(56, INST(m_str2026), MASTER(m_str2208), TimeCheck::Always, nullptr, true, 2026,
                     2208));
    t.push_back(Time(58, INST(m_str2027), MASTER(m_str2209), TimeCheck::Always, nullptr, true, 2027,
                     2209));
    t.push_back(Time(60, INST(m_str2023), MASTER(m_str2214), TimeCheck::Always, nullptr, false, 2023,
                     2214));
    t.push_back(Time(62, INST(m_str2158), MASTER(m_str2258), TimeCheck::WhenPartitioned, nullptr,
                     false, 2158, 2258));
    {
        FieldBinding b = Row(64, FieldCodec::TimePicker, 2015);
        b.time = INST(m_time2015);
        t.push_back(b);
    }
    t.push_back(Byte(66, INST(m_n2016), 2016));
    {
        FieldBinding b = Row(67, FieldCodec::DuressDigit, kIdcAmbushDigit);
        b.text = MASTER(m_strAmbushDigit);
        t.push_back(b);
    }
    t.push_back(Decimal(68, INST(m_str2028), 0, 2028, MASTER(m_str2210)));
    t.push_back(Decimal(69, INST(m_str2029), 0, 2029, MASTER(m_str2211)));
    t.push_back(Byte(70, INST(m_n2039), 2039, MASTER(m_n2207)));
    t.push_back(Byte(71, INST(m_n2038), 2038, MASTER(m_n2206)));
    t.push_back(Phone(72, REPORT(m_strPhone1), 16, kIdcPhone1));
    t.push_back(Phone(73, REPORT(m_strPhone2), 16, kIdcPhone2));
    // The follow-me phones run backwards: entry 74 holds index 3 and entry 77 index 0.
    t.push_back(Phone(74, MASTER(m_strFollowMePhone[3]), 15, 2205));
    t.push_back(Phone(75, MASTER(m_strFollowMePhone[2]), 15, 2204));
    t.push_back(Phone(76, MASTER(m_strFollowMePhone[1]), 15, 2203));
    t.push_back(Phone(77, MASTER(m_strFollowMePhone[0]), 15, 2202));
    t.push_back(Phone(78, INST(m_str2036), 16, 2036));
    t.push_back(Time(141, INST(m_str2155), MASTER(m_str2256), TimeCheck::WhenPartitionedAndChecked,
                     INST(m_b2166), false, 2155, 2256));
    t.push_back(Time(143, INST(m_str2021), MASTER(m_str2213), TimeCheck::WhenChecked, INST(m_b2137),
                     false, 2021, 2213));
    t.push_back(Time(145, INST(m_str2156), MASTER(m_str2257), TimeCheck::WhenPartitionedAndChecked,
                     INST(m_b2169), false, 2156, 2257));
    t.push_back(Bits(147, {Bit(7, REPORT(m_bReportGroup1[0])), Bit(6, REPORT(m_bReportGroup1[1])),
                           Bit(5, REPORT(m_bReportGroup1[2])), Bit(4, REPORT(m_bReportGroup1[3])),
                           Bit(3, REPORT(m_bReportGroup2[0])), Bit(2, REPORT(m_bReportGroup2[1])),
                           Bit(1, REPORT(m_bReportGroup2[2])), Bit(0, REPORT(m_bReportGroup2[3]))}));
    // Four runs of eight entries: on hours from 148, on minutes from 156, off hours from 164 and
    // off minutes from 172.
    t.push_back(Range(148, 179, FieldCodec::PgmTimes, kIdcPgmList));
    t.push_back(Items(180, INST(m_bKeypadPartA), ItemKind::Keypad));
    t.push_back(Items(181, INST(m_bKeypadPartB), ItemKind::Keypad));
    t.push_back(Bits(182, {Bit(7, INST(m_b2146)), Bit(6, INST(m_b2147)), Bit(5, INST(m_b2148)),
                           Bit(4, INST(m_b2149)), Bit(3, INST(m_b2150)), Bit(2, INST(m_b2151))}));
    t.push_back(Bits(183, {Bit(7, INST(m_b2178)), Bit(6, INST(m_b2179)), Bit(5, INST(m_b2180)),
                           Bit(4, INST(m_b2181)), Bit(3, INST(m_b2182)), Bit(2, INST(m_b2183))}));
    {
        // A set bit means minutes (index 0), a clear bit seconds (index 1).
        FieldBinding b = Row(184, FieldCodec::ItemBits, kIdcPgmList);
        // Uses itemIndexes instead of itemBits, so the decode maps a set bit to 0 and a clear bit
        // to 1.
        b.itemIndexes = INST(m_nPgmPulseUnit);
        b.itemKind = ItemKind::Pgm;
        t.push_back(b);
    }
    t.push_back(Items(185, INST(m_bPgmPartA), ItemKind::Pgm));
    t.push_back(Items(186, INST(m_bPgmPartB), ItemKind::Pgm));
    t.push_back(Bits(187, {Bit(7, INST(m_b2128)), Bit(6, INST(m_b2129)), Bit(5, INST(m_b2130)),
                           Bit(4, INST(m_b2131)), Bit(3, INST(m_b2132)), Bit(2, INST(m_b2133))}));
    t.push_back(Bits(188, {Bit(7, INST(m_b2160)), Bit(6, INST(m_b2161)), Bit(5, INST(m_b2162)),
                           Bit(4, INST(m_b2163)), Bit(3, INST(m_b2164)), Bit(2, INST(m_b2165))}));
    t.push_back(Items(189, INST(m_bKeypadHasTamper), ItemKind::Keypad));
    t.push_back(Items(190, INST(m_bKeypadZone1), ItemKind::Keypad));
    t.push_back(Items(191, INST(m_bKeypadZone2), ItemKind::Keypad));
    t.push_back(Bits(192, {Bit(7, INST(m_b2071)), Bit(6, INST(m_b2072)), Bit(5, INST(m_b2082))}));
    // Entries 196 and 197 give the start and end addresses of the report code pairs rather than
    // fields of their own.
    t.push_back(Range(196, 197, FieldCodec::ReportCodes, kIdcCodeList));
    t.push_back(Range(198, 213, FieldCodec::ZoneNames, kIdcZoneList));
    {
        FieldBinding b = Row(214, FieldCodec::WelcomeText, 2018);
        b.text = INST(m_str2018);
        // The welcome text is decoded and stored only for model codes above 33.
        b.condition = MC::CodeAbove33;
        t.push_back(b);
    }

    // Fixed-address rows: the account numbers and the panel and PC IDs are two bytes shown as four
    // hex digits, and the installer code is three bytes.
    FieldBinding account1 = Page4(ee_account1.address, FieldCodec::Hex4, kIdcAccount1);
    account1.text = REPORT(m_strAccount1);
    t.push_back(account1);
    FieldBinding account2 = Page4(ee_account2.address, FieldCodec::Hex4, kIdcAccount2);
    account2.text = REPORT(m_strAccount2);
    t.push_back(account2);
    FieldBinding panelId = Page4(ee_panel_id.address, FieldCodec::Hex4, kIdcPanelId);
    panelId.text = INST(m_strPanelId);
    t.push_back(panelId);
    FieldBinding pcId = Page4(ee_pc_id.address, FieldCodec::Hex4, kIdcPcId);
    pcId.text = INST(m_strPcId);
    t.push_back(pcId);
    FieldBinding installerCode = Page4(ee_installer_code.address, FieldCodec::InstallerCode, kIdcInstallerCode);
    installerCode.text = INST(m_strInstallerCode);
    t.push_back(installerCode);
    // The installer row covers two 6-byte user records, and the master row one record per user.
    t.push_back(Page4(ee_installer_users.address, FieldCodec::InstallerUsers, kIdcInstallerUserList));
    t.push_back(Page4(ee_user_codes.address, FieldCodec::MasterUsers, kIdcMasterUserList));
    return t;
}

#undef INST
#undef REPORT
#undef MASTER

// The index is built on the first call from BindingTable. emplace keeps the first row for a
// repeated key, and an unknown key makes at() throw std::out_of_range.
const FieldBinding& RowByKey(int key)
{
    static const std::map<int, size_t> index = [] {
        std::map<int, size_t> m;
        const auto& t = BindingTable();
        for (size_t i = 0; i < t.size(); ++i)
            m.emplace(t[i].Key(), i);
        return m;
    }();
    return BindingTable()[index.at(key)];
}

// What one pass needs of the model, taken once: code, edition, the counts
// bounded to the page arrays and the type columns' item strings.
struct ModelView {
    // Counts are clamped to the page array sizes, so a model reporting more zones, users, PGMs or
    // keypads than the arrays hold is cut to fit. data is kept by reference, so the model must
    // outlive the view.
    explicit ModelView(const PanelModelData& m)
        : data(m),
          code(m.m_code),
          sixteenZone(m.IsSixteenZoneModel()),
          verkast(m.IsVerkastEdition()),
          zones(std::clamp(m.m_nZones, 0, kMaxZones)),
          users(std::clamp(m.m_nUsers, 0, kMaxUsers)),
          pgms(std::clamp(m.m_nPgms, 0, kMaxPgms)),
          keypads(std::clamp(m.m_nKeypads, 0, kMaxKeypads)),
          zoneTypeStrings(ZoneTypeComboStrings(m)),
          pgmTypeStrings(PgmTypeComboStrings(m))
    {
    }
    bool IsNibbleCodeLocation(uint16_t address) const { return data.IsNibbleCodeLocation(address); }

    const PanelModelData& data;
    uint8_t code;
    bool sixteenZone;
    bool verkast;
    int zones;
    int users;
    int pgms;
    int keypads;
    std::vector<std::string> zoneTypeStrings;
    std::vector<std::string> pgmTypeStrings;
};

// A condition outside the listed ones yields false.
bool Holds(ModelCondition c, const ModelView& m)
{
    switch (c) {
    case MC::Always:
        return true;
    case MC::CodeAbove33:
        return m.code > 33;
    case MC::SixteenZone:
        return m.sixteenZone;
    case MC::NotVerkast:
        return !m.verkast;
    case MC::CodeAbove33NotVerkast:
        return m.code > 33 && !m.verkast;
    }
    return false;
}

// The working data of one pass: the image, a private copy of the map and
// the model, and the page values.
template <typename Byte>
struct BasicPass {
    // Covers the whole image, read-only for the decode. The map member is a copy taken when the
    // pass is built.
    std::span<Byte, kImageSize> image;
    const EepromMap map;
    const ModelView& model;
    PageValues& pages;

    // The field of `length` bytes at `address`, or null when the parameter is
    // absent or would run past the image.
    Byte* At(uint16_t address, size_t length) const
    {
        // 0xFFFF marks an absent entry. For example, with length 2 and an address one below the
        // image size only one byte remains, so the result is null.
        if (address == 0xFFFF || address > image.size() || image.size() - address < length)
            return nullptr;
        return image.data() + address;
    }
    // Looks up the entry's address in the pass's own copy of the map.
    Byte* Entry(int entry, size_t length) const { return At(map[entry].address, length); }

    template <size_t N>
    std::span<Byte, N> Span(Byte* p) const
    {
        return std::span<Byte, N>(p, N);
    }
};
// The store writes the image; the decode only reads it.
using Pass = BasicPass<uint8_t>;
using ReadPass = BasicPass<const uint8_t>;

// Both counts were already clamped in ModelView.
int ItemCount(const ModelView& m, ItemKind kind)
{
    return kind == ItemKind::Pgm ? m.pgms : m.keypads;
}

// ---- user code records ---------------------------------------------------------

// Byte 3: A to H from bit 7; byte 5: I, J, K from bit 7.
constexpr int kByte3Letters[8] = {kLetterA, kLetterB, kLetterC, kLetterD,
                                  kLetterE, kLetterF, kLetterG, kLetterH};
constexpr int kByte5Letters[3] = {kLetterI, kLetterJ, kLetterK};

template <size_t Rows>
void DecodeUserRecord(const uint8_t* rec, bool fourDigits, int row, std::string& code,
                      std::array<std::array<uint8_t, Rows>, kUserLetters>& letters,
                      std::array<uint8_t, kMaxPgms>& pgms)
{
    code = DecodeUserCode(std::span<const uint8_t, 3>(rec, 3), fourDigits);
    for (int i = 0; i < 8; ++i)
        letters[kByte3Letters[i]][row] = (rec[3] >> (7 - i)) & 1;
    for (int i = 0; i < 3; ++i)
        letters[kByte5Letters[i]][row] = (rec[5] >> (7 - i)) & 1;
    for (int p = 0; p < kMaxPgms; ++p)
        pgms[p] = (rec[4] >> (7 - p)) & 1;
}

// The code is encoded first, and an error returns before bytes 3 to 5 are touched. Bytes 3 and 5
// are rebuilt whole, so byte 5's low five bits become 0. Byte 4 changes only in the bits of the
// first pgmCount PGMs.
template <size_t Rows>
EncodeResult EncodeUserRecord(uint8_t* rec, bool fourDigitMode, int control, int row, int pgmCount,
                              const std::string& code,
                              const std::array<std::array<uint8_t, Rows>, kUserLetters>& letters,
                              const std::array<uint8_t, kMaxPgms>& pgms)
{
    if (auto e = EncodeUserCode(code, fourDigitMode, control, std::span<uint8_t, 3>(rec, 3)))
        return e;
    uint8_t b3 = 0;
    for (int i = 0; i < 8; ++i)
        if (letters[kByte3Letters[i]][row])
            b3 = static_cast<uint8_t>(b3 | (0x80 >> i));
    uint8_t b5 = 0;
    for (int i = 0; i < 3; ++i)
        if (letters[kByte5Letters[i]][row])
            b5 = static_cast<uint8_t>(b5 | (0x80 >> i));
    rec[3] = b3;
    rec[5] = b5;
    for (int p = 0; p < pgmCount; ++p) {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> p);
        rec[4] = static_cast<uint8_t>(pgms[p] ? (rec[4] | bit) : (rec[4] & ~bit));
    }
    return std::nullopt;
}

// ---- decoding --------------------------------------------------------------------

std::string DecimalText(uint8_t value, int width)
{
    // Value 7 with width 3 gives "007", and with width 0 gives "7"; three digits and the
    // terminator fit the buffer.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

// Fills the page values of one row from the image. Members whose entry is absent or out of range
// keep their current values, except bit fields whose own condition fails, which become 0.
void Decode(const FieldBinding& row, ReadPass& s, bool fourDigits, const CUploadData& data)
{
    PageValues& v = s.pages;
    InstallerValues& inst = v.inst;
    const ModelView& m = s.model;
    if (!Holds(row.condition, m))
        return;

    switch (row.codec) {
    case FieldCodec::ZoneRecords:
        // Byte 1 bits 7 to 0 give options 0 to 7. Byte 2 bits 7 to 1 give options 8 to 14, and bit
        // 0 gives option P on codes above 33. Byte 3 bits 7, 6 and 5 give part A, part B and
        // wireless, the last only on sixteen-zone models.
        for (int z = 0; z < m.zones; ++z) {
            const uint8_t* r = s.Entry(row.entry + z, 4);
            if (!r)
                continue;
            inst.m_nZoneType[z] = DecodeCellComboValue(r[0], m.zoneTypeStrings);
            for (int o = 0; o < 8; ++o)
                inst.m_bZoneOption[o][z] = (r[1] >> (7 - o)) & 1;
            for (int o = 8; o < 15; ++o)
                inst.m_bZoneOption[o][z] = (r[2] >> (15 - o)) & 1;
            inst.m_bZoneOption[kZoneOptionP][z] = m.code > 33 ? (r[2] & 1) : 0;
            inst.m_bZoneOption[kZoneOptionPartA][z] = (r[3] >> 7) & 1;
            inst.m_bZoneOption[kZoneOptionPartB][z] = (r[3] >> 6) & 1;
            inst.m_bZoneOption[kZoneOptionWireless][z] = m.sixteenZone ? ((r[3] >> 5) & 1) : 0;
        }
        return;

    case FieldCodec::DecimalText:
        if (const uint8_t* b = s.Entry(row.entry, 1)) {
            row.text(v) = DecimalText(*b, row.width);
            if (row.twinText)
                row.twinText(v) = row.text(v);
        }
        return;

    case FieldCodec::NibbleCount:
        if (const uint8_t* b = s.Entry(row.entry, 1))
            row.text(v) = DecodeNibbleCount(*b).text;
        return;

    case FieldCodec::ByteInt:
        if (const uint8_t* b = s.Entry(row.entry, 1)) {
            row.number(v) = *b;
            if (row.twinNumber)
                row.twinNumber(v) = *b;
        }
        return;

    // Each digit reaches DecodeHexDigit in the high nibble: byte 0x3A gives 0x30 for the high text
    // and 0xA0 for the low.
    case FieldCodec::HexDigitPair:
        if (const uint8_t* b = s.Entry(row.entry, 1)) {
            row.text(v) = DecodeHexDigit(static_cast<uint8_t>(*b & 0xF0));
            row.lowText(v) = DecodeHexDigit(static_cast<uint8_t>((*b & 0x0F) << 4));
        }
        return;

    case FieldCodec::BitFields:
        if (const uint8_t* b = s.Entry(row.entry, 1)) {
            for (const BitField& f : row.bits) {
                int value = 0;
                if (Holds(f.condition, m)) {
                    // A two-bit field at shift 0 with byte 0x07 reads 3, which becomes -1 when
                    // noItemPattern is 3.
                    value = (*b >> f.shift) & ((1 << f.width) - 1);
                    if (value == f.noItemPattern)
                        value = -1;
                }
                f.member(v) = value;
                if (f.twin)
                    f.twin(v) = value;
            }
        }
        return;

    case FieldCodec::ComboHex:
        if (const uint8_t* b = s.Entry(row.entry, 1))
            row.number(v) = DecodeComboHex(*b, row.items(v), IDS_INVALID_FORMAT_SUFFIX);
        return;

    case FieldCodec::PgmOutputs:
        // Reads entries 38+p and 46+p directly rather than row.entry, for the clamped PGM count.
        for (int p = 0; p < m.pgms; ++p) {
            if (const uint8_t* t = s.Entry(38 + p, 1))
                inst.m_nPgmType[p] = DecodePgmType(*t, m.pgmTypeStrings);
            if (const uint8_t* pulse = s.Entry(46 + p, 1))
                inst.m_nPgmPulse[p] = *pulse;
        }
        return;

    case FieldCodec::TimeText:
        if (const uint8_t* b = s.Entry(row.entry, 2)) {
            row.text(v) = DecodeTimeText(std::span<const uint8_t, 2>(b, 2));
            // Every TimeText row is built by Time() with a twin, so the twin is copied without a
            // null check.
            row.twinText(v) = row.text(v);
        }
        return;

    case FieldCodec::TimePicker:
        if (const uint8_t* b = s.Entry(row.entry, 2))
            row.time(v) = DecodeTimeToPicker(std::span<const uint8_t, 2>(b, 2));
        return;

    case FieldCodec::DuressDigit:
        if (const uint8_t* b = s.Entry(row.entry, 1))
            row.text(v) = DecodeDuressDigit(*b);
        return;

    case FieldCodec::Phone:
        if (const uint8_t* b = s.Entry(row.entry, 8))
            row.text(v) = DecodePhone(std::span<const uint8_t, 8>(b, 8));
        return;

    case FieldCodec::PgmTimes:
        // An on or off time is decoded only when both its hour and minute entries exist, and it
        // goes to both the installer and master pages.
        for (int p = 0; p < m.pgms; ++p) {
            const uint8_t* onH = s.Entry(148 + p, 1);
            const uint8_t* onM = s.Entry(156 + p, 1);
            if (onH && onM) {
                const std::array<uint8_t, 2> hm{*onH, *onM};
                DecodedTime d = DecodeTimeToCTime(hm);
                inst.m_timePgmOn[p] = v.master.m_timePgmOn[p] = d.time;
                inst.m_bPgmOnSet[p] = v.master.m_bPgmOnSet[p] = d.isSet;
            }
            const uint8_t* offH = s.Entry(164 + p, 1);
            const uint8_t* offM = s.Entry(172 + p, 1);
            if (offH && offM) {
                const std::array<uint8_t, 2> hm{*offH, *offM};
                DecodedTime d = DecodeTimeToCTime(hm);
                inst.m_timePgmOff[p] = v.master.m_timePgmOff[p] = d.time;
                inst.m_bPgmOffSet[p] = v.master.m_bPgmOffSet[p] = d.isSet;
            }
        }
        return;

    case FieldCodec::ItemBits:
        if (const uint8_t* b = s.Entry(row.entry, 1)) {
            for (int k = 0; k < ItemCount(m, row.itemKind); ++k) {
                // Item k is bit 7-k. With itemIndexes, a set bit gives 0 and a clear bit gives 1.
                const uint8_t bit = (*b >> (7 - k)) & 1;
                if (row.itemIndexes)
                    row.itemIndexes(v)[k] = bit ? 0 : 1;
                else
                    row.itemBits(v)[k] = bit;
            }
        }
        return;

    case FieldCodec::ReportCodes: {
        const uint16_t first = s.map[196].address;
        const uint16_t end = s.map[197].address;
        if (first == 0xFFFF || end == 0xFFFF || end <= first)
            return;
        // First 0x100 and end 0x10A give 5 pairs, capped at kMaxReportCodes. The loop stops at the
        // first pair outside the image.
        const int pairs = std::min((end - first) / 2, kMaxReportCodes);
        for (int i = 0; i < pairs; ++i) {
            const uint16_t a = static_cast<uint16_t>(first + 2 * i);
            const uint8_t* pair = s.At(a, 2);
            if (!pair)
                break;
            v.report.m_nCidCode[i] = pair[0];
            // At nibble code locations the 4x2 code is the high nibble of the second byte.
            v.report.m_n4x2Code[i] = m.IsNibbleCodeLocation(static_cast<uint16_t>(a + 1)) ? pair[1] >> 4 : pair[1];
        }
        return;
    }

    case FieldCodec::ZoneNames:
        for (int z = 0; z < m.zones; ++z)
            if (const uint8_t* b = s.Entry(row.entry + z, 16))
                inst.m_strZoneName[z] = DecodeText16(std::span<const uint8_t, 16>(b, 16));
        return;

    case FieldCodec::WelcomeText:
        if (const uint8_t* b = s.Entry(row.entry, 16))
            row.text(v) = DecodeWelcomeText(std::span<const uint8_t, 16>(b, 16));
        return;

    case FieldCodec::Hex4:
        if (const uint8_t* b = s.At(row.page4, 2)) {
            char buf[8];
            // Bytes 0x12 and 0x34 give "1234".
            std::snprintf(buf, sizeof buf, "%02X%02X", b[0], b[1]);
            row.text(v) = buf;
        }
        return;

    case FieldCodec::InstallerCode:
        if (const uint8_t* b = s.At(row.page4, 3))
            row.text(v) = DecodeUserCode(std::span<const uint8_t, 3>(b, 3), fourDigits);
        return;

    case FieldCodec::InstallerUsers:
        for (int i = 0; i < 2; ++i)
            if (const uint8_t* rec = s.At(static_cast<uint16_t>(row.page4 + 6 * i), 6))
                DecodeUserRecord(rec, fourDigits, i, inst.m_strUserCode[i], inst.m_bUserOption,
                                 inst.m_bUserPgm[i]);
        return;

    case FieldCodec::MasterUsers:
        // User names come from the document for every user, even when the record itself is absent.
        for (int i = 0; i < m.users; ++i) {
            if (const uint8_t* rec = s.At(static_cast<uint16_t>(row.page4 + 6 * i), 6))
                DecodeUserRecord(rec, fourDigits, i, v.master.m_strUserCode[i],
                                 v.master.m_bUserOption, v.master.m_bUserPgm[i]);
            v.master.m_strUserName[i] = data.m_userNames[static_cast<size_t>(i)];
        }
        return;
    }
}

// ---- encoding --------------------------------------------------------------------

struct EncodeContext {
    // fourDigitMode selects the user code form, and masterActive picks the twin control for time
    // errors. names is the copy of user names the master rows write to; it must be set before a
    // MasterUsers row is encoded.
    bool fourDigitMode = false;
    bool masterActive = false;
    std::array<std::string, kUserNameCount>* names = nullptr;
};

// Turns the row's TimeCheck into the flag passed first to EncodeTimeText. WhenChecked and
// WhenPartitionedAndChecked read row.check, so those rows need a check member.
bool ValidateTime(const FieldBinding& row, PageValues& v)
{
    switch (row.timeCheck) {
    case TimeCheck::Never:
        return false;
    case TimeCheck::Always:
        return true;
    case TimeCheck::WhenChecked:
        return row.check(v) != 0;
    case TimeCheck::WhenPartitioned:
        return v.inst.m_bPartitioned != 0;
    case TimeCheck::WhenPartitionedAndChecked:
        return v.inst.m_bPartitioned != 0 && row.check(v) != 0;
    }
    return false;
}

// Writes one row into the pass's image and returns its first error. Bytes already written for
// earlier rows or zones stay in the copy, which PagesToImage then drops.
EncodeResult Encode(const FieldBinding& row, Pass& s, const EncodeContext& c)
{
    PageValues& v = s.pages;
    InstallerValues& inst = v.inst;
    const ModelView& m = s.model;
    if (!Holds(row.condition, m))
        return std::nullopt;

    switch (row.codec) {
    case FieldCodec::ZoneRecords:
        for (int z = 0; z < m.zones; ++z) {
            uint8_t* r = s.Entry(row.entry + z, 4);
            if (!r)
                continue;
            // An invalid zone type stops before that zone's option bytes are written.
            if (auto e = EncodeCellComboValue(inst.m_nZoneType[z], m.zoneTypeStrings, row.control, r[0]))
                return e;
            auto opt = [&](int o) { return int{inst.m_bZoneOption[o][z]}; };
            r[1] = EncodeFlags8(opt(0), opt(1), opt(2), opt(3), opt(4), opt(5), opt(6), opt(7));
            r[2] = EncodeFlags8(opt(8), opt(9), opt(10), opt(11), opt(12), opt(13), opt(14),
                                m.code > 33 ? opt(kZoneOptionP) : 0);
            // Byte 3 holds only part A, part B and wireless in its top three bits; the low five
            // bits are written as 0.
            r[3] = EncodeFlags8(opt(kZoneOptionPartA), opt(kZoneOptionPartB),
                                m.sixteenZone ? opt(kZoneOptionWireless) : 0, 0, 0, 0, 0, 0);
        }
        return std::nullopt;

    case FieldCodec::DecimalText:
    case FieldCodec::NibbleCount:
        // NibbleCount shares the decimal store, and its maxValue of 15 is the limit passed on.
        if (uint8_t* b = s.Entry(row.entry, 1))
            return EncodeNonZeroValue(row.text(v), row.control, *b, row.maxValue);
        return std::nullopt;

    case FieldCodec::ByteInt:
        if (uint8_t* b = s.Entry(row.entry, 1))
            return EncodeByteValue(row.number(v), row.control, *b, row.maxValue);
        return std::nullopt;

    case FieldCodec::HexDigitPair:
        if (uint8_t* b = s.Entry(row.entry, 1)) {
            uint8_t low = 0;
            uint8_t high = 0;
            // The low digit is checked first, so its control reports first. The result puts the
            // high digit in bits 7 to 4 and the low digit in bits 3 to 0.
            if (auto e = EncodeHexDigit(row.lowText(v), row.lowControl, low))
                return e;
            if (auto e = EncodeHexDigit(row.text(v), row.control, high))
                return e;
            *b = static_cast<uint8_t>(high | (low >> 4));
        }
        return std::nullopt;

    case FieldCodec::BitFields:
        if (uint8_t* b = s.Entry(row.entry, 1)) {
            // Starts from 0, so bits no field names, and fields whose condition fails, are written
            // as 0.
            uint8_t out = 0;
            for (const BitField& f : row.bits) {
                if (!Holds(f.condition, m))
                    continue;
                const int value = f.member(v);
                int pattern = 0;
                // One-bit fields take any nonzero value as 1. Wider fields need an index in range,
                // or -1 together with a noItemPattern; for example, -1 on the dialing prefix
                // writes pattern 3.
                if (f.width == 1) {
                    pattern = value != 0 ? 1 : 0;
                } else if (value == -1 && f.noItemPattern >= 0) {
                    pattern = f.noItemPattern;
                } else if (value < 0 || value >= (1 << f.width)) {
                    return MessageBoxError(IDS_CHECK_SELECTION, f.control, FocusMode::Focus);
                } else {
                    pattern = value;
                }
                out = static_cast<uint8_t>(out | (pattern << f.shift));
            }
            *b = out;
        }
        return std::nullopt;

    case FieldCodec::ComboHex:
        if (uint8_t* b = s.Entry(row.entry, 1))
            return EncodeComboHex(row.items(v), row.number(v), row.control, *b);
        return std::nullopt;

    case FieldCodec::PgmOutputs:
        for (int p = 0; p < m.pgms; ++p) {
            // A PGM type error returns before that PGM's pulse is checked.
            if (uint8_t* t = s.Entry(38 + p, 1))
                if (auto e = EncodePgmType(inst.m_nPgmType[p], m.pgmTypeStrings, p, row.control, *t))
                    return e;
            if (uint8_t* pulse = s.Entry(46 + p, 1)) {
                const int value = inst.m_nPgmPulse[p];
                // The message gets the PGM number counted from 1.
                if (value < 0 || value > 255)
                    return MessageBoxError(IDS_PGM_PULSE_RANGE, row.control, FocusMode::None, {p + 1});
                *pulse = static_cast<uint8_t>(value);
            }
        }
        return std::nullopt;

    case FieldCodec::TimeText:
        if (uint8_t* b = s.Entry(row.entry, 2)) {
            // Errors are reported on the master page's control while that page is active.
            const int control = c.masterActive ? row.twinControl : row.control;
            return EncodeTimeText(ValidateTime(row, v), row.emptyAllowed, row.text(v), control,
                                  s.Span<2>(b));
        }
        return std::nullopt;

    case FieldCodec::TimePicker:
        if (uint8_t* b = s.Entry(row.entry, 2))
            return EncodeTimePicker(row.time(v), row.control, s.Span<2>(b));
        return std::nullopt;

    case FieldCodec::DuressDigit:
        if (uint8_t* b = s.Entry(row.entry, 1))
            return EncodeDuressDigit(row.text(v), row.control, *b);
        return std::nullopt;

    case FieldCodec::Phone:
        if (uint8_t* b = s.Entry(row.entry, 8))
            return EncodePhone(row.text(v), row.control, s.Span<8>(b), row.maxLength);
        return std::nullopt;

    case FieldCodec::PgmTimes:
        for (int p = 0; p < m.pgms; ++p) {
            struct Half {
                int hourEntry, minuteEntry;
                const PageTime& time;
                uint8_t set;
            };
            const Half halves[2] = {{148 + p, 156 + p, inst.m_timePgmOn[p], inst.m_bPgmOnSet[p]},
                                    {164 + p, 172 + p, inst.m_timePgmOff[p], inst.m_bPgmOffSet[p]}};
            for (const Half& h : halves) {
                uint8_t* hour = s.Entry(h.hourEntry, 1);
                uint8_t* minute = s.Entry(h.minuteEntry, 1);
                if (!hour || !minute)
                    continue;
                // An unset time is stored as 0xFF in both bytes. A set time needs hours 0 to 23
                // and minutes 0 to 59.
                if (!h.set) {
                    *hour = *minute = 0xFF;
                    continue;
                }
                if (h.time.hour < 0 || h.time.hour > 23 || h.time.minute < 0 || h.time.minute > 59)
                    return MessageBoxError(IDS_PGM_TIME_INVALID, row.control, FocusMode::None, {p + 1});
                *hour = static_cast<uint8_t>(h.time.hour);
                *minute = static_cast<uint8_t>(h.time.minute);
            }
        }
        return std::nullopt;

    case FieldCodec::ItemBits:
        if (uint8_t* b = s.Entry(row.entry, 1)) {
            // Starts from the stored byte, so bits beyond the item count keep their values.
            uint8_t out = *b;
            for (int k = 0; k < ItemCount(m, row.itemKind); ++k) {
                bool set = false;
                if (row.itemIndexes) {
                    const int unit = row.itemIndexes(v)[k];
                    if (unit != 0 && unit != 1)
                        return MessageBoxError(IDS_CHECK_SELECTION, row.control);
                    set = unit == 0;
                } else {
                    set = row.itemBits(v)[k] != 0;
                }
                const uint8_t bit = static_cast<uint8_t>(0x80 >> k);
                out = static_cast<uint8_t>(set ? (out | bit) : (out & ~bit));
            }
            *b = out;
        }
        return std::nullopt;

    case FieldCodec::ReportCodes: {
        const uint16_t first = s.map[196].address;
        const uint16_t end = s.map[197].address;
        if (first == 0xFFFF || end == 0xFFFF || end <= first)
            return std::nullopt;
        const int pairs = std::min((end - first) / 2, kMaxReportCodes);
        for (int i = 0; i < pairs; ++i) {
            const uint16_t a = static_cast<uint16_t>(first + 2 * i);
            uint8_t* pair = s.At(a, 2);
            if (!pair)
                break;
            const bool nibble = m.IsNibbleCodeLocation(static_cast<uint16_t>(a + 1));
            const int cid = v.report.m_nCidCode[i];
            const int code4x2 = v.report.m_n4x2Code[i];
            // Nibble locations accept 4x2 codes 0 to 0x0F, stored in the high nibble; other
            // locations accept 0 to 0xFF.
            if (cid < 0 || cid > 0xFF || code4x2 < 0 || code4x2 > (nibble ? 0x0F : 0xFF))
                return MessageBoxError(IDS_REPORT_CODE_RANGE, row.control, FocusMode::None, {i + 1});
            pair[0] = static_cast<uint8_t>(cid);
            pair[1] = static_cast<uint8_t>(nibble ? code4x2 << 4 : code4x2);
        }
        return std::nullopt;
    }

    case FieldCodec::ZoneNames:
        for (int z = 0; z < m.zones; ++z)
            if (uint8_t* b = s.Entry(row.entry + z, 16))
                if (auto e = EncodeText16(inst.m_strZoneName[z], row.control, s.Span<16>(b)))
                    return e;
        return std::nullopt;

    case FieldCodec::WelcomeText:
        // The welcome text store reports no errors.
        if (uint8_t* b = s.Entry(row.entry, 16))
            EncodeWelcomeText(row.text(v), s.Span<16>(b));
        return std::nullopt;

    case FieldCodec::Hex4:
        if (uint8_t* b = s.At(row.page4, 2))
            return EncodeHex4(row.text(v), row.control, s.Span<2>(b));
        return std::nullopt;

    case FieldCodec::InstallerCode:
        if (uint8_t* b = s.At(row.page4, 3))
            return EncodeUserCode(row.text(v), c.fourDigitMode, row.control, s.Span<3>(b));
        return std::nullopt;

    case FieldCodec::InstallerUsers:
        for (int i = 0; i < 2; ++i)
            if (uint8_t* rec = s.At(static_cast<uint16_t>(row.page4 + 6 * i), 6))
                if (auto e = EncodeUserRecord(rec, c.fourDigitMode, row.control, i, m.pgms,
                                              inst.m_strUserCode[i], inst.m_bUserOption,
                                              inst.m_bUserPgm[i]))
                    return e;
        return std::nullopt;

    case FieldCodec::MasterUsers:
        for (int i = 0; i < m.users; ++i) {
            uint8_t* rec = s.At(static_cast<uint16_t>(row.page4 + 6 * i), 6);
            if (!rec)
                continue;
            // The name is copied only after its record encodes, and only for users up to the
            // clamped count.
            if (auto e = EncodeUserRecord(rec, c.fourDigitMode, row.control, i, m.pgms,
                                          v.master.m_strUserCode[i], v.master.m_bUserOption,
                                          v.master.m_bUserPgm[i]))
                return e;
            (*c.names)[static_cast<size_t>(i)] = v.master.m_strUserName[i];
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

const std::vector<FieldBinding>& BindingTable()
{
    // Built on first use; C++ initialises a function-local static once, even with several threads.
    static const std::vector<FieldBinding> table = BuildTable();
    return table;
}

const std::vector<int>& DecodeOrder()
{
    // Keys mix map entries with the fixed addresses of the page-4 rows; entry 67 comes first and
    // 214 last.
    static const std::vector<int> order = {
        67, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 184, 192, 189, 190, 191,
        182, 183, 187, 188, 185, 186, 180, 181, 30, 31, 32, 33, 147, 34, 35, 36, 37, 38, 71, 70,
        66, 68, 69, 54, 143, 141, 145, 56, 58, 148, 64, 60, 62, 196, 72, 73, 77, 76, 75, 74, 78,
        198, ee_panel_id.address, ee_pc_id.address, ee_installer_code.address,
        ee_installer_users.address, ee_user_codes.address, ee_account1.address,
        ee_account2.address, 214};
    return order;
}

// The store runs in the same order, but writes entry 70 before entry 71.
const std::vector<int>& EncodeOrder()
{
    static const std::vector<int> order = [] {
        std::vector<int> o = DecodeOrder();
        auto at71 = std::find(o.begin(), o.end(), 71);
        // The swap runs only when 70 directly follows 71, as it does in DecodeOrder.
        if (at71 + 1 != o.end() && *(at71 + 1) == 70)
            std::iter_swap(at71, at71 + 1);
        return o;
    }();
    return order;
}

void ImageToPages(const CUploadData& data, const PanelModelData& model, PageValues& pages)
{
    const ModelView view(model);
    // The image lock is held for the whole decode pass.
    std::lock_guard<std::mutex> lock(data.m_imageLock);
    ReadPass pass{data.m_image, data.m_eepromMap, view, pages};
    bool fourDigits = false;
    // The four-digit code form comes from bit 4 of entry 28, the bit the table binds to m_n2024.
    // It applies to every user code row in the pass.
    if (const uint8_t* b = pass.Entry(28, 1))
        fourDigits = (*b >> 4) & 1;
    for (int key : DecodeOrder())
        Decode(RowByKey(key), pass, fourDigits, data);
    // Notes are not in the image; they come straight from the document.
    pages.online.m_strNotes = data.m_notes;
}

EncodeResult PagesToImage(PageValues& pages, int activePage, const PanelModelData& model,
                          CUploadData& data)
{
    const ModelView bounded(model);
    // Everything is stored into copies, committed only when all fields are valid.
    PageValues work = pages;
    // Shared values are aligned from the active page before storing: from the installer page when
    // it is active, from the master page otherwise.
    SyncSharedValues(work, activePage == kPageInstaller ? SharedSource::Installer : SharedSource::Master,
                     bounded.pgms);
    // Copy, store and commit in one hold of the lock: a download step in
    // between would be overwritten by the copy taken before it.
    std::lock_guard<std::mutex> lock(data.m_imageLock);
    // The image and names are copied to the heap. On any error the function returns and the copies
    // are dropped, leaving data and pages unchanged.
    auto image = std::make_unique<MemoryImage>(data.m_image);
    auto names = std::make_unique<std::array<std::string, kUserNameCount>>(data.m_userNames);

    Pass pass{*image, data.m_eepromMap, bounded, work};
    EncodeContext context;
    // Unlike the decode, the code form here comes from the page value m_n2024, which entry 28's
    // row writes into bit 4 in the same pass.
    context.fourDigitMode = work.inst.m_n2024 != 0;
    context.masterActive = activePage == kPageMaster;
    context.names = names.get();
    for (int key : EncodeOrder())
        if (auto e = Encode(RowByKey(key), pass, context))
            return e;

    // The twin page shows the stored form too (trimmed times).
    CopyInstallerToMaster(work.inst, work.master, bounded.pgms);
    // Image, user names and notes are replaced only after every row succeeded.
    data.m_image = *image;
    data.m_userNames = std::move(*names);
    data.m_notes = work.online.m_strNotes;
    // The pages receive the synchronised and stored values, including the installer-to-master
    // copy.
    pages = std::move(work);
    return std::nullopt;
}

} // namespace corvane
