#pragma once
#include <chrono>

#include "peer/CallbackServer.h"
#include "platform/MessageTarget.h"
#include "support/LoopbackRig.h"

namespace corvane::testing {

// A loopback rig whose connection settings point at the simulated module
// and its callback server, with recording windows for the module page and
// the main frame. The windows outlive the program context's threads.
struct ModuleLinkRig {
    RecordingMessageTarget page;
    RecordingMessageTarget mainWindow;
    LoopbackRig rig;
    peer::CallbackServer callback{rig.module};
    bool ok = false;

    ModuleLinkRig() : ModuleLinkRig(peer::SimulatedModule::Options{}) {}
    explicit ModuleLinkRig(peer::SimulatedModule::Options options);

    ProgramContext& ctx() { return rig.ctx; }
    peer::SimulatedModule& module() { return rig.module; }
    UDPSocket& socket() { return rig.ctx.g_Socket; }

    // Opens the link directly; true when it reported logged in.
    bool Open(int mode = 1);
    // Every fault the module and the callback server found in what the program sent.
    std::vector<std::string> Violations() const;
};

} // namespace corvane::testing
