/*
 * Sits between the program and the simulated module as a lossy, reordering UDP relay whose random
 * draws come from a seeded generator, so one seed replays the same losses and copies. The program
 * sends to the program-side socket; the relay remembers that address and forwards from the
 * module-side socket to the module port. Module replies go back to the last program address seen.
 * OnDatagram applies random loss under m_lock, then armed events that lose, hold, copy or delay
 * chosen commands, then queues the datagram with an optional train of copies. Run sorts the queue,
 * sends what is due and polls both sockets and the wake eventfd.
 */
#include "peer/SeededRelay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "peer/PeerEndpoint.h"

namespace corvane::peer {

namespace {

// Index 0 holds per-way settings and counters for ToProgram, 1 for ToModule.
size_t WayIndex(SeededRelay::Way way) { return way == SeededRelay::Way::ToProgram ? 0 : 1; }

} // namespace

SeededRelay::SeededRelay(uint32_t seed) : m_random(seed) {}

SeededRelay::~SeededRelay() { Stop(); }

bool SeededRelay::Start(uint16_t modulePort)
{
    // Every ToModule send goes to this port on 127.0.0.1.
    m_modulePort = modulePort;
    m_programFd = BindLoopback(0, &m_programSidePort);
    m_moduleFd = BindLoopback(0, &m_moduleSidePort);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_programFd < 0 || m_moduleFd < 0 || m_wakeFd < 0)
        return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void SeededRelay::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        const uint64_t one = 1;
        // Wakes poll at once instead of waiting out its timeout of up to one second.
        [[maybe_unused]] ssize_t r = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    for (int* fd : {&m_programFd, &m_moduleFd, &m_wakeFd})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void SeededRelay::SetShares(Way way, double copied, double lost)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_copied[WayIndex(way)] = copied;
    m_lostShare[WayIndex(way)] = lost;
}

void SeededRelay::SetCopyTrain(Way way, int copies, std::chrono::milliseconds apart)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A train count below 1 becomes 1.
    m_trainCopies[WayIndex(way)] = std::max(copies, 1);
    m_trainApart[WayIndex(way)] = apart;
}

void SeededRelay::CopyAt(const Match& match, const std::vector<std::chrono::milliseconds>& delays)
{
    // Each delay arms a separate Copy event with its own match count, so each copies the same nth
    // datagram at its own delay.
    for (const auto delay : delays)
        AddEvent(Event{Event::Action::Copy, match, delay, std::nullopt});
}

void SeededRelay::AddEvent(const Event& event)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Armed armed;
    armed.event = event;
    m_events.push_back(std::move(armed));
}

uint64_t SeededRelay::Received(Way way) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received[WayIndex(way)];
}

bool SeededRelay::Matches(const Match& m, Way way, const Bytes& bytes)
{
    // The command is header byte 11. Datagrams too short for a header never match.
    if (m.way != way || bytes.size() < wire::kHeader + wire::kCrc || bytes[11] != m.command)
        return false;
    if (m.frame.empty())
        return true;
    // Frame bytes are plain, so a frame match needs an unencrypted datagram.
    if (bytes[3] & wire::kFlagEncrypted)
        return false;
    const size_t length = bytes[14] | bytes[15] << 8;
    // The declared payload length and the datagram itself must both cover the frame prefix.
    if (length < m.frame.size() || wire::kHeader + m.frame.size() > bytes.size())
        return false;
    return std::equal(m.frame.begin(), m.frame.end(), bytes.begin() + wire::kHeader);
}

