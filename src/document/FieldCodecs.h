#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/FieldError.h"

namespace corvane {

// A CTime as the pages keep it: a set time of day is 1 January 2001 at that
// hour and minute (local time); a time that is not set is 1 January 2000 00:00.
struct PageTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    static constexpr PageTime At(int hour, int minute) { return {2001, 1, 1, hour, minute, 0}; }
    static constexpr PageTime NotSet() { return {}; }
    bool operator==(const PageTime&) const = default;
};

// Conversions between one page value and its bytes in the panel image.
// Decoders never fail: a byte pattern without a page form gives an empty
// text, an index of -1, a marked extra combo item or a time that is not set.
// Encoders return the error to show when the page value cannot be stored;
// on error the image bytes are left as they were unless noted.

// ---- decoders --------------------------------------------------------------

// Three bytes, two decimal digits each, high nibble first: the first 4 or 6
// digits; empty when any of them is not a decimal digit (FF FF FF: no code).
std::string DecodeUserCode(std::span<const uint8_t, 3> data, bool fourDigits);

// The first combo string that begins with the byte as two decimal digits, or -1.
int DecodeCellComboValue(uint8_t value, const std::vector<std::string>& comboStrings);

// Removes the items marking values without an item ("!!!..."), then returns
// the index of the item that begins with the byte as two hexadecimal digits.
// Without one, a marked item ("!!! " XX text-of-textId) is put first and 0 is
// returned.
int DecodeComboHex(uint8_t value, std::vector<std::string>& items, uint32_t textId);

// Sixteen nibbles, high nibble first: 0-9 and D, up to the first other nibble.
std::string DecodePhone(std::span<const uint8_t, 8> data);

// Empty for 0, else the high nibble as one hexadecimal digit.
std::string DecodeHexDigit(uint8_t value);

struct DecodedTime {
    PageTime time;
    uint8_t isSet = 0;
};
// Hour then minute; a valid time (hour <= 23, minute <= 59) is set.
DecodedTime DecodeTimeToCTime(std::span<const uint8_t, 2> hm);
// "%02d:%02d" of a valid time, else empty.
std::string DecodeTimeText(std::span<const uint8_t, 2> hm);
// A picker's time: the valid time, or 00:00 of the no-time day shown as valid.
PageTime DecodeTimeToPicker(std::span<const uint8_t, 2> hm);
// The picker form that shows an invalid time as no time.
std::optional<PageTime> DecodeTimeToPickerOrNone(std::span<const uint8_t, 2> hm);

// Up to the first 0x0D, at most 16 bytes, each byte the character of its code.
std::string DecodeText16(std::span<const uint8_t, 16> data);

// The low nibbles of four bytes as four hexadecimal digits.
std::string FormatLowNibbles4(std::span<const uint8_t, 4> data);

// ---- encoders --------------------------------------------------------------

// f7 in bit 7 ... f0 in bit 0; a value counts as set when it is not 0.
uint8_t EncodeFlags8(int f7, int f6, int f5, int f4, int f3, int f2, int f1, int f0);

// 0, 4 or 6 decimal digits. Empty writes FF FF FF. A 6-digit code is refused
// while the panel takes 4-digit codes (fourDigitMode).
EncodeResult EncodeUserCode(std::string_view text, bool fourDigitMode, int control,
                            std::span<uint8_t, 3> out);

// The leading two-digit number of combo string `index`, or 0xFF when that
// string does not begin with a number; an index without a string is refused.
EncodeResult EncodeCellComboValue(int index, const std::vector<std::string>& comboStrings,
                                  int control, uint8_t& out);

// The leading two hexadecimal digits of the selected item. A marked item, or
// no selection, is refused. On success the marked items are removed and the
// index follows its item.
EncodeResult EncodeComboHex(std::vector<std::string>& items, int& index, int control,
                            uint8_t& out);

// A decimal number from minValue to maxValue (1 to 255 for a whole byte).
EncodeResult EncodeNonZeroValue(std::string_view text, int control, uint8_t& out,
                                int maxValue = 255);

// A plain number from 0 to maxValue stored in one byte.
EncodeResult EncodeByteValue(int value, int control, uint8_t& out, int maxValue = 255);

// "hour:min". The text is trimmed in place. Empty writes FF FF when the field
// is not validated or may be empty; an invalid time writes FF FF when the field
// is not validated.
EncodeResult EncodeTimeText(bool validate, bool emptyAllowed, std::string& text, int control,
                            std::span<uint8_t, 2> out);

// A picker's hour and minute.
EncodeResult EncodeTimePicker(const PageTime& time, int control, std::span<uint8_t, 2> out);

// Exactly four hexadecimal digits into two bytes.
EncodeResult EncodeHex4(std::string_view text, int control, std::span<uint8_t, 2> out);

// Empty writes 0; one hexadecimal digit goes into the high nibble.
EncodeResult EncodeHexDigit(std::string_view text, int control, uint8_t& out);

// At most maxLength digits and D (d is taken as D), one per nibble from the
// high nibble of byte 0; the rest of the eight bytes is F.
EncodeResult EncodePhone(std::string_view text, int control, std::span<uint8_t, 8> out,
                         size_t maxLength = 16);

// At most 16 characters, each the byte of its code; the rest 0x0D. Characters
// above 255 have no byte and are refused.
EncodeResult EncodeText16(std::string_view text, int control, std::span<uint8_t, 16> out);

// ---- forms of single fields ------------------------------------------------

// The keypad welcome text: like a text of 16, but only 0x20 to 0x7F are kept;
// other bytes and characters become blanks both ways.
std::string DecodeWelcomeText(std::span<const uint8_t, 16> data);
void EncodeWelcomeText(std::string_view text, std::span<uint8_t, 16> out);

// The duress digit in the high nibble; the low nibble is written 0xF.
std::string DecodeDuressDigit(uint8_t value);
EncodeResult EncodeDuressDigit(std::string_view text, int control, uint8_t& out);

// A count kept in the low nibble, 0 meaning 3. Returns the text and the byte
// as the panel should hold it (high nibble 0).
struct NibbleCount {
    std::string text;
    uint8_t normalized = 3;
};
NibbleCount DecodeNibbleCount(uint8_t value);

// A PGM type: the combo string that begins with the byte as two hexadecimal
// digits (or -1), and back the hexadecimal number at the start of the chosen
// string; refused with the PGM's 1-based number when there is none.
int DecodePgmType(uint8_t value, const std::vector<std::string>& comboStrings);
EncodeResult EncodePgmType(int index, const std::vector<std::string>& comboStrings, int pgm,
                           int control, uint8_t& out);

// The index of the first string that begins with `prefix`, from `start`, or -1.
int FindComboString(const std::vector<std::string>& strings, int start, std::string_view prefix);

} // namespace corvane
