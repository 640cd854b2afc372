// The installer download and upload and the master download of a model-36
// panel as a user runs them: the module link opened with the key exchange
// (AES on every datagram), the keep-alive thread watching it, the session
// worker and its receiver against the simulated module and panel over
// 127.0.0.1. In the same run a bare UDP echo loop over 127.0.0.1 makes the
// same round trips with the same datagram sizes; the program's wall time is
// given against it. Everything runs once pinned to one CPU (the whole
// process, peer included) and once unpinned.
//
//   transfer_bench [--runs N] [--rtt MS] [--idle SECONDS]
//
// --rtt MS: the simulated module holds every datagram back MS/2 each way;
// prints wall time / (round trips x MS), the share the program adds on a
// slow link. --idle: CPU of an online session that only answers status
// polls (400 ms apart), keep-alive running.
#include <arpa/inet.h>
#include <dirent.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/AddressMap.h"
#include "link/module/ConnectMode.h"
#include "link/module/KestrinConnect.h"
#include "link/operations/TransferOperations.h"
#include "platform/Messages.h"
#include "support/SessionRig.h"

using namespace corvane;
using namespace corvane::peer;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// ---- CPU affinity of every thread of the process ----

cpu_set_t g_allCpus;

bool SetAffinityAll(const cpu_set_t& set)
{
    bool ok = sched_setaffinity(0, sizeof set, &set) == 0; // threads started later inherit it
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            const int tid = std::atoi(e->d_name);
            if (tid > 0)
                ok = sched_setaffinity(tid, sizeof set, &set) == 0 && ok;
        }
        closedir(dir);
    }
    return ok;
}

bool PinToOneCpu()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    const int cpu = sched_getcpu();
    CPU_SET(cpu >= 0 ? cpu : 0, &one);
    return SetAffinityAll(one);
}

// ---- What the peer sees ----

struct Timeline {
    std::mutex lock;
    bool armed = false; // the operation has been set: its first page select starts the recording
    bool recording = false;
    bool done = false;
    bool encrypted = true;
    std::vector<Clock::time_point> atPeer;   // each request at the panel
    std::vector<size_t> requestSizes;        // datagram sizes, program to module
    std::vector<size_t> replySizes;          // and back (all replies to one request)
    double processCpuAtStart = 0, processCpuAtEnd = 0;
    double peerCpuAtStart = 0, peerCpu = 0;
    // Idle: status frames with the CPU clocks at each.
    std::vector<Clock::time_point> statusAt;
    std::vector<double> statusProcessCpu, statusPeerCpu;
};

size_t DatagramSize(size_t payload, bool encrypted) { return kHeaderSize + PaddedLength(payload, encrypted) + kCrcSize; }

// The panel, noting each frame as it comes in. Recording runs from the
// operation's first frame (a page select) to its closing frame [E6 90 1A ...].
class TimedPanel : public PanelHandler {
public:
    TimedPanel(std::shared_ptr<SimulatedPanel> inner, Timeline& t) : m_inner(std::move(inner)), m_t(t) {}
    std::vector<Bytes> OnFrame(const Bytes& frame) override
    {
        const auto in = Clock::now();
        const bool first = frame.size() >= 4 && frame[0] == 0xE5 && frame[1] == 0x88;
        const bool last = !frame.empty() && frame[0] == 0xE6;
        {
            std::lock_guard<std::mutex> lock(m_t.lock);
            if (first && m_t.armed && !m_t.recording && !m_t.done) {
                m_t.recording = true;
                m_t.processCpuAtStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
                m_t.peerCpuAtStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            }
            if (m_t.recording)
                m_t.atPeer.push_back(in);
        }
        auto out = m_inner->OnFrame(frame);
        std::lock_guard<std::mutex> lock(m_t.lock);
        if (m_t.recording) {
            m_t.requestSizes.push_back(DatagramSize(frame.size(), m_t.encrypted));
            size_t reply = 0;
            for (const auto& r : out) {
                const bool status = !r.empty() && (r[0] == 0x1E || r[0] == 0x1F);
                reply += DatagramSize(r.size() + (status ? 2 : 0), m_t.encrypted);
            }
            m_t.replySizes.push_back(reply);
        }
        if (m_t.recording && last) {
            m_t.peerCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m_t.peerCpuAtStart;
            m_t.processCpuAtEnd = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            m_t.recording = false;
            m_t.done = true;
        }
        if (!m_t.armed && !out.empty() && !out.front().empty() && (out.front()[0] == 0x1E || out.front()[0] == 0x1F)) {
            m_t.statusAt.push_back(in);
            m_t.statusProcessCpu.push_back(CpuSeconds(CLOCK_PROCESS_CPUTIME_ID));
            m_t.statusPeerCpu.push_back(CpuSeconds(CLOCK_THREAD_CPUTIME_ID));
        }
        return out;
    }

private:
    std::shared_ptr<SimulatedPanel> m_inner;
    Timeline& m_t;
};

