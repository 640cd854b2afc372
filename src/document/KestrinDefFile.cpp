/*
 * Writes a KestrinSettings record as numbered text items and reads it back. FormatKestrinDef sends
 * each field through DefWriter in a fixed order, and ParseInto pulls the same fields in the same
 * order through DefReader. Each item takes one line whether or not it reads, or two for a raw LF
 * byte, so a bad line leaves only its own field unchanged. Parsing always starts from
 * KestrinDefaultSettings.
 */
#include "document/KestrinDefFile.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "document/SafeFile.h"

namespace corvane {
namespace {

using K = KestrinSettings;

// A line longer than this is no line of this file.
constexpr size_t kMaxLineLength = 256;

// Text as it goes on a line: up to the first NUL, CR or LF.
std::string LineText(std::string_view text)
{
    // The three-byte view keeps the NUL in the set, which a plain literal would drop. With none of
    // the three present, npos keeps the whole text; "ab\rc" gives "ab".
    const size_t end = text.find_first_of(std::string_view("\0\r\n", 3));
    return std::string(text.substr(0, end));
}

// Collects the file's text in memory, one CR LF line per item; Take hands the text over by moving
// it out.
class DefWriter {
public:
    void Line(std::string_view text)
    {
        m_out.append(text);
        m_out.append("\r\n");
    }
    void Hex(uint32_t v) { Line(Format("%x", v)); }
    void Dec(uint32_t v) { Line(Format("%u", v)); }
    // One raw character; a LF goes out as CR LF, as a text-mode stream writes it.
    void RawChar(uint8_t c) { Line(c == '\n' ? std::string("\r\n") : std::string(1, static_cast<char>(c))); }
    // Writes count consecutive 16-bit words, two bytes apart from offset, as tab-separated
    // decimals on one line, such as "1\t20\t300\t4". DefReader::Words splits them again on any
    // whitespace.
    void Words(const K& k, size_t offset, int count)
    {
        std::string s;
        for (int i = 0; i < count; ++i) {
            if (i != 0)
                s += '\t';
            s += Format("%u", k.Word(offset + 2 * static_cast<size_t>(i)));
        }
        Line(s);
    }
    std::string Take() { return std::move(m_out); }

private:
    static std::string Format(const char* fmt, uint32_t v)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, fmt, v);
        return buf;
    }
    std::string m_out;
};

// Four lines per server: flags in hex, port in decimal, the address, then keep-alive in decimal.
// kServerDotted picks the address form: either a 32-bit hex number, or the address text cut at its
// first NUL, CR or LF.
void WriteServer(DefWriter& w, const K& k, int server)
{
    const size_t base = K::ServerOffset(server);
    const uint16_t flags = k.Word(base + K::kServerFlags);
    w.Hex(flags);
    w.Dec(k.Word(base + K::kServerPort));
    if (flags & K::kServerDotted)
        w.Hex(k.Dword(base + K::kServerAddress));
    else
        w.Line(LineText(k.Text(base + K::kServerAddress, K::kServerAddressSize)));
    w.Dec(k.Word(base + K::kServerKeepAlive));
}

// Every method consumes its line even when the item does not read. At the end of input Next fails
// and the field keeps what the record held.
class DefReader {
public:
    DefReader(std::istream& in, K& k) : m_lines(in, kMaxLineLength), m_k(k) {}

