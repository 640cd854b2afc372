// The firmware-update dialog before, during and after an update.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "ProgramWindow.h"
#include "ScreenRegistry.h"
#include "widgets/AppMessageBox.h"
#include "widgets/DialogHelpers.h"
#include "widgets/WindowMessageTarget.h"
#include "link/module/FirmwareUpdate.h"
#include "link/session/ProgramContext.h"
#include "pages/CUpdateDlg.h"
#include "platform/Messages.h"

namespace corvane::screens {
namespace {

// One context for every state, as the program has one; never opened, its
// module link standing as after an opening.
ProgramContext& Context()
{
    static ProgramContext* ctx = [] {
        auto* c = new ProgramContext;
        KestrinDeviceInfo info;
        info.firmware = {4, 3, 2, 1};
        c->kestrin.SetDeviceInfo(info);
        c->kestrin.g_KestrinLinkUp = 1;
        c->connection.g_UpdateServer = "atualizacao.exemplo.teste";
        return c;
    }();
    return *ctx;
}

struct Report {
    uint32_t message;
    uint64_t wParam;
};

// The dialog as a run of the update would leave it after these reports.
Screen UpdateState(std::vector<Report> reports, bool running = false)
{
    auto dlg = std::make_unique<CUpdateDlg>(Context());
    if (!reports.empty())
        dlg->m_progress->SetProgressId(52, 0, 100, 1);
    WindowMessageTarget target(dlg.get());
    for (const Report& r : reports)
        target.Post(r.message, r.wParam, 0);
    QCoreApplication::processEvents();
    if (running)
        EnableDlgItem(dlg.get(), CUpdateDlg::IDC_START, false); // as Start leaves it while the update runs
    return Screen{std::move(dlg), {}};
}

const bool kIdle = RegisterScreen("update-idle", [] { return UpdateState({}); });

const bool kDownloading = RegisterScreen("update-downloading-50", [] {
    return UpdateState({{WM_UPDATE_STATUS, UTEXT_STARTED},
                        {WM_UPDATE_STATUS, UTEXT_SERVER_FOUND},
                        {WM_UPDATE_VERSION, 0x01030000},
                        {WM_UPDATE_STATUS, UTEXT_DOWNLOADING},
                        {WM_UPDATE_TEXT_ON, 0},
                        {WM_UPDATE_PROGRESS, 50}},
                       true);
});

const bool kDone = RegisterScreen("update-done", [] {
    return UpdateState({{WM_UPDATE_VERSION, 0x01030000},
                        {WM_UPDATE_TEXT_ON, 0},
                        {WM_UPDATE_PROGRESS, 100},
                        {WM_UPDATE_STATUS, UTEXT_UPDATED},
                        {WM_UPDATE_ENDED, UTEXT_UPDATED}});
});

const bool kNotFound = RegisterScreen("update-server-not-found", [] {
    return UpdateState({{WM_UPDATE_STATUS, UTEXT_STARTED},
                        {WM_UPDATE_STATUS, UTEXT_SEARCHING},
                        {WM_UPDATE_STATUS, UTEXT_SERVER_NOT_FOUND},
                        {WM_UPDATE_ENDED, UTEXT_SERVER_NOT_FOUND}});
});

// A refused field: its message over the dialog, the focus in the field.
// The box is shown without its own event loop so it can be photographed.
Screen RefusedField(int field, const char* typed)
{
    Screen screen = UpdateState({});
    CUpdateDlg* dlg = static_cast<CUpdateDlg*>(screen.window.get());
    screen.whenShown = [dlg, field, typed] {
        GetDlgItemAs<QLineEdit>(dlg, field)->setText(QString::fromLatin1(typed));
        MessagePresenter previous = ShowBoxesWithoutWaiting();
        GetDlgItemAs<QPushButton>(dlg, CUpdateDlg::IDC_START)->click();
        SetMessagePresenter(previous);
    };
    return screen;
}

const bool kRefusedPort = RegisterScreen("update-refused-port", [] { return RefusedField(CUpdateDlg::IDC_PORT, "70000"); });
const bool kRefusedServer =
    RegisterScreen("update-refused-server", [] { return RefusedField(CUpdateDlg::IDC_SERVER, "192.168.1"); });

// Stop on the module page during the download.
const bool kStopped = RegisterScreen("update-stopped", [] {
    return UpdateState({{WM_UPDATE_STATUS, UTEXT_STARTED},
                        {WM_UPDATE_VERSION, 0x01030000},
                        {WM_UPDATE_STATUS, UTEXT_DOWNLOADING},
                        {WM_UPDATE_TEXT_ON, 0},
                        {WM_UPDATE_PROGRESS, 40},
                        {WM_UPDATE_STATUS, UTEXT_STOPPED},
                        {WM_UPDATE_ENDED, UTEXT_STOPPED}});
});

// Left open as the program logged out of the module: Start greyed.
const bool kLinkDown = RegisterScreen("update-link-down", [] {
    Screen screen = UpdateState({});
    CUpdateDlg* dlg = static_cast<CUpdateDlg*>(screen.window.get());
    screen.whenShown = [dlg] {
        Context().kestrin.g_KestrinLinkUp = 0;
        dlg->UpdateStart();
        Context().kestrin.g_KestrinLinkUp = 1;
    };
    return screen;
});

} // namespace
} // namespace corvane::screens
