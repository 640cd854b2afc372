/*
 * Picks the module's answer to a request out of the socket's module mailbox. ExpectModuleReply
 * resets the reply event, clears the mailbox and registers the request before it is sent.
 * WaitModuleReply then loops: it takes queued datagrams, filters them through Awaited, and sleeps
 * on the reply event or the cancel event until a fixed deadline. Datagrams it skips go back
 * through Untaken, and a scope guard calls EndModuleWait on every return.
 */
#include "link/module/ModuleReply.h"

#include <algorithm>

#include "link/session/ProgramContext.h"

namespace corvane {

namespace {

// A wait with no cancel flag is never cancelled through it; with one, any non-zero value counts.
bool Cancelled(const AwaitedReply& a) { return a.cancelled && a.cancelled->load() != 0; }

// The same datagram once more (the module repeated it, or the network did).
bool IsRepeat(const ReceivedDatagram& d, const ReceivedDatagram* previous)
{
    // With no previous reply, or one too short to hold a header, nothing counts as a repeat.
    if (!previous || previous->bytes.size() < kHeaderSize)
        return false;
    const DatagramHeader a = HeaderOf(d), b = HeaderOf(*previous);
    // A repeat matches command, sequence and session id as well as the sender's address and port;
    // the payload is not compared.
    return a.command == b.command && a.sequence == b.sequence && a.sessionId == b.sessionId &&
           d.fromAddress == previous->fromAddress && d.fromPort == previous->fromPort;
}

bool Awaited(ProgramContext& ctx, const ReceivedDatagram& d, const AwaitedReply& a)
{
    // Checked before HeaderOf, which reads header bytes the datagram must hold.
    if (d.bytes.size() < kHeaderSize)
        return false;
    const DatagramHeader h = HeaderOf(d);
    if (h.type != DGT_LINK || std::find(a.commands.begin(), a.commands.end(), h.command) == a.commands.end())
        return false;
    // Unless anySender is set, only the socket's peer address and port are accepted.
    if (!a.anySender && (d.fromAddress != ctx.g_Socket.PeerAddress() || d.fromPort != ctx.g_Socket.PeerPort()))
        return false;
    return !IsRepeat(d, a.previous);
}

} // namespace

void ExpectModuleReply(ProgramContext& ctx, std::initializer_list<uint8_t> answers)
{
    // The event is reset and the mailbox emptied before the request is registered, so neither an
    // earlier reply nor its signal is taken for this one.
    ctx.events.g_hKestrinReply.Reset();
    ctx.g_Socket.g_ModuleRx.Clear();
    ctx.g_Socket.RequestSent(NetworkCopies::kModule, answers);
}

void EndModuleWait(ProgramContext& ctx) { ctx.g_Socket.WaitEnded(NetworkCopies::kModule); }

std::optional<ReceivedDatagram> WaitModuleReply(ProgramContext& ctx, const AwaitedReply& awaited,
                                                std::chrono::milliseconds timeout)
{
    struct Ended {
        ProgramContext& ctx;
        // Runs on every return path (reply, time-out or cancel), so the wait always ends.
        ~Ended() { EndModuleWait(ctx); }
    } ended{ctx};
    // Fixed once, so wakeups for skipped datagrams do not extend the time-out.
    const auto deadline = AutoResetEvent::Clock::now() + timeout;
    std::vector<AutoResetEvent*> events{&ctx.events.g_hKestrinReply};
    if (awaited.cancel)
        events.push_back(awaited.cancel);
    for (;;) {
        // Checked on each pass, so a flag set between wakeups stops the wait before the mailbox is
        // read again.
        if (Cancelled(awaited))
            return std::nullopt;
        if (auto d = TakeAwaitedReply(ctx, awaited))
            return d;
        // The reply event is index 0 in the list; any other result ends the wait.
        if (AutoResetEvent::WaitAny(events, deadline) != 0)
            return std::nullopt; // time-out or cancel
    }
}

std::optional<ReceivedDatagram> TakeAwaitedReply(ProgramContext& ctx, const AwaitedReply& awaited)
{
    while (auto d = ctx.g_Socket.g_ModuleRx.Take()) {
        if (Awaited(ctx, *d, awaited))
            return d;
        ctx.g_Socket.Untaken(*d); // skipped: its repeat may still be awaited later
    }
    return std::nullopt;
}

bool IsReply(const ReceivedDatagram& d, uint8_t command)
{
    const DatagramHeader h = HeaderOf(d);
    return h.type == DGT_LINK && h.command == command;
}

size_t PayloadBytes(const ReceivedDatagram& d)
{
    if (d.bytes.size() <= kHeaderSize)
        return 0;
    // The header's length is capped by what arrived; for example, a header announcing 100 payload
    // bytes in a copy with 40 bytes after the header gives 40.
    return std::min<size_t>(HeaderOf(d).payloadLength, d.bytes.size() - kHeaderSize);
}

} // namespace corvane
