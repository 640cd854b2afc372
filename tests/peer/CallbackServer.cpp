/*
 * Plays the callback server in the peer tests. Each datagram is parsed without a key. An empty
 * end-of-session datagram is only counted; anything else is checked field by field as a call-me
 * request. Every fault is recorded as a violation under the mutex. Only a request with no faults
 * is counted, answered with an acknowledgement scheduled on the endpoint's own thread, and handed
 * to the simulated module, which then calls the program back. The acknowledge and callModule
 * switches let a test drop either answer.
 */
#include "peer/CallbackServer.h"

#include <arpa/inet.h>

namespace corvane::peer {

using namespace wire;

// Returns a copy taken under the lock, so a test can read it while the endpoint thread keeps
// appending.
std::vector<std::string> CallbackServer::Violations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_violations;
}

size_t CallbackServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t CallbackServer::EndSessions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_endSessions;
}

void CallbackServer::OnDatagram(const uint8_t* bytes, size_t n, const sockaddr_in& from)
{
    std::vector<std::string> faults;
    auto d = ParseWire(bytes, n, std::nullopt, faults);
    // ParseWire gets no key, so an encrypted datagram always carries a fault. An end of session
    // with a payload falls through to the call-me checks and is reported as not a call-me request.
    if (d && faults.empty() && d->header.command == kEndSession && d->header.payloadLength == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_endSessions;
        return;
    }
    if (d) {
        const WireHeader& h = d->header;
        if (h.type != kTypeLink || h.command != kCallMe)
            faults.push_back("not a call-me request (command " + std::to_string(h.command) + ")");
        if (h.flags != kFlagMark)
            faults.push_back("flags " + std::to_string(h.flags));
        if (h.check != 1 || h.sourceId != kProgramId || h.destinationId != 0 || h.sessionId != 0)
            faults.push_back("call-me header fields");
        if (h.sequence != 1)
            faults.push_back("call-me sequence " + std::to_string(h.sequence));
        if (h.payloadLength != 6)
            faults.push_back("call-me payload of " + std::to_string(h.payloadLength) + " bytes");
        // The account is the first two payload bytes, low byte first: bytes 0x34 0x12 name account
        // 0x1234.
        if (h.payloadLength >= 4 && (d->payload[0] | (d->payload[1] << 8)) != m_module.options().account)
            faults.push_back("call-me for another account");
        if (h.payloadLength >= 4) {
            // The port the module is to call is the one the request came from.
            const unsigned port = d->payload[2] | (d->payload[3] << 8);
            // A port of 0 is accepted and means the request's source port.
            if (port != 0 && port != ntohs(from.sin_port))
                faults.push_back("call-me for port " + std::to_string(port) + ", sent from " +
                                 std::to_string(ntohs(from.sin_port)));
        }
        if (h.payloadLength == 6 && (d->payload[4] != 0 || d->payload[5] != 0))
            faults.push_back("call-me bytes 4 and 5 are not zero");
    }
    // When ParseWire returns nothing it has already put its reason into faults, so the drop is
    // still recorded as a violation.
    const bool good = d && faults.empty();
    uint16_t port = 0;
    WireHeader ack;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& f : faults)
            m_violations.push_back("callback server: " + f);
        if (!good)
            return;
        ++m_requests;
        ack.command = kAck;
        ack.sourceId = 1;
        // Acknowledgements are numbered 1, 2, 3 per server. The rest of the header keeps
        // WireHeader's defaults: type link, check 1, destination the program.
        ack.sequence = ++m_sequence;
    }
    // Reached only for a good request, whose payload is exactly 6 bytes, so bytes 2 and 3 exist.
    port = static_cast<uint16_t>(d->payload[2] | (d->payload[3] << 8));
    // The program's own port in the request: the module calls there.
    if (acknowledge)
        Schedule(BuildWire(ack, {}), from, Clock::now(), false);
    // A zero port in the request falls back to the port the request came from.
    if (callModule)
        m_module.CallProgram(port != 0 ? port : ntohs(from.sin_port));
}

} // namespace corvane::peer
