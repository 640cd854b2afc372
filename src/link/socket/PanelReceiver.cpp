/*
 * Runs one thread that empties queued panel payloads into the session block each time the data
 * event fires, and ends the session when no event comes within env.silence. PanelReceiver::Start
 * stops any earlier thread, clears the stop event and raises both running flags before launching.
 * Stop sets the event, clears the flag, joins, then clears the event again so the next Start
 * begins unsignalled.
 */
#include "link/socket/PanelReceiver.h"

namespace corvane {

void PanelReceiveThread(CUploadData& data, const PanelReceiveEnv& env)
{
    LinkEvents& ev = *env.events;
    PanelPayloadQueue::Payload payload;
    while (data.m_receiverRunning.load()) {
        // The result is the index of the fired event in list order (0 stop, 1 panel data); any
        // other result falls through to the silence path below.
        const int fired = AutoResetEvent::WaitAny({&ev.g_hStopReceiver, &ev.g_hPanelData},
                                                  AutoResetEvent::Clock::now() + env.silence);
        if (fired == 0)
            break;
        if (fired == 1) {
            // Counts are read once per wake, before the queue is emptied, so every payload drained
            // in this pass uses the same counts.
            const FrameCounts counts = env.frameCounts ? env.frameCounts() : FrameCounts{};
            while (env.payloads->Pop(payload))
                data.ReceivePanelPayload(payload.bytes, payload.length, counts);
            continue;
        }
        // The panel has been silent too long: end the session.
        if (env.onSilence)
            env.onSilence();
        data.CloseOperations();
        data.m_receiverRunning = 0;
        ev.g_hAbort.Set();
        break;
    }
    data.m_receiverRunning = 0;
}

void PanelReceiver::Start(CUploadData& data, PanelReceiveEnv env)
{
    Stop();
    m_data = &data;
    m_events = env.events;
    m_events->g_hStopReceiver.Reset();
    data.m_receiverRunning = 1;
    m_running = true;
    m_thread = std::thread([this, &data, env = std::move(env)] {
        PanelReceiveThread(data, env);
        m_running = false;
    });
}

void PanelReceiver::Stop()
{
    if (!m_thread.joinable())
        return;
    m_events->g_hStopReceiver.Set();
    m_data->m_receiverRunning = 0;
    m_thread.join();
    m_events->g_hStopReceiver.Reset();
}

} // namespace corvane
