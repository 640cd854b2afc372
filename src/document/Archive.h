#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A file that cannot be read as what it claims to be. Carries the string id
// of the message that tells the user why.
class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(uint32_t messageId);
    uint32_t MessageId() const { return m_messageId; }

private:
    uint32_t m_messageId;
};

// Message ids of the settings-file errors.
constexpr uint32_t IDS_FILE_OPEN_FAILED = 7101;
constexpr uint32_t IDS_FILE_WRONG_FORMAT = 7102;
constexpr uint32_t IDS_FILE_TRUNCATED = 7103;
constexpr uint32_t IDS_FILE_UNKNOWN_MODEL = 7104;
constexpr uint32_t IDS_FILE_EMPTY = 7105;
constexpr uint32_t IDS_FILE_SAVE_FAILED = 7106;

// Writes the document archive's byte format: little-endian numbers and
// strings as length-prefixed UTF-16 with the wide-string marker.
class ArchiveWriter {
public:
    void WriteByte(uint8_t v) { m_bytes.push_back(v); }
    void WriteWord(uint16_t v);
    void WriteDword(uint32_t v);
    void WriteQword(uint64_t v);
    void WriteBytes(const uint8_t* data, size_t size);
    // A UTF-8 text as a wide string: FF FE FF, the length in 16-bit units
    // (FF-escalated), then the units.
    void WriteString(std::string_view utf8);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    void WriteStringLength(uint64_t length);
    std::vector<uint8_t> m_bytes;
};

// Reads the same format from a block of bytes. Every read is checked against
// what remains; running short throws ArchiveError(IDS_FILE_TRUNCATED).
class ArchiveReader {
public:
    ArchiveReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDword();
    uint64_t ReadQword();
    void ReadBytes(uint8_t* out, size_t size);
    // Wide strings come back as UTF-8; strings without the wide marker hold
    // 8-bit Windows-1252 characters.
    std::string ReadString();

    size_t Remaining() const { return m_size - m_pos; }
    size_t Position() const { return m_pos; }
    bool AtEnd() const { return m_pos == m_size; }

private:
    const uint8_t* Take(size_t size);
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace corvane
