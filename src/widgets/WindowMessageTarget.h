#pragma once
#include <cstdint>
#include <vector>

#include <QEvent>
#include <QObject>

#include "platform/MessageTarget.h"

namespace corvane {

// A message a worker thread posted, delivered to a window on the UI thread.
class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(uint32_t message, uint64_t wParam, int64_t lParam);
    // A heap block nobody took (the window went first) is freed here.
    ~WindowMessageEvent() override;
    static QEvent::Type EventType();

    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    // The message's heap block, handed over (empty when it has none).
    std::vector<uint8_t> TakeBlock();
    // The handler takes lParam's block as it is and frees it itself.
    int64_t ReleaseBlock();

private:
    bool m_taken = false;
};

// Posts to a window from any thread: each message arrives as a
// WindowMessageEvent in the window's customEvent. The window owns its
// target and must be out of every sender's reach before it is destroyed.
class WindowMessageTarget : public MessageTarget {
public:
    explicit WindowMessageTarget(QObject* window) : m_window(window) {}
    void Post(uint32_t message, uint64_t wParam, int64_t lParam) override;
    // On the window's own thread the message is handled before this returns;
    // from another thread it is posted.
    void Send(uint32_t message, uint64_t wParam, int64_t lParam) override;

private:
    QObject* m_window;
};

} // namespace corvane
