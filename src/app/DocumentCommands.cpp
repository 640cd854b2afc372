// The document's commands as the windows give them: connecting in the three
// modes, Stop, the panel operations, the module commands and the connection
// options. Each runs on the UI thread.
#include <mutex>

#include <QDialog>

#include "widgets/AppMessageBox.h"
#include "app/CMainFrame.h"
#include "app/CLogView.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "app/ConnectionDialogs.h"
#include "widgets/CListCtrlEx.h"
#include "widgets/DialogHelpers.h"
#include "document/CUploadDoc.h"
#include "link/module/ConnectMode.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageInst.h"
#include "pages/CPageKestrin.h"

namespace corvane {

namespace {

constexpr uint32_t IDS_HEX_DIGITS = 5154;
constexpr int kIdDigits = 4;

CPageKestrin* PageKestrin()
{
    if (CSheetMain* sheet = GetMainSheet())
        return sheet->m_pageKestrin;
    CUploadApp* app = GetApp();
    return app ? app->g_PageKestrin.data() : nullptr;
}

bool ModulePageActive()
{
    const CSheetMain* sheet = GetMainSheet();
    return sheet && sheet->GetActiveIndex() == PAGE_KESTRIN;
}

// Exactly four hexadecimal digits.
bool ParseId(const std::string& text, uint16_t& id)
{
    if (text.size() != kIdDigits)
        return false;
    bool ok = false;
    const uint32_t value = QString::fromStdString(text).toUInt(&ok, 16);
    if (!ok)
        return false;
    id = static_cast<uint16_t>(value);
    return true;
}

void ShowIdError(CSheetMain* sheet, int controlId)
{
    const QString text = QString::asprintf(LoadResQString(IDS_HEX_DIGITS).toUtf8().constData(), kIdDigits);
    QWidget* control = GetDlgItem(sheet->m_pageInst, controlId);
    CMainFrame* frame = GetMainFrame();
    if (control && frame)
        frame->GoToControl(control, text);
    else
        AppMessageBox(frame, text);
}

// With the installer page on screen its Panel ID and PC ID are the ones
// connected with. False, with a balloon at the edit, when one is not four
// hexadecimal digits (or the page refused its values).
bool TakeIdsFromInstallerPage(ConnectionGlobals& globals)
{
    CSheetMain* sheet = GetMainSheet();
    if (!sheet || sheet->GetActiveIndex() != PAGE_INSTALLER)
        return true;
    if (!sheet->m_pageInst->UpdateData(true))
        return false;
    uint16_t panelId = 0;
    uint16_t pcId = 0;
    if (!ParseId(sheet->m_values.inst.m_strPanelId, panelId)) {
        ShowIdError(sheet, kIdcPanelId);
        return false;
    }
    if (!ParseId(sheet->m_values.inst.m_strPcId, pcId)) {
        ShowIdError(sheet, kIdcPcId);
        return false;
    }
    globals.g_PanelId = panelId;
    globals.g_PcId = pcId;
    return true;
}

// The installer page's two edits show the IDs the connection uses.
void ShowIds(uint16_t panelId, uint16_t pcId)
{
    CSheetMain* sheet = GetMainSheet();
    if (!sheet)
        return;
    InstallerValues& inst = sheet->m_values.inst;
    inst.m_strPanelId = QString::asprintf("%04X", panelId).toStdString();
    inst.m_strPcId = QString::asprintf("%04X", pcId).toStdString();
    if (QWidget* edit = GetDlgItem(sheet->m_pageInst, kIdcPanelId))
        SetWindowText(edit, QString::fromStdString(inst.m_strPanelId));
    if (QWidget* edit = GetDlgItem(sheet->m_pageInst, kIdcPcId))
        SetWindowText(edit, QString::fromStdString(inst.m_strPcId));
}

// The connection dialog, unless the module link is up and the default IDs
// are used. False when it did not end with Connect.
template <class Dialog>
bool RunConnectionDialog(ProgramContext& ctx)
{
    if (ctx.kestrin.g_KestrinLinkUp.load() && ctx.connection.g_UseDefaultIds)
        return true;
    Dialog dialog(ctx.connection, GetMainFrame());
    return dialog.exec() == QDialog::Accepted;
}

// One link at a time: the window greys the connect commands while link work
// runs, and a click that comes all the same (one given before the window
// greyed it, or work begun while a dialog was up) is refused with the
// message and changes nothing.
bool RefusedForLinkWork(ProgramContext& ctx)
{
    if (!ctx.LinkWorkRuns())
        return false;
    ctx.mainFrame.Post(WM_SHOW_MESSAGE, kOperationNotRunText, 0);
    return true;
}

// Connect and CallMe: link work before and after the dialog, the installer
// page's IDs, the dialog, and the IDs shown.
template <class Dialog>
bool ReadyToConnect(ProgramContext& ctx)
{
    if (RefusedForLinkWork(ctx))
        return false;
    ConnectionGlobals& globals = ctx.connection;
    if (!TakeIdsFromInstallerPage(globals) || !RunConnectionDialog<Dialog>(ctx) || RefusedForLinkWork(ctx))
        return false;
    ShowIds(globals.g_PanelId, globals.g_PcId);
    return true;
}

} // namespace

bool CUploadDoc::StorePagesForOperation()
{
    // An open cell editor's text belongs to what is stored.
    CommitPendingEdit();
    m_data.m_pMainWnd = &m_ctx.mainFrame;
    CMainFrame* frame = GetMainFrame();
    return PagesToImage(frame ? frame->GetFormView() : nullptr, this);
}

bool CUploadDoc::PrepareOperation()
{
    if (!StorePagesForOperation())
        return false;
    DisableCommands();
    return true;
}

void CUploadDoc::StartOperation(int op)
{
    if (!StorePagesForOperation())
        return;
    {
        std::lock_guard<std::mutex> handOver(m_ctx.sessionWorker.HandOverLock());
        // A session that is ending takes nothing: the click is refused and
        // every command stays as the session's end leaves it.
        if (m_data.m_workerRunning.load() && !m_data.OperationsOpen()) {
            if (op != OP_NONE)
                PostMessageTo(m_data.m_pMainWnd.load(), WM_SHOW_MESSAGE, kOperationNotRunText, 0);
            return;
        }
        DisableCommands();
        StartPreparedOperation(op);
    }
    // The pages take no edit from now on, until the transfer has ended.
    if (CMainFrame* frame = GetMainFrame())
        frame->LockPagesWhileTransferWaits();
}

void CUploadDoc::OnConnect()
{
    if (!ReadyToConnect<CallMeDlg>(m_ctx))
        return;
    m_ctx.kestrin.g_ConnectMode = CONNECT_DIRECT;
    StartOperation(OP_NONE);
}

void CUploadDoc::OnCallMe()
{
    if (!ReadyToConnect<CallbackDlg>(m_ctx))
        return;
    // One DisableCommands (in the prepare): a second would save the write
    // enables it had just cleared.
    if (!PrepareOperation())
        return;
    if (!m_data.m_workerRunning.load()) {
        m_ctx.kestrin.g_ConnectMode = CONNECT_CALLME;
        m_ctx.sessionWorker.Start(m_data);
    }
}

void CUploadDoc::OnWaitCallback()
{
    if (RefusedForLinkWork(m_ctx))
        return;
    CommandEnables& enables = m_ctx.commandEnables;
    if (ModulePageActive())
        return StartModuleOpening(CONNECT_WAIT_CALLBACK);
    // The enables change only for a wait that starts.
    if (!PrepareOperation())
        return;
    enables.Set(ID_ABORT, 1);
    enables.Set(ID_WAIT_CALLBACK, 0);
    if (!m_data.m_workerRunning.load()) {
        m_ctx.kestrin.g_ConnectMode = CONNECT_WAIT_CALLBACK;
        m_ctx.sessionWorker.Start(m_data);
    }
}

void CUploadDoc::OnAbort()
{
    // Every Stop ends in a logout; one under way already ends the link.
    if (m_ctx.kestrinThreads.RefusedWhileLoggingOut())
        return;
    m_ctx.commandEnables.Set(ID_ABORT, 0);
    if (ModulePageActive() || !m_ctx.g_Online.load()) {
        if (CPageKestrin* page = PageKestrin())
            page->Disconnect();
        return;
    }
    // The worker ends the online session at its next status frame; the module link stays.
    m_ctx.g_StopRequested = 1;
}

void CUploadDoc::OnReadInstaller()
{
    StartOperation(OP_READ_INSTALLER);
}

void CUploadDoc::OnWriteInstaller()
{
    StartOperation(OP_WRITE_INSTALLER);
}

void CUploadDoc::OnReadMaster()
{
    StartOperation(OP_READ_MASTER);
}

void CUploadDoc::OnWriteMaster()
{
    StartOperation(OP_WRITE_MASTER);
}

void CUploadDoc::OnReadEvents()
{
    StartOperation(OP_READ_EVENTS);
}

// The module page's opening, Stop usable while it runs (it cancels it).
void CUploadDoc::StartModuleOpening(int mode)
{
    if (RefusedForLinkWork(m_ctx))
        return;
    DisableCommands();
    m_ctx.commandEnables.Set(ID_ABORT, 1);
    if (CPageKestrin* page = PageKestrin())
        page->StartConnect(mode);
}

void CUploadDoc::OnConnectKestrin()
{
    if (RefusedForLinkWork(m_ctx))
        return;
    CallMeDlg dialog(m_ctx.connection, GetMainFrame());
    if (dialog.exec() != QDialog::Accepted)
        return;
    StartModuleOpening(CONNECT_DIRECT);
}

void CUploadDoc::OnCallMeKestrin()
{
    if (RefusedForLinkWork(m_ctx))
        return;
    if (!m_ctx.kestrin.g_KestrinLinkUp.load()) {
        CallbackDlg dialog(m_ctx.connection, GetMainFrame());
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    StartModuleOpening(m_ctx.kestrin.g_KestrinLinkUp.load() ? CONNECT_DIRECT : CONNECT_CALLME);
}

void CUploadDoc::OnReadKestrin()
{
    if (CPageKestrin* page = PageKestrin())
        page->StartReadSettings();
}

void CUploadDoc::OnWriteKestrin()
{
    if (CPageKestrin* page = PageKestrin())
        page->StartWriteSettings();
}

void CUploadDoc::OnFirmwareUpdate()
{
    if (CPageKestrin* page = PageKestrin())
        page->RunFirmwareUpdate();
}

void CUploadDoc::OnConnectionOptions()
{
    CModemDlg dialog(m_ctx.connection, GetMainFrame());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Every value at once, the account, module password and update server
    // too; a running link keeps the copy it started with.
    dialog.ApplyTo(m_ctx.connection);
    ShowIds(dialog.Values().g_PanelId, dialog.Values().g_PcId);
    if (CMainFrame* frame = GetMainFrame())
        frame->ApplyOwnPort();
}

} // namespace corvane
