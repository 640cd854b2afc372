#pragma once
#include <chrono>
#include <cstdint>

#include "peer/SeededRelay.h"
#include "support/SessionRig.h"

namespace corvane::testing {

// A panel session over the seeded relay: the program's socket and the link
// opening talk to the relay, the module answers through it. The link opens
// plain, so the relay can tell the panel frames apart.
struct RelayedSession {
    static constexpr std::chrono::seconds kWait{20};

    // How the module numbers its datagrams.
    enum class Numbering {
        OneCounter, // one counter for everything
        PerStream,  // panel frames, keep-alive and module replies each their own (the panel's new per session)
        None,       // one sequence throughout
        Echo,       // each datagram carries the sequence of the program's last request of its stream
    };
    static const char* Name(Numbering n);

    SessionRig rig;
    peer::SeededRelay relay;
    bool ok = false;

    RelayedSession(Numbering numbering, uint32_t seed, peer::SimulatedPanel::Identity identity = {});

    // Opens the module link through the relay.
    bool Open();
    // Opens the link, starts the session and waits for the login.
    bool Online() { return Open() && rig.Start() && rig.WaitOnline(kWait); }

    // Operations finished so far (the progress dialog's end).
    size_t Done() const;
    // Runs an operation of the online session and waits until it has ended
    // and two more status frames passed, so a late frame has had its effect.
    bool Run(int op, int argument = 0);
    bool Settled(size_t doneBefore);

    // Frames the panel took that start with these bytes.
    size_t PanelFramesStarting(const peer::Bytes& start) const;
};

} // namespace corvane::testing
