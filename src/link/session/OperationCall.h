#pragma once
#include <cstdint>
#include <functional>

#include "link/session/CUploadData.h"
#include "link/wire/CCommBuff.h"
#include "model/PanelModel.h"

namespace corvane {

struct ProgramContext;

// One call of an operation's state machine, for one received frame. It
// leaves its next frame in toSend (left unchanged, the same frame goes
// again) and may move progress (0 to 100); it finishes with FinishTransfer
// or FinishCommand.
struct OperationCall {
    ProgramContext& ctx;
    CUploadData& data;
    const PanelModelData& model; // the panel model as the call began
    const CCommBuff& received;
    CCommBuff& toSend;
    uint8_t& progress;
    int commandArg; // the argument stored with the operation code
    bool firstCall; // the operation's first call (it was announced just now)
};
using OperationMachine = std::function<void(OperationCall&)>;

} // namespace corvane
