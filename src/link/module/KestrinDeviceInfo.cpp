/*
 * Decodes the module's device information reply into a KestrinDeviceInfo and maps its class and
 * type codes to a module description. Parse checks the header and length, then reads the record at
 * fixed offsets. FirmwareVersion and LinkTypeText turn the parsed fields into display text.
 */
#include "link/module/KestrinDeviceInfo.h"

#include <cstdio>

#include "link/wire/Datagram.h"

namespace corvane {

namespace {

struct TypeRow {
    uint8_t code;
    KestrinModuleType type;
};

// Searched in order by KestrinModuleTypeOf, and only for device class 1. A type code that is not
// listed gives the "Unknown!" entry.
constexpr TypeRow kTypes[] = {
    {0, {"sKestrin-E", 4, false, true, false}},
    {1, {"Kestrin-S", 4, true, true, false}},
    {2, {"Kestrin-U", 4, true, true, false}},
    {5, {"Kestrin-SG", 4, true, true, true}},
    {6, {"Kestrin-UG", 4, true, true, true}},
    {8, {"Kestrin-F", 2, true, true, false}},
    {12, {"Kestrin-FG", 2, true, true, true}},
    {17, {"Kestrin-SP", 0, false, false, false}},
};

// Little-endian reads: the bytes 0x34 0x12 give 0x1234.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

// Any class other than 1 gives "Unknown Device!", whatever the type code.
KestrinModuleType KestrinModuleTypeOf(uint8_t deviceClass, uint8_t typeCode)
{
    if (deviceClass != 1)
        return {"Unknown Device!", 4, true, true, false};
    for (const auto& row : kTypes)
        if (row.code == typeCode)
            return row.type;
    return {"Unknown!", 4, true, true, false};
}

std::optional<KestrinDeviceInfo> KestrinDeviceInfo::Parse(const ReceivedDatagram& d)
{
    if (d.bytes.size() < kHeaderSize)
        return std::nullopt;
    const DatagramHeader h = DatagramHeader::Read(d.bytes.data());
    // Only what the datagram really holds counts as payload.
    if (h.payloadLength < kRecordSize || d.bytes.size() < kHeaderSize + kRecordSize)
        return std::nullopt;
    // Fixed offsets from the payload start. Bytes 8 to 11 are not read, and nothing past offset 40
    // is taken.
    const uint8_t* p = d.bytes.data() + kHeaderSize;
    KestrinDeviceInfo info;
    info.deviceClass = p[0];
    info.typeCode = p[1];
    info.hardwareMajor = p[2];
    info.hardwareMinor = p[3];
    for (size_t i = 0; i < 4; ++i)
        info.firmware[i] = p[4 + i];
    info.account = Le16(p + 12);
    info.localPort = Le16(p + 14);
    for (size_t i = 0; i < 4; ++i)
        info.password[i] = static_cast<char>(p[16 + i]);
    info.deviceId = Le32(p + 20);
    info.serialNumber = Le32(p + 24);
    for (size_t i = 0; i < 6; ++i)
        info.mac[i] = p[28 + i];
    info.input1 = p[34];
    info.input2 = p[35];
    for (size_t i = 0; i < 4; ++i)
        info.pgm[i] = p[36 + i];
    info.tamper = p[40];
    // The link type comes from the header's check field, not from the payload.
    info.linkType = h.check;
    info.fromAddress = d.fromAddress;
    // Keeps the whole received datagram, header included.
    info.datagram = d.bytes;
    return info;
}

std::string FormatFirmwareVersion(uint32_t version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(version >> 24), static_cast<int>((version >> 16) & 0xFF),
                  static_cast<int>((version >> 8) & 0xFF), static_cast<int>(version & 0xFF));
    return text;
}

std::string KestrinDeviceInfo::FirmwareVersion() const
{
    return FormatFirmwareVersion(static_cast<uint32_t>(firmware[3]) << 24 | static_cast<uint32_t>(firmware[2]) << 16 |
                                 static_cast<uint32_t>(firmware[1]) << 8 | firmware[0]);
}

const char* KestrinDeviceInfo::LinkTypeText() const
{
    // Only kLinkEthernet and kLinkGprs are named; every other value reads "Unknown".
    switch (linkType) {
    case kLinkEthernet: return "Ethernet";
    case kLinkGprs: return "GPRS";
    default: return "Unknown";
    }
}

} // namespace corvane
