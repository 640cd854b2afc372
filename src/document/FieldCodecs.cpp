/*
 * Converts between the raw bytes of the panel image and the texts, combo indexes and times shown
 * on the pages. Decoders read fixed-size byte spans and build display values. Encoders check the
 * page value and either fill the output bytes or return an error that names a message and the
 * control to point at. Digit fields are packed two per byte, high nibble first, through the nibble
 * helpers. Combo values are matched to items by the code at the start of each item's text.
 */
#include "document/FieldCodecs.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "document/PageStrings.h"
#include "platform/TextCodec.h"
#include "document/TextScan.h"
#include "platform/StringTable.h"

namespace corvane {

namespace {

// Ends a text field. Decoders stop at it, and encoders fill the unused bytes of the 16 with it.
constexpr uint8_t kTextEnd = 0x0D;
// Caps the sum so long digit runs cannot overflow. A capped value stays above 0xFF, so range
// checks on it still fail.
constexpr long long kSaturated = 0xFFFFFFFFLL; // far above any byte value

// Items starting with "!!!" are the placeholders DecodeComboHex inserts for codes that have no
// item. EncodeComboHex refuses them.
bool IsMarkedItem(const std::string& item)
{
    return item.compare(0, 3, "!!!") == 0;
}

std::string Hex2(uint8_t value)
{
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", value);
    return buf;
}

// Up to `maxDigits` digits of the given base at the start of the text, after
// blanks, as the C scanner reads a field of that width.
std::optional<long long> LeadingNumber(std::string_view text, int base, size_t maxDigits)
{
    // Example: "  123" in base 10 with two digits at most gives 12. "x" gives no value.
    size_t i = 0;
    while (i < text.size() && IsScanSpace(text[i]))
        ++i;
    long long v = 0;
    size_t digits = 0;
    while (i < text.size() && digits < maxDigits) {
        int d = DigitValue(text[i], base);
        if (d < 0)
            break;
        v = std::min<long long>(v * base + d, kSaturated);
        ++digits;
        ++i;
    }
    if (digits == 0)
        return std::nullopt;
    return v;
}

void PutNibble(std::span<uint8_t> out, size_t index, uint8_t value)
{
    // An even index is the high nibble and an odd index is the low one. For example, index 3 is
    // the low nibble of byte 1.
    uint8_t& b = out[index / 2];
    if (index % 2 == 0)
        b = static_cast<uint8_t>((b & 0x0F) | (value << 4));
    else
        b = static_cast<uint8_t>((b & 0xF0) | (value & 0x0F));
}

uint8_t GetNibble(std::span<const uint8_t> data, size_t index)
{
    uint8_t b = data[index / 2];
    return index % 2 == 0 ? static_cast<uint8_t>(b >> 4) : static_cast<uint8_t>(b & 0x0F);
}

} // namespace

// ---- text helpers ------------------------------------------------------------

int FindComboString(const std::vector<std::string>& strings, int start, std::string_view prefix)
{
    // A negative start counts as 0. The first item whose text begins with the prefix wins.
    for (size_t i = static_cast<size_t>(std::max(start, 0)); i < strings.size(); ++i)
        if (strings[i].compare(0, prefix.size(), prefix) == 0 && strings[i].size() >= prefix.size())
            return static_cast<int>(i);
    return -1;
}

// ---- decoders ----------------------------------------------------------------

std::string DecodeUserCode(std::span<const uint8_t, 3> data, bool fourDigits)
{
    // Any nibble above 9, such as an 0xF fill, gives empty text. EncodeUserCode writes empty text
    // back as FF bytes.
    const size_t n = fourDigits ? 4 : 6;
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        uint8_t d = GetNibble(data, i);
        if (d > 9)
            return {};
        text.push_back(static_cast<char>('0' + d));
    }
    return text;
}

