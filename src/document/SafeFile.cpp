#include "document/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

std::atomic<CreatedFileObserver> g_createdFileObserver{nullptr};

} // namespace

CreatedFileObserver SetCreatedFileObserver(CreatedFileObserver observer)
{
    return g_createdFileObserver.exchange(observer);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data)
{
    std::filesystem::path dir = path.parent_path();
    if (dir.empty())
        dir = ".";
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data()); // mode 0600
    if (fd < 0)
        return false;
    if (const CreatedFileObserver observer = g_createdFileObserver.load())
        observer(std::filesystem::path(name.data()));
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    const char* p = data.data();
    size_t left = data.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (ok)
        ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = ::rename(name.data(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(name.data());
        return false;
    }
    // Make the rename itself last; a folder that cannot be synced is no failure.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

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
    if (static_cast<uint64_t>(before.st_size) > maxSize) {
        refusal = ReadRefusal::TooLarge;
        return std::nullopt;
    }
    // Non-blocking, so a FIFO put in its place meanwhile cannot hold us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(before, opened)) {
        ::close(fd);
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
