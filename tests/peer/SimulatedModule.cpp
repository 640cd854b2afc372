/*
 * Plays the module end of a test link: it numbers, encrypts, alters and schedules its own
 * datagrams to the program, and it parses, checks and records every datagram that comes back. A
 * link opens in a fixed order: the program's connect goes to AnswerConnect, which may go on to
 * CallProgram; the call may start a key exchange; the program sends the password; the module
 * replies with device info; and the program's acknowledge marks the link up. The ModuleBehaviour
 * switches choose each answer, and PeerFaults counters change a given number of outgoing or
 * incoming datagrams. Shared state is guarded by m_mutex, and every waiting method sleeps on m_cv
 * until OnDatagram or an answer notifies it. A firmware update passes datagrams between the
 * program and a loopback update server, with timers that give up once a phase is stale.
 */
#include "peer/SimulatedModule.h"

#include "peer/UpdateServer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace corvane::peer {

using namespace wire;

// Uses one unit of a fault counter when any are left, so a counter set to n changes exactly n
// datagrams even when several threads take from it.
bool PeerFaults::Take(std::atomic<int>& counter)
{
    int n = counter.load();
    while (n > 0) {
        // A failed exchange reloads n with the current value, so the loop either takes a unit from
        // the newest count or stops once the count reaches zero.
        if (counter.compare_exchange_weak(n, n - 1))
            return true;
    }
    return false;
}

SimulatedModule::SimulatedModule() : SimulatedModule(Options{}) {}

SimulatedModule::SimulatedModule(Options options) : m_options(std::move(options))
{
    // Fills the whole record with a known pattern before the fixed address block is copied in; for
    // example, byte 40 becomes 40*7+3 = 283, which is 27 once truncated to a byte.
    m_settings.resize(kSettingsSize);
    for (size_t i = 0; i < m_settings.size(); ++i)
        m_settings[i] = static_cast<uint8_t>(i * 7 + 3);
    // Address, mask, gateway and two name servers, first octet first.
    const uint8_t addresses[20] = {192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1, 8, 8, 8, 8, 8, 8, 4, 4};
    // The block of 20 bytes overwrites bytes 16 to 35, so the record must hold at least 36 bytes.
    std::copy(std::begin(addresses), std::end(addresses), m_settings.begin() + 16);
}

SimulatedModule::~SimulatedModule() { Stop(); }

void SimulatedModule::SetPanel(std::shared_ptr<PanelHandler> panel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_panel = std::move(panel);
}

void SimulatedModule::SetProgramPort(uint16_t port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_program = LoopbackAddress(port);
}

uint16_t SimulatedModule::ProgramPort() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_program ? ntohs(m_program->sin_port) : 0;
}

void SimulatedModule::SetKey(const std::optional<Key>& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_key = key;
}

std::optional<Key> SimulatedModule::CurrentKey() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_key;
}

std::vector<ProgramDatagram> SimulatedModule::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

bool SimulatedModule::WaitReceived(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
}

std::vector<ProgramDatagram> SimulatedModule::ReceivedCommands(uint8_t command, int destination) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ProgramDatagram> out;
    for (const auto& d : m_received)
        if (d.header.command == command && (destination < 0 || d.header.destinationId == destination))
            out.push_back(d);
    return out;
}

bool SimulatedModule::WaitCommands(uint8_t command, size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] {
        size_t n = 0;
        for (const auto& d : m_received)
            n += d.header.command == command;
        return n >= count;
    });
}

void SimulatedModule::SetObserver(std::function<void(const ProgramDatagram&)> observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = std::move(observer);
}

bool SimulatedModule::WaitLinkUp(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_linkUp.load(); });
}

bool SimulatedModule::WaitUpdateAcknowledged(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_updateAcknowledged; });
}

Bytes SimulatedModule::Settings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void SimulatedModule::SetSettings(const Bytes& settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
    // Pads with zeros or truncates, so the stored record always has the full size, whatever length
    // the caller passes.
    m_settings.resize(kSettingsSize);
}

size_t SimulatedModule::SettingsSize() const
{
    // The stored record always has the full size; only reads are cut to this size, and writes are
    // checked against it.
    return TypeHasGprs(m_options.deviceType) ? kSettingsSize : kSettingsSizeWithoutGprs;
}

std::vector<std::string> SimulatedModule::Violations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_violations;
}

// Takes m_mutex itself, so callers must not already hold it; the encrypted flag and the session id
// follow the key and the call state at the moment the header is built.
WireHeader SimulatedModule::OwnHeader(uint8_t command, uint8_t type, uint8_t destination)
{
    WireHeader h;
    h.type = type;
    h.command = command;
    h.destinationId = destination;
    h.sourceId = m_options.moduleId;
    std::lock_guard<std::mutex> lock(m_mutex);
    h.flags = m_key ? kFlagEncrypted : 0;
    h.sessionId = m_called ? m_options.linkSessionId : 0;
    // NextSequence relies on m_mutex being held, which the lock above ensures.
    h.sequence = NextSequence(command);
    return h;
}

