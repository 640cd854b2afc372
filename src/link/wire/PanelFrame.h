#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "link/wire/CCommBuff.h"

namespace corvane {

// Whole length (checksum included) of an incoming panel frame by its first
// byte; 0 means the byte cannot start a frame.
extern const std::array<uint8_t, 256> FrameLengthTable;

// The panel's counts that size the two status frames.
struct FrameCounts {
    int zones = 0;
    int pgms = 0;
};

constexpr uint8_t kZoneStatusTableLength = 17; // frame 0x1E
constexpr uint8_t kPgmStatusTableLength = 22;  // frame 0x1F
// The module's input and output states, behind both status frames.
constexpr size_t kModuleStateBytes = 2;

// Bytes the checksum covers for a frame starting with `first`; 0 when none.
size_t FrameCoveredLength(uint8_t first, FrameCounts counts);
// Bytes the module appends behind such a frame (outside the checksum).
size_t FrameTrailerLength(uint8_t first);

// The byte that makes the 8-bit sum of the frame 0.
uint8_t FrameChecksum(const uint8_t* bytes, size_t n);
uint8_t ByteSum(const uint8_t* bytes, size_t n);

// Scans the accumulator for the first complete frame with a good checksum.
// Bytes that cannot start a frame are removed from the front, and a bad
// checksum costs only the supposed frame's first byte. Returns the length of
// the frame now at the front (the module's two bytes included for a status
// frame), or 0 when no complete frame is there yet.
size_t ExtractPanelFrame(CCommBuff& accumulator, FrameCounts counts);

// Whether `reply` (as received, checksum included) is the panel's answer to
// `request` (as built, without its checksum): the read's data for its
// address, the echo of a write, a page select or an ending. Frames the
// panel sends of its own (status, flow control) answer no request.
bool AnswersRequest(const uint8_t* request, size_t requestLength, const uint8_t* reply, size_t replyLength);

} // namespace corvane
