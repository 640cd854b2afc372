/*
 * Encodes and decodes link datagrams independently of the program's codec. A datagram is a 16-byte
 * little-endian header, then the payload padded to an even length or to 16-byte blocks when
 * encrypted, then a 2-byte CRC. BuildWire computes the CRC over the header and the plain padded
 * payload before encrypting, so ParseWire must decrypt before checking it. Both use AES-128-CBC
 * without OpenSSL padding and an IV built from the session id and sequence. ParseWire collects
 * every fault rather than stopping at the first, and returns nothing only when the length leaves
 * the layout unreadable.
 */
#include "peer/PeerWire.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace corvane::peer {

namespace {

// Little-endian readers and writers, used for every multi-byte header field.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// IV: sessionId, sequence, sequence, sessionId, sequence, sequence.
std::array<uint8_t, 16> Iv(uint32_t sessionId, uint16_t sequence)
{
    // Session 0x11223344 with sequence 5 gives 44 33 22 11 05 00 05 00, written twice.
    std::array<uint8_t, 16> iv{};
    Put32(&iv[0], sessionId);
    Put16(&iv[4], sequence);
    Put16(&iv[6], sequence);
    Put32(&iv[8], sessionId);
    Put16(&iv[12], sequence);
    Put16(&iv[14], sequence);
    return iv;
}

bool Cbc(bool encrypt, const Key& key, const std::array<uint8_t, 16>& iv, uint8_t* data, size_t n)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int out = 0, fin = 0;
    // Padding is off because both callers pass a multiple of 16 bytes. Encrypting in place relies
    // on CBC output having the input's length.
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, data, &out, data, static_cast<int>(n)) == 1 &&
              EVP_CipherFinal_ex(ctx, data + out, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // Succeeds only when all n bytes came back, e.g. out 32 plus fin 0 for a 32-byte body.
    return ok && static_cast<size_t>(out + fin) == n;
}

} // namespace

uint16_t WireCrc(const uint8_t* data, size_t n, uint16_t crc)
{
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

size_t WirePadded(size_t payloadLength, bool encrypted)
{
    if (encrypted)
        return payloadLength == 0 ? 16 : (payloadLength + 15) / 16 * 16;
    return (payloadLength + 1) / 2 * 2;
}

std::vector<uint8_t> BuildWire(const WireHeader& h, const std::vector<uint8_t>& payload, const std::optional<Key>& key,
                               uint8_t padding)
{
    const bool encrypt = (h.flags & wire::kFlagEncrypted) && !(h.flags & wire::kFlagRaw) && key;
    const size_t padded = WirePadded(payload.size(), encrypt);
    std::vector<uint8_t> d(wire::kHeader + padded + wire::kCrc, 0);
    // Only the bytes between the payload's end and the padded end take the padding value. A 5-byte
    // plain payload gets one such byte.
    std::fill(d.begin() + wire::kHeader + payload.size(), d.begin() + wire::kHeader + padded, padding);
    d[0] = h.magic;
    d[1] = h.version;
    d[2] = h.type;
    d[3] = h.flags;
    Put32(&d[4], h.sessionId);
    Put16(&d[8], h.sequence);
    d[10] = h.check;
    d[11] = h.command;
    d[12] = h.sourceId;
    d[13] = h.destinationId;
    // The length field always holds the unpadded payload size; header.payloadLength is not used.
    Put16(&d[14], static_cast<uint16_t>(payload.size()));
    if (!payload.empty())
        std::memcpy(&d[wire::kHeader], payload.data(), payload.size());
    // The CRC is computed with the check byte's high nibble only when it
    // carries extra information in its low nibble.
    uint8_t saved = d[10];
    // A check byte of 0x31 is fed to the CRC as 0x03 but still written as 0x31.
    if (saved >= 16)
        d[10] = static_cast<uint8_t>(saved >> 4);
    const uint16_t crc = WireCrc(d.data(), wire::kHeader + padded);
    d[10] = saved;
    d[wire::kHeader + padded] = static_cast<uint8_t>(crc);
    d[wire::kHeader + padded + 1] = static_cast<uint8_t>(crc >> 8);
    if (encrypt)
        Cbc(true, *key, Iv(h.sessionId, h.sequence), &d[wire::kHeader], padded);
    return d;
}

std::optional<WireDatagram> ParseWire(const uint8_t* b, size_t n, const std::optional<Key>& key,
                                      std::vector<std::string>& faults)
{
    // Anything shorter than 18 bytes cannot hold a header and a CRC.
    if (n < wire::kHeader + wire::kCrc) {
        faults.push_back("datagram of " + std::to_string(n) + " bytes is shorter than a header");
        return std::nullopt;
    }
    WireDatagram d;
    WireHeader& h = d.header;
    h.magic = b[0];
    h.version = b[1];
    h.type = b[2];
    h.flags = b[3];
    h.sessionId = Get32(&b[4]);
    h.sequence = Get16(&b[8]);
    h.check = b[10];
    h.command = b[11];
    h.sourceId = b[12];
    h.destinationId = b[13];
    h.payloadLength = Get16(&b[14]);
    d.size = n;

    if (h.magic != wire::kMagic)
        faults.push_back("magic " + std::to_string(h.magic));
    if (h.version != wire::kVersion)
        faults.push_back("version " + std::to_string(h.version));
    const bool encrypted = (h.flags & wire::kFlagEncrypted) && !(h.flags & wire::kFlagRaw);
    // Without a key, an encrypted datagram is sized as a plain one and is not decrypted.
    if (encrypted && !key)
        faults.push_back("encrypted datagram while the link has no key");
    // With payloadLength 5, encrypted with a key: 16 + 16 + 2 = 34 bytes are expected.
    // Unencrypted: 16 + 6 + 2 = 24.
    const size_t padded = WirePadded(h.payloadLength, encrypted && key);
    if (wire::kHeader + padded + wire::kCrc != n) {
        faults.push_back("payloadLength " + std::to_string(h.payloadLength) + " does not match a datagram of " +
                         std::to_string(n) + " bytes");
        return std::nullopt;
    }
    std::vector<uint8_t> body(b + wire::kHeader, b + wire::kHeader + padded);
    // A decryption failure is recorded, but the CRC check still runs on the body as it stands.
    if (encrypted && key && !Cbc(false, *key, Iv(h.sessionId, h.sequence), body.data(), body.size()))
        faults.push_back("payload cannot be decrypted");
    // Rebuilds header, plain body and the received CRC bytes. A CRC over data followed by its own
    // CRC is 0 when nothing changed.
    std::vector<uint8_t> plain(b, b + wire::kHeader);
    plain.insert(plain.end(), body.begin(), body.end());
    plain.push_back(b[n - 2]);
    plain.push_back(b[n - 1]);
    if (WireCrc(plain.data(), plain.size()) != 0)
        faults.push_back("CRC");
    // Drops the padding. payloadLength never exceeds padded once the size check has passed.
    d.payload.assign(body.begin(), body.begin() + h.payloadLength);
    return d;
}

} // namespace corvane::peer
