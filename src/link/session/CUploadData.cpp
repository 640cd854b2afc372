/*
 * Keeps the session state that the worker and the windows share, each part behind its own mutex:
 * which operation runs or waits, the queue of received panel frames, frame sending and the traffic
 * log. A code asked for by SetOperation or BeginSession either starts from idle or waits in
 * m_queuedOperation until FinishLogin, TakeUpQueuedOperation or AcknowledgeModel promotes it,
 * setting m_newOperation for the worker to consume. Received bytes collect in m_rxAccumulator, are
 * cut into whole frames by ExtractPanelFrame, queued and signalled through m_hFrameQueued, then
 * taken one at a time by TakeFrame.
 */
#include "link/session/CUploadData.h"

#include <cstdio>
#include <utility>

#include "platform/StringTable.h"

namespace corvane {

namespace {

// The text keeps the last 84 characters, which is 28 bytes at three characters each, while the
// history keeps the last 84 bytes themselves.
constexpr size_t kTrafficTextChars = 84;
constexpr uint16_t kTrafficHistoryBytes = 84;

void AppendTraffic(std::string& text, CCommBuff& history, const uint8_t* bytes, size_t n)
{
    // Room for a space, two hex digits and the terminating zero.
    char item[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(item, sizeof item, " %02X", bytes[i]);
        text += item;
        // Until the history is full bytes are appended; after that each new byte shifts the oldest
        // out.
        if (history.length < kTrafficHistoryBytes)
            history.PushByte(bytes[i]);
        else
            history.ShiftInByte(bytes[i]);
    }
    // Trimming from the front keeps the newest traffic: a 90-character text loses its first 6
    // characters.
    if (text.size() > kTrafficTextChars)
        text.erase(0, text.size() - kTrafficTextChars);
}

bool IsOperationCode(int code) { return code >= OP_READ_INSTALLER && code <= OP_PGM; }
// Arming, the clock, the chime, bypass and PGM act on the panel as it is now:
// they run only in an online session, never queued for a later login.
bool IsOnlineCommand(int code) { return code >= OP_ARM && code <= OP_PGM; }
// TransferWaits tests both the running and the queued code against this range.
bool IsTransferCode(int code) { return code >= OP_READ_INSTALLER && code <= OP_READ_EVENTS; }

} // namespace

CUploadData::CUploadData()
{
    // Every image and RAM location starts with every byte 0xFF.
    m_ramLocations.fill(0xFF);
    m_image.fill(0xFF);
    m_readImage.fill(0xFF);
    m_writeImage.fill(0xFF);
    ResetEventLists();
}

void CUploadData::ResetEventLists()
{
    std::lock_guard<std::mutex> lock(m_eventListLock);
    // Leaves exactly one empty list, named from the string table, with insertion at its start.
    m_eventListNames.assign(1, LoadResString(5241));
    m_eventLists.assign(1, CStringArray2{});
    m_eventListCount = 1;
    m_eventInsertPos = 0;
}

// ---- Operation state ----

bool CUploadData::SetOperation(int code, int argument)
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    return SetOperationLocked(code, argument);
}

bool CUploadData::SetReadEvents(const EventDownloadOptions& options)
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    // The options are stored only when the operation is accepted, so a refused request keeps the
    // previous ones.
    if (!SetOperationLocked(OP_READ_EVENTS, 0))
        return false;
    m_eventOptions = options;
    m_rawTrafficOn = options.rawTraffic ? 1 : 0;
    return true;
}

EventDownloadOptions CUploadData::ReadEventsOptions()
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    return m_eventOptions;
}

// Needs m_operationLock held. Closed operations and non-operation codes are refused; online
// commands start only from idle; from idle any code starts at once; while opening or logging in
// one code may wait, and a second one is refused.
bool CUploadData::SetOperationLocked(int code, int argument)
{
    if (!m_operationsOpen.load() || !IsOperationCode(code))
        return false;
    const int current = m_operation.load();
    if (IsOnlineCommand(code) && current != OP_IDLE)
        return false;
    if (current == OP_IDLE) {
        m_commandArg = argument;
        m_operation = code;
        m_newOperation = 1;
        return true;
    }
    // Opening the link or logging in: the code waits for the login.
    if ((current == OP_NONE || current == OP_LOGIN) && m_queuedOperation.load() == OP_NONE) {
        m_commandArg = argument;
        m_queuedOperation = code;
        return true;
    }
    return false;
}

