// The simulated panel's RAM as the online commands use it, and how the
// status frames follow it.
#include "document/AddressMap.h"
#include "peer/SimulatedPanel.h"

namespace corvane::peer {

namespace {

// Positions in the RAM location table.
enum RamPosition : size_t {
    kClockBusy = 1,     // two bytes: the clock may be set when they are clear
    kClockDone = 3,     // byte with the clock's done and latch bits
    kClockDoneBit = 4,
    kClockLatchBit = 5,
    kCommand = 10,      // command byte ([E6 58 ...])
    kToggle = 11,       // byte with the command toggle bit
    kToggleBit = 12,
    kStatusA = 17,      // partition A (the panel when not partitioned); partition B's below
    kArmedBit = 18,
    kAutoArmBit = 19,
    kExitTimeBit = 20,
    kStayBit = 25,
    kStatusB = 30,
    kPgmCommand = 31,
    kBypassLow = 35,    // bypass bits, first half of the zones (partition B one byte on)
    kBypassHigh = 37,   // second half
    kClockDay = 42,     // day, month, year, hour, minute, second from here
};

uint8_t Loc(size_t position) { return RamLocationTable[position]; }
uint8_t BitOf(size_t position) { return static_cast<uint8_t>(1u << (RamLocationTable[position] & 7)); }

// Arming keys of the two partitions, and the clock release.
constexpr uint8_t kKeyA = 0xCC;
constexpr uint8_t kKeyB = 0xAC;
constexpr uint8_t kReleaseClock = 0x0B;

// Second byte of the E5 (one RAM byte) and E6 (two bytes) frames.
constexpr uint8_t kRead = 0x10;
constexpr uint8_t kAnd = 0x01;
constexpr uint8_t kOr = 0x02;
constexpr uint8_t kXor = 0x04;
constexpr uint8_t kPgmSwitch = 0x08;
constexpr uint8_t kPanelCommand = 0x58;
constexpr uint8_t kWrite = 0x88;

// Where zone z's bypass bit lies: RAM address (partition A) and bit, for a
// panel of `zones` zones; false when the panel keeps none in RAM.
bool BypassBit(int z, int zones, uint8_t& address, int& bit)
{
    if (zones <= 8 || z < 0 || z >= zones)
        return false;
    const int h = zones / 2;
    address = Loc(z < h ? kBypassLow : kBypassHigh);
    bit = z < h ? 7 - z : h - z + 7;
    return bit >= 0 && bit <= 7;
}

} // namespace

std::array<uint8_t, 4> SimulatedPanel::PanelClock() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_status.clock;
}

uint8_t SimulatedPanel::PgmOutputs() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_status.pgmStates;
}

int SimulatedPanel::CommandsTaken() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_commandsTaken;
}

int SimulatedPanel::ClocksTaken() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_clocksTaken;
}

uint8_t SimulatedPanel::ReportedStatusAddress() const
{
    return Loc((m_status.partition & 0x02) ? kStatusB : kStatusA);
}

// Zone word: first byte in the high half, zone 1 at its bit 7.
uint16_t SimulatedPanel::BypassWordFromRam(bool partitionB) const
{
    uint16_t word = 0;
    for (int z = 0; z < m_identity.zones && z < 16; ++z) {
        uint8_t address = 0;
        int bit = 0;
        if (BypassBit(z, m_identity.zones, address, bit) &&
            (m_ram[static_cast<uint8_t>(address + (partitionB ? 1 : 0))] & (1u << bit)))
            word = static_cast<uint16_t>(word | (1u << (15 - z)));
    }
    return word;
}

void SimulatedPanel::BypassWordToRam(uint16_t word, bool partitionB)
{
    for (int z = 0; z < m_identity.zones && z < 16; ++z) {
        uint8_t address = 0;
        int bit = 0;
        if (!BypassBit(z, m_identity.zones, address, bit))
            continue;
        uint8_t& b = m_ram[static_cast<uint8_t>(address + (partitionB ? 1 : 0))];
        if (word & (1u << (15 - z)))
            b = static_cast<uint8_t>(b | (1u << bit));
        else
            b = static_cast<uint8_t>(b & ~(1u << bit));
    }
}

void SimulatedPanel::StatusToRam()
{
    const bool partitionB = (m_status.partition & 0x02) != 0;
    m_ram[ReportedStatusAddress()] = m_status.tail[1];
    BypassWordToRam(static_cast<uint16_t>(m_status.tail[4] << 8 | m_status.tail[5]), partitionB);
}

