#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "document/SafeFile.h"
#include "document/TempDir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

struct stat Lstat(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

std::vector<fs::path> Entries(const fs::path& dir)
{
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A group the file's owner may not belong to: root may set it all the same.
constexpr gid_t kOtherGroup = 4242;

} // namespace

// Saving over what the user keeps at a name: the link stays a link and its
// target takes the content, an existing file keeps its mode (and group), a
// new one is private; a link to nothing is refused and left as it is.
TEST(SafeFile, SavingKeepsLinksAndModes)
{
    struct Row {
        const char* name;
        enum { New, Plain, Link, LinkElsewhere, Dangling } kind;
        mode_t mode;     // of the existing file
        bool otherGroup; // it belongs to another group
        bool ok;
        mode_t modeAfter;
    };
    const Row rows[] = {
        {"new file", Row::New, 0, false, true, 0600},
        {"plain file 0600", Row::Plain, 0600, false, true, 0600},
        {"plain file 0640", Row::Plain, 0640, false, true, 0640},
        {"plain file 0660 of another group", Row::Plain, 0660, true, true, 0660},
        {"plain file 0644", Row::Plain, 0644, false, true, 0644},
        {"link to a file", Row::Link, 0640, false, true, 0640},
        {"link into another folder", Row::LinkElsewhere, 0660, true, true, 0660},
        {"dangling link", Row::Dangling, 0, false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::create_directory(dir / "here");
        fs::create_directory(dir / "there");
        const fs::path path = dir / "here" / "doc.rps";
        fs::path target = path;
        if (row.kind == Row::Link || row.kind == Row::Dangling)
            target = dir / "here" / "real.rps";
        if (row.kind == Row::LinkElsewhere)
            target = dir / "there" / "real.rps";
        if (row.kind != Row::New && row.kind != Row::Dangling) {
            WriteTextFile(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), row.mode), 0);
            if (row.otherGroup && ::geteuid() == 0) {
                ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), kOtherGroup), 0);
            }
        }
        if (target != path) // a relative link, as a dotfiles folder holds them
            fs::create_symlink(fs::relative(target, path.parent_path()), path);
        std::vector<fs::path> after = Entries(dir / "here");
        if (row.kind == Row::New)
            after.push_back("doc.rps");

        EXPECT_EQ(WriteFileAtomically(path, "new"), row.ok);

        if (target != path) {
            std::error_code ec;
            EXPECT_EQ(fs::read_symlink(path, ec), fs::relative(target, path.parent_path()));
        }
        if (!row.ok) {
            EXPECT_FALSE(fs::exists(target));
            EXPECT_EQ(Entries(dir / "here"), after);
            continue;
        }
        EXPECT_EQ(ReadTextFile(target), "new");
        const struct stat st = Lstat(target);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, row.modeAfter);
        if (row.otherGroup && ::geteuid() == 0) {
            EXPECT_EQ(st.st_gid, kOtherGroup);
        } else {
            EXPECT_EQ(st.st_gid, ::getegid());
        }
        // Nothing else was left in either folder.
        EXPECT_EQ(Entries(dir / "here"), after);
        if (row.kind == Row::LinkElsewhere) {
            EXPECT_EQ(Entries(dir / "there"), std::vector<fs::path>{"real.rps"});
        }
    }
}

// A file that holds passwords for its owner alone becomes private whatever
// mode the old one had, and a link to it stays.

TEST(SafeFile, PrivateFilesBecomeOwnerOnly)
{
    for (const bool viaLink : {false, true}) {
        SCOPED_TRACE(viaLink ? "through a link" : "plain file");
        TempDir dir;
        const fs::path target = dir / "perfil.conf";
        WriteTextFile(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
        const fs::path path = viaLink ? dir / "link.conf" : target;
        if (viaLink)
            fs::create_symlink("perfil.conf", path);
        ASSERT_TRUE(WriteFileAtomically(path, "new", FileModes::OwnerOnly));
        EXPECT_EQ(ReadTextFile(target), "new");
        EXPECT_EQ(Lstat(target).st_mode & 07777, 0600u);
        EXPECT_EQ(S_ISLNK(Lstat(path).st_mode), viaLink);
    }
}

// Any name that can be opened can be saved back under itself: the
// temporary file's name stays short, whatever the length of the name or
// of the path.
TEST(SafeFile, EveryNameThatOpensIsSavedBack)
{
    TempDir dir;
    auto nameOf = [](size_t bytes, const std::string& letter) {
        std::string name;
        while (name.size() + letter.size() + 4 <= bytes)
            name += letter;
        name.append(bytes - 4 - name.size(), 'x');
        return name + ".rps";
    };
    // Nested folders up to a path of 4,090 bytes, the file's name included.
    fs::path deep = dir.Path();
    while (deep.string().size() + 1 + 201 + 1 + 20 < 4090)
        deep /= std::string(200, 'd');
    fs::create_directories(deep);
    const size_t lastName = 4090 - deep.string().size() - 1;
    ASSERT_LE(lastName, 255u);

    struct Row {
        const char* what;
        fs::path path;
        size_t bytes; // of the name, or of the whole path
    };
    const Row rows[] = {
        {"247-byte name", dir / nameOf(247, "a"), 247},
        {"248-byte name", dir / nameOf(248, "a"), 248},
        {"252-byte name", dir / nameOf(252, "a"), 252},
        {"255-byte name", dir / nameOf(255, "a"), 255},
        {"255-byte accented name", dir / nameOf(255, "\xC3\xA7"), 255}, // ç, two bytes a letter
        {"4,090-byte path", deep / nameOf(lastName, "p"), 4090},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(row.bytes == 4090 ? row.path.string().size() : row.path.filename().string().size(), row.bytes);
        WriteTextFile(row.path, "old"); // it opens
        ASSERT_TRUE(ReadWholeFile(row.path));
        const std::vector<fs::path> before = Entries(row.path.parent_path());
        EXPECT_TRUE(WriteFileAtomically(row.path, "saved again"));
        EXPECT_EQ(ReadTextFile(row.path), "saved again");
        EXPECT_EQ(Entries(row.path.parent_path()), before);
    }
}

// The half of the next test that runs as another user (so disabled when
// run alone): saves the file named by CORVANE_WRITE_AS_OTHER.
TEST(SafeFile, DISABLED_WriteAsAnotherUser)
{
    const char* path = std::getenv("CORVANE_WRITE_AS_OTHER");
    if (!path)
        GTEST_SKIP() << "run by GroupThatCannotBeKeptIsNotGiven";
    EXPECT_TRUE(WriteFileAtomically(path, "new"));
}

// A user who may not give the new file the old one's group does not give
// its group permissions to a group of his own instead.
TEST(SafeFile, GroupThatCannotBeKeptIsNotGiven)
{
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to save as another user";
    constexpr uid_t kNobody = 65534;
    TempDir dir;
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), kNobody, kNobody), 0);
    const fs::path path = shared / "doc.rps";
    WriteTextFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), kNobody, kOtherGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (std::system((asNobody + "test -x '" + self + "'").c_str()) != 0)
        GTEST_SKIP() << "this test program cannot be run by another user from where it lies";
    const std::string command = asNobody + "env CORVANE_WRITE_AS_OTHER='" + path.string() + "' '" + self +
                                "' --gtest_also_run_disabled_tests" +
                                " --gtest_filter=SafeFile.DISABLED_WriteAsAnotherUser >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadTextFile(path), "new");
    const struct stat st = Lstat(path);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}