int CUploadData::GetQueuedOperation()
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    return m_queuedOperation.load();
}

void CUploadData::ChangeOperation(int code)
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    m_operation = code;
}

bool CUploadData::BeginSession(int first, const EventDownloadOptions& events)
{
    // Checked before locking: the first operation must be none or a code that may wait for the
    // login.
    if (first != OP_NONE && (!IsOperationCode(first) || IsOnlineCommand(first)))
        return false;
    std::lock_guard<std::mutex> lock(m_operationLock);
    m_operation = OP_NONE;
    m_queuedOperation = OP_NONE;
    m_heldForModel = false;
    m_modelAnswer = ModelAnswer::None;
    m_newOperation = 0;
    m_notRunOperation = OP_NONE;
    m_commandArg = 0;
    m_operationsOpen = true;
    if (first != OP_NONE) {
        m_queuedOperation = first;
        if (first == OP_READ_EVENTS) {
            m_eventOptions = events;
            m_rawTrafficOn = events.rawTraffic ? 1 : 0;
        }
    }
    return true;
}

void CUploadData::CloseOperations()
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    m_operationsOpen = false;
    const int current = m_operation.load();
    // Records the requested code that never ran: one chosen but not yet consumed by the worker,
    // otherwise the queued one; TakeNotRunOperation hands it out once.
    if (m_newOperation.load() && IsOperationCode(current))
        m_notRunOperation = current;
    else if (m_queuedOperation.load() != OP_NONE)
        m_notRunOperation = m_queuedOperation.load();
    m_operation = OP_NONE;
    m_queuedOperation = OP_NONE;
    m_newOperation = 0;
}

int CUploadData::TakeNotRunOperation()
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    return std::exchange(m_notRunOperation, OP_NONE);
}

void CUploadData::EnterLogin()
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    m_operation = OP_LOGIN;
}

int CUploadData::TakeUpQueuedOperation()
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    const int queued = m_queuedOperation.load();
    if (queued != OP_NONE) {
        m_operation = queued;
        m_newOperation = 1;
        // Clears the running flag so the promoted code starts from its first call.
        m_operationRunning = 0;
    }
    return queued;
}

bool CUploadData::ConsumeNewOperation()
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    return m_newOperation.exchange(0) != 0;
}

void CUploadData::ReturnToIdle()
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    m_operationRunning = 0;
    m_step = 1;
    m_operation = OP_IDLE;
}

int CUploadData::FinishLogin(bool modelChanged, int* droppedWrite)
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    m_operationRunning = 0;
    m_step = 1;
    int queued = m_queuedOperation.exchange(OP_NONE);
    if (droppedWrite)
        *droppedWrite = OP_NONE;
    // A write queued before a model change is dropped and reported: queued OP_WRITE_MASTER with
    // modelChanged gives droppedWrite OP_WRITE_MASTER, idle, and OP_NONE returned.
    if (modelChanged && (queued == OP_WRITE_INSTALLER || queued == OP_WRITE_MASTER)) {
        if (droppedWrite)
            *droppedWrite = queued;
        queued = OP_NONE;
    }
    if (modelChanged && m_modelAnswer == ModelAnswer::Refused)
        queued = OP_NONE;
    // A read queued across a model change with no answer yet stays queued but held, and the
    // session goes idle until AcknowledgeModel or RefuseModel.
    m_heldForModel = modelChanged && queued != OP_NONE && m_modelAnswer == ModelAnswer::None;
    if (queued != OP_NONE && !m_heldForModel) {
        m_operation = queued;
        m_newOperation = 1;
        return queued;
    }
    m_queuedOperation = queued;
    m_operation = OP_IDLE;
    return OP_NONE;
}

int CUploadData::AcknowledgeModel()
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    // The first answer is kept: Taken never overwrites an earlier Refused.
    if (m_modelAnswer == ModelAnswer::None)
        m_modelAnswer = ModelAnswer::Taken;
    if (!m_heldForModel)
        return OP_NONE;
    m_heldForModel = false;
    const int held = m_queuedOperation.exchange(OP_NONE);
    // The held code leaves the queue in every case, but starts only when the session is still idle
    // and operations are open.
    if (held == OP_NONE || m_operation.load() != OP_IDLE || !m_operationsOpen.load())
        return OP_NONE;
    m_operation = held;
    m_newOperation = 1;
    return held;
}

