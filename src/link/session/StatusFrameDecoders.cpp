/*
 * Decodes the panel's idle status frames. Each decoder checks the tag and the frame length against
 * the model's counts, stores the partition byte, and posts zone blocks, or the clock and a PGM
 * block. It then passes the status tail to DecodeStatusTail, which posts the system word and six
 * zone masks. Every block is posted as a heap copy whose address travels in lParam.
 */
#include "link/session/StatusFrameDecoders.h"

#include <cstring>

#include "link/wire/FrameBuilders.h"

namespace corvane {

namespace {

// RAM location table positions of the system byte's armed and stay bits.
constexpr size_t kArmedBitLocation = 18;
constexpr size_t kStayBitLocation = 25;

// Bit numbers of 8 and above, which a RAM table entry may hold, read as clear instead of shifting
// out of range.
bool BitSet(uint8_t value, uint8_t bit) { return bit < 8 && ((value >> bit) & 1) != 0; }

// Mirrors bit i to bit 7-i; e.g. 0x01 becomes 0x80 and 0x06 becomes 0x60.
uint8_t ReverseByte(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i))
            r = static_cast<uint8_t>(r | (0x80u >> i));
    return r;
}

// Partition byte: bit 1 reports partition B; bit 0 or 1 a partitioned panel.
void KeepPartition(CUploadData& data, uint8_t partitionByte)
{
    // 0x02 gives partition B and partitioned; 0x01 gives partition A, partitioned; 0x00 gives
    // neither.
    data.m_partitionBFrame = (partitionByte >> 1) & 1;
    data.m_partitioned = (partitionByte & 3) != 0 ? 1 : 0;
}

void PostStatusWord(CUploadData& data, StatusUpdate code, uint16_t value)
{
    // The partition values are those KeepPartition just stored from the same frame.
    const uint8_t block[kStatusWordBlockLength] = {
        static_cast<uint8_t>(value & 0xFF),
        static_cast<uint8_t>(value >> 8),
        data.m_partitioned.load(),
        static_cast<uint8_t>(data.m_partitionBFrame.load() ? 2 : 1),
    };
    PostPanelStatusBlock(data.m_pMainWnd.load(), code, block, sizeof block);
}

uint16_t ZoneWord(const CCommBuff& frame, size_t at)
{
    // Bytes 0x80, 0x01 read as 0x0180 and mirror to 0x8001: zone 1 at bit 0, zone 16 at bit 15.
    return ReverseBitsInBytes(static_cast<uint16_t>(frame.bytes[at] | (frame.bytes[at + 1] << 8)));
}

// A negative or oversized model count fails here before it sizes a length, a loop or a buffer.
bool CountFits(int count, int max) { return count >= 0 && count <= max; }

} // namespace

void PostPanelStatusBlock(MessageTarget* window, StatusUpdate code, const uint8_t* bytes, size_t n)
{
    // n must fit the 7-bit length field of wParam.
    if (n == 0 || n > 0x7F)
        return;
    // The copy outlives the caller's stack buffer; only its address goes with the message.
    auto* block = new uint8_t[n];
    std::memcpy(block, bytes, n);
    PostMessageTo(window, WM_PANEL_STATUS, PanelStatusBlockParam(code, n),
                  static_cast<int64_t>(reinterpret_cast<intptr_t>(block)));
}

uint16_t ReverseBitsInBytes(uint16_t value)
{
    return static_cast<uint16_t>(ReverseByte(static_cast<uint8_t>(value & 0xFF)) |
                                 (ReverseByte(static_cast<uint8_t>(value >> 8)) << 8));
}