void SeededRelay::OnDatagram(Way way, Bytes bytes)
{
    const auto now = Clock::now();
    // The base delay is read once, so the datagram and its copies share one due time.
    const auto due = now + std::chrono::milliseconds(m_delayMs.load());
    std::lock_guard<std::mutex> lock(m_lock);
    const size_t w = WayIndex(way);
    ++m_received[w];
    std::uniform_real_distribution<double> share(0.0, 1.0);
    // Draws only when a loss share is set, so a share of 0 leaves the seeded sequence untouched
    // for later draws. A lost datagram never reaches the events and does not advance their match
    // counts.
    if (m_lostShare[w] > 0 && share(m_random) < m_lostShare[w]) {
        ++m_lost;
        return;
    }
    bool held = false;
    std::vector<std::pair<Way, Bytes>> after; // held datagrams this one releases
    for (Armed& a : m_events) {
        if (a.done)
            continue;
        // A waiting copy goes ahead of the datagram that releases it, a held
        // datagram right behind it.
        const bool releasing = a.event.release && Matches(*a.event.release, way, bytes) &&
                               ++a.released == a.event.release->nth;
        if (releasing && !a.copy.empty()) {
            if (a.event.action == Event::Action::Hold) {
                // Queued after this datagram at the same due time, so the held datagram follows
                // it.
                after.emplace_back(a.event.match.way, std::move(a.copy));
            } else {
                // Queued at now, earlier than this datagram's due time, so the copy goes out ahead
                // of it.
                Queue(a.event.match.way, std::move(a.copy), now);
                ++m_copies;
            }
            a.copy.clear();
            a.done = true;
            ++m_acted;
            continue;
        }
        // An event that holds a stored datagram ignores further matches until released. seen
        // counts only matching datagrams.
        if (!a.copy.empty() || !Matches(a.event.match, way, bytes) || ++a.seen != a.event.match.nth)
            continue;
        if (a.event.action == Event::Action::Lose) {
            // Marking it held keeps the lost datagram out of the queue below.
            held = true;
            a.done = true;
            ++m_lost;
            ++m_acted;
        } else if (a.event.release) {
            // Stores the datagram for a later release. For Copy, the original still goes out now.
            a.copy = bytes;
            held = held || a.event.action == Event::Action::Hold;
        } else if (a.event.action == Event::Action::Hold) {
            Queue(way, bytes, due + a.event.after);
            held = true;
            a.done = true;
            ++m_acted;
        } else {
            Queue(way, bytes, due + a.event.after);
            ++m_copies;
            a.done = true;
            ++m_acted;
        }
    }
    // Copy trains follow only forwarded datagrams: 3 copies 20 ms apart go at due plus 20, 40 and
    // 60 ms.
    if (!held) {
        Queue(way, bytes, due);
        if (m_copied[w] > 0 && share(m_random) < m_copied[w]) {
            for (int i = 1; i <= m_trainCopies[w]; ++i) {
                Queue(way, bytes, due + i * m_trainApart[w]);
                ++m_copies;
            }
        }
    }
    for (auto& [heldWay, heldBytes] : after)
        Queue(heldWay, std::move(heldBytes), due);
}

void SeededRelay::Queue(Way way, Bytes bytes, Clock::time_point due)
{
    // Called with m_lock held. m_order keeps equal due times in arrival order.
    m_pending.push_back(Pending{due, m_order++, way, std::move(bytes)});
}

void SeededRelay::SendNow(Way way, const Bytes& bytes)
{
    // ToProgram datagrams are dropped until the program has sent something, since its address is
    // learned only from what it sends.
    if (way == Way::ToModule) {
        const sockaddr_in to = LoopbackAddress(m_modulePort);
        ::sendto(m_moduleFd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } else if (m_program) {
        ::sendto(m_programFd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&*m_program),
                 sizeof *m_program);
    }
}

void SeededRelay::Run()
{
    uint8_t buffer[2048];
    while (!m_stop.load()) {
        // Send what is due, in order; then sleep until the next or a datagram.
        std::vector<Pending> due;
        // With nothing pending, poll wakes at least once a second to check m_stop.
        int wait = 1000;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto now = Clock::now();
            // Sorting lets the due prefix be cut off in one piece, in due-then-order sequence.
            std::sort(m_pending.begin(), m_pending.end(),
                      [](const Pending& a, const Pending& b) {
                          return a.due != b.due ? a.due < b.due : a.order < b.order;
                      });
            auto split =
                std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.due > now; });
            due.assign(std::make_move_iterator(m_pending.begin()), std::make_move_iterator(split));
            m_pending.erase(m_pending.begin(), split);
            // ceil turns 0.3 ms left into 1 ms, so poll does not return just before the due time
            // and spin.
            if (!m_pending.empty())
                wait = static_cast<int>(
                    std::chrono::ceil<std::chrono::milliseconds>(m_pending.front().due - now).count());
        }
        // Sends happen after the lock is released, so setters on other threads do not wait on
        // socket calls.
        for (const Pending& p : due)
            SendNow(p.way, p.bytes);
        pollfd fds[3] = {{m_programFd, POLLIN, 0}, {m_moduleFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 3, std::max(wait, 0)) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                ::recvfrom(m_programFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) {
                // The latest source address wins, so replies follow the program if its port
                // changes.
                m_program = from;
                OnDatagram(Way::ToModule, Bytes(buffer, buffer + n));
            }
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::recv(m_moduleFd, buffer, sizeof buffer, 0);
            if (n > 0)
                OnDatagram(Way::ToProgram, Bytes(buffer, buffer + n));
        }
    }
}

} // namespace corvane::peer
