#pragma once
#include <atomic>
#include <cstdint>

#include "link/session/CommandEnables.h"
#include "link/module/ConnectionGlobals.h"
#include "link/operations/EventDownload.h"
#include "link/module/FirmwareUpdate.h"
#include "link/module/KeepAliveThread.h"
#include "link/module/KestrinLinkState.h"
#include "link/module/KestrinThreads.h"
#include "link/wire/LinkCrypto.h"
#include "link/socket/LinkEvents.h"
#include "link/operations/OnlineCommands.h"
#include "link/socket/PanelReceiver.h"
#include "link/operations/ProgrammingTransfers.h"
#include "link/session/PanelSessionWorker.h"
#include "link/session/ReconnectGuard.h"
#include "link/socket/UDPSocket.h"
#include "model/PanelModel.h"
#include "platform/MessageTarget.h"
#include "platform/Timeouts.h"

namespace corvane {

// The program-wide objects (g_Socket, g_PanelModel, g_SessionKey, the
// connection globals, the module events, CommandEnables, ...) live here as
// members. The program makes one; tests make as many as they need, so a
// program side and a simulated peer can run in one process.
struct ProgramContext {
    // The module's end of its session takes the link down (KestrinModuleEndedSession).
    ProgramContext();
    ~ProgramContext();
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;

    Timeouts timeouts;
    PanelModel g_PanelModel; // the connected or chosen panel model (model 36 at start)
    MessageTargetSlot mainFrame;  // where the session threads post
    MessageTargetSlot modulePage; // where the module link threads post
    LinkCrypto crypto;                   // g_DhPrivate, g_DhPublic, g_SessionKey
    ConnectionGlobals connection;        // g_LocalPort, g_PanelAddress, ... (connection file)
    LinkEvents events;                   // the link's events, for the program's life
    std::atomic<uint8_t> g_Online{0};    // a panel session is logged in
    UDPSocket g_Socket{events, g_Online};
    PanelReceiver g_ReceiveThread;       // the running panel receive thread
    OnlineCommandContext onlineCommands; // g_CommandArg, the commands' kept values, the clock
    TransferContext transfers;           // the transfer machines' cursors, g_MasterReadList, g_MasterWriteList
    KestrinLinkState kestrin;            // module link state and g_KestrinLock
    CommandEnables commandEnables;       // which communication commands may be given
    std::atomic<uint8_t> g_StopRequested{0}; // STOP while online: end at the next status frame
    EventDownloadState eventDownload;    // the event-log download's count, index, clock; the PC clock
    // Threads last: they end before anything they use goes away.
    KeepAliveThread g_KeepAliveThread;
    FirmwareUpdate firmwareUpdate{*this}; // pauses the keep-alive: ends before it
    KestrinThreads kestrinThreads{*this};
    ReconnectGuard g_GuardThread{commandEnables, kestrin.g_KestrinLinkUp};
    PanelSessionWorker sessionWorker{*this}; // first to end: the others may wait for the session

    // Work on the module link that a connect command must not start beside:
    // a panel session, a link opening (or wait for a call), a logout.
    bool LinkWorkRuns() const;
};

// A link or session runs: the module link is up or opening, or a panel
// session, module command, keep-alive or firmware update thread has not
// ended. The socket may be bound again only when none does.
bool SocketInUse(ProgramContext& ctx);

} // namespace corvane