namespace {

// The stream a command's datagrams belong to: 0 panel, 1 keep-alive, 2 module.
size_t StreamIndex(uint8_t command)
{
    return command == kPanelData || command == kPanelOpen ? 0 : command == kKeepAlive ? 1 : 2;
}

} // namespace

// The caller must hold m_mutex. With fixedSequence bit 0 set and numberedFirst 2, the first two
// panel datagrams are numbered as usual and every later one gets the fixed value; m_streamSent
// counts only on streams whose bit is set, because of the short-circuit.
uint16_t SimulatedModule::NextSequence(uint8_t command)
{
    const ModuleBehaviour& b = m_behaviour;
    const size_t stream = StreamIndex(command);
    // Repeats the shared counter without advancing it, so every datagram carries the same number.
    if (b.sameSequence.load())
        return m_sequence;
    if ((b.fixedSequence.load() & (1 << stream)) && m_streamSent[stream]++ >= b.numberedFirst.load())
        return 0x0777;
    switch (b.numbering.load()) {
    case ModuleBehaviour::PerStream: return ++m_streamSequence[stream];
    // Repeats the number of the program's last trusted datagram on that stream, which OnDatagram
    // stores.
    case ModuleBehaviour::EchoRequest: return m_streamSequence[stream];
    default: return ++m_sequence;
    }
}

void SimulatedModule::SendToProgram(uint8_t command, const Bytes& payload, uint8_t type, uint8_t destination)
{
    // Only panel commands are marked as panel data, so only they can be split by the split fault.
    Deliver(OwnHeader(command, type, destination), payload, command == kPanelData || command == kPanelOpen);
}

void SimulatedModule::SendHeader(const WireHeader& header, const Bytes& payload)
{
    Deliver(header, payload, header.command == kPanelData || header.command == kPanelOpen);
}

void SimulatedModule::SendPanelFrame(const Bytes& payload, std::chrono::milliseconds delay)
{
    Deliver(OwnHeader(kPanelData), payload, true, delay);
}

// Skips header building, encryption and every outgoing fault except the stranger mark; nothing is
// sent while no program address is known.
void SimulatedModule::SendRaw(const Bytes& bytes, bool fromStranger)
{
    std::optional<sockaddr_in> to;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        to = m_program;
    }
    if (to)
        Schedule(bytes, *to, Clock::now(), fromStranger);
}

void SimulatedModule::CallProgram(uint16_t port)
{
    uint8_t command = kPassword;
    Bytes payload;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_program = LoopbackAddress(port);
        // A connect that was seen since the last call has already set the module sequence, and
        // that value must survive; without one, the old link's last number would wrongly be
        // expected to continue.
        if (!m_connectSeen)
            m_lastModuleSeq.reset(); // a new link: the program's module header starts over
        m_connectSeen = false;
        m_called = true;
        m_linkUp = false;
        m_opening = true;
        // Clearing the key before OwnHeader below leaves the encrypted flag clear, while m_called
        // set above gives the call the link session id.
        m_key.reset(); // the call itself is plain
        m_expectEncrypted = false;
        m_dh.reset();
        if (m_behaviour.keyExchange) {
            m_dh.emplace();
            command = kKeyExchange;
            payload = m_dh->PublicValue();
            if (m_behaviour.badPublicValue) {
                // Keeps the length of a real public value but makes it unusable: every byte is
                // zero except the first, which is 1.
                payload.assign(payload.size(), 0);
                payload[0] = 1;
            }
        }
        // Any nonzero forced command takes the place of both the password command and the
        // key-exchange command.
        if (int forced = m_behaviour.callCommand.load())
            command = static_cast<uint8_t>(forced);
    }
    Deliver(OwnHeader(command, kTypeLink, 0), payload, false);
}

void SimulatedModule::EndSession()
{
    SendToProgram(kEndSession, {});
    // The end-of-session datagram is built first, so it still carries the current key and session
    // id before the link state is cleared.
    SetLinkDown();
}

void SimulatedModule::EndSessionPlain()
{
    // Unlike EndSession, this sends the end unencrypted and with the flags cleared, and it leaves
    // the link state as it is.
    WireHeader h = OwnHeader(kEndSession);
    h.flags = 0;
    Deliver(h, {}, false, {}, true);
}

void SimulatedModule::StrangerCall()
{
    WireHeader h = OwnHeader(kPassword, kTypeLink, 0);
    h.sourceId = static_cast<uint8_t>(m_options.moduleId + 1);
    h.flags = 0;
    // Sets the counter to one, replacing any count already there, so Deliver's Take marks exactly
    // this datagram as coming from a stranger.
    m_faults.stranger = 1;
    Deliver(h, {}, false, {}, true);
}

