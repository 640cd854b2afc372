/*
 * Checks the EEPROM location records: how PlaceAfter sets a record to sit right behind another,
 * that a new EepromMap marks every entry absent with address 0xFFFF, the fixed page-4 addresses,
 * and that ImageBytes, EntryBytes and PairBytes give an empty range instead of one that would
 * reach outside the buffer. Every non-empty range is checked to point into the buffer itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "model/AddressRecords.h"

using namespace corvane;

TEST(AddressRecords, PlaceAfter)
{
    struct Case {
        eeloc_t source;
        uint16_t length;
        eeloc_t expected;
    };
    // The new address is source address plus source length, and the new length is the argument.
    // For example, 0x0AA + 4 gives 0x0AE. An absent source at 0xFFFF keeps the result absent. The
    // sum wraps in 16 bits, so 0xFFFE + 4 gives 0x0002.
    const Case cases[] = {
        {{0x0AA, 4}, 1, {0x0AE, 1}},
        {{0xFFFF, 4}, 2, {0xFFFF, 2}},
        {{0xFFFF, 0xFFFF}, 16, {0xFFFF, 16}},
        {{0xFFFE, 4}, 1, {0x0002, 1}},
        {{0x300, 16}, 16, {0x310, 16}},
    };
    for (const auto& c : cases) {
        // Starts from unrelated values, so each case shows PlaceAfter replacing both fields.
        eeloc_t e{0x1234, 9};
        e.PlaceAfter(c.source, c.length);
        EXPECT_EQ(e, c.expected) << c.source.address;
    }
}

TEST(AddressRecords, NewMapHasEveryEntryAbsent)
{
    EepromMap map;
    for (int n = 0; n < kEepromMapEntries; ++n) {
        EXPECT_EQ(map[n].address, 0xFFFF);
        EXPECT_EQ(map[n].length, 0xFFFF);
        EXPECT_FALSE(map.IsPresent(n));
    }
    // A default-built record is absent but has length 1, unlike a new map entry, whose length is
    // also 0xFFFF.
    EXPECT_EQ(eeloc_t{}.address, 0xFFFF);
    EXPECT_EQ(eeloc_t{}.length, 1);
}

TEST(AddressRecords, PageFourConstants)
{
    const uint16_t expected[] = {0x400, 0x402, 0x404, 0x406, 0x408, 0x40A, 0x410, 0x416, 0x41C};
    // Nine page-4 records, each one byte long; the panel ID and the user codes are two of them.
    ASSERT_EQ(ee_page4_locations.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(ee_page4_locations[i].address, expected[i]) << i;
        EXPECT_EQ(ee_page4_locations[i].length, 1) << i;
    }
    EXPECT_EQ(ee_panel_id.address, 0x406);
    EXPECT_EQ(ee_user_codes.address, 0x416);
}

TEST(AddressRecords, ImageBytesNeverLeaveTheImage)
{
    std::array<uint8_t, 65536> image{};
    struct Case {
        uint16_t address;
        size_t length;
        size_t expectedSize;
    };
    // Address 0xFFFF counts as absent even though the byte exists. A range may end exactly at the
    // buffer's end: 0xFFFE + 2 = 65536 fits, 0xFFFE + 4 does not. 0x0001 + 65536 runs one byte
    // over.
    const Case cases[] = {
        {0x0000, 1, 1},
        {0x0524, 16, 16},
        {0xFFFF, 1, 0},      // absent mark
        {0xFFFF, 0xFFFF, 0}, // absent entry of a new map
        {0xFFFE, 2, 2},      // the last two bytes
        {0xFFFE, 4, 0},      // would run past the end
        {0x0100, 0, 0},
        {0x0000, 65536, 65536},
        {0x0001, 65536, 0},
    };
    for (const auto& c : cases) {
        auto bytes = ImageBytes(image, c.address, c.length);
        EXPECT_EQ(bytes.size(), c.expectedSize) << c.address << "+" << c.length;
        if (!bytes.empty()) {
            EXPECT_EQ(bytes.data(), image.data() + c.address);
        }
    }
    // A smaller buffer bounds the range by its own size.
    std::vector<uint8_t> small(8);
    // 6 + 2 = 8 ends at the buffer's size, 6 + 3 = 9 passes it, and a range starting at 8 starts
    // at the end.
    EXPECT_EQ(ImageBytes(small, 6, 2).size(), 2u);
    EXPECT_TRUE(ImageBytes(small, 6, 3).empty());
    EXPECT_TRUE(ImageBytes(small, 8, 1).empty());
}

TEST(AddressRecords, EntryAndPairAccessorsRefuseUnusableEntries)
{
    std::array<uint8_t, 65536> image{};
    const auto& constImage = image;
    EepromMap map;
    map[1] = {0x010, 4};
    map[2] = {0xFFFE, 4}; // runs past the end
    map[81] = {0x101, 2};
    // A pair's range starts one byte before the entry's address and is two bytes long, so address
    // 0x101 gives 0x100 to 0x101, and address 0 would start below the image.
    map[82] = {0x000, 2}; // a pair cannot start below 0
    map[83] = {0x103, 1}; // not a pair entry

    EXPECT_TRUE(map.EntryBytes(image, 0).empty()); // absent
    EXPECT_EQ(map.EntryBytes(image, 1).size(), 4u);
    // The const overload yields the same pointer into the image.
    EXPECT_EQ(map.EntryBytes(constImage, 1).data(), constImage.data() + 0x10);
    EXPECT_TRUE(map.EntryBytes(image, 2).empty());
    EXPECT_TRUE(map.EntryBytes(image, -1).empty());
    EXPECT_TRUE(map.EntryBytes(image, kEepromMapEntries).empty());
    EXPECT_FALSE(map.IsPresent(kEepromMapEntries));

    auto pair = map.PairBytes(image, 81);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair.data(), image.data() + 0x100);
    EXPECT_TRUE(map.PairBytes(image, 82).empty());
    EXPECT_TRUE(map.PairBytes(image, 83).empty());
    EXPECT_TRUE(map.PairBytes(image, 84).empty()); // absent
    // An index past the map gives an empty range from the const overload too.
    EXPECT_TRUE(map.PairBytes(constImage, 300).empty());
}
