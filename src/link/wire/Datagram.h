#pragma once
#include <cstddef>
#include <cstdint>

#include "link/wire/Cipher.h"

namespace corvane {

constexpr uint16_t kDefaultPanelPort = 51069;    // the communicator module
constexpr uint16_t kDefaultCallbackPort = 50001; // the callback server
constexpr uint16_t kDefaultUpdatePort = 51068;   // the firmware update server

constexpr uint8_t kDatagramMagic = 0x21; // "!"
constexpr uint8_t kDatagramVersion = 1;
constexpr uint8_t kOwnId = 2; // our sourceId, and the destinationId of what is meant for us

constexpr size_t kHeaderSize = 16;
constexpr size_t kCrcSize = 2;
constexpr size_t kTxBufferSize = 576; // one per sending header
constexpr size_t kRxBufferSize = 512;

// Flag bits
constexpr uint8_t DGF_ENCRYPTED = 0x01;
constexpr uint8_t DGF_RAW = 0x02;
constexpr uint8_t DGF_MARK = 0x10;
constexpr uint8_t DGF_REPLY = 0x20;

// Types
constexpr uint8_t DGT_LINK = 4;
constexpr uint8_t DGT_NOTICE = 5;

enum KestrinCommand : uint8_t {
    KC_ACK = 1,
    KC_CALLME = 2,
    KC_READ_SETTINGS = 2,
    KC_CONNECT = 3,
    KC_WRITE_SETTINGS = 3,
    KC_KEY_EXCHANGE = 4,
    KC_DEVICE_INFO = 5,
    KC_PASSWORD = 6,
    KC_PANEL_BUSY = 7,
    KC_END_SESSION = 15,
    KC_FIRMWARE_UPDATE = 33,
    KC_KEEP_ALIVE = 41,
    KC_PGM = 49,
    KC_PANEL_OPEN = 50,
    KC_PANEL_DATA = 51,
};

// datagram_open results
constexpr int DG_OK = 0;
constexpr int DG_BAD_CRC = 2;
constexpr int DG_BAD_VERSION = 11;

// The 16-byte header at the start of every datagram buffer; multi-byte
// fields are little-endian on the wire.
struct DatagramHeader {
    uint8_t magic = kDatagramMagic;
    uint8_t version = kDatagramVersion;
    uint8_t type = DGT_LINK;
    uint8_t flags = 0;
    uint32_t sessionId = 0;
    uint16_t sequence = 0;
    uint8_t check = 1;
    uint8_t command = 0;
    uint8_t sourceId = kOwnId;
    uint8_t destinationId = 0;
    uint16_t payloadLength = 0;

    static DatagramHeader Read(const uint8_t* datagram);
    void Write(uint8_t* datagram) const;
};

// Byte offsets of the header fields.
namespace dgoff {
constexpr size_t magic = 0, version = 1, type = 2, flags = 3, sessionId = 4, sequence = 8,
                 check = 10, command = 11, sourceId = 12, destinationId = 13, payloadLength = 14;
}

// CRC-16/ARC of length bytes, continuing from start (0 for a fresh CRC).
uint16_t crc16(uint16_t start, const uint8_t* data, size_t length);

// Payload length after padding: a multiple of 16 (at least 16) when encrypted,
// else rounded up to even.
size_t PaddedLength(size_t payloadLength, bool encrypted);

// The 16-byte IV of a datagram: header bytes 4-9, 8-9, 4-9, 8-9.
void DatagramIv(const uint8_t* datagram, uint8_t* iv);

// Writes magic, version, check and payloadLength into the header at the start
// of datagram, zeroes the padding and puts the CRC of header and padded
// payload behind it. The other header fields and the payload are already in
// place. Returns the padded length, or -1 when the datagram would not fit
// into capacity bytes (nothing is written then).
int datagram_seal(uint8_t* datagram, size_t capacity, uint16_t payloadLength, uint8_t check);

// Encrypts the padded payload in place when DGF_ENCRYPTED is set, DGF_RAW is
// clear and a key is given; otherwise does nothing. False only when the
// cipher failed.
bool datagram_encrypt(uint8_t* datagram, const AesKeySchedule* key);

// datagram_seal with check 1, then datagram_encrypt. Returns the padded
// length (send padded + 18 bytes), or -1 when it does not fit or the cipher
// failed.
int EncodeDatagram(uint8_t* datagram, size_t capacity, uint16_t payloadLength,
                   const AesKeySchedule* key);

// Checks (and decrypts in place) a received datagram of receivedLength bytes:
// DG_OK, DG_BAD_CRC (also for a length that does not fit) or DG_BAD_VERSION.
// Reads and writes nothing beyond receivedLength.
int datagram_open(uint8_t* datagram, size_t receivedLength, const AesKeySchedule* key);

} // namespace corvane
