/*
 * Sends the session threads' reports to the main window and ends operations. Status and progress
 * messages are posted through the session block's window. An operation is announced only while it
 * is marked new. Finishing returns an online session to idle, restores the idle command enables
 * and, in FinishTransfer and FinishCommand, builds the closing frame. Those two build the frame
 * even when the session is offline and FinishOperation returned early.
 */
#include "link/operations/OperationFinish.h"

#include "link/wire/FrameBuilders.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace corvane {

namespace {
constexpr uint32_t kConnectedText = 19;
constexpr uint32_t kWriteInstallerText = 5054;
constexpr uint32_t kWriteMasterText = 5052;
} // namespace

void PostToMainWindow(CUploadData& data, uint32_t message, uint64_t wParam, int64_t lParam)
{
    PostMessageTo(data.m_pMainWnd.load(), message, wParam, lParam);
}

void SetPanelStatus(CUploadData& data, uint32_t stringId)
{
    PostToMainWindow(data, WM_SET_PANEL_STATUS, stringId, 0);
}

void SetPanelStatusText(CUploadData& data, const std::string& text)
{
    // The text goes on the heap and its pointer travels in lParam; as the header says, the block
    // goes with the message and is freed if the window is missing.
    PostToMainWindow(data, WM_SET_PANEL_STATUS_TEXT, 0,
                     static_cast<int64_t>(reinterpret_cast<intptr_t>(new std::string(text))));
}

void AnnounceOperation(CUploadData& data, uint8_t& progress, const std::string& text, bool upload)
{
    // Only while the operation is marked new; a later call leaves the step and the progress as
    // they are.
    if (!data.ConsumeNewOperation())
        return;
    data.m_operationRunning = 1;
    data.m_step = 1;
    PostToMainWindow(data, WM_PROGRESS, PROGRESS_STATUS,
                     static_cast<int64_t>(reinterpret_cast<intptr_t>(new std::string(text))));
    // lParam 1 starts an upload dialog and 0 starts a download dialog.
    PostToMainWindow(data, WM_PROGRESS, PROGRESS_START, upload ? 1 : 0);
    progress = 0;
}

void AnnounceOperationById(CUploadData& data, uint8_t& progress, uint32_t stringId)
{
    // Checked before the string is loaded, so a call after the announcement does no loading.
    if (!data.NewOperation())
        return;
    // Only the two write texts, 5054 and 5052, start an upload dialog.
    AnnounceOperation(data, progress, LoadResString(stringId),
                      stringId == kWriteInstallerText || stringId == kWriteMasterText);
}

void EnableOnlineIdleCommands(CommandEnables& enables)
{
    // The write commands get back the enable saved for them, not a fixed value.
    enables.Set(ID_WRITE_INSTALLER, enables.savedWriteInstaller.load());
    enables.Set(ID_WRITE_MASTER, enables.savedWriteMaster.load());
    // Connect and call commands are disabled (0); the read, abort, update and print commands are
    // enabled (1).
    enables.Set({ID_CONNECT, ID_CALLME, ID_WAIT_CALLBACK, ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN}, 0);
    enables.Set({ID_READ_INSTALLER, ID_READ_EVENTS, ID_READ_MASTER, ID_ABORT, ID_READ_KESTRIN, ID_WRITE_KESTRIN,
                 ID_FIRMWARE_UPDATE, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW},
                1);
}

void NotifyOperationFinished(ProgramContext& ctx, CUploadData& data)
{
    SetPanelStatus(data, kConnectedText);
    PostToMainWindow(data, WM_PROGRESS, PROGRESS_DONE, 0);
    EnableOnlineIdleCommands(ctx.commandEnables);
}

void FinishOperation(ProgramContext& ctx, CUploadData& data)
{
    // Offline: the session block, status and enables stay untouched.
    if (!ctx.g_Online.load())
        return;
    data.ReturnToIdle();
    NotifyOperationFinished(ctx, data);
}

void FinishTransfer(ProgramContext& ctx, CUploadData& data, CCommBuff& toSend)
{
    FinishOperation(ctx, data);
    make_packet(toSend, 5, 0xE6, 0x90, 0x1A, 0x00, 0x00);
}

void FinishCommand(ProgramContext& ctx, CUploadData& data, CCommBuff& toSend)
{
    FinishOperation(ctx, data);
    make_packet(toSend, 2, 0xE3, 0x01);
}

} // namespace corvane
