/*
 * Tests the twelve-line text file of connection settings. FormatConnectionConfig renders a
 * ConnectionGlobals, SaveConnectionConfig checks the port ranges and writes the file with
 * owner-only permissions, and LoadConnectionConfig reads the lines back in a fixed order. Each
 * function returns 0 or a message id. Loading fills one field per line and stops at the first line
 * whose number does not parse, so later fields keep their earlier values; texts are cut to length,
 * never refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "document/Archive.h"
#include "document/ConnectionConfig.h"
#include "document/TempDir.h"
#include "link/session/ProgramContext.h"

using namespace corvane;

namespace {

// In file order: local port, callback server, callback port, update server, update port, panel
// port, panel address, password, account, default-ids flag, panel id and PC id. Address, account
// and both ids are hex, e.g. 0x0900A0C0 as 900a0c0 and account 1 as 0001.
const std::vector<std::string> kDefaultLines = {
    "0", "", "50001", "atualizacao.velloq.com.br", "51068", "51069",
    "900a0c0", "5937", "0001", "1", "8264", "8264",
};

// Every line ends in CR LF, the last one too.
std::string Join(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

// Values unlike every default, to see which ones a read replaced.
ConnectionGlobals Changed()
{
    ConnectionGlobals g;
    g.g_LocalPort = 4000;
    g.g_CallbackServer = "callback.example.org";
    g.g_CallbackPort = 4001;
    g.g_UpdateServer = "upd.example.org";
    g.g_UpdatePort = 4002;
    g.g_PanelPort = 4003;
    g.g_PanelAddress = 0x7F000001;
    g.g_Password = "9999";
    g.g_Account = 0xBEEF;
    g.g_UseDefaultIds = 0;
    g.g_PanelId = 0x1111;
    g.g_PcId = 0x2222;
    return g;
}

// Compares only the twelve fields in the file; the default update server and port are checked
// separately.
void ExpectSame(const ConnectionGlobals& a, const ConnectionGlobals& b)
{
    EXPECT_EQ(a.g_LocalPort, b.g_LocalPort);
    EXPECT_EQ(a.g_CallbackServer, b.g_CallbackServer);
    EXPECT_EQ(a.g_CallbackPort, b.g_CallbackPort);
    EXPECT_EQ(a.g_UpdateServer, b.g_UpdateServer);
    EXPECT_EQ(a.g_UpdatePort, b.g_UpdatePort);
    EXPECT_EQ(a.g_PanelPort, b.g_PanelPort);
    EXPECT_EQ(a.g_PanelAddress, b.g_PanelAddress);
    EXPECT_EQ(a.g_Password, b.g_Password);
    EXPECT_EQ(a.g_Account, b.g_Account);
    EXPECT_EQ(a.g_UseDefaultIds, b.g_UseDefaultIds);
    EXPECT_EQ(a.g_PanelId, b.g_PanelId);
    EXPECT_EQ(a.g_PcId, b.g_PcId);
}

} // namespace

TEST(ConnectionConfig, DefaultsAreTheBuiltInValues)
{
    ProgramContext ctx;
    const ConnectionGlobals& g = ctx.connection;
    EXPECT_EQ(g.g_LocalPort, 0);
    EXPECT_EQ(g.g_PanelPort, 51069);
    EXPECT_EQ(g.g_PanelAddress, 0x0900A0C0u);
    EXPECT_EQ(g.g_CallbackPort, 50001);
    EXPECT_EQ(g.g_CallbackServer, "");
    EXPECT_EQ(g.g_UpdatePort, 51068);
    EXPECT_EQ(g.g_UpdateServer, kDefaultUpdateHost);
    EXPECT_EQ(g.g_Password, "5937");
    EXPECT_EQ(g.g_Account, 1);
    EXPECT_EQ(g.g_UseDefaultIds, 1);
    EXPECT_EQ(g.g_PanelId, 0x8264);
    EXPECT_EQ(g.g_PcId, 0x8264);
}

TEST(ConnectionConfig, DefaultsGiveTheTwelveLines)
{
    // A default-constructed ConnectionGlobals formats to exactly the built-in lines.
    EXPECT_EQ(FormatConnectionConfig(ConnectionGlobals{}), Join(kDefaultLines));
}

TEST(ConnectionConfig, SavedFileReadsBackWithEveryValue)
{
    TempDir dir;
    const auto path = dir / kConnectionConfigFileName;
    for (ConnectionGlobals values : {ConnectionGlobals{}, Changed()}) {
        // A non-ASCII host shows that text goes to disk as 8-bit bytes and comes back as UTF-8.
        values.g_UpdateServer = "atualiza\xC3\xA7\xC3\xA3o.example"; // 8-bit on disk
        ASSERT_EQ(SaveConnectionConfig(path, values), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The file holds the password, so only its owner may read or write it.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(SplitCrLf(ReadTextFile(path))[3], "atualiza\xE7\xE3o.example");

        // Starting from values unlike both sets, with a non-empty callback server, shows that the
        // read overwrote every field.
        ConnectionGlobals back = Changed();
        back.g_CallbackServer = "not empty";
        EXPECT_EQ(LoadConnectionConfig(path, back), 0u);
        ExpectSame(back, values);
        // A read also sets the default update server and port from the values read.
        EXPECT_EQ(back.g_DefaultUpdateServer, values.g_UpdateServer);
        EXPECT_EQ(back.g_DefaultUpdatePort, values.g_UpdatePort);
    }
}

TEST(ConnectionConfig, MissingFileGivesDefaultsAndTheMessage)
{
    TempDir dir;
    ConnectionGlobals g = Changed();
    // A missing file and a folder both return IDS_CONFIG_MISSING and also reset every field to its
    // default.
    EXPECT_EQ(LoadConnectionConfig(dir / "none.cfg", g), IDS_CONFIG_MISSING);
    ExpectSame(g, ConnectionGlobals{});
    g = Changed();
    EXPECT_EQ(LoadConnectionConfig(dir.Path(), g), IDS_CONFIG_MISSING); // a folder is no file
    ExpectSame(g, ConnectionGlobals{});
}

TEST(ConnectionConfig, ReadingStopsAtTheFirstLineWithoutItsNumber)
{
    TempDir dir;
    const auto path = dir / kConnectionConfigFileName;
    const ConnectionGlobals before = Changed();
    const std::vector<std::string> file = {
        "10", "cb.example", "11", "up.example", "12", "13", "a0b0c0d", "4321", "00aa", "1", "0bbb", "0ccc",
    };
    // Cut the file after n lines: values 1..n are taken, the rest keep theirs.
    for (size_t n = 0; n <= file.size(); ++n) {
        SCOPED_TRACE(n);
        WriteTextFile(path, Join(std::vector<std::string>(file.begin(), file.begin() + static_cast<long>(n))));
        ConnectionGlobals g = before;
        // Even an empty or cut file loads with 0. For n = 3, local port 10, callback server
        // "cb.example" and callback port 11 are taken, and the rest keep the values of Changed().
        EXPECT_EQ(LoadConnectionConfig(path, g), 0u);
        ConnectionGlobals expected = before;
        const std::vector<std::function<void()>> take = {
            [&] { expected.g_LocalPort = 10; },           [&] { expected.g_CallbackServer = "cb.example"; },
            [&] { expected.g_CallbackPort = 11; },        [&] { expected.g_UpdateServer = "up.example"; },
            [&] { expected.g_UpdatePort = 12; },          [&] { expected.g_PanelPort = 13; },
            [&] { expected.g_PanelAddress = 0x0A0B0C0D; }, [&] { expected.g_Password = "4321"; },
            [&] { expected.g_Account = 0xAA; },           [&] { expected.g_UseDefaultIds = 1; },
            [&] { expected.g_PanelId = 0x0BBB; },         [&] { expected.g_PcId = 0x0CCC; },
        };
        for (size_t i = 0; i < n; ++i)
            take[i]();
        ExpectSame(g, expected);
        // The default update server follows the update server even when the file ended before that
        // line.
        EXPECT_EQ(g.g_DefaultUpdateServer, g.g_UpdateServer);
    }

    // A bad number stops the read there; texts never stop it.
    struct Case {
        size_t line;
        const char* text;
    };
    // Each case spoils one numeric line: a word, a negative number, values above 16 bits, two
    // tokens, a non-hex digit, an empty account, and a hex id of 0x10000. The result must equal
    // that of a file cut just before that line.
    for (const Case& c : {Case{0, "port"}, Case{2, "-1"}, Case{4, "65536"}, Case{5, "70000"},
                          Case{6, "1 2"}, Case{6, "g"}, Case{8, ""}, Case{10, "10000"}}) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> broken = file;
        broken[c.line] = c.text;
        WriteTextFile(path, Join(broken));
        ConnectionGlobals g = before;
        LoadConnectionConfig(path, g);
        ConnectionGlobals stopped = before;
        WriteTextFile(path, Join(std::vector<std::string>(file.begin(), file.begin() + static_cast<long>(c.line))));
        LoadConnectionConfig(path, stopped);
        // The comparison is with a truly cut file, not a hand-built expectation, so the rule is
        // checked at any line.
        ExpectSame(g, stopped);
    }
}

TEST(ConnectionConfig, EmptyCallbackServerKeepsLaterValuesInPlace)
{
    TempDir dir;
    const auto path = dir / kConnectionConfigFileName;
    ConnectionGlobals values = Changed();
    // The empty line must still count as the callback server's line, or every later value would
    // shift by one.
    values.g_CallbackServer.clear();
    ASSERT_EQ(SaveConnectionConfig(path, values), 0u);
    ConnectionGlobals g;
    LoadConnectionConfig(path, g);
    ExpectSame(g, values);
}

TEST(ConnectionConfig, LongLinesAndPasswordsAreReadSafely)
{
    TempDir dir;
    const auto path = dir / kConnectionConfigFileName;
    std::vector<std::string> lines = kDefaultLines;
    lines[1] = std::string(50'000, 'c'); // callback server, a file still below the size limit
    lines[7] = "123456";                    // password
    lines[11] = "00000000000000000000000000000000000000000001"; // fine, leading zeros
    WriteTextFile(path, Join(lines));
    ConnectionGlobals g = Changed();
    EXPECT_EQ(LoadConnectionConfig(path, g), 0u);
    // The callback server is cut to 1024 characters and the password to four, and the read goes
    // on.
    EXPECT_EQ(g.g_CallbackServer.size(), 1024u);
    EXPECT_EQ(g.g_Password, "1234");
    EXPECT_EQ(g.g_CallbackPort, 50001); // the lines after the long one in place
    EXPECT_EQ(g.g_PcId, 1);

    // A number on an over-long line does not read.
    lines[11] = std::string(2000, '0') + "1";
    WriteTextFile(path, Join(lines));
    g = Changed();
    LoadConnectionConfig(path, g);
    // The panel id just before the over-long line still reads from the default lines, while the PC
    // id keeps its value from Changed().
    EXPECT_EQ(g.g_PanelId, 0x8264);
    EXPECT_EQ(g.g_PcId, Changed().g_PcId);
}

TEST(ConnectionConfig, LineEndingsOfOtherEditorsRead)
{
    TempDir dir;
    const auto path = dir / kConnectionConfigFileName;
    // LF-only endings and a last line with no ending still yield all twelve values.
    WriteTextFile(path, "1\ncb\n2\nup\n3\n4\n5\nab\n6\n0\n7\n8"); // LF only, no last LF
    ConnectionGlobals g;
    LoadConnectionConfig(path, g);
    EXPECT_EQ(g.g_CallbackServer, "cb");
    EXPECT_EQ(g.g_PanelAddress, 5u);
    EXPECT_EQ(g.g_Password, "ab");
    EXPECT_EQ(g.g_UseDefaultIds, 0);
    EXPECT_EQ(g.g_PcId, 8);
}

TEST(ConnectionConfig, PortsOutOfRangeAreNotSaved)
{
    TempDir dir;
    const auto path = dir / kConnectionConfigFileName;
    struct Case {
        uint16_t panelPort;
        int localPort;
        uint32_t expected;
    };
    // The panel port must be 10 to 65535, and the local port 0 to 65535. A refused save writes no
    // file, so the file is removed before each case.
    for (const Case& c : {Case{9, 0, IDS_PORT_OUT_OF_RANGE}, Case{0, 0, IDS_PORT_OUT_OF_RANGE},
                          Case{10, 0, 0}, Case{65535, 65535, 0}, Case{10, 65536, IDS_PORT_OUT_OF_RANGE},
                          Case{10, -1, IDS_PORT_OUT_OF_RANGE}}) {
        SCOPED_TRACE(c.panelPort);
        std::filesystem::remove(path);
        ConnectionGlobals values;
        values.g_PanelPort = c.panelPort;
        values.g_LocalPort = c.localPort;
        EXPECT_EQ(SaveConnectionConfig(path, values), c.expected);
        EXPECT_EQ(std::filesystem::exists(path), c.expected == 0);
    }
}

TEST(ConnectionConfig, FailedSaveIsReportedAndLeavesTheOldFile)
{
    TempDir dir;
    // A folder that does not exist cannot take the file.
    EXPECT_EQ(SaveConnectionConfig(dir / "missing" / "x.cfg", ConnectionGlobals{}), IDS_FILE_SAVE_FAILED);

    // A read-only folder: the old file stays whole. (Root may write anyway.)
    const auto sub = dir / "ro";
    std::filesystem::create_directory(sub);
    const auto path = sub / kConnectionConfigFileName;
    ASSERT_EQ(SaveConnectionConfig(path, ConnectionGlobals{}), 0u);
    // Write permission on the folder is removed, then restored before the checks so TempDir can
    // delete the folder.
    std::filesystem::permissions(sub, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const uint32_t result = SaveConnectionConfig(path, Changed());
    std::filesystem::permissions(sub, std::filesystem::perms::owner_all);
    // Root may still save, so only a failure is checked: it must report IDS_FILE_SAVE_FAILED and
    // leave the earlier default file byte for byte.
    if (result != 0) {
        EXPECT_EQ(result, IDS_FILE_SAVE_FAILED);
        EXPECT_EQ(ReadTextFile(path), Join(kDefaultLines));
    }
}
