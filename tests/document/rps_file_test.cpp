/*
 * Checks that storing and loading the .rps document keeps its content within the limits of the
 * format. Filled builds content that reaches each limit: an image with a pattern that does not
 * repeat every 256 bytes, user names that are too long, contain multibyte characters or end in
 * blanks, empty list entries and a 70000-character line. The tests store it with StoreRps, load
 * the bytes with LoadRps and compare either the bytes or the fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Archive.h"
#include "document/RpsFile.h"

using namespace corvane;

namespace {

RpsContent Filled()
{
    RpsContent c;
    c.modelCode = 40;
    for (size_t i = 0; i < c.image.size(); ++i)
        c.image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    c.userNames[0] = "Mestre";
    c.userNames[1] = "Jo\xC3\xA3o da Concei\xC3\xA7\xC3\xA3o Silva Santos"; // 30 characters
    c.userNames[2] = "trailing   ";
    c.userNames[255] = "last";
    c.spareText = "spare";
    c.notes = std::string(300, 'n') + " notas \xC3\xA9";
    c.eventListNames = {"Lista atual", "01/02/2024 10:00", "vazia", "", "70000"};
    c.eventLists = {
        {"current line 1", "current line 2"},
        {"evento 1", "", "evento \xE2\x82\xAC 3"},
        {},
        {"list without a name"},
        {std::string(70000, 'x')},
    };
    c.kestrin.SetWord(KestrinSettings::kAccount, 0x1234);
    return c;
}

} // namespace

TEST(RpsFile, SaveOpenSaveGivesTheSameBytes)
{
    // Storing again after a load must give identical bytes, even though loading trims names and
    // replaces empty texts.
    const std::vector<uint8_t> first = StoreRps(Filled());
    RpsContent loaded;
    LoadRps(first.data(), first.size(), loaded);
    EXPECT_EQ(StoreRps(loaded), first);
}

TEST(RpsFile, ContentComesBackAsTheFileFormatKeepsIt)
{
    const RpsContent c = Filled();
    const std::vector<uint8_t> bytes = StoreRps(c);
    RpsContent back;
    LoadRps(bytes.data(), bytes.size(), back);

    EXPECT_EQ(back.modelCode, 40);
    EXPECT_EQ(back.image, c.image);
    EXPECT_EQ(back.userNames[0], "Mestre");
    EXPECT_EQ(back.userNames[1], "Jo\xC3\xA3o da Concei\xC3\xA7\xC3\xA3o Si"); // cut to 20 characters
    EXPECT_EQ(back.userNames[2], "trailing");
    EXPECT_EQ(back.userNames[3], "");
    EXPECT_EQ(back.userNames[255], "last");
    EXPECT_EQ(back.spareText, c.spareText);
    EXPECT_EQ(back.notes, c.notes);
    // A fresh current list first; the file's lists follow, the empty one left out.
    EXPECT_EQ(back.eventListNames,
              (std::vector<std::string>{"Lista atual", "Lista atual", "01/02/2024 10:00", " ", "70000"}));
    ASSERT_EQ(back.eventLists.size(), 5u);
    EXPECT_TRUE(back.eventLists[0].empty());
    EXPECT_EQ(back.eventLists[1], c.eventLists[0]);
    EXPECT_EQ(back.eventLists[2], (CStringArray2{"evento 1", " ", "evento \xE2\x82\xAC 3"}));
    EXPECT_EQ(back.eventLists[3], c.eventLists[3]);
    EXPECT_EQ(back.eventLists[4], c.eventLists[4]);
    EXPECT_EQ(back.kestrin, c.kestrin);
}

TEST(RpsFile, UserNameFieldsAreTwentyBytesOfOneByteCharacters)
{
    RpsContent c;
    c.userNames[0] = "\xC3\xA7" "abc";            // 'ç' is one byte, 0xE7
    c.userNames[1] = std::string(25, 'z');
    const std::vector<uint8_t> bytes = StoreRps(c);
    // User names begin after a 3-byte header and the 65536-byte image. Each name is 20 bytes, one
    // byte per character, padded with blanks, so an empty name is 20 blanks.
    const size_t names = 3 + 65536;
    EXPECT_EQ(std::string(bytes.begin() + names, bytes.begin() + names + 20),
              std::string("\xE7" "abc") + std::string(16, ' '));
    EXPECT_EQ(std::string(bytes.begin() + names + 20, bytes.begin() + names + 40), std::string(20, 'z'));
    EXPECT_EQ(std::string(bytes.begin() + names + 40, bytes.begin() + names + 60), std::string(20, ' '));
}
