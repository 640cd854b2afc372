#pragma once
#include <cstdint>
#include <ctime>
#include <functional>

#include "link/session/CUploadData.h"
#include "link/operations/EventLists.h"
#include "link/operations/EventText.h"
#include "model/PanelModel.h"

namespace corvane {

struct OperationCall;

// The PC's local date and time that dates a new event list; false when it
// cannot be had (the list texts then fall back).
using LocalTimeSource = std::function<bool(std::tm&)>;

// The panel reports at most this many events in one download.
constexpr uint16_t kMaxDownloadedEvents = 800;

// Steps of the event-log download, named after the request they send: [D3 step].
enum EventDownloadStep : uint8_t {
    EVENTS_STEP_UNREAD_COUNT = 1, // number of unread events
    EVENTS_STEP_CLOCK = 2,        // panel clock
    EVENTS_STEP_ALL_COUNT = 5,    // number of all events, also those read
    EVENTS_STEP_EVENT = 8,        // next event (the two sub-codes alternate)
    EVENTS_STEP_NEXT_EVENT = 12,
    EVENTS_STEP_MARK_READ = 16,   // mark the log as read
};

// What the event-log download keeps between its calls; the program keeps
// one for its whole run (ProgramContext::eventDownload).
struct EventDownloadState {
    LocalTimeSource localTime = LocalTimeNow;
    // Taken from the session block at the download's first call.
    EventDownloadOptions options;
    uint16_t count = 0; // events announced by the panel, at most kMaxDownloadedEvents
    uint16_t index = 0; // the next event, counted from the newest
    EventClock clock;   // rebuilt from the panel clock, stepped back event by event
    int shownPercent = -1; // the progress the status pane shows; -1: another text
};

// What the event texts need from the panel model.
EventTextModel EventTextModelOf(const PanelModelData& model);

// The download's state machine (OP_READ_EVENTS), called once per received
// frame. It shows its progress in the panel status pane, fills list 0 of
// the session block's event lists (telling the main window of each change)
// and, once finished, leaves its own closing frame [E6 10 r 00 00].
void CmdReadEvents(EventDownloadState& state, OperationCall& call);

} // namespace corvane
