/*
 * A status bar is built from label panes, one per id, with optional colours and update handlers
 * per pane. SetIndicatorsEx builds the panes. SetPaneBkColor creates or updates a PaneRecord
 * holding a pane's colours and text, and ApplyRecord pushes a record into its PaneLabel. A
 * coloured pane's text is kept in its record, and RefreshColouredPanes re-applies every record
 * after resizes and width changes. OnUpdateCmdUI makes a StatusExtCmdUI for each pane that has a
 * handler and calls the handler, which reaches back into the bar's private record functions.
 */
#include "widgets/StatusBarExt.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include "widgets/DialogHelpers.h"

namespace corvane {
namespace {

constexpr int kPanePadding = 8; // room either side of the text inside a pane

} // namespace

// A pane; once coloured, its text is drawn on the back colour, which fills
// only the area behind the characters.
class StatusBarExt::PaneLabel : public QLabel {
public:
    using QLabel::QLabel;
    void SetColours(const QColor& text, const QColor& back)
    {
        // The same colours again skip the repaint.
        if (text == m_textColour && back == m_backColour)
            return;
        m_textColour = text;
        m_backColour = back;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // A pane never coloured has an invalid back colour and draws as a plain QLabel.
        if (!m_backColour.isValid()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        QRect area = contentsRect();
        area.setLeft(area.left() + indent());
        // The fill covers only the text's own box: its advance by the font height, aligned within
        // the contents rect after the indent. With left alignment, a 4 px indent and 40 px of
        // text, it spans 4 to 44 px from the contents' left edge.
        const QSize textSize(fontMetrics().horizontalAdvance(text()), fontMetrics().height());
        const QRect behind = QStyle::alignedRect(layoutDirection(), alignment(), textSize, area);
        painter.fillRect(behind, m_backColour);
        painter.setPen(m_textColour);
        painter.drawText(behind, static_cast<int>(alignment()), text());
    }

private:
    QColor m_textColour;
    QColor m_backColour;
};

StatusExtCmdUI::StatusExtCmdUI(StatusBarExt* bar, int index)
    : m_nID(bar->GetItemID(index))
    , m_nIndex(index)
    , m_pOther(bar)
    , m_nIndexMax(bar->PaneCount())
{
}

void StatusExtCmdUI::Enable(bool on)
{
    // Records that the handler called Enable.
    m_bEnableChanged = true;
    if (QLabel* pane = m_pOther->Pane(m_nIndex))
        pane->setEnabled(on);
}

void StatusExtCmdUI::SetText(const QString& text)
{
    StatusBarExt::PaneRecord* record = m_pOther->RecordOf(m_nIndex);
    // A coloured pane takes its text through its record, re-applied and repainted at once. A pane
    // with no record gets the text directly, and a record with the same text changes nothing.
    if (record && record->text != text) {
        record->text = text;
        m_pOther->ApplyRecord(*record);
        m_pOther->repaint();
    } else if (!record) {
        m_pOther->SetPaneText(m_nIndex, text);
    }
    QLabel* pane = m_pOther->Pane(m_nIndex);
    if (pane)
        SetWidth(QFontMetrics(pane->font()).horizontalAdvance(text) + kPanePadding);
}

void StatusExtCmdUI::SetWidth(int width)
{
    if (QLabel* pane = m_pOther->Pane(m_nIndex))
        pane->setFixedWidth(width);
    m_pOther->RefreshColouredPanes();
}

StatusBarExt::StatusBarExt(QWidget* parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
}

StatusBarExt::~StatusBarExt() = default;

bool StatusBarExt::SetIndicatorsEx(const uint32_t* ids, int count)
{
    // Replacing the set deletes the old panes and drops their ids and records, so earlier colours
    // do not carry over; handlers, kept by id, stay.
    for (QLabel* pane : m_panes) {
        removeWidget(pane);
        delete pane;
    }
    m_panes.clear();
    m_ids.clear();
    m_records.clear();
    for (int i = 0; i < count; ++i) {
        auto* pane = new PaneLabel(this);
        SetDlgCtrlID(pane, static_cast<int>(ids[i]));
        pane->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        pane->setIndent(kPanePadding / 2);
        m_panes.push_back(pane);
        m_ids.push_back(ids[i]);
        // Id 0 becomes the stretching pane on the left. Every other id is a permanent pane on the
        // right, sized to its string-table text.
        if (ids[i] == 0) {
            addWidget(pane, 1);
        } else {
            QString text = LoadResQString(ids[i]);
            pane->setText(text);
            pane->setFixedWidth(QFontMetrics(pane->font()).horizontalAdvance(text) + kPanePadding);
            addPermanentWidget(pane);
        }
    }
    return true;
}

QLabel* StatusBarExt::Pane(int index) const
{
    // Out-of-range indexes give nullptr here and 0 from GetItemID, so callers need no bounds
    // check.
    return index >= 0 && index < PaneCount() ? m_panes[static_cast<size_t>(index)] : nullptr;
}

uint32_t StatusBarExt::GetItemID(int index) const
{
    return index >= 0 && index < PaneCount() ? m_ids[static_cast<size_t>(index)] : 0;
}

int StatusBarExt::CommandToIndex(uint32_t id) const
{
    // The first pane with the id wins; -1 when none has it.
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id)
            return static_cast<int>(i);
    return -1;
}

QString StatusBarExt::GetPaneText(int index) const
{
    // A coloured pane's record holds its text.
    if (const PaneRecord* r = Record(index))
        return r->text;
    QLabel* pane = Pane(index);
    return pane ? pane->text() : QString();
}

void StatusBarExt::SetPaneText(int index, const QString& text)
{
    QLabel* pane = Pane(index);
    if (pane && pane->text() != text)
        pane->setText(text);
}

const StatusBarExt::PaneRecord* StatusBarExt::Record(int pane) const
{
    for (const auto& r : m_records)
        if (r->pane == pane)
            return r.get();
    return nullptr;
}

StatusBarExt::PaneRecord* StatusBarExt::RecordOf(int pane)
{
    return const_cast<PaneRecord*>(Record(pane));
}

void StatusBarExt::SetPaneBkColor(int pane, const QColor& colour)
{
    QLabel* label = Pane(pane);
    if (!label)
        return;
    PaneRecord* record = RecordOf(pane);
    if (!record) {
        // The first colour given to a pane sets its text colour to the bar's WindowText and copies
        // the label's current text into the record.
        m_records.push_back(std::make_unique<PaneRecord>(
            PaneRecord{pane, palette().color(QPalette::WindowText), colour, label->text()}));
        record = m_records.back().get();
    } else {
        record->backColour = colour;
    }
    ApplyRecord(*record);
}

void StatusBarExt::ApplyRecord(const PaneRecord& record)
{
    // The static_cast holds because SetIndicatorsEx creates every pane as a PaneLabel.
    auto* label = static_cast<PaneLabel*>(Pane(record.pane));
    if (!label)
        return;
    label->SetColours(record.textColour, record.backColour);
    if (label->text() != record.text)
        label->setText(record.text);
}

void StatusBarExt::RefreshColouredPanes()
{
    for (const auto& r : m_records)
        ApplyRecord(*r);
}

void StatusBarExt::SetUpdateHandler(uint32_t paneId, UpdateHandler handler)
{
    // A second handler for an id replaces the first; OnUpdateCmdUI skips an empty function.
    m_handlers[paneId] = std::move(handler);
}

void StatusBarExt::OnUpdateCmdUI()
{
    for (int i = 0; i < PaneCount(); ++i) {
        auto it = m_handlers.find(GetItemID(i));
        if (it == m_handlers.end() || !it->second)
            continue;
        // The handle lives only for this one handler call.
        StatusExtCmdUI ui(this, i);
        it->second(ui);
    }
}

void StatusBarExt::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    // Every coloured pane is re-applied after the bar is resized.
    RefreshColouredPanes();
}

} // namespace corvane
