/*
 * Wires a loopback rig to a callback server and two recording windows, and fills the connection
 * settings so a direct link opening reaches the simulated module. Violations gathers the faults
 * that both peers recorded.
 */
#include "support/ModuleLinkRig.h"

#include "link/module/KestrinConnect.h"

namespace corvane::testing {

ModuleLinkRig::ModuleLinkRig(peer::SimulatedModule::Options options) : rig(options)
{
    // ok needs all three steps, and && stops at the first failure, so a failed rig never starts
    // the callback server. The settings below are filled either way.
    ok = rig.ok && callback.Start() && rig.ctx.crypto.DrawPrivateValue();
    ProgramContext& c = rig.ctx;
    c.modulePage.Attach(&page);
    c.mainFrame.Attach(&mainWindow);
    ConnectionGlobals& s = c.connection;
    s.g_LocalPort = c.g_Socket.LocalPort();
    s.g_PanelAddress = INADDR_LOOPBACK;
    s.g_PanelPort = rig.module.Port();
    s.g_CallbackServer = "127.0.0.1";
    s.g_CallbackPort = callback.Port();
    s.g_Account = rig.module.options().account;
    s.g_Password = rig.module.options().password;
}

bool ModuleLinkRig::Open(int mode)
{
    if (KestrinConnectThread(rig.ctx, mode, rig.ctx.connection) != KESTRIN_LOGGED_IN)
        return false;
    // The module has the final acknowledge before anything else follows.
    return rig.module.WaitLinkUp(std::chrono::seconds(5));
}

std::vector<std::string> ModuleLinkRig::Violations() const
{
    auto v = rig.module.Violations();
    for (auto& f : callback.Violations())
        v.push_back(f);
    return v;
}

} // namespace corvane::testing
