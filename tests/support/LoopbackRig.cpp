/*
 * Starts the simulated module on its recording panel, binds the program socket to loopback, then
 * gives each side the other's port.
 */
#include "support/LoopbackRig.h"

namespace corvane::testing {

LoopbackRig::LoopbackRig(peer::SimulatedModule::Options options) : module(options)
{
    module.SetPanel(panel);
    ok = module.Start() && ctx.g_Socket.Create(INADDR_LOOPBACK, 0);
    if (!ok)
        return;
    ctx.g_Socket.SetPeer(INADDR_LOOPBACK, module.Port());
    module.SetProgramPort(ctx.g_Socket.LocalPort());
}

} // namespace corvane::testing