int DecodeCellComboValue(uint8_t value, const std::vector<std::string>& comboStrings)
{
    char buf[8];
    // Value 7 looks for items starting "07".
    std::snprintf(buf, sizeof buf, "%02d", value);
    return FindComboString(comboStrings, 0, buf);
}

int DecodeComboHex(uint8_t value, std::vector<std::string>& items, uint32_t textId)
{
    // Drops the placeholder left by an earlier decode, so the list holds at most one. An unmatched
    // code such as 0x1A gets a new placeholder "!!! 1A…" at the front, and index 0 is returned.
    std::erase_if(items, IsMarkedItem);
    const std::string code = Hex2(value);
    int index = FindComboString(items, 0, code);
    if (index >= 0)
        return index;
    items.insert(items.begin(), "!!! " + code + LoadResString(textId));
    return 0;
}

std::string DecodePhone(std::span<const uint8_t, 8> data)
{
    std::string text;
    // A nibble 0xD shows as 'D', and the first other non-digit nibble ends the number. For
    // example, bytes 12 3F give "123".
    for (size_t i = 0; i < 16; ++i) {
        uint8_t n = GetNibble(data, i);
        if (n <= 9)
            text.push_back(static_cast<char>('0' + n));
        else if (n == 0xD)
            text.push_back('D');
        else
            break;
    }
    return text;
}

std::string DecodeHexDigit(uint8_t value)
{
    // A zero byte shows as empty. Otherwise only the high nibble is printed, so 0x05 shows "0".
    if (value == 0)
        return {};
    char buf[4];
    std::snprintf(buf, sizeof buf, "%1X", value >> 4);
    return buf;
}

namespace {
bool IsValidTime(std::span<const uint8_t, 2> hm)
{
    return hm[0] <= 23 && hm[1] <= 59;
}
} // namespace

DecodedTime DecodeTimeToCTime(std::span<const uint8_t, 2> hm)
{
    // The second value is 1 for a valid hour and minute. It is 0, with NotSet, for anything else,
    // such as FF FF.
    if (IsValidTime(hm))
        return {PageTime::At(hm[0], hm[1]), 1};
    return {PageTime::NotSet(), 0};
}

std::string DecodeTimeText(std::span<const uint8_t, 2> hm)
{
    // An invalid time gives empty text, which EncodeTimeText stores back as FF FF.
    if (!IsValidTime(hm))
        return {};
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", hm[0], hm[1]);
    return buf;
}

PageTime DecodeTimeToPicker(std::span<const uint8_t, 2> hm)
{
    return DecodeTimeToCTime(hm).time;
}

std::optional<PageTime> DecodeTimeToPickerOrNone(std::span<const uint8_t, 2> hm)
{
    if (!IsValidTime(hm))
        return std::nullopt;
    return PageTime::At(hm[0], hm[1]);
}

std::string DecodeText16(std::span<const uint8_t, 16> data)
{
    std::string bytes;
    // The bytes are read as Latin-1 and converted to UTF-8. EncodeText16 reverses this.
    for (uint8_t b : data) {
        if (b == kTextEnd)
            break;
        bytes.push_back(static_cast<char>(b));
    }
    return Latin1BytesToUtf8(bytes);
}

std::string FormatLowNibbles4(std::span<const uint8_t, 4> data)
{
    char buf[8];
    // Only the low nibble of each byte is shown. For example, 31 32 33 34 gives "1234".
    std::snprintf(buf, sizeof buf, "%1X%1X%1X%1X", data[0] & 0x0F, data[1] & 0x0F, data[2] & 0x0F,
                  data[3] & 0x0F);
    return buf;
}

// ---- encoders ----------------------------------------------------------------

uint8_t EncodeFlags8(int f7, int f6, int f5, int f4, int f3, int f2, int f1, int f0)
{
    // f7 lands in bit 7 (0x80) and f0 in bit 0, and any nonzero flag counts as set. For example,
    // f7=1 and f0=1 give 0x81.
    const int f[8] = {f7, f6, f5, f4, f3, f2, f1, f0};
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (f[i] != 0)
            out = static_cast<uint8_t>(out | (0x80 >> i));
    return out;
}

