#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/wire/Datagram.h"

namespace corvane {

// Host name of the firmware-update server the program and the module start with.
inline constexpr std::string_view kDefaultUpdateHost = "atualizacao.velloq.com.br";

// Login identity used when the default IDs are chosen.
inline constexpr uint16_t kDefaultConnectionId = 0x8264;

// Where the program finds the module and the servers; loaded at start from
// the connection file and changed by the connection dialogs. Texts are UTF-8.
// The program's block belongs to the window's thread: a link thread works
// with the copy it was given when its command started it.
struct ConnectionGlobals {
    int g_LocalPort = 0;                 // own UDP port, 0 = any
    std::string g_CallbackServer;        // host name or dotted address
    int g_CallbackPort = kDefaultCallbackPort;
    std::string g_UpdateServer{kDefaultUpdateHost};
    int g_UpdatePort = kDefaultUpdatePort;
    uint16_t g_PanelPort = kDefaultPanelPort;
    uint32_t g_PanelAddress = 0x0900A0C0; // first octet in the high byte
    std::string g_Password = "5937";     // 8-bit, up to 4 characters
    uint16_t g_Account = 1;
    int g_UseDefaultIds = 1;
    uint16_t g_PanelId = kDefaultConnectionId;
    uint16_t g_PcId = kDefaultConnectionId;
    // What the update dialog's Defaults button restores.
    int g_DefaultUpdatePort = kDefaultUpdatePort;
    std::string g_DefaultUpdateServer{kDefaultUpdateHost};
};

// What OK in the connection options does: every value of `values` goes
// into `globals`, but the update dialog's Defaults stay.
void ApplyConnectionOptions(ConnectionGlobals& globals, const ConnectionGlobals& values);

} // namespace corvane
