#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "link/socket/Mailbox.h"
#include "link/wire/Datagram.h"
#include "platform/AutoResetEvent.h"

namespace corvane {

struct ProgramContext;

// What a module exchange waits for. Everything else that arrives meanwhile
// (another command, a sender other than the module, a repeat of the reply
// taken before) is skipped until the deadline.
struct AwaitedReply {
    std::vector<uint8_t> commands;               // DGT_LINK commands that answer the request
    bool anySender = false;                      // the request went to a server or a broadcast address
    const ReceivedDatagram* previous = nullptr;  // the reply taken before: a repeat of it is skipped
    AutoResetEvent* cancel = nullptr;            // ends the wait at once
    const std::atomic<uint8_t>* cancelled = nullptr; // set: the wait does not even start
};

// Before each request: neither an earlier reply nor its signal can pass for
// the answer to this one, and the request waits from here. `answers`: the
// commands that answer it, where known (none named: any).
void ExpectModuleReply(ProgramContext& ctx, std::initializer_list<uint8_t> answers = {});

// The request's wait has ended (WaitModuleReply ends its own).
void EndModuleWait(ProgramContext& ctx);

// The awaited reply within the time-out; nothing on time-out or cancel.
std::optional<ReceivedDatagram> WaitModuleReply(ProgramContext& ctx, const AwaitedReply& awaited,
                                                std::chrono::milliseconds timeout);

// The first awaited reply already received, skipping the others; nothing when none came.
std::optional<ReceivedDatagram> TakeAwaitedReply(ProgramContext& ctx, const AwaitedReply& awaited);

inline DatagramHeader HeaderOf(const ReceivedDatagram& d) { return DatagramHeader::Read(d.bytes.data()); }

bool IsReply(const ReceivedDatagram& d, uint8_t command);

// Payload bytes the copy really holds (a copy may have been cut short).
size_t PayloadBytes(const ReceivedDatagram& d);

inline const uint8_t* Payload(const ReceivedDatagram& d) { return d.bytes.data() + kHeaderSize; }

} // namespace corvane
