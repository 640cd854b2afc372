#include "pages/CPageKestrin.h"

#include "link/session/ProgramContext.h"
#include "pages/CUpdateDlg.h"

namespace corvane {

CPageKestrin::CPageKestrin(QWidget* parent)
    : CPropertyPage(IDD, parent)
{
}

CPageKestrin::~CPageKestrin()
{
    if (m_pCtx)
        m_pCtx->modulePage.Detach();
}

void CPageKestrin::SetContext(ProgramContext& ctx)
{
    m_pCtx = &ctx;
    ctx.modulePage.Attach(&m_target);
}

void CPageKestrin::StartConnect(int mode)
{
    if (m_pCtx)
        m_pCtx->kestrinThreads.StartConnect(mode);
}

void CPageKestrin::Disconnect()
{
    if (m_pCtx)
        m_pCtx->kestrinThreads.Disconnect();
}

void CPageKestrin::StartReadSettings()
{
    if (m_pCtx)
        m_pCtx->kestrinThreads.StartReadSettings();
}

void CPageKestrin::StartWriteSettings()
{
    // The page's settings block goes to the module once the page edits it.
}

void CPageKestrin::RunFirmwareUpdate()
{
    if (!m_pCtx)
        return;
    CUpdateDlg dialog(*m_pCtx, this);
    dialog.exec();
}

void CPageKestrin::customEvent(QEvent* event)
{
    if (event->type() != WindowMessageEvent::EventType()) {
        CPropertyPage::customEvent(event);
        return;
    }
    auto* m = static_cast<WindowMessageEvent*>(event);
    OnWindowMessage(m->message, m->wParam, m->ReleaseBlock());
}

void CPageKestrin::OnWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    TakePostedBlock(message, wParam, lParam);
}

} // namespace corvane
