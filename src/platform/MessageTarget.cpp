/*
 * Routes messages from worker threads to a window, and frees the heap blocks that some messages
 * carry when no window takes them. MessageTargetSlot holds the current target behind a mutex:
 * posts pass through under that lock, while Send copies the target out first.
 * RecordingMessageTarget keeps every message with a copy of its block and sets an auto-reset event
 * on each one, which WaitFor uses to block until a matching message appears.
 */
#include "platform/MessageTarget.h"

#include "platform/Messages.h"

namespace corvane {

std::vector<uint8_t> TakePostedBlock(uint32_t message, uint64_t wParam, int64_t lParam)
{
    std::vector<uint8_t> out;
    if (lParam == 0)
        return out;
    if (message == WM_PANEL_STATUS && (wParam & PANEL_STATUS_HAS_BLOCK)) {
        auto* p = reinterpret_cast<uint8_t*>(lParam);
        // The length of a panel status block sits in bits 8 to 14 of wParam, so it is at most 127
        // bytes; when those bits hold 12, twelve bytes are copied before the array is deleted.
        size_t len = (wParam >> 8) & 0x7F;
        out.assign(p, p + len);
        delete[] p;
    } else if ((message == WM_PROGRESS && wParam == PROGRESS_STATUS) || message == WM_SET_PANEL_STATUS_TEXT) {
        // These two messages carry a heap std::string instead of a byte array.
        auto* s = reinterpret_cast<std::string*>(lParam);
        out.assign(s->begin(), s->end());
        delete s;
    }
    return out;
}

void PostMessageTo(MessageTarget* target, uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (target)
        target->Post(message, wParam, lParam);
    else
        TakePostedBlock(message, wParam, lParam);
}

void MessageTargetSlot::Attach(MessageTarget* target)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_target = target;
}

bool MessageTargetSlot::Attached() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_target != nullptr;
}

void MessageTargetSlot::Post(uint32_t message, uint64_t wParam, int64_t lParam)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Posting under the lock makes Attach and Detach wait for any post in progress.
    PostMessageTo(m_target, message, wParam, lParam);
}

void MessageTargetSlot::Send(uint32_t message, uint64_t wParam, int64_t lParam)
{
    MessageTarget* target;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The target is copied out and the lock released before delivery, so the window can post
        // to this slot while handling the message without blocking on the same mutex.
        target = m_target;
    }
    if (target)
        target->Send(message, wParam, lParam);
    else
        TakePostedBlock(message, wParam, lParam);
}

void RecordingMessageTarget::Post(uint32_t message, uint64_t wParam, int64_t lParam)
{
    // The block is taken over at once, so the recorded copy is all that remains of it.
    Message m{message, wParam, lParam, TakePostedBlock(message, wParam, lParam)};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(std::move(m));
    }
    // The event is set after the append, so a waiter woken by it finds the message.
    m_posted.Set();
}

std::vector<RecordingMessageTarget::Message> RecordingMessageTarget::Messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

std::vector<RecordingMessageTarget::Message> RecordingMessageTarget::Take()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Message> out;
    out.swap(m_messages);
    return out;
}

size_t RecordingMessageTarget::Count(uint32_t message) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& m : m_messages)
        n += (m.message == message);
    return n;
}

bool RecordingMessageTarget::WaitFor(uint32_t message, uint64_t wParam, std::chrono::milliseconds timeout,
                                     Message* out)
{
    auto deadline = AutoResetEvent::Clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& m : m_messages) {
                // A wParam of ~0 matches any wParam; the first match in record order is returned
                // and stays recorded.
                if (m.message == message && (wParam == ~uint64_t{0} || m.wParam == wParam)) {
                    if (out)
                        *out = m;
                    return true;
                }
            }
        }
        // A post that lands between the scan and this wait is not lost, because the event stays
        // set until it is consumed.
        if (!m_posted.WaitUntil(deadline))
            return false;
    }
}

} // namespace corvane
