#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class FileModes {
    KeepExisting, // a file replaced keeps its mode and group (no group rights when its
                  // group cannot be kept); a new one is 0600
    OwnerOnly,    // 0600 whatever the old file had
};

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it into place, so a failed save leaves the old file as it was.
// The temporary file is created readable and writable by its owner only,
// before anything is written into it, under a short name of its own, so
// any name that exists can be written again. When `path` is a symbolic
// link its target is replaced, in the target's folder, and the link stays;
// a link to nothing is refused with nothing written.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         FileModes modes = FileModes::KeepExisting);

// An exclusive lock on the file `lockPath` (made readable by its owner
// alone when missing), held while the object lives, for a read-change-write
// that other processes do as well. Waits at most `wait` for another holder.
class FileLock {
public:
    FileLock(const std::filesystem::path& lockPath, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Locked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

// Called with each temporary file WriteFileAtomically has just created,
// before its first byte (tests look at it there). Null: none.
using CreatedFileObserver = void (*)(const std::filesystem::path& temporary);
CreatedFileObserver SetCreatedFileObserver(CreatedFileObserver observer);

enum class ReadRefusal {
    None,
    CannotOpen, // missing, unreadable, or no regular file (a folder, a device, a FIFO)
    TooLarge,   // a regular file above the size allowed
};

// The whole file when it is a regular file of at most `maxSize` bytes. A
// file of any other kind is refused without being read, and a FIFO or a
// device is never waited on; `why` (when given) says why nothing came back.
// A file renamed into place meanwhile (another process's save) is read
// whole, the old one or the new one.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                  uint64_t maxSize = UINT64_MAX,
                                                  ReadRefusal* why = nullptr);

// Reads text lines ended by LF (one CR before the LF is dropped), keeping at
// most `maxLength` bytes of each; the rest of a longer line is skipped.
class BoundedLineReader {
public:
    BoundedLineReader(std::istream& in, size_t maxLength) : m_in(in), m_maxLength(maxLength) {}

    // False at the end of the input (a last line without LF still counts).
    bool Next(std::string& line);
    // The line Next would give, without taking it.
    bool Peek(std::string& line);
    // Whether the line last given was longer than maxLength.
    bool LastWasCut() const { return m_lastCut; }

private:
    bool Read(std::string& line, bool& cut);
    std::istream& m_in;
    size_t m_maxLength;
    bool m_lastCut = false;
    bool m_havePeeked = false;
    bool m_peekedOk = false;
    bool m_peekedCut = false;
    std::string m_peeked;
};

// A whole number in `base` (10 or 16) filling `text` but for blanks around
// it; hexadecimal may carry a 0x prefix. Fails when empty, malformed or
// above `maxValue`.
bool ParseUnsigned(std::string_view text, int base, uint64_t maxValue, uint64_t& value);

} // namespace corvane