void SimulatedModule::SetLinkDown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_called = false;
    m_opening = false;
    m_linkUp = false;
    // An update under way goes with the session (what its server still
    // sends is known as the server's and dropped).
    m_updatePhase = UpdatePhase::None;
}

void SimulatedModule::Inject(const Bytes& bytes, const sockaddr_in& from)
{
    // Runs the datagram through the same scheduled path as real traffic, rather than on the
    // caller's thread.
    ScheduleTask([this, bytes, from] { OnDatagram(bytes.data(), bytes.size(), from); }, Clock::now());
}

// The outgoing faults apply in this order: drop, then split or oversize, then corrupt, stranger
// and duplicate. Each takes at most one unit per call, and none is used while no program address
// is known.
void SimulatedModule::Deliver(WireHeader header, const Bytes& payload, bool panelData,
                              std::chrono::milliseconds delay, bool plain, Bytes* built)
{
    std::optional<sockaddr_in> to;
    std::optional<Key> key;
    uint8_t padding = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        to = m_program;
        if (!plain)
            key = m_key;
        if (m_behaviour.noisyPadding.load())
            padding = ++m_paddingNoise;
    }
    if (!to)
        return;
    // The extra fault delay is added to the caller's delay, and both halves and any duplicates
    // share this single due time.
    const auto due = Clock::now() + delay + std::chrono::milliseconds(m_faults.delayMs.load());
    if (PeerFaults::Take(m_faults.drop))
        return;

    std::vector<Bytes> datagrams;
    if (panelData && payload.size() >= 2 && PeerFaults::Take(m_faults.split)) {
        // A payload of 5 bytes splits into 2 bytes and then 3, and the second half takes the next
        // sequence number.
        const size_t half = payload.size() / 2;
        datagrams.push_back(BuildWire(header, Bytes(payload.begin(), payload.begin() + half), key, padding));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            header.sequence = NextSequence(header.command);
        }
        datagrams.push_back(BuildWire(header, Bytes(payload.begin() + half, payload.end()), key, padding));
    } else if (PeerFaults::Take(m_faults.oversize)) {
        Bytes grown = payload;
        // resize both pads with zeros and truncates, so every oversized datagram carries exactly
        // 520 payload bytes.
        grown.resize(520, 0);
        datagrams.push_back(BuildWire(header, grown, key, padding));
    } else {
        datagrams.push_back(BuildWire(header, payload, key, padding));
    }
    if (built)
        *built = datagrams.front();
    // Flips bits only in the last byte of the first datagram, so with a split the second half
    // arrives unharmed.
    if (PeerFaults::Take(m_faults.corrupt))
        datagrams.front().back() ^= 0x5A;
    const bool stranger = PeerFaults::Take(m_faults.stranger);
    const bool twice = PeerFaults::Take(m_faults.duplicate);
    for (const auto& d : datagrams) {
        Schedule(d, *to, due, stranger);
        // A duplicate leaves with the same due time and identical bytes, so it reuses the
        // original's sequence number.
        if (twice)
            Schedule(d, *to, due, stranger);
    }
}

