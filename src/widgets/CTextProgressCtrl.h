#pragma once
#include <cstdint>

#include <QFont>
#include <QProgressBar>
#include <QRect>
#include <QString>

namespace corvane {

// A progress bar that can draw a text centred over itself: its window text
// (the caption) or, with m_bShowPercent, the percentage reached. Used by the
// transfer progress dialog and the firmware-update dialog.
class CTextProgressCtrl : public QProgressBar {
    Q_OBJECT
public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);

    // Range lower to upper (16-bit bounds, upper above lower), step,
    // position lower; the window text becomes the caption.
    void SetProgress(const QString& caption, int lower, int upper, int step);
    // The caption is the text of the string id, or empty for 0.
    void SetProgressId(uint32_t captionId, int lower, int upper, int step);
    // Start or stop drawing the text.
    void SetTextMode();
    void HideText();
    // Position, kept within the range.
    void SetPos(int position);
    void StepIt();

    // The text a paint draws now (empty while no text is drawn).
    QString DrawnText() const;
    // The percentage drawn for a position: pos * 400 / ((upper - lower) * 2),
    // halved rounding half up; 0 for an empty range.
    static int PercentOf(int pos, int lower, int upper);

    QString m_strText;       // the text drawn
    uint8_t m_bShowPercent = 0; // the percentage instead of the window text
    uint8_t m_bDrawText = 0;    // any text at all
    QRect m_rcClient;
    QFont m_pFont;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_nStep = 1;
};

} // namespace corvane
