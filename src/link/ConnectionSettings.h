#pragma once
#include <cstdint>
#include <string>

#include "link/Datagram.h"

namespace corvane {

// Where the link opening finds the module and the callback server. Loaded
// at start and changed by the connection dialogs while no link is opening;
// the link threads only read them. Texts are UTF-8.
struct ConnectionSettings {
    int g_LocalPort = 0;                          // own UDP port (0 = any), also sent in the call-me request
    uint32_t g_PanelAddress = 0x0900A0C0;         // module address, first octet in the high byte
    uint16_t g_PanelPort = kDefaultPanelPort;     // module port
    std::string g_CallbackServer;                 // host name or dotted address
    int g_CallbackPort = kDefaultCallbackPort;
    uint16_t g_Account = 1;
    std::string g_Password = "5937";              // the module's access password, up to 4 characters
};

} // namespace corvane
