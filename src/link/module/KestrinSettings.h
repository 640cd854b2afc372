#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/module/ConnectionGlobals.h"

namespace corvane {

// The communicator module's own settings as one fixed little-endian record;
// the same bytes go to and from the module and into the settings file.
struct KestrinSettings {
    static constexpr size_t kSize = 322;
    static constexpr size_t kSizeWithoutGprs = 180;
    // How much of the record a module uses: all of it with GPRS, else the first 180 bytes.
    static constexpr size_t SizeFor(bool hasGprs) { return hasGprs ? kSize : kSizeWithoutGprs; }

    // Field offsets.
    static constexpr size_t kPassword = 0;          // 4 characters, no terminator
    static constexpr size_t kAccount = 4;           // word
    static constexpr size_t kOptions = 6;           // byte
    static constexpr size_t kReserved7 = 7;         // byte
    static constexpr size_t kReserved8 = 8;         // byte
    static constexpr size_t kReserved9 = 9;         // byte
    static constexpr size_t kNetworkFlags = 10;     // word
    static constexpr size_t kReserved12 = 12;       // word
    static constexpr size_t kLocalPort = 14;        // word
    static constexpr size_t kIpAddress = 16;        // 5 dwords: address, mask, gateway, DNS 1, DNS 2
    static constexpr size_t kNetMask = 20;
    static constexpr size_t kGateway = 24;
    static constexpr size_t kDns1 = 28;
    static constexpr size_t kDns2 = 32;
    static constexpr size_t kServer1 = 36;          // flags, port, address[30], keep-alive
    static constexpr size_t kServer2 = 72;
    static constexpr size_t kServerFlags = 0;       // within a server block
    static constexpr size_t kServerPort = 2;
    static constexpr size_t kServerAddress = 4;
    static constexpr size_t kServerKeepAlive = 34;
    static constexpr size_t kServerBlockSize = 36;
    static constexpr size_t kServerAddressSize = 30;
    static constexpr size_t kUpdateHost = 108;      // 30 bytes
    static constexpr size_t kUpdateHostSize = 30;
    static constexpr size_t kUpdatePort = 138;      // word
    static constexpr size_t kEventUser = 140;
    static constexpr size_t kEventPartition = 142;
    static constexpr size_t kCodeCallbackRequest = 144;
    static constexpr size_t kCodePcConnected = 146;
    static constexpr size_t kCodeConnectionRefused = 148;
    static constexpr size_t kCodeProgrammingChanged = 150;
    static constexpr size_t kCodePanic = 152;
    static constexpr size_t kCodeLineSwitched = 154;
    static constexpr size_t kInput1Code = 156;
    static constexpr size_t kInput2Code = 158;
    static constexpr size_t kTamperCode = 160;
    static constexpr size_t kReserved162 = 162;     // word
    static constexpr size_t kPgmCodes = 164;        // 4 words
    static constexpr size_t kPgmTimes = 172;        // 4 words, seconds
    static constexpr size_t kGprsWord1 = 180;
    static constexpr size_t kGprsWord2 = 182;
    static constexpr size_t kSim1Apn = 184;         // 32 bytes
    static constexpr size_t kSim1User = 216;        // 16
    static constexpr size_t kSim1Password = 232;    // 16
    static constexpr size_t kSim2Apn = 248;         // 32
    static constexpr size_t kSim2User = 280;        // 16
    static constexpr size_t kSim2Password = 296;    // 16
    static constexpr size_t kGprsCodes = 312;       // 5 words
    static constexpr size_t kApnSize = 32;
    static constexpr size_t kSimTextSize = 16;

    // Server flag bits (word at kServerFlags of each server block).
    static constexpr uint16_t kServerInUse = 0x0001;
    static constexpr uint16_t kServerDotted = 0x0002;

    std::array<uint8_t, kSize> bytes{};

    constexpr uint8_t Byte(size_t offset) const { return bytes[offset]; }
    constexpr void SetByte(size_t offset, uint8_t v) { bytes[offset] = v; }
    constexpr uint16_t Word(size_t offset) const
    {
        return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    }
    constexpr void SetWord(size_t offset, uint16_t v)
    {
        bytes[offset] = static_cast<uint8_t>(v);
        bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
    }
    constexpr uint32_t Dword(size_t offset) const
    {
        return static_cast<uint32_t>(Word(offset)) | (static_cast<uint32_t>(Word(offset + 2)) << 16);
    }
    constexpr void SetDword(size_t offset, uint32_t v)
    {
        SetWord(offset, static_cast<uint16_t>(v));
        SetWord(offset + 2, static_cast<uint16_t>(v >> 16));
    }

