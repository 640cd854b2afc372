#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane {

struct ProgramContext;

// Owns the threads the module page starts; joins them when it goes.
class KestrinThreads {
public:
    explicit KestrinThreads(ProgramContext& ctx) : m_ctx(ctx) {}
    KestrinThreads(const KestrinThreads&) = delete;
    KestrinThreads& operator=(const KestrinThreads&) = delete;
    // Cancels an opening under way (and any later one) and joins every thread.
    ~KestrinThreads();

    // Called on the thread that owns the connection settings (the window's):
    // the opening gets its copy of them here.
    void StartConnect(int mode);
    // The module page's opening: refused (false, nothing started) while one
    // of the page's runs.
    bool StartPageOpening(int mode);
    // The one start of a logout, whoever asks for it (Stop, the program,
    // an opening cancelled too late): one at a time, false (nothing sent)
    // while one runs.
    bool StartLogout();
    // The module commands are refused (false, nothing started) while the
    // link is down, a firmware update or a logout runs or one of their kind
    // does (the same PGM; a settings read or write): a click is one command,
    // never two, and nothing goes to a module whose session has ended.
    bool StartPgm(int index);
    bool StartReadSettings();
    bool StartWriteSettings(std::vector<uint8_t> settings);

    // Stop on the module page: the keep-alive ends, the session end is
    // quiet; a panel session (logging in, online or in an operation) ends
    // first; an opening under way (the page's or the panel session's) is
    // cancelled and nothing is sent; otherwise a firmware update is stopped
    // and the logout starts, once the panel session has ended. While a
    // logout runs it does nothing and returns false.
    bool Disconnect();
    // A command the user gave while a logout runs: refused, and the window
    // says so (true). False when no logout runs.
    bool RefusedWhileLoggingOut();
    // The same for a module command, also refused (with its own message)
    // while the link is down: a dialog or page left open as the link ended.
    bool RefusedWithoutLink();
    // ... and, with its own message, while a firmware update runs (its
    // dialog may be closed): the page's PGM, Download and Upload.
    bool RefusedModuleCommand();

    // Joins every thread that was started (for tests and shutdown).
    void JoinAll();
    // A thread it started has not ended yet.
    bool Busy() const;

    // A link opening started here runs, from its command to its result
    // (the logout of a late cancel has begun by then).
    bool Opening() const { return m_openings.load() != 0; }
    // A logout started here has not ended.
    bool LoggingOut() const;

private:
    template <typename F>
    void Start(F&& f);
    bool CommandRefused() const;
    bool Refused(bool refuse, uint32_t text);

    ProgramContext& m_ctx;
    mutable std::mutex m_lock;
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Entry> m_threads;
    std::atomic<int> m_openings{0};
};

} // namespace corvane
