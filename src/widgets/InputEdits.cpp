/*
 * Edit boxes restricted to a character set, plus read-only status boxes. CharFilterValidator
 * checks each character of the whole proposed text against its set and, when asked, upper-cases
 * the text. FilterEdit installs one; CHexEdit and CPhoneEdit only choose the set.
 */
#include "widgets/InputEdits.h"

#include <QKeyEvent>

namespace corvane {

const char* const kHexDigits = "0123456789abcdefABCDEF";
const char* const kDecimalDigits = "0123456789";
const char* const kPhoneCharacters = "0123456789Dd";

CharFilterValidator::CharFilterValidator(QString accepted, bool upperCase, QObject* parent)
    : QValidator(parent)
    , m_accepted(std::move(accepted))
    , m_upperCase(upperCase)
{
}

bool CharFilterValidator::Accepts(QChar c) const
{
    return m_accepted.contains(c);
}

QValidator::State CharFilterValidator::validate(QString& input, int&) const
{
    // The check runs before upper-casing, so a set that allows a letter must hold both cases, as
    // kPhoneCharacters does with D and d. An empty text is Acceptable.
    for (QChar c : input)
        if (!Accepts(c))
            return Invalid;
    if (m_upperCase)
        input = input.toUpper();
    return Acceptable;
}

FilterEdit::FilterEdit(const QString& accepted, bool upperCase, QWidget* parent)
    : QLineEdit(parent)
{
    setValidator(new CharFilterValidator(accepted, upperCase, this));
}

void FilterEdit::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+H deletes the character before the cursor; in a read-only box the key goes on to
    // QLineEdit.
    if (event->key() == Qt::Key_H && (event->modifiers() & Qt::ControlModifier) && !isReadOnly()) {
        backspace();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

CHexEdit::CHexEdit(QWidget* parent)
    : FilterEdit(kHexDigits, false, parent)
{
}

CPhoneEdit::CPhoneEdit(QWidget* parent, bool upperCase)
    : FilterEdit(kPhoneCharacters, upperCase, parent)
{
}

namespace {

// Fixed black on white, whatever colours the style uses for read-only boxes.
void SetStatusPalette(QWidget* edit)
{
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    edit->setPalette(pal);
}

} // namespace

CStatusEdit::CStatusEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    SetStatusPalette(this);
}

CStatusMultiEdit::CStatusMultiEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    SetStatusPalette(this);
}

} // namespace corvane
