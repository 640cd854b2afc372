#include "link/module/ModuleReply.h"

#include <algorithm>

#include "link/session/ProgramContext.h"

namespace corvane {

void ExpectModuleReply(ProgramContext& ctx)
{
    ctx.events.g_hKestrinReply.Reset();
    ctx.g_Socket.g_ModuleRx.Clear();
}

std::optional<ReceivedDatagram> WaitModuleReply(ProgramContext& ctx, std::chrono::milliseconds timeout)
{
    const auto deadline = AutoResetEvent::Clock::now() + timeout;
    for (;;) {
        if (!ctx.events.g_hKestrinReply.WaitUntil(deadline))
            return std::nullopt;
        ReceivedDatagram d = ctx.g_Socket.g_ModuleRx.Read();
        if (d.bytes.size() >= kHeaderSize)
            return d;
    }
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
    return std::min<size_t>(HeaderOf(d).payloadLength, d.bytes.size() - kHeaderSize);
}

} // namespace corvane
