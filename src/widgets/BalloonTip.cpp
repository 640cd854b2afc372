/*
 * Shows a self-deleting tooltip-style label under a control; the label watches the control through
 * an event filter and closes on the control's input, focus loss or hiding, or when a single-shot
 * timer fires.
 */
#include "widgets/BalloonTip.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace corvane {

BalloonTip::BalloonTip(const QString& text, QWidget* control, int lifeMs)
    : QLabel(text, control, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_control(control)
{
    setObjectName("BalloonTip");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWordWrap(false);
    setMargin(6);
    setStyleSheet("QLabel { background: #ffffe1; color: black; border: 1px solid #767676; border-radius: 6px; }");
    // A tooltip window is placed in screen coordinates, hence mapToGlobal of the control's
    // bottom-left.
    QPoint at = control ? control->mapToGlobal(QPoint(0, control->height())) : QPoint(0, 0);
    move(at);
    adjustSize();
    if (control)
        control->installEventFilter(this);
    // The timer is tied to this label, so it does not fire once an earlier close has deleted it.
    QTimer::singleShot(lifeMs, this, &BalloonTip::Close);
}

void BalloonTip::Close()
{
    if (m_control)
        m_control->removeEventFilter(this);
    close();
}

bool BalloonTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::InputMethod:
        case QEvent::FocusOut:
        case QEvent::Hide:
            Close();
            break;
        default:
            break;
        }
    }
    // Returning false lets the control still handle the event that closed the balloon.
    return false;
}

BalloonTip* CreateBalloonTip(const QString& text, QWidget* control, int lifeMs)
{
    auto* tip = new BalloonTip(text, control, lifeMs);
    tip->show();
    return tip;
}

} // namespace corvane
