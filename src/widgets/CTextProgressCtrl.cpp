/*
 * A progress bar that paints its own centred text over the drawn bar: either the caption, kept as
 * the window title, or the percentage reached. SetProgress sets the range, step, position, font
 * and text area, and SetTextMode or HideText turn the text on or off. Each paint recomputes the
 * text through DrawnText and draws it twice, clipped, so the part over the filled bar takes the
 * highlighted text colour.
 */
#include "widgets/CTextProgressCtrl.h"

#include <algorithm>

#include <QPainter>

#include "platform/StringTable.h"

namespace corvane {

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false); // the text is ours, drawn over the bar
    setRange(0, 100);
    setValue(0);
}

void CTextProgressCtrl::SetProgress(const QString& caption, int lower, int upper, int step)
{
    // Bounds are held to 16-bit values and the position restarts at lower. The font comes from the
    // parent when there is one, so the text matches the dialog's.
    lower = std::clamp(lower, -32768, 32767);
    upper = std::clamp(upper, -32768, 32767);
    setRange(lower, upper);
    m_nStep = step;
    setValue(lower);
    m_rcClient = rect();
    m_pFont = parentWidget() ? parentWidget()->font() : font();
    setWindowTitle(caption);
    update();
}

void CTextProgressCtrl::SetProgressId(uint32_t captionId, int lower, int upper, int step)
{
    SetProgress(captionId ? QString::fromStdString(LoadResString(captionId)) : QString(), lower, upper, step);
}

void CTextProgressCtrl::SetTextMode()
{
    m_bDrawText = 1;
    update();
}

void CTextProgressCtrl::HideText()
{
    m_bDrawText = 0;
    update();
}

void CTextProgressCtrl::SetPos(int position) { setValue(std::clamp(position, minimum(), maximum())); }

void CTextProgressCtrl::StepIt()
{
    // Example: range 0..100, value 98, step 5: next is 103, so the value becomes 0 + 3 - 1 = 2.
    const int next = value() + m_nStep;
    // Past the end the bar starts over, as a stepping bar does.
    setValue(next > maximum() ? minimum() + (next - maximum()) - 1 : next);
}

int CTextProgressCtrl::PercentOf(int pos, int lower, int upper)
{
    if (upper <= lower)
        return 0;
    // Example with lower 0 and upper 3: pos 2 gives 800 / 6 = 133, which is odd, so (133 + 1) / 2
    // = 67; pos 1 gives 66, which is even, so 33.
    const int a = pos * 400 / ((upper - lower) * 2);
    return (a % 2) ? (a + 1) / 2 : a / 2;
}

QString CTextProgressCtrl::DrawnText() const
{
    if (!m_bDrawText)
        return QString();
    return m_bShowPercent ? QString::asprintf("%d%%", PercentOf(value(), minimum(), maximum())) : windowTitle();
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event)
{
    QProgressBar::resizeEvent(event);
    m_rcClient = rect(); // the text stays centred when the dialog is resized
}

void CTextProgressCtrl::paintEvent(QPaintEvent* event)
{
    QProgressBar::paintEvent(event);
    if (!m_bDrawText)
        return;
    m_strText = DrawnText();
    const QRect area = m_rcClient.isEmpty() ? rect() : m_rcClient;
    QPainter painter(this);
    painter.setFont(m_pFont);
    // Over the filled part the text takes the highlight's text colour, so it
    // stays readable where the bar has passed under it.
    const int span = maximum() - minimum();
    // Example: a 200-pixel area, range 0..100 and value 25 make the first 50 pixels the done part.
    const int filled = span > 0 ? area.width() * (value() - minimum()) / span : 0;
    const QRect done(area.left(), area.top(), filled, area.height());
    painter.setClipRect(area);
    // The first pass draws only outside the done part, and the second only inside it.
    painter.setClipRegion(QRegion(area).subtracted(done));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, m_strText);
    painter.setClipRect(done);
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, m_strText);
}

} // namespace corvane
