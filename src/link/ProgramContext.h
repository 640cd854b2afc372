#pragma once
#include <atomic>
#include <cstdint>

#include "link/CommandEnables.h"
#include "link/LinkCrypto.h"
#include "link/LinkEvents.h"
#include "link/PanelReceiver.h"
#include "link/PanelSessionWorker.h"
#include "link/ReconnectGuard.h"
#include "link/UDPSocket.h"
#include "model/PanelModel.h"
#include "platform/MessageTarget.h"
#include "platform/Timeouts.h"

namespace corvane {

// The program-wide objects (g_Socket, g_PanelModel, g_SessionKey, the
// connection globals, the module events, CommandEnables, ...) live here as
// members. The program makes one; tests make as many as they need, so a
// program side and a simulated peer can run in one process.
struct ProgramContext {
    Timeouts timeouts;
    PanelModel g_PanelModel; // the connected or chosen panel model (model 36 at start)
    MessageTarget* mainFrame = nullptr; // where the session threads post
    LinkCrypto crypto;                  // g_DhPrivate, g_DhPublic, g_SessionKey
    LinkEvents events;                  // the link's events, for the program's life
    std::atomic<uint8_t> g_Online{0};   // a panel session is logged in
    UDPSocket g_Socket{events, g_Online};
    PanelReceiver g_ReceiveThread;      // the running panel receive thread
    CommandEnables commandEnables;      // which communication commands may be given

    // Module link state and the ids of the login.
    std::atomic<uint8_t> g_KestrinLinkUp{0};  // the module link is logged in
    std::atomic<uint8_t> g_KestrinAddress{0}; // the module's id, destination of every datagram
    std::atomic<uint8_t> g_ConnectMode{0};    // how the next session opens the link
    std::atomic<uint16_t> g_PanelId{0};
    std::atomic<uint16_t> g_PcId{0};

    // Panel session.
    std::atomic<uint8_t> g_StopRequested{0};   // STOP while online: end at the next status frame
    std::atomic<uint8_t> g_QuietDisconnect{0}; // no end-of-session message
    std::atomic<int> g_CommandArg{0};          // partition, zone or PGM of an online command
    ReconnectGuard g_GuardThread{commandEnables, g_KestrinLinkUp};
    PanelSessionWorker sessionWorker{*this}; // last: ends before what it uses
};

} // namespace corvane
