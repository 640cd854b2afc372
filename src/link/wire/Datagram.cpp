/*
 * Builds and checks link datagrams: a 16-byte header, a payload padded to even length or to whole
 * AES blocks, and a trailing CRC-16. For sending, datagram_seal fills the fixed header fields,
 * zeroes the padding and appends the CRC of the plaintext. datagram_encrypt then CBC-encrypts the
 * padded payload with an IV taken from header bytes, and EncodeDatagram runs the two in that
 * order. datagram_open reverses the path: length and version checks, then decryption, then CRC
 * verification.
 */
#include "link/wire/Datagram.h"

#include <array>
#include <cstring>

namespace corvane {

namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable()
{
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
        t[i] = static_cast<uint16_t>(c);
    }
    return t;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

bool UsesCipher(uint8_t flags, const AesKeySchedule* key)
{
    return (flags & DGF_ENCRYPTED) && !(flags & DGF_RAW) && key != nullptr;
}

} // namespace

DatagramHeader DatagramHeader::Read(const uint8_t* d)
{
    DatagramHeader h;
    h.magic = d[dgoff::magic];
    h.version = d[dgoff::version];
    h.type = d[dgoff::type];
    h.flags = d[dgoff::flags];
    // The session id is two little-endian 16-bit halves, which together form a little-endian
    // 32-bit value at bytes 4-7.
    h.sessionId = static_cast<uint32_t>(Get16(d + dgoff::sessionId))
        | static_cast<uint32_t>(Get16(d + dgoff::sessionId + 2)) << 16;
    h.sequence = Get16(d + dgoff::sequence);
    h.check = d[dgoff::check];
    h.command = d[dgoff::command];
    h.sourceId = d[dgoff::sourceId];
    h.destinationId = d[dgoff::destinationId];
    h.payloadLength = Get16(d + dgoff::payloadLength);
    return h;
}

void DatagramHeader::Write(uint8_t* d) const
{
    d[dgoff::magic] = magic;
    d[dgoff::version] = version;
    d[dgoff::type] = type;
    d[dgoff::flags] = flags;
    Put16(d + dgoff::sessionId, static_cast<uint16_t>(sessionId));
    Put16(d + dgoff::sessionId + 2, static_cast<uint16_t>(sessionId >> 16));
    Put16(d + dgoff::sequence, sequence);
    d[dgoff::check] = check;
    d[dgoff::command] = command;
    d[dgoff::sourceId] = sourceId;
    d[dgoff::destinationId] = destinationId;
    Put16(d + dgoff::payloadLength, payloadLength);
}

uint16_t crc16(uint16_t start, const uint8_t* data, size_t length)
{
    uint16_t crc = start;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

size_t PaddedLength(size_t payloadLength, bool encrypted)
{
    if (encrypted)
        return payloadLength == 0 ? 16 : (payloadLength + 15) & ~size_t{15};
    return (payloadLength + 1) & ~size_t{1};
}

void DatagramIv(const uint8_t* datagram, uint8_t* iv)
{
    std::memcpy(iv, datagram + 4, 6);
    std::memcpy(iv + 6, datagram + 8, 2);
    std::memcpy(iv + 8, datagram + 4, 6);
    std::memcpy(iv + 14, datagram + 8, 2);
}

int datagram_seal(uint8_t* datagram, size_t capacity, uint16_t payloadLength, uint8_t check)
{
    size_t padded = PaddedLength(payloadLength, datagram[dgoff::flags] & DGF_ENCRYPTED);
    // The check is split into two comparisons so the subtraction cannot wrap when capacity is
    // smaller than the header and CRC.
    if (capacity < kHeaderSize + kCrcSize || capacity - kHeaderSize - kCrcSize < padded)
        return -1;
    datagram[dgoff::magic] = kDatagramMagic;
    datagram[dgoff::version] = kDatagramVersion;
    datagram[dgoff::check] = check;
    Put16(datagram + dgoff::payloadLength, payloadLength);
    std::memset(datagram + kHeaderSize + payloadLength, 0, padded - payloadLength);
    // The CRC is stored little-endian right after the padding. With this CRC, running crc16 over
    // header, payload and those two bytes then yields 0, which is what datagram_open tests.
    Put16(datagram + kHeaderSize + padded, crc16(0, datagram, kHeaderSize + padded));
    return static_cast<int>(padded);
}

bool datagram_encrypt(uint8_t* datagram, const AesKeySchedule* key)
{
    if (!UsesCipher(datagram[dgoff::flags], key))
        return true;
    size_t padded = PaddedLength(Get16(datagram + dgoff::payloadLength), true);
    uint8_t iv[16];
    DatagramIv(datagram, iv);
    uint8_t* payload = datagram + kHeaderSize;
    return aes_cbc_encrypt(payload, payload, *key, iv, padded);
}

int EncodeDatagram(uint8_t* datagram, size_t capacity, uint16_t payloadLength,
                   const AesKeySchedule* key)
{
    int padded = datagram_seal(datagram, capacity, payloadLength, 1);
    if (padded < 0 || !datagram_encrypt(datagram, key))
        return -1;
    return padded;
}

int datagram_open(uint8_t* datagram, size_t receivedLength, const AesKeySchedule* key)
{
    // Fewer than 2 bytes leave no version byte to read.
    if (receivedLength <= dgoff::version)
        return DG_BAD_CRC;
    // The version is judged before the length, so a short datagram with a newer version still
    // reports DG_BAD_VERSION.
    if (datagram[dgoff::version] > kDatagramVersion)
        return DG_BAD_VERSION;
    if (receivedLength < kHeaderSize + kCrcSize)
        return DG_BAD_CRC;

    const uint8_t flags = datagram[dgoff::flags];
    const bool decrypt = UsesCipher(flags, key);
    const size_t padded = PaddedLength(Get16(datagram + dgoff::payloadLength), decrypt);
    const size_t total = kHeaderSize + padded + kCrcSize;
    if (total > receivedLength)
        return DG_BAD_CRC;

    // The CRC was computed over the plaintext, so decryption has to come before the check.
    if (decrypt) {
        uint8_t iv[16];
        DatagramIv(datagram, iv);
        uint8_t* payload = datagram + kHeaderSize;
        if (!aes_cbc_decrypt(payload, payload, *key, iv, padded))
            return DG_BAD_CRC;
    }
    // Raw datagrams are accepted without any CRC check.
    if (flags & DGF_RAW)
        return DG_OK;

    // A check of 16 or more: the high nibble is what the CRC covered, the low
    // nibble was added afterwards and is kept when not 0.
    uint8_t& check = datagram[dgoff::check];
    if (check >= 16) {
        const uint8_t high = check >> 4, low = check & 0x0F;
        check = high;
        const uint16_t crc = crc16(0, datagram, total);
        // For example, check 0x31 is verified with 3 in place and left as 1, while check 0x30 is
        // verified and left as 3.
        check = low ? low : high;
        return crc == 0 ? DG_OK : DG_BAD_CRC;
    }
    return crc16(0, datagram, total) == 0 ? DG_OK : DG_BAD_CRC;
}

} // namespace corvane
