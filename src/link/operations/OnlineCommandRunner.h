#pragma once
#include "link/operations/OnlineCommands.h"

namespace corvane {

struct ProgramContext;
class PanelSessionWorker;
struct OperationCall;

// The program's way to give an online command: refused unless a panel
// session is online (g_Online) and idle; the argument is checked against
// the connected panel (g_PanelModel) and travels with its code.
OnlineSetResult SetOnlineOperation(ProgramContext& ctx, CUploadData& data, int code, int argument);

// One worker call of the online command `code` (OP_ARM to OP_PGM): on its
// first call the command takes the argument stored with its code; then its
// state machine runs on the received frame, a refusal is shown, and a
// finished command returns the session to idle (its closing frame is
// already in toSend).
void RunOnlineCommandCall(int code, OperationCall& call);

// Gives the worker the machines of the online commands.
void RegisterOnlineCommands(PanelSessionWorker& worker);

} // namespace corvane