bool DecodeZoneStatusFrame(CUploadData& data, const PanelModelData& model, const CCommBuff& frame,
                           CCommBuff& reply)
{
    // Built before the checks, so a rejected frame still leaves this reply.
    make_packet(reply, 2, 0xE3, 0x01);
    const int zones = model.m_nZones;
    // For 8 zones the frame is 25 bytes: tag, zones at 1 to 8, tail at 9 to 22, partition byte at
    // 23, checksum.
    if (!CountFits(zones, kMaxZones) || frame.length != ZoneStatusFrameLength(zones) ||
        frame.bytes[0] != kZoneStatusFrame)
        return false;
    const size_t z = static_cast<size_t>(zones);

    KeepPartition(data, frame.bytes[z + 15]);
    MessageTarget* window = data.m_pMainWnd.load();
    for (size_t i = 0; i < z; ++i) {
        const uint8_t state = frame.bytes[1 + i];
        // Bit 0x20 of a zone state is moved into its own byte and cleared from the state byte.
        const uint8_t block[kZoneStatusBlockLength] = {
            static_cast<uint8_t>(i),
            static_cast<uint8_t>(state & 0xDF),
            static_cast<uint8_t>(state & 0x20),
            data.m_partitioned.load(),
        };
        PostPanelStatusBlock(window, STATUS_ZONE, block, sizeof block);
    }
    DecodeStatusTail(data, model, frame, reply, z + 1);
    make_packet(reply, 2, 0xE3, 0x01);
    return true;
}

bool DecodePgmStatusFrame(CUploadData& data, const PanelModelData& model, const CCommBuff& frame,
                          CCommBuff& reply)
{
    make_packet(reply, 2, 0xE3, 0x02);
    const int pgms = model.m_nPgms;
    // For 4 PGMs the frame is 26 bytes: tag, clock at 1 to 4, outputs at 5, types at 6 to 9, tail
    // at 10 to 23, partition byte at 24, checksum.
    if (!CountFits(pgms, kMaxPgms) || frame.length != PgmStatusFrameLength(pgms) ||
        frame.bytes[0] != kPgmStatusFrame)
        return false;
    const size_t n = static_cast<size_t>(pgms);

    KeepPartition(data, frame.bytes[n + 20]);
    MessageTarget* window = data.m_pMainWnd.load();
    // The clock message that follows carries no block.
    data.SetPanelClock({frame.bytes[1], frame.bytes[2], frame.bytes[3], frame.bytes[4]});
    PostMessageTo(window, WM_PANEL_STATUS, kPanelClockParam, 0);

    // Sized for the largest count, so any count CountFits let through fits; only
    // PgmStatusBlockLength(pgms) bytes are posted.
    uint8_t block[PgmStatusBlockLength(kMaxPgms)];
    block[0] = static_cast<uint8_t>(n);
    block[1] = frame.bytes[5];
    std::memcpy(block + 2, frame.bytes + 6, n);
    PostPanelStatusBlock(window, STATUS_PGMS, block, PgmStatusBlockLength(pgms));

    DecodeStatusTail(data, model, frame, reply, n + 6);
    make_packet(reply, 2, 0xE3, 0x02);
    return true;
}

void DecodeStatusTail(CUploadData& data, const PanelModelData&, const CCommBuff& frame, CCommBuff&, size_t p)
{
    // Subtracting after the p check keeps p + 14 from overflowing; e.g. a 25-byte frame with p = 9
    // leaves 16 bytes, enough.
    if (p > frame.length || frame.length - p < kStatusTailLength)
        return;
    const uint8_t trouble = frame.bytes[p];
    const uint8_t system = frame.bytes[p + 1];
    // Trouble byte low, system byte high.
    PostStatusWord(data, STATUS_SYSTEM, static_cast<uint16_t>(trouble | (system << 8)));

    // The RAM location table gives which system bits mean armed and stay; the stay mask posts as
    // zero unless both are set.
    const bool armedStay = BitSet(system, data.m_ramLocations[kArmedBitLocation]) &&
                           BitSet(system, data.m_ramLocations[kStayBitLocation]);
    PostStatusWord(data, STATUS_ZONES_STAY, armedStay ? ZoneWord(frame, p + 2) : 0);
    PostStatusWord(data, STATUS_ZONES_BYPASSED, ZoneWord(frame, p + 4));
    PostStatusWord(data, STATUS_ZONES_OPEN, ZoneWord(frame, p + 6));
    PostStatusWord(data, STATUS_ZONES_MEMORY, ZoneWord(frame, p + 8));
    PostStatusWord(data, STATUS_ZONES_TAMPER, ZoneWord(frame, p + 10));
    PostStatusWord(data, STATUS_ZONES_TAMPER_ALARM, ZoneWord(frame, p + 12));
}

} // namespace corvane
