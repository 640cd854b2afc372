/*
 * Runs a dialog's exchange between its members and its controls, which are found by id, and parses
 * numbers typed into edits. UpdateData builds one DataExchange and calls the host's
 * DoDataExchange. Each DDX routine there first calls PrepareCtrl or PrepareEditCtrl, so the
 * exchange knows which control it is at. A failing save shows a warning and then Fail throws; the
 * throw skips every later routine, and UpdateData returns false and keeps that control as the last
 * failed one.
 */
#include "widgets/DataExchange.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "widgets/AppMessageBox.h"
#include "widgets/DialogHelpers.h"

namespace corvane {
namespace {

constexpr uint32_t kParseInt = 61712;
constexpr uint32_t kParseIntRange = 61714;
constexpr uint32_t kParseStringSize = 61716;
constexpr uint32_t kParseUInt = 61719;

void ShowExchangeMessage(DataExchange* pDX, const QString& text)
{
    AppMessageBox(pDX->Dialog(), text, QMessageBox::Warning);
}

// Shared by the signed and unsigned reads: blanks, the number, blanks.
template <class T, class Conv>
bool ParseNumber(const QString& text, T& value, Conv conv, bool allowMinus)
{
    QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    // Blanks are skipped by hand so that the minus check below sees the first real character.
    while (*p == ' ' || *p == '\t')
        ++p;
    // strtoull would accept a leading minus and wrap the value, so unsigned reads refuse it here.
    if (!allowMinus && *p == '-')
        return false;
    char first = *p;
    char* end = nullptr;
    errno = 0;
    auto n = conv(p, &end);
    if (end == p || errno == ERANGE)
        return false;
    // A zero result counts only when the text starts with the digit 0, so "+0" is refused.
    if (n == 0 && first != '0')
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    // The conversion yields a 64-bit value that is narrowed to T. Example: "3000000000" parses for
    // int without ERANGE but lies above its maximum, so the result is false.
    if constexpr (std::is_signed_v<T>) {
        if (n < std::numeric_limits<T>::min())
            return false;
    }
    if (n > std::numeric_limits<T>::max())
        return false;
    value = static_cast<T>(n);
    return true;
}

} // namespace

DataExchange::DataExchange(DataExchangeHost* dialog, bool saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate)
    , m_pDlgWnd(dialog)
{
}

QWidget* DataExchange::Dialog() const
{
    return m_pDlgWnd ? m_pDlgWnd->ExchangeWidget() : nullptr;
}

QWidget* DataExchange::PrepareCtrl(int id)
{
    m_lastControl = corvane::GetDlgItem(Dialog(), id);
    return m_lastControl;
}

void DataExchange::Fail()
{
    // The failed control is recorded even on a loading exchange; the focus and selection move only
    // while saving.
    m_failedControl = m_lastControl;
    if (m_bSaveAndValidate && m_lastControl) {
        m_lastControl->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(m_lastControl.data()))
            edit->selectAll();
    }
    throw DataExchangeFailure{};
}

bool DataExchangeHost::UpdateData(bool bSaveAndValidate)
{
    DataExchange dx(this, bSaveAndValidate);
    // It is cleared first, so a successful run leaves it null.
    m_lastFailed = nullptr;
    try {
        DoDataExchange(&dx);
    } catch (const DataExchangeFailure&) {
        m_lastFailed = dx.FailedControl();
        return false;
    }
    return true;
}

void DataExchangeHost::DoDataExchange(DataExchange*) {}

QWidget* DataExchangeHost::GetDlgItem(int id)
{
    return corvane::GetDlgItem(ExchangeWidget(), id);
}

bool ParseIntText(const QString& text, int& value)
{
    return ParseNumber(text, value, [](const char* p, char** end) { return std::strtoll(p, end, 10); }, true);
}

bool ParseUIntText(const QString& text, unsigned int& value)
{
    return ParseNumber(text, value, [](const char* p, char** end) { return std::strtoull(p, end, 10); }, false);
}

void DDX_Text(DataExchange* pDX, int id, QString& value)
{
    QWidget* w = pDX->PrepareEditCtrl(id);
    // With no control of this id, the member is left as it is and the exchange goes on.
    if (!w)
        return;
    if (pDX->m_bSaveAndValidate)
        value = GetWindowText(w);
    else
        SetWindowText(w, value);
}

void DDX_Text(DataExchange* pDX, int id, int& value)
{
    QWidget* w = pDX->PrepareEditCtrl(id);
    if (!w)
        return;
    if (!pDX->m_bSaveAndValidate) {
        SetWindowText(w, QString::number(value));
        return;
    }
    // ParseNumber writes only on success, so a failed read leaves the member's earlier value.
    if (!ParseIntText(GetWindowText(w), value)) {
        ShowExchangeMessage(pDX, LoadResQString(kParseInt));
        pDX->Fail();
    }
}

void DDX_Text(DataExchange* pDX, int id, unsigned int& value)
{
    QWidget* w = pDX->PrepareEditCtrl(id);
    if (!w)
        return;
    if (!pDX->m_bSaveAndValidate) {
        SetWindowText(w, QString::number(value));
        return;
    }
    if (!ParseUIntText(GetWindowText(w), value)) {
        ShowExchangeMessage(pDX, LoadResQString(kParseUInt));
        pDX->Fail();
    }
}

void DDX_Check(DataExchange* pDX, int id, int& value)
{
    auto* b = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(id));
    if (!b)
        return;
    auto* box = qobject_cast<QCheckBox*>(b);
    if (pDX->m_bSaveAndValidate) {
        // Checked reads as 1, partly checked as 2, anything else as 0; a plain button gives 0 or
        // 1.
        if (box)
            value = box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
        else
            value = b->isChecked() ? 1 : 0;
    } else if (box && value == 2) {
        // Loading 2 makes the box three-state first, since the partial state needs it.
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    } else {
        b->setChecked(value != 0);
    }
}

void DDX_CBIndex(DataExchange* pDX, int id, int& index)
{
    auto* c = qobject_cast<QComboBox*>(pDX->PrepareCtrl(id));
    if (!c)
        return;
    // On loading, an index outside 0..count-1 becomes -1, which leaves no item selected.
    if (pDX->m_bSaveAndValidate)
        index = c->currentIndex();
    else
        c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

void DDV_MaxChars(DataExchange* pDX, const QString& value, int nChars)
{
    // This must follow the DDX of the same control, because on loading it limits the edit that was
    // prepared last.
    if (pDX->m_bSaveAndValidate) {
        if (value.length() > nChars) {
            ShowExchangeMessage(pDX, LoadResQString(kParseStringSize).arg(nChars));
            pDX->Fail();
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(pDX->LastControl())) {
        edit->setMaxLength(nChars);
    }
}

void DDV_MinMaxInt(DataExchange* pDX, int value, int minVal, int maxVal)
{
    // Only a saving exchange is checked, and the message gets min and max as its two arguments.
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
        ShowExchangeMessage(pDX, LoadResQString(kParseIntRange).arg(minVal).arg(maxVal));
        pDX->Fail();
    }
}

} // namespace corvane