EncodeResult EncodeUserCode(std::string_view text, bool fourDigitMode, int control,
                            std::span<uint8_t, 3> out)
{
    // Empty text is not an error: all three bytes become FF, which DecodeUserCode reads back as
    // empty.
    if (text.empty()) {
        std::fill(out.begin(), out.end(), uint8_t{0xFF});
        return std::nullopt;
    }
    const bool digitsOnly = std::all_of(text.begin(), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
    // A bad length or a non-digit character fills FF before reporting. Six digits in four-digit
    // mode are reported without touching the output.
    if ((text.size() != 4 && text.size() != 6) || !digitsOnly) {
        std::fill(out.begin(), out.end(), uint8_t{0xFF});
        return BalloonError(IDS_USER_CODE_LENGTH, control);
    }
    if (text.size() == 6 && fourDigitMode)
        return BalloonError(IDS_USER_CODE_FOUR_DIGITS, control);
    std::fill(out.begin(), out.end(), uint8_t{0});
    // Shifts each digit into its byte. "1234" gives 12 34 00, and "123456" gives 12 34 56.
    for (size_t i = 0; i < text.size(); ++i)
        out[i / 2] = static_cast<uint8_t>(out[i / 2] * 16 + (text[i] - '0'));
    return std::nullopt;
}

EncodeResult EncodeCellComboValue(int index, const std::vector<std::string>& comboStrings,
                                  int control, uint8_t& out)
{
    if (index < 0 || static_cast<size_t>(index) >= comboStrings.size())
        return MessageBoxError(IDS_CHECK_SELECTION, control);
    // Takes up to two leading decimal digits of the item. An item without digits writes FF and is
    // not treated as an error.
    auto n = LeadingNumber(comboStrings[static_cast<size_t>(index)], 10, 2);
    out = n ? static_cast<uint8_t>(*n) : uint8_t{0xFF};
    return std::nullopt;
}

EncodeResult EncodeComboHex(std::vector<std::string>& items, int& index, int control,
                            uint8_t& out)
{
    if (index < 0 || static_cast<size_t>(index) >= items.size() ||
        IsMarkedItem(items[static_cast<size_t>(index)]))
        return MessageBoxError(IDS_CHECK_SELECTION, control, FocusMode::Focus);
    const std::string selected = items[static_cast<size_t>(index)];
    auto n = LeadingNumber(selected, 16, 2);
    if (!n)
        return MessageBoxError(IDS_CHECK_SELECTION, control, FocusMode::Focus);
    out = static_cast<uint8_t>(*n);
    // After a successful read, the placeholders are removed and the index is moved to the same
    // text in the shorter list. For example, a selection at 3 becomes 2 when the placeholder was
    // at 0.
    std::erase_if(items, IsMarkedItem);
    index = static_cast<int>(std::find(items.begin(), items.end(), selected) - items.begin());
    return std::nullopt;
}

EncodeResult EncodeNonZeroValue(std::string_view text, int control, uint8_t& out, int maxValue)
{
    if (text.empty())
        return MessageBoxError(IDS_VALUE_REQUIRED, control, FocusMode::Focus);
    // Text that cannot be read, and zero, both get the nonzero message. A negative value or one
    // above maxValue gets the range message with bounds 1 and maxValue.
    auto n = ScanInt(text);
    if (!n || n->value == 0)
        return MessageBoxError(IDS_VALUE_NONZERO, control, FocusMode::FocusSelectAll);
    if (n->value < 1 || n->value > maxValue)
        return MessageBoxError(IDS_VALUE_RANGE, control, FocusMode::FocusSelectAll, {1, maxValue});
    out = static_cast<uint8_t>(n->value);
    return std::nullopt;
}

EncodeResult EncodeByteValue(int value, int control, uint8_t& out, int maxValue)
{
    if (value < 0 || value > maxValue)
        return MessageBoxError(IDS_VALUE_RANGE, control, FocusMode::FocusSelectAll, {0, maxValue});
    out = static_cast<uint8_t>(value);
    return std::nullopt;
}

EncodeResult EncodeTimeText(bool validate, bool emptyAllowed, std::string& text, int control,
                            std::span<uint8_t, 2> out)
{
    // The trimmed text is written back into the caller's string, so the page keeps the stored
    // form.
    text = std::string(TrimScanSpace(text));
    if (text.empty()) {
        // Empty text is an error only when it is checked and not allowed. Otherwise FF FF marks
        // the time as not set.
        if (validate && !emptyAllowed)
            return BalloonError(IDS_TIME_REQUIRED, control);
        out[0] = out[1] = 0xFF;
        return std::nullopt;
    }
    auto hm = ScanHourMinute(text);
    if (hm && hm->first >= 0 && hm->first < 24 && hm->second >= 0 && hm->second < 60) {
        out[0] = static_cast<uint8_t>(hm->first);
        out[1] = static_cast<uint8_t>(hm->second);
        return std::nullopt;
    }
    // Invalid text that is not checked is stored as FF FF, like empty text.
    if (validate)
        return BalloonError(IDS_TIME_INVALID, control);
    out[0] = out[1] = 0xFF;
    return std::nullopt;
}

EncodeResult EncodeTimePicker(const PageTime& time, int control, std::span<uint8_t, 2> out)
{
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59)
        return BalloonError(IDS_TIME_INVALID, control);
    out[0] = static_cast<uint8_t>(time.hour);
    out[1] = static_cast<uint8_t>(time.minute);
    return std::nullopt;
}

