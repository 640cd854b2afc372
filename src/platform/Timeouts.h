#pragma once
#include <chrono>

namespace corvane {

// Every wait of the protocol, in one place. The program uses the defaults;
// tests shorten them (Scaled) so nothing sleeps longer than it must.
struct Timeouts {
    using ms = std::chrono::milliseconds;

    ms moduleReply{5000};          // each module reply during and after the link opening
    ms requestAck{5000};           // acknowledgement of the link-opening request
    ms callDirect{5000};           // the module's call after a direct request
    ms callCallme{10000};          // the module's call after a call-me request
    ms callWaitOnly{1200000};      // waiting only for the module's call
    ms panelFrame{35000};          // the worker's wait for a complete panel frame
    ms panelSilence{10000};        // the receiver ends the session after this silence
    ms keepAliveIdle{15000};       // link quiet this long: probe
    ms keepAliveReply{5000};       // each probe's wait for its reply
    int keepAliveTries{3};
    ms keepAliveSessionEnded{2000}; // after aborting a panel session on link loss
    ms logoutSessionEnded{20000};  // logout waiting for the panel session to end
    ms reconnectGuard{8000};       // connect commands re-enabled after a session
    ms sessionStartDelay{1000};    // before the login request
    ms statusPollPacing{400};      // idle reply to a status frame
    ms stopEndingDelay{100};       // STOP seen at a status frame: before the ending frame
    ms receiverJoin{2000};         // the worker waits this long for the receiver to end
    ms converterWait{60000};       // PDF converter program
    ms profileLock{5000};          // another window of the program writing the profile
    ms updateAck{5000};            // firmware update: the module's acknowledge
    ms updateSearch{20000};        // ... its search for the update server
    ms updateDownloadStart{20000}; // ... the start of the download
    ms updateReport{30000};        // ... between two reports during the download

    // Every duration divided by `divisor` (at least 1 ms each); counts stay.
    Timeouts Scaled(int divisor) const
    {
        Timeouts t = *this;
        auto s = [divisor](ms& v) {
            v = ms(v.count() / divisor);
            if (v.count() < 1)
                v = ms(1);
        };
        s(t.moduleReply); s(t.requestAck); s(t.callDirect); s(t.callCallme); s(t.callWaitOnly);
        s(t.panelFrame); s(t.panelSilence); s(t.keepAliveIdle); s(t.keepAliveReply);
        s(t.keepAliveSessionEnded); s(t.logoutSessionEnded); s(t.reconnectGuard);
        s(t.sessionStartDelay); s(t.statusPollPacing); s(t.stopEndingDelay); s(t.receiverJoin); s(t.converterWait);
        s(t.updateAck); s(t.updateSearch); s(t.updateDownloadStart); s(t.updateReport);
        return t;
    }
};

} // namespace corvane
