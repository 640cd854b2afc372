/*
 * Builds an IPv4 entry from four frameless line edits between dot labels inside one sunken frame.
 * The frame filters each field's focus and key events to move between fields. Every paste, whether
 * from a key, the context menu or a middle click, goes through Paste, so a dotted address can fill
 * several fields. m_typedField records which field got digits since it took the focus, and so
 * decides whether '.' moves on. SetAddress, GetAddress and Text read or write the four fields
 * directly; edits by the user emit addressEdited.
 */
#include "widgets/CIpAddressCtrl.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QValidator>

namespace corvane {
namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Up to three digits worth at most 255 (blank when `blank` allows it).
bool IsOctet(const QString& text, bool blank)
{
    // Each character must be an ASCII digit, so signs and blanks fail before toInt; "256" fails,
    // "007" passes.
    if (text.isEmpty())
        return blank;
    if (text.size() > 3)
        return false;
    for (QChar c : text)
        if (!IsDigit(c))
            return false;
    return text.toInt() <= 255;
}

class OctetValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid rather than Intermediate makes the line edit reject a keystroke that would give a
    // fourth digit or a value above 255.
    State validate(QString& input, int&) const override { return IsOctet(input, true) ? Acceptable : Invalid; }
};

} // namespace

// A field whose pastes (keys, menu, middle button) go to the control, which
// spreads a dotted address over the fields.
class CIpAddressCtrl::OctetEdit : public QLineEdit {
public:
    OctetEdit(CIpAddressCtrl* owner, int index) : QLineEdit(owner), m_owner(owner), m_index(index) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The standard menu's Paste action is found by its translated text, minus any shortcut
        // after a tab, and rewired to the owner's Paste.
        QMenu* menu = createStandardContextMenu();
        for (QAction* action : menu->actions()) {
            if (action->text().section(u'\t', 0, 0) == QLineEdit::tr("&Paste")) {
                disconnect(action, &QAction::triggered, nullptr, nullptr);
                connect(action, &QAction::triggered, this,
                        [this] { m_owner->Paste(m_index, QGuiApplication::clipboard()->text()); });
            }
        }
        // popup does not block, so the menu frees itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // A middle click pastes the selection clipboard where the platform has one; other buttons
        // keep the base behaviour.
        if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly()) {
            m_owner->Paste(m_index, clipboard->text(QClipboard::Selection));
            event->accept();
            return;
        }
        QLineEdit::mouseReleaseEvent(event);
    }

private:
    CIpAddressCtrl* m_owner;
    int m_index;
};

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Each field is four zeros wide, leaving room beside three digits.
    const int fieldWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000"));
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            row->addWidget(dot);
        }
        auto* field = new OctetEdit(this, static_cast<int>(i));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(fieldWidth);
        field->setValidator(new OctetValidator(field));
        field->installEventFilter(this);
        // After a third digit with the cursor at the end, focus jumps to the next field with its
        // text selected, so typing 192168 fills two fields and lands in the third.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (text.size() == 3 && m_fields[i]->cursorPosition() == 3 && i + 1 < m_fields.size())
                GoTo(static_cast<int>(i) + 1, true);
            emit addressEdited();
        });
        m_fields[i] = field;
        row->addWidget(field);
    }
    // Focus given to the frame goes to the first field.
    setFocusProxy(m_fields[0]);
}

void CIpAddressCtrl::SetAddress(uint32_t address)
{
    // Field i shows byte 3 - i, so 0xC0A80001 shows 192.168.0.1.
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
}

int CIpAddressCtrl::GetAddress(uint32_t& address) const
{
    // Blank fields add nothing: fields "10", "", "0", "1" give 0x0A000001 and a count of 3.
    int filled = 0;
    address = 0;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const QString text = m_fields[i]->text();
        if (text.isEmpty())
            continue;
        ++filled;
        address |= static_cast<uint32_t>(text.toUInt() & 0xFF) << (24 - 8 * i);
    }
    return filled;
}

uint32_t CIpAddressCtrl::Address() const
{
    uint32_t address = 0;
    GetAddress(address);
    return address;
}

