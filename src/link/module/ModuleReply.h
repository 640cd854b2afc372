#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "link/socket/Mailbox.h"
#include "link/wire/Datagram.h"

namespace corvane {

struct ProgramContext;

// Before each request: neither an earlier reply nor its signal can pass for
// the answer to this one.
void ExpectModuleReply(ProgramContext& ctx);

// The next module reply within the time-out, or nothing.
std::optional<ReceivedDatagram> WaitModuleReply(ProgramContext& ctx, std::chrono::milliseconds timeout);

inline DatagramHeader HeaderOf(const ReceivedDatagram& d) { return DatagramHeader::Read(d.bytes.data()); }

bool IsReply(const ReceivedDatagram& d, uint8_t command);

// Payload bytes the copy really holds (a copy may have been cut short).
size_t PayloadBytes(const ReceivedDatagram& d);

inline const uint8_t* Payload(const ReceivedDatagram& d) { return d.bytes.data() + kHeaderSize; }

} // namespace corvane