EncodeResult EncodeHex4(std::string_view text, int control, std::span<uint8_t, 2> out)
{
    if (text.size() != 4 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return DigitValue(c, 16) >= 0; }))
        return BalloonError(IDS_HEX_DIGITS, control, {4});
    // For example, "1A2B" gives 0x1A and 0x2B.
    out[0] = static_cast<uint8_t>(DigitValue(text[0], 16) * 16 + DigitValue(text[1], 16));
    out[1] = static_cast<uint8_t>(DigitValue(text[2], 16) * 16 + DigitValue(text[3], 16));
    return std::nullopt;
}

EncodeResult EncodeHexDigit(std::string_view text, int control, uint8_t& out)
{
    if (text.empty()) {
        out = 0x00;
        return std::nullopt;
    }
    if (text.size() != 1 || DigitValue(text[0], 16) < 0)
        return BalloonError(IDS_HEX_DIGITS, control, {1});
    // The digit goes into the high nibble and the low nibble stays 0. So "7" gives 0x70, which
    // DecodeHexDigit shows as "7".
    out = static_cast<uint8_t>(DigitValue(text[0], 16) << 4);
    return std::nullopt;
}

EncodeResult EncodePhone(std::string_view text, int control, std::span<uint8_t, 8> out,
                         size_t maxLength)
{
    // Characters are checked before length, and a lower-case 'd' is accepted.
    for (char c : text)
        if (!(c >= '0' && c <= '9') && c != 'D' && c != 'd')
            return BalloonError(IDS_PHONE_CHARACTERS, control);
    // Sixteen nibbles fit the eight bytes. Unused nibbles stay F, where DecodePhone stops. For
    // example, "12D" gives 12 DF FF….
    maxLength = std::min<size_t>(maxLength, 16);
    if (text.size() > maxLength)
        return BalloonError(IDS_PHONE_LENGTH, control, {static_cast<int>(maxLength)});
    std::fill(out.begin(), out.end(), uint8_t{0xFF});
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        PutNibble(out, i, (c == 'D' || c == 'd') ? uint8_t{0xD} : static_cast<uint8_t>(c - '0'));
    }
    return std::nullopt;
}