void SimulatedPanel::StatusFromRam()
{
    const bool partitionB = (m_status.partition & 0x02) != 0;
    m_status.tail[1] = m_ram[ReportedStatusAddress()];
    const uint16_t word = BypassWordFromRam(partitionB);
    m_status.tail[4] = static_cast<uint8_t>(word >> 8);
    m_status.tail[5] = static_cast<uint8_t>(word);
}

// A key of the partition's keypad: armed or in exit time, it disarms;
// arming automatically, it cancels that; otherwise it arms.
void SimulatedPanel::RunPanelCommand(uint8_t command)
{
    ++m_commandsTaken;
    if (command == kKeyA || command == kKeyB) {
        uint8_t& s = m_ram[Loc(command == kKeyA ? kStatusA : kStatusB)];
        const uint8_t armed = BitOf(kArmedBit), exitTime = BitOf(kExitTimeBit);
        if (s & (armed | exitTime))
            s = static_cast<uint8_t>(s & ~(armed | exitTime | BitOf(kStayBit)));
        else if (s & BitOf(kAutoArmBit))
            s = static_cast<uint8_t>(s & ~BitOf(kAutoArmBit));
        else
            s = static_cast<uint8_t>(s | armed);
    } else if (command == kReleaseClock) {
        if (clockBusy.load() > 0)
            --clockBusy;
        if (clockBusy.load() == 0) {
            m_ram[Loc(kClockBusy)] = 0;
            uint8_t& second = m_ram[static_cast<uint8_t>(Loc(kClockBusy) + 1)];
            second = static_cast<uint8_t>(second & ~0x5F);
        }
    }
}

// The program has latched a new time: the clock takes it when it is a time.
void SimulatedPanel::LatchClock()
{
    uint8_t& done = m_ram[Loc(kClockDone)];
    if (!(done & BitOf(kClockLatchBit)))
        return;
    done = static_cast<uint8_t>(done & ~BitOf(kClockLatchBit));
    const uint8_t* t = &m_ram[Loc(kClockDay)];
    const int day = t[0], month = t[1], year = t[2], hour = t[3], minute = t[4], second = t[5];
    if (day < 1 || day > 31 || month < 1 || month > 12 || year > 99 || hour > 23 || minute > 59 || second > 59)
        return;
    const int minuteOfMonth = (day - 1) * 1440 + hour * 60 + minute;
    m_status.clock = {static_cast<uint8_t>(year), static_cast<uint8_t>(month - 1),
                      static_cast<uint8_t>(minuteOfMonth >> 8), static_cast<uint8_t>(minuteOfMonth)};
    ++m_clocksTaken;
}

bool SimulatedPanel::AnswerCommandFrame(const Bytes& f, std::vector<Bytes>& out)
{
    const bool one = f.size() == 5 && f[0] == 0xE5;
    const bool two = f.size() == 6 && f[0] == 0xE6;
    if (!one && !two)
        return false;
    const uint8_t op = f[1], a = f[2];
    const int n = one ? 1 : 2;
    auto ram = [&](int i) -> uint8_t& { return m_ram[static_cast<uint8_t>(a + i)]; };

    switch (op) {
    case kRead: {
        Bytes reply = {f[0], kRead, a};
        for (int i = 0; i < n; ++i)
            reply.push_back(ram(i));
        if (a == Loc(kClockBusy) && clockBusy.load() > 0)
            reply[3] |= 0x01; // still locked
        out.push_back(WithChecksum(reply));
        return true;
    }
    case kAnd:
    case kOr:
    case kXor:
        for (int i = 0; i < n; ++i) {
            const uint8_t m = f[3 + static_cast<size_t>(i)];
            uint8_t& b = ram(i);
            b = static_cast<uint8_t>(op == kAnd ? b & m : op == kOr ? b | m : b ^ m);
        }
        break;
    case kWrite:
        if (!two)
            return false;
        ram(0) = f[3];
        ram(1) = f[4];
        break;
    case kPanelCommand: {
        if (!two || a != Loc(kCommand))
            return false;
        // A command counts once: only a toggle bit that differs from the
        // last one taken carries a new command; a repeat is just echoed.
        const uint8_t mask = BitOf(kToggleBit);
        uint8_t& toggle = m_ram[Loc(kToggle)];
        if ((f[4] & mask) != (toggle & mask)) {
            toggle = static_cast<uint8_t>((toggle & ~mask) | (f[4] & mask));
            RunPanelCommand(f[3]);
        }
        break;
    }
    case kPgmSwitch:
        if (!two || a != Loc(kPgmCommand))
            return false;
        m_status.pgmStates ^= f[3];
        break;
    default:
        return false;
    }
    LatchClock();
    StatusFromRam();
    out.push_back(f); // echoed
    return true;
}

} // namespace corvane::peer
