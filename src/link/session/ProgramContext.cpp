/*
 * Hooks the socket's module-ended handler to this context for its lifetime, and reports from
 * member states whether module-link work runs or anything still uses the socket.
 */
#include "link/module/LinkDown.h"
#include "link/session/ProgramContext.h"

namespace corvane {

ProgramContext::ProgramContext()
{
    // The lambda captures this, so the destructor clears the handler before the members it reaches
    // are destroyed.
    g_Socket.SetModuleEndedHandler([this] { KestrinModuleEndedSession(*this); });
}

ProgramContext::~ProgramContext()
{
    // Before any member goes: the receive thread no longer reaches them.
    g_Socket.SetModuleEndedHandler(nullptr);
}

bool ProgramContext::LinkWorkRuns() const
{
    return sessionWorker.Running() || kestrin.Opening() || kestrinThreads.Opening() || kestrinThreads.LoggingOut();
}

bool SocketInUse(ProgramContext& ctx)
{
    return ctx.kestrin.g_KestrinLinkUp.load() || ctx.kestrin.Opening() || ctx.kestrinThreads.Busy() ||
           ctx.sessionWorker.Running() || ctx.firmwareUpdate.Running() || ctx.g_KeepAliveThread.Running();
}

} // namespace corvane
