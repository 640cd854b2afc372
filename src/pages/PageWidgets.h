#pragma once
#include <initializer_list>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "widgets/DialogHelpers.h"
#include "widgets/InputEdits.h"

namespace corvane::pagewidgets {

// Small builders for the controls of the programming pages: each control
// gets its id (its objectName) when it is made.

template <class W>
W* Ctl(W* widget, int id)
{
    SetDlgCtrlID(widget, id);
    return widget;
}

inline QLabel* Label(int id) { return Ctl(new QLabel, id); }
inline QCheckBox* Check(int id) { return Ctl(new QCheckBox, id); }
inline QGroupBox* Group(int id) { return Ctl(new QGroupBox, id); }

inline QComboBox* Combo(int id)
{
    auto* combo = Ctl(new QComboBox, id);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// An edit wide enough for `chars` characters of its kind.
template <class E>
E* SizedEdit(E* edit, int id, int chars, QChar widest = QLatin1Char('0'))
{
    Ctl(edit, id);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(chars, widest)) + 14);
    return edit;
}

inline QLineEdit* DigitEdit(int id, int chars)
{
    return SizedEdit(new FilterEdit(kDecimalDigits, false), id, chars);
}

inline QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (QWidget* w : widgets)
        row->addWidget(w);
    if (stretch)
        row->addStretch(1);
    return row;
}

} // namespace corvane::pagewidgets
