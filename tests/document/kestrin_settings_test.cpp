/*
 * Checks the settings record's default bytes and its text defaults file. Records start from
 * KestrinDefaultSettings, are changed through the offset setters, turned into CRLF lines by
 * FormatKestrinDef and read back by ParseKestrinDef. AfterDefFile gives what such a round trip is
 * expected to yield, so most tests compare the parsed record with it rather than with the input.
 * The parsing tests change single lines of kDefaultLines to show that an item that fails keeps its
 * default and moves no later item. The last two tests write and read real files in a TempDir.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "document/KestrinDefFile.h"
#include "link/module/KestrinSettings.h"
#include "document/TempDir.h"

using namespace corvane;
using K = KestrinSettings;

namespace {

// Copies n bytes starting at offset; offset + n must stay within k.bytes. The casts give the
// signed type that iterator arithmetic takes.
std::vector<uint8_t> Bytes(const K& k, size_t offset, size_t n)
{
    return std::vector<uint8_t>(k.bytes.begin() + static_cast<long>(offset),
                                k.bytes.begin() + static_cast<long>(offset + n));
}

// What a save and load of the defaults file does to a record: the
// placeholder lines of the bytes and words it does not keep come back as 0.
K AfterDefFile(K k)
{
    k.SetByte(K::kReserved7, 0);
    k.SetByte(K::kReserved9, 0);
    k.SetWord(K::kReserved12, 0);
    k.SetWord(K::kReserved162, 0);
    return k;
}

// The 51 lines the default record must format to, in file order. Numbers are decimal unless they
// are hexadecimal dwords, so "c0a80009" is stored little-endian as 09 00 A8 C0. Option lines hold
// the raw byte as one character ("\x01"). Tab-separated lines hold four words each, and the six
// empty lines are the empty text fields at offsets 184 to 311.
const std::vector<std::string> kDefaultLines = {
    "5937", "ffff", "\x01", "0", "\x01", "0", "3", "0", "51069",
    "c0a80009", "ffffff00", "c0a80001", "8080808", "8080404",
    "7", "50001", "1000a8c0", "40",
    "6", "50001", "1000a8c0", "40",
    "atualizacao.velloq.com.br",
    "51068", "0", "0", "411", "412", "413", "306", "120", "760", "771", "772", "137",
    "0",
    "781\t782\t783\t784",
    "30\t30\t30\t30",
    "0", "25",
    "", "", "", "", "", "",
    "790", "791", "792", "793", "794",
};

// Ends every line, the last one included, with CRLF, the way the formatter writes them.
std::string Join(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

} // namespace

// Pins the byte layout that the lines above map onto. For example, 51069 is 0xC77D and sits at
// offsets 14 and 15 as 7D C7.
TEST(KestrinSettings, DefaultRecordBytes)
{
    const K& k = KestrinDefaultSettings;
    EXPECT_EQ(Bytes(k, 0, 16), (std::vector<uint8_t>{'5', '9', '3', '7', 0xFF, 0xFF, 0x01, 0x00, 0x01,
                                                     0x00, 0x03, 0x00, 0x00, 0x00, 0x7D, 0xC7}));
    EXPECT_EQ(Bytes(k, 16, 20), (std::vector<uint8_t>{0x09, 0x00, 0xA8, 0xC0, 0x00, 0xFF, 0xFF, 0xFF,
                                                     0x01, 0x00, 0xA8, 0xC0, 0x08, 0x08, 0x08, 0x08,
                                                     0x04, 0x04, 0x08, 0x08}));
    // Both server addresses are a dword C0 A8 00 10 (line "1000a8c0"), followed by 0xFF up to the
    // 30-byte field size.
    std::vector<uint8_t> address{0xC0, 0xA8, 0x00, 0x10};
    address.resize(30, 0xFF);
    EXPECT_EQ(k.Word(36), 0x0007);
    EXPECT_EQ(k.Word(38), 50001);
    EXPECT_EQ(Bytes(k, 40, 30), address);
    EXPECT_EQ(k.Word(70), 40);
    EXPECT_EQ(k.Word(72), 0x0006);
    EXPECT_EQ(Bytes(k, 76, 30), address);
    EXPECT_EQ(k.Word(106), 40);
    EXPECT_EQ(k.Text(108, 30), "atualizacao.velloq.com.br");
    // Text fields end in a NUL after the 25 host characters, and their unused tail stays 0xFF.
    EXPECT_EQ(k.Byte(108 + 25), 0x00);
    EXPECT_EQ(k.Byte(108 + 26), 0xFF);
    EXPECT_EQ(k.Word(138), 51068);
    const uint16_t words[] = {0, 0, 411, 412, 413, 306, 120, 760, 771, 772, 137, 0,
                              781, 782, 783, 784, 30, 30, 30, 30, 0, 25};
    for (size_t i = 0; i < std::size(words); ++i)
        EXPECT_EQ(k.Word(140 + 2 * i), words[i]) << "offset " << 140 + 2 * i;
    // An empty text field holds a single NUL and then 0xFF to its end.
    std::vector<uint8_t> empty32(32, 0xFF), empty16(16, 0xFF);
    empty32[0] = empty16[0] = 0x00;
    EXPECT_EQ(Bytes(k, 184, 32), empty32);
    EXPECT_EQ(Bytes(k, 216, 16), empty16);
    EXPECT_EQ(Bytes(k, 232, 16), empty16);
    EXPECT_EQ(Bytes(k, 248, 32), empty32);
    EXPECT_EQ(Bytes(k, 280, 16), empty16);
    EXPECT_EQ(Bytes(k, 296, 16), empty16);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(k.Word(312 + 2 * i), 790 + i);
}

// SetText keeps at most the field size less one byte. Forty 'u' in a 16-byte field leave 15 'u'
// and a NUL at position 15, and the 0x00 at the start of the following field must stay as it was.
TEST(KestrinSettings, TextsAreCutToTheirFieldLessOne)
{
    K k = KestrinDefaultSettings;
    k.SetText(K::kSim1User, K::kSimTextSize, std::string(40, 'u'));
    EXPECT_EQ(k.Text(K::kSim1User, K::kSimTextSize), std::string(15, 'u'));
    EXPECT_EQ(k.Byte(K::kSim1User + 15), 0x00);
    EXPECT_EQ(k.Byte(K::kSim1Password), 0x00); // the next field untouched
}

TEST(KestrinDefFile, DefaultRecordGivesTheFiftyOneLines)
{
    // Both the split lines and the raw text are compared, so a missing or extra CRLF at the end
    // would also fail.
    const std::string text = FormatKestrinDef(KestrinDefaultSettings);
    EXPECT_EQ(SplitCrLf(text), kDefaultLines);
    EXPECT_EQ(text, Join(kDefaultLines));
}

TEST(KestrinDefFile, ReadingTheDefaultLinesGivesTheDefaultsButThePlaceholders)
{
    // Parsing the default lines yields the defaults with every placeholder zeroed.
    EXPECT_EQ(ParseKestrinDef(Join(kDefaultLines)), AfterDefFile(KestrinDefaultSettings));
}

// The option byte at kOptions and the character at kReserved8 are each written as one raw
// character. Values such as CR, LF, NUL or blanks must not end, split or shorten their line.
TEST(KestrinDefFile, EveryOptionByteRoundTripsWithoutShiftingLaterItems)
{
    // Blanks, CR, LF, NUL and high bytes as option or offset-8 characters.
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        K k = KestrinDefaultSettings;
        // 255 - v keeps the two character items different from each other for most v, so a swap
        // between them would show.
        k.SetByte(K::kOptions, static_cast<uint8_t>(v));
        k.SetByte(K::kReserved8, static_cast<uint8_t>(255 - v));
        // Non-default words after the character lines would be read into the wrong items if one of
        // those lines had swallowed or split another.
        k.SetWord(K::kNetworkFlags, 0x1F);
        k.SetWord(K::kLocalPort, 1234);
        k.SetWord(K::kGprsCodes + 8, 4321);
        const K back = ParseKestrinDef(FormatKestrinDef(k));
        ASSERT_EQ(back, AfterDefFile(k));
    }
}

TEST(KestrinDefFile, RecordsRoundTrip)
{
    // A named change applied to a default record. The formatted and parsed result must equal
    // AfterDefFile of the changed record.
    struct Case {
        const char* what;
        void (*edit)(K&);
    };
    const Case cases[] = {
        {"host names on both servers, all texts full",
         [](K& k) {
             for (int s = 0; s < 2; ++s) {
                 const size_t base = K::ServerOffset(s);
                 // The flags differ per server (0xFE05 and 0xFE04), so swapping the two servers
                 // would show.
                 k.SetWord(base + K::kServerFlags, static_cast<uint16_t>(0xFE05 - s));
                 // Twenty-nine characters fill the 30-byte address field to its limit.
                 k.SetText(base + K::kServerAddress, K::kServerAddressSize, std::string(29, char('a' + s)));
             }
             k.SetText(K::kUpdateHost, K::kUpdateHostSize, "update.example.net");
             k.SetText(K::kSim1Apn, K::kApnSize, std::string(31, 'A'));
             k.SetText(K::kSim1User, K::kSimTextSize, "user one");
             k.SetText(K::kSim1Password, K::kSimTextSize, std::string(15, 'p'));
             k.SetText(K::kSim2Apn, K::kApnSize, "apn.two");
             k.SetText(K::kSim2User, K::kSimTextSize, "");
             k.SetText(K::kSim2Password, K::kSimTextSize, "x y");
         }},
        {"dotted servers and extreme numbers",
         [](K& k) {
             for (int s = 0; s < 2; ++s) {
                 const size_t base = K::ServerOffset(s);
                 k.SetWord(base + K::kServerFlags, 0xFFFF);
                 // The same address field, this time holding a binary dword instead of a host
                 // name.
                 k.SetDword(base + K::kServerAddress, 0x0500000A);
                 k.SetWord(base + K::kServerPort, 65535);
                 k.SetWord(base + K::kServerKeepAlive, 0);
             }
             k.SetWord(K::kAccount, 0);
             // The five dwords from kIpAddress up to kServer1 get 0 for the first and 0xFFFFFFFF
             // for the rest.
             for (size_t off = K::kIpAddress; off < K::kServer1; off += 4)
                 k.SetDword(off, off == K::kIpAddress ? 0 : 0xFFFFFFFFu);
             // Each word gets 65535 minus its own offset, so the words all differ and a value
             // landing on its neighbour would be caught.
             for (size_t off = K::kUpdatePort; off <= K::kTamperCode; off += 2)
                 k.SetWord(off, static_cast<uint16_t>(65535 - off));
             for (size_t i = 0; i < 4; ++i) {
                 k.SetWord(K::kPgmCodes + 2 * i, static_cast<uint16_t>(i * 1000));
                 k.SetWord(K::kPgmTimes + 2 * i, static_cast<uint16_t>(65535 - i));
             }
             k.SetWord(K::kGprsWord1, 1);
             k.SetWord(K::kGprsWord2, 65535);
         }},
        {"short password",
         [](K& k) {
             // A two-character password padded with NULs inside its four bytes.
             const uint8_t pw[4] = {'1', '2', 0, 0};
             std::copy(pw, pw + 4, k.bytes.begin());
         }},
        {"password with blanks", [](K& k) { std::copy_n("1 2 ", 4, k.bytes.begin()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        K k = KestrinDefaultSettings;
        c.edit(k);
        EXPECT_EQ(ParseKestrinDef(FormatKestrinDef(k)), AfterDefFile(k));
    }
}

// Each bad line must leave only its own item at the default, and every line after it must still
// reach its item.
TEST(KestrinDefFile, ItemsThatFailKeepTheirDefaultsAndShiftNothing)
{
    std::vector<std::string> lines = kDefaultLines;
    lines[1] = "zz";                       // account: not hexadecimal
    lines[2] = "ab";                       // options: not one character
    lines[8] = "70000";                    // local port: above a word
    lines[9] = "";                         // IP address: empty
    lines[22] = std::string(100000, 'h'); // update host: absurdly long
    lines[36] = "1\tx\t3";                 // PGM codes: second fails, fourth missing
    lines[46] = "12";                      // GPRS code 1: fine
    lines.resize(49);                      // the last two lines missing
    const K k = ParseKestrinDef(Join(lines));

    K expected = AfterDefFile(KestrinDefaultSettings);
    // Even a 100000-character host is accepted, cut to the field size less one: 29 'h'.
    expected.SetText(K::kUpdateHost, K::kUpdateHostSize, std::string(29, 'h'));
    // "1\tx\t3" sets the first word to 1 and the third to 3. The second ("x") and the fourth
    // (missing) keep 782 and 784.
    expected.SetWord(K::kPgmCodes, 1);
    expected.SetWord(K::kPgmCodes + 4, 3);
    expected.SetWord(K::kGprsCodes, 12);
    EXPECT_EQ(k, expected);
}

// Unlike after a full round trip, the placeholders keep their defaults when their lines are
// absent.
TEST(KestrinDefFile, ShortOrEmptyFilesGiveTheDefaults)
{
    EXPECT_EQ(ParseKestrinDef(""), KestrinDefaultSettings);
    // Two LF-ended lines: password and account; the rest stays default.
    K expected = KestrinDefaultSettings;
    std::copy_n("abcd", 4, expected.bytes.begin());
    // Bare LF endings are accepted, and "B2" is read as the hexadecimal 0xB2.
    expected.SetWord(K::kAccount, 0xB2);
    EXPECT_EQ(ParseKestrinDef("abcd\nB2\n"), expected);
}

TEST(KestrinDefFile, FileIsWrittenOwnerOnlyAndReadBack)
{
    TempDir dir;
    const auto path = dir / kKestrinDefFileName;
    K k = KestrinDefaultSettings;
    k.SetWord(K::kAccount, 0x4321);
    ASSERT_TRUE(WriteKestrinDefFile(path, k));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file on disk holds the same 51 CRLF lines as the formatted text.
    EXPECT_EQ(SplitCrLf(ReadTextFile(path)).size(), 51u);

    // Starts from an all-zero record, so every item must be filled by the read.
    K back{};
    ASSERT_TRUE(ReadKestrinDefFile(path, back));
    EXPECT_EQ(back, AfterDefFile(k));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(KestrinDefFile, MissingFileGivesDefaultsAndUnwritablePathIsReported)
{
    TempDir dir;
    K k{};
    // A failed read still leaves the defaults in the record.
    EXPECT_FALSE(ReadKestrinDefFile(dir / "none.def", k));
    EXPECT_EQ(k, KestrinDefaultSettings);
    // A file under a folder that does not exist cannot be written, and the write reports false.
    EXPECT_FALSE(WriteKestrinDefFile(dir / "no-such-dir" / "Kestrin.def", k));
}
