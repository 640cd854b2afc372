/*
 * Runs the event-log download one received frame at a time. Run reads the step stored in the
 * session block and passes it to a handler. The handler checks the frame and returns the next
 * step, and Run then sends [D3 step]. Once Finish has run, or the operation is no longer
 * OP_READ_EVENTS, Run sends the closing frame instead. Count, index, panel clock and shown percent
 * live in EventDownloadState between calls, and each event line goes into list 0 with a message to
 * the main window.
 */
#include "link/operations/EventDownload.h"

#include <algorithm>
#include <string>

#include "link/operations/EventLists.h"
#include "link/wire/FrameBuilders.h"
#include "link/operations/OperationFinish.h"
#include "link/session/PanelSessionWorker.h"
#include "link/operations/TextFormat.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace corvane {
namespace {

constexpr uint32_t IDS_NO_EVENTS = 62;
constexpr uint32_t IDS_END = 63;
constexpr uint32_t IDS_END_AFTER_MARKING = 64;
constexpr uint32_t IDS_READING_EVENTS = 80;
constexpr uint32_t IDS_EVENTS_READ = 81;
constexpr uint32_t IDS_EVENTS_PROGRESS = 82;
constexpr uint32_t IDS_MARKING_READ = 83;
constexpr uint32_t IDS_ALL_MARKED_READ = 263;

// Count, event and mark replies echo the request's step as [D6 step ...]; the clock reply comes as
// [D7 02 ...].
constexpr uint8_t kRequest = 0xD3;
constexpr uint8_t kReply = 0xD6;
constexpr uint8_t kClockReply = 0xD7;
constexpr uint8_t kClockSub = 0x02;
constexpr uint8_t kAllMarkedReadCode = 0xF4;
// The RAM location the closing frame [E6 10 r 00 00] names.
constexpr size_t kEventLogRamLocation = 17;

// A reply [command sub ...] with at least n bytes before its checksum.
bool IsReply(const CCommBuff& f, uint8_t command, uint8_t sub, size_t n)
{
    // n includes the command and sub bytes: a count reply needs 4, two of which hold the count.
    return f.length >= n && f.bytes[0] == command && f.bytes[1] == sub;
}

class Download {
public:
    Download(EventDownloadState& state, OperationCall& call)
        : m_s(state), m_call(call), m_data(call.data), m_rx(call.received)
    {
    }

    void Run()
    {
        // Options are read and the step reset on the first call, so a step left over from an
        // earlier download is not resumed.
        if (m_call.firstCall) {
            m_s.options = m_data.ReadEventsOptions();
            m_data.m_step = EVENTS_STEP_UNREAD_COUNT;
        }
        uint8_t step = m_data.m_step.load();
        // With readAll the unread-count step stands for the all-count step, so the request sent is
        // [D3 05].
        if (step == EVENTS_STEP_UNREAD_COUNT && m_s.options.readAll)
            step = EVENTS_STEP_ALL_COUNT;

        switch (step) {
        case EVENTS_STEP_UNREAD_COUNT:
        case EVENTS_STEP_ALL_COUNT:
            step = OnCount(step);
            break;
        case EVENTS_STEP_CLOCK:
            step = OnClock();
            break;
        case EVENTS_STEP_EVENT:
        case EVENTS_STEP_NEXT_EVENT:
            step = OnEvent(step);
            break;
        case EVENTS_STEP_MARK_READ:
            step = OnMarkRead();
            break;
        default:
            // Not a step of this download: start it again.
            step = m_s.options.readAll ? EVENTS_STEP_ALL_COUNT : EVENTS_STEP_UNREAD_COUNT;
            break;
        }

        // A finished handler, or an operation changed meanwhile, gets the closing frame instead of
        // another request.
        if (!m_finished && m_data.Operation() == OP_READ_EVENTS) {
            m_data.m_step = step;
            // The returned step becomes both the stored step and the request's sub-code; for
            // example, EVENTS_STEP_CLOCK sends [D3 02].
            make_packet(m_call.toSend, 2, kRequest, step);
        } else {
            BuildClosingFrame();
        }
    }

private:
    uint8_t OnCount(uint8_t step)
    {
        SetPanelStatus(m_data, IDS_READING_EVENTS);
        // Any other frame asks for the count again.
        if (!IsReply(m_rx, kReply, step, 4))
            return step;
        // Big-endian count in bytes 2 and 3: [D6 01 03 20] announces 800, and [D6 01 04 00]
        // announces 1024, which is cut to 800.
        const unsigned announced = static_cast<unsigned>(m_rx.bytes[2]) << 8 | m_rx.bytes[3];
        m_s.count = static_cast<uint16_t>(std::min<unsigned>(announced, kMaxDownloadedEvents));
        m_s.index = 0;
        SetPanelStatus(m_data, IDS_EVENTS_READ);
        m_s.shownPercent = -1;
        // An empty log finishes at once; the returned step is then unused because m_finished makes
        // Run send the closing frame.
        if (m_s.count == 0) {
            InsertLine(LoadResString(IDS_NO_EVENTS));
            Finish();
            return step;
        }
        return EVENTS_STEP_CLOCK;
    }

    uint8_t OnClock()
    {
        if (!IsReply(m_rx, kClockReply, kClockSub, 6))
            return EVENTS_STEP_CLOCK;
        // The month is taken as the panel sends it; the texts cope with any value.
        m_s.clock.year = static_cast<uint16_t>(2000 + m_rx.bytes[2]);
        m_s.clock.month = m_rx.bytes[3];
        // Bytes 4 and 5 are taken big-endian into the minute field.
        m_s.clock.minute = static_cast<uint32_t>(m_rx.bytes[4]) << 8 | m_rx.bytes[5];
        return EVENTS_STEP_EVENT;
    }