// The caller holds m_mutex, because this reads and updates the link state and the per-stream
// sequences. Each rule that is broken adds a text to d.faults; none of them stops the datagram
// from being handled.
void SimulatedModule::CheckFields(ProgramDatagram& d)
{
    const WireHeader& h = d.header;
    auto fault = [&](const char* fmt, unsigned a = 0, unsigned b = 0) {
        char text[128];
        // Formats into a 128-byte buffer, so a longer text is truncated, and each format takes at
        // most two unsigned values.
        std::snprintf(text, sizeof text, fmt, a, b);
        d.faults.push_back(text);
    };
    const bool panel = h.command == kPanelOpen || h.command == kPanelData;
    const bool keepAlive = h.command == kKeepAlive;
    const bool connect = h.command == kConnect && h.destinationId == 0;

    if (d.size > kMaxReceive)
        fault("datagram of %u bytes", static_cast<unsigned>(d.size));
    if (h.type != kTypeLink)
        fault("type %u", h.type);
    if (h.flags & kFlagsNeverSent)
        fault("flags %02X carry bits never sent", h.flags);
    if (h.flags & kFlagRaw)
        fault("raw flag set");
    // The acknowledge that ends an update is the one datagram that must not carry the mark; every
    // other datagram needs it whenever requireMark is set.
    if (m_updatePhase == UpdatePhase::AwaitAck && h.command == kAck) {
        // The acknowledge that closes an update leaves without the mark.
        if (h.flags & kFlagMark)
            fault("update acknowledged with the mark flag (flags %02X)", h.flags);
    } else if (m_options.requireMark && !(h.flags & kFlagMark)) {
        fault("mark flag missing (flags %02X)", h.flags);
    }
    if ((panel || keepAlive) && m_key && !(h.flags & kFlagEncrypted))
        fault("plain datagram on an encrypted link (command %u)", h.command);
    if (h.check != 1)
        fault("check byte %u", h.check);
    if (h.sourceId != kProgramId)
        fault("source id %u", h.sourceId);

    auto expectNext = [&](std::optional<uint16_t>& last, const char* stream) {
        // The first datagram on a stream is only recorded. After that the cast makes 65535
        // followed by 0 count as the next number.
        if (last && h.sequence != static_cast<uint16_t>(*last + 1)) {
            char text[128];
            std::snprintf(text, sizeof text, "%s sequence %u after %u", stream, h.sequence, *last);
            d.faults.push_back(text);
        }
        last = h.sequence;
    };

    // Panel and keep-alive datagrams use their own sequences and a session id of zero, so the
    // rules for module commands below never apply to them.
    if (panel || keepAlive) {
        if (h.sessionId != 0)
            fault("session id %u on command %u", h.sessionId, h.command);
        if (h.destinationId != m_options.moduleId)
            fault("destination id %u, module is %u", h.destinationId, m_options.moduleId);
        if (h.flags & kFlagReply)
            fault("reply flag on command %u", h.command);
        expectNext(panel ? m_lastPanelSeq : m_lastKeepAliveSeq, panel ? "panel" : "keep-alive");
        if (keepAlive && h.payloadLength != 0)
            fault("keep-alive with %u payload bytes", h.payloadLength);
        if (panel && h.payloadLength == 0)
            fault("empty panel datagram");
        return;
    }
    if (connect) {
        if (h.sessionId != m_options.account)
            fault("connect with session id %u, account is %u", h.sessionId, m_options.account);
        if (h.sequence != 1)
            fault("connect with sequence %u", h.sequence);
        if (h.payloadLength != 0)
            fault("connect with %u payload bytes", h.payloadLength);
        if (h.flags != kFlagMark)
            fault("connect with flags %02X", h.flags);
        // The connect starts the module stream at its own number, and m_connectSeen tells the next
        // CallProgram to keep that value.
        m_lastModuleSeq = h.sequence;
        m_connectSeen = true;
        return;
    }
    if (h.destinationId == 0 && (h.command == kCallMe))
        fault("call-me request sent to the module");
    // An unflagged end sent to destination 0 is checked only for its sequence and its empty
    // payload, because the destination and session rules below would wrongly fail it.
    if (h.command == kEndSession && h.destinationId == 0 && !(h.flags & kFlagReply)) {
        // Ends an opening that failed before it took up a call: the module's
        // id and session are not known yet.
        expectNext(m_lastModuleSeq, "module");
        if (h.payloadLength != 0)
            fault("end of session with %u payload bytes", h.payloadLength);
        return;
    }
    if (h.destinationId != m_options.moduleId)
        fault("destination id %u, module is %u", h.destinationId, m_options.moduleId);
    if (m_called && h.sessionId != m_options.linkSessionId)
        fault("session id %08X, link is %08X", h.sessionId, m_options.linkSessionId);
    // A reply reuses the number of the datagram it answers instead of taking the next one, so it
    // must equal the last module sequence.
    if (h.flags & kFlagReply) {
        if (m_lastModuleSeq && h.sequence != *m_lastModuleSeq)
            fault("reply with sequence %u after %u", h.sequence, *m_lastModuleSeq);
        m_lastModuleSeq = h.sequence;
    } else {
        expectNext(m_lastModuleSeq, "module");
    }
    // Answers to the call carry the reply flag; later commands do not.
    if (m_opening && !(h.flags & kFlagReply))
        fault("command %u answers the call without the reply flag", h.command);
    if (!m_opening && (h.flags & kFlagReply))
        fault("reply flag on command %u outside the opening", h.command);
    if (h.command == kKeyExchange && (h.flags & kFlagEncrypted))
        fault("public value sent encrypted");
    if (m_expectEncrypted && h.command != kKeyExchange && !(h.flags & kFlagEncrypted))
        fault("plain command %u on an encrypted link", h.command);
    const bool settingsCommand = h.command == kReadSettings || h.command == kWriteSettings;
    // While an update is in any phase, only an acknowledge or an end of session may be sent.
    if (m_updatePhase != UpdatePhase::None && h.command != kAck && h.command != kEndSession)
        fault("command %u during a firmware update", h.command);
    if ((h.command == kPgm || settingsCommand || h.command == kFirmwareUpdate) && !m_linkUp)
        fault("command %u before the link is up", h.command);
    // A value of -1 leaves the length of that command unchecked; a write must match SettingsSize,
    // so a module type without GPRS expects the shorter record.
    const int expectedLength = h.command == kAck || h.command == kEndSession ? 0
                               : h.command == kPassword                     ? 4
                               : h.command == kPgm                          ? 2
                               : h.command == kKeyExchange                  ? 128
                               : h.command == kReadSettings                 ? 0
                               : h.command == kWriteSettings                ? static_cast<int>(SettingsSize())
                               : h.command == kFirmwareUpdate               ? 6
                                                                             : -1;
    if (expectedLength >= 0 && h.payloadLength != expectedLength)
        fault("command %u with %u payload bytes", h.command, h.payloadLength);
    // Only outputs 0 to 3 are valid, and the second byte must be zero.
    if (h.command == kPgm && d.payload.size() >= 2 && (d.payload[0] > 3 || d.payload[1] != 0))
        fault("PGM request %02X %02X", d.payload[0], d.payload[1]);
}