    // A NUL-terminated text field: the bytes up to the first 0x00 (or the
    // whole field when it has none).
    std::string Text(size_t offset, size_t fieldSize) const;
    // Stores at most fieldSize - 1 bytes, a 0x00, then 0xFF to the field's end.
    constexpr void SetText(size_t offset, size_t fieldSize, std::string_view text)
    {
        const size_t n = text.size() < fieldSize - 1 ? text.size() : fieldSize - 1;
        for (size_t i = 0; i < fieldSize; ++i)
            bytes[offset + i] = i < n ? static_cast<uint8_t>(text[i]) : (i == n ? 0x00 : 0xFF);
    }

    static constexpr size_t ServerOffset(int server) { return server == 0 ? kServer1 : kServer2; }

    friend constexpr bool operator==(const KestrinSettings&, const KestrinSettings&) = default;
};
static_assert(sizeof(KestrinSettings) == KestrinSettings::kSize);

namespace detail {
constexpr uint32_t Ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return (a << 24) | (b << 16) | (c << 8) | d; // first octet most significant
}

constexpr KestrinSettings MakeKestrinDefaultSettings()
{
    using K = KestrinSettings;
    K k;
    k.bytes[0] = '5', k.bytes[1] = '9', k.bytes[2] = '3', k.bytes[3] = '7';
    k.SetWord(K::kAccount, 0xFFFF);
    k.SetByte(K::kOptions, 0x01);
    k.SetByte(K::kReserved7, 0);
    k.SetByte(K::kReserved8, 1);
    k.SetByte(K::kReserved9, 0);
    k.SetWord(K::kNetworkFlags, 0x0003);
    k.SetWord(K::kReserved12, 0);
    k.SetWord(K::kLocalPort, 51069);
    k.SetDword(K::kIpAddress, Ipv4(192, 168, 0, 9));
    k.SetDword(K::kNetMask, Ipv4(255, 255, 255, 0));
    k.SetDword(K::kGateway, Ipv4(192, 168, 0, 1));
    k.SetDword(K::kDns1, Ipv4(8, 8, 8, 8));
    k.SetDword(K::kDns2, Ipv4(8, 8, 4, 4));
    const uint16_t serverFlags[2] = {0x0007, 0x0006};
    for (int s = 0; s < 2; ++s) {
        const size_t base = K::ServerOffset(s);
        k.SetWord(base + K::kServerFlags, serverFlags[s]);
        k.SetWord(base + K::kServerPort, 50001);
        const uint8_t dotted[4] = {192, 168, 0, 16};
        for (size_t i = 0; i < K::kServerAddressSize; ++i)
            k.bytes[base + K::kServerAddress + i] = i < 4 ? dotted[i] : 0xFF;
        k.SetWord(base + K::kServerKeepAlive, 40);
    }
    k.SetText(K::kUpdateHost, K::kUpdateHostSize, kDefaultUpdateHost);
    k.SetWord(K::kUpdatePort, 51068);
    k.SetWord(K::kEventUser, 0);
    k.SetWord(K::kEventPartition, 0);
    k.SetWord(K::kCodeCallbackRequest, 411);
    k.SetWord(K::kCodePcConnected, 412);
    k.SetWord(K::kCodeConnectionRefused, 413);
    k.SetWord(K::kCodeProgrammingChanged, 306);
    k.SetWord(K::kCodePanic, 120);
    k.SetWord(K::kCodeLineSwitched, 760);
    k.SetWord(K::kInput1Code, 771);
    k.SetWord(K::kInput2Code, 772);
    k.SetWord(K::kTamperCode, 137);
    k.SetWord(K::kReserved162, 0);
    for (size_t i = 0; i < 4; ++i) {
        k.SetWord(K::kPgmCodes + 2 * i, static_cast<uint16_t>(781 + i));
        k.SetWord(K::kPgmTimes + 2 * i, 30);
    }
    k.SetWord(K::kGprsWord1, 0);
    k.SetWord(K::kGprsWord2, 25);
    k.SetText(K::kSim1Apn, K::kApnSize, "");
    k.SetText(K::kSim1User, K::kSimTextSize, "");
    k.SetText(K::kSim1Password, K::kSimTextSize, "");
    k.SetText(K::kSim2Apn, K::kApnSize, "");
    k.SetText(K::kSim2User, K::kSimTextSize, "");
    k.SetText(K::kSim2Password, K::kSimTextSize, "");
    for (size_t i = 0; i < 5; ++i)
        k.SetWord(K::kGprsCodes + 2 * i, static_cast<uint16_t>(790 + i));
    return k;
}
} // namespace detail

// The built-in record the module page starts from.
inline constexpr KestrinSettings KestrinDefaultSettings = detail::MakeKestrinDefaultSettings();

// The five IPv4 addresses of the settings record (KestrinSettings::kIpAddress
// on): network order on the wire, the record's little-endian words in it.
constexpr size_t kKestrinSettingsAddressCount = 5;

// Swaps each of the five addresses between the wire's and the record's byte order.
void SwapSettingsAddresses(uint8_t* settings);

} // namespace corvane
