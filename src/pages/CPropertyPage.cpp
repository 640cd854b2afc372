#include "pages/CPropertyPage.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

namespace corvane {

namespace {

constexpr char kWatched[] = "userEditsWatched";

// A change made while the user works in `w` (not one a load makes).
bool UserIsIn(const QWidget* w)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == w || w->isAncestorOf(focus));
}

} // namespace

void CPropertyPage::WatchUserEdits()
{
    const auto edited = [this] { emit userEdited(); };
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->property(kWatched).toBool())
            continue;
        w->setProperty(kWatched, true);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            connect(edit, &QLineEdit::textEdited, this, edited);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            connect(combo, &QComboBox::activated, this, edited);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->isCheckable())
                connect(button, &QAbstractButton::clicked, this, edited);
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
            connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
                if (UserIsIn(text))
                    emit userEdited();
            });
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            connect(rich, &QTextEdit::textChanged, this, [this, rich] {
                if (UserIsIn(rich))
                    emit userEdited();
            });
        } else if (auto* time = qobject_cast<QDateTimeEdit*>(w)) {
            connect(time, &QDateTimeEdit::dateTimeChanged, this, [this, time] {
                if (UserIsIn(time))
                    emit userEdited();
            });
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            connect(spin, &QSpinBox::valueChanged, this, [this, spin] {
                if (UserIsIn(spin))
                    emit userEdited();
            });
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            // A cell editor's commit or a ticked cell, while the user is in the list.
            connect(view->model(), &QAbstractItemModel::dataChanged, this, [this, view] {
                if (UserIsIn(view))
                    emit userEdited();
            });
        }
    }
}

CPropertyPage::CPropertyPage(int templateId, QWidget* parent)
    : QWidget(parent)
    , m_templateId(templateId)
{
    setObjectName(QString::number(templateId));
}

void CPropertyPage::EnsureInitialized()
{
    if (m_initialized)
        return;
    m_initialized = true;
    OnInitDialog();
    WatchUserEdits();
}

bool CPropertyPage::OnSetActive()
{
    EnsureInitialized();
    UpdateData(false);
    WatchUserEdits(); // rows and cells made since
    return true;
}

bool CPropertyPage::OnKillActive()
{
    EnsureInitialized();
    return UpdateData(true);
}

void CPropertyPage::OnValuesLoaded()
{
    EnsureInitialized();
    UpdateData(false);
}

} // namespace corvane