// ---- The bare echo loop ----

// Two sockets on 127.0.0.1: the client sends each request size and waits for
// the answer; the echo thread answers each with the reply size. Returns the
// wall time of all round trips in seconds, or a negative value on failure;
// `cpu` gets the CPU both threads used.
double EchoLoop(const std::vector<size_t>& requests, const std::vector<size_t>& replies, double* cpu)
{
    auto bind = [](sockaddr_in& a) {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        a = LoopbackAddress(0);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return -1;
        timeval tv{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return fd;
    };
    sockaddr_in clientAddress{}, echoAddress{};
    const int client = bind(clientAddress), echo = bind(echoAddress);
    if (client < 0 || echo < 0)
        return -1;
    const size_t n = std::min(requests.size(), replies.size());
    std::thread server([&] {
        uint8_t buf[kTxBufferSize] = {};
        for (size_t i = 0; i < n; ++i) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            if (::recvfrom(echo, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength) < 0)
                return;
            ::sendto(echo, buf, std::min(replies[i], sizeof buf), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    });
    uint8_t buf[kTxBufferSize] = {};
    bool ok = true;
    const double cpuAtStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = Clock::now();
    for (size_t i = 0; i < n && ok; ++i) {
        ok = ::sendto(client, buf, std::min(requests[i], sizeof buf), 0, reinterpret_cast<sockaddr*>(&echoAddress),
                      sizeof echoAddress) > 0 &&
             ::recv(client, buf, sizeof buf, 0) >= 0;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    server.join();
    *cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuAtStart;
    ::close(client);
    ::close(echo);
    return ok ? wall : -1;
}

// ---- One transfer ----

struct Result {
    size_t frames = 0;
    double wallMs = 0;
    double programCpuUsPerFrame = 0;
    double peerCpuUsPerFrame = 0;
    double echoMs = 0;
    double echoCpuUsPerTrip = 0;
    double rttShare = 0; // wall / (round trips x RTT)
    bool ok = false;
};

// The link opened as the module page opens it (key exchange, password,
// device information), keep-alive running, then the session logs in.
bool OpenLikeAUser(testing::SessionRig& rig)
{
    ProgramContext& ctx = rig.ctx();
    rig.link.module.Behaviour().keyExchange = true;
    ctx.timeouts.keepAliveIdle = Timeouts{}.keepAliveIdle;
    ctx.timeouts.keepAliveReply = Timeouts{}.keepAliveReply;
    ctx.kestrin.g_KestrinLinkUp = 0;
    if (KestrinConnectThread(ctx, CONNECT_DIRECT, ctx.connection) != KESTRIN_LOGGED_IN || ctx.g_Socket.Key() == nullptr)
        return false;
    ctx.kestrin.g_KestrinLinkUp = 1;
    ctx.kestrin.g_ConnectMode = CONNECT_DIRECT;
    ctx.g_KeepAliveThread.Start(ctx);
    return rig.Start() && rig.WaitOnline();
}

Result RunOnce(int operation, int rttMs)
{
    Timeline t;
    SimulatedPanel::Identity id; // model 36, 46 users
    testing::SessionRig rig(id);
    Result r;
    if (!rig.ok)
        return r;
    ProgramContext& ctx = rig.ctx();
    ctx.g_PanelModel.SetModel(id.model);
    BuildEepromMap(ctx.g_PanelModel, rig.data);
    rig.link.module.SetPanel(std::make_shared<TimedPanel>(rig.panel, t));
    if (!OpenLikeAUser(rig))
        return r;
    rig.link.module.Faults().delayMs = rttMs / 2;
    rig.link.module.Faults().delayIncomingMs = rttMs - rttMs / 2;
    {
        std::lock_guard<std::mutex> lock(t.lock);
        t.armed = true;
    }
    rig.data.SetOperation(operation);
    if (!rig.window.WaitFor(WM_REFRESH_PAGES, 0, std::chrono::seconds(rttMs > 0 ? 120 : 30)))
        return r;
    if (!testing::WaitUntil([&] {
            std::lock_guard<std::mutex> lock(t.lock);
            return t.done;
        }, std::chrono::seconds(10)))
        return r;

    std::lock_guard<std::mutex> lock(t.lock);
    const size_t n = t.atPeer.size();
    if (n < 2)
        return r;
    // From the first frame at the panel to the last: n - 1 round trips.
    const double wall = std::chrono::duration<double>(t.atPeer[n - 1] - t.atPeer[0]).count();
    r.frames = n;
    r.wallMs = wall * 1e3;
    const double programCpu = (t.processCpuAtEnd - t.processCpuAtStart) - t.peerCpu;
    r.programCpuUsPerFrame = programCpu / static_cast<double>(n) * 1e6;
    r.peerCpuUsPerFrame = t.peerCpu / static_cast<double>(n) * 1e6;
    if (rttMs > 0) {
        r.rttShare = wall / (static_cast<double>(n - 1) * rttMs * 1e-3);
    } else {
        std::vector<size_t> requests(t.requestSizes.begin(), t.requestSizes.end() - 1);
        std::vector<size_t> replies(t.replySizes.begin(), t.replySizes.end() - 1);
        double echoCpu = 0;
        const double echo = EchoLoop(requests, replies, &echoCpu);
        if (echo <= 0)
            return r;
        r.echoMs = echo * 1e3;
        r.echoCpuUsPerTrip = echoCpu / static_cast<double>(requests.size()) * 1e6;
    }
    r.ok = true;
    return r;
}

// CPU share of one core for an online session that answers status polls
// (full pacing), keep-alive running; over `seconds` of polls.
bool IdleOnline(double seconds, double* share, double* polls)
{
    Timeline t;
    SimulatedPanel::Identity id;
    testing::SessionRig rig(id);
    if (!rig.ok)
        return false;
    ProgramContext& ctx = rig.ctx();
    rig.link.module.SetPanel(std::make_shared<TimedPanel>(rig.panel, t));
    ctx.timeouts.statusPollPacing = Timeouts{}.statusPollPacing;
    if (!OpenLikeAUser(rig))
        return false;
    // Asleep meanwhile: this thread's own waiting must cost nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 1200));
    std::lock_guard<std::mutex> lock(t.lock);
    if (t.statusAt.size() < 5)
        return false;
    const size_t a = 2, b = t.statusAt.size() - 1; // past the login
    const double wall = std::chrono::duration<double>(t.statusAt[b] - t.statusAt[a]).count();
    const double cpu = (t.statusProcessCpu[b] - t.statusProcessCpu[a]) - (t.statusPeerCpu[b] - t.statusPeerCpu[a]);
    *share = cpu / wall;
    *polls = static_cast<double>(b - a) / wall;
    return true;
}

struct Op {
    const char* name;
    int code;
};

Result Median(std::vector<Result> results)
{
    std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.wallMs < b.wallMs; });
    return results[results.size() / 2];
}

int RunTable(const char* title, const std::vector<Op>& ops, int runs, int rttMs)
{
    std::printf("\n%s\n", title);
    if (rttMs > 0)
        std::printf("%-20s %7s %10s %14s %18s\n", "operation", "frames", "wall ms", "CPU us/frame",
                    "wall/(trips x RTT)");
    else
        std::printf("%-20s %7s %10s %14s %10s %14s %10s %14s\n", "operation", "frames", "wall ms", "CPU us/frame",
                    "echo ms", "wall / echo", "peer us", "echo CPU us");
    int failures = 0;
    for (const Op& op : ops) {
        std::vector<Result> results;
        for (int i = 0; i < runs; ++i) {
            Result r = RunOnce(op.code, rttMs);
            if (r.ok)
                results.push_back(r);
            else
                ++failures;
        }
        if (results.empty()) {
            std::printf("%-20s failed\n", op.name);
            continue;
        }
        const Result m = Median(results);
        if (rttMs > 0)
            std::printf("%-20s %7zu %10.1f %14.1f %18.4f\n", op.name, m.frames, m.wallMs, m.programCpuUsPerFrame,
                        m.rttShare);
        else
            std::printf("%-20s %7zu %10.2f %14.1f %10.2f %14.2f %10.1f %14.1f\n", op.name, m.frames, m.wallMs,
                        m.programCpuUsPerFrame, m.echoMs, m.wallMs / m.echoMs, m.peerCpuUsPerFrame,
                        m.echoCpuUsPerTrip);
    }
    std::fflush(stdout);
    return failures;
}

void Usage()
{
    std::fprintf(stderr, "usage: transfer_bench [--runs N] [--rtt MS] [--idle SECONDS]\n");
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5, rttMs = 0;
    double idleSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rtt" && i + 1 < argc)
            rttMs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--idle" && i + 1 < argc)
            idleSeconds = std::max(1.0, std::atof(argv[++i]));
        else if (!a.empty() && a[0] != '-')
            runs = std::max(1, std::atoi(a.c_str()));
        else {
            Usage();
            return 2;
        }
    }
    sched_getaffinity(0, sizeof g_allCpus, &g_allCpus);
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("model 36, 46 users, simulated module and panel on 127.0.0.1; key exchange (AES on every\n"
                "datagram), keep-alive running; median of %d runs; %ld CPUs online, load average %.2f %.2f %.2f\n",
                runs, sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1], load[2]);

    int failures = 0;
    if (rttMs > 0) {
        char title[128];
        std::snprintf(title, sizeof title, "RTT %d ms (%d ms each way at the module), unpinned", rttMs, rttMs / 2);
        failures += RunTable(title, {{"installer download", OP_READ_INSTALLER}, {"installer upload", OP_WRITE_INSTALLER}},
                             runs, rttMs);
    } else {
        const std::vector<Op> ops = {{"installer download", OP_READ_INSTALLER},
                                     {"installer upload", OP_WRITE_INSTALLER},
                                     {"master download", OP_READ_MASTER}};
        if (!PinToOneCpu())
            std::printf("(pinning failed: %s)\n", std::strerror(errno));
        failures += RunTable("pinned to one CPU (the whole process, peer and echo included)", ops, runs, 0);
        SetAffinityAll(g_allCpus);
        failures += RunTable("unpinned", ops, runs, 0);
    }
    if (idleSeconds > 0) {
        double share = 0, polls = 0;
        if (IdleOnline(idleSeconds, &share, &polls))
            std::printf("\nidle online, unpinned (%.2f status polls/s, keep-alive running): %.3f %% of one core\n",
                        polls, share * 100);
        else {
            std::printf("\nidle online: failed\n");
            ++failures;
        }
    }
    getloadavg(load, 3);
    std::printf("\nload average at the end %.2f %.2f %.2f\n"
                "wall: first frame to last at the panel; CPU us/frame: the process's CPU less the peer's\n"
                "thread, per frame; echo: a bare UDP loop over 127.0.0.1 with the same round trips and\n"
                "datagram sizes, in the same pinning; peer us: the simulated module and panel's thread, CPU\n"
                "per frame; echo CPU us: both echo threads' CPU per round trip (two thread wake-ups).\n",
                load[0], load[1], load[2]);
    return failures == 0 ? 0 : 1;
}
