#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "peer/PeerEndpoint.h"

namespace corvane::peer {

// What the update server tells the module, one message each; the module
// turns each into its report to the program.
struct UpdateStep {
    enum Kind : uint8_t {
        Latest = 1,        // the module's version is the newest
        NewVersion,        // value: the version offered
        DownloadStart,
        Progress,          // value: percent
        ShortProgress,     // a progress report without its position
        Restart,           // the download starts over
        Completed,
        Cancel,
        HardwareError,     // the module fails to write the image
        Stall,             // nothing more comes
        Pause,             // value: milliseconds before the next step (nothing is sent)
    };
    Kind kind;
    uint32_t value = 0;
};

// The firmware update server on 127.0.0.1: answers the module's query with
// its script, one datagram per step, `stepDelay` apart. The exchange with the
// module is its own: a query "FWQ" with the module's version, and steps of
// five bytes (kind, value little-endian).
class UpdateServer : public PeerEndpoint {
public:
    explicit UpdateServer(std::vector<UpdateStep> script = {}) : m_script(std::move(script)) {}
    ~UpdateServer() override { Stop(); }

    void SetScript(std::vector<UpdateStep> script);
    size_t Queries() const;
    // Sends `step` now to the module that queried last (a script that
    // stalled goes on when the test says so). False before any query.
    bool SendStep(const UpdateStep& step);

    std::chrono::milliseconds stepDelay{5};

    static std::vector<uint8_t> Query(uint32_t version);
    static bool IsQuery(const uint8_t* bytes, size_t n);
    static std::vector<uint8_t> Encode(const UpdateStep& step);
    static bool Decode(const uint8_t* bytes, size_t n, UpdateStep* step);

protected:
    void OnDatagram(const uint8_t* bytes, size_t n, const sockaddr_in& from) override;

private:
    mutable std::mutex m_mutex;
    std::vector<UpdateStep> m_script;
    size_t m_queries = 0;
    std::optional<sockaddr_in> m_lastQuerier;
};

} // namespace corvane::peer
