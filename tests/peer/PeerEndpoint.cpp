/*
 * Runs a loopback UDP peer on a thread of its own. Start binds the main socket, a second stranger
 * socket on another ephemeral port, and an eventfd, then starts Run. Stop sets the stop flag,
 * wakes the thread, joins it, closes all three descriptors and drops pending tasks. Schedule and
 * ScheduleTask can be called from any thread: they append under the pending lock and write the
 * eventfd, so a ppoll already asleep recomputes its timeout. Run alternates between running every
 * due task and waiting for a datagram, a wake, or the next due time.
 */
#include "peer/PeerEndpoint.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace corvane::peer {

int BindLoopback(uint16_t port, uint16_t* bound)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a = LoopbackAddress(port);
    socklen_t len = sizeof a;
    // getsockname reads back the port the kernel picked when port is 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *bound = ntohs(a.sin_port);
    return fd;
}

sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

PeerEndpoint::PeerEndpoint() = default;

PeerEndpoint::~PeerEndpoint() { Stop(); }

bool PeerEndpoint::Start(uint16_t port)
{
    // A second Start while running keeps the existing sockets and port.
    if (m_thread.joinable())
        return true;
    m_fd = BindLoopback(port, &m_port);
    m_strangerFd = BindLoopback(0, &m_strangerPort);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd < 0 || m_strangerFd < 0 || m_wakeFd < 0) {
        // Closes whatever was opened before the failure, leaving every descriptor at -1 for a
        // later Start.
        Stop();
        return false;
    }
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void PeerEndpoint::Stop()
{
    if (m_thread.joinable()) {
        // The atomic flag is set before the wake, so Run sees it at the top of its loop once ppoll
        // returns.
        m_stop = true;
        Wake();
        m_thread.join();
    }
    for (int* fd : {&m_fd, &m_strangerFd, &m_wakeFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    // Datagrams scheduled before Stop are discarded and never sent by a restarted endpoint.
    std::lock_guard<std::mutex> lock(m_pendingLock);
    m_pending.clear();
}

void PeerEndpoint::Wake()
{
    if (m_wakeFd >= 0) {
        uint64_t one = 1;
        // Any non-zero counter makes ppoll report POLLIN on the eventfd.
        [[maybe_unused]] ssize_t r = ::write(m_wakeFd, &one, sizeof one);
    }
}

void PeerEndpoint::Schedule(std::vector<uint8_t> bytes, const sockaddr_in& to, Clock::time_point due,
                            bool fromStranger)
{
    ScheduleTask([this, bytes = std::move(bytes), to, fromStranger] { SendNow(bytes, to, fromStranger); }, due);
}

void PeerEndpoint::ScheduleTask(std::function<void()> task, Clock::time_point due)
{
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        // m_order breaks ties between equal due times, so tasks due together run in the order they
        // were scheduled.
        m_pending.push_back({due, m_order++, std::move(task)});
    }
    Wake();
}

void PeerEndpoint::SendNow(const std::vector<uint8_t>& bytes, const sockaddr_in& to, bool fromStranger)
{
    ::sendto(fromStranger ? m_strangerFd : m_fd, bytes.data(), bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void PeerEndpoint::Run()
{
    std::vector<uint8_t> buf(65536);
    while (!m_stop) {
        // Run what is due, oldest first; find the next due time.
        // Due times are kept to the microsecond (a delayed link's round
        // trips are timed against them).
        timespec timeout{};
        // Stays null when nothing is pending, so ppoll then waits with no timeout.
        timespec* timeoutAt = nullptr;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(m_pendingLock);
                if (m_pending.empty())
                    break;
                // The list is unsorted, so a linear scan finds the earliest due time, then the
                // lowest order.
                auto it = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) {
                    return a.due != b.due ? a.due < b.due : a.order < b.order;
                });
                auto now = Clock::now();
                if (it->due > now) {
                    // ppoll takes a timespec: 1.5 ms left becomes tv_sec 0, tv_nsec 1500000.
                    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(it->due - now).count();
                    timeout.tv_sec = static_cast<time_t>(wait / 1000000000);
                    timeout.tv_nsec = static_cast<long>(wait % 1000000000);
                    timeoutAt = &timeout;
                    break;
                }
                // The task is moved out and erased under the lock but run after it is released, so
                // a task can schedule further tasks without deadlock.
                task = std::move(it->task);
                m_pending.erase(it);
            }
            task();
        }

        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // An interrupted or failed ppoll just restarts the loop, which reruns due tasks first.
        if (::ppoll(fds, 2, timeoutAt, nullptr) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            // Reading resets the eventfd counter to 0 so the next ppoll blocks again.
            [[maybe_unused]] ssize_t r = ::read(m_wakeFd, &v, sizeof v);
        }
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            // One datagram per wakeup. MSG_DONTWAIT keeps a spurious readiness from blocking the
            // thread, and the 65536-byte buffer holds any UDP datagram whole.
            ssize_t n = ::recvfrom(m_fd, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                   &fromLen);
            // Replies to the stranger socket are never read, because only m_fd is polled.
            if (n >= 0)
                OnDatagram(buf.data(), static_cast<size_t>(n), from);
        }
    }
}

} // namespace corvane::peer
