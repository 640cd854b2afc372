#include "link/module/KestrinThreads.h"

#include "link/module/KestrinCommands.h"
#include "link/module/KestrinConnect.h"
#include "link/module/KestrinText.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"

namespace corvane {

KestrinThreads::~KestrinThreads()
{
    m_ctx.kestrin.CancelForShutdown();
    JoinAll();
}

template <typename F>
void KestrinThreads::Start(F&& f)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_threads.push_back({std::thread([this, f = std::forward<F>(f), done]() mutable {
                             f();
                             done->store(true);
                             m_ctx.mainFrame.Post(WM_LINK_THREAD_ENDED, 0, 0);
                         }),
                         done});
}

void KestrinThreads::StartConnect(int mode)
{
    // A disconnect given before the thread begins its opening cancels it.
    const uint64_t cancelsSeen = m_ctx.kestrin.Cancels();
    ++m_openings;
    // The settings as they stand now: a later change counts for the next opening.
    Start([this, mode, cancelsSeen, settings = m_ctx.connection] {
        KestrinConnectThread(m_ctx, mode, settings, cancelsSeen);
        --m_openings;
    });
}

bool KestrinThreads::StartLogout()
{
    if (!m_ctx.commandEnables.BeginWork(WORK_MODULE_LOGOUT))
        return false;
    Start([this] {
        KestrinLogoutThread(m_ctx);
        m_ctx.commandEnables.EndWork(WORK_MODULE_LOGOUT);
    });
    return true;
}

bool KestrinThreads::LoggingOut() const
{
    return m_ctx.commandEnables.Working(WORK_MODULE_LOGOUT);
}

bool KestrinThreads::Refused(bool refuse, uint32_t text)
{
    if (refuse)
        m_ctx.mainFrame.Post(WM_SHOW_MESSAGE, text, 0);
    return refuse;
}

bool KestrinThreads::RefusedWhileLoggingOut() { return Refused(LoggingOut(), KTEXT_LOGGING_OUT); }

bool KestrinThreads::RefusedWithoutLink()
{
    return RefusedWhileLoggingOut() || Refused(!m_ctx.kestrin.g_KestrinLinkUp.load(), KTEXT_LINK_DOWN);
}

bool KestrinThreads::RefusedModuleCommand()
{
    return RefusedWithoutLink() || Refused(m_ctx.kestrin.g_FirmwareUpdating.load() != 0, KTEXT_UPDATING);
}

bool KestrinThreads::CommandRefused() const
{
    return !m_ctx.kestrin.g_KestrinLinkUp.load() || m_ctx.kestrin.g_FirmwareUpdating || LoggingOut();
}

bool KestrinThreads::StartPgm(int index)
{
    if (!IsPgmIndex(index) || CommandRefused() || !m_ctx.commandEnables.BeginWork(PgmWork(index)))
        return false;
    Start([this, index] { KestrinPgmThread(m_ctx, index); });
    return true;
}

bool KestrinThreads::StartReadSettings()
{
    if (CommandRefused() || !m_ctx.commandEnables.BeginWork(WORK_MODULE_SETTINGS))
        return false;
    Start([this] { KestrinReadSettingsThread(m_ctx); });
    return true;
}

bool KestrinThreads::StartWriteSettings(std::vector<uint8_t> settings)
{
    if (CommandRefused() || !m_ctx.commandEnables.BeginWork(WORK_MODULE_SETTINGS))
        return false;
    Start([this, settings = std::move(settings)]() mutable { KestrinWriteSettingsThread(m_ctx, std::move(settings)); });
    return true;
}

bool KestrinThreads::Disconnect()
{
    // The logout under way ends the module's session; a second would be
    // sent after it and find no session.
    if (LoggingOut())
        return false;
    m_ctx.g_KeepAliveThread.Stop();
    m_ctx.kestrin.g_QuietDisconnect = 1;
    // An opening under way is cancelled, not logged out beside it.
    const bool openingCancelled = m_ctx.kestrin.CancelOpening();
    // The panel session goes first, whatever it is doing; the logout waits for it.
    m_ctx.sessionWorker.EndSession();
    if (openingCancelled)
        return true;
    // A firmware update ends at once; the logout then ends the module's session.
    m_ctx.firmwareUpdate.Stop();
    return StartLogout();
}

bool KestrinThreads::Busy() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& e : m_threads)
        if (!e.done->load())
            return true;
    return false;
}

void KestrinThreads::JoinAll()
{
    // A thread may start another as it ends (an opening its logout).
    for (;;) {
        std::list<Entry> threads;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            threads.swap(m_threads);
        }
        if (threads.empty())
            return;
        for (auto& e : threads)
            e.thread.join();
    }
}

bool KestrinThreads::StartPageOpening(int mode)
{
    // The opening ends this work before it reports.
    if (!m_ctx.commandEnables.BeginWork(WORK_MODULE_OPENING))
        return false;
    // The last panel session's guard gives nothing back under this opening;
    // the opening's end decides the connect commands.
    m_ctx.g_GuardThread.Stop();
    StartConnect(mode);
    return true;
}

} // namespace corvane