void SimulatedModule::OnDatagram(const uint8_t* bytes, size_t n, const sockaddr_in& from)
{
    // The first pass puts a copy of the bytes on the task queue; when the task runs it sets
    // m_takingDelayed, so the same datagram is not delayed a second time.
    if (const int delay = m_faults.delayIncomingMs.load(); delay > 0 && !m_takingDelayed) {
        ScheduleTask([this, held = Bytes(bytes, bytes + n), from] {
            m_takingDelayed = true;
            OnDatagram(held.data(), held.size(), from);
            m_takingDelayed = false;
        }, Clock::now() + std::chrono::milliseconds(delay));
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Datagrams from the current update server's address and port go to OnUpdateServer and are
        // neither checked nor recorded.
        if (m_updateServer && from.sin_port == m_updateServer->sin_port &&
            from.sin_addr.s_addr == m_updateServer->sin_addr.s_addr) {
            lock.unlock();
            OnUpdateServer(bytes, n);
            return;
        }
    }
    ProgramDatagram d;
    std::vector<std::string> wireFaults;
    auto parsed = ParseWire(bytes, n, CurrentKey(), wireFaults);
    // Datagrams that fail to parse or carry wire faults are still recorded and shown to the
    // observer, but the module never acts on them.
    bool trusted = parsed && wireFaults.empty();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        d.faults = wireFaults;
        if (parsed) {
            d.header = parsed->header;
            d.payload = parsed->payload;
            d.size = parsed->size;
            CheckFields(d);
        } else {
            // An unparsed datagram keeps a default header, so its violations are reported under
            // that header's command value.
            d.size = n;
        }
        d.at = Clock::now();
        for (const auto& f : d.faults)
            m_violations.push_back("command " + std::to_string(d.header.command) + ": " + f);
        m_received.push_back(d);
        if (trusted) {
            // Replies go to whoever sent the last trusted datagram, so a program that changes port
            // is followed there.
            m_program = from;
            // What the numbering of the answers follows.
            const size_t stream = StreamIndex(d.header.command);
            if (m_behaviour.numbering.load() == ModuleBehaviour::EchoRequest)
                m_streamSequence[stream] = d.header.sequence;
            else if (d.header.command == kPanelOpen)
                m_streamSequence[stream] = 0; // the panel's counter starts again with the session
        }
        m_cv.notify_all();
    }
    std::function<void(const ProgramDatagram&)> observer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The observer is copied and then called outside the lock, so it may call back into the
        // module without deadlocking.
        observer = m_observer;
    }
    if (observer)
        observer(d);
    // The dropIncoming counter is used only on trusted datagrams, and the dropped datagram has
    // already been recorded and observed.
    if (!trusted || PeerFaults::Take(m_faults.dropIncoming))
        return;
    if (d.header.command == kPanelOpen || d.header.command == kPanelData)
        RelayToPanel(d);
    else
        OnModuleCommand(d);
}

void SimulatedModule::RelayToPanel(const ProgramDatagram& d)
{
    std::shared_ptr<PanelHandler> panel;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The handler is copied under the lock, so it can be replaced while a frame is still being
        // handled.
        panel = m_panel;
    }
    if (!panel || d.header.destinationId != m_options.moduleId)
        return;
    // A strict module relays only within its session.
    if (!m_behaviour.relayAfterEnd && !m_linkUp.load())
        return;
    for (Bytes reply : panel->OnFrame(d.payload)) {
        // A reply whose first byte is either of these two values gets the configured input and
        // output counts appended before it is sent.
        if (!reply.empty() && (reply[0] == 0x1E || reply[0] == 0x1F)) {
            reply.push_back(m_options.inputs);
            reply.push_back(m_options.outputs);
        }
        SendPanelFrame(reply);
    }
}