void CIpAddressCtrl::ClearAddress()
{
    for (QLineEdit* field : m_fields)
        field->clear();
}

bool CIpAddressCtrl::IsBlank() const
{
    uint32_t unused = 0;
    return GetAddress(unused) == 0;
}

QString CIpAddressCtrl::Text() const
{
    QStringList parts;
    for (QLineEdit* field : m_fields)
        parts << field->text();
    return parts.join(u'.');
}

int CIpAddressCtrl::IndexOf(const QObject* field) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == field)
            return static_cast<int>(i);
    return -1;
}

void CIpAddressCtrl::GoTo(int index, bool selectAll)
{
    QLineEdit* field = m_fields[static_cast<size_t>(index)];
    field->setFocus(Qt::OtherFocusReason);
    // A move made here clears the typed mark, so a '.' right after the third-digit jump does not
    // move again.
    m_typedField = -1;
    if (selectAll)
        field->selectAll();
    else
        field->setCursorPosition(static_cast<int>(field->text().size()));
}

void CIpAddressCtrl::Paste(int index, const QString& clipboard)
{
    QLineEdit* field = m_fields[static_cast<size_t>(index)];
    // Surrounding whitespace is dropped; the dots decide between one octet and several.
    const QString text = clipboard.trimmed();
    const QStringList parts = text.split(u'.');
    if (parts.size() == 1) {
        // One octet goes into the field as typed; its check refuses anything else.
        m_typedField = index;
        // The typed mark is set first, so a '.' after the pasted octet moves to the next field.
        field->insert(text);
        return;
    }
    // A whole address fills the four fields, a part of one the fields from here.
    const int count = static_cast<int>(parts.size());
    // Four parts always start at field 0, fewer at the pasted-into field: "1.2" in field 2 fills
    // fields 2 and 3, in field 3 it is refused.
    const int first = count == 4 ? 0 : index;
    if (first + count > 4)
        return;
    // Every part is checked before any field changes, and a blank part as in "1..2" fails, so a
    // refused paste leaves all fields as they were.
    for (const QString& part : parts)
        if (!IsOctet(part, false))
            return;
    for (int i = 0; i < count; ++i)
        m_fields[static_cast<size_t>(first + i)]->setText(parts[i]);
    GoTo(first + count - 1, false);
    // Set after GoTo, which clears it, so a '.' moves on from the last filled field.
    m_typedField = first + count - 1;
    emit addressEdited();
}

bool CIpAddressCtrl::eventFilter(QObject* watched, QEvent* event)
{
    const int index = IndexOf(watched);
    if (index >= 0 && event->type() == QEvent::FocusIn) {
        // Coming back to the window or from a menu is no new entry into the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_typedField = -1;
    }
    // Only key presses on the four fields are handled here; everything else takes the frame's
    // default.
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* field = m_fields[static_cast<size_t>(index)];
    // With a selection the cursor counts as neither at the start nor at the end, so Backspace and
    // the arrows then act inside the field.
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
    // The paste shortcut is taken here before the line edit can insert the text itself.
    if (key->matches(QKeySequence::Paste)) {
        Paste(index, QGuiApplication::clipboard()->text());
        return true;
    }
    // Any digit key marks the field as typed into, even one the validator then refuses.
    if (key->text().size() == 1 && IsDigit(key->text().front()))
        m_typedField = index;
    switch (key->key()) {
    case Qt::Key_Period:
    case Qt::Key_Space:
        // The dot closes a field the user typed into; right after a move
        // made by a third digit it is taken as that move.
        if (index < 3 && m_typedField == index)
            GoTo(index + 1, true);
        // '.' and space are consumed in every field, moving on or not, so they never reach the
        // line edit.
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        // Backspace at a field's start moves to the end of the previous field and deletes nothing.
        if (atStart && index > 0) {
            GoTo(index - 1, false);
            return true;
        }
        break;
    case Qt::Key_Right:
        if (atEnd && index < 3) {
            GoTo(index + 1, false);
            // GoTo leaves the cursor at the end, so a rightward move puts it back at the start.
            m_fields[static_cast<size_t>(index) + 1]->setCursorPosition(0);
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace corvane
