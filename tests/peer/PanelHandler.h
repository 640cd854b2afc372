#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::peer {

using Bytes = std::vector<uint8_t>;

// The panel behind the simulated module. The module hands it every frame the
// program sent (checksum included) and relays each frame it answers with in
// a datagram of its own. Runs on the module's thread.
class PanelHandler {
public:
    virtual ~PanelHandler() = default;
    virtual std::vector<Bytes> OnFrame(const Bytes& frame) = 0;
};

// What the panel expects of a frame from the program: one frame per
// datagram, its length given by the low four bits of the command, and a
// checksum that makes the byte sum 0. Empty when the frame is good.
std::string PanelRequestFault(const Bytes& frame);

// A panel that checks and records every frame and answers through a
// replaceable reply function (none by default). Rejected frames get no answer.
class RecordingPanel : public PanelHandler {
public:
    using Reply = std::function<std::vector<Bytes>(const Bytes& frame)>;

    void SetReply(Reply reply);
    std::vector<Bytes> OnFrame(const Bytes& frame) override;

    std::vector<Bytes> Accepted() const;
    std::vector<std::string> Rejected() const;
    // Waits until at least n frames were accepted.
    bool WaitAccepted(size_t n, std::chrono::milliseconds timeout) const;
    bool WaitRejected(size_t n, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    Reply m_reply;
    std::vector<Bytes> m_accepted;
    std::vector<std::string> m_rejected;
};

Bytes WithChecksum(Bytes frame);

} // namespace corvane::peer
