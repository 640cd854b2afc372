#include "link/module/LinkDown.h"

#include "link/module/KestrinText.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"

namespace corvane {

void EnableLinkDownCommands(ProgramContext& ctx)
{
    CommandEnables& en = ctx.commandEnables;
    if (!ctx.sessionWorker.Running() && !ctx.g_GuardThread.Pending())
        en.Set({ID_CONNECT, ID_CALLME}, 1);
    en.Set({ID_WAIT_CALLBACK, ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN}, 1);
    en.Set({ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE, ID_ABORT}, 0);
}

bool EndPanelSessionOverDownLink(ProgramContext& ctx)
{
    // The session finds the link down at its abort and ends without a frame.
    if (!ctx.sessionWorker.Running() && !ctx.g_Online.load())
        return false;
    ctx.events.g_hAbort.Set();
    return true;
}

namespace {

bool TakeLinkDown(ProgramContext& ctx)
{
    if (ctx.kestrin.g_KestrinLinkUp.exchange(0) == 0)
        return false;
    EnableLinkDownCommands(ctx);
    EndPanelSessionOverDownLink(ctx);
    return true;
}

} // namespace

void KestrinModuleEndedSession(ProgramContext& ctx)
{
    // Only the end that took the link says so: a copy of it, or the answer
    // to our own logout, finds the link already down.
    if (TakeLinkDown(ctx))
        ctx.modulePage.Post(WM_KESTRIN_DISCONNECTED, KTEXT_MODULE_ENDED, 0);
}

void KestrinUpdateEndedLink(ProgramContext& ctx)
{
    // A logout that took the link first still has the page say why it went.
    TakeLinkDown(ctx);
    ctx.modulePage.Post(WM_KESTRIN_DISCONNECTED, 0, KTEXT_MODULE_RESTARTS);
}

} // namespace corvane
