#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "peer/PanelHandler.h"
#include "peer/PeerEndpoint.h"
#include "peer/PeerKeyExchange.h"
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
    std::atomic<int> delayIncomingMs{0}; // the program's datagrams are taken this much later
    std::atomic<int> dropIncoming{0}; // datagrams from the program ignored (after they were checked)

    // Uses up one count of a switch; false when it is off.
    static bool Take(std::atomic<int>& counter);
};

// How the module answers the link opening and its commands. Each switch
// stands for one way a real module can fail the program.
struct ModuleBehaviour {
    std::atomic<bool> keyExchange{false};      // the call starts a key exchange
    std::atomic<bool> badPublicValue{false};   // ... with the unusable public value 1
    std::atomic<bool> acknowledgeConnect{true};
    std::atomic<int> connectAnswer{wire::kAck}; // command that acknowledges a connect request
    std::atomic<bool> callAfterConnect{true};
    std::atomic<bool> callBeforeAck{false};    // the call leaves before the acknowledgement
    std::atomic<int> callCommand{0};           // 0: by keyExchange; else the call's command
    std::atomic<int> keyAnswer{wire::kPassword}; // answer to the program's public value
    std::atomic<bool> answerPassword{true};
    std::atomic<int> deviceInfoCut{0};         // bytes missing from the device information
    std::atomic<bool> answerKeepAlive{true};
    std::atomic<bool> answerCommands{true};    // PGM and settings
    std::atomic<bool> answerLogout{true};
    std::atomic<bool> endSessionOnLogout{false}; // answer the logout by ending the session
    std::atomic<int> settingsCut{0};           // bytes missing from the settings record
    std::atomic<int> writeAnswer{wire::kWriteSettings};
    std::atomic<bool> staleAckBeforeDeviceInfo{false}; // the connect's acknowledgement again, before the answer
    std::atomic<bool> sameSequence{false}; // every datagram carries one sequence (a module that does not number)
    // How the module numbers what it sends (ModuleBehaviour::Numbering).
    std::atomic<int> numbering{0};
    // Streams (bits of ModuleBehaviour::Stream) whose datagrams all carry
    // one fixed sequence, whatever the numbering of the others.
    std::atomic<int> fixedSequence{0};
    // The streams of fixedSequence are numbered for this many of their
    // first datagrams on each link (the opening), and fixed after them.
    std::atomic<int> numberedFirst{0};
    std::atomic<bool> noisyPadding{false}; // padding bytes differ from datagram to datagram (else zeros)
    // A module command that comes again (same command and payload) is
    // answered with the datagram that answered it before, byte for byte.
    std::atomic<bool> cachedReplies{false};
    // Firmware update: the last progress report is sent again this often
    // while the update server is silent; 0: never.
    std::atomic<int> progressRepeatMs{0};
    std::atomic<bool> progressRepeatVerbatim{false}; // ... as the very datagram sent first
    std::atomic<int> progressRepeats{0}; // ... at most this many times, then silence; 0: no limit

    enum Numbering {
        OneCounter = 0, // one counter for every datagram
        PerStream,      // a counter per stream; the panel's starts again at each panel session opening
        EchoRequest,    // each datagram carries the sequence of the program's last request of its stream
    };
    enum Stream { PanelStream = 1, KeepAliveStream = 2, ModuleStream = 4 };
    std::atomic<bool> relayAfterEnd{true}; // panel frames still relayed once the program ended the session
    // Firmware update (command 33): the module looks for the update server
    // at the address and port it was sent and reports what the server says.
    std::atomic<int> updateAck{wire::kAck};  // answer to command 33; 0: none
    std::atomic<bool> updateNotice{false};   // the search ends with a notice instead
    std::atomic<int> updateSearchMs{300};    // how long the module waits for the server
    std::atomic<int> updateWatchdogMs{0};    // server silence in the download before it reports 9; 0: never
};