void CUploadData::RefuseModel()
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    m_modelAnswer = ModelAnswer::Refused;
    // Only a held code is dropped; a queued code that was not held stays.
    if (std::exchange(m_heldForModel, false))
        m_queuedOperation = OP_NONE;
}

bool CUploadData::TransferWaits()
{
    std::lock_guard<std::mutex> lock(m_operationLock);
    return IsTransferCode(m_operation.load()) || IsTransferCode(m_queuedOperation.load());
}

void CUploadData::SetPanelClock(const std::array<uint8_t, 4>& clock)
{
    std::lock_guard<std::mutex> lock(m_panelClockLock);
    m_panelClock = clock;
}

std::array<uint8_t, 4> CUploadData::PanelClock() const
{
    std::lock_guard<std::mutex> lock(m_panelClockLock);
    return m_panelClock;
}

// ---- Frame queue ----

int CUploadData::ReceivePanelPayload(const uint8_t* payload, size_t n, FrameCounts counts)
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // A payload that does not fit is refused whole with -1, so the accumulator never holds
        // part of one.
        if (n > m_rxAccumulator.FreeRoom())
            return -1;
        m_rxAccumulator.AppendBytes(payload, n);
    }
    // Logging runs between the two locked sections, under the traffic lock instead.
    if (m_trafficOn.load())
        LogReceivedTraffic(payload, n);

    int queued = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // ExtractPanelFrame gives the length of the next whole frame or 0; each frame is copied
        // into a cleared slot and dropped from the front, and a partial frame waits for the next
        // payload.
        while (size_t len = ExtractPanelFrame(m_rxAccumulator, counts)) {
            CCommBuff& frame = m_frameQueue.PushSlot();
            frame = CCommBuff{};
            frame.AppendBytes(m_rxAccumulator.bytes, len);
            m_rxAccumulator.DropFront(len);
            ++queued;
        }
    }
    // The event is set only when at least one frame was queued.
    if (queued > 0)
        m_hFrameQueued.Set();
    return queued;
}

bool CUploadData::TakeFrame(CCommBuff& frame)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_frameQueue.Empty())
        return false;
    frame = m_frameQueue.Front();
    m_frameQueue.PopFront();
    return true;
}

size_t CUploadData::QueuedFrameCount()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_frameQueue.Size();
}

void CUploadData::ResetFrameBuffers()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_frameQueue.Clear();
    m_rxAccumulator.Clear();
    m_hFrameQueued.Reset();
}

// ---- Sending ----

bool CUploadData::SendFrameWithChecksum(CCommBuff& frame)
{
    // One byte must stay free after the frame for the checksum, so length must be below kCapacity.
    if (frame.Empty() || frame.length >= CCommBuff::kCapacity)
        return false;
    const uint16_t length = frame.length;
    frame.bytes[length] = FrameChecksum(frame.bytes, length);
    // The checksum is sent as an extra byte and the length is restored afterwards, so the caller's
    // frame keeps its length.
    frame.length = static_cast<uint16_t>(length + 1);
    const bool sent = SendFrame(frame);
    frame.length = length;
    return sent;
}

bool CUploadData::SendFrame(const CCommBuff& frame)
{
    if (frame.Empty())
        return false;
    if (m_trafficOn.load())
        LogSentTraffic(frame.bytes, frame.length);
    PanelFrameSender* sender = m_pFrameSender.load();
    // False when no sender is attached; the traffic is logged either way.
    return sender && sender->SendPanelFrame(frame);
}

// ---- Traffic ----

void CUploadData::LogReceivedTraffic(const uint8_t* bytes, size_t n)
{
    std::lock_guard<std::mutex> lock(m_trafficLock);
    AppendTraffic(m_rxText, m_rxHistory, bytes, n);
}

void CUploadData::LogSentTraffic(const uint8_t* bytes, size_t n)
{
    std::lock_guard<std::mutex> lock(m_trafficLock);
    AppendTraffic(m_txText, m_txHistory, bytes, n);
}

} // namespace corvane
