/*
 * Two in-place cell editors for CListCtrlEx, a line edit and a drop-down, sit on the list's
 * viewport and hand their result to OnEndLabelEdit. Both end the same way: Enter, Esc or Tab call
 * FocusListAndMoveOn, which moves the focus to the list and calls EndEdit, and a focus loss from
 * elsewhere also calls EndEdit. m_ended makes that happen once, then the editor hides and deletes
 * itself. Esc sets m_cancelled, which makes the result std::nullopt. Accepting ShortcutOverride
 * for editor keys keeps the dialog's default button and shortcuts from taking them.
 */
#include "widgets/InPlaceEditors.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

#include "widgets/CListCtrlEx.h"
#include "widgets/DialogHelpers.h"
#include "widgets/InputEdits.h"

namespace corvane {
namespace {

// Keys that go straight to an editor and never reach the dialog's own
// handling (default button, Esc, shortcuts): Enter, Esc and any key with
// Ctrl held now.
bool IsEditorKey(const QKeyEvent* key, bool withDelete)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    // Only the line edit claims Delete (withDelete true), where it deletes text; the drop-down
    // passes false.
    case Qt::Key_Delete:
        return withDelete;
    default:
        return (key->modifiers() & Qt::ControlModifier) != 0;
    }
}

// Unlike IsEditorKey it ignores modifiers, so Ctrl+Enter also ends an edit.
bool IsEnterOrEsc(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}

// Ends the edit by moving the focus into the list (the editor ends on
// losing it); then, for Tab, on to the control after the list.
void FocusListAndMoveOn(CListCtrlEx* list, QWidget* editor, std::optional<bool> next)
{
    // Moving the focus to the list may already end the edit through the editor's focusOutEvent.
    // The EndEdit call that follows then returns at once through m_ended, and it still ends the
    // edit when no focus-out arrives, as with a null list.
    if (list)
        list->setFocus(Qt::OtherFocusReason);
    if (auto* e = dynamic_cast<InPlaceEditor*>(editor))
        e->EndEdit();
    if (list && next) {
        // Walks the focus chain from the list, forward for Tab and backward for Backtab. It skips
        // hidden, disabled or non-tabbable widgets, the list's own children (this editor among
        // them) and widgets of other windows. Coming back round to the list means there is no
        // candidate, and the focus stays on the list.
        QWidget* w = list;
        do {
            w = *next ? w->nextInFocusChain() : w->previousInFocusChain();
        } while (w != list && !(w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
                     && !list->isAncestorOf(w) && w->window() == list->window()));
        if (w != list)
            w->setFocus(*next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
}

} // namespace

// The parent is the list's viewport, so x() and width() are viewport coordinates, the ones
// GrowToText clips against.
CInPlaceEdit::CInPlaceEdit(CListCtrlEx* list, int row, int column, const QString& initialText,
    const QString& filter, bool upperCase)
    : QLineEdit(list->viewport())
    , m_list(list)
    , m_row(row)
    , m_column(column)
    , m_initialText(initialText)
{
    SetDlgCtrlID(this, CListCtrlEx::kEditBoxId);
    setAttribute(Qt::WA_DeleteOnClose);
    if (!filter.isEmpty() || upperCase)
        setValidator(new CharFilterValidator(filter, upperCase, this));
    setFont(list->font());
    setText(initialText);
    connect(this, &QLineEdit::textChanged, this, &CInPlaceEdit::GrowToText);
}

bool CInPlaceEdit::event(QEvent* e)
{
    // Accepting ShortcutOverride makes Qt deliver the key to this editor as an ordinary KeyPress
    // instead of firing a shortcut or the default button.
    if (e->type() == QEvent::ShortcutOverride && IsEditorKey(static_cast<QKeyEvent*>(e), true)) {
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* e)
{
    if (IsEnterOrEsc(e)) {
        // The || keeps a cancel already recorded; either key then ends the edit without moving the
        // focus on (nullopt).
        m_cancelled = m_cancelled || e->key() == Qt::Key_Escape;
        e->accept();
        FocusListAndMoveOn(m_list, this, std::nullopt);
        return;
    }
    QLineEdit::keyPressEvent(e);
    // Other keys edit normally. Ctrl combinations and Delete are then accepted so they do not
    // travel on to the parent.
    if (IsEditorKey(e, true))
        e->accept();
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // A loss to a popup, such as the line edit's context menu, keeps the edit open; any other loss
    // ends it.
    if (e->reason() != Qt::PopupFocusReason)
        EndEdit();
}

bool CInPlaceEdit::focusNextPrevChild(bool next)
{
    FocusListAndMoveOn(m_list, this, next);
    // Returning true tells Qt the focus move is done, so its own Tab handling is skipped.
    return true;
}

void CInPlaceEdit::GrowToText()
{
    if (!m_list)
        return;
    // Text advance in the list's font, plus the frame (width minus contents width), the text
    // margins and 4 px of slack on each side. For example, 60 px of text with a 4 px frame and no
    // margins gives 60+4+4+4 = 72.
    int wanted = QFontMetrics(m_list->font()).horizontalAdvance(text()) + 4
        + (width() - contentsRect().width()) + textMargins().left() + textMargins().right() + 4;
    if (width() >= wanted)
        return;
    // The box only grows, and its right edge stops at the viewport: at x=300 in a 360 px viewport
    // it reaches at most 60 px.
    int right = std::min(x() + wanted, m_list->viewport()->width());
    if (right > x() + width())
        resize(right - x(), height());
}

void CInPlaceEdit::EndEdit()
{
    // Enter, focusOutEvent and FocusListAndMoveOn may each reach here for one edit; only the first
    // delivers a result.
    if (m_ended)
        return;
    m_ended = true;
    // nullopt means cancelled; an empty string is a real, empty result.
    std::optional<QString> result;
    if (!m_cancelled)
        result = text();
    if (m_list)
        m_list->OnEndLabelEdit(m_row, m_column, result);
    hide();
    // deleteLater waits until the running event is done, because this may run inside this widget's
    // own key or focus handler.
    deleteLater();
}

CInPlaceList::CInPlaceList(CListCtrlEx* list, int row, int column, const QStringList& items, int selection)
    : QComboBox(list->viewport())
    , m_list(list)
    , m_row(row)
    , m_column(column)
    , m_items(items)
    , m_selection(selection)
{
    SetDlgCtrlID(this, CListCtrlEx::kEditListId);
    setFont(list->font());
    addItems(items);
    // An out-of-range selection leaves no item current, which EndEdit turns into an empty result.
    setCurrentIndex(selection >= 0 && selection < count() ? selection : -1);
    // Keys in the open drop-down go to its view, not the combo box, so the filter is what sees Esc
    // there.
    view()->installEventFilter(this);
    // Choosing an item ends the edit at once with that item.
    connect(this, &QComboBox::activated, this, [this] {
        if (!m_ended)
            FocusListAndMoveOn(m_list, this, std::nullopt);
    });
}

bool CInPlaceList::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride && IsEditorKey(static_cast<QKeyEvent*>(e), false)) {
        e->accept();
        return true;
    }
    return QComboBox::event(e);
}