    void Password()
    {
        std::string line;
        // Only a line of one to four characters is taken; an empty or longer line leaves the
        // password as it was. A shorter line is padded with zero bytes, so "12" stores
        // '1','2',0,0.
        if (!Next(line) || line.empty() || line.size() > 4)
            return;
        for (size_t i = 0; i < 4; ++i)
            m_k.SetByte(K::kPassword + i, i < line.size() ? static_cast<uint8_t>(line[i]) : 0);
    }
    void Byte(size_t offset)
    {
        // One character; an empty line followed by another empty line is a
        // LF written as CR LF.
        std::string line;
        if (!Next(line))
            return;
        // A line of two or more characters reads as nothing, and the byte keeps its value.
        if (line.size() == 1) {
            m_k.SetByte(offset, static_cast<uint8_t>(line[0]));
        } else if (line.empty()) {
            std::string next;
            // Peeking means a lone empty line consumes only itself and leaves the next item's line
            // in place.
            if (m_lines.Peek(next) && next.empty()) {
                m_lines.Next(next);
                m_k.SetByte(offset, '\n');
            }
        }
    }
    // A line that stands for a byte the file does not keep: "0" reads as 0.
    void ZeroByte(size_t offset)
    {
        std::string line;
        if (Next(line) && line == "0")
            m_k.SetByte(offset, 0);
    }
    void Word(size_t offset, int base)
    {
        std::string line;
        uint64_t v;
        // base matches what the writer used. A value above 0xFFFF or a cut line does not read.
        if (Next(line) && ParseNumber(line, base, 0xFFFF, v))
            m_k.SetWord(offset, static_cast<uint16_t>(v));
    }
    void Dword(size_t offset)
    {
        std::string line;
        uint64_t v;
        if (Next(line) && ParseNumber(line, 16, 0xFFFFFFFFu, v))
            m_k.SetDword(offset, static_cast<uint32_t>(v));
    }
    void Text(size_t offset, size_t size)
    {
        std::string line;
        if (Next(line))
            m_k.SetText(offset, size, line); // cut to the field less one byte
    }
    // Blank-separated words on one line; each one that reads is taken.
    void Words(size_t offset, int count)
    {
        std::string line;
        if (!Next(line))
            return;
        // A cut line is dropped whole, so no word is taken from a truncated list.
        if (m_lines.LastWasCut())
            return;
        std::istringstream items(line);
        for (int i = 0; i < count; ++i) {
            std::string item;
            uint64_t v;
            if (!(items >> item))
                return;
            // A word that does not parse is skipped, but later words still go to their own
            // positions. For example, "5 x 7" sets words 0 and 2. Fewer words than count leave the
            // rest unchanged.
            if (ParseUnsigned(item, 10, 0xFFFF, v))
                m_k.SetWord(offset + 2 * static_cast<size_t>(i), static_cast<uint16_t>(v));
        }
    }
    void Server(int server)
    {
        const size_t base = K::ServerOffset(server);
        Word(base + K::kServerFlags, 16);
        Word(base + K::kServerPort, 10);
        std::string line;
        if (Next(line)) {
            uint64_t v;
            // The flags just read decide the address form, as in WriteServer. When that line did
            // not read, the record's existing flags decide it.
            if (!(m_k.Word(base + K::kServerFlags) & K::kServerDotted)) {
                m_k.SetText(base + K::kServerAddress, K::kServerAddressSize, line);
            } else if (ParseNumber(line, 16, 0xFFFFFFFFu, v)) {
                m_k.SetDword(base + K::kServerAddress, static_cast<uint32_t>(v));
                // A dotted address fills the first four bytes with the number and sets the rest of
                // the address field to 0xFF. A number that does not read leaves the field
                // unchanged.
                for (size_t i = 4; i < K::kServerAddressSize; ++i)
                    m_k.SetByte(base + K::kServerAddress + i, 0xFF);
            }
        }
        Word(base + K::kServerKeepAlive, 10);
    }

private:
    bool Next(std::string& line) { return m_lines.Next(line); }
    // A number on a line that was too long to keep whole does not read.
    bool ParseNumber(const std::string& line, int base, uint64_t max, uint64_t& v) const
    {
        return !m_lines.LastWasCut() && ParseUnsigned(line, base, max, v);
    }
    BoundedLineReader m_lines;
    K& m_k;
};

// The order of calls is the file layout and must match FormatKestrinDef item for item; the
// trailing numbers are the writer's item numbers. Items 8 and 36 are always written as "0", so
// reading them stores 0 in kReserved12 and kReserved162.
void ParseInto(std::istream& in, K& k)
{
    DefReader r(in, k);
    r.Password();                          // 1
    r.Word(K::kAccount, 16);               // 2
    r.Byte(K::kOptions);                   // 3
    r.ZeroByte(K::kReserved7);             // 4
    r.Byte(K::kReserved8);                 // 5
    r.ZeroByte(K::kReserved9);             // 6
    r.Word(K::kNetworkFlags, 16);          // 7
    r.Word(K::kReserved12, 10);            // 8
    r.Word(K::kLocalPort, 10);             // 9
    for (size_t i = 0; i < 5; ++i)         // 10-14
        r.Dword(K::kIpAddress + 4 * i);
    r.Server(0);                           // 15-18
    r.Server(1);                           // 19-22
    r.Text(K::kUpdateHost, K::kUpdateHostSize); // 23
    // Reads every word from kUpdatePort through kTamperCode inclusive, one decimal line each, as
    // the writer's matching loop emits them.
    for (size_t off = K::kUpdatePort; off <= K::kTamperCode; off += 2) // 24-35
        r.Word(off, 10);
    r.Word(K::kReserved162, 10);           // 36
    r.Words(K::kPgmCodes, 4);              // 37
    r.Words(K::kPgmTimes, 4);              // 38
    r.Word(K::kGprsWord1, 10);             // 39
    r.Word(K::kGprsWord2, 10);             // 40
    r.Text(K::kSim1Apn, K::kApnSize);      // 41-46
    r.Text(K::kSim1User, K::kSimTextSize);
    r.Text(K::kSim1Password, K::kSimTextSize);
    r.Text(K::kSim2Apn, K::kApnSize);
    r.Text(K::kSim2User, K::kSimTextSize);
    r.Text(K::kSim2Password, K::kSimTextSize);
    for (size_t i = 0; i < 5; ++i)         // 47-51
        r.Word(K::kGprsCodes + 2 * i, 10);
}

} // namespace

