#include "link/operations/TransferOperations.h"

#include <mutex>

#include "link/session/CommandEnables.h"
#include "link/operations/OperationFinish.h"
#include "link/session/ProgramContext.h"
#include "link/operations/ProgrammingTransfers.h"
#include "platform/Messages.h"

namespace corvane {

OperationMachine TransferOperation(int code)
{
    return [code](OperationCall& c) {
        uint8_t step = c.data.m_step.load();
        TransferResult r;
        {
            // One step at a time against the document: a save sees the
            // image before or after a merge, the staging copies a whole
            // image, and the map fitted to the user count is never half
            // rebuilt by an open.
            std::lock_guard<std::mutex> lock(c.data.m_imageLock);
            r = RunTransfer(c.ctx.transfers, c.data, c.model, code, c.received, c.toSend, step, c.progress);
        }
        c.data.m_step = step;

        CommandEnables& en = c.ctx.commandEnables;
        const bool installer = code == OP_READ_INSTALLER || code == OP_WRITE_INSTALLER;
        if (r.clearReadEnable)
            en.Set(installer ? ID_READ_INSTALLER : ID_READ_MASTER, 0);
        if (r.setSavedWriteEnable)
            (installer ? en.savedWriteInstaller : en.savedWriteMaster) = 1;
        if (r.refreshPages)
            PostToMainWindow(c.data, WM_REFRESH_PAGES, 0, 0);
        if (r.finish)
            FinishTransfer(c.ctx, c.data, c.toSend);
    };
}

void InstallTransferMachines(PanelSessionWorker& worker)
{
    for (int code : {OP_READ_INSTALLER, OP_WRITE_INSTALLER, OP_READ_MASTER, OP_WRITE_MASTER})
        worker.SetOperationMachine(code, TransferOperation(code));
}

void DropTransfer(ProgramContext& ctx, CUploadData& data, int code)
{
    if (AbandonTransfer(ctx.transfers, code))
        PostToMainWindow(data, WM_REFRESH_PAGES, 0, 0);
}

} // namespace corvane
