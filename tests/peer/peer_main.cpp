// The simulated communicator module (with its panel) and callback server as
// a program, on ephemeral ports of 127.0.0.1. Prints the two ports, then runs
// until stdin closes or it is interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "peer/CallbackServer.h"
#include "peer/SimulatedModule.h"
#include "peer/SimulatedPanel.h"

using namespace corvane::peer;

namespace {
// The signal handler may only set a volatile sig_atomic_t; the main loop notices it at the next
// poll timeout, within 200 ms.
volatile std::sig_atomic_t g_quit = 0;
void OnSignal(int) { g_quit = 1; }

void Usage()
{
    std::fprintf(stderr,
                 "usage: corvane_peer_tool [--module-id N] [--password PPPP] [--account N] [--delay MS]\n"
                 "                         [--model N] [--panel-id N] [--pc-id N]\n"
                 "                         [--key-exchange] [--device-type N] [--link-check N]\n"
                 "                         [--same-sequence] [--strict-relay]\n"
                 "                         [--numbering one|stream|echo] [--fixed-sequence panel,keep-alive,module]\n"
                 "                         [--numbered-first N]\n"
                 "                         [--noisy-padding] [--cached-replies] [--progress-repeat MS]\n"
                 "Prints \"module 127.0.0.1 PORT\" and \"callback 127.0.0.1 PORT\".\n");
}
} // namespace

int main(int argc, char** argv)
{
    SimulatedModule::Options options;
    SimulatedPanel::Identity identity;
    int delayMs = 0;
    bool keyExchange = false;
    bool sameSequence = false;
    bool strictRelay = false; // no panel frame relayed once the session has ended
    int numbering = ModuleBehaviour::OneCounter;
    int fixedSequence = 0;
    int numberedFirst = 0;
    bool noisyPadding = false, cachedReplies = false;
    int progressRepeatMs = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the option's value; a missing value prints the usage and exits with status 2.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // strtoul with base 0 accepts decimal, 0x hex and leading-zero octal; the cast then
        // truncates, so --module-id 300 becomes 44.
        if (a == "--module-id")
            options.moduleId = static_cast<uint8_t>(std::strtoul(next(), nullptr, 0));
        else if (a == "--password")
            options.password = next();
        else if (a == "--account")
            options.account = static_cast<uint16_t>(std::strtoul(next(), nullptr, 0));
        else if (a == "--delay")
            delayMs = std::atoi(next());
        else if (a == "--model")
            identity.model = static_cast<uint8_t>(std::strtoul(next(), nullptr, 0));
        else if (a == "--panel-id")
            identity.panelId = static_cast<uint16_t>(std::strtoul(next(), nullptr, 0));
        else if (a == "--pc-id")
            identity.pcId = static_cast<uint16_t>(std::strtoul(next(), nullptr, 0));
        else if (a == "--key-exchange")
            keyExchange = true;
        else if (a == "--same-sequence")
            sameSequence = true;
        else if (a == "--strict-relay")
            strictRelay = true;
        else if (a == "--numbering") {
            // Any other value prints the usage and exits with status 2.
            const std::string v = next();
            if (v == "one")
                numbering = ModuleBehaviour::OneCounter;
            else if (v == "stream")
                numbering = ModuleBehaviour::PerStream;
            else if (v == "echo")
                numbering = ModuleBehaviour::EchoRequest;
            else {
                Usage();
                return 2;
            }
        } else if (a == "--fixed-sequence") {
            // Wrapping the list in commas makes each name match only as a whole item:
            // "panel,module" becomes ",panel,module," and sets the panel and module stream bits;
            // unknown names are ignored.
            const std::string v = std::string(",") + next() + ",";
            const std::pair<const char*, int> streams[] = {{",panel,", ModuleBehaviour::PanelStream},
                                                           {",keep-alive,", ModuleBehaviour::KeepAliveStream},
                                                           {",module,", ModuleBehaviour::ModuleStream}};
            for (const auto& [name, bit] : streams)
                if (v.find(name) != std::string::npos)
                    fixedSequence |= bit;
        } else if (a == "--numbered-first")
            numberedFirst = std::atoi(next());
        else if (a == "--noisy-padding")
            noisyPadding = true;
        else if (a == "--cached-replies")
            cachedReplies = true;
        else if (a == "--progress-repeat")
            progressRepeatMs = std::atoi(next());
        else if (a == "--device-type")
            options.deviceType = static_cast<uint8_t>(std::strtoul(next(), nullptr, 0));
        else if (a == "--link-check")
            options.linkCheck = static_cast<uint8_t>(std::strtoul(next(), nullptr, 0));
        else {
            Usage();
            // After the usage text, --help exits with 0 and any other unknown option with 2.
            return a == "--help" ? 0 : 2;
        }
    }

    SimulatedModule module(options);
    // The panel is shared with the module, whose thread runs the panel's answers.
    auto panel = std::make_shared<SimulatedPanel>(identity);
    module.SetPanel(panel);
    module.Faults().delayMs = delayMs;
    module.Behaviour().keyExchange = keyExchange;
    module.Behaviour().sameSequence = sameSequence;
    // The command-line switch is the inverse of the module's setting: by default panel frames are
    // still relayed after the session ends.
    module.Behaviour().relayAfterEnd = !strictRelay;
    module.Behaviour().numbering = numbering;
    module.Behaviour().fixedSequence = fixedSequence;
    module.Behaviour().numberedFirst = numberedFirst;
    module.Behaviour().noisyPadding = noisyPadding;
    module.Behaviour().cachedReplies = cachedReplies;
    module.Behaviour().progressRepeatMs = progressRepeatMs;
    CallbackServer callback(module);
    // A failure to start either server ends the program with status 1 before any port is printed.
    if (!module.Start() || !callback.Start()) {
        std::perror("corvane_peer_tool: cannot bind 127.0.0.1");
        return 1;
    }
    // The flush lets a parent reading through a pipe see both ports at once, without waiting for
    // the buffer to fill.
    std::printf("module 127.0.0.1 %u\ncallback 127.0.0.1 %u\n", module.Port(), callback.Port());
    std::fflush(stdout);

    // The handlers are installed only after the ports are printed; an interrupt that arrives
    // before that uses the default action.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_quit) {
        // Polls stdin for up to 200 ms at a time; any input is read and discarded, and end of file
        // or a read error leaves the loop.
        pollfd in{0, POLLIN, 0};
        int r = ::poll(&in, 1, 200);
        if (r > 0) {
            char buf[256];
            if (::read(0, buf, sizeof buf) <= 0)
                break;
        }
    }
    // Every recorded violation goes to stderr; the exit status is 3 if any of the three lists is
    // non-empty and 0 otherwise.
    for (const auto& v : module.Violations())
        std::fprintf(stderr, "violation: %s\n", v.c_str());
    for (const auto& v : panel->Rejected())
        std::fprintf(stderr, "violation: panel: %s\n", v.c_str());
    for (const auto& v : callback.Violations())
        std::fprintf(stderr, "violation: %s\n", v.c_str());
    return module.Violations().empty() && callback.Violations().empty() && panel->Rejected().empty() ? 0 : 3;
}
