#pragma once
#include <atomic>
#include <cstdint>

namespace corvane {

// The state of the module link that a panel session reads.
struct KestrinLinkState {
    std::atomic<int> g_ConnectMode{0};         // mode of the next panel session's opening
    std::atomic<uint8_t> g_KestrinLinkUp{0};   // the link is logged in
    std::atomic<uint8_t> g_KestrinAddress{0};  // the module's id, from its call
    std::atomic<uint8_t> g_QuietDisconnect{0}; // the session end is not announced
};

} // namespace corvane
