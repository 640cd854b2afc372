#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "peer/PeerEndpoint.h"
#include "peer/PeerWire.h"
#include "peer/SimulatedModule.h"

namespace corvane::peer {

// The callback server: acknowledges a call-me request and has the module
// call the program at the port given in the request.
class CallbackServer : public PeerEndpoint {
public:
    explicit CallbackServer(SimulatedModule& module) : m_module(module) {}
    ~CallbackServer() override { Stop(); }

    std::vector<std::string> Violations() const;
    size_t Requests() const;
    // End-of-session datagrams that reached the server (a failed opening
    // ends its session wherever the last answer came from).
    size_t EndSessions() const;

    std::atomic<bool> acknowledge{true}; // acknowledge a good request
    std::atomic<bool> callModule{true};  // have the module call the program

protected:
    void OnDatagram(const uint8_t* bytes, size_t n, const sockaddr_in& from) override;

private:
    SimulatedModule& m_module;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_violations;
    size_t m_requests = 0;
    size_t m_endSessions = 0;
    uint16_t m_sequence = 0;
};

} // namespace corvane::peer