    uint8_t OnEvent(uint8_t step)
    {
        if (m_s.index >= m_s.count) // no event left to ask for: start again
            return m_s.options.readAll ? EVENTS_STEP_ALL_COUNT : EVENTS_STEP_UNREAD_COUNT;
        uint8_t next = step;
        // A frame that does not answer the current sub-code leaves the step unchanged, so the same
        // event is asked for again.
        if (IsReply(m_rx, kReply, step, 5))
            next = TakeEvent(step);
        // The pane hears of the progress only when the percentage changes.
        const int percent = m_s.index * 100 / m_s.count;
        if (!m_finished && m_data.Operation() == OP_READ_EVENTS && percent != m_s.shownPercent) {
            m_s.shownPercent = percent;
            SetPanelStatusText(m_data, FormatResString(IDS_EVENTS_PROGRESS, percent));
        }
        return next;
    }

    uint8_t TakeEvent(uint8_t step)
    {
        const uint8_t code = m_rx.bytes[2];
        const uint8_t wHigh = m_rx.bytes[3];
        const uint8_t wLow = m_rx.bytes[4];
        // w is bytes 3 and 4, big-endian.
        uint32_t w = static_cast<uint32_t>(wHigh) << 8 | wLow;

        // A log that holds nothing but the note that all was marked read,
        // while marking as read: say so, and leave the lists alone.
        bool onlyMarkedRead = false;
        // Only the first event decides whether a new list is started or the marked-read note is
        // shown.
        if (m_s.index == 0) {
            const unsigned category = w >> 12;
            onlyMarkedRead = m_s.options.markAsRead && m_s.count == 1 && code == kAllMarkedReadCode &&
                             (category == 2 || category == 6);
            if (onlyMarkedRead)
                PostToMainWindow(m_data, WM_SHOW_MESSAGE, IDS_ALL_MARKED_READ, 0);
            else
                StartList();
        }
        if (!onlyMarkedRead) {
            std::string text;
            FormatEventRecord(text, m_s.clock, w, code, EventTextModelOf(m_call.model));
            if (!text.empty()) {
                // Lines are numbered down from count: with 5 events the first one taken is 005 and
                // the last is 001.
                const int number = m_s.count - m_s.index;
                InsertLine(m_data.m_rawTrafficOn.load()
                               ? StringPrintf("        %03d [%02X %02X %02X] %s", number, code, wHigh, wLow,
                                              text.c_str())
                               : StringPrintf("        %03d %s", number, text.c_str()));
            }
        }

        ++m_s.index;
        // The sub-code alternates between 8 and 12, so a repeated reply to the previous request
        // cannot match IsReply for the new step.
        if (m_s.index < m_s.count)
            return step == EVENTS_STEP_EVENT ? EVENTS_STEP_NEXT_EVENT : EVENTS_STEP_EVENT;
        if (onlyMarkedRead) {
            Finish();
        } else if (m_s.options.markAsRead) {
            return EVENTS_STEP_MARK_READ;
        } else {
            InsertLine(LoadResString(IDS_END));
            Finish();
        }
        // Ignored after Finish, since m_finished sends Run to the closing frame.
        return step;
    }

    uint8_t OnMarkRead()
    {
        SetPanelStatus(m_data, IDS_MARKING_READ);
        if (IsReply(m_rx, kReply, EVENTS_STEP_MARK_READ, 2)) {
            InsertLine(LoadResString(IDS_END_AFTER_MARKING));
            Finish();
        }
        return EVENTS_STEP_MARK_READ;
    }

    // The download's new current list, dated by the PC clock.
    void StartList()
    {
        std::tm local{};
        // The source may be empty or fail; the header texts then fall back.
        const bool known = m_s.localTime && m_s.localTime(local);
        AddEventListHeader(m_data, known ? &local : nullptr);
        PostToMainWindow(m_data, WM_EVENT_LISTS_CHANGED, EVENT_LIST_STARTED, 0);
    }

    void InsertLine(std::string line)
    {
        const size_t at = InsertEventLine(m_data, std::move(line));
        // The main window is told the line's position in list 0.
        PostToMainWindow(m_data, WM_EVENT_LISTS_CHANGED, EVENT_LINE_INSERTED, static_cast<int64_t>(at));
    }

    void Finish()
    {
        // FinishTransfer writes into toSend, and Run's BuildClosingFrame then writes over it.
        FinishTransfer(m_call.ctx, m_data, m_call.toSend);
        m_finished = true;
    }

    // Replaces the end-of-transfer frame. Without the RAM location the
    // end-of-transfer frame stays (nothing is written to an unknown place).
    void BuildClosingFrame()
    {
        const uint8_t location = m_data.m_ramLocations[kEventLogRamLocation];
        if (location != kAbsentRamLocation)
            make_packet(m_call.toSend, 5, 0xE6, 0x10, location, 0x00, 0x00);
        else
            make_packet(m_call.toSend, 5, 0xE6, 0x90, 0x1A, 0x00, 0x00);
    }

    EventDownloadState& m_s;
    OperationCall& m_call;
    CUploadData& m_data;
    const CCommBuff& m_rx;
    bool m_finished = false;
};

} // namespace

EventTextModel EventTextModelOf(const PanelModelData& model)
{
    EventTextModel m;
    m.users = model.m_nUsers;
    m.zones = model.m_nZones;
    m.keypads = model.m_nKeypads;
    m.code = model.m_code;
    m.sixteenZone = model.IsSixteenZoneModel();
    return m;
}

void CmdReadEvents(EventDownloadState& state, OperationCall& call)
{
    // A new Download is built for each frame, so m_finished lasts one call; everything that must
    // outlive a frame is kept in state or the session block.
    Download(state, call).Run();
}

} // namespace corvane
