// How many installer reads of a model-36 panel complete over a link that
// loses a share of its datagrams: each read runs in its own session, over
// the seeded relay on 127.0.0.1 that holds every datagram back half the
// round trip and loses the given share of them, each way. The program
// sends nothing again: a lost datagram stalls the read until the panel's
// silence ends the session (shortened here to --silence, which changes no
// outcome, as nothing more comes once a datagram is lost).
//
//   lossy_link_bench [--reads N] [--loss PERCENT] [--rtt MS] [--seed N] [--silence MS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/RelayedSession.h"

using namespace corvane;
using namespace corvane::testing;
using Way = peer::SeededRelay::Way;

int main(int argc, char** argv)
{
    int reads = 30, rttMs = 40, silenceMs = 2000;
    double lossPercent = 0.5;
    uint32_t seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--reads")
            reads = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--loss")
            lossPercent = std::atof(argv[i + 1]);
        else if (a == "--rtt")
            rttMs = std::max(0, std::atoi(argv[i + 1]));
        else if (a == "--seed")
            seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 0));
        else if (a == "--silence")
            silenceMs = std::max(100, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: lossy_link_bench [--reads N] [--loss PERCENT] [--rtt MS] [--seed N]\n"
                                 "                        [--silence MS]\n");
            return 2;
        }
    }
    int completed = 0;
    for (int r = 0; r < reads; ++r) {
        RelayedSession s(RelayedSession::Numbering::OneCounter, seed + static_cast<uint32_t>(r));
        s.rig.ctx().timeouts.panelSilence = std::chrono::milliseconds(silenceMs);
        if (!s.Online()) {
            std::fprintf(stderr, "read %d: no session\n", r + 1);
            return 1;
        }
        s.relay.SetDelay(std::chrono::milliseconds(rttMs / 2));
        s.relay.SetShares(Way::ToProgram, 0, lossPercent / 100);
        s.relay.SetShares(Way::ToModule, 0, lossPercent / 100);
        const auto start = std::chrono::steady_clock::now();
        const size_t finished = s.Done();
        s.rig.data.SetOperation(OP_READ_INSTALLER);
        // Complete: the read finished and the session is idle and online;
        // else the panel's silence ends the session.
        bool done = false, ended = false;
        WaitUntil(
            [&] {
                done = s.Done() > finished && s.rig.data.Operation() == OP_IDLE && s.rig.ctx().g_Online.load();
                ended = !done && s.rig.ctx().events.g_hSessionEnded.Wait(std::chrono::milliseconds(0));
                return done || ended;
            },
            std::chrono::minutes(2));
        completed += done;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("read %2d: %s after %.1f s, %llu datagrams lost\n", r + 1, done ? "complete" : "ended  ", seconds,
                    static_cast<unsigned long long>(s.relay.Lost()));
        std::fflush(stdout);
    }
    std::printf("%d of %d installer reads complete (%.0f %%) at %.2f %% loss each way, %d ms round trip\n", completed,
                reads, 100.0 * completed / reads, lossPercent, rttMs);
    return 0;
}
