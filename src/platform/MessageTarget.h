#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AutoResetEvent.h"

namespace corvane {

// Where worker threads post what the windows must learn. The UI delivers
// posts on its own thread; heap blocks travel with their ownership rule
// (see Messages.h) and are freed by whoever handles the message.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual void Post(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
    // Synchronous delivery; by default the same as a post.
    virtual void Send(uint32_t message, uint64_t wParam, int64_t lParam) { Post(message, wParam, lParam); }
};

// Where the link threads reach a window, registered for the program's life.
// The window attaches itself and detaches before it goes: once Detach has
// returned no thread is inside a post to it any more. Posts without a window
// free the message's block.
class MessageTargetSlot : public MessageTarget {
public:
    void Attach(MessageTarget* target);
    void Detach() { Attach(nullptr); }
    bool Attached() const;
    void Post(uint32_t message, uint64_t wParam, int64_t lParam) override;
    // For the window's own thread (the one that attaches and detaches): the
    // window handles the message at once, and may post to this slot meanwhile.
    void Send(uint32_t message, uint64_t wParam, int64_t lParam) override;

private:
    mutable std::mutex m_lock;
    MessageTarget* m_target = nullptr;
};

// Takes over the heap block a message may carry and frees it, returning its
// bytes (for PROGRESS_STATUS and WM_SET_PANEL_STATUS_TEXT: the UTF-8 text). Empty when there is none.
std::vector<uint8_t> TakePostedBlock(uint32_t message, uint64_t wParam, int64_t lParam);

// Posts to the target; with no target the message's block is freed instead.
void PostMessageTo(MessageTarget* target, uint32_t message, uint64_t wParam, int64_t lParam);

// For tests: records every message with a copy of its block.
class RecordingMessageTarget : public MessageTarget {
public:
    struct Message {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
        std::vector<uint8_t> block;
    };

    void Post(uint32_t message, uint64_t wParam, int64_t lParam) override;

    std::vector<Message> Messages() const;
    std::vector<Message> Take();
    size_t Count(uint32_t message) const;
    // Waits until a message with this number (and wParam, unless ~0) has been
    // recorded; returns it, or nullptr-equivalent false on time-out.
    bool WaitFor(uint32_t message, uint64_t wParam, std::chrono::milliseconds timeout, Message* out = nullptr);

private:
    mutable std::mutex m_mutex;
    std::vector<Message> m_messages;
    AutoResetEvent m_posted;
};

} // namespace corvane
