/*
 * Tests the field codecs that turn fixed-size settings images (packed digit nibbles, binary hour
 * and minute, hex codes, 16-byte texts) into editable text, picker times or combo indices and
 * back. Each Encode function writes into an output array or byte and returns an EncodeResult that
 * is empty on success; a refusal carries a string id, notice kind, control id, focus mode and
 * format arguments. Most tests prefill the output with 0xEE or other marker bytes so they can see
 * whether a refusal left it alone. Round-trip tests encode and then decode to check that the two
 * halves agree. The combo tests depend on DecodeComboHex adding a marker item to the caller's list
 * and on EncodeComboHex removing it.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "document/FieldCodecs.h"
#include "document/PageStrings.h"
#include "document/PageValues.h"

using namespace corvane;

namespace {

using Bytes3 = std::array<uint8_t, 3>;
using Bytes8 = std::array<uint8_t, 8>;
using Bytes16 = std::array<uint8_t, 16>;

// Control id passed to every encoder; refusals are expected to hand it back in controlId so the
// notice can point at the right field.
constexpr int kCtl = 4242;

// Builds a 16-byte text image with the given bytes first and 0x0D in every later byte, the padding
// EncodeText16 writes after the text. For example, {0x41, 0x42, 0x43} gives 'A', 'B', 'C' followed
// by thirteen 0x0D bytes.
Bytes16 Text16Bytes(std::initializer_list<uint8_t> head)
{
    Bytes16 b;
    b.fill(0x0D);
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

} // namespace

// ---- user codes ---------------------------------------------------------------

struct UserCodeDecodeCase {
    // Three bytes, two digit nibbles each, high nibble first; FF FF FF means no code.
    Bytes3 data;
    bool fourDigits;
    const char* text;
};

TEST(UserCode, Decodes)
{
    // In four-digit mode only the first four nibbles are read, so a bad fifth or sixth nibble is
    // ignored. In six-digit mode all six must be 0 to 9, or the result is empty.
    const UserCodeDecodeCase cases[] = {
        {{0xFF, 0xFF, 0xFF}, false, ""},
        {{0xFF, 0xFF, 0xFF}, true, ""},
        {{0x12, 0x34, 0x00}, false, "123400"},
        {{0x12, 0x34, 0x00}, true, "1234"},
        {{0x12, 0x34, 0x56}, false, "123456"},
        {{0x12, 0x34, 0x56}, true, "1234"},
        {{0x12, 0x3A, 0x00}, true, ""},     // a nibble above 9
        {{0x12, 0x34, 0x5F}, false, ""},
        {{0x12, 0x34, 0x5F}, true, "1234"}, // the bad nibble lies beyond four digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeUserCode(c.data, c.fourDigits), c.text) << c.text;
}

struct UserCodeEncodeCase {
    const char* text;
    bool fourDigitMode;
    Bytes3 out;       // bytes afterwards (start FF-filled with 0xEE marker in byte 0)
    uint32_t errorId; // 0: stored
};

TEST(UserCode, EncodesOrRefuses)
{
    // A wrong length or a non-digit still overwrites the image with FF FF FF. Only the
    // six-digits-in-four-digit-mode refusal leaves the 0xEE marker in place. A four-digit code in
    // six-digit mode gets 00 as its third byte.
    const UserCodeEncodeCase cases[] = {
        {"", false, {0xFF, 0xFF, 0xFF}, 0},
        {"1234", false, {0x12, 0x34, 0x00}, 0},
        {"1234", true, {0x12, 0x34, 0x00}, 0},
        {"123456", false, {0x12, 0x34, 0x56}, 0},
        {"000000", false, {0x00, 0x00, 0x00}, 0},
        {"12345", false, {0xFF, 0xFF, 0xFF}, IDS_USER_CODE_LENGTH},
        {"123", true, {0xFF, 0xFF, 0xFF}, IDS_USER_CODE_LENGTH},
        {"12a4", false, {0xFF, 0xFF, 0xFF}, IDS_USER_CODE_LENGTH}, // digits only
        {"12 4", false, {0xFF, 0xFF, 0xFF}, IDS_USER_CODE_LENGTH},
        {"123456", true, {0xEE, 0xEE, 0xEE}, IDS_USER_CODE_FOUR_DIGITS}, // too long for the mode
    };
    for (const auto& c : cases) {
        // 0xEE cannot come from a valid encode, so it shows whether the encoder wrote anything at
        // all.
        Bytes3 out{0xEE, 0xEE, 0xEE};
        EncodeResult r = EncodeUserCode(c.text, c.fourDigitMode, kCtl, out);
        EXPECT_EQ(out, c.out) << c.text;
        if (c.errorId == 0) {
            EXPECT_FALSE(r) << c.text;
        } else {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(r->stringId, c.errorId);
            EXPECT_EQ(r->kind, NoticeKind::Balloon);
            EXPECT_EQ(r->controlId, kCtl);
        }
    }
}

TEST(UserCode, EveryValidCodeRoundTrips)
{
    // A step of 37 samples 271 codes from 0000 to 9990; "%04d" keeps leading zeros, so a code such
    // as "0037" must survive the round trip.
    for (int v = 0; v < 10000; v += 37) {
        char text[8];
        std::snprintf(text, sizeof text, "%04d", v);
        Bytes3 out{};
        ASSERT_FALSE(EncodeUserCode(text, true, kCtl, out));
        EXPECT_EQ(DecodeUserCode(out, true), text);
    }
}

// ---- telephone numbers --------------------------------------------------------

TEST(Phone, DecodesAndEncodesThePartsExample)
{
    // Digits are packed two per byte, high nibble first, with D as nibble 0xD. The unused nibbles
    // are F, and decoding stops at the first one.
    const Bytes8 image{0x01, 0x23, 0x4D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(DecodePhone(image), "01234D");
    Bytes8 out{};
    ASSERT_FALSE(EncodePhone("01234D", kCtl, out));
    EXPECT_EQ(out, image);
}

TEST(Phone, Decodes)
{
    // Nibbles A, E and F end the number (so 0x12 0x3A gives "123"), and 0xD reads as 'D'. Without
    // a terminator all sixteen nibbles are read.
    const struct {
        Bytes8 data;
        const char* text;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ""},
        {{0x12, 0x3A, 0x45, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "123"},  // A ends it
        {{0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "1"},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xD0, 0x12, 0x34}, "0123456789D01234"}, // all sixteen
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodePhone(c.data), c.text);
}

TEST(Phone, EncodesDigitsAndDOnly)
{
    Bytes8 out{};
    // Letters are taken in either case, and every nibble after the text is filled with F.
    ASSERT_FALSE(EncodePhone("d9", kCtl, out)); // d is read as D
    EXPECT_EQ(out, (Bytes8{0xD9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_FALSE(EncodePhone("", kCtl, out));
    EXPECT_EQ(out, (Bytes8{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_FALSE(EncodePhone("0123456789D01234", kCtl, out));
    EXPECT_EQ(DecodePhone(out), "0123456789D01234");

    const Bytes8 before{1, 2, 3, 4, 5, 6, 7, 8};
    // Only digits and D are accepted; 'A' is refused because it would read back as the end of the
    // number.
    for (const char* bad : {"12A4", "1-2", "12 3", "*1"}) {
        out = before;
        EncodeResult r = EncodePhone(bad, kCtl, out);
        ASSERT_TRUE(r) << bad;
        EXPECT_EQ(r->stringId, IDS_PHONE_CHARACTERS);
        EXPECT_EQ(r->kind, NoticeKind::Balloon);
        EXPECT_EQ(out, before) << "a refused number leaves the image alone";
    }
    // The optional fourth argument caps the digit count; the cap is passed back as the single
    // format argument of the length message.
    EncodeResult longer = EncodePhone("0123456789012345", kCtl, out, 15);
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->stringId, IDS_PHONE_LENGTH);
    EXPECT_EQ(longer->args, std::vector<int>{15});
    EXPECT_TRUE(EncodePhone("01234567890123456", kCtl, out)); // 17 do not fit 8 bytes
}

// ---- times --------------------------------------------------------------------

TEST(TimeText, Decodes)
{
    // The two bytes hold the hour and minute as plain binary (23 is 0x17), not as digit nibbles.
    // An hour above 23, a minute above 59 or FF FF decodes to empty.
    const struct {
        std::array<uint8_t, 2> hm;
        const char* text;
    } cases[] = {
        {{7, 5}, "07:05"}, {{0, 0}, "00:00"}, {{23, 59}, "23:59"},
        {{0x17, 0x3C}, ""}, // minute 60
        {{24, 0}, ""},      {{0xFF, 0xFF}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeTimeText(c.hm), c.text);
}

// validate turns range checking on; emptyAllowed decides whether blank text is accepted;
// memberAfter is the edit text after the call, which may be trimmed in place.
struct TimeEncodeCase {
    const char* text;
    bool validate;
    bool emptyAllowed;
    std::array<uint8_t, 2> out;
    uint32_t errorId;
    const char* memberAfter;
};

TEST(TimeText, Encodes)
{
    // Surrounding blanks are trimmed from the member and one-digit parts are accepted. With
    // validation off, a bad time is stored as FF FF without a notice. With validation on, it is
    // refused and the output is left as 0xEE. Blank text gives IDS_TIME_REQUIRED only when it is
    // validated and not allowed; otherwise it stores FF FF.
    const TimeEncodeCase cases[] = {
        {" 7:5 ", true, false, {7, 5}, 0, "7:5"},
        {"23:59", true, false, {23, 59}, 0, "23:59"},
        {"24:00", true, false, {0xEE, 0xEE}, IDS_TIME_INVALID, "24:00"},
        {"24:00", false, false, {0xFF, 0xFF}, 0, "24:00"},
        {"12:60", true, true, {0xEE, 0xEE}, IDS_TIME_INVALID, "12:60"},
        {"-1:10", true, true, {0xEE, 0xEE}, IDS_TIME_INVALID, "-1:10"},
        {"12", true, true, {0xEE, 0xEE}, IDS_TIME_INVALID, "12"},
        {"  ", true, false, {0xEE, 0xEE}, IDS_TIME_REQUIRED, ""},
        {"", true, true, {0xFF, 0xFF}, 0, ""},
        {"", false, false, {0xFF, 0xFF}, 0, ""},
    };
    for (const auto& c : cases) {
        std::string member = c.text;
        std::array<uint8_t, 2> out{0xEE, 0xEE};
        EncodeResult r = EncodeTimeText(c.validate, c.emptyAllowed, member, kCtl, out);
        EXPECT_EQ(out, c.out) << c.text;
        EXPECT_EQ(member, c.memberAfter) << c.text;
        if (c.errorId) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(r->stringId, c.errorId);
            EXPECT_EQ(r->kind, NoticeKind::Balloon);
        } else {
            EXPECT_FALSE(r) << c.text;
        }
    }
}

TEST(TimeCTime, DecodesSetAndNotSet)
{
    // A set time is placed on 2001-01-01, while an unset one becomes 2000-01-01 00:00 with isSet
    // 0.
    DecodedTime set = DecodeTimeToCTime(std::array<uint8_t, 2>{13, 45});
    EXPECT_EQ(set.time, (PageTime{2001, 1, 1, 13, 45, 0}));
    EXPECT_EQ(set.isSet, 1);
    DecodedTime none = DecodeTimeToCTime(std::array<uint8_t, 2>{0xFF, 0xFF});
    EXPECT_EQ(none.time, (PageTime{2000, 1, 1, 0, 0, 0}));
    EXPECT_EQ(none.isSet, 0);

    // An FF hour alone is enough for "not set", whatever the minute byte holds.
    EXPECT_EQ(DecodeTimeToPicker(std::array<uint8_t, 2>{0xFF, 0}), PageTime::NotSet());
    EXPECT_FALSE(DecodeTimeToPickerOrNone(std::array<uint8_t, 2>{0xFF, 0}));
    EXPECT_EQ(DecodeTimeToPickerOrNone(std::array<uint8_t, 2>{1, 2}), PageTime::At(1, 2));

    std::array<uint8_t, 2> out{};
    ASSERT_FALSE(EncodeTimePicker(PageTime::At(1, 0), kCtl, out));
    EXPECT_EQ(out, (std::array<uint8_t, 2>{1, 0}));
    // Hour 24 is refused by the picker encoder as well.
    EXPECT_TRUE(EncodeTimePicker(PageTime{2001, 1, 1, 24, 0, 0}, kCtl, out));
}

// ---- numbers ------------------------------------------------------------------

TEST(NonZeroValue, EncodesOrRefuses)
{
    // Text is parsed as decimal, with leading zeros allowed. Empty text asks for a value with
    // plain focus; zero or non-numeric text gives IDS_VALUE_NONZERO; anything outside 1 to max
    // gives IDS_VALUE_RANGE. The last two select the whole field, and every refusal leaves the
    // byte as 0xEE.
    const struct {
        const char* text;
        int max;
        uint8_t out;
        uint32_t errorId;
        FocusMode focus;
    } cases[] = {
        {"30", 255, 30, 0, FocusMode::None},
        {"255", 255, 255, 0, FocusMode::None},
        {"007", 255, 7, 0, FocusMode::None},
        {"", 255, 0xEE, IDS_VALUE_REQUIRED, FocusMode::Focus},
        {"0", 255, 0xEE, IDS_VALUE_NONZERO, FocusMode::FocusSelectAll},
        {"abc", 255, 0xEE, IDS_VALUE_NONZERO, FocusMode::FocusSelectAll},
        // 300 s must not become 44 s.
        {"300", 255, 0xEE, IDS_VALUE_RANGE, FocusMode::FocusSelectAll},
        {"256", 255, 0xEE, IDS_VALUE_RANGE, FocusMode::FocusSelectAll},
        {"-5", 255, 0xEE, IDS_VALUE_RANGE, FocusMode::FocusSelectAll},
        {"15", 15, 15, 0, FocusMode::None},
        {"16", 15, 0xEE, IDS_VALUE_RANGE, FocusMode::FocusSelectAll},
    };
    for (const auto& c : cases) {
        uint8_t out = 0xEE;
        EncodeResult r = EncodeNonZeroValue(c.text, kCtl, out, c.max);
        EXPECT_EQ(out, c.out) << c.text;
        if (c.errorId) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(r->stringId, c.errorId) << c.text;
            EXPECT_EQ(r->kind, NoticeKind::MessageBox);
            EXPECT_EQ(r->focus, c.focus) << c.text;
            EXPECT_EQ(r->controlId, kCtl);
        } else {
            EXPECT_FALSE(r) << c.text;
        }
    }
    // Without a max argument the limit is 255. The range arguments {1, 255} are substituted into
    // the message text.
    uint8_t out = 0;
    EncodeResult r = EncodeNonZeroValue("300", kCtl, out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->args, (std::vector<int>{1, 255}));
    EXPECT_EQ(r->Text(), "Tem que ter um valor entre 1 e 255.");
}

TEST(ByteValue, RefusesWhatDoesNotFit)
{
    uint8_t out = 0;
    // The int is checked against 0 to 255 before it is stored; a refused value leaves the previous
    // 255 in place.
    EXPECT_FALSE(EncodeByteValue(255, kCtl, out));
    EXPECT_EQ(out, 255);
    EXPECT_TRUE(EncodeByteValue(256, kCtl, out));
    EXPECT_TRUE(EncodeByteValue(-1, kCtl, out));
    EXPECT_EQ(out, 255);
}

TEST(NibbleCount, ZeroCountsAsThreeAndHighNibbleIsDropped)
{
    // Only the low nibble counts, and a zero nibble is replaced by 3 in both the text and the
    // normalized byte.
    EXPECT_EQ(DecodeNibbleCount(0x05).text, "5");
    EXPECT_EQ(DecodeNibbleCount(0x05).normalized, 0x05);
    EXPECT_EQ(DecodeNibbleCount(0x50).text, "3");
    EXPECT_EQ(DecodeNibbleCount(0x50).normalized, 0x03);
    EXPECT_EQ(DecodeNibbleCount(0xFF).text, "15");
}

// ---- hexadecimal --------------------------------------------------------------

TEST(Hex4, EncodesExactlyFourDigits)
{
    // Exactly four hex digits in either case are accepted, with the first pair going into byte 0.
    // Blanks, a 0x prefix and any other length are refused with the digit count 4 as the argument,
    // and the output is left untouched.
    std::array<uint8_t, 2> out{};
    ASSERT_FALSE(EncodeHex4("8264", kCtl, out));
    EXPECT_EQ(out, (std::array<uint8_t, 2>{0x82, 0x64}));
    ASSERT_FALSE(EncodeHex4("aBcD", kCtl, out));
    EXPECT_EQ(out, (std::array<uint8_t, 2>{0xAB, 0xCD}));
    for (const char* bad : {"", "123", "123456", "12G4", " 123", "0x12"}) {
        out = {1, 2};
        EncodeResult r = EncodeHex4(bad, kCtl, out);
        ASSERT_TRUE(r) << bad;
        EXPECT_EQ(r->stringId, IDS_HEX_DIGITS);
        EXPECT_EQ(r->args, std::vector<int>{4});
        EXPECT_EQ(r->Text(), "Tem que ter um dígito 4 (HEX).");
        EXPECT_EQ(out, (std::array<uint8_t, 2>{1, 2}));
    }
}

TEST(HexDigit, EmptyAndZeroShareTheByte)
{
    // The digit goes into the high nibble (a becomes 0xA0), so an empty field and a typed 0 both
    // store 0x00, which decodes as empty.
    uint8_t out = 0xEE;
    ASSERT_FALSE(EncodeHexDigit("", kCtl, out));
    EXPECT_EQ(out, 0x00);
    EXPECT_EQ(DecodeHexDigit(0x00), "");
    ASSERT_FALSE(EncodeHexDigit("0", kCtl, out));
    EXPECT_EQ(DecodeHexDigit(out), "") << "a typed 0 reads back as an empty field";
    ASSERT_FALSE(EncodeHexDigit("a", kCtl, out));
    EXPECT_EQ(out, 0xA0);
    EXPECT_EQ(DecodeHexDigit(out), "A");
    EXPECT_EQ(DecodeHexDigit(0xF0), "F");
    for (const char* bad : {"G", "12", " "}) {
        EncodeResult r = EncodeHexDigit(bad, kCtl, out);
        ASSERT_TRUE(r) << bad;
        EXPECT_EQ(r->args, std::vector<int>{1});
    }
}

TEST(ComboHex, MarksValuesWithoutItemAndRefusesThem)
{
    // Every item starts with its code as two hex digits and a slash.
    std::vector<std::string> items = ReportFormatItems();
    ASSERT_EQ(items.size(), 26u);
    EXPECT_EQ(items.front(), "00/10PPS, 4x2 paridade, 1400Hz");
    EXPECT_EQ(items.back(), "90/DTMF, Ademco Contact ID");

    // 0x1F matches no item, so a marker item built from the value and the suffix string is
    // inserted at index 0 and selected. The list grows to 27.
    int index = DecodeComboHex(0x1F, items, IDS_INVALID_FORMAT_SUFFIX);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(items.size(), 27u);
    EXPECT_EQ(items[0], "!!! 1F/Invalid communication format");

    uint8_t out = 0xEE;
    // Saving while the marker is selected is refused as a message box; neither the byte nor the
    // list changes.
    EncodeResult r = EncodeComboHex(items, index, kCtl, out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->stringId, IDS_CHECK_SELECTION);
    EXPECT_EQ(r->kind, NoticeKind::MessageBox);
    EXPECT_EQ(r->focus, FocusMode::Focus);
    EXPECT_EQ(out, 0xEE);
    EXPECT_EQ(items.size(), 27u) << "the mark stays until a real item is chosen";

    // Picking a real item stores it and drops the mark; the index follows.
    index = 5;
    const std::string chosen = items[5];
    // The marker is removed and the index is shifted from 5 to 4 through the reference, so it
    // still names the chosen text. The stored byte is that item's leading hex code, here 0x04.
    ASSERT_FALSE(EncodeComboHex(items, index, kCtl, out));
    EXPECT_EQ(items.size(), 26u);
    EXPECT_EQ(items[static_cast<size_t>(index)], chosen);
    EXPECT_EQ(out, 0x04);

    // A later decode of a known value removes any mark as well.
    DecodeComboHex(0x1F, items, IDS_INVALID_FORMAT_SUFFIX);
    // Decoding a known value first drops the marker left by the previous decode, so the returned
    // index refers to the plain 26-item list.
    index = DecodeComboHex(0x90, items, IDS_INVALID_FORMAT_SUFFIX);
    EXPECT_EQ(items.size(), 26u);
    EXPECT_EQ(items[static_cast<size_t>(index)], "90/DTMF, Ademco Contact ID");

    index = -1;
    EXPECT_TRUE(EncodeComboHex(items, index, kCtl, out));
}

TEST(ComboHex, EveryItemRoundTrips)
{
    std::vector<std::string> items = ReportFormatItems();
    // Checks that each item's code decodes back to that item's own index.
    for (size_t i = 0; i < items.size(); ++i) {
        int index = static_cast<int>(i);
        uint8_t out = 0;
        ASSERT_FALSE(EncodeComboHex(items, index, kCtl, out));
        EXPECT_EQ(DecodeComboHex(out, items, IDS_INVALID_FORMAT_SUFFIX), static_cast<int>(i));
    }
}

TEST(CellCombo, DecodesAndEncodesByLeadingDecimalCode)
{
    // Here the leading number is read as decimal, so "10/" is byte 10 (0x0A), not 0x10. A value
    // with no item gives -1.
    const std::vector<std::string> types{"00/desligada", "01/temporizada 1", "06/24h utilidade",
                                         "10/24h tamper", "16/ronda"};
    EXPECT_EQ(DecodeCellComboValue(10, types), 3);
    EXPECT_EQ(DecodeCellComboValue(16, types), 4);
    EXPECT_EQ(DecodeCellComboValue(7, types), -1);
    EXPECT_EQ(DecodeCellComboValue(0xFF, types), -1);
    uint8_t out = 0;
    ASSERT_FALSE(EncodeCellComboValue(3, types, kCtl, out));
    EXPECT_EQ(out, 10);
    EncodeResult r = EncodeCellComboValue(-1, types, kCtl, out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->stringId, IDS_CHECK_SELECTION);
    EXPECT_EQ(out, 10);
    // An item with no leading number stores 0xFF.
    const std::vector<std::string> unnumbered{"none"};
    ASSERT_FALSE(EncodeCellComboValue(0, unnumbered, kCtl, out));
    EXPECT_EQ(out, 0xFF);
}

TEST(PgmType, DecodesAndEncodesByLeadingHexCode)
{
    // PGM codes are read as hex ("4A/" is 0x4A). The third EncodePgmType argument is a zero-based
    // PGM index, and 4 appears as PGM5 in the message.
    const std::vector<std::string> types{"00/desligado", "4A/pulso problemas na linha telefônica",
                                         "5F/pulso após alarme zona 16"};
    EXPECT_EQ(DecodePgmType(0x4A, types), 1);
    EXPECT_EQ(DecodePgmType(0x4B, types), -1);
    uint8_t out = 0;
    ASSERT_FALSE(EncodePgmType(2, types, 0, kCtl, out));
    EXPECT_EQ(out, 0x5F);
    EncodeResult r = EncodePgmType(-1, types, 4, kCtl, out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->stringId, IDS_PGM_CHANGE_TYPE);
    EXPECT_EQ(r->Text(), "Alterar PGM5 na página do instalador.");
}

// ---- texts --------------------------------------------------------------------

TEST(Text16, EncodesAndDecodes)
{
    Bytes16 out{};
    ASSERT_FALSE(EncodeText16("ABC", kCtl, out));
    EXPECT_EQ(out, Text16Bytes({0x41, 0x42, 0x43}));

    Bytes16 full;
    // With no 0x0D padding, all sixteen bytes are read as text.
    for (size_t i = 0; i < 16; ++i)
        full[i] = static_cast<uint8_t>('a' + i);
    EXPECT_EQ(DecodeText16(full), "abcdefghijklmnop");

    // Latin-1 characters keep their code both ways.
    ASSERT_FALSE(EncodeText16("Sala ç", kCtl, out));
    // "Sala " takes five bytes, so the ç lands at index 5 as the single byte 0xE7.
    EXPECT_EQ(out[5], 0xE7);
    EXPECT_EQ(DecodeText16(out), "Sala ç");

    // Longer texts keep their first 16 characters.
    ASSERT_FALSE(EncodeText16("abcdefghijklmnopqrst", kCtl, out));
    EXPECT_EQ(out, full);
}

TEST(Text16, RefusesCharactersWithoutAByte)
{
    // € has no single Latin-1 byte, so the whole text is refused and the image stays as it was.
    Bytes16 out = Text16Bytes({1, 2, 3});
    const Bytes16 before = out;
    EncodeResult r = EncodeText16("Sala €", kCtl, out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->stringId, IDS_TEXT_CHARACTER);
    EXPECT_EQ(out, before);
}

TEST(WelcomeText, KeepsPrintableAsciiOnly)
{
    Bytes16 out{};
    // Each character outside printable ASCII, such as á or the tab, becomes one space.
    EncodeWelcomeText("Olá\tX", out);
    EXPECT_EQ(out, Text16Bytes({'O', 'l', ' ', ' ', 'X'}));
    // Bytes below 0x20 and from 0x80 up decode as spaces, while 0x7F is kept. The 0x0D padding
    // does not appear in the result, but a real trailing space does.
    EXPECT_EQ(DecodeWelcomeText(Text16Bytes({'A', 0x01, 0x7F, 0x80})), "A \x7F ");
    EXPECT_EQ(DecodeWelcomeText(Text16Bytes({0x20})), " ");
}

// ---- small forms --------------------------------------------------------------

TEST(DuressDigit, UsesTheHighNibble)
{
    // The digit is stored in the high nibble with F below it; empty text stores 0 there. A high
    // nibble above 9 decodes as "0", and a refused entry leaves the byte untouched.
    uint8_t out = 0;
    ASSERT_FALSE(EncodeDuressDigit("7", kCtl, out));
    EXPECT_EQ(out, 0x7F);
    ASSERT_FALSE(EncodeDuressDigit("", kCtl, out));
    EXPECT_EQ(out, 0x0F);
    EXPECT_EQ(DecodeDuressDigit(0x7F), "7");
    EXPECT_EQ(DecodeDuressDigit(0x0F), "0");
    EXPECT_EQ(DecodeDuressDigit(0xAF), "0");
    for (const char* bad : {"x", "12", "-"}) {
        out = 0x3F;
        EncodeResult r = EncodeDuressDigit(bad, kCtl, out);
        ASSERT_TRUE(r) << bad;
        EXPECT_EQ(r->stringId, IDS_DURESS_DIGIT);
        EXPECT_EQ(out, 0x3F);
    }
}

TEST(Flags8, FirstValueIsBit7)
{
    // Arguments map to bits 7 down to 0. In the third case, values 2, -1 and 1 set bits 7, 5 and
    // 3, which gives 0x80 + 0x20 + 0x08 = 0xA8.
    EXPECT_EQ(EncodeFlags8(1, 0, 0, 0, 0, 0, 0, 0), 0x80);
    EXPECT_EQ(EncodeFlags8(0, 0, 0, 0, 0, 0, 0, 1), 0x01);
    EXPECT_EQ(EncodeFlags8(2, 0, -1, 0, 1, 0, 0, 0), 0xA8) << "any non-zero value sets its bit";
}

TEST(LowNibbles, FormatsFourDigits)
{
    // Each byte contributes only its low nibble as one hex digit: 0x1A gives A, 0xF2 gives 2, 0x03
    // gives 3 and 0xEE gives E.
    EXPECT_EQ(FormatLowNibbles4(std::array<uint8_t, 4>{0x1A, 0xF2, 0x03, 0xEE}), "A23E");
}
