#pragma once
#include <cstdint>
#include <string>

#include "link/wire/CCommBuff.h"
#include "link/session/CUploadData.h"
#include "link/session/CommandEnables.h"

namespace corvane {

struct ProgramContext;

// What the session threads tell the main window, through the session
// block's window (a missing window drops the message and frees its block).
void PostToMainWindow(CUploadData& data, uint32_t message, uint64_t wParam, int64_t lParam);
// The panel status pane shows string `stringId` (16 and 21 yellow, 19 green, 84 red).
void SetPanelStatus(CUploadData& data, uint32_t stringId);
// The panel status pane shows `text` (its colour unchanged).
void SetPanelStatusText(CUploadData& data, const std::string& text);

// Once per operation (while it is marked new): the operation runs from step
// 1, the progress dialog shows `text` and starts (upload or download), and
// progress restarts at 0.
void AnnounceOperation(CUploadData& data, uint8_t& progress, const std::string& text, bool upload);
// The same with the text of a string; the two write texts are uploads.
void AnnounceOperationById(CUploadData& data, uint8_t& progress, uint32_t stringId);

// The command enables of an online, idle session.
void EnableOnlineIdleCommands(CommandEnables& enables);

// Only while online: the session returns to idle, status "Conectado", the
// progress dialog closes, and the online idle enables apply.
void FinishOperation(ProgramContext& ctx, CUploadData& data);
// The windows and enables of FinishOperation, after the session block has
// already returned to idle.
void NotifyOperationFinished(ProgramContext& ctx, CUploadData& data);
// FinishOperation, then the end-of-transfer frame [E6 90 1A 00 00].
void FinishTransfer(ProgramContext& ctx, CUploadData& data, CCommBuff& toSend);
// FinishOperation, then the end-of-command frame [E3 01].
void FinishCommand(ProgramContext& ctx, CUploadData& data, CCommBuff& toSend);

} // namespace corvane
