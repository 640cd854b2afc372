#pragma once
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::peer {

// A UDP endpoint on 127.0.0.1 with its own thread: it hands every received
// datagram to OnDatagram and sends what was scheduled, when it is due. A
// second socket on another port can send as a stranger would.
class PeerEndpoint {
public:
    using Clock = std::chrono::steady_clock;

    PeerEndpoint();
    virtual ~PeerEndpoint();
    PeerEndpoint(const PeerEndpoint&) = delete;
    PeerEndpoint& operator=(const PeerEndpoint&) = delete;

    // Binds 127.0.0.1 on an ephemeral port (or `port`) and starts the thread.
    bool Start(uint16_t port = 0);
    // Stops the thread; derived classes call it from their destructor.
    void Stop();
    uint16_t Port() const { return m_port; }
    uint16_t StrangerPort() const { return m_strangerPort; }

protected:
    // Runs on the endpoint's thread.
    virtual void OnDatagram(const uint8_t* bytes, size_t n, const sockaddr_in& from) = 0;

    // Sends `bytes` to `to` once `due` has come (from the stranger's port when asked).
    void Schedule(std::vector<uint8_t> bytes, const sockaddr_in& to, Clock::time_point due, bool fromStranger);
    // Runs `task` on the endpoint's thread once `due` has come.
    void ScheduleTask(std::function<void()> task, Clock::time_point due);

private:
    struct Pending {
        Clock::time_point due;
        uint64_t order;
        std::function<void()> task;
    };
    void Run();
    void Wake();
    void SendNow(const std::vector<uint8_t>& bytes, const sockaddr_in& to, bool fromStranger);

    int m_fd = -1;
    int m_strangerFd = -1;
    int m_wakeFd = -1;
    uint16_t m_port = 0;
    uint16_t m_strangerPort = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_pendingLock;
    std::vector<Pending> m_pending;
    uint64_t m_order = 0;
};

sockaddr_in LoopbackAddress(uint16_t port);
// A UDP socket bound to 127.0.0.1 on `port` (0: any); the port it got in
// *bound. -1 when it cannot be had.
int BindLoopback(uint16_t port, uint16_t* bound);

} // namespace corvane::peer
