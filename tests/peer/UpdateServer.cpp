/*
 * Answers each firmware query datagram by scheduling the stored script, one encoded datagram per
 * step, to the address that sent the query, with Pause steps only adding time and a Stall step
 * ending the run. SendStep lets a test carry the exchange on afterwards by sending single steps to
 * whichever module queried last. Query, IsQuery, Encode and Decode fix the wire format: "FWQ"
 * followed by a little-endian 32-bit version, and five-byte steps made of a kind byte and a
 * little-endian value. The mutex guards the script, the query count and the last querier; both
 * sending paths copy what they need under it and schedule without holding it.
 */
#include "peer/UpdateServer.h"

#include <cstring>

namespace corvane::peer {

namespace {
constexpr char kQuery[3] = {'F', 'W', 'Q'};
constexpr size_t kStepSize = 5;
} // namespace

void UpdateServer::SetScript(std::vector<UpdateStep> script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = std::move(script);
}

size_t UpdateServer::Queries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queries;
}

bool UpdateServer::SendStep(const UpdateStep& step)
{
    std::optional<sockaddr_in> to;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The address is copied under the lock so that Schedule runs without holding it.
        to = m_lastQuerier;
    }
    if (!to)
        return false;
    // Sent at once, with no stepDelay; false only while no query has arrived yet.
    Schedule(Encode(step), *to, Clock::now(), false);
    return true;
}

std::vector<uint8_t> UpdateServer::Query(uint32_t version)
{
    std::vector<uint8_t> q(kQuery, kQuery + sizeof kQuery);
    // Little-endian: version 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        q.push_back(static_cast<uint8_t>(version >> (8 * i)));
    return q;
}

bool UpdateServer::IsQuery(const uint8_t* bytes, size_t n)
{
    // Exactly seven bytes with the "FWQ" prefix; the version bytes themselves are not checked.
    return n == sizeof kQuery + 4 && std::memcmp(bytes, kQuery, sizeof kQuery) == 0;
}

std::vector<uint8_t> UpdateServer::Encode(const UpdateStep& step)
{
    std::vector<uint8_t> b{step.kind};
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(step.value >> (8 * i)));
    return b;
}

bool UpdateServer::Decode(const uint8_t* bytes, size_t n, UpdateStep* step)
{
    // Only kinds from Latest to Stall are accepted; Pause lies past Stall and is rejected, as is
    // any datagram that is not five bytes long.
    if (n != kStepSize || bytes[0] < UpdateStep::Latest || bytes[0] > UpdateStep::Stall)
        return false;
    step->kind = static_cast<UpdateStep::Kind>(bytes[0]);
    step->value = static_cast<uint32_t>(bytes[1]) | static_cast<uint32_t>(bytes[2]) << 8 |
                  static_cast<uint32_t>(bytes[3]) << 16 | static_cast<uint32_t>(bytes[4]) << 24;
    return true;
}

void UpdateServer::OnDatagram(const uint8_t* bytes, size_t n, const sockaddr_in& from)
{
    if (!IsQuery(bytes, n))
        return;
    std::vector<UpdateStep> script;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_queries;
        m_lastQuerier = from;
        script = m_script;
    }
    // The due times accumulate from now: with stepDelay 5 ms, the script [NewVersion, Pause 100,
    // Progress] sends NewVersion at +5 ms and Progress at +110 ms.
    auto due = Clock::now();
    for (const UpdateStep& step : script) {
        // Steps after a Stall are never scheduled; the test must go on with SendStep.
        if (step.kind == UpdateStep::Stall)
            break;
        if (step.kind == UpdateStep::Pause) {
            due += std::chrono::milliseconds(step.value);
            continue;
        }
        due += stepDelay;
        Schedule(Encode(step), from, due, false);
    }
}

} // namespace corvane::peer
