#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "peer/PanelHandler.h"


namespace corvane::peer {

// An alarm panel behind the simulated module, with its own 64 KiB memory and
// 256 bytes of RAM. It answers the login (identification and challenge,
// page selection, memory reads, RAM reads and writes), the idle replies with
// status frames 0x1E and 0x1F in turn, and the ending frame, and has
// switches for the ways a panel misbehaves. Frames are checked and recorded
// as RecordingPanel does; the answers run on the module's thread.
class SimulatedPanel : public RecordingPanel {
public:
    struct Identity {
        uint8_t model = 36;
        uint8_t users = 46;
        uint8_t zones = 16;
        uint8_t pgms = 8;
        uint16_t panelId = 0x1234; // stored in page 4 at construction
        uint16_t pcId = 0x5678;    // stored there too, and the challenge's key
    };

    // What the status frames report.
    struct Status {
        std::vector<uint8_t> zoneStates;          // one per zone (missing ones 0)
        std::array<uint8_t, 14> tail{};           // trouble, system, six zone words
        uint8_t partition = 0;                    // bit 1: partition B; bits 0-1: partitioned
        std::array<uint8_t, 4> clock{26, 5, 0, 0}; // year, month, minute of the month
        uint8_t pgmStates = 0;
        std::vector<uint8_t> pgmTypes; // one per PGM (missing ones 0)
    };

    static constexpr uint16_t kFirstChallenge = 0x3A5C;

    SimulatedPanel() : SimulatedPanel(Identity{}) {}
    explicit SimulatedPanel(Identity identity);

    // ---- Memory and RAM ----
    uint8_t Peek(uint16_t address) const;
    void Poke(uint16_t address, uint8_t value);
    std::array<uint8_t, 65536> Memory() const;
    void SetMemory(const std::array<uint8_t, 65536>& memory);
    uint8_t Ram(uint8_t address) const;
    void SetRam(uint8_t address, uint8_t value);

    Identity GetIdentity() const;
    // Changes what the identification reports (the memory keeps its IDs).
    void SetIdentity(const Identity& identity);
    void SetStatus(const Status& status);

    // A status frame as the panel would send it now (not counted as sent).
    Bytes BuildStatusFrame(bool zoneFrame) const;

    // Sees every accepted frame before the panel answers it (module thread).
    void SetObserver(std::function<void(const Bytes& frame)> observer);

    // ---- Switches ----
    std::atomic<int> resendRequests{0}; // the next n frames are answered [13 m]
    std::atomic<int> suspend{0};        // the next frame is answered [13 C0] ...
    std::atomic<int> suspendReplies{0}; // ... and this many [13 C0] of the program too, then [13 CA]
    std::atomic<int> endFrame{0};       // the next frame is answered with a 0x0F frame
    std::atomic<int> garbage{0};        // the next n frames are answered with bytes that are no frame
    std::atomic<int> garbageBefore{0};  // the next n answers come after a datagram of such bytes
    std::atomic<bool> silent{false};    // no answers at all
    std::atomic<bool> echoEnding{true}; // the ending frame is echoed (else a status frame follows)
    std::atomic<bool> rechallenge{false}; // every answer, right or not, gets a new challenge
    std::atomic<int> wrongOffset{0};   // the next n read replies name the next offset
    std::atomic<int> alteredEcho{0};   // the next n write echoes have their last byte changed

    // ---- What happened ----
    int ChallengesSent() const;
    int RightAnswers() const;
    int EndingFrames() const;
    int StatusFramesSent() const;
    // Frames that wrote memory ([B7 ...], [84 ...]).
    int WritesTaken() const;
    // Time from each status frame sent to the program's reply to it.
    std::vector<std::chrono::microseconds> ReplyDelays() const;
    // Frames that came while the panel was silent.
    int FramesWhileSilent() const;
    // Frames the panel did not know (no answer was sent).
    std::vector<Bytes> Unknown() const;

