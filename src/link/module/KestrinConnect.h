#pragma once
#include <cstdint>
#include <optional>

#include "link/module/ConnectMode.h"
#include "link/module/ConnectionGlobals.h"

namespace corvane {

struct ProgramContext;

// Opens the module link: request by mode, the module's call, key exchange
// when the module starts one, password, device information, final
// acknowledge. Runs on its own thread or inline on the panel session
// worker's (mode with CONNECT_FROM_SESSION). Posts WM_KESTRIN_CONNECTING at
// its start and WM_KESTRIN_CONNECT_DONE (result) at its end to the module
// page; on success the link is up (g_KestrinLinkUp) and the module commands
// are enabled before it returns; on failure the enables are those of a link
// that is down. An opening of the module page (mode without
// CONNECT_FROM_SESSION) ends its WORK_MODULE_OPENING before it reports. A
// cancel that came after the module's last answer finds the link logged in:
// the opening starts its logout (KestrinThreads::StartLogout) before it
// reports, and returns KESTRIN_WAIT_CANCELLED.
// `settings` is the opening's own copy of the connection settings, taken
// when its command was given: the live ones may change meanwhile and count
// only for the next opening.
int KestrinConnectThread(ProgramContext& ctx, int mode, const ConnectionGlobals& settings,
                         std::optional<uint64_t> cancelsSeen = std::nullopt);

} // namespace corvane
