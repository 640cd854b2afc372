#pragma once
#include "link/ConnectionGlobals.h"
#include "link/LinkCrypto.h"
#include "platform/MessageTarget.h"
#include "platform/Timeouts.h"

namespace corvane {

// The program-wide objects (g_Socket, g_PanelModel, g_SessionKey, the
// connection globals, the module events, CommandEnables, ...) live here as
// members. The program makes one; tests make as many as they need, so a
// program side and a simulated peer can run in one process.
struct ProgramContext {
    Timeouts timeouts;
    MessageTarget* mainFrame = nullptr; // where the session threads post
    LinkCrypto crypto;                  // g_DhPrivate, g_DhPublic, g_SessionKey
    ConnectionGlobals connection;       // g_LocalPort, g_PanelAddress, ... (connection file)
};

} // namespace corvane
