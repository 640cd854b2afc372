/*
 * Simulates the panel behind the module: the constructor installs Answer as the reply to each
 * panel frame, and Answer runs on the module's thread, dispatching on the frame's first bytes to a
 * challenge login, paged memory reads and writes, RAM reads and bit sets, and status frames. Fault
 * counters (taken through PeerFaults::Take) replace or spoil single answers. Memory, RAM,
 * identity, status and every counter sit under m_lock, which the test's accessors also take, so
 * helpers that Answer calls run with the lock already held.
 */
#include "peer/SimulatedPanel.h"

#include "peer/SimulatedModule.h"

namespace corvane::peer {

namespace {

// The answer the panel expects to its challenge, keyed by the PC ID it holds:
// sixteen rounds; an odd value takes the ID's high byte and gets its top bit
// set, an even one takes the low byte (moved up), each shifted right once.
uint16_t ExpectedAnswer(uint16_t challenge, uint16_t pcId)
{
    // Odd rounds mix in the ID's high byte where it stands, even rounds mix in the low byte moved
    // to the high half. Example with challenge 1 and pcId 0x1234: round one is odd, so 0x0001 ^
    // 0x1200 = 0x1201, shifted gives 0x0900, and the top bit makes 0x8900; round two is even, so
    // 0x8900 ^ 0x3400 = 0xBD00, shifted gives 0x5E80.
    const uint16_t high = pcId & 0xFF00;
    const uint16_t lowMovedUp = static_cast<uint16_t>((pcId & 0x00FF) << 8);
    uint16_t v = challenge;
    for (int i = 0; i < 16; ++i) {
        const bool odd = (v & 1) != 0;
        v = static_cast<uint16_t>((v ^ (odd ? high : lowMovedUp)) >> 1);
        if (odd)
            v |= 0x8000;
    }
    return v;
}

// True when f begins with every byte of start; a frame shorter than the prefix never matches.
bool Is(const Bytes& f, std::initializer_list<uint8_t> start)
{
    if (f.size() < start.size())
        return false;
    size_t i = 0;
    for (uint8_t b : start)
        if (f[i++] != b)
            return false;
    return true;
}

// Bytes that cannot start a frame, and a frame start with a bad checksum.
const Bytes kGarbage = {0x00, 0x13, 0xC0, 0x2E, 0xFF};

} // namespace

SimulatedPanel::SimulatedPanel(Identity identity) : m_identity(identity)
{
    // Unset memory reads as 0xFF; the panel and PC IDs are stored high byte first at 0x406 to
    // 0x409.
    m_memory.fill(0xFF);
    m_memory[0x406] = static_cast<uint8_t>(identity.panelId >> 8);
    m_memory[0x407] = static_cast<uint8_t>(identity.panelId);
    m_memory[0x408] = static_cast<uint8_t>(identity.pcId >> 8);
    m_memory[0x409] = static_cast<uint8_t>(identity.pcId);
    // Every frame relayed to the panel is answered here; the lambda holds this, so the panel must
    // outlive the reply's use.
    SetReply([this](const Bytes& frame) { return Answer(frame); });
}

uint8_t SimulatedPanel::Peek(uint16_t address) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_memory[address];
}

void SimulatedPanel::Poke(uint16_t address, uint8_t value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_memory[address] = value;
}

std::array<uint8_t, 65536> SimulatedPanel::Memory() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Returns a copy of the whole 64 KiB image, taken under the lock.
    return m_memory;
}

void SimulatedPanel::SetMemory(const std::array<uint8_t, 65536>& memory)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_memory = memory;
}

int SimulatedPanel::WritesTaken() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_writes;
}

uint8_t SimulatedPanel::Ram(uint8_t address) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ram[address];
}

void SimulatedPanel::SetRam(uint8_t address, uint8_t value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_ram[address] = value;
    // The RAM change goes through StatusFromRam while the lock is still held.
    StatusFromRam();
}

SimulatedPanel::Identity SimulatedPanel::GetIdentity() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_identity;
}

void SimulatedPanel::SetIdentity(const Identity& identity)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_identity = identity;
}

void SimulatedPanel::SetStatus(const Status& status)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_status = status;
    // Writes the new status into RAM, then reads it back, so both views come from one call under
    // one lock.
    StatusToRam();
    StatusFromRam();
}

void SimulatedPanel::SetObserver(std::function<void(const Bytes&)> observer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_observer = std::move(observer);
}

