#pragma once
#include <QLabel>
#include <QPointer>

namespace corvane {

// A balloon pointing the user at a control whose input was refused. It sits
// at the control's lower-left corner and goes by itself when the control
// gets input or loses the focus, or after its life time; the control owns
// it, and it deletes itself when it goes. Keep it in a QPointer to close
// it sooner (Close).
class BalloonTip : public QLabel {
    Q_OBJECT
public:
    static constexpr int kLifeMs = 10000;
    BalloonTip(const QString& text, QWidget* control, int lifeMs = kLifeMs);
    QWidget* Control() const { return m_control; }
    void Close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_control;
};

// Shows a balloon with the text at the control (at the screen's top-left
// corner without a control).
BalloonTip* CreateBalloonTip(const QString& text, QWidget* control, int lifeMs = BalloonTip::kLifeMs);

} // namespace corvane
