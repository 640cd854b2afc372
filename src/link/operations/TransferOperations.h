#pragma once

#include "link/session/PanelSessionWorker.h"

namespace corvane {

// The session worker's machine for a transfer code (OP_READ_INSTALLER to
// OP_WRITE_MASTER): runs the transfer on the session's step and does what
// the call asks of the worker (enables, page refresh, FinishTransfer).
OperationMachine TransferOperation(int code);

// Sets the four transfer machines on the worker.
void InstallTransferMachines(PanelSessionWorker& worker);

// The worker dropped the running operation `code` (abort, end of session):
// a download that already changed the working image has the pages decoded
// again, so the pages never show less than the image holds.
void DropTransfer(ProgramContext& ctx, CUploadData& data, int code);

} // namespace corvane
