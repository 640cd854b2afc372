/*
 * Sets up a session rig whose module numbers its datagrams in the chosen way and whose traffic
 * with the program passes through a seeded relay. Open drives a direct link opening through the
 * relay. Run starts an operation, and Settled waits for that operation's end and for two further
 * status frames.
 */
#include "support/RelayedSession.h"

#include <algorithm>

#include "document/AddressMap.h"
#include "link/module/KestrinConnect.h"
#include "platform/Messages.h"

namespace corvane::testing {

const char* RelayedSession::Name(Numbering n)
{
    switch (n) {
    case Numbering::OneCounter: return "one counter";
    case Numbering::PerStream: return "a counter per stream";
    case Numbering::None: return "one sequence throughout";
    case Numbering::Echo: return "the request's sequence echoed";
    }
    return "?";
}

RelayedSession::RelayedSession(Numbering numbering, uint32_t seed, peer::SimulatedPanel::Identity identity)
    : rig(identity), relay(seed)
{
    ProgramContext& ctx = rig.ctx();
    peer::ModuleBehaviour& b = rig.link.module.Behaviour();
    // None sets only the sameSequence flag; its counter mode falls back to OneCounter, as
    // OneCounter's own does.
    b.sameSequence = numbering == Numbering::None;
    b.numbering = numbering == Numbering::PerStream ? peer::ModuleBehaviour::PerStream
                  : numbering == Numbering::Echo    ? peer::ModuleBehaviour::EchoRequest
                                                    : peer::ModuleBehaviour::OneCounter;
    ok = rig.ok && relay.Start(rig.link.module.Port());
    relay.SetDelay(std::chrono::milliseconds(1));
    // Both sides are redirected after the relay starts: the program sends to the relay's program
    // side, and the module sends to its module side.
    ctx.connection.g_PanelPort = relay.ProgramSidePort();
    rig.link.module.SetProgramPort(relay.ModuleSidePort());
    ctx.g_PanelModel.SetModel(identity.model);
    BuildEepromMap(ctx.g_PanelModel, rig.data);
}

bool RelayedSession::Open()
{
    ProgramContext& ctx = rig.ctx();
    // It is cleared before the opening and set only after a logged-in result, so a failed opening
    // leaves it 0.
    ctx.kestrin.g_KestrinLinkUp = 0;
    if (!ok || KestrinConnectThread(ctx, CONNECT_DIRECT, ctx.connection) != KESTRIN_LOGGED_IN)
        return false;
    ctx.kestrin.g_KestrinLinkUp = 1;
    return rig.link.module.WaitLinkUp(std::chrono::seconds(5));
}

size_t RelayedSession::Done() const
{
    size_t n = 0;
    for (uint64_t p : rig.Params(WM_PROGRESS))
        n += p == PROGRESS_DONE;
    return n;
}

bool RelayedSession::Run(int op, int argument)
{
    // The count is taken before the operation starts, so a PROGRESS_DONE that was already recorded
    // isn't taken for this run's end.
    const size_t done = Done();
    if (!rig.data.SetOperation(op, argument))
        return false;
    return Settled(done);
}

bool RelayedSession::Settled(size_t doneBefore)
{
    if (!WaitUntil([&] { return Done() > doneBefore && rig.data.Operation() == OP_IDLE; }, kWait))
        return false;
    const int frames = rig.panel->StatusFramesSent();
    return rig.WaitStatusFrames(frames + 2, kWait);
}

size_t RelayedSession::PanelFramesStarting(const peer::Bytes& start) const
{
    size_t n = 0;
    for (const auto& f : rig.PanelFrames())
        n += f.size() >= start.size() && std::equal(start.begin(), start.end(), f.begin());
    return n;
}

} // namespace corvane::testing