std::string FormatKestrinDef(const KestrinSettings& k)
{
    DefWriter w;
    std::string password;
    // The four password bytes pass through LineText, so the line stops at the first zero byte:
    // '1','2',0,0 gives "12". An all-zero password gives an empty line, which the reader does not
    // take.
    for (size_t i = 0; i < 4; ++i)
        password += static_cast<char>(k.Byte(K::kPassword + i));
    w.Line(LineText(password));            // 1
    w.Hex(k.Word(K::kAccount));            // 2
    // Options and kReserved8 are written as their raw character. A LF becomes two empty lines,
    // which DefReader::Byte recognises.
    w.RawChar(k.Byte(K::kOptions));        // 3
    // kReserved7 and kReserved9 are not kept; their lines are the constant "0", which ZeroByte
    // reads back as 0.
    w.Line("0");                           // 4
    w.RawChar(k.Byte(K::kReserved8));      // 5
    w.Line("0");                           // 6
    w.Hex(k.Word(K::kNetworkFlags));       // 7
    w.Line("0");                           // 8
    w.Dec(k.Word(K::kLocalPort));          // 9
    for (size_t i = 0; i < 5; ++i)         // 10-14
        w.Hex(k.Dword(K::kIpAddress + 4 * i));
    WriteServer(w, k, 0);                  // 15-18
    WriteServer(w, k, 1);                  // 19-22
    w.Line(LineText(k.Text(K::kUpdateHost, K::kUpdateHostSize))); // 23
    for (size_t off = K::kUpdatePort; off <= K::kTamperCode; off += 2) // 24-35
        w.Dec(k.Word(off));
    w.Line("0");                           // 36
    w.Words(k, K::kPgmCodes, 4);           // 37
    w.Words(k, K::kPgmTimes, 4);           // 38
    w.Dec(k.Word(K::kGprsWord1));          // 39
    w.Dec(k.Word(K::kGprsWord2));          // 40
    w.Line(LineText(k.Text(K::kSim1Apn, K::kApnSize))); // 41-46
    w.Line(LineText(k.Text(K::kSim1User, K::kSimTextSize)));
    w.Line(LineText(k.Text(K::kSim1Password, K::kSimTextSize)));
    w.Line(LineText(k.Text(K::kSim2Apn, K::kApnSize)));
    w.Line(LineText(k.Text(K::kSim2User, K::kSimTextSize)));
    w.Line(LineText(k.Text(K::kSim2Password, K::kSimTextSize)));
    for (size_t i = 0; i < 5; ++i)         // 47-51
        w.Dec(k.Word(K::kGprsCodes + 2 * i));
    return w.Take();
}

KestrinSettings ParseKestrinDef(std::string_view text)
{
    KestrinSettings k = KestrinDefaultSettings;
    std::istringstream in{std::string(text)};
    ParseInto(in, k);
    return k;
}

bool WriteKestrinDefFile(const std::filesystem::path& path, const KestrinSettings& settings)
{
    return WriteFileAtomically(path, FormatKestrinDef(settings));
}

bool ReadKestrinDefFile(const std::filesystem::path& path, KestrinSettings& settings)
{
    settings = KestrinDefaultSettings;
    // A file over kMaxKestrinDefSize, or one that cannot be read, gives no bytes. Any file that is
    // read returns true, however few items it held.
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxKestrinDefSize);
    if (!bytes)
        return false;
    std::istringstream in(std::string(bytes->begin(), bytes->end()));
    ParseInto(in, settings);
    return true;
}

} // namespace corvane
