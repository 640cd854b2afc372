/*
 * Reads and writes the connection file: twelve lines in a fixed order, with decimal ports and
 * server names first and hexadecimal fields after them. Loading reads the whole file within a size
 * bound, then ConfigReader pulls one line per value through a BoundedLineReader, and the chain
 * stops at the first value that fails. Saving checks the ports, formats every value as a line
 * ending in CR LF, and writes the file atomically.
 */
#include "document/ConnectionConfig.h"

#include <cstdio>
#include <sstream>

#include "document/Archive.h"
#include "document/SafeFile.h"
#include "platform/TextCodec.h"

namespace corvane {
namespace {

// Longer lines are cut here: no value of this file comes near it.
constexpr size_t kMaxLineLength = 1024;
// The password is cut to four characters both when it is read and when it is written.
constexpr size_t kPasswordLength = 4;

// A text as it goes on one line: 8-bit, stopped at a line break.
std::string LineText(std::string_view eightBit)
{
    // Example: "abc\r\ndef" becomes "abc", so a value can never add a line of its own.
    return std::string(eightBit.substr(0, eightBit.find_first_of("\r\n")));
}

class ConfigReader {
public:
    explicit ConfigReader(std::istream& in) : m_lines(in, kMaxLineLength) {}

    bool Text(std::string& out)
    {
        std::string line;
        if (!m_lines.Next(line))
            return false;
        // Text lines are stored in Windows-1252 and kept in UTF-8.
        out = Cp1252ToUtf8(line);
        return true;
    }
    bool Password(std::string& out)
    {
        std::string line;
        if (!m_lines.Next(line))
            return false;
        // The password is taken as raw bytes, with no code-page conversion.
        out = line.substr(0, kPasswordLength);
        return true;
    }
    template <typename T>
    bool Number(T& out, int base, uint64_t max)
    {
        std::string line;
        uint64_t v;
        // A line that was cut is refused, so a long run of digits is not read by its first 1024
        // characters alone.
        if (!m_lines.Next(line) || m_lines.LastWasCut() || !ParseUnsigned(line, base, max, v))
            return false;
        // ParseUnsigned has already bounded v by max, so the narrowing cast keeps the value.
        out = static_cast<T>(v);
        return true;
    }

private:
    BoundedLineReader m_lines;
};

void ReadLines(std::istream& in, ConnectionGlobals& g)
{
    ConfigReader r(in);
    // Each step runs only when all before it read.
    (void)(r.Number(g.g_LocalPort, 10, 0xFFFF) && r.Text(g.g_CallbackServer) &&
        r.Number(g.g_CallbackPort, 10, 0xFFFF) && r.Text(g.g_UpdateServer) &&
        r.Number(g.g_UpdatePort, 10, 0xFFFF) && r.Number(g.g_PanelPort, 10, 0xFFFF) &&
        r.Number(g.g_PanelAddress, 16, 0xFFFFFFFFu) && r.Password(g.g_Password) &&
        r.Number(g.g_Account, 16, 0xFFFF) && r.Number(g.g_UseDefaultIds, 16, 0x7FFFFFFF) &&
        r.Number(g.g_PanelId, 16, 0xFFFF) && r.Number(g.g_PcId, 16, 0xFFFF));
}

bool PortInRange(int port)
{
    return port >= 0 && port <= 0xFFFF;
}

} // namespace

uint32_t LoadConnectionConfig(const std::filesystem::path& path, ConnectionGlobals& globals)
{
    uint32_t result = 0;
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxConnectionConfigSize);
    if (!bytes) {
        // An unreadable or oversized file resets every global, not only the ones the file would
        // hold.
        globals = ConnectionGlobals{};
        result = IDS_CONFIG_MISSING;
    } else {
        std::istringstream in(std::string(bytes->begin(), bytes->end()));
        ReadLines(in, globals);
    }
    // This runs on both paths, so the Defaults values always match what was just loaded.
    globals.g_DefaultUpdatePort = globals.g_UpdatePort;
    globals.g_DefaultUpdateServer = globals.g_UpdateServer;
    return result;
}

std::string FormatConnectionConfig(const ConnectionGlobals& g)
{
    std::string out;
    auto line = [&out](std::string_view text) {
        out.append(text);
        out.append("\r\n");
    };
    auto number = [&line](const char* fmt, unsigned long v) {
        // Twenty-four characters hold the widest 64-bit unsigned long in decimal, plus the
        // terminator.
        char buf[24];
        std::snprintf(buf, sizeof buf, fmt, v);
        line(buf);
    };
    number("%lu", static_cast<unsigned long>(g.g_LocalPort));
    line(LineText(Utf8ToCp1252(g.g_CallbackServer)));
    number("%lu", static_cast<unsigned long>(g.g_CallbackPort));
    line(LineText(Utf8ToCp1252(g.g_UpdateServer)));
    number("%lu", static_cast<unsigned long>(g.g_UpdatePort));
    number("%lu", g.g_PanelPort);
    // From here on hexadecimal.
    number("%lx", g.g_PanelAddress);
    line(LineText(g.g_Password).substr(0, kPasswordLength));
    // Padded to four lowercase hex digits, so 0x1A is written as "001a".
    number("%04lx", g.g_Account);
    number("%lx", static_cast<unsigned long>(static_cast<unsigned>(g.g_UseDefaultIds)));
    number("%04lx", g.g_PanelId);
    number("%04lx", g.g_PcId);
    return out;
}

uint32_t SaveConnectionConfig(const std::filesystem::path& path, const ConnectionGlobals& values)
{
    if (values.g_PanelPort < 10 || !PortInRange(values.g_LocalPort) ||
        !PortInRange(values.g_CallbackPort) || !PortInRange(values.g_UpdatePort))
        return IDS_PORT_OUT_OF_RANGE;
    return WriteFileAtomically(path, FormatConnectionConfig(values)) ? 0 : IDS_FILE_SAVE_FAILED;
}

} // namespace corvane