Bytes SimulatedModule::DeviceInfo() const
{
    // The record is 41 bytes, and every byte not set below stays zero.
    Bytes info(41, 0);
    info[0] = m_options.deviceClass;
    info[1] = m_options.deviceType;
    info[2] = 1; // hardware 1.3
    info[3] = 3;
    info[4] = 4; // firmware, shown from byte 7 down: 1.2.3.4
    info[5] = 3;
    info[6] = 2;
    info[7] = 1;
    // The account is stored low byte first: an account of 0x1234 becomes 34 then 12 in bytes 12
    // and 13; the port follows in the same order.
    info[12] = static_cast<uint8_t>(m_options.account);
    info[13] = static_cast<uint8_t>(m_options.account >> 8);
    info[14] = static_cast<uint8_t>(Port());
    info[15] = static_cast<uint8_t>(Port() >> 8);
    // Takes at most the first four password characters; a shorter password leaves the remaining
    // bytes zero.
    for (size_t i = 0; i < 4 && i < m_options.password.size(); ++i)
        info[16 + i] = static_cast<uint8_t>(m_options.password[i]);
    const uint8_t id[4] = {0xEE, 0xFF, 0xC0, 0x00}; // 0x00C0FFEE
    const uint8_t serial[4] = {0x40, 0xE2, 0x01, 0x00}; // 123456
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::copy(std::begin(id), std::end(id), info.begin() + 20);
    std::copy(std::begin(serial), std::end(serial), info.begin() + 24);
    std::copy(std::begin(mac), std::end(mac), info.begin() + 28);
    // Bytes 34 and 35 hold input bits 0 and 1, and bytes 36 to 39 hold output bits 0 to 3, one bit
    // per byte.
    info[34] = m_options.inputs & 1;
    info[35] = (m_options.inputs >> 1) & 1;
    for (size_t i = 0; i < 4; ++i)
        info[36 + i] = (m_options.outputs >> i) & 1;
    info[40] = 1; // tamper
    return info;
}

void SimulatedModule::AnswerConnect()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Clears every per-link state, including the fixed-sequence counts in m_streamSent, before
        // any answer is decided, so even a module that stays silent has forgotten the old link.
        m_key.reset(); // a new link starts plain
        m_streamSent = {};
        m_expectEncrypted = false;
        m_called = false;
        m_opening = false;
        m_linkUp = false;
    }
    const ModuleBehaviour& b = m_behaviour;
    if (!b.acknowledgeConnect)
        return;
    const uint8_t answer = static_cast<uint8_t>(b.connectAnswer.load());
    // Calling first sets m_called, so the connect answer that follows carries the link session id
    // instead of zero.
    if (b.callBeforeAck && b.callAfterConnect) {
        CallProgram(ProgramPort());
        SendToProgram(answer, {});
        return;
    }
    const WireHeader ack = OwnHeader(answer);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The header is built once and used both for this stored copy and for the send below, so a
        // later replay of m_lastAck repeats exactly the same sequence number; the copy is
        // unencrypted, and so is the send, because the key was cleared above.
        m_lastAck = BuildWire(ack, {}, std::nullopt);
    }
    SendHeader(ack, {});
    if (b.callAfterConnect)
        CallProgram(ProgramPort());
}

void SimulatedModule::AnswerKeyExchange(const ProgramDatagram& d)
{
    const uint8_t answer = static_cast<uint8_t>(m_behaviour.keyAnswer.load());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::optional<Key> key;
        // A key can come only from a call that is still opening and that started an exchange;
        // KeyFor gives nothing for a public value it cannot use.
        if (m_opening && m_dh)
            key = m_dh->KeyFor(d.payload);
        if (!key) {
            m_violations.push_back("key exchange: no call started one, or the public value is unusable");
            return;
        }
        // The key is set before the answer is sent, so that answer is the first datagram to be
        // encrypted; encryption is demanded of the program only when the answer asks for the
        // password.
        m_key = key;
        m_expectEncrypted = answer == kPassword;
    }
    SendToProgram(answer, {}); // the first encrypted datagram
}