EncodeResult EncodeText16(std::string_view text, int control, std::span<uint8_t, 16> out)
{
    // Text is cut to 16 UTF-16 units before the check, so a character above 0xFF beyond the 16th
    // is dropped without an error.
    std::u16string chars = Utf8ToUtf16(text);
    if (chars.size() > 16)
        chars.resize(16);
    for (char16_t c : chars)
        if (c > 0xFF)
            return BalloonError(IDS_TEXT_CHARACTER, control);
    std::fill(out.begin(), out.end(), kTextEnd);
    for (size_t i = 0; i < chars.size(); ++i)
        out[i] = static_cast<uint8_t>(chars[i]);
    return std::nullopt;
}

// ---- forms of single fields --------------------------------------------------

namespace {
bool IsWelcomeByte(char16_t c)
{
    // Only 0x20–0x7F pass. Anything else becomes a space when decoding and when encoding, with no
    // error.
    return c >= 0x20 && c <= 0x7F;
}
} // namespace

std::string DecodeWelcomeText(std::span<const uint8_t, 16> data)
{
    std::string text;
    for (uint8_t b : data) {
        if (b == kTextEnd)
            break;
        text.push_back(IsWelcomeByte(b) ? static_cast<char>(b) : ' ');
    }
    return text;
}

void EncodeWelcomeText(std::string_view text, std::span<uint8_t, 16> out)
{
    std::u16string chars = Utf8ToUtf16(text);
    if (chars.size() > 16)
        chars.resize(16);
    std::fill(out.begin(), out.end(), kTextEnd);
    for (size_t i = 0; i < chars.size(); ++i)
        out[i] = IsWelcomeByte(chars[i]) ? static_cast<uint8_t>(chars[i]) : uint8_t{0x20};
}

std::string DecodeDuressDigit(uint8_t value)
{
    // The high nibble holds the digit, and a value above 9 shows as 0.
    int digit = value >> 4;
    return std::to_string(digit > 9 ? 0 : digit);
}

EncodeResult EncodeDuressDigit(std::string_view text, int control, uint8_t& out)
{
    int digit = 0;
    if (!text.empty()) {
        if (text.size() != 1 || text[0] < '0' || text[0] > '9')
            return BalloonError(IDS_DURESS_DIGIT, control);
        digit = text[0] - '0';
    }
    // Empty text stores digit 0, and the low nibble is always F. For example, "5" gives 0x5F.
    out = static_cast<uint8_t>((digit << 4) | 0x0F);
    return std::nullopt;
}

NibbleCount DecodeNibbleCount(uint8_t value)
{
    // A low nibble of 0 reads as 3. The result holds both the text and the count as a byte.
    int n = value & 0x0F;
    if (n == 0)
        n = 3;
    return {std::to_string(n), static_cast<uint8_t>(n)};
}

int DecodePgmType(uint8_t value, const std::vector<std::string>& comboStrings)
{
    // The code is matched as two hex digits. For example, 0x2C looks for items starting "2C".
    return FindComboString(comboStrings, 0, Hex2(value));
}

EncodeResult EncodePgmType(int index, const std::vector<std::string>& comboStrings, int pgm,
                           int control, uint8_t& out)
{
    std::string_view text;
    if (index >= 0 && static_cast<size_t>(index) < comboStrings.size())
        text = comboStrings[static_cast<size_t>(index)];
    // The number of hex digits is not limited. An index outside the list leaves the text empty,
    // which fails and reports the 1-based PGM number.
    auto n = LeadingNumber(text, 16, std::numeric_limits<size_t>::max());
    if (!n || *n > 0xFF)
        return MessageBoxError(IDS_PGM_CHANGE_TYPE, control, FocusMode::None, {pgm + 1});
    out = static_cast<uint8_t>(*n);
    return std::nullopt;
}

} // namespace corvane
