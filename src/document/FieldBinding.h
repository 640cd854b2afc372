#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/FieldCodecs.h"
#include "document/PageValues.h"
#include "model/PanelModel.h"

namespace corvane {

class CUploadData;

// The item strings of the installer page's zone-type column (the named rows
// of the model's ZoneTypeTable half) and PGM-type column (the model's
// PgmTypeTable entries that have a type), in table order.
std::vector<std::string> ZoneTypeComboStrings(const PanelModelData& model);
std::vector<std::string> PgmTypeComboStrings(const PanelModelData& model);

// How one field converts.
enum class FieldCodec {
    ZoneRecords,    // entries 0-15: type code and options of each zone
    DecimalText,    // a number shown as text, stored 1 to 255
    NibbleCount,    // entry 26: 1 to 15 in the low nibble, 0 read as 3
    ByteInt,        // an int member, stored 0 to 255
    HexDigitPair,   // entry 25: one hexadecimal digit in each nibble
    BitFields,      // a byte of flags and small combo indexes
    ComboHex,       // a format combo, code in its items' first two hex digits
    PgmOutputs,     // entries 38-53: type and pulse length of each PGM
    TimeText,       // "hh:mm" text in two bytes, hour then minute
    TimePicker,     // entry 64
    DuressDigit,    // entry 67
    Phone,          // eight bytes of sixteen nibbles
    PgmTimes,       // entries 148-179: switch-on and switch-off time of each PGM
    ItemBits,       // one bit per PGM or keypad, bit 7 first
    ReportCodes,    // entries 196/197: the Contact ID and 4x2 code pairs
    ZoneNames,      // entries 198-213
    WelcomeText,    // entry 214
    Hex4,           // page 4: two bytes shown as four hexadecimal digits
    InstallerCode,  // page 4: installer code
    InstallerUsers, // page 4: the installer page's two user records
    MasterUsers,    // page 4 on: the master page's user records
};

// When a field or bit takes part; outside its condition it reads as 0 and
// is written 0.
enum class ModelCondition {
    Always,
    CodeAbove33,
    SixteenZone,
    NotVerkast,
    CodeAbove33NotVerkast,
};

// When a time text must be valid.
enum class TimeCheck {
    Never,
    Always,
    WhenChecked,                // the installer check named by `check`
    WhenPartitioned,            // partitioned mode
    WhenPartitionedAndChecked,
};

template <class T>
using ValueRef = T& (*)(PageValues&);

// One member of a byte of bit fields, `width` bits from bit `shift` up.
struct BitField {
    ValueRef<int> member = nullptr;
    uint8_t shift = 0;
    uint8_t width = 1;
    ModelCondition condition = ModelCondition::Always;
    ValueRef<int> twin = nullptr; // the master page's copy, filled when decoding
    int control = 0;              // the combo of a multi-bit index
    int noItemPattern = -1;       // a bit pattern without an item: read as index -1 and back
};

enum class ItemKind { Pgm, Keypad };

// One row of the binding table: which image field feeds which page member,
// through which codec, under which model condition.
struct FieldBinding {
    int entry = -1;          // EepromMap entry (first of a range), or -1
    int lastEntry = -1;      // last entry of a range
    uint16_t page4 = 0;      // page-4 address, when not an EepromMap entry
    FieldCodec codec = FieldCodec::ByteInt;
    ModelCondition condition = ModelCondition::Always;
    ValueRef<std::string> text = nullptr;
    ValueRef<std::string> twinText = nullptr; // the master page's copy
    ValueRef<std::string> lowText = nullptr;  // HexDigitPair: the low nibble's digit
    ValueRef<PageTime> time = nullptr;
    ValueRef<int> number = nullptr;
    ValueRef<int> twinNumber = nullptr;
    ValueRef<std::vector<std::string>> items = nullptr; // ComboHex: the combo's items
    ValueRef<std::array<uint8_t, kMaxPgms>> itemBits = nullptr;
    ValueRef<std::array<int, kMaxPgms>> itemIndexes = nullptr; // PGM pulse units
    ItemKind itemKind = ItemKind::Pgm;
    std::vector<BitField> bits; // BitFields: the members of the byte
    int width = 0;              // DecimalText: digits shown ("%03d"); 0: "%d"
    int maxValue = 255;
    size_t maxLength = 16;      // Phone
    TimeCheck timeCheck = TimeCheck::Never;
    ValueRef<int> check = nullptr; // TimeCheck::WhenChecked...
    bool emptyAllowed = false;
    int control = 0;            // where an error points
    int twinControl = 0;        // the master page's control (time texts)
    int lowControl = 0;         // HexDigitPair: the low nibble's edit

    // The key used by the order lists: the entry, or the page-4 address.
    int Key() const { return entry >= 0 ? entry : page4; }
};

// The binding table, one row per field, in entry order then page 4.
const std::vector<FieldBinding>& BindingTable();

// The orders in which the rows are decoded and encoded (row keys).
const std::vector<int>& DecodeOrder();
const std::vector<int>& EncodeOrder();

// Turns the working image into the page values; the image is only read
// (under the image lock). `model` is one snapshot of the panel model; its
// counts are bounded to the page arrays.
void ImageToPages(const CUploadData& data, const PanelModelData& model, PageValues& pages);

// Sheet page indexes that decide where shared values come from.
inline constexpr int kPageMaster = 1;
inline constexpr int kPageInstaller = 2;

// Validates the page values and writes them into the working image, the
// user names and the notes; stops at the first invalid field and returns
// what to show. The shared values come from the installer page when it is
// the active page, else from the master page (every page save hands its
// shared values to the other page, so this is the one saved last); errors of
// shared time texts point at the master page's control while it is active.
// On error nothing is changed, neither the document nor the pages. On
// success the pages get the stored form (trimmed times, format combos
// without marks, both pages agreeing on their shared values). The whole
// store holds the image lock, so no download step falls between its copy
// of the image and its commit.
EncodeResult PagesToImage(PageValues& pages, int activePage, const PanelModelData& model,
                          CUploadData& data);

} // namespace corvane
