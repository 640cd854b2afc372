/*
 * Reads and writes a little-endian byte format. The writer appends to a growing byte vector and
 * builds words, dwords and qwords from smaller writes, low half first. The reader walks a borrowed
 * buffer through Take, which checks each request against what remains and throws ArchiveError with
 * the truncation id. Strings are always written in the wide form: the marker bytes FF FE FF, an
 * escalating length in 16-bit units, then the units. The reader accepts both wide and 8-bit
 * strings and returns UTF-8.
 */
#include "document/Archive.h"

#include <cstring>

#include "platform/TextCodec.h"

namespace corvane {

ArchiveError::ArchiveError(uint32_t messageId)
    : std::runtime_error("archive error " + std::to_string(messageId)), m_messageId(messageId)
{
}

void ArchiveWriter::WriteWord(uint16_t v)
{
    // Low byte first, so 0x1234 goes out as 34 12.
    WriteByte(static_cast<uint8_t>(v));
    WriteByte(static_cast<uint8_t>(v >> 8));
}

void ArchiveWriter::WriteDword(uint32_t v)
{
    WriteWord(static_cast<uint16_t>(v));
    WriteWord(static_cast<uint16_t>(v >> 16));
}

void ArchiveWriter::WriteQword(uint64_t v)
{
    WriteDword(static_cast<uint32_t>(v));
    WriteDword(static_cast<uint32_t>(v >> 32));
}

void ArchiveWriter::WriteBytes(const uint8_t* data, size_t size)
{
    m_bytes.insert(m_bytes.end(), data, data + size);
}

void ArchiveWriter::WriteStringLength(uint64_t length)
{
    // 0xFFFE is the wide marker, so a word length stops below it.
    if (length < 0xFF) {
        WriteByte(static_cast<uint8_t>(length));
    } else if (length < 0xFFFE) {
        WriteByte(0xFF);
        WriteWord(static_cast<uint16_t>(length));
    } else if (length < 0xFFFFFFFFu) {
        WriteByte(0xFF);
        WriteWord(0xFFFF);
        WriteDword(static_cast<uint32_t>(length));
    } else {
        WriteByte(0xFF);
        WriteWord(0xFFFF);
        WriteDword(0xFFFFFFFFu);
        WriteQword(length);
    }
}

void ArchiveWriter::WriteString(std::string_view utf8)
{
    const std::u16string units = Utf8ToUtf16(utf8);
    WriteByte(0xFF);
    WriteWord(0xFFFE);
    WriteStringLength(units.size());
    // Each unit adds two bytes, so the vector grows once rather than during the loop.
    m_bytes.reserve(m_bytes.size() + units.size() * 2);
    for (char16_t u : units)
        WriteWord(static_cast<uint16_t>(u));
}

const uint8_t* ArchiveReader::Take(size_t size)
{
    // Comparing against Remaining() instead of adding to m_pos means a huge size cannot wrap past
    // the end.
    if (size > Remaining())
        throw ArchiveError(IDS_FILE_TRUNCATED);
    const uint8_t* p = m_data + m_pos;
    m_pos += size;
    return p;
}

uint8_t ArchiveReader::ReadByte()
{
    return *Take(1);
}

uint16_t ArchiveReader::ReadWord()
{
    const uint8_t* p = Take(2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ArchiveReader::ReadDword()
{
    const uint32_t lo = ReadWord();
    const uint32_t hi = ReadWord();
    return lo | (hi << 16);
}

uint64_t ArchiveReader::ReadQword()
{
    const uint64_t lo = ReadDword();
    const uint64_t hi = ReadDword();
    return lo | (hi << 32);
}

void ArchiveReader::ReadBytes(uint8_t* out, size_t size)
{
    const uint8_t* p = Take(size);
    // With a size of 0, memcpy is never reached, so `out` may then be null.
    if (size != 0)
        std::memcpy(out, p, size);
}

std::string ArchiveReader::ReadString()
{
    // Example traces: FF FE FF 05 gives a wide string of 5 units (10 bytes); a lone 03 gives 3
    // Windows-1252 characters.
    bool wide = false;
    uint64_t length = ReadByte();
    if (length == 0xFF) {
        uint16_t w = ReadWord();
        if (w == 0xFFFE) {
            wide = true;
            length = ReadByte();
            if (length == 0xFF)
                w = ReadWord();
        }
        if (length == 0xFF) {
            length = w;
            // Only one FF FE marker is allowed before the length.
            if (w == 0xFFFE) // a second marker is no length
                throw ArchiveError(IDS_FILE_WRONG_FORMAT);
            if (w == 0xFFFF) {
                length = ReadDword();
                if (length == 0xFFFFFFFFu)
                    length = ReadQword();
            }
        }
    }
    // Checked against what remains before anything is allocated.
    const uint64_t bytes = wide ? length * 2 : length;
    // The length is checked as well as the byte count, so a huge wide length whose doubling wraps
    // around is still refused.
    if (length > Remaining() || bytes > Remaining())
        throw ArchiveError(IDS_FILE_TRUNCATED);
    const uint8_t* p = Take(static_cast<size_t>(bytes));
    if (!wide)
        return Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(length)));
    std::u16string units(static_cast<size_t>(length), u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return Utf16ToUtf8(units);
}

} // namespace corvane
