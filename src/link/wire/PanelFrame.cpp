#include "link/wire/PanelFrame.h"

#include <algorithm>

namespace corvane {

const std::array<uint8_t, 256> FrameLengthTable = [] {
    std::array<uint8_t, 256> t{};
    t[0x05] = 8;  t[0x0F] = 2;  t[0x10] = 16; t[0x13] = 3;  t[0x14] = 4;
    t[0x1E] = kZoneStatusTableLength;         t[0x1F] = kPgmStatusTableLength;
    t[0x44] = 4;  t[0x55] = 5;  t[0x66] = 6;  t[0x77] = 7;  t[0x84] = 4;
    t[0x95] = 5;  t[0xA6] = 6;  t[0xB7] = 7;  t[0xC3] = 3;  t[0xD6] = 6;
    t[0xD7] = 7;  t[0xE3] = 3;  t[0xE5] = 5;  t[0xE6] = 6;
    return t;
}();

namespace {
// Counts come from the panel; at most 255 keeps every frame within a buffer.
size_t ClampCount(int n) { return static_cast<size_t>(std::clamp(n, 0, 255)); }
} // namespace

size_t FrameCoveredLength(uint8_t first, FrameCounts counts)
{
    size_t len = FrameLengthTable[first];
    if (len == kZoneStatusTableLength)
        len += ClampCount(counts.zones);
    else if (len == kPgmStatusTableLength)
        len += ClampCount(counts.pgms);
    return len;
}

size_t FrameTrailerLength(uint8_t first)
{
    uint8_t len = FrameLengthTable[first];
    return (len == kZoneStatusTableLength || len == kPgmStatusTableLength) ? kModuleStateBytes : 0;
}

uint8_t ByteSum(const uint8_t* bytes, size_t n)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

uint8_t FrameChecksum(const uint8_t* bytes, size_t n)
{
    return static_cast<uint8_t>(0x100 - ByteSum(bytes, n));
}

size_t ExtractPanelFrame(CCommBuff& acc, FrameCounts counts)
{
    for (;;) {
        size_t skip = 0;
        while (skip < acc.length && FrameLengthTable[acc.bytes[skip]] == 0)
            ++skip;
        acc.DropFront(skip);
        if (acc.Empty())
            return 0;

        const uint8_t first = acc.bytes[0];
        const size_t covered = FrameCoveredLength(first, counts);
        const size_t whole = covered + FrameTrailerLength(first);
        if (acc.length < covered)
            return 0;
        if (ByteSum(acc.bytes, covered) != 0) {
            acc.bytes[0] = 0; // lose this byte only, rescan from the next
            continue;
        }
        if (acc.length < whole)
            return 0; // the module's two bytes are still to come
        return whole;
    }
}

bool AnswersRequest(const uint8_t* request, size_t requestLength, const uint8_t* reply, size_t replyLength)
{
    if (requestLength < 2 || replyLength < 2)
        return false;
    auto same = [&](size_t n) {
        return replyLength >= n && requestLength >= n && std::equal(request, request + n, reply);
    };
    const uint8_t r = reply[0];
    switch (request[0]) {
    case 0x05: return r == 0x05;                               // identification
    case 0x73: return r == 0x77 && reply[1] == request[1];     // read four
    case 0x43: return r == 0x44 && reply[1] == request[1];     // read one
    case 0xD3: return (r == 0xD6 || r == 0xD7) && reply[1] == request[1];
    case 0xB7:
    case 0x84: return same(requestLength);                     // writes are echoed
    case 0xE5:
    case 0xE6:
        // Same operation and address; a page select, a memory write or an
        // ending is told from the others of its kind by its data.
        if (!same(3))
            return false;
        return (request[1] != 0x88 && request[1] != 0xB8) || same(requestLength);
    default: return false;
    }
}

} // namespace corvane
