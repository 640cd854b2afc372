/*
 * Adapts the QString and QDateTime exchange routines to page values held as UTF-8 std::string and
 * PageTime. Each wrapper converts the member, runs the underlying routine and converts the result
 * back only when saving, so a loading exchange never alters the member.
 */
#include "pages/PageExchange.h"

#include <QTimeEdit>

#include "widgets/CListCtrlEx.h"
#include "widgets/DialogHelpers.h"

namespace corvane {

QDateTime ToQDateTime(const PageTime& t)
{
    // The fields are read as local wall-clock time.
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::LocalTime);
}

PageTime FromQDateTime(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

void DDX_Text(DataExchange* pDX, int id, std::string& value)
{
    QString text = QString::fromStdString(value);
    DDX_Text(pDX, id, text);
    if (pDX->m_bSaveAndValidate)
        value = text.toStdString();
}

void DDX_MultiLineText(DataExchange* pDX, int id, std::string& value)
{
    // What was loaded and how the edit showed it, to tell an unchanged text.
    static constexpr char kLoaded[] = "corvaneLoadedText";
    static constexpr char kShown[] = "corvaneShownText";
    QWidget* control = pDX->PrepareEditCtrl(id);
    // If there is no edit with this id, the exchange ends without touching the member.
    if (!control)
        return;
    if (!pDX->m_bSaveAndValidate) {
        SetWindowText(control, QString::fromStdString(value));
        // Both the loaded bytes and the text as the edit shows it are kept on the control, for the
        // save to compare against.
        control->setProperty(kLoaded, QByteArray::fromStdString(value));
        control->setProperty(kShown, GetWindowText(control));
        return;
    }
    QString text = GetWindowText(control);
    // The member stays as it is only when the user left the text alone and the member still holds
    // what was loaded.
    if (text == control->property(kShown).toString() && QByteArray::fromStdString(value) == control->property(kLoaded))
        return;
    // Changed text gets CR LF breaks, so "a\nb" is stored as "a\r\nb".
    value = text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
}

void DDV_MaxChars(DataExchange* pDX, const std::string& value, int nChars)
{
    DDV_MaxChars(pDX, QString::fromStdString(value), nChars);
}

void DDX_DateTimeCtrl(DataExchange* pDX, int id, PageTime& value)
{
    auto* picker = qobject_cast<QDateTimeEdit*>(pDX->PrepareCtrl(id));
    if (!picker)
        return;
    // Saving writes only the hour and minute; the date and seconds of value stay as they were.
    if (pDX->m_bSaveAndValidate) {
        const QTime shown = picker->time();
        value.hour = shown.hour();
        value.minute = shown.minute();
    } else {
        picker->setTime(QTime(value.hour, value.minute));
    }
}

void DDX_CellText(DataExchange* pDX, int id, int row, int column, std::string& text)
{
    QString cell = QString::fromStdString(text);
    DDX_CellText(pDX, id, row, column, cell);
    if (pDX->m_bSaveAndValidate)
        text = cell.toStdString();
}

// The set flag is passed to the cell routine untouched by this wrapper.
void DDX_CellTime(DataExchange* pDX, int id, int row, int column, PageTime& time, uint8_t& set)
{
    QDateTime cell = ToQDateTime(time);
    DDX_CellTime(pDX, id, row, column, cell, set);
    if (pDX->m_bSaveAndValidate)
        time = FromQDateTime(cell);
}

} // namespace corvane
