#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "link/session/EventDownloadOptions.h"
#include "link/session/EventListLines.h"
#include "link/session/MemoryImage.h"
#include "link/session/OperationCode.h"
#include "link/session/PanelFrameSender.h"
#include "link/wire/CCommBuff.h"
#include "link/wire/PanelFrame.h"
#include "model/AddressRecords.h"
#include "platform/AutoResetEvent.h"
#include "platform/BoundedRing.h"
#include "platform/MessageTarget.h"

namespace corvane {

constexpr int kUserNameCount = 256;

// "The operation did not run: the session with the panel ended." Shown when
// SetOperation refuses a code at the session's end, and posted by the
// worker for a code it had taken and could not run.
constexpr uint32_t kOperationNotRunText = 5916;
constexpr int kRamLocationCount = 56;

// The document's session block: programming data, and the state the panel
// session worker shares with the windows and the receive thread.
class CUploadData {
public:
    CUploadData();
    CUploadData(const CUploadData&) = delete;
    CUploadData& operator=(const CUploadData&) = delete;

    // ---- Operation state. Every change is made under m_operationLock. ----
    int Operation() const { return m_operation.load(); }
    int QueuedOperation() const { return m_queuedOperation.load(); }
    bool NewOperation() const { return m_newOperation.load() != 0; }

    // The document starts an operation. Only a session that is open takes
    // it: an idle session at once, a session still opening or logging in
    // queues it (one code at a time), a running operation keeps going and the
    // code is refused. An online command (OP_ARM to OP_PGM) is taken only by
    // a session that is logged in and idle; it is never queued. No session,
    // or one that is ending, refuses every code: the caller says so
    // (kOperationNotRunText) or starts a session with the code as its first
    // operation (PanelSessionWorker::Start). The argument of an online
    // command is stored with its code, only when the code is taken. Returns
    // whether it was.
    bool SetOperation(int code, int argument = 0);
    // The argument stored with the current online command.
    int CommandArg() const { return m_commandArg.load(); }
    // The document starts an event-log download: as SetOperation, and only
    // when the code is taken or queued its options are stored with it, so a
    // running download never sees them change. The raw-bytes option goes
    // to m_rawTrafficOn.
    bool SetReadEvents(const EventDownloadOptions& options);
    // The options stored with the last event-log download taken or queued.
    EventDownloadOptions ReadEventsOptions();

    // A session starts: it takes operations again, nothing of an earlier
    // session is left, and `first` (0, or a code 3 to 7, with `events` for a
    // download) waits for the login. False, and nothing changes, for a code
    // that cannot wait for a login.
    bool BeginSession(int first = OP_NONE, const EventDownloadOptions& events = {});
    // The session ends: from now on every code is refused. A code taken or
    // queued and not yet started is kept as not run (TakeNotRunOperation),
    // never left for the next session.
    void CloseOperations();
    // The code that was accepted but did not run; 0 when none. Clears it.
    int TakeNotRunOperation();
    bool OperationsOpen() const { return m_operationsOpen.load(); }
    int GetQueuedOperation();
    // Sets the current code (idle after an operation, none when ending, ...).
    void ChangeOperation(int code);
    // The session logs in; a code given before waits in the queue.
    void EnterLogin();
    // After the login: a queued code becomes the current, new operation.
    // Returns it (0 when none was queued; then nothing changes).
    int TakeUpQueuedOperation();
    // True once per operation code set: clears the "new" mark.
    bool ConsumeNewOperation();
    // An operation has ended: nothing runs, step 1, the session is idle.
    void ReturnToIdle();
    // The login has completed. In one step under the lock, so that no code
    // given meanwhile is lost: the session returns to idle, or takes up the
    // queued code as its new operation. When the panel is of another model
    // than the document (modelChanged) a queued write is not taken up but
    // dropped (its code goes to *droppedWrite), and any other queued code
    // stays queued until the window has reset the document to that model
    // (AcknowledgeModel), so the defaults never overwrite what it reads.
    // Returns the code taken up, 0 when none.
    int FinishLogin(bool modelChanged = false, int* droppedWrite = nullptr);
    // The window has shown the panel's model (and reset the document when
    // it differed): a code held by FinishLogin becomes the new operation if
    // the session is idle; it is dropped if another one was started meanwhile.
    // Returns the code taken up, 0 when none. The answer holds for the rest
    // of the session: a code queued at a login that ends later is not held.
    int AcknowledgeModel();
    // The window keeps the document's model and ends the session: a held
    // code is dropped, and so is one a later end of the login would hold.
    void RefuseModel();
    // A transfer (programming read or write, event download) has been given
    // and has not ended: queued, held for the model, or running.
    bool TransferWaits();

    std::mutex m_operationLock;

