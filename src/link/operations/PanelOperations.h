#pragma once

namespace corvane {

class PanelSessionWorker;

// Gives the worker the state machine of every operation code the program
// runs (transfers, event-log download, online commands).
void RegisterPanelOperations(PanelSessionWorker& worker);

} // namespace corvane
