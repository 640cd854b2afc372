#include <algorithm>
#include <chrono>

#include "link/module/KeepAliveThread.h"
#include "link/module/KestrinText.h"
#include "link/module/LinkDown.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"

namespace corvane {

void KeepAliveThread::Start(ProgramContext& ctx)
{
    Stop();
    m_stop = false;
    m_paused = false;
    m_wake.Reset();
    m_running = true;
    m_thread = std::thread([this, &ctx] { Run(ctx); });
}

void KeepAliveThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_stop = true;
    }
    m_wake.Set();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void KeepAliveThread::Pause()
{
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_paused = true;
    }
    m_wake.Set();
}

void KeepAliveThread::Resume()
{
    m_paused = false;
    m_wake.Set();
}

KeepAliveThread::Wake KeepAliveThread::Asked() const
{
    if (m_stop.load())
        return Wake::Stop;
    if (m_paused.load())
        return Wake::Pause;
    return Wake::None;
}

bool KeepAliveThread::WaitWhilePaused()
{
    while (Asked() == Wake::Pause)
        m_wake.Wait(std::chrono::seconds(1));
    return Asked() == Wake::Stop;
}

void KeepAliveThread::Run(ProgramContext& ctx)
{
    UDPSocket& s = ctx.g_Socket;
    LinkEvents& ev = ctx.events;
    const Timeouts& t = ctx.timeouts;
    s.PrepareKeepAliveHeader(ctx.kestrin.g_KestrinAddress, s.Key() != nullptr);

    for (;;) {
        // Quiet time from now or from the last traffic, whichever is later;
        // traffic sent while it runs moves its end on, without waking anyone.
        enum class Next { Probe, Restart, End } next = Next::Probe;
        const auto quietFrom = AutoResetEvent::Clock::now();
        for (;;) {
            const auto due = std::max(quietFrom, ev.g_hActivity.Last()) + t.keepAliveIdle;
            if (AutoResetEvent::Clock::now() >= due)
                break;
            if (m_wake.WaitUntil(due)) { // stop, pause or resume: the quiet time starts over
                next = Asked() == Wake::Stop || WaitWhilePaused() ? Next::End : Next::Restart;
                break;
            }
        }
        if (next == Next::End)
            break;
        if (next == Next::Restart)
            continue;

        // Probes. A link that went down meanwhile (the module ended its
        // session) is not probed: whoever took it down has told the page.
        enum class Outcome { Lost, Answered, Interrupted, Down } outcome = Outcome::Lost;
        for (int attempt = 0; attempt < t.keepAliveTries && outcome == Outcome::Lost; ++attempt) {
            uint64_t copiesBefore = 0;
            ev.g_hKeepAliveReply.Reset();
            s.g_KeepAliveRx.Clear();
            {
                std::lock_guard<std::mutex> lock(m_sendLock);
                if (Asked() != Wake::None) {
                    outcome = Outcome::Interrupted;
                    break;
                }
                if (!ctx.kestrin.g_KestrinLinkUp.load()) {
                    outcome = Outcome::Down;
                    break;
                }
                copiesBefore = s.CopiesDropped(NetworkCopies::kKeepAlive);
                s.RequestSent(NetworkCopies::kKeepAlive);
                s.SendCommand(KC_KEEP_ALIVE, nullptr, 0);
            }
            const auto deadline = AutoResetEvent::Clock::now() + t.keepAliveReply;
            for (;;) {
                const int which = AutoResetEvent::WaitAny({&m_wake, &ev.g_hKeepAliveReply}, deadline);
                if (which < 0)
                    break; // next try
                if (which == 0) {
                    if (Asked() != Wake::None) {
                        outcome = Outcome::Interrupted;
                        break;
                    }
                    continue;
                }
                std::optional<ReceivedDatagram> taken;
                while ((taken = s.g_KeepAliveRx.Take()) && taken->bytes.size() < kHeaderSize) {
                }
                if (!taken) {
                    // A reply identical to one already taken (a copy, or a
                    // module that repeats it) still says the module is there.
                    if (s.CopiesDropped(NetworkCopies::kKeepAlive) != copiesBefore) {
                        outcome = Outcome::Answered;
                        break;
                    }
                    continue;
                }
                const ReceivedDatagram& reply = *taken;
                const DatagramHeader h = DatagramHeader::Read(reply.bytes.data());
                if (h.type != DGT_LINK || h.command != KC_KEEP_ALIVE)
                    break; // next try
                outcome = Outcome::Answered;
                if (h.payloadLength >= 2 && reply.bytes.size() >= kHeaderSize + 2)
                    ctx.modulePage.Post(WM_KESTRIN_STATUS, reply.bytes[kHeaderSize], reply.bytes[kHeaderSize + 1]);
                break;
            }
            s.WaitEnded(NetworkCopies::kKeepAlive);
        }
        if (outcome == Outcome::Answered)
            continue;
        if (outcome == Outcome::Down)
            break;
        if (outcome == Outcome::Interrupted) {
            if (Asked() == Wake::Stop || WaitWhilePaused())
                break;
            continue;
        }

        // The module is gone, unless the link went down meanwhile (the
        // module ended its session during the last wait): whoever took it
        // down has said why.
        if (ctx.kestrin.g_KestrinLinkUp.exchange(0) == 0)
            break;
        ctx.mainFrame.Post(WM_SHOW_MESSAGE, KTEXT_TIMEOUT, 0);
        if (EndPanelSessionOverDownLink(ctx))
            ev.g_hSessionEnded.Wait(t.keepAliveSessionEnded);
        EnableLinkDownCommands(ctx);
        ctx.modulePage.Post(WM_KESTRIN_DISCONNECTED, 0, 0);
        break;
    }
    m_running = false;
}

} // namespace corvane
