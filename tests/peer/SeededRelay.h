#pragma once
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "peer/PanelHandler.h"
#include "peer/PeerWire.h"

namespace corvane::peer {

// A UDP path on 127.0.0.1 between the program and the simulated module, as
// a mobile or Internet link: it delays every datagram, and copies, holds
// back or loses single datagrams, or a share of all, drawn from a seed so
// that a run repeats. The program sends to ProgramSidePort(); the module
// answers the relay's other port. Panel frames are told apart only on a
// plain link.
class SeededRelay {
public:
    using Clock = std::chrono::steady_clock;
    enum class Way { ToProgram, ToModule };

    // Datagrams of one command (and, for panel data, whose frame starts with
    // `frame`) going one way; the nth of them is the one meant.
    struct Match {
        Way way = Way::ToProgram;
        uint8_t command = wire::kPanelData;
        Bytes frame;
        int nth = 1;
    };
    // Copy: the datagram passes and a copy follows `after` later, or goes
    // just before the datagram that matches `release`. Hold: the datagram
    // itself goes `after` later, or just behind the one that matches
    // `release`. Lose: the datagram never arrives.
    struct Event {
        enum class Action { Copy, Hold, Lose } action = Action::Copy;
        Match match;
        std::chrono::milliseconds after{0};
        std::optional<Match> release;
    };

    explicit SeededRelay(uint32_t seed = 1);
    ~SeededRelay();
    SeededRelay(const SeededRelay&) = delete;
    SeededRelay& operator=(const SeededRelay&) = delete;

    bool Start(uint16_t modulePort);
    void Stop();
    uint16_t ProgramSidePort() const { return m_programSidePort; }
    uint16_t ModuleSidePort() const { return m_moduleSidePort; }

    // Every datagram waits this long each way (half the round trip).
    void SetDelay(std::chrono::milliseconds oneWay) { m_delayMs = static_cast<int>(oneWay.count()); }
    // Shares (0 to 1) of the datagrams going `way` that are copied or lost.
    void SetShares(Way way, double copied, double lost);
    // Each datagram copied by share comes `copies` more times, `apart` from
    // one another (the first `apart` after it); 1 and 0 unless set.
    void SetCopyTrain(Way way, int copies, std::chrono::milliseconds apart);
    // Events act each on its own: several on one datagram each act on it.
    void AddEvent(const Event& event);
    // The datagram delivered again at each of these delays after it.
    void CopyAt(const Match& match, const std::vector<std::chrono::milliseconds>& delays);

    // Datagrams that came in each way, copies made, datagrams lost, events that acted.
    uint64_t Received(Way way) const;
    uint64_t Copies() const { return m_copies.load(); }
    uint64_t Lost() const { return m_lost.load(); }
    int EventsActed() const { return m_acted.load(); }

private:
    struct Pending {
        Clock::time_point due;
        uint64_t order;
        Way way;
        Bytes bytes;
    };
    struct Armed {
        Event event;
        int seen = 0;      // datagrams that matched
        int released = 0;  // datagrams that matched the release
        Bytes copy;        // held for its release
        bool done = false;
    };
    void Run();
    void OnDatagram(Way way, Bytes bytes);
    void Queue(Way way, Bytes bytes, Clock::time_point due);
    void SendNow(Way way, const Bytes& bytes);
    static bool Matches(const Match& m, Way way, const Bytes& bytes);

    int m_programFd = -1, m_moduleFd = -1, m_wakeFd = -1;
    uint16_t m_programSidePort = 0, m_moduleSidePort = 0, m_modulePort = 0;
    std::optional<sockaddr_in> m_program;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_delayMs{0};

    mutable std::mutex m_lock;
    std::mt19937 m_random;
    double m_copied[2] = {0, 0}, m_lostShare[2] = {0, 0};
    int m_trainCopies[2] = {1, 1};
    std::chrono::milliseconds m_trainApart[2] = {};
    std::vector<Armed> m_events;
    std::vector<Pending> m_pending;
    uint64_t m_order = 0;
    uint64_t m_received[2] = {0, 0};
    std::atomic<uint64_t> m_copies{0}, m_lost{0};
    std::atomic<int> m_acted{0};
};

} // namespace corvane::peer
