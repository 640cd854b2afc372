// The transfer progress dialog while reading and while writing.
#include "ScreenRegistry.h"
#include "app/CProgressDlg.h"

namespace corvane::screens {
namespace {

// The dialog as an operation leaves it after its status, start and `steps` reports.
Screen ProgressState(const char* status, bool upload, std::vector<int> steps)
{
    auto dlg = std::make_unique<CProgressDlg>(nullptr);
    dlg->m_strStatus = QString::fromUtf8(status);
    dlg->Open();
    dlg->OnStart(upload);
    for (int position : steps)
        dlg->OnPosition(position);
    dlg->hide(); // the tool shows it
    return Screen{std::move(dlg), {}};
}

const bool kReading = RegisterScreen("progress-reading", [] {
    return ProgressState("Lendo programação do instalador", false, {10, 25, 40});
});

const bool kWriting = RegisterScreen("progress-writing", [] {
    return ProgressState("Gravando programação do usuário", true, {20, 50, 75});
});

} // namespace
} // namespace corvane::screens