void SimulatedModule::OnModuleCommand(const ProgramDatagram& d)
{
    const WireHeader& h = d.header;
    const ModuleBehaviour& b = m_behaviour;
    if (h.command == kConnect && h.destinationId == 0) {
        AnswerConnect();
        return;
    }
    switch (h.command) {
    case kKeyExchange:
        AnswerKeyExchange(d);
        break;
    case kPassword: {
        if (!b.answerPassword)
            break;
        // The expected password is four bytes: the password's first characters, padded with zeros.
        Bytes expected(4, 0);
        for (size_t i = 0; i < 4 && i < m_options.password.size(); ++i)
            expected[i] = static_cast<uint8_t>(m_options.password[i]);
        if (d.payload == expected) {
            if (b.staleAckBeforeDeviceInfo) {
                Bytes ack;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    ack = m_lastAck;
                }
                // Replays the stored unencrypted connect acknowledge, with its old sequence
                // number, before the device info.
                if (!ack.empty())
                    SendRaw(ack);
            }
            WireHeader reply = OwnHeader(kDeviceInfo);
            reply.check = m_options.linkCheck;
            Bytes info = DeviceInfo();
            // Removes that many bytes from the end, so a cut of 5 leaves 36 bytes, and a cut of 41
            // or more leaves none.
            info.resize(info.size() - std::min<size_t>(info.size(), static_cast<size_t>(b.deviceInfoCut.load())));
            SendHeader(reply, info);
        } else {
            SendToProgram(kPassword, {}); // asks again
        }
        break;
    }
    case kAck: {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The acknowledge that finishes an update takes priority over the opening, and the link
        // goes down rather than up.
        if (m_updatePhase == UpdatePhase::AwaitAck) {
            // The new firmware runs: the module restarts, its link is gone.
            m_updatePhase = UpdatePhase::None;
            m_updateServer.reset();
            m_updateAcknowledged = true;
            m_called = false;
            m_linkUp = false;
            m_cv.notify_all();
            break;
        }
        if (m_opening) {
            m_opening = false;
            m_linkUp = true;
            m_cv.notify_all();
        }
        break;
    }
    case kKeepAlive:
        if (b.answerKeepAlive)
            SendToProgram(kKeepAlive, {m_options.inputs, m_options.outputs});
        break;
    case kEndSession:
        if (b.answerLogout)
            SendToProgram(b.endSessionOnLogout ? kEndSession : kAck, {});
        SetLinkDown();
        break;
    case kPgm:
        if (b.answerCommands && d.payload.size() >= 2) {
            // Only the low two bits choose the output, and each request flips that output between
            // 0 and 1; the answer echoes the request's first byte together with the new state.
            uint8_t index = d.payload[0] & 3;
            uint8_t state;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_pgm[index] ^= 1;
                state = m_pgm[index];
            }
            Answer(d, kPgm, {d.payload[0], state});
        }
        break;
    case kReadSettings:
        if (b.answerCommands) {
            Bytes record = Settings();
            const size_t size = SettingsSize();
            // Any cut larger than the size leaves an empty record instead of wrapping around.
            record.resize(size - std::min<size_t>(size, static_cast<size_t>(b.settingsCut.load())));
            Answer(d, kReadSettings, record);
        }
        break;
    case kWriteSettings:
        if (b.answerCommands) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // A payload shorter than the record overwrites only its first bytes and leaves the
                // rest as it was.
                std::copy(d.payload.begin(), d.payload.begin() + std::min(d.payload.size(), m_settings.size()),
                          m_settings.begin());
            }
            Answer(d, static_cast<uint8_t>(b.writeAnswer.load()), {});
        }
        break;
    case kFirmwareUpdate:
        StartUpdate(d);
        break;
    default:
        break;
    }
}

void SimulatedModule::Answer(const ProgramDatagram& request, uint8_t command, const Bytes& payload)
{
    // The cache key is the request's command byte followed by its payload.
    Bytes key(request.payload.size() + 1, request.header.command);
    std::copy(request.payload.begin(), request.payload.end(), key.begin() + 1);
    if (m_behaviour.cachedReplies.load()) {
        Bytes cached;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // When several stored replies match, the last one wins; a cached reply is sent again
            // byte for byte, with its old sequence number and encryption.
            for (const auto& [asked, reply] : m_cachedReplies)
                if (asked == key)
                    cached = reply;
        }
        if (!cached.empty()) {
            SendRaw(cached);
            return;
        }
    }
    Bytes built;
    Deliver(OwnHeader(command), payload, false, {}, false, &built);
    // Nothing is cached when Deliver sent nothing, for example because no program address was
    // known or the datagram was dropped.
    if (!m_behaviour.cachedReplies.load() || built.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cachedReplies.emplace_back(std::move(key), std::move(built));
}

// ---- Firmware update ----

void SimulatedModule::StartUpdate(const ProgramDatagram& d)
{
    const ModuleBehaviour& b = m_behaviour;
    // The payload is four address bytes, highest first, followed by a port stored low byte first;
    // for example, 7F 00 00 01 39 30 means loopback and port 0x3039, which is 12345.
    if (d.payload.size() != 6)
        return; // CheckFields has noted it
    const int ack = b.updateAck.load();
    // An answer of zero sends nothing, and any answer other than kAck ends the update here.
    if (ack != 0)
        SendToProgram(static_cast<uint8_t>(ack), {});
    if (ack != kAck)
        return;
    if (b.updateNotice) {
        SendToProgram(kFirmwareUpdate, {}, kTypeNotice);
        return;
    }
    const uint32_t address = static_cast<uint32_t>(d.payload[0]) << 24 | static_cast<uint32_t>(d.payload[1]) << 16 |
                             static_cast<uint32_t>(d.payload[2]) << 8 | d.payload[3];
    const uint16_t port = static_cast<uint16_t>(d.payload[4] | d.payload[5] << 8);
    // Only a server on this machine can be reached; any other is not found.
    if (address != INADDR_LOOPBACK || port == 0) {
        SendToProgram(kUpdateServerMissing, {});
        return;
    }
    uint64_t search;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_updatePhase = UpdatePhase::Searching;
        m_updateServer = LoopbackAddress(port);
        m_updateAcknowledged = false;
        // The timeout below gives up only if no message from the server has arrived since this
        // snapshot was taken.
        search = m_updateMessages;
    }
    Schedule(UpdateServer::Query(kFirmwareVersion), LoopbackAddress(port), Clock::now(), false);
    ScheduleTask(
        [this, search] {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_updatePhase != UpdatePhase::Searching || m_updateMessages != search)
                    return;
                m_updatePhase = UpdatePhase::None;
                m_updateServer.reset();
            }
            SendToProgram(kUpdateServerMissing, {});
        },
        Clock::now() + std::chrono::milliseconds(b.updateSearchMs.load()));
}

