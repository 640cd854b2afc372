#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "peer/PanelHandler.h"
#include "peer/PeerEndpoint.h"
#include "peer/PeerWire.h"

namespace corvane::peer {

// Switches that spoil what the module sends to the program. Counters act on
// that many of the next datagrams; delayMs holds every datagram back.
struct PeerFaults {
    std::atomic<int> drop{0};         // not sent
    std::atomic<int> duplicate{0};    // sent twice
    std::atomic<int> corrupt{0};      // a CRC byte flipped
    std::atomic<int> oversize{0};     // payload grown so the datagram exceeds 512 bytes (CRC still right)
    std::atomic<int> split{0};        // a panel frame sent in two datagrams
    std::atomic<int> stranger{0};     // sent from another port
    std::atomic<int> delayMs{0};
    std::atomic<int> dropIncoming{0}; // datagrams from the program ignored (after they were checked)

    // Uses up one count of a switch; false when it is off.
    static bool Take(std::atomic<int>& counter);
};

// One datagram the program sent, as the module read it.
struct ProgramDatagram {
    WireHeader header;
    Bytes payload;
    size_t size = 0;
    std::vector<std::string> faults;
};

// The communicator module with a panel behind it, on 127.0.0.1.
class SimulatedModule : public PeerEndpoint {
public:
    struct Options {
        uint8_t moduleId = 0x07;
        std::string password = "1234";
        uint16_t account = 0x1234;
        uint32_t linkSessionId = 0x5A5A0001;
        uint8_t inputs = 0x01;
        uint8_t outputs = 0x02;
        bool requireMark = true; // every datagram of the program carries the mark flag
    };

    SimulatedModule();
    explicit SimulatedModule(Options options);
    ~SimulatedModule() override;

    const Options& options() const { return m_options; }
    PeerFaults& Faults() { return m_faults; }

    void SetPanel(std::shared_ptr<PanelHandler> panel);
    // Where the module sends until the program's first good datagram tells it.
    void SetProgramPort(uint16_t port);
    uint16_t ProgramPort() const;

    // Sends to the program, through the fault switches. Unset header fields
    // take the module's values (source id, session id, next sequence).
    void SendToProgram(uint8_t command, const Bytes& payload, uint8_t type = wire::kTypeLink,
                       uint8_t destination = wire::kProgramId);
    void SendHeader(const WireHeader& header, const Bytes& payload);
    void SendPanelFrame(const Bytes& payload);
    // Bytes exactly as given, past the fault switches.
    void SendRaw(const Bytes& bytes, bool fromStranger = false);
    // The module calls the program (destination 0) asking for its password.
    void CallProgram(uint16_t port);

    // Everything the program sent, in order, with the faults found in each.
    std::vector<ProgramDatagram> Received() const;
    bool WaitReceived(size_t count, std::chrono::milliseconds timeout) const;
    // Every fault found in what the program sent.
    std::vector<std::string> Violations() const;
    bool LinkUp() const { return m_linkUp.load(); }
    void SetKey(const std::optional<Key>& key);

protected:
    void OnDatagram(const uint8_t* bytes, size_t n, const sockaddr_in& from) override;
    // A module command from the program (not a panel frame); answers it.
    // Later behaviour (settings, key exchange, firmware) grows here.
    virtual void OnModuleCommand(const ProgramDatagram& d);

    WireHeader OwnHeader(uint8_t command, uint8_t type = wire::kTypeLink, uint8_t destination = wire::kProgramId);
    std::optional<Key> CurrentKey() const;

private:
    void CheckFields(ProgramDatagram& d);
    void Deliver(WireHeader header, const Bytes& payload, bool panelData);
    void RelayToPanel(const ProgramDatagram& d);
    Bytes DeviceInfo() const;

    Options m_options;
    PeerFaults m_faults;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::shared_ptr<PanelHandler> m_panel;
    std::optional<sockaddr_in> m_program;
    std::optional<Key> m_key;
    uint16_t m_sequence = 0;
    std::vector<ProgramDatagram> m_received;
    std::vector<std::string> m_violations;
    // Sequence tracking of the program's three headers.
    std::optional<uint16_t> m_lastPanelSeq, m_lastKeepAliveSeq, m_lastModuleSeq;
    bool m_called = false;
    bool m_connectSeen = false;
    std::atomic<bool> m_linkUp{false};
    std::array<uint8_t, 4> m_pgm{};
};

} // namespace corvane::peer
