/*
 * Holds polling helpers and the session rig, a loopback link with a simulated panel, connection
 * settings aimed at the module, and timeouts shortened except those that end a session. The
 * constructor leaves the module link marked up, so a test can start a session without opening the
 * link. The destructor stops the session worker and threads before it detaches the page and stops
 * the module. The other methods wait on the recording window's messages or the panel's counters,
 * or read back what these recorded.
 */
#include "support/SessionRig.h"

#include <thread>

#include "document/AddressMap.h"
#include "platform/Messages.h"

namespace corvane::testing {

// It polls every millisecond and checks the predicate before the deadline, so a condition that is
// already true returns true even with a zero timeout.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Timeouts SessionTimeouts(int divisor)
{
    // Pacing is shortened; the waits that end a session when they expire
    // keep their full length, so a loaded machine never ends a session on
    // its own. A test of one of these time-outs shortens that one.
    const Timeouts full;
    Timeouts t = full.Scaled(divisor);
    t.moduleReply = full.moduleReply;
    t.requestAck = full.requestAck;
    t.callDirect = full.callDirect;
    t.callCallme = full.callCallme;
    t.panelFrame = full.panelFrame;
    t.panelSilence = full.panelSilence;
    t.receiverJoin = full.receiverJoin;
    return t;
}

SessionRig::SessionRig(peer::SimulatedPanel::Identity identity, int divisor)
    : panel(std::make_shared<peer::SimulatedPanel>(identity))
{
    ProgramContext& c = ctx();
    // ok needs both the link and a drawn private value; the setup below runs either way.
    ok = link.ok && c.crypto.DrawPrivateValue();
    c.timeouts = SessionTimeouts(divisor);
    link.module.SetPanel(panel);
    c.modulePage.Attach(&modulePage);
    ConnectionGlobals& s = c.connection;
    s.g_LocalPort = c.g_Socket.LocalPort();
    s.g_PanelAddress = INADDR_LOOPBACK;
    s.g_PanelPort = link.module.Port();
    s.g_Account = link.module.options().account;
    s.g_Password = link.module.options().password;
    c.kestrin.g_KestrinLinkUp = 1;
    c.kestrin.g_KestrinAddress = link.module.options().moduleId;
    c.connection.g_PanelId = identity.panelId;
    c.connection.g_PcId = identity.pcId;
    data.m_ramLocations = RamLocationTable;
    data.m_pMainWnd = &window;
}

SessionRig::~SessionRig()
{
    ctx().sessionWorker.Halt();
    ctx().g_GuardThread.Stop();
    ctx().g_KeepAliveThread.Stop();
    ctx().kestrinThreads.JoinAll();
    ctx().modulePage.Detach();
    link.module.Stop(); // nothing reaches the panel's observers any more
}

bool SessionRig::WaitOnline(std::chrono::milliseconds timeout)
{
    return window.WaitFor(WM_SET_PANEL_STATUS, 19, timeout);
}

bool SessionRig::WaitEnded(std::chrono::milliseconds timeout)
{
    if (!ctx().events.g_hSessionEnded.Wait(timeout))
        return false;
    // The worker is joined only after the ended event, so a timeout returns without blocking on
    // the join.
    ctx().sessionWorker.Join();
    return true;
}

bool SessionRig::WaitStatusFrames(int n, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] { return panel->StatusFramesSent() >= n; }, timeout);
}

std::vector<peer::Bytes> SessionRig::PanelFrames() const
{
    std::vector<peer::Bytes> out;
    for (auto f : panel->Accepted()) {
        // It drops each accepted frame's last byte and keeps empty frames as empty.
        if (!f.empty())
            f.pop_back();
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<uint64_t> SessionRig::ShownTexts() const { return Params(WM_SHOW_MESSAGE); }

std::vector<uint64_t> SessionRig::Params(uint32_t message) const
{
    std::vector<uint64_t> out;
    for (const auto& m : window.Messages())
        if (m.message == message)
            out.push_back(m.wParam);
    return out;
}

} // namespace corvane::testing
