/*
 * Hooks the online commands into the session worker: one machine per code from OP_ARM to OP_PGM,
 * each running the command's step machine on every call and ending the operation once it finishes.
 */
#include "link/operations/OnlineCommandRunner.h"

#include "link/operations/OperationFinish.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"

namespace corvane {

OnlineSetResult SetOnlineOperation(ProgramContext& ctx, CUploadData& data, int code, int argument)
{
    return SetOnlineOperation(data, code, argument, ctx.g_PanelModel, ctx.g_Online.load() != 0);
}

void RunOnlineCommandCall(int code, OperationCall& call)
{
    OnlineCommandContext& commands = call.ctx.onlineCommands;
    if (call.firstCall)
        BeginOnlineCommand(commands, call.data);

    // The step goes through a local copy and is stored back after the machine ran.
    uint8_t step = call.data.m_step.load();
    const CommandResult result = RunOnlineCommand(commands, call.data, call.ctx.g_PanelModel, code, call.received,
                                                  call.toSend, step, call.progress);
    call.data.m_step = step;

    if (result.messageId != 0)
        PostToMainWindow(call.data, WM_SHOW_MESSAGE, result.messageId, result.messageParam);
    // None means the machine awaits another reply.
    if (result.finish == CommandFinish::None)
        return;
    FinishOperation(call.ctx, call.data);
    // A session that is no longer online still must not run the command again.
    if (call.data.Operation() == code)
        call.data.ReturnToIdle();
}

void RegisterOnlineCommands(PanelSessionWorker& worker)
{
    for (int code = OP_ARM; code <= OP_PGM; ++code)
        worker.SetOperationMachine(code, [code](OperationCall& call) { RunOnlineCommandCall(code, call); });
}

} // namespace corvane
