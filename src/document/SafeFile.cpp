#include "document/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/RandomSource.h"

namespace corvane {
namespace {

std::atomic<CreatedFileObserver> g_createdFileObserver{nullptr};

} // namespace

CreatedFileObserver SetCreatedFileObserver(CreatedFileObserver observer)
{
    return g_createdFileObserver.exchange(observer);
}

namespace {

constexpr int kMaxLinkHops = 40;

// Closes a descriptor when it goes.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The file a write to `path` replaces: `path` itself, or at the end of its
// chain of links. `existing` is set when that file exists. Nothing when a
// link leads nowhere or the path cannot be looked at.
std::optional<std::filesystem::path> WriteTarget(const std::filesystem::path& path, std::optional<struct stat>& existing)
{
    std::filesystem::path p = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0)
            return hop == 0 && errno == ENOENT ? std::optional(p) : std::nullopt;
        if (!S_ISLNK(st.st_mode)) {
            existing = st;
            return p;
        }
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
        if (ec)
            return std::nullopt;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return std::nullopt;
}

// A new file of a short random name in the folder `dir`, created 0600.
int CreateTemporary(int dir, std::string& name)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint8_t random[10] = {};
        if (!RandomBytes(random, sizeof random)) {
            const unsigned n = counter++ ^ static_cast<unsigned>(::getpid()) << 8;
            std::memcpy(random, &n, sizeof n);
        }
        name = ".tmp-";
        for (uint8_t r : random)
            name += kLetters[r % (sizeof kLetters - 1)];
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view data)
{
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data, FileModes modes)
{
    std::optional<struct stat> existing;
    const std::optional<std::filesystem::path> target = WriteTarget(path, existing);
    if (!target)
        return false;
    std::filesystem::path dirPath = target->parent_path();
    if (dirPath.empty())
        dirPath = ".";
    // Names are taken within the folder, so a long path stays within the limit.
    Fd dir{::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0)
        dir.fd = ::open(dirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0)
        return false;
    std::string temporary;
    const int fd = CreateTemporary(dir.fd, temporary);
    if (fd < 0)
        return false;
    if (const CreatedFileObserver observer = g_createdFileObserver.load())
        observer(dirPath / temporary);
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    if (ok && existing && modes == FileModes::KeepExisting) {
        // The group where we may set it; else the group's rights go with
        // it rather than pass to a group of ours.
        mode_t mode = existing->st_mode & 0777;
        if (existing->st_gid != ::getegid() && ::fchown(fd, static_cast<uid_t>(-1), existing->st_gid) != 0)
            mode &= ~static_cast<mode_t>(S_IRWXG);
        ok = ::fchmod(fd, mode) == 0;
    }
    if (::close(fd) != 0)
        ok = false;
    const std::string name = target->filename().string();
    if (ok)
        ok = ::renameat(dir.fd, temporary.c_str(), dir.fd, name.c_str()) == 0;
    if (!ok) {
        ::unlinkat(dir.fd, temporary.c_str(), 0);
        return false;
    }
    // Make the rename itself last; a folder that cannot be synced is no failure.
    ::fsync(dir.fd);
    return true;
}

FileLock::FileLock(const std::filesystem::path& lockPath, std::chrono::milliseconds wait)
{
    m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_fd < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // and the lock with it
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, uint64_t maxSize,
                                                  ReadRefusal* why)
{
    ReadRefusal ignored;
    ReadRefusal& refusal = why ? *why : ignored;
    refusal = ReadRefusal::CannotOpen;
    // Looked at before it is opened: opening a device alone may act on it.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
        return std::nullopt;
    // Non-blocking, so a FIFO put in its place meanwhile cannot hold us. A
    // save may rename a new file into place meanwhile: what is opened is
    // read whole, the old file or the new one, once it too is a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (static_cast<uint64_t>(opened.st_size) > maxSize) {
        ::close(fd);
        refusal = ReadRefusal::TooLarge;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(opened.st_size), maxSize)));
    uint8_t buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // It may grow while it is read.
        if (bytes.size() + static_cast<size_t>(n) > maxSize) {
            ::close(fd);
            refusal = ReadRefusal::TooLarge;
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    refusal = ReadRefusal::None;
    return bytes;
}

bool BoundedLineReader::Read(std::string& line, bool& cut)
{
    line.clear();
    cut = false;
    std::streambuf* sb = m_in.rdbuf();
    if (!m_in.good() || sb == nullptr)
        return false;
    bool any = false;
    bool pendingCr = false; // a CR kept back in case the LF follows
    for (;;) {
        const int c = sb->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            m_in.setstate(std::ios::eofbit);
            if (pendingCr && line.size() < m_maxLength)
                line += '\r';
            return any;
        }
        any = true;
        if (c == '\n')
            return true;
        if (pendingCr) {
            if (line.size() < m_maxLength)
                line += '\r';
            else
                cut = true;
            pendingCr = false;
        }
        if (c == '\r') {
            pendingCr = true;
            continue;
        }
        if (line.size() < m_maxLength)
            line += static_cast<char>(c);
        else
            cut = true;
    }
}

bool BoundedLineReader::Next(std::string& line)
{
    if (m_havePeeked) {
        m_havePeeked = false;
        line = std::move(m_peeked);
        m_lastCut = m_peekedCut;
        return m_peekedOk;
    }
    return Read(line, m_lastCut);
}

bool BoundedLineReader::Peek(std::string& line)
{
    if (!m_havePeeked) {
        m_peekedOk = Read(m_peeked, m_peekedCut);
        m_havePeeked = true;
    }
    line = m_peeked;
    return m_peekedOk;
}

bool ParseUnsigned(std::string_view text, int base, uint64_t maxValue, uint64_t& value)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty())
        return false;
    uint64_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        if (d >= base)
            return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (v > maxValue)
            return false;
    }
    value = v;
    return true;
}

} // namespace corvane
