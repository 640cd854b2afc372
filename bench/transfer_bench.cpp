// Installer download and upload and master download of a model-36 panel,
// run by the session worker against the simulated panel over 127.0.0.1.
// For each: frames, wall time, the program's CPU time per frame, and how
// the wall time splits between waiting for the peer and the program's own
// part of each round trip.
//
//   transfer_bench [runs]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "document/AddressMap.h"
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

// Times kept on both sides of the loopback, one clock for all.
struct Timeline {
    std::mutex lock;
    bool armed = false; // the operation has been set: its first page select starts the recording
    bool recording = false;
    std::vector<Clock::time_point> sent;      // program hands a frame to the socket
    std::vector<Clock::time_point> atPeer;    // the peer has it
    std::vector<Clock::time_point> answered;  // the peer's reply is ready
    double peerCpu = 0;                       // the peer thread's CPU while recording
    double processCpuAtStart = 0, processCpuAtEnd = 0;
    double peerCpuAtStart = 0;
    bool done = false;
};

// The program's sender, stamping each frame on its way out.
class TimedSender : public PanelFrameSender {
public:
    TimedSender(PanelFrameSender& inner, Timeline& t) : m_inner(inner), m_t(t) {}
    bool SendPanelFrame(const CCommBuff& frame) override
    {
        {
            std::lock_guard<std::mutex> lock(m_t.lock);
            if (m_t.recording)
                m_t.sent.push_back(Clock::now());
        }
        return m_inner.SendPanelFrame(frame);
    }

private:
    PanelFrameSender& m_inner;
    Timeline& m_t;
};

// The panel, stamping each frame as it comes in and as its answer is ready.
// Recording runs from the operation's first frame (a page select) to its
// closing frame [E6 90 1A ...].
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
                m_t.sent.push_back(in); // the first frame was on its way before we knew
                m_t.processCpuAtStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
                m_t.peerCpuAtStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            }
            if (m_t.recording)
                m_t.atPeer.push_back(in);
        }
        auto out = m_inner->OnFrame(frame);
        {
            std::lock_guard<std::mutex> lock(m_t.lock);
            if (m_t.recording)
                m_t.answered.push_back(Clock::now());
            if (m_t.recording && last) {
                m_t.peerCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m_t.peerCpuAtStart;
                m_t.processCpuAtEnd = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
                m_t.recording = false;
                m_t.done = true;
            }
        }
        return out;
    }

private:
    std::shared_ptr<SimulatedPanel> m_inner;
    Timeline& m_t;
};

struct Result {
    size_t frames = 0;
    double wallMs = 0;
    double programCpuUsPerFrame = 0;
    double waitingShare = 0; // send until the peer's answer is ready
    double peerShare = 0;    // the peer at work
    bool ok = false;
};

Result RunOnce(int operation)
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
    auto timed = std::make_shared<TimedPanel>(rig.panel, t);
    rig.link.module.SetPanel(timed);
    if (!rig.Start() || !rig.WaitOnline())
        return r;
    PanelFrameSender* socket = rig.data.m_pFrameSender.load();
    TimedSender sender(*socket, t);
    rig.data.m_pFrameSender = &sender;

    {
        std::lock_guard<std::mutex> lock(t.lock);
        t.armed = true;
    }
    rig.data.SetOperation(operation);
    if (!rig.window.WaitFor(WM_REFRESH_PAGES, 0, std::chrono::seconds(30)))
        return r;
    if (!testing::WaitUntil([&] {
            std::lock_guard<std::mutex> lock(t.lock);
            return t.done;
        }, std::chrono::seconds(10)))
        return r;
    rig.data.m_pFrameSender = socket;

    std::lock_guard<std::mutex> lock(t.lock);
    const size_t n = std::min({t.sent.size(), t.atPeer.size(), t.answered.size()});
    if (n < 2)
        return r;
    const double wall = std::chrono::duration<double>(t.atPeer[n - 1] - t.atPeer[0]).count();
    double waiting = 0, peer = 0;
    for (size_t i = 0; i + 1 < n; ++i) { // the closing frame's round trip is not part of the wall time
        waiting += std::chrono::duration<double>(t.answered[i] - t.sent[i]).count();
        peer += std::chrono::duration<double>(t.answered[i] - t.atPeer[i]).count();
    }
    r.frames = n;
    r.wallMs = wall * 1e3;
    const double programCpu = (t.processCpuAtEnd - t.processCpuAtStart) - t.peerCpu;
    r.programCpuUsPerFrame = programCpu / static_cast<double>(n) * 1e6;
    r.waitingShare = waiting / wall;
    r.peerShare = peer / wall;
    r.ok = true;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    struct Op {
        const char* name;
        int code;
    };
    const Op ops[] = {{"installer download", OP_READ_INSTALLER},
                      {"installer upload", OP_WRITE_INSTALLER},
                      {"master download", OP_READ_MASTER}};
    std::printf("model 36, 46 users, simulated panel on 127.0.0.1, median of %d runs\n", runs);
    std::printf("%-20s %7s %10s %14s %16s %12s\n", "operation", "frames", "wall ms", "CPU us/frame",
                "waiting on peer", "peer busy");
    int failures = 0;
    for (const Op& op : ops) {
        std::vector<Result> results;
        for (int i = 0; i < runs; ++i) {
            Result r = RunOnce(op.code);
            if (r.ok)
                results.push_back(r);
            else
                ++failures;
        }
        if (results.empty()) {
            std::printf("%-20s failed\n", op.name);
            continue;
        }
        std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.wallMs < b.wallMs; });
        const Result& m = results[results.size() / 2];
        std::printf("%-20s %7zu %10.2f %14.1f %15.1f%% %11.1f%%\n", op.name, m.frames, m.wallMs,
                    m.programCpuUsPerFrame, m.waitingShare * 100, m.peerShare * 100);
    }
    std::printf("waiting on peer: from the program's send until the peer's reply is ready (request on the\n"
                "loopback and the peer's work); the rest of each round trip is the reply's way back and the\n"
                "program's own receive, decode, state machine and send.\n");
    return failures == 0 ? 0 : 1;
}
