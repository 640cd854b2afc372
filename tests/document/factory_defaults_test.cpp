/*
 * Builds a document for each panel model code, lays out its EEPROM map and resets it to factory
 * defaults, then checks the memory image byte by byte. The checks cover zone records, bytes shared
 * by every model, and writes that stay inside mapped parameters and the page-4 records. They also
 * cover oversized reported counts, which stay within the image, and entries moved past its end,
 * which are refused. A reset clears lists, names and texts but keeps the read and write images,
 * the map and the RAM locations. A digest of each model's whole image catches any change to a
 * default.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "document/AddressMap.h"
#include "document/FactoryDefaults.h"
#include "link/session/CUploadData.h"
#include "model/PanelModel.h"

using namespace corvane;

namespace {

// Pairs a model with the upload data that the map and the defaults are written into. image() gives
// read access to that data's memory image.
struct Doc {
    PanelModel model;
    std::unique_ptr<CUploadData> data = std::make_unique<CUploadData>();
    const MemoryImage& image() const { return data->m_image; }
};

// Sets the model first, then builds the map from it, then writes defaults through that map. The
// reset test uses the same order.
std::unique_ptr<Doc> NewDoc(uint8_t code)
{
    auto d = std::make_unique<Doc>();
    d->model.SetModel(code);
    BuildEepromMap(d->model, *d->data);
    ResetToDefaults(d->model, *d->data);
    return d;
}

// Copies n bytes starting at address into a vector, so EXPECT_EQ can compare them with a byte list
// and print both sides.
std::vector<uint8_t> At(const MemoryImage& image, uint16_t address, size_t n)
{
    return std::vector<uint8_t>(image.begin() + address, image.begin() + address + n);
}

// 64-bit FNV-1a over every image byte, using the standard offset basis and prime. Each byte is
// XORed in before the multiply.
uint64_t Fnv1a(const MemoryImage& image)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : image) {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    return h;
}

using Bytes = std::vector<uint8_t>;

} // namespace

TEST(FactoryDefaults, Model36ZonesReportCodesAndPageFive)
{
    auto d = NewDoc(36);
    const EepromMap& map = d->data->m_eepromMap;
    for (int z = 0; z < 16; ++z) {
        // Zones 0 and 1 each have their own record, and zones 2-7 share one. Zones 8-15 get a
        // record whose only set bit is 0x80 in the fourth byte.
        const Bytes expected = z == 0 ? Bytes{0x01, 0xEC, 0x28, 0x80}
                               : z == 1 ? Bytes{0x03, 0xE2, 0x28, 0x80}
                               : z < 8  ? Bytes{0x04, 0xE0, 0x28, 0x80}
                                        : Bytes{0x00, 0x00, 0x00, 0x80};
        EXPECT_EQ(At(d->image(), map[z].address, 4), expected) << "zone " << z;
    }
    // These bytes are checked at a fixed address, not through the map.
    EXPECT_EQ(At(d->image(), 0x132, 8), (Bytes{0x81, 0x00, 0x81, 0x00, 0x84, 0x00, 0x84, 0x00}));
    EXPECT_EQ(d->image()[0x524], 0x20);
    for (uint16_t a = 0x525; a <= 0x533; ++a)
        EXPECT_EQ(d->image()[a], 0x0D) << a;
}

TEST(FactoryDefaults, Model33)
{
    auto d = NewDoc(33);
    const EepromMap& map = d->data->m_eepromMap;
    for (int z = 0; z < 12; ++z) {
        const Bytes expected = z == 0 ? Bytes{0x01, 0xEC, 0x28, 0x80}
                               : z == 1 ? Bytes{0x03, 0xE2, 0x28, 0x80}
                                        : Bytes{0x04, 0xE0, 0x28, 0x80};
        EXPECT_EQ(At(d->image(), map[z].address, 4), expected) << "zone " << z;
    }
    // For model 33 these sixteen bytes keep 0xFF, and the listed entries are absent from its map.
    for (uint16_t a = 0x032; a <= 0x041; ++a)
        EXPECT_EQ(d->image()[a], 0xFF) << a;
    for (int e : {104, 105, 106, 107, 108, 109, 214})
        EXPECT_FALSE(map.IsPresent(e));
    // 0x524 is 0x416 + 6 × 45. With entry 214 absent, this byte range shows the same six-byte
    // pattern as the user record at 0x41C.
    EXPECT_EQ(At(d->image(), 0x524, 6), (Bytes{0xFF, 0xFF, 0xFF, 0xC4, 0x00, 0x00}));
}

TEST(FactoryDefaults, Model34)
{
    auto d = NewDoc(34);
    const EepromMap& map = d->data->m_eepromMap;
    // Model 34 has defaults only up to zone 11. Zones 12-15 keep the 0xFF of an unwritten image.
    for (int z = 2; z < 6; ++z)
        EXPECT_EQ(At(d->image(), map[z].address, 4), (Bytes{0x04, 0xE0, 0x28, 0x80})) << z;
    for (int z = 6; z < 12; ++z)
        EXPECT_EQ(At(d->image(), map[z].address, 4), (Bytes{0x00, 0x00, 0x00, 0x80})) << z;
    for (int z = 12; z < 16; ++z)
        EXPECT_EQ(At(d->image(), map[z].address, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF})) << z;
    // A two-byte entry is read from one byte before its map address, the same span rule the
    // allowed-range test applies.
    EXPECT_EQ(At(d->image(), map[104].address - 1, 4), (Bytes{0x32, 0x00, 0x31, 0x00}));
}

TEST(FactoryDefaults, CommonBytesOfEveryModel)
{
    // Codes 33 through 41 are the models these tests cover. Each model gets a fresh document.
    for (uint8_t code = 33; code <= 41; ++code) {
        auto d = NewDoc(code);
        const auto& img = d->image();
        const EepromMap& map = d->data->m_eepromMap;
        SCOPED_TRACE(int(code));
        EXPECT_EQ(img[0], 0xAA);                  // the layout marker is not kept
        EXPECT_EQ(img[map[67].address], 0x0F);
        EXPECT_EQ(img[0x100], 0x01);              // entry 196 = first byte of entry 81's pair
        EXPECT_EQ(At(img, 0x100, 2), (Bytes{0x01, 0xC0}));
        EXPECT_EQ(At(img, map[193].address - 1, 4), (Bytes{0x45, 0x50, 0x45, 0xE0}));
        EXPECT_EQ(At(img, map[140].address - 1, 2), (Bytes{0x54, 0x00}));
        // Fixed page-4 addresses: six bytes from 0x406, then records at 0x410, 0x416 and 0x41C,
        // each six bytes after the one before.
        EXPECT_EQ(At(img, 0x406, 7), (Bytes{0x82, 0x64, 0x82, 0x64, 0x90, 0x90, 0x00}));
        EXPECT_EQ(At(img, 0x410, 6), (Bytes{0xFF, 0xFF, 0xFF, 0xFC, 0x00, 0x00}));
        EXPECT_EQ(At(img, 0x416, 6), (Bytes{0x12, 0x34, 0x00, 0xFF, 0xFF, 0xE0}));
        EXPECT_EQ(At(img, 0x41C, 6), (Bytes{0xFF, 0xFF, 0xFF, 0xC4, 0x00, 0x00}));
        for (int e : {16, 17})
            EXPECT_EQ(img[map[e].address], 0x1E);
        for (int e = 38; e <= 45; ++e)
            EXPECT_EQ(img[map[e].address], 0x48) << e;
        for (int e = 46; e <= 53; ++e)
            EXPECT_EQ(img[map[e].address], 0x02) << e;
        for (int e : {25, 54, 55, 56, 57, 58, 59, 141, 148, 179, 181, 185, 195})
            EXPECT_EQ(img[map[e].address], 0xFF) << e;
        EXPECT_EQ(img[map[66].address], 0x18);
        EXPECT_EQ(img[0x078], 0xFF); // the byte the layout leaves out
        // Entries 198-213 are sixteen-byte blocks, each filled with 0x0D.
        for (int e = 198; e <= 213; ++e)
            EXPECT_EQ(At(img, map[e].address, 16), Bytes(16, 0x0D)) << e;
    }
}

// The map is built but no defaults are written. The lists, names, texts and side images are then
// filled, so the reset has something to clear or to keep.
TEST(FactoryDefaults, ResetsListsNamesAndTextsButNothingElse)
{
    Doc d;
    d.model.SetModel(40);
    BuildEepromMap(d.model, *d.data);
    auto& data = *d.data;
    data.m_eventListNames = {"a", "b"};
    data.m_eventLists = {{"x"}, {"y", "z"}};
    data.m_eventListCount = 2;
    data.m_userNames[0] = "Ana";
    data.m_userNames[255] = "Zé";
    data.m_spareText = "spare";
    data.m_notes = "notes";
    data.m_readImage[5] = 0x12;
    data.m_writeImage[6] = 0x34;
    // Copies are taken before the reset, so the map and the RAM locations can be compared by value
    // afterwards.
    const EepromMap map = data.m_eepromMap;
    const auto ram = data.m_ramLocations;

    ResetToDefaults(d.model, data);

    // The reset leaves exactly one list, with one name and no events, and a count that matches.
    ASSERT_EQ(data.m_eventListCount, 1);
    ASSERT_EQ(data.m_eventListNames.size(), 1u);
    EXPECT_EQ(data.m_eventListNames[0], "Lista atual");
    ASSERT_EQ(data.m_eventLists.size(), 1u);
    EXPECT_TRUE(data.m_eventLists[0].empty());
    for (const auto& name : data.m_userNames)
        EXPECT_TRUE(name.empty());
    EXPECT_TRUE(data.m_spareText.empty());
    EXPECT_TRUE(data.m_notes.empty());
    // The read and write images are separate from m_image, and the reset leaves them as they were.
    EXPECT_EQ(data.m_readImage[5], 0x12);
    EXPECT_EQ(data.m_writeImage[6], 0x34);
    EXPECT_EQ(data.m_eepromMap.entries, map.entries);
    EXPECT_EQ(data.m_ramLocations, ram);
    EXPECT_EQ(d.model.Code(), 40);
}

// Every byte that is not 0xFF lies in a parameter of the model's map, in the
// page-4 identification and user records, or is the marker byte 0.
TEST(FactoryDefaults, WritesOnlyInsideTheModelsParameters)
{
    // The mask of allowed bytes starts with byte 0. Each present entry's span is added to it, then
    // the page-4 area.
    for (uint8_t code = 33; code <= 41; ++code) {
        auto d = NewDoc(code);
        const EepromMap& map = d->data->m_eepromMap;
        std::vector<bool> allowed(kImageSize, false);
        allowed[0] = true;
        for (int e = 0; e < kEepromMapEntries; ++e) {
            const eeloc_t loc = map[e];
            if (loc.IsAbsent())
                continue;
            // A two-byte entry's address names its second byte, so its span starts one byte
            // earlier. For example, {0x101, 2} covers 0x100 and 0x101.
            const int start = loc.length == 2 ? loc.address - 1 : loc.address;
            for (int a = start; a < start + loc.length; ++a)
                allowed[static_cast<size_t>(a)] = true;
        }
        // The page-4 area runs from 0x406 to the end of the user records. They start at 0x416 and
        // take six bytes each, so a model with U users ends at 0x416 + 6U.
        for (int a = 0x406; a < 0x416 + 6 * d->model.Users(); ++a)
            allowed[static_cast<size_t>(a)] = true;
        for (size_t a = 0; a < kImageSize; ++a) {
            if (d->image()[a] != 0xFF) {
                EXPECT_TRUE(allowed[a]) << "model " << int(code) << " byte " << a;
            }
        }
    }
}

TEST(FactoryDefaults, BoundedCountsKeepEveryWriteInsideTheImage)
{
    // A panel that reported more than the program holds.
    Doc d;
    // The reported counts of 255 are more than the program holds. Users() is bounded to kMaxUsers,
    // so the writes stop inside the image.
    d.model.SetReportedModel(41, 255, 255, 255);
    BuildEepromMap(d.model, *d.data);
    ResetToDefaults(d.model, *d.data);
    EXPECT_EQ(d.model.Users(), kMaxUsers);
    // The record at 0x416 + 6 × 48 = 0x536 ends at 0x53C, which is where entry 214 starts.
    EXPECT_EQ(At(d.image(), 0x416 + 6 * 48, 6), (Bytes{0xFF, 0xFF, 0xFF, 0xC4, 0x00, 0x00}));
    EXPECT_EQ(d.image()[0x53C], 0x20); // entry 214 behind user 49
    // Entry 214's sixteen bytes end at 0x54B, so nothing from 0x54C onward is written.
    for (uint16_t a = 0x54C; a < 0x600; ++a)
        EXPECT_EQ(d.image()[a], 0xFF) << a; // nothing behind it

    // A map with nothing present gets only the page-4 bytes and byte 0.
    EepromMap empty;
    MemoryImage image;
    // With no entry present, 0x100 gets no default and keeps 0xFF. Byte 0 still gets its marker.
    WriteDefaultImage(d.model.Snapshot(), empty, image);
    EXPECT_EQ(image[0], 0xAA);
    EXPECT_EQ(image[0xFFFF], 0xFF);
    EXPECT_EQ(image[0x100], 0xFF);

    // Entries moved to the end of the image are refused, not run past it.
    EepromMap damaged = d.data->m_eepromMap;
    // The loop checks 0xFFF0 up to the image end, which covers all three moved spans. 0xFFF8 + 16
    // and 0xFFFE + 4 both reach past 0xFFFF.
    damaged[214] = {0xFFF8, 16};
    damaged[81] = {0xFFFF, 2};
    damaged[0] = {0xFFFE, 4};
    WriteDefaultImage(d.model.Snapshot(), damaged, image);
    for (size_t a = 0xFFF0; a < kImageSize; ++a)
        EXPECT_EQ(image[a], 0xFF) << a;
}

// FNV-1a digest of each model's whole default image.
TEST(FactoryDefaults, EachModelsImageIsReproducible)
{
    struct Case {
        uint8_t code;
        uint64_t digest;
    };
    // Models of one layout share their image: the marker byte is reset to 0xAA.
    const Case cases[] = {
        {33, 0xEB8BF0450A7BEC58ull}, {34, 0x3B851970E60562CDull}, {35, 0x3B851970E60562CDull},
        {36, 0xF64C1D4E88254BEDull}, {37, 0xF64C1D4E88254BEDull}, {38, 0x3B851970E60562CDull},
        {39, 0x3B851970E60562CDull}, {40, 0xF64C1D4E88254BEDull}, {41, 0xF64C1D4E88254BEDull},
    };
    // Each model is built twice, so the digest cannot depend on an earlier build. It is then
    // compared with the digest recorded for that model.
    for (const auto& c : cases) {
        const uint64_t first = Fnv1a(NewDoc(c.code)->image());
        EXPECT_EQ(first, Fnv1a(NewDoc(c.code)->image()));
        EXPECT_EQ(first, c.digest) << int(c.code);
    }
}