// While the server says nothing new, the module reports the same progress again.
void SimulatedModule::RepeatProgress(uint64_t seen, Bytes report, WireHeader header, int repeated)
{
    const int ms = m_behaviour.progressRepeatMs.load();
    const int most = m_behaviour.progressRepeats.load();
    // A period of zero or less turns repeating off, and a limit of zero allows any number of
    // repeats.
    if (ms <= 0 || (most > 0 && repeated >= most))
        return;
    ScheduleTask(
        [this, seen, report, header, repeated] {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Each repeat stops as soon as the update leaves the running phase or the server
                // sends anything new.
                if (m_updatePhase != UpdatePhase::Running || m_updateMessages != seen)
                    return;
            }
            if (m_behaviour.progressRepeatVerbatim.load())
                SendHeader(header, report); // the report's datagram again, byte for byte
            else
                SendToProgram(kUpdateProgress, report);
            m_lastProgressSent = Clock::now().time_since_epoch().count();
            ++m_progressRepeatsSent;
            // Schedules the next repeat, counting up toward the limit.
            RepeatProgress(seen, report, header, repeated + 1);
        },
        Clock::now() + std::chrono::milliseconds(ms));
}

// Armed after each server message that does not end the update, it reports a module timeout if the
// update is still running and no later message has arrived.
void SimulatedModule::ArmUpdateWatchdog()
{
    const int ms = m_behaviour.updateWatchdogMs.load();
    if (ms <= 0)
        return;
    uint64_t seen;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        seen = m_updateMessages;
    }
    ScheduleTask(
        [this, seen] {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_updatePhase != UpdatePhase::Running || m_updateMessages != seen)
                    return;
                m_updatePhase = UpdatePhase::None;
                m_updateServer.reset();
            }
            SendToProgram(kUpdateModuleTimeout, {});
        },
        Clock::now() + std::chrono::milliseconds(ms));
}

void SimulatedModule::OnUpdateServer(const uint8_t* bytes, size_t n)
{
    UpdateStep step;
    if (!UpdateServer::Decode(bytes, n, &step))
        return;
    bool ends = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Messages that arrive after the update has ended, or when none was started, are dropped
        // without being counted.
        if (m_updatePhase != UpdatePhase::Searching && m_updatePhase != UpdatePhase::Running)
            return;
        // Every accepted message advances the counter, which makes the pending repeat and timeout
        // tasks stale; Stall and Pause only do this and send nothing to the program.
        ++m_updateMessages;
        m_updatePhase = UpdatePhase::Running;
        switch (step.kind) {
        case UpdateStep::Completed: m_updatePhase = UpdatePhase::AwaitAck; break;
        case UpdateStep::Latest:
        case UpdateStep::Cancel:
        case UpdateStep::HardwareError: ends = true; break;
        default: break;
        }
        if (ends) {
            m_updatePhase = UpdatePhase::None;
            m_updateServer.reset();
        }
    }
    const uint32_t v = step.value;
    switch (step.kind) {
    case UpdateStep::Latest: SendToProgram(kUpdateLatest, {}); break;
    case UpdateStep::NewVersion:
        // The version is sent low byte first: 0x01020304 goes out as 04 03 02 01.
        SendToProgram(kUpdateServerFound, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                           static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
        break;
    case UpdateStep::DownloadStart: SendToProgram(kUpdateDownloadStarted, {}); break;
    case UpdateStep::Progress: {
        // Progress is sent as two bytes, low byte first; the header is kept so that a verbatim
        // repeat can reuse its sequence number.
        const Bytes report{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        const WireHeader header = OwnHeader(kUpdateProgress);
        SendHeader(header, report);
        m_lastProgressSent = Clock::now().time_since_epoch().count();
        uint64_t seen;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            seen = m_updateMessages;
        }
        RepeatProgress(seen, report, header);
        break;
    }
    case UpdateStep::ShortProgress: SendToProgram(kUpdateProgress, {static_cast<uint8_t>(v)}); break;
    case UpdateStep::Restart: SendToProgram(kUpdateRestarted, {}); break;
    case UpdateStep::Completed: SendToProgram(kUpdateCompleted, {}); break;
    case UpdateStep::Cancel: SendToProgram(kUpdateCancelled, {}); break;
    case UpdateStep::HardwareError: SendToProgram(kUpdateHardwareError, {}); break;
    case UpdateStep::Stall:
    case UpdateStep::Pause: break;
    }
    if (!ends)
        ArmUpdateWatchdog();
}

} // namespace corvane::peer