int SimulatedPanel::ChallengesSent() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_challenges;
}

int SimulatedPanel::RightAnswers() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_rightAnswers;
}

int SimulatedPanel::EndingFrames() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_endingFrames;
}

int SimulatedPanel::StatusFramesSent() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_statusFrames;
}

std::vector<std::chrono::microseconds> SimulatedPanel::ReplyDelays() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_replyDelays;
}

int SimulatedPanel::FramesWhileSilent() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_silentFrames;
}

std::vector<Bytes> SimulatedPanel::Unknown() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_unknown;
}

// ---- Answers (module thread) ----

Bytes SimulatedPanel::Identification()
{
    // Called with m_lock held; each identification counts as a challenge and marks the panel as
    // waiting for its answer.
    ++m_challenges;
    m_awaitingAnswer = true;
    return WithChecksum({0x05, m_identity.model, m_identity.users, m_identity.zones, m_identity.pgms,
                         static_cast<uint8_t>(m_challenge >> 8), static_cast<uint8_t>(m_challenge)});
}

std::vector<Bytes> SimulatedPanel::Login(const Bytes& f)
{
    const uint16_t expected = ExpectedAnswer(m_challenge, m_identity.pcId);
    // A frame 05 00 00 10 is a new login request, unless the panel awaits an answer whose expected
    // value is 0, when the same bytes are that answer.
    const bool request = Is(f, {0x05, 0x00, 0x00, 0x10}) && !(m_awaitingAnswer && expected == 0);
    if (request || !m_awaitingAnswer)
        return {Identification()};

    const uint16_t answer = static_cast<uint16_t>(f[1] << 8 | f[2]);
    const bool right = answer == expected;
    // A right answer is counted even when rechallenge sends the program back to identification.
    m_rightAnswers += right;
    // The challenge moves on after every answer, right or wrong, wrapping at 16 bits, so a
    // repeated old answer fails.
    m_challenge = static_cast<uint16_t>(m_challenge * 31 + 0x1B7);
    if (right && !rechallenge.load()) {
        m_awaitingAnswer = false;
        return {WithChecksum({0x13, 0x00})};
    }
    return {Identification()};
}

Bytes SimulatedPanel::BuildStatusFrame(bool zoneFrame) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return StatusFrameLocked(zoneFrame);
}

Bytes SimulatedPanel::StatusFrameLocked(bool zoneFrame) const
{
    Bytes f;
    if (zoneFrame) {
        f.push_back(0x1E);
        // Zones with no entry in zoneStates are sent as 0; with three zones and zoneStates {1},
        // the body is 1E 01 00 00.
        for (size_t i = 0; i < m_identity.zones; ++i)
            f.push_back(i < m_status.zoneStates.size() ? m_status.zoneStates[i] : 0);
    } else {
        f.push_back(0x1F);
        f.insert(f.end(), m_status.clock.begin(), m_status.clock.end());
        f.push_back(m_status.pgmStates);
        for (size_t i = 0; i < m_identity.pgms; ++i)
            f.push_back(i < m_status.pgmTypes.size() ? m_status.pgmTypes[i] : 0);
    }
    f.insert(f.end(), m_status.tail.begin(), m_status.tail.end());
    f.push_back(m_status.partition);
    return WithChecksum(f);
}

Bytes SimulatedPanel::NextStatusFrame()
{
    Bytes f = StatusFrameLocked(m_zoneFrameNext);
    // Zone and clock frames alternate; the outstanding flag and the send time feed ReplyDelays.
    m_zoneFrameNext = !m_zoneFrameNext;
    ++m_statusFrames;
    m_statusOutstanding = true;
    m_statusSentAt = Clock::now();
    return f;
}

