#pragma once
#include <netinet/in.h>

#include <chrono>
#include <memory>

#include "link/session/ProgramContext.h"
#include "peer/PanelHandler.h"
#include "peer/SimulatedModule.h"

namespace corvane::testing {

// A program context whose socket is bound to 127.0.0.1 on an ephemeral port,
// facing a simulated module (with a recording panel) on another.
struct LoopbackRig {
    ProgramContext ctx;
    peer::SimulatedModule module;
    std::shared_ptr<peer::RecordingPanel> panel = std::make_shared<peer::RecordingPanel>();

    LoopbackRig() : LoopbackRig(peer::SimulatedModule::Options{}) {}
    explicit LoopbackRig(peer::SimulatedModule::Options options);

    bool ok = false;
    UDPSocket& socket() { return ctx.g_Socket; }

    // Runs `send` and waits until the socket has handled `datagrams` more.
    template <typename F>
    bool Handled(int datagrams, F&& send, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const uint64_t before = socket().HandledCount();
        send();
        return socket().WaitHandled(before + static_cast<uint64_t>(datagrams), timeout);
    }
};

} // namespace corvane::testing
