// The program's own window as CorvaneRPS starts it, left idle: its CPU over
// a span offline, then online against the simulated panel the connection
// file names (the peer runs as its own process; bench/idle_cpu.sh starts
// both under Xvfb). Prints the process's CPU as a share of one core and the
// user-interface thread's wake-ups per second for each span.
//
// usage: idle_window_bench --config DIR --module-port N [--seconds S]
#include <netinet/in.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include "app/CMainFrame.h"
#include "app/CUploadApp.h"
#include "app/ConnectionDialogs.h"
#include "document/ConfigPath.h"
#include "document/ConnectionConfig.h"
#include "link/session/ProgramContext.h"
#include "widgets/AppMessageBox.h"
#include "widgets/DialogHelpers.h"

using namespace corvane;

namespace {

struct Usage {
    double cpuSeconds = 0; // the whole process
    long uiWakeups = 0;    // voluntary switches of this (the UI) thread
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

Usage Now()
{
    rusage process{};
    rusage thread{};
    getrusage(RUSAGE_SELF, &process);
    getrusage(RUSAGE_THREAD, &thread);
    return {Seconds(process.ru_utime) + Seconds(process.ru_stime), thread.ru_nvcsw};
}

// Runs the event loop for `ms`, as an idle program would.
void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, at most `ms`; false on time-out.
template <typename F>
bool RunUntil(F done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

void Measure(const char* what, int seconds)
{
    const Usage before = Now();
    const auto start = std::chrono::steady_clock::now();
    Idle(seconds * 1000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Usage after = Now();
    std::printf("%-8s %5.0f s  CPU %6.3f %% of a core  UI thread %6.2f wake-ups/s\n", what, wall,
                100.0 * (after.cpuSeconds - before.cpuSeconds) / wall,
                static_cast<double>(after.uiWakeups - before.uiWakeups) / wall);
    std::fflush(stdout);
}

[[noreturn]] void Fail(const char* why)
{
    std::fprintf(stderr, "idle_window_bench: %s\n", why);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir;
    int modulePort = 0;
    int seconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--config")
            dir = argv[i + 1];
        else if (a == "--module-port")
            modulePort = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            seconds = std::atoi(argv[i + 1]);
    }
    if (dir.empty() || modulePort <= 0 || modulePort > 65535 || seconds <= 0)
        Fail("usage: idle_window_bench --config DIR --module-port N [--seconds S]");

    QApplication qapp(argc, argv);
    // A message box would wait for a click: its text goes to stderr instead.
    SetMessagePresenter([](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
        std::fprintf(stderr, "idle_window_bench: message: %s\n", qPrintable(text));
        return QMessageBox::Ok;
    });
    // The connection file names the simulated module on 127.0.0.1 (the
    // peer's identities and password are its defaults).
    g_ConfigPath = std::filesystem::path(dir) / "ZoduzARA.cfg";
    ConnectionGlobals settings;
    settings.g_LocalPort = 0;
    settings.g_PanelAddress = INADDR_LOOPBACK;
    settings.g_PanelPort = static_cast<uint16_t>(modulePort);
    settings.g_Password = "1234";
    settings.g_Account = 0x1234;
    settings.g_UseDefaultIds = 0;
    settings.g_PanelId = 0x1234;
    settings.g_PcId = 0x5678;
    if (SaveConnectionConfig(g_ConfigPath, settings) != 0)
        Fail("cannot write the connection file");

    CUploadApp app;
    app.m_socketAddress = INADDR_LOOPBACK;
    if (!app.InitInstance(QCoreApplication::arguments().mid(0, 1)))
        Fail("the window did not start");
    CMainFrame* frame = app.MainFrame();
    if (!frame || !frame->HasSocket())
        Fail("no window or no socket");
    Idle(2000); // shown and settled

    Measure("offline", seconds);

    // "Conectar painel", answered with "Conectar".
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<ConnectionDlg*>(QApplication::activeModalWidget()))
            if (auto* button = GetDlgItemAs<QPushButton>(dialog, ConnectionDlg::IDC_CONNECT))
                button->click();
    });
    answer.start(20);
    frame->Action(ID_CONNECT)->trigger();
    answer.stop();
    if (!RunUntil([&] { return frame->PanelStatusText() == QStringLiteral("Conectado") &&
                               frame->Action(ID_READ_INSTALLER)->isEnabled(); },
                  20000))
        Fail("the panel session did not come online");
    Idle(2000);

    Measure("online", seconds);

    ProgramContext& ctx = app.Context();
    frame->Action(ID_ABORT)->trigger();
    if (!RunUntil([&] { return !ctx.g_Online.load() && !ctx.sessionWorker.Running(); }, 20000))
        Fail("the session did not end");
    // The module link stays up after the panel session: its Stop ends it.
    frame->Action(ID_ABORT)->trigger();
    RunUntil([&] { return frame->CanClose(); }, 10000);
    return 0;
}