bool CInPlaceList::eventFilter(QObject* watched, QEvent* e)
{
    // Esc in the open drop-down cancels the edit, as it does in the box.
    if (watched == view() && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
        m_cancelled = true;
    return QComboBox::eventFilter(watched, e);
}

void CInPlaceList::keyPressEvent(QKeyEvent* e)
{
    if (IsEnterOrEsc(e)) {
        m_cancelled = m_cancelled || e->key() == Qt::Key_Escape;
        e->accept();
        FocusListAndMoveOn(m_list, this, std::nullopt);
        return;
    }
    QComboBox::keyPressEvent(e);
    if (IsEditorKey(e, false))
        e->accept();
}

void CInPlaceList::showPopup()
{
    m_popupOpen = true; // the focus moves into the drop-down, the edit goes on
    QComboBox::showPopup();
}

void CInPlaceList::hidePopup()
{
    m_popupOpen = false;
    QComboBox::hidePopup();
    // Closed without a choice (a click elsewhere, Esc): ends once the
    // closing has run its course, after any choice it carried was taken.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_ended)
            FocusListAndMoveOn(m_list, this, std::nullopt);
    }, Qt::QueuedConnection);
}

void CInPlaceList::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    // The focus moves into the popup while it is open, so m_popupOpen keeps that move from ending
    // the edit. hidePopup's queued call ends it when the popup closes.
    if (e->reason() != Qt::PopupFocusReason && !m_popupOpen)
        EndEdit();
}

bool CInPlaceList::focusNextPrevChild(bool next)
{
    FocusListAndMoveOn(m_list, this, next);
    return true;
}

void CInPlaceList::EndEdit()
{
    if (m_ended)
        return;
    m_ended = true;
    std::optional<QString> result;
    if (!m_cancelled)
        result = currentIndex() >= 0 ? currentText() : QString();
    if (m_list) {
        m_list->OnEndLabelEdit(m_row, m_column, result);
        // The owner hears of the change after the cell has its result, and on a cancel too.
        m_list->NotifyComboSelChange(m_row, m_column);
    }
    hide();
    deleteLater();
}

} // namespace corvane
