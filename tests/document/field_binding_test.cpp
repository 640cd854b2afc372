/*
 * Tests the binding between the memory image and the values shown on the installer, master, report
 * and online pages. Its parts are the binding table and its decode and encode orders, ImageToPages
 * per model, and PagesToImage. PagesToImage checks every field and returns the first invalid one
 * with its string, control, notice kind and arguments. On failure it leaves the image, names,
 * notes and page values as they were. Some values appear on both the installer and master pages:
 * the active-page argument decides which copy is stored, and afterwards both copies show the
 * stored value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "document/AddressMap.h"
#include "document/FactoryDefaults.h"
#include "document/FieldBinding.h"
#include "document/PageStrings.h"
#include "link/session/CUploadData.h"
#include "model/PanelModel.h"

using namespace corvane;

namespace {

// A document laid out and reset for one model.
struct Doc {
    PanelModel model;
    std::unique_ptr<CUploadData> data = std::make_unique<CUploadData>();

    // With defaults false, the image is left as BuildEepromMap produced it, for tests that fill
    // the bytes themselves.
    explicit Doc(uint8_t code, bool defaults = true)
    {
        model.SetModel(code);
        BuildEepromMap(model, *data);
        if (defaults)
            ResetToDefaults(model, *data);
    }
    PanelModelData Snap() const { return model.Snapshot(); }
    // Returns a reference to the image byte at the entry's mapped address, so assigning through it
    // edits the document directly.
    uint8_t& Byte(int entry) { return data->m_image[data->m_eepromMap[entry].address]; }
    uint8_t* At(uint16_t address) { return &data->m_image[address]; }
};

const uint8_t kAllModels[] = {33, 34, 35, 36, 37, 38, 39, 40, 41};

// Lists the indices where the two images differ. An empty result means a store wrote back exactly
// what was decoded.
std::vector<int> ChangedBytes(const MemoryImage& a, const MemoryImage& b)
{
    std::vector<int> changed;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            changed.push_back(static_cast<int>(i));
    return changed;
}

} // namespace

// ---- the table --------------------------------------------------------------------

TEST(BindingTable, OrdersNameEveryRowOnce)
{
    // Keys must be unique. Each order must have the same size and members as the key set, so no
    // row is skipped or visited twice.
    std::set<int> keys;
    for (const FieldBinding& row : BindingTable())
        EXPECT_TRUE(keys.insert(row.Key()).second) << "row " << row.Key() << " twice";
    for (const auto* order : {&DecodeOrder(), &EncodeOrder()}) {
        EXPECT_EQ(order->size(), keys.size());
        EXPECT_EQ(std::set<int>(order->begin(), order->end()), keys);
    }
}

TEST(BindingTable, LeavesOutOnlyTheUnboundEntries)
{
    // Collects every entry a row covers, from entry through lastEntry. A row with a negative entry
    // binds no image entry.
    std::set<int> bound;
    for (const FieldBinding& row : BindingTable())
        if (row.entry >= 0)
            for (int e = row.entry; e <= row.lastEntry; ++e)
                bound.insert(e);
    // Minutes that belong to the time before them, and entries without a field.
    const std::set<int> unbound{55, 57, 59, 61, 63, 65, 79, 80, 142, 144, 146, 193, 194, 195};
    for (int e = 0; e < kEepromMapEntries; ++e) {
        const bool inBlock = e >= 81 && e <= 140; // pairs of the report-code block
        // The expectation holds both ways: every entry outside the unbound set and the block must
        // be bound, and no entry inside them may be.
        EXPECT_EQ(bound.count(e) == 1, !unbound.count(e) && !inBlock) << "entry " << e;
    }
}

TEST(BindingTable, TypeColumnsFollowTheModel)
{
    // The combo lists depend on the model. Model 33 gives 14 zone types and 43 PGM types, while
    // model 34 gives 51 PGM types. Each item is a hex code, a slash and a label.
    Doc m33(33, false), m34(34, false);
    auto zones = ZoneTypeComboStrings(m33.Snap());
    ASSERT_EQ(zones.size(), 14u);
    EXPECT_EQ(zones.front(), "00/desligada");
    EXPECT_EQ(zones[7], "10/24h tamper");
    EXPECT_EQ(PgmTypeComboStrings(m33.Snap()).size(), 43u);
    auto pgms = PgmTypeComboStrings(m34.Snap());
    EXPECT_EQ(pgms.size(), 51u);
    EXPECT_EQ(pgms.back(), "5F/pulso após alarme zona 16");
}

// ---- factory defaults both ways ---------------------------------------------------

class EveryModel : public ::testing::TestWithParam<uint8_t> {};

TEST_P(EveryModel, DefaultsDecodeAndEncodeToTheSameImage)
{
    // Each active page, and 0 for another page, is tried on a fresh document. Decoding must not
    // write, and storing the decoded values must reproduce the defaults byte for byte.
    for (int active : {kPageInstaller, kPageMaster, 0}) {
        Doc doc(GetParam());
        const MemoryImage before = doc.data->m_image;
        PageValues pages;
        ImageToPages(*doc.data, doc.Snap(), pages);
        EXPECT_EQ(doc.data->m_image, before) << "decoding changed the defaults";
        EncodeResult r = PagesToImage(pages, active, doc.Snap(), *doc.data);
        // A falsy EncodeResult means success. When it is set, the failing string and control are
        // printed.
        ASSERT_FALSE(r) << "string " << r->stringId << " control " << r->controlId;
        EXPECT_EQ(ChangedBytes(before, doc.data->m_image), std::vector<int>{})
            << "model " << int{GetParam()} << ", active page " << active;
    }
}

TEST_P(EveryModel, DefaultsShowTheFactoryValues)
{
    Doc doc(GetParam());
    PageValues p;
    ImageToPages(*doc.data, doc.Snap(), p);
    EXPECT_EQ(p.inst.m_str2007, "030");
    EXPECT_EQ(p.inst.m_str2022, "060");
    EXPECT_EQ(p.inst.m_str2009, "03");
    EXPECT_EQ(p.inst.m_str2004, "3");
    EXPECT_EQ(p.inst.m_str2028, "60");
    EXPECT_EQ(p.master.m_str2210, "60");
    EXPECT_EQ(p.inst.m_n2024, 1) << "four-digit codes";
    EXPECT_EQ(p.inst.m_strUserCode[1], "1234");
    EXPECT_EQ(p.master.m_strUserCode[0], "1234");
    EXPECT_EQ(p.inst.m_strInstallerCode, "9090");
    EXPECT_EQ(p.inst.m_strPanelId, "8264");
    EXPECT_EQ(p.report.m_strAccount1, "FFFF");
    // The selected index is used to look up the item text, so this checks the index and the item
    // list together.
    EXPECT_EQ(p.report.m_format1Items[static_cast<size_t>(p.report.m_nFormat1)],
              "90/DTMF, Ademco Contact ID");
    EXPECT_EQ(p.inst.m_str2023, "03:00");
    EXPECT_EQ(p.master.m_str2214, "03:00");
    EXPECT_EQ(p.inst.m_time2015, PageTime::At(1, 0));
    // The PGM type is compared through DecodePgmType on 0x48, the default byte the factory tests
    // expect for entries 38-45.
    EXPECT_EQ(p.inst.m_nPgmType[0], DecodePgmType(0x48, PgmTypeComboStrings(doc.Snap())));
    EXPECT_EQ(p.inst.m_nZoneType[0], 1);
    EXPECT_EQ(p.master.m_strAmbushDigit, "0");
    EXPECT_EQ(p.report.m_n4x2Code[0], 0xC) << "a single-digit 4x2 code";
    EXPECT_EQ(p.report.m_nCidCode[0], 0x01);
}

// Runs both tests above once for each of the nine model codes.
INSTANTIATE_TEST_SUITE_P(Models, EveryModel, ::testing::ValuesIn(kAllModels));

// ---- decoding ----------------------------------------------------------------------

TEST(ImageToPages, EmptyImageDecodesToNoProgramming)
{
    // The map is built but defaults are skipped, then every byte is set to 0xFF. The user codes
    // are preset to "9" to show that decoding overwrites them.
    Doc doc(36, false); // the map, and an image of 0xFF
    doc.data->m_image.fill(0xFF);
    PageValues p;
    p.inst.m_strUserCode = {"9", "9"};
    ImageToPages(*doc.data, doc.Snap(), p);

    EXPECT_EQ(p.inst.m_strInstallerCode, "");
    EXPECT_EQ(p.inst.m_strUserCode[0], "");
    EXPECT_EQ(p.inst.m_strUserCode[1], "");
    for (int i = 0; i < 46; ++i)
        EXPECT_EQ(p.master.m_strUserCode[i], "") << i;
    EXPECT_EQ(p.report.m_strPhone1, "");
    EXPECT_EQ(p.report.m_strPhone2, "");
    EXPECT_EQ(p.inst.m_str2036, "");
    for (const auto& phone : p.master.m_strFollowMePhone)
        EXPECT_EQ(phone, "");
    for (auto* t : {&p.inst.m_str2020, &p.inst.m_str2021, &p.inst.m_str2023, &p.inst.m_str2026,
                    &p.inst.m_str2027, &p.inst.m_str2155, &p.inst.m_str2156, &p.inst.m_str2158,
                    &p.master.m_str2212, &p.master.m_str2213, &p.master.m_str2214,
                    &p.master.m_str2208, &p.master.m_str2209, &p.master.m_str2256,
                    &p.master.m_str2257, &p.master.m_str2258})
        EXPECT_EQ(*t, "");
    // For these fields a 0xFF byte is shown as the number 255, while the codes, phones and times
    // above decode as empty.
    for (auto* t : {&p.inst.m_str2007, &p.inst.m_str2008, &p.inst.m_str2022, &p.inst.m_str2157,
                    &p.inst.m_str2012})
        EXPECT_EQ(*t, "255");
    for (int pgm = 0; pgm < 8; ++pgm) {
        EXPECT_EQ(p.inst.m_bPgmOnSet[pgm], 0);
        EXPECT_EQ(p.inst.m_bPgmOffSet[pgm], 0);
        EXPECT_EQ(p.master.m_bPgmOnSet[pgm], 0);
        EXPECT_EQ(p.inst.m_timePgmOn[pgm], PageTime::NotSet());
    }
    // An invalid format byte is shown as a marked item at index 0, not as a -1 selection.
    EXPECT_EQ(p.report.m_nFormat1, 0);
    EXPECT_EQ(p.report.m_format1Items[0], "!!! FF/Invalid communication format");
    EXPECT_EQ(p.report.m_nFormat2, 0);
    EXPECT_EQ(p.report.m_format2Items[0], "!!! FF/Invalid communication format");
    // -1 means that no combo item matches the byte.
    EXPECT_EQ(p.inst.m_nZoneType[0], -1);
    EXPECT_EQ(p.inst.m_nPgmType[0], -1);
    EXPECT_EQ(p.inst.m_n2035, -1) << "the prefix pattern without an item";
    // 0xFF shows its low nibble, 15. The next test traces the same rule.
    EXPECT_EQ(p.inst.m_str2004, "15");
    EXPECT_EQ(doc.Byte(26), 0xFF) << "the count's byte is left as it is";
}

// The decode only reads the image: the count shows its low nibble (0 as 3)
// and its byte is normalized only by the next store.
TEST(ImageToPages, CountByteIsShownNormalizedAndLeftAlone)
{
    // Each case gives the image byte, the text shown and the byte after a store. For example, 0x50
    // has a low nibble of 0, shows as "3" and is stored as 0x03. 0x3C keeps its low nibble 0xC and
    // shows "12".
    const struct {
        uint8_t byte;
        const char* text;
        uint8_t stored;
    } cases[] = {{0x05, "5", 0x05}, {0x50, "3", 0x03}, {0x00, "3", 0x03}, {0x3C, "12", 0x0C}};
    for (const auto& c : cases) {
        Doc doc(34);
        doc.Byte(26) = c.byte;
        const MemoryImage before = doc.data->m_image;
        PageValues p;
        ImageToPages(*doc.data, doc.Snap(), p);
        EXPECT_EQ(p.inst.m_str2004, c.text);
        EXPECT_EQ(ChangedBytes(before, doc.data->m_image), std::vector<int>{});
        // Storing the shown text is what normalizes the byte.
        ASSERT_FALSE(PagesToImage(p, kPageInstaller, doc.Snap(), *doc.data));
        EXPECT_EQ(doc.Byte(26), c.stored);
    }
}

TEST(ImageToPages, FourDigitFlagShortensEveryCode)
{
    for (bool four : {true, false}) {
        Doc doc(36);
        // 0x13 and 0x03 differ only in the 0x10 bit, which switches the codes to four digits. The
        // bytes 0x12 0x34 0x56 read as 123456, and four-digit mode keeps only the first four
        // digits.
        doc.Byte(28) = four ? 0x13 : 0x03;
        const uint8_t code[3] = {0x12, 0x34, 0x56};
        // This is the fourth six-byte record counting from 0x416, shown as master user 3.
        std::copy(code, code + 3, doc.At(0x416 + 6 * 3));
        std::copy(code, code + 3, doc.At(ee_installer_code.address));
        PageValues p;
        ImageToPages(*doc.data, doc.Snap(), p);
        const char* expected = four ? "1234" : "123456";
        EXPECT_EQ(p.master.m_strUserCode[3], expected);
        EXPECT_EQ(p.inst.m_strInstallerCode, expected);
    }
}

TEST(ImageToPages, ModelConditions)
{
    // Model 33: no welcome text, no option 17, no dialing prefix.
    Doc m33(33);
    // The page values are set before decoding. Model 33 decodes m_n2035 and option 17 as 0, but it
    // does not decode m_str2018 at all, so the earlier page text survives.
    m33.Byte(32) = 0x02;
    m33.At(0x002)[2] |= 0x01; // zone 0, option 17
    PageValues p;
    p.inst.m_str2018 = "kept";
    p.inst.m_n2035 = 2;
    p.inst.m_bZoneOption[kZoneOptionP][0] = 1;
    ImageToPages(*m33.data, m33.Snap(), p);
    EXPECT_EQ(p.inst.m_str2018, "kept");
    EXPECT_EQ(p.inst.m_n2035, 0);
    EXPECT_EQ(p.inst.m_bZoneOption[kZoneOptionP][0], 0);

    // ... and writes them 0.
    p.inst.m_n2035 = 2;
    p.inst.m_bZoneOption[kZoneOptionP][0] = 1;
    ASSERT_FALSE(PagesToImage(p, kPageInstaller, m33.Snap(), *m33.data));
    // The store writes these bits as 0 even though the page values asked for them.
    EXPECT_EQ(m33.Byte(32) & 0x03, 0);
    EXPECT_EQ(m33.At(0x002)[2] & 0x01, 0);

    // Verkast: voice module, battery check and language read as 0.
    Doc verkast(37);
    // Model 37: entry 34 is set to all ones and entry 29 to bit 0. The listed flags still read 0,
    // while m_b2120 and m_b2234 read 1.
    verkast.Byte(34) = 0xFF;
    verkast.Byte(29) = 0x01;
    ImageToPages(*verkast.data, verkast.Snap(), p);
    EXPECT_EQ(p.inst.m_b2118, 0);
    EXPECT_EQ(p.inst.m_b2123, 0);
    EXPECT_EQ(p.inst.m_b2124, 0);
    EXPECT_EQ(p.master.m_b2232, 0);
    EXPECT_EQ(p.inst.m_n2006, 0);
    EXPECT_EQ(p.inst.m_b2120, 1);
    EXPECT_EQ(p.master.m_b2234, 1);

    // The 12-zone models have no wireless option.
    Doc m34(34);
    // 0xE0 in zone 0's fourth byte: model 34 shows the Part B option but not the wireless one.
    m34.At(0x002)[3] = 0xE0;
    ImageToPages(*m34.data, m34.Snap(), p);
    EXPECT_EQ(p.inst.m_bZoneOption[kZoneOptionWireless][0], 0);
    EXPECT_EQ(p.inst.m_bZoneOption[kZoneOptionPartB][0], 1);
}

TEST(ImageToPages, SharedRecordFeedsBothPages)
{
    Doc doc(36);
    uint8_t* rec = doc.At(ee_user_codes.address);
    // One six-byte record feeds both installer user 1 and master user 0. 0x56 0x78 give "5678",
    // and 0x81 has bits 0 and 7 set, matching PGMs 0 and 7.
    const uint8_t bytes[6] = {0x56, 0x78, 0x00, 0xA0, 0x81, 0x40};
    std::copy(bytes, bytes + 6, rec);
    doc.data->m_userNames[0] = "Ana";
    doc.data->m_notes = "notes";
    PageValues p;
    ImageToPages(*doc.data, doc.Snap(), p);
    EXPECT_EQ(p.inst.m_strUserCode[1], "5678");
    EXPECT_EQ(p.master.m_strUserCode[0], "5678");
    EXPECT_EQ(p.inst.m_bUserOption[kLetterA][1], 1);
    EXPECT_EQ(p.inst.m_bUserOption[kLetterC][1], 1);
    EXPECT_EQ(p.inst.m_bUserOption[kLetterB][1], 0);
    EXPECT_EQ(p.inst.m_bUserOption[kLetterJ][1], 1);
    EXPECT_EQ(p.master.m_bUserOption[kLetterJ][0], 1);
    EXPECT_EQ(p.inst.m_bUserPgm[1][0], 1);
    EXPECT_EQ(p.inst.m_bUserPgm[1][7], 1);
    EXPECT_EQ(p.master.m_strUserName[0], "Ana");
    EXPECT_EQ(p.online.m_strNotes, "notes");
}

TEST(ImageToPages, ReportedCountsAreBoundedToTheArrays)
{
    Doc doc(36);
    // The counts are far beyond the page arrays, or negative. Decoding and storing must stay
    // inside the arrays and must still succeed.
    PanelModelData huge = doc.Snap();
    huge.m_nZones = 200;
    huge.m_nUsers = 1000;
    huge.m_nPgms = 40;
    huge.m_nKeypads = 64;
    PageValues p;
    ImageToPages(*doc.data, huge, p); // must stay inside the page arrays
    EXPECT_EQ(p.master.m_strUserCode[0], "1234");
    EXPECT_EQ(p.master.m_strUserCode[49], "");
    EXPECT_FALSE(PagesToImage(p, kPageInstaller, huge, *doc.data));

    PanelModelData negative = doc.Snap();
    negative.m_nZones = -3;
    negative.m_nUsers = -1;
    negative.m_nPgms = -8;
    ImageToPages(*doc.data, negative, p);
    EXPECT_FALSE(PagesToImage(p, kPageInstaller, negative, *doc.data));
}

// ---- encoding: round trips ---------------------------------------------------------

// Decodes, stores without an edit, and returns the bytes that changed.
std::vector<int> RoundTrip(Doc& doc)
{
    PageValues p;
    ImageToPages(*doc.data, doc.Snap(), p);
    const MemoryImage decoded = doc.data->m_image;
    EncodeResult r = PagesToImage(p, kPageInstaller, doc.Snap(), *doc.data);
    // EXPECT_FALSE is used rather than an ASSERT because the function returns a value. The failing
    // string ID is printed, or 0.
    EXPECT_FALSE(r) << (r ? r->stringId : 0);
    return ChangedBytes(decoded, doc.data->m_image);
}

TEST(PagesToImage, EveryValueOfTheBitFieldBytesRoundTrips)
{
    // Every bit of these bytes has a member on a non-Verkast model above 33;
    // the open codings (entries 30 and 31 bit 1, entry 32 bits 1-0) included.
    // The bytes are independent fields, so all of them take each value at once.
    const int entries[] = {28, 29, 30, 31, 32, 33, 34, 35, 147, 180, 181, 184, 185, 186, 189, 190, 191};
    Doc doc(34);
    // Times that the checks of these bytes may demand.
    for (int hour : {54, 141, 143, 145}) {
        doc.Byte(hour) = 12;
        doc.Byte(hour + 1) = 30;
    }
    // All listed entries take the same v at once. This gives 256 round trips in all, instead of
    // 256 for each entry.
    for (int v = 0; v < 256; ++v) {
        for (int entry : entries)
            doc.Byte(entry) = static_cast<uint8_t>(v);
        ASSERT_EQ(RoundTrip(doc), std::vector<int>{}) << "value " << v;
        for (int entry : entries)
            ASSERT_EQ(doc.Byte(entry), v) << "entry " << entry;
    }
}

TEST(PagesToImage, PerItemBitsBeyondTheCountAreKept)
{
    Doc doc(33); // 6 PGMs
    // Three bytes are seeded before decoding, then the per-PGM page values are overwritten. The
    // expected results show which bits the store takes from the pages and which it leaves for
    // items beyond the six PGMs.
    doc.Byte(185) = 0x03;
    doc.Byte(184) = 0x02;
    doc.At(0x410)[4] = 0x01;
    PageValues p;
    ImageToPages(*doc.data, doc.Snap(), p);
    p.inst.m_bPgmPartA.fill(1);
    p.inst.m_nPgmPulseUnit.fill(0);
    p.inst.m_bUserPgm[0].fill(0);
    ASSERT_FALSE(PagesToImage(p, kPageInstaller, doc.Snap(), *doc.data));
    EXPECT_EQ(doc.Byte(185), 0xFF);
    EXPECT_EQ(doc.Byte(184), 0xFE);
    EXPECT_EQ(doc.At(0x410)[4], 0x01);
}

TEST(PagesToImage, ValuesAndCodesLandInTheirBytes)
{
    Doc doc(40);
    PageValues p;
    ImageToPages(*doc.data, doc.Snap(), p);
    // The digit goes into the high nibble of entry 67, so the default 0x0F becomes 0x7F. "A" and
    // an empty m_str2014 share entry 25 as 0xA0, with the high nibble first and empty stored as 0.
    p.master.m_strAmbushDigit = "7";
    p.inst.m_str2013 = "A";
    p.inst.m_str2014 = "";
    // The text is trimmed and stored as hour 7 and minute 5 in entries 54 and 55.
    p.inst.m_str2020 = " 7:5 ";
    p.inst.m_b2134 = 1;
    p.inst.m_bPgmOnSet[2] = 1;
    p.inst.m_timePgmOn[2] = PageTime::At(18, 30);
    // A one-digit code goes into the high nibble (0x70), while a two-digit code fills the whole
    // byte.
    p.report.m_n4x2Code[0] = 0x7;  // a single-digit location
    p.report.m_n4x2Code[1] = 0x42; // a whole byte
    p.inst.m_str2018 = "Bem-vindo";
    p.master.m_strUserName[5] = "Zé";
    p.online.m_strNotes = "n";
    ASSERT_FALSE(PagesToImage(p, kPageInstaller, doc.Snap(), *doc.data));
    EXPECT_EQ(doc.Byte(67), 0x7F);
    EXPECT_EQ(doc.Byte(25), 0xA0);
    EXPECT_EQ(doc.Byte(54), 7);
    EXPECT_EQ(doc.Byte(55), 5);
    EXPECT_EQ(p.inst.m_str2020, "7:5") << "the stored form is kept";
    EXPECT_EQ(p.master.m_str2212, "7:5") << "and handed to the twin";
    EXPECT_EQ(doc.Byte(150), 18);
    EXPECT_EQ(doc.Byte(158), 30);
    EXPECT_EQ(*doc.At(0x101), 0x70);
    EXPECT_EQ(*doc.At(0x103), 0x42);
    // "Bem-vindo" has nine characters starting at 0x524, so 0x52D, the byte after them, holds
    // 0x0D.
    EXPECT_EQ(*doc.At(0x524), 'B');
    EXPECT_EQ(*doc.At(0x52D), 0x0D);
    EXPECT_EQ(doc.data->m_userNames[5], "Zé");
    EXPECT_EQ(doc.data->m_notes, "n");
}

// ---- encoding: the first invalid field ----------------------------------------------

struct InvalidCase {
    // activePage decides which copy of a shared field is checked. The remaining fields are the
    // EncodeResult expected from the store.
    const char* name;
    std::function<void(PageValues&)> edit;
    int activePage;
    uint32_t stringId;
    int controlId;
    NoticeKind kind;
    std::vector<int> args;
};

TEST(PagesToImage, StopsAtTheFirstInvalidFieldAndChangesNothing)
{
    // In the two-field cases only one field is reported. For the ding fields, m_str2014 is
    // reported before m_str2013, and the last case reports m_str2010, not the account.
    const InvalidCase cases[] = {
        {"zone type", [](PageValues& p) { p.inst.m_nZoneType[3] = -1; }, kPageInstaller,
         IDS_CHECK_SELECTION, kIdcZoneList, NoticeKind::MessageBox, {}},
        {"empty delay", [](PageValues& p) { p.inst.m_str2007 = ""; }, kPageInstaller,
         IDS_VALUE_REQUIRED, 2007, NoticeKind::MessageBox, {}},
        {"zero delay", [](PageValues& p) { p.inst.m_str2008 = "0"; }, kPageInstaller,
         IDS_VALUE_NONZERO, 2008, NoticeKind::MessageBox, {}},
        {"300 s delay", [](PageValues& p) { p.inst.m_str2022 = "300"; }, kPageInstaller,
         IDS_VALUE_RANGE, 2022, NoticeKind::MessageBox, {1, 255}},
        {"rings", [](PageValues& p) { p.inst.m_n2032 = 256; }, kPageInstaller, IDS_VALUE_RANGE,
         2032, NoticeKind::MessageBox, {0, 255}},
        {"ding pause before ding time",
         [](PageValues& p) { p.inst.m_str2013 = "G"; p.inst.m_str2014 = "GG"; }, kPageInstaller,
         IDS_HEX_DIGITS, 2014, NoticeKind::Balloon, {1}},
        {"ding time", [](PageValues& p) { p.inst.m_str2013 = "G"; }, kPageInstaller,
         IDS_HEX_DIGITS, 2013, NoticeKind::Balloon, {1}},
        {"swinger count", [](PageValues& p) { p.inst.m_str2004 = "16"; }, kPageInstaller,
         IDS_VALUE_RANGE, 2004, NoticeKind::MessageBox, {1, 15}},
        {"line monitoring", [](PageValues& p) { p.inst.m_n2033 = 4; }, kPageInstaller,
         IDS_CHECK_SELECTION, 2033, NoticeKind::MessageBox, {}},
        {"format marked",
         [](PageValues& p) { p.report.m_nFormat2 = DecodeComboHex(0x1F, p.report.m_format2Items, IDS_INVALID_FORMAT_SUFFIX); },
         kPageInstaller, IDS_CHECK_SELECTION, kIdcFormat2, NoticeKind::MessageBox, {}},
        {"PGM type", [](PageValues& p) { p.inst.m_nPgmType[3] = -1; }, kPageInstaller,
         IDS_PGM_CHANGE_TYPE, kIdcPgmList, NoticeKind::MessageBox, {4}},
        {"PGM pulse", [](PageValues& p) { p.inst.m_nPgmPulse[1] = 300; }, kPageInstaller,
         IDS_PGM_PULSE_RANGE, kIdcPgmList, NoticeKind::MessageBox, {2}},
        {"round period", [](PageValues& p) { p.inst.m_str2028 = "0"; }, kPageInstaller,
         IDS_VALUE_NONZERO, 2028, NoticeKind::MessageBox, {}},
        {"autoarm time, installer active",
         [](PageValues& p) { p.inst.m_b2134 = 1; p.inst.m_str2020 = "24:00"; }, kPageInstaller,
         IDS_TIME_INVALID, 2020, NoticeKind::Balloon, {}},
        {"autoarm time, master active",
         [](PageValues& p) { p.inst.m_b2134 = 1; p.master.m_str2212 = "24:00"; }, kPageMaster,
         IDS_TIME_INVALID, 2212, NoticeKind::Balloon, {}},
        {"rounds start invalid", [](PageValues& p) { p.inst.m_str2026 = "9:99"; }, kPageInstaller,
         IDS_TIME_INVALID, 2026, NoticeKind::Balloon, {}},
        {"inactivity time empty", [](PageValues& p) { p.inst.m_str2023 = " "; }, kPageInstaller,
         IDS_TIME_REQUIRED, 2023, NoticeKind::Balloon, {}},
        {"partition B inactivity, partitioned",
         [](PageValues& p) { p.inst.m_bPartitioned = 1; p.inst.m_str2158 = ""; }, kPageInstaller,
         IDS_TIME_REQUIRED, 2158, NoticeKind::Balloon, {}},
        {"PGM time", [](PageValues& p) { p.inst.m_bPgmOffSet[0] = 1; p.inst.m_timePgmOff[0].hour = 31; },
         kPageInstaller, IDS_PGM_TIME_INVALID, kIdcPgmList, NoticeKind::MessageBox, {1}},
        {"report code", [](PageValues& p) { p.report.m_n4x2Code[0] = 0x10; }, kPageInstaller,
         IDS_REPORT_CODE_RANGE, kIdcCodeList, NoticeKind::MessageBox, {1}},
        {"phone letters", [](PageValues& p) { p.report.m_strPhone1 = "12A"; }, kPageInstaller,
         IDS_PHONE_CHARACTERS, kIdcPhone1, NoticeKind::Balloon, {}},
        {"follow-me length", [](PageValues& p) { p.master.m_strFollowMePhone[0] = "0123456789012345"; },
         kPageMaster, IDS_PHONE_LENGTH, 2202, NoticeKind::Balloon, {15}},
        {"zone name", [](PageValues& p) { p.inst.m_strZoneName[2] = "€"; }, kPageInstaller,
         IDS_TEXT_CHARACTER, kIdcZoneList, NoticeKind::Balloon, {}},
        {"panel id", [](PageValues& p) { p.inst.m_strPanelId = "12345"; }, kPageInstaller,
         IDS_HEX_DIGITS, kIdcPanelId, NoticeKind::Balloon, {4}},
        {"installer code", [](PageValues& p) { p.inst.m_strInstallerCode = "12345"; },
         kPageInstaller, IDS_USER_CODE_LENGTH, kIdcInstallerCode, NoticeKind::Balloon, {}},
        {"maintenance code", [](PageValues& p) { p.inst.m_strUserCode[0] = "12x4"; },
         kPageInstaller, IDS_USER_CODE_LENGTH, kIdcInstallerUserList, NoticeKind::Balloon, {}},
        {"six digits in four-digit mode", [](PageValues& p) { p.master.m_strUserCode[7] = "123456"; },
         kPageInstaller, IDS_USER_CODE_FOUR_DIGITS, kIdcMasterUserList, NoticeKind::Balloon, {}},
        {"account of six digits", [](PageValues& p) { p.report.m_strAccount1 = "123456"; },
         kPageInstaller, IDS_HEX_DIGITS, kIdcAccount1, NoticeKind::Balloon, {4}},
        {"duress digit", [](PageValues& p) { p.master.m_strAmbushDigit = "x"; }, kPageInstaller,
         IDS_DURESS_DIGIT, kIdcAmbushDigit, NoticeKind::Balloon, {}},
        {"earliest of several",
         [](PageValues& p) { p.report.m_strAccount2 = "1"; p.inst.m_str2010 = "0"; }, kPageInstaller,
         IDS_VALUE_NONZERO, 2010, NoticeKind::MessageBox, {}},
    };
    for (const InvalidCase& c : cases) {
        Doc doc(36);
        PageValues p;
        ImageToPages(*doc.data, doc.Snap(), p);
        // Edits that must not reach the document when the store fails.
        p.master.m_strUserName[1] = "Novo";
        p.online.m_strNotes = "changed";
        p.inst.m_str2009 = "9";
        c.edit(p);
        const PageValues pagesBefore = p;
        const MemoryImage imageBefore = doc.data->m_image;

        EncodeResult r = PagesToImage(p, c.activePage, doc.Snap(), *doc.data);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->stringId, c.stringId) << c.name;
        EXPECT_EQ(r->controlId, c.controlId) << c.name;
        EXPECT_EQ(r->kind, c.kind) << c.name;
        EXPECT_EQ(r->args, c.args) << c.name;
        EXPECT_FALSE(r->Text().empty()) << c.name;
        EXPECT_EQ(doc.data->m_image, imageBefore) << c.name << ": a failed store changed the image";
        EXPECT_EQ(doc.data->m_userNames[1], "") << c.name;
        EXPECT_EQ(doc.data->m_notes, "") << c.name;
        EXPECT_EQ(p.inst.m_str2009, pagesBefore.inst.m_str2009) << c.name;
        // m_str2212 is checked as well, because a successful store hands shared values to the twin
        // page.
        EXPECT_EQ(p.master.m_str2212, pagesBefore.master.m_str2212) << c.name;
    }
}

TEST(PagesToImage, TimesFollowTheirChecksAndPartitionedMode)
{
    // A time is checked only when its tick box or partitioned mode needs it. An unchecked invalid
    // or empty time is stored with hour 0xFF. With partitioning on, the B autoarm text "x" makes
    // the store fail.
    const struct {
        const char* name;
        std::function<void(PageValues&)> edit;
        bool stored;
        int entry;
        uint8_t hour;
    } cases[] = {
        {"autoarm off, invalid time", [](PageValues& p) { p.inst.m_str2020 = "24:00"; }, true, 54, 0xFF},
        {"rounds start empty", [](PageValues& p) { p.inst.m_str2026 = ""; }, true, 56, 0xFF},
        {"not partitioned, B inactivity empty", [](PageValues& p) { p.inst.m_str2158 = ""; }, true, 62, 0xFF},
        {"B autoarm ticked, not partitioned",
         [](PageValues& p) { p.inst.m_b2166 = 1; p.inst.m_str2155 = "x"; }, true, 141, 0xFF},
        {"B autoarm ticked, partitioned",
         [](PageValues& p) { p.inst.m_b2166 = 1; p.inst.m_bPartitioned = 1; p.inst.m_str2155 = "x"; }, false, 141, 0},
        {"autodisarm ticked", [](PageValues& p) { p.inst.m_b2137 = 1; p.inst.m_str2021 = "5:07"; }, true, 143, 5},
    };
    for (const auto& c : cases) {
        Doc doc(36);
        PageValues p;
        ImageToPages(*doc.data, doc.Snap(), p);
        c.edit(p);
        EncodeResult r = PagesToImage(p, kPageInstaller, doc.Snap(), *doc.data);
        EXPECT_EQ(!r, c.stored) << c.name;
        if (c.stored) {
            EXPECT_EQ(doc.Byte(c.entry), c.hour) << c.name;
        }
    }
}

// ---- shared values --------------------------------------------------------------------

TEST(PagesToImage, SharedValuesComeFromOnePage)
{
    // With the installer page active, its copies (6:00 and 1111) are stored. With the master page
    // or 0 active, the master copies (7:00 and 2222) are stored instead.
    for (int active : {kPageInstaller, kPageMaster, 0}) {
        Doc doc(36);
        PageValues p;
        ImageToPages(*doc.data, doc.Snap(), p);
        p.inst.m_str2026 = "06:00";
        p.master.m_str2208 = "07:00";
        p.inst.m_strUserCode[1] = "1111";
        p.master.m_strUserCode[0] = "2222";
        ASSERT_FALSE(PagesToImage(p, active, doc.Snap(), *doc.data));
        const bool installer = active == kPageInstaller;
        EXPECT_EQ(doc.Byte(56), installer ? 6 : 7) << active;
        // The first byte of the shared record holds the first two code digits, 0x11 or 0x22.
        EXPECT_EQ(*doc.At(ee_user_codes.address), installer ? 0x11 : 0x22) << active;
        // Afterwards both pages show what was stored.
        EXPECT_EQ(p.inst.m_str2026, p.master.m_str2208);
        EXPECT_EQ(p.inst.m_strUserCode[1], p.master.m_strUserCode[0]);
    }
}

TEST(PagesToImage, AnEditSurvivesWhicheverPageWasSavedLast)
{
    // Installer page edited and saved, then another page is active.
    {
        Doc doc(36);
        PageValues p;
        ImageToPages(*doc.data, doc.Snap(), p);
        p.inst.m_str2028 = "45";
        p.inst.m_b2120 = 1;
        // Copying to the twin stands in for the page's own save. With active 0 the master copy is
        // stored, and it now carries the installer's edits.
        CopyInstallerToMaster(p.inst, p.master, 8); // the installer page's save
        ASSERT_FALSE(PagesToImage(p, 0, doc.Snap(), *doc.data));
        EXPECT_EQ(doc.Byte(68), 45);
        EXPECT_EQ(doc.Byte(34) & 0x80, 0x80);
    }
    // Master page edited and saved, then the installer page is active.
    {
        Doc doc(36);
        PageValues p;
        ImageToPages(*doc.data, doc.Snap(), p);
        p.master.m_str2211 = "12";
        p.master.m_timePgmOn[1] = PageTime::At(9, 15);
        p.inst.m_bPgmOnSet[1] = 1;
        // This time the master's edits reach the installer copy before the installer page is
        // stored.
        CopyMasterToInstaller(p.master, p.inst, 8); // the master page's save
        ASSERT_FALSE(PagesToImage(p, kPageInstaller, doc.Snap(), *doc.data));
        EXPECT_EQ(doc.Byte(69), 12);
        EXPECT_EQ(doc.Byte(149), 9);
        EXPECT_EQ(doc.Byte(157), 15);
    }
}

TEST(PagesToImage, MasterUserPermissionsComeFromTheInstallerPage)
{
    Doc doc(36);
    PageValues p;
    ImageToPages(*doc.data, doc.Snap(), p);
    p.inst.m_bUserOption[kLetterK][1] = 0;
    // Letter K comes from installer user 1, so the stored bit is cleared and the master copy is
    // overwritten with it.
    p.master.m_bUserOption[kLetterK][0] = 1; // not editable there
    ASSERT_FALSE(PagesToImage(p, kPageMaster, doc.Snap(), *doc.data));
    EXPECT_EQ(doc.At(ee_user_codes.address)[5] & 0x20, 0);
    EXPECT_EQ(p.master.m_bUserOption[kLetterK][0], 0);
}

TEST(PageValues, CopiesBetweenPagesFollowThePgmCount)
{
    InstallerValues inst;
    MasterValues master;
    inst.m_bUserPgm[1].fill(1);
    inst.m_bPgmOnSet.fill(1);
    inst.m_bPartitioned = 1;
    // Only PGMs 0-5 are copied when the count is 6. Index 6 keeps its old value, while
    // m_bPartitioned is copied regardless of the count.
    CopyInstallerToMaster(inst, master, 6);
    EXPECT_EQ(master.m_bUserPgm[0][5], 1);
    EXPECT_EQ(master.m_bUserPgm[0][6], 0);
    EXPECT_EQ(master.m_bPgmOnSet[6], 0);
    EXPECT_EQ(master.m_bPartitioned, 1);

    master.m_bPgmOnSet.fill(0);
    master.m_timePgmOn[0] = PageTime::At(1, 1);
    // Times copy back to the installer page, but the on-set flags do not.
    CopyMasterToInstaller(master, inst, 6);
    EXPECT_EQ(inst.m_timePgmOn[0], PageTime::At(1, 1));
    EXPECT_EQ(inst.m_bPgmOnSet[0], 1) << "the set flags stay the installer's";
}

TEST(PageValues, ConstructionDefaults)
{
    // These defaults apply before any decode. The master's PGM time starts at kZeroCTime, while
    // the installer's starts as NotSet.
    PageValues p;
    EXPECT_EQ(p.inst.m_strInstallerCode, "8264");
    EXPECT_EQ(p.inst.m_strPanelId, "8264");
    EXPECT_EQ(p.inst.m_strPcId, "8264");
    EXPECT_EQ(p.inst.m_strUserCode[0], "0000");
    EXPECT_EQ(p.inst.m_strUserCode[1], "0001");
    EXPECT_EQ(p.master.m_strUserCode[1], "0001");
    EXPECT_EQ(p.master.m_strUserCode[2], "");
    EXPECT_EQ(p.inst.m_n2033, 3);
    EXPECT_EQ(p.inst.m_str2007, "0");
    EXPECT_EQ(p.inst.m_timePgmOn[0], PageTime::NotSet());
    EXPECT_EQ(p.master.m_timePgmOn[0], kZeroCTime);
    EXPECT_EQ(p.report.m_format1Items.size(), 26u);
}
