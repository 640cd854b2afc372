/*
 * Messages reach a window as Qt custom events. Post queues a heap event that Qt delivers on the
 * window's thread and deletes; Send, on that thread, delivers a stack event at once. m_taken
 * records whether the handler took or released the block, and if it did neither, the destructor
 * still calls TakePostedBlock.
 */
#include "widgets/WindowMessageTarget.h"

#include <QCoreApplication>
#include <QThread>

namespace corvane {

WindowMessageEvent::WindowMessageEvent(uint32_t message_, uint64_t wParam_, int64_t lParam_)
    : QEvent(EventType()), message(message_), wParam(wParam_), lParam(lParam_)
{
}

WindowMessageEvent::~WindowMessageEvent()
{
    if (!m_taken)
        TakePostedBlock(message, wParam, lParam);
}

QEvent::Type WindowMessageEvent::EventType()
{
    // Registered on the first call and shared by every event after it.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

std::vector<uint8_t> WindowMessageEvent::TakeBlock()
{
    // TakeBlock and ReleaseBlock share m_taken: whichever is called second gets an empty vector or
    // 0.
    if (m_taken)
        return {};
    m_taken = true;
    return TakePostedBlock(message, wParam, lParam);
}

int64_t WindowMessageEvent::ReleaseBlock()
{
    if (m_taken)
        return 0;
    m_taken = true;
    return lParam;
}

void WindowMessageTarget::Send(uint32_t message, uint64_t wParam, int64_t lParam)
{
    // sendEvent must run on the receiver's thread, so a call from any other thread is posted
    // instead.
    if (QThread::currentThread() != m_window->thread()) {
        Post(message, wParam, lParam);
        return;
    }
    WindowMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(m_window, &event);
}

void WindowMessageTarget::Post(uint32_t message, uint64_t wParam, int64_t lParam)
{
    QCoreApplication::postEvent(m_window, new WindowMessageEvent(message, wParam, lParam));
}

} // namespace corvane
