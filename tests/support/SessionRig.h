#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "document/CUploadDoc.h"
#include "link/session/CUploadData.h"
#include "peer/SimulatedPanel.h"
#include "platform/MessageTarget.h"
#include "support/LoopbackRig.h"

namespace corvane::testing {

// A panel session over 127.0.0.1: the program side (context, a document
// with its session block, recording main window and module page) facing the
// simulated module with a simulated panel behind it. The module link counts
// as open unless a test marks it down (then the session opens it; the
// connection settings point at the module). The RAM location table is the
// document's, and every wait is shortened.
struct SessionRig {
    static constexpr int kDefaultDivisor = 20;

    explicit SessionRig(peer::SimulatedPanel::Identity identity = {}, int divisor = kDefaultDivisor);
    ~SessionRig();

    LoopbackRig link;
    std::shared_ptr<peer::SimulatedPanel> panel;
    CUploadDoc doc{link.ctx};
    CUploadData& data = doc.m_data; // the document's session block
    RecordingMessageTarget window;
    RecordingMessageTarget modulePage;

    bool ok = false;
    ProgramContext& ctx() { return link.ctx; }

    bool Start() { return ctx().sessionWorker.Start(data); }
    // Waits for the login to complete (status "Conectado").
    bool WaitOnline(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits for the session's end and joins the worker.
    bool WaitEnded(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the panel has sent n status frames.
    bool WaitStatusFrames(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Frames the panel got, checksum dropped.
    std::vector<peer::Bytes> PanelFrames() const;
    // WM_SHOW_MESSAGE string ids, in order.
    std::vector<uint64_t> ShownTexts() const;
    // wParams of one message number, in order.
    std::vector<uint64_t> Params(uint32_t message) const;
};

// The rig's waits: pacing shortened by `divisor`, the session's time-outs
// (module replies, panel frame, panel silence, receiver join) at full length.
Timeouts SessionTimeouts(int divisor);

// Polls `done` until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

} // namespace corvane::testing