    // ---- Online commands (SimulatedPanelCommands.cpp) ----
    // The RAM the online commands read and write, at the positions of the
    // document's RAM location table: each partition's status byte (armed,
    // exit time, automatic arming, chime, stay), the bypass bits, the
    // command byte with its toggle bit, the clock bytes and their latch, the
    // PGM types and the PGM command. The status frames follow it: the
    // system byte and the bypassed zones of the partition a frame reports,
    // the clock once the program latches a new one, the PGM outputs.
    // SetStatus writes the system byte and the bypass word into this RAM.
    //
    // The panel's clock as the 0x1F frames report it (year, month 0-11,
    // minute of the month high, low).
    std::array<uint8_t, 4> PanelClock() const;
    uint8_t PgmOutputs() const;
    // Commands the panel carried out through its command byte (arming keys
    // and clock releases), and the clocks it took.
    int CommandsTaken() const;
    int ClocksTaken() const;
    // The clock stays locked for the next n reads of its busy bytes; each
    // clock release (command 0x0B) counts one down.
    std::atomic<int> clockBusy{0};

    // ---- Event log ----
    // The log answers [D3 01] and [D3 05] (counts), [D3 02] (the clock of
    // the status frames), [D3 08] and [D3 0C] (the next event, newest first;
    // a request with the sub-code just answered gets the same event again)
    // and [D3 10] (mark read); the closing frame [E6 10 r 00 00] is a read
    // of the two status bytes, answered from the RAM and counted.
    struct LoggedEvent {
        uint8_t code = 0;
        uint16_t w = 0;
    };
    // The log, newest first; its newest `unread` events are not yet read.
    void SetEventLog(std::vector<LoggedEvent> events, size_t unread);
    size_t UnreadEvents() const;
    // A count reply names this many events, whatever the log holds
    // (events past the log's end read as clock records without text).
    void SetReportedEventCount(std::optional<uint16_t> count);
    int EventLogClosings() const;

private:
    using Clock = std::chrono::steady_clock;

    // The answer to an event-log frame, or nothing for any other (m_lock held).
    std::optional<Bytes> EventLogAnswerLocked(const Bytes& frame);
    std::vector<LoggedEvent> m_eventLog;
    size_t m_unreadEvents = 0;
    bool m_readingAll = false;
    size_t m_eventCursor = 0;       // the next event to hand out
    uint8_t m_lastEventSub = 0;     // sub-code of the last event handed out
    std::optional<uint16_t> m_reportedEventCount;
    int m_eventLogClosings = 0;

    std::vector<Bytes> Answer(const Bytes& frame);
    std::vector<Bytes> Login(const Bytes& frame);
    Bytes Identification();
    Bytes NextStatusFrame();
    Bytes StatusFrameLocked(bool zoneFrame) const;

    // Online commands (m_lock held).
    bool AnswerCommandFrame(const Bytes& frame, std::vector<Bytes>& out);
    void RunPanelCommand(uint8_t command);
    void LatchClock();
    // The status byte and bypass word of the reported partition, RAM to
    // status and back.
    void StatusToRam();
    void StatusFromRam();
    uint8_t ReportedStatusAddress() const;
    uint16_t BypassWordFromRam(bool partitionB) const;
    void BypassWordToRam(uint16_t word, bool partitionB);
    int m_commandsTaken = 0;
    int m_clocksTaken = 0;

    mutable std::mutex m_lock;
    Identity m_identity;
    Status m_status;
    std::array<uint8_t, 65536> m_memory{};
    std::array<uint8_t, 256> m_ram{};
    uint8_t m_page = 0;
    uint16_t m_challenge = kFirstChallenge;
    bool m_awaitingAnswer = false;
    bool m_zoneFrameNext = true;
    int m_challenges = 0;
    int m_rightAnswers = 0;
    int m_endingFrames = 0;
    int m_statusFrames = 0;
    int m_writes = 0;
    int m_silentFrames = 0;
    bool m_statusOutstanding = false;
    Clock::time_point m_statusSentAt{};
    std::vector<std::chrono::microseconds> m_replyDelays;
    std::vector<Bytes> m_unknown;
    std::function<void(const Bytes&)> m_observer;
};

} // namespace corvane::peer
