#pragma once

namespace corvane {

struct ProgramContext;

// The module link has ended (logout, loss, the module's own end of its
// session, a failed opening): the command enables of a link that is down.
// The panel connect commands are left to a panel session that still runs
// and to a pending reconnect guard.
void EnableLinkDownCommands(ProgramContext& ctx);

// The link has just gone down (its flag cleared): a panel session over it
// can no longer talk and ends at once, sending nothing more. False when
// no session runs.
bool EndPanelSessionOverDownLink(ProgramContext& ctx);

// The module ended its session (KC_END_SESSION, on the socket's receive
// thread): a link that was up counts as down, with the enables of a link
// that is down, the panel session over it ends, and the module page is told
// why (WM_KESTRIN_DISCONNECTED KTEXT_MODULE_ENDED, 0). Nothing when the link
// was not up (an opening, or our own logout, under way).
void KestrinModuleEndedSession(ProgramContext& ctx);

// A firmware update completed: the module restarts, so the link is down at
// once as above, and the module page is told (WM_KESTRIN_DISCONNECTED 0,
// KTEXT_MODULE_RESTARTS), whose handler ends the module's session.
void KestrinUpdateEndedLink(ProgramContext& ctx);

} // namespace corvane
