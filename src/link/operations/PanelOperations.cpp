#include "link/operations/PanelOperations.h"

#include "link/operations/EventDownload.h"
#include "link/operations/OnlineCommandRunner.h"
#include "link/session/PanelSessionWorker.h"
#include "link/session/ProgramContext.h"
#include "link/operations/TransferOperations.h"

namespace corvane {

void RegisterPanelOperations(PanelSessionWorker& worker)
{
    // Installer and master transfers (codes 3 to 6).
    InstallTransferMachines(worker);

    // Event-log download (code 7).
    worker.SetOperationMachine(OP_READ_EVENTS, [](OperationCall& c) { CmdReadEvents(c.ctx.eventDownload, c); });

    // Online commands (codes 8 to 15).
    RegisterOnlineCommands(worker);
}

} // namespace corvane