std::vector<Bytes> SimulatedPanel::Answer(const Bytes& f)
{
    std::function<void(const Bytes&)> observer;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The observer is copied under the lock and called outside it, so it may use the
        // accessors, which take the same non-recursive mutex.
        observer = m_observer;
    }
    if (observer)
        observer(f);

    std::lock_guard<std::mutex> lock(m_lock);
    if (m_statusOutstanding && (Is(f, {0xE3, 0x01}) || Is(f, {0xE3, 0x02}))) {
        // A delay is recorded only when a status poll answers a status frame; any other frame
        // clears the outstanding flag without recording one.
        m_replyDelays.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_statusSentAt));
    }
    m_statusOutstanding = false;
    if (Is(f, {0xE5, 0xB8}) && !(f.size() >= 4 && f[3] == 0x28)) // not the end of an upload
        ++m_endingFrames;

    // While silent, frames are counted and get no answer at all.
    if (silent.load()) {
        ++m_silentFrames;
        return {};
    }
    // Each of these switches uses up one count and replaces the whole answer with a single frame.
    if (PeerFaults::Take(endFrame))
        return {WithChecksum({0x0F})};
    if (PeerFaults::Take(garbage))
        return {kGarbage};
    if (PeerFaults::Take(resendRequests))
        return {WithChecksum({0x13, m_identity.model})};
    if (PeerFaults::Take(suspend))
        return {WithChecksum({0x13, 0xC0})};

    std::vector<Bytes> out;
    // The garbage comes before whatever answer follows in the same reply.
    if (PeerFaults::Take(garbageBefore))
        out.push_back(kGarbage);

    if (std::optional<Bytes> reply = EventLogAnswerLocked(f)) {
        out.push_back(std::move(*reply));
        return out;
    }

    // The page is read before dispatch, so a page select affects only later frames.
    const uint8_t page = m_page;
    if (f[0] == 0x05) {
        for (auto& b : Login(f))
            out.push_back(std::move(b));
    } else if (Is(f, {0xE5, 0x88, 0x6F})) {
        m_page = f[3];
        out.push_back(f); // echoed
    } else if ((f[0] == 0x73 || f[0] == 0x43) && f.size() >= 3) {
        // Read four or one bytes at the offset of the selected page; the
        // memory runs on past the page end.
        const uint16_t at = static_cast<uint16_t>(page << 8 | f[1]);
        const uint16_t n = f[0] == 0x73 ? 4 : 1;
        // wrongOffset reports the offset plus one, but the bytes still come from the requested
        // address.
        const uint8_t offset = PeerFaults::Take(wrongOffset) ? static_cast<uint8_t>(f[1] + 1) : f[1];
        Bytes reply = {static_cast<uint8_t>(n == 4 ? 0x77 : 0x44), offset};
        for (uint16_t i = 0; i < n; ++i)
            reply.push_back(m_memory[static_cast<uint16_t>(at + i)]);
        out.push_back(WithChecksum(reply));
    } else if ((f[0] == 0xB7 && f.size() >= 7) || (f[0] == 0x84 && f.size() >= 4)) {
        // Write four or one bytes, echoed.
        const uint16_t at = static_cast<uint16_t>(page << 8 | f[1]);
        const size_t n = f[0] == 0xB7 ? 4 : 1;
        for (size_t i = 0; i < n; ++i)
            m_memory[static_cast<uint16_t>(at + i)] = f[2 + i];
        ++m_writes;
        Bytes echo(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(2 + n));
        if (PeerFaults::Take(alteredEcho))
            echo.back() ^= 0x01;
        out.push_back(WithChecksum(echo));
    } else if (Is(f, {0xE5, 0xB8}) && f.size() >= 4 && f[3] == 0x28) {
        out.push_back(f); // end of an installer upload, echoed
    } else if (Is(f, {0xE5, 0x90})) {
        out.push_back(WithChecksum({0xE5, 0x90, f[2], m_ram[f[2]]}));
    } else if (Is(f, {0xE5, 0x82})) {
        // Bits are ORed in, so this frame sets RAM bits but never clears them.
        m_ram[f[2]] |= f[3];
        out.push_back(f);
    } else if (Is(f, {0xE3, 0x01}) || Is(f, {0xE3, 0x02})) {
        out.push_back(NextStatusFrame());
    } else if (Is(f, {0xE5, 0xB8})) {
        // With echoEnding the ending frame comes back unchanged; otherwise the panel answers it
        // with its next status frame.
        out.push_back(echoEnding.load() ? f : NextStatusFrame());
    } else if (Is(f, {0x13, 0xC0})) {
        // The program holds the suspension: keep it a while, then lift it.
        if (PeerFaults::Take(suspendReplies))
            out.push_back(WithChecksum({0x13, 0xC0}));
        else
            out.push_back(WithChecksum({0x13, 0xCA}));
    } else if (Is(f, {0xE6, 0x90, 0x1A})) {
        out.push_back(f);
    } else if (!AnswerCommandFrame(f, out)) {
        // Frames that no branch and AnswerCommandFrame handle are kept for Unknown and get no
        // answer except garbage queued before.
        m_unknown.push_back(f);
    }
    return out;
}

} // namespace corvane::peer
