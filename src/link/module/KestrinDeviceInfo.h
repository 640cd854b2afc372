#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/socket/Mailbox.h"

namespace corvane {

// What a module type can do, by the type code of its device information.
struct KestrinModuleType {
    const char* model; // shown as the module's model
    int pgmCount;
    bool hasInputs;
    bool hasTamper;
    bool hasGprs;
};

// A firmware version as the module sends it (four bytes read little-endian),
// "%d.%d.%d.%d" from its most significant byte down.
std::string FormatFirmwareVersion(uint32_t version);

// A device class other than 1, or an unknown type code, gives the
// "Unknown" rows (4 PGMs, inputs and tamper, no GPRS).
KestrinModuleType KestrinModuleTypeOf(uint8_t deviceClass, uint8_t typeCode);

// The module's answer to its password: who it is and the state of its I/O.
struct KestrinDeviceInfo {
    static constexpr size_t kRecordSize = 41; // payload bytes the record needs

    // Link types from the check byte.
    static constexpr uint8_t kLinkEthernet = 1;
    static constexpr uint8_t kLinkGprs = 2;

    uint8_t deviceClass = 0;
    uint8_t typeCode = 0;
    uint8_t hardwareMajor = 0;
    uint8_t hardwareMinor = 0;
    std::array<uint8_t, 4> firmware{}; // payload bytes 4..7
    uint16_t account = 0;
    uint16_t localPort = 0;
    std::array<char, 4> password{};
    uint32_t deviceId = 0;
    uint32_t serialNumber = 0;
    std::array<uint8_t, 6> mac{};
    uint8_t input1 = 0;
    uint8_t input2 = 0;
    std::array<uint8_t, 4> pgm{};
    uint8_t tamper = 0;

    uint8_t linkType = 0;     // the check byte after its nibble rule
    uint32_t fromAddress = 0; // the module's IPv4 address, host order
    std::vector<uint8_t> datagram; // the whole datagram, payload in plain text

    // Empty when the datagram is shorter than a header and the record.
    static std::optional<KestrinDeviceInfo> Parse(const ReceivedDatagram& d);

    KestrinModuleType Type() const { return KestrinModuleTypeOf(deviceClass, typeCode); }
    // "%d.%d.%d.%d", payload byte 7 first.
    std::string FirmwareVersion() const;
    // "Ethernet", "GPRS" or "Unknown".
    const char* LinkTypeText() const;
};

} // namespace corvane
