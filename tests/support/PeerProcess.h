#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::testing {

// The simulated module and callback server as a separate process
// (corvane_peer_tool, next to the test program). It ends when its stdin closes.
class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& args = {});
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool ok() const { return m_modulePort != 0 && m_callbackPort != 0; }
    uint16_t ModulePort() const { return m_modulePort; }
    uint16_t CallbackPort() const { return m_callbackPort; }
    // Closes its stdin and returns its exit code (0: no faults seen in what it received).
    int Finish();

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    uint16_t m_modulePort = 0;
    uint16_t m_callbackPort = 0;
    int m_exit = -1;
};

} // namespace corvane::testing