// One datagram the program sent, as the module read it.
struct ProgramDatagram {
    WireHeader header;
    Bytes payload;
    size_t size = 0;
    std::vector<std::string> faults;
    std::chrono::steady_clock::time_point at; // when it arrived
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
        uint8_t deviceClass = 1;
        uint8_t deviceType = 0;
        uint8_t linkCheck = 0x11; // check byte of the device information: low nibble = link type
    };

    static constexpr size_t kSettingsSize = 322;
    static constexpr size_t kSettingsSizeWithoutGprs = 180;
    // Types 5, 6 and 12 have GPRS and keep the whole settings record.
    static bool TypeHasGprs(uint8_t type) { return type == 5 || type == 6 || type == 12; }

    SimulatedModule();
    explicit SimulatedModule(Options options);
    ~SimulatedModule() override;

    const Options& options() const { return m_options; }
    PeerFaults& Faults() { return m_faults; }
    ModuleBehaviour& Behaviour() { return m_behaviour; }

    void SetPanel(std::shared_ptr<PanelHandler> panel);
    // Where the module sends until the program's first good datagram tells it.
    void SetProgramPort(uint16_t port);
    uint16_t ProgramPort() const;

    // Sends to the program, through the fault switches. Unset header fields
    // take the module's values (source id, session id, next sequence).
    void SendToProgram(uint8_t command, const Bytes& payload, uint8_t type = wire::kTypeLink,
                       uint8_t destination = wire::kProgramId);
    void SendHeader(const WireHeader& header, const Bytes& payload);
    // A panel frame as the module relays it, `delay` later than now.
    void SendPanelFrame(const Bytes& payload, std::chrono::milliseconds delay = {});
    // Bytes exactly as given, past the fault switches.
    void SendRaw(const Bytes& bytes, bool fromStranger = false);
    // The module calls the program (destination 0): asking for its password,
    // or starting a key exchange (Behaviour).
    void CallProgram(uint16_t port);
    // The module ends the session on its own.
    void EndSession();
    // An end of session sent plain even on an encrypted link (not the module's).
    void EndSessionPlain();
    // Another module calls the program from another port (destination 0),
    // while this one's link goes on untouched.
    void StrangerCall();
    // Hands the module a datagram as if it had come from `from` (on the
    // module's thread): a request that reached it another way.
    void Inject(const Bytes& bytes, const sockaddr_in& from);

    // The settings record as the module keeps it (addresses in network order).
    Bytes Settings() const;
    void SetSettings(const Bytes& settings);
    size_t SettingsSize() const;
    // Runs (on the module's thread) for each datagram from the program as it arrives.
    void SetObserver(std::function<void(const ProgramDatagram&)> observer);
    // Datagrams the program sent with this command (and destination, unless -1).
    std::vector<ProgramDatagram> ReceivedCommands(uint8_t command, int destination = -1) const;
    // Waits until the program has sent `count` datagrams with this command.
    bool WaitCommands(uint8_t command, size_t count, std::chrono::milliseconds timeout) const;

    // Everything the program sent, in order, with the faults found in each.
    std::vector<ProgramDatagram> Received() const;
    bool WaitReceived(size_t count, std::chrono::milliseconds timeout) const;
    // Every fault found in what the program sent.
    std::vector<std::string> Violations() const;
    bool LinkUp() const { return m_linkUp.load(); }
    // Waits until the program's final acknowledge has opened the link.
    bool WaitLinkUp(std::chrono::milliseconds timeout) const;
    // Waits until the program has acknowledged a completed update (the
    // module then restarts: its link is down).
    bool WaitUpdateAcknowledged(std::chrono::milliseconds timeout) const;
    // The module's own firmware version, as its device information gives it.
    static constexpr uint32_t kFirmwareVersion = 0x01020304;
    // Progress reports sent again while the update server was silent.
    int ProgressRepeatsSent() const { return m_progressRepeatsSent.load(); }
    // When the last progress report, or its repeat, was sent.
    std::chrono::steady_clock::time_point LastProgressSent() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_lastProgressSent.load()));
    }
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
    // The sequence of the next datagram of this command (m_mutex held).
    uint16_t NextSequence(uint8_t command);
    void Deliver(WireHeader header, const Bytes& payload, bool panelData, std::chrono::milliseconds delay = {},
                 bool plain = false, Bytes* built = nullptr);
    // Answers a module command; with cachedReplies a repeated one gets its first answer again.
    void Answer(const ProgramDatagram& request, uint8_t command, const Bytes& payload);
    void RepeatProgress(uint64_t seen, Bytes report, WireHeader header, int repeated = 0);
    void RelayToPanel(const ProgramDatagram& d);
    Bytes DeviceInfo() const;
    void AnswerConnect();
    void AnswerKeyExchange(const ProgramDatagram& d);
    void SetLinkDown();
    void StartUpdate(const ProgramDatagram& d);
    // A message from the update server, on the module's thread.
    void OnUpdateServer(const uint8_t* bytes, size_t n);
    void ArmUpdateWatchdog();
    bool m_takingDelayed = false; // on the endpoint's thread: a held-back datagram is being taken

    Options m_options;
    PeerFaults m_faults;
    ModuleBehaviour m_behaviour;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::shared_ptr<PanelHandler> m_panel;
    std::optional<sockaddr_in> m_program;
    std::optional<Key> m_key;
    uint16_t m_sequence = 0;
    std::array<uint16_t, 3> m_streamSequence{}; // per stream: the last sent, or the program's last request
    std::array<int, 3> m_streamSent{};          // per stream: datagrams numbered on this link
    uint8_t m_paddingNoise = 0;
    std::vector<std::pair<Bytes, Bytes>> m_cachedReplies; // the command's header bytes 11.. and payload; the reply
    std::vector<ProgramDatagram> m_received;
    std::vector<std::string> m_violations;
    // Sequence tracking of the program's three headers.
    std::optional<uint16_t> m_lastPanelSeq, m_lastKeepAliveSeq, m_lastModuleSeq;
    bool m_called = false;
    bool m_connectSeen = false;
    std::atomic<bool> m_linkUp{false};
    std::array<uint8_t, 4> m_pgm{};
    // Opening: the call was sent and not yet closed by the program's acknowledge.
    bool m_opening = false;
    std::optional<PeerKeyExchange> m_dh; // the key exchange this call started
    bool m_expectEncrypted = false;      // the program must encrypt its module commands
    Bytes m_settings;
    Bytes m_lastAck; // the acknowledgement of the last connect request, as sent
    std::function<void(const ProgramDatagram&)> m_observer;
    // Firmware update.
    enum class UpdatePhase { None, Searching, Running, AwaitAck } m_updatePhase = UpdatePhase::None;
    std::optional<sockaddr_in> m_updateServer;
    uint64_t m_updateMessages = 0; // from the server, for the search and download timers
    bool m_updateAcknowledged = false;
    std::atomic<int> m_progressRepeatsSent{0};
    std::atomic<std::chrono::steady_clock::rep> m_lastProgressSent{0};
};

} // namespace corvane::peer
