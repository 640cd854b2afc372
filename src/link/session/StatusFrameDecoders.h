#pragma once
#include <cstddef>
#include <cstdint>

#include "link/wire/CCommBuff.h"
#include "link/session/CUploadData.h"
#include "model/PanelModel.h"
#include "platform/Messages.h"

namespace corvane {

// The panel's status frames while a session is idle: 0x1E (zones) and 0x1F
// (clock and PGMs), each followed by a 14-byte status tail and the
// partition byte. The decoders keep the partition values and the panel clock
// in the session block, post what they read to the main window as
// WM_PANEL_STATUS blocks, and leave the reply in `reply` ([E3 01] for 0x1E,
// [E3 02] for 0x1F). The frame arrives without the module's two bytes.

constexpr uint8_t kZoneStatusFrame = 0x1E;
constexpr uint8_t kPgmStatusFrame = 0x1F;
constexpr size_t kStatusTailLength = 14;

// WM_PANEL_STATUS blocks.
constexpr size_t kStatusWordBlockLength = 4; // value low, value high, partitioned, partition (1 or 2)
constexpr size_t kZoneStatusBlockLength = 4; // zone index, state & 0xDF, state & 0x20, partitioned
// PgmStatusBlock: N, output states, N type codes.
constexpr size_t PgmStatusBlockLength(int pgms) { return static_cast<size_t>(pgms) + 2; }

// Whole frame lengths (checksum included) for the panel's counts.
constexpr size_t ZoneStatusFrameLength(int zones) { return static_cast<size_t>(zones) + 17; }
constexpr size_t PgmStatusFrameLength(int pgms) { return static_cast<size_t>(pgms) + 22; }

// wParam of a WM_PANEL_STATUS that carries a block of n bytes (1 to 127).
constexpr uint64_t PanelStatusBlockParam(StatusUpdate code, size_t n)
{
    return PANEL_STATUS_HAS_BLOCK | ((n & 0x7F) << 8) | (code & 0x0F);
}
// STATUS_CLOCK carries no block; it goes with bit 7 set.
constexpr uint64_t kPanelClockParam = 0x80 | STATUS_CLOCK;

// Posts a copy of `bytes` as a heap block (1 to 127 bytes; others are not posted).
void PostPanelStatusBlock(MessageTarget* window, StatusUpdate code, const uint8_t* bytes, size_t n);

// A zone word (zone 1 = bit 7 of the first byte, zone 16 = bit 0 of the
// second) as a mask with zone i+1 at bit i: first | second << 8 with the
// bit order reversed inside each byte.
uint16_t ReverseBitsInBytes(uint16_t value);

// Each returns false (and posts nothing, keeps the session values) when the
// frame is not the given status frame of exactly the length the counts give.
// The reply is filled either way, so the panel is asked for its next status.
bool DecodeZoneStatusFrame(CUploadData& data, const PanelModelData& model, const CCommBuff& frame,
                           CCommBuff& reply);
bool DecodePgmStatusFrame(CUploadData& data, const PanelModelData& model, const CCommBuff& frame,
                          CCommBuff& reply);
// The status tail at position p; nothing when it does not lie inside the frame.
void DecodeStatusTail(CUploadData& data, const PanelModelData& model, const CCommBuff& frame, CCommBuff& reply,
                      size_t p);

} // namespace corvane
