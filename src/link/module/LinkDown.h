#pragma once

namespace corvane {

struct ProgramContext;

// The module link has ended (logout, loss, the module's own end of its
// session, a failed opening): the command enables of a link that is down.
// The panel connect commands are left to a panel session that still runs
// and to a pending reconnect guard.
void EnableLinkDownCommands(ProgramContext& ctx);

// The module ended its session (KC_END_SESSION, on the socket's receive
// thread): a link that was up counts as down, with the enables of a link
// that is down, and the module page is told (WM_KESTRIN_DISCONNECTED 0, 0).
// Nothing when the link was not up (an opening, or our own logout, under way).
void KestrinModuleEndedSession(ProgramContext& ctx);

} // namespace corvane
