#include "widgets/CIpAddressCtrl.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

namespace corvane {
namespace {

// Up to three digits worth at most 255.
class OctetValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        if (input.size() > 3)
            return Invalid;
        for (QChar c : input)
            if (c < u'0' || c > u'9')
                return Invalid;
        if (!input.isEmpty() && input.toInt() > 255)
            return Invalid;
        return Acceptable;
    }
};

} // namespace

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
    const int fieldWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000"));
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            row->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(fieldWidth);
        field->setValidator(new OctetValidator(field));
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (text.size() == 3 && m_fields[i]->cursorPosition() == 3 && i + 1 < m_fields.size())
                GoTo(static_cast<int>(i) + 1, true);
            emit addressEdited();
        });
        m_fields[i] = field;
        row->addWidget(field);
    }
    setFocusProxy(m_fields[0]);
}

void CIpAddressCtrl::SetAddress(uint32_t address)
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
}

int CIpAddressCtrl::GetAddress(uint32_t& address) const
{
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
    if (selectAll)
        field->selectAll();
    else
        field->setCursorPosition(static_cast<int>(field->text().size()));
}

bool CIpAddressCtrl::eventFilter(QObject* watched, QEvent* event)
{
    const int index = IndexOf(watched);
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* field = m_fields[static_cast<size_t>(index)];
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
    switch (key->key()) {
    case Qt::Key_Period:
    case Qt::Key_Space:
        // Moves on only from a field that holds something, as the dot closes it.
        if (index < 3 && !field->text().isEmpty())
            GoTo(index + 1, true);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        if (atStart && index > 0) {
            GoTo(index - 1, false);
            return true;
        }
        break;
    case Qt::Key_Right:
        if (atEnd && index < 3) {
            GoTo(index + 1, false);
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
