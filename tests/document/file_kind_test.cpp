#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/Archive.h"
#include "document/ConnectionConfig.h"
#include "document/CUploadDoc.h"
#include "document/KestrinDefFile.h"
#include "document/RpsFile.h"
#include "document/SafeFile.h"
#include "document/TempDir.h"
#include "link/session/ProgramContext.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

void WriteBytes(const fs::path& p, const std::string& bytes)
{
    WriteTextFile(p, bytes);
    ASSERT_EQ(fs::file_size(p), bytes.size());
}

// A settings file of exactly `size` bytes: a new document whose notes are
// an 8-bit string long enough to fill it.
std::string RpsOfSize(uint64_t size)
{
    RpsContent content;
    content.notes.clear();
    const std::vector<uint8_t> base = StoreRps(content);
    const size_t notesAt = 3 + 65536 + 256 * 20 + 4; // after the empty spare text
    const uint64_t length = size - base.size() - 3;   // FF FF FF, a DWORD, the characters
    std::string out(reinterpret_cast<const char*>(base.data()), notesAt);
    out += "\xFF\xFF\xFF";
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((length >> (8 * i)) & 0xFF);
    out.append(static_cast<size_t>(length), 'n');
    out.append(reinterpret_cast<const char*>(base.data()) + notesAt + 4, base.size() - notesAt - 4);
    EXPECT_EQ(out.size(), size);
    return out;
}

// Text lines a reader stops before, then filler up to `size` bytes.
std::string Padded(std::string text, uint64_t size)
{
    EXPECT_LT(text.size(), size);
    text.append(static_cast<size_t>(size - text.size()), 'x');
    return text;
}

// One of the files the program opens: the largest it takes, a file of that
// kind of a given size, and the open itself (true when the file was taken
// and its content seen).
struct FileKind {
    const char* name;
    uint64_t limit;
    std::function<std::string(uint64_t size)> make;
    std::function<bool(const fs::path&)> open;
};

std::vector<FileKind> Kinds()
{
    return {
        {"rps", kMaxRpsFileSize, RpsOfSize,
         [](const fs::path& p) {
             ProgramContext ctx;
             CUploadDoc doc(ctx);
             doc.OnNewDocument();
             const uint32_t result = doc.OnOpenDocument(p);
             if (result == 0)
                 return doc.m_data.m_notes.size() > 1000;
             // A file of the wrong kind cannot be opened; one too large is no settings file.
             EXPECT_EQ(result, fs::is_regular_file(p) ? IDS_FILE_WRONG_FORMAT : IDS_FILE_OPEN_FAILED);
             return false;
         }},
        {"cfg", kMaxConnectionConfigSize,
         [](uint64_t size) {
             ConnectionGlobals g;
             g.g_LocalPort = 4321;
             return Padded(FormatConnectionConfig(g), size);
         },
         [](const fs::path& p) {
             ConnectionGlobals g;
             g.g_LocalPort = 1;
             const uint32_t result = LoadConnectionConfig(p, g);
             if (result == 0)
                 return g.g_LocalPort == 4321;
             EXPECT_EQ(result, IDS_CONFIG_MISSING);
             EXPECT_EQ(g.g_LocalPort, ConnectionGlobals{}.g_LocalPort);
             return false;
         }},
        {"def", kMaxKestrinDefSize,
         [](uint64_t size) {
             KestrinSettings k = KestrinDefaultSettings;
             k.SetWord(KestrinSettings::kLocalPort, 4321);
             return Padded(FormatKestrinDef(k), size);
         },
         [](const fs::path& p) {
             KestrinSettings k = KestrinDefaultSettings;
             k.SetWord(KestrinSettings::kLocalPort, 1);
             const bool read = ReadKestrinDefFile(p, k);
             if (read)
                 return k.Word(KestrinSettings::kLocalPort) == 4321;
             EXPECT_EQ(k.bytes, KestrinDefaultSettings.bytes);
             return false;
         }},
    };
}

} // namespace

// Only a regular file no larger than the largest valid one is read: a
// folder, a FIFO without a writer or an endless device is refused at once.
TEST(FileKinds, OnlyRegularFilesUpToTheLimitAreRead)
{
    for (const FileKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        const fs::path folder = dir / "pasta";
        fs::create_directory(folder);
        const fs::path fifo = dir / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const fs::path atLimit = dir / "limite";
        WriteBytes(atLimit, kind.make(kind.limit));
        const fs::path over = dir / "acima";
        WriteBytes(over, kind.make(kind.limit + 1));

        const struct {
            const char* name;
            fs::path path;
            bool opens;
        } cases[] = {
            {"folder", folder, false},
            {"fifo", fifo, false},
            {"character device", "/dev/zero", false},
            {"one byte over the limit", over, false},
            {"at the limit", atLimit, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(kind.open(c.path), c.opens);
        }
    }
}

TEST(FileKinds, ReadWholeFileSaysWhyItRefused)
{
    TempDir dir;
    WriteTextFile(dir / "dez", "0123456789");
    ReadRefusal why = ReadRefusal::None;
    EXPECT_FALSE(ReadWholeFile(dir / "dez", 9, &why));
    EXPECT_EQ(why, ReadRefusal::TooLarge);
    const auto ten = ReadWholeFile(dir / "dez", 10, &why);
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->size(), 10u);
    EXPECT_EQ(why, ReadRefusal::None);
    EXPECT_FALSE(ReadWholeFile(dir / "nenhum", 10, &why));
    EXPECT_EQ(why, ReadRefusal::CannotOpen);
    EXPECT_FALSE(ReadWholeFile("/dev/null", 10, &why));
    EXPECT_EQ(why, ReadRefusal::CannotOpen);
}
