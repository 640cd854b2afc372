#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The simulated module's own view of the link datagrams, written apart from
// the program's codec so that the two check each other.
namespace corvane::peer {

namespace wire {
constexpr uint8_t kMagic = 0x21;
constexpr uint8_t kVersion = 1;
constexpr size_t kHeader = 16;
constexpr size_t kCrc = 2;
constexpr size_t kMaxReceive = 512;

constexpr uint8_t kTypeLink = 4;
constexpr uint8_t kTypeNotice = 5;

constexpr uint8_t kFlagEncrypted = 0x01;
constexpr uint8_t kFlagRaw = 0x02;
constexpr uint8_t kFlagMark = 0x10;
constexpr uint8_t kFlagReply = 0x20;
constexpr uint8_t kFlagsNeverSent = 0xCC; // bits 2, 3, 6, 7

constexpr uint8_t kProgramId = 2;

// Commands.
constexpr uint8_t kAck = 1;
constexpr uint8_t kCallMe = 2;
constexpr uint8_t kReadSettings = 2;
constexpr uint8_t kConnect = 3;
constexpr uint8_t kWriteSettings = 3;
constexpr uint8_t kKeyExchange = 4;
constexpr uint8_t kDeviceInfo = 5;
constexpr uint8_t kPassword = 6;
constexpr uint8_t kPanelBusy = 7;
constexpr uint8_t kEndSession = 15;
constexpr uint8_t kFirmwareUpdate = 33;
constexpr uint8_t kKeepAlive = 41;
constexpr uint8_t kPgm = 49;
constexpr uint8_t kPanelOpen = 50;
constexpr uint8_t kPanelData = 51;

// The module's reports during a firmware update.
constexpr uint8_t kUpdateDownloadStarted = 4;
constexpr uint8_t kUpdateHardwareError = 8;
constexpr uint8_t kUpdateModuleTimeout = 9;
constexpr uint8_t kUpdateServerFound = 32;
constexpr uint8_t kUpdateProgress = 34;
constexpr uint8_t kUpdateCompleted = 35;
constexpr uint8_t kUpdateLatest = 36;
constexpr uint8_t kUpdateServerMissing = 37; // the module's own: no update server answered
constexpr uint8_t kUpdateRestarted = 46;
constexpr uint8_t kUpdateCancelled = 47;
} // namespace wire

using Key = std::array<uint8_t, 16>;

// Header fields, host order.
struct WireHeader {
    uint8_t magic = wire::kMagic;
    uint8_t version = wire::kVersion;
    uint8_t type = wire::kTypeLink;
    uint8_t flags = 0;
    uint32_t sessionId = 0;
    uint16_t sequence = 0;
    uint8_t check = 1;
    uint8_t command = 0;
    uint8_t sourceId = 0;
    uint8_t destinationId = wire::kProgramId;
    uint16_t payloadLength = 0;
};

struct WireDatagram {
    WireHeader header;
    std::vector<uint8_t> payload; // plain, without padding
    size_t size = 0;              // bytes on the wire
};

// CRC-16/ARC computed bit by bit (the program uses a table).
uint16_t WireCrc(const uint8_t* data, size_t n, uint16_t crc = 0);
size_t WirePadded(size_t payloadLength, bool encrypted);

// Builds a datagram. The CRC covers header and plain padded payload (each
// padding byte `padding`); with kFlagEncrypted and a key the padded payload
// is then encrypted. `check` in the header is written as given.
std::vector<uint8_t> BuildWire(const WireHeader& header, const std::vector<uint8_t>& payload,
                               const std::optional<Key>& key = std::nullopt, uint8_t padding = 0);

// Reads a datagram strictly: every fault is appended to `faults` and the
// result is empty when the bytes cannot be trusted at all.
std::optional<WireDatagram> ParseWire(const uint8_t* bytes, size_t n, const std::optional<Key>& key,
                                      std::vector<std::string>& faults);

} // namespace corvane::peer