    // ---- Session flags, written by one thread and polled by others. ----
    std::atomic<uint8_t> m_operationRunning{0};
    std::atomic<uint8_t> m_step{0};
    std::atomic<uint8_t> m_receiverRunning{0};
    std::atomic<uint8_t> m_workerRunning{0};
    std::atomic<uint8_t> m_partitionBFrame{0};
    std::atomic<uint8_t> m_partitioned{0};
    std::atomic<int> m_trafficOn{0};
    std::atomic<int> m_rawTrafficOn{0};

    // Where the session threads post; set when an operation is prepared.
    std::atomic<MessageTarget*> m_pMainWnd{nullptr};
    // Where SendFrame sends; set at each session start.
    std::atomic<PanelFrameSender*> m_pFrameSender{nullptr};

    // ---- Frames between the receive thread and the worker (m_queueLock). ----
    // Appends a panel payload to the accumulator, whole or (when it does not
    // fit) not at all, then queues every complete frame found, one record per
    // frame, and signals m_hFrameQueued. Returns the number of frames queued,
    // or -1 when the payload was dropped.
    int ReceivePanelPayload(const uint8_t* payload, size_t n, FrameCounts counts);
    // Takes the oldest queued frame; false when none is queued.
    bool TakeFrame(CCommBuff& frame);
    size_t QueuedFrameCount();
    // Session start: forget queued frames and partial bytes.
    void ResetFrameBuffers();

    std::mutex m_queueLock;
    // Bounded: a worker that stops taking frames loses the oldest first.
    static constexpr size_t kMaxQueuedFrames = 64;
    BoundedRing<CCommBuff, kMaxQueuedFrames> m_frameQueue;
    CCommBuff m_rxAccumulator;
    AutoResetEvent m_hFrameQueued;

    // ---- Sending (worker thread). ----
    // Sends the frame with its checksum appended, then removes the checksum
    // again so the same buffer can be repeated unchanged. Nothing for an
    // empty frame; false when it was not sent.
    bool SendFrameWithChecksum(CCommBuff& frame);
    bool SendFrame(const CCommBuff& frame);

    // ---- Traffic texts and histories (m_trafficLock; after m_queueLock). ----
    void LogReceivedTraffic(const uint8_t* bytes, size_t n);
    void LogSentTraffic(const uint8_t* bytes, size_t n);

    std::mutex m_trafficLock;
    CCommBuff m_rxHistory;
    CCommBuff m_txHistory;
    std::string m_rxText;
    std::string m_txText;

    // ---- Programming data. ----
    // One lock for the images, the user names, the address map and the notes,
    // and for the panel model while the document or the login replaces it:
    // the worker's transfer steps take it against the document's open, new,
    // save and its two page bindings. Taken before the model's own lock and
    // before m_eventListLock; never together with m_operationLock.
    mutable std::mutex m_imageLock;
    EepromMap m_eepromMap;
    std::array<uint8_t, kRamLocationCount> m_ramLocations;
    std::array<std::string, kUserNameCount> m_userNames;
    MemoryImage m_image;      // working image bound to the pages
    MemoryImage m_readImage;  // as last read from the panel
    MemoryImage m_writeImage; // staging for writes
    // Set when a download changed the working image; the document takes it
    // (exchange(0)) into its modified flag.
    std::atomic<uint8_t> m_imageModified{0};
    // Panel time from the last 0x1F status frame: year, month, minute of
    // the month (high, low). Written by the worker, read by the windows.
    void SetPanelClock(const std::array<uint8_t, 4>& clock);
    std::array<uint8_t, 4> PanelClock() const;
    std::string m_spareText;
    std::string m_notes;

    // Event lists; guarded by m_eventListLock (the worker fills them, the pages show them).
    std::mutex m_eventListLock;
    std::vector<std::string> m_eventListNames;
    std::vector<CStringArray2> m_eventLists;
    int m_eventListCount = 1;
    // Where the next downloaded line goes in list 0; back to 0 whenever the
    // lists are replaced (see link/EventLists.h).
    size_t m_eventInsertPos = 0;

    // Replaces the event lists with one empty list named "Lista atual".
    void ResetEventLists();

private:
    bool SetOperationLocked(int code, int argument);

    mutable std::mutex m_panelClockLock;
    std::array<uint8_t, 4> m_panelClock{};

    std::atomic<int> m_operation{OP_NONE};
    std::atomic<int> m_queuedOperation{OP_NONE};
    // The queued code waits for AcknowledgeModel.
    bool m_heldForModel = false;
    // The window's answer to the panel's model in this session (under m_operationLock).
    enum class ModelAnswer { None, Taken, Refused };
    ModelAnswer m_modelAnswer = ModelAnswer::None;
    std::atomic<uint8_t> m_newOperation{0};
    std::atomic<int> m_commandArg{0};
    std::atomic<bool> m_operationsOpen{false};
    int m_notRunOperation = OP_NONE;     // under m_operationLock
    EventDownloadOptions m_eventOptions; // under m_operationLock
};

} // namespace corvane
