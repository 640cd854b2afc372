#pragma once
#include "platform/AutoResetEvent.h"

namespace corvane {

// The events the link threads meet on. They live as long as the program, so
// a thread that signals one never finds it gone; the panel session's events
// are reset when a session starts, which drops stale signals.
struct LinkEvents {
    // Panel session.
    AutoResetEvent g_hPanelData;    // a panel payload was queued
    AutoResetEvent g_hStopReceiver; // the receive thread is to end
    AutoResetEvent g_hAbort;        // the session is to end or drop its operation

    // Module link.
    AutoResetEvent g_hKestrinReply;   // a module reply is in its mailbox
    AutoResetEvent g_hCallIn;         // a module's call is in its mailbox (or the wait is cancelled)
    AutoResetEvent g_hKeepAliveReply; // a keep-alive reply is in its mailbox
    AutoResetEvent g_hActivity;       // traffic was sent: restart the keep-alive timer
    AutoResetEvent g_hSessionEnded;   // a panel session has ended
    AutoResetEvent g_hKestrinEnded;   // the module ended its session (besides g_hAbort)

    void ResetSessionEvents()
    {
        g_hPanelData.Reset();
        g_hStopReceiver.Reset();
        g_hAbort.Reset();
    }
};

} // namespace corvane
