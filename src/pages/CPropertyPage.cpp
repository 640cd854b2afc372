/*
 * Implements the base of the sheet's pages: a one-time build of a page's controls, loading and
 * saving through UpdateData when a page comes forward or is left, and the edited() signal for user
 * changes. EnsureInitialized runs OnInitDialog once and then hooks the controls it built.
 * WatchUserEdits connects each kind of control to edited() and filters out changes made by code
 * through focus checks, user-only signals and a record of where each combo gesture began.
 */
#include "pages/CPropertyPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "widgets/CListCtrlEx.h"
#include "widgets/DialogHelpers.h"

namespace corvane {

CPropertyPage::CPropertyPage(int templateId, QWidget* parent)
    : QWidget(parent)
    , m_templateId(templateId)
{
    // The object name is the template id in decimal, e.g. "153" for the online page.
    setObjectName(QString::number(templateId));
}

void CPropertyPage::EnsureInitialized()
{
    if (m_initialized)
        return;
    // The flag is set before OnInitDialog, so an EnsureInitialized reached from inside it returns
    // at once.
    m_initialized = true;
    OnInitDialog();
    // Runs after OnInitDialog so the controls just built are watched; controls created later are
    // not.
    WatchUserEdits(this);
    LeaveWheelUnlessFocused(this);
}

namespace {
const char* const kViewOnly = "corvaneViewOnly";
bool IsViewOnly(const QWidget* control) { return control->property(kViewOnly).toBool(); }

// The item a combo box showed when the user began to choose: every choice
// starts with a press, a key or the wheel on the box itself.
class GestureStart : public QObject {
public:
    explicit GestureStart(QComboBox* combo)
        : QObject(combo)
        , index(combo->currentIndex())
        , m_combo(combo)
    {
        combo->installEventFilter(this);
    }
    int index;

protected:
    // Records the index at the start of each gesture, before the box handles the event; returning
    // false lets the event through.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            index = m_combo->currentIndex();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QComboBox* m_combo;
};
} // namespace

void CPropertyPage::SetViewOnly(QWidget* control)
{
    if (control)
        control->setProperty(kViewOnly, true);
}

void CPropertyPage::WatchUserEdits(QWidget* root)
{
    // Line edits inside a combo box are skipped, and textEdited fires only for typing.
    for (auto* edit : root->findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(edit->parentWidget()) && !IsViewOnly(edit))
            connect(edit, &QLineEdit::textEdited, this, &CPropertyPage::edited);
    for (auto* edit : root->findChildren<QTextEdit*>())
        connect(edit, &QTextEdit::textChanged, this, [this, edit] {
            // Focus separates a typed change from text written by a data load.
            if (edit->hasFocus())
                emit edited();
        });
    for (auto* edit : root->findChildren<QPlainTextEdit*>())
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
            if (edit->hasFocus())
                emit edited();
        });
    // Only checkable buttons count, so command buttons never report an edit.
    for (auto* button : root->findChildren<QAbstractButton*>())
        if (button->isCheckable() && !IsViewOnly(button))
            connect(button, &QAbstractButton::clicked, this, &CPropertyPage::edited);
    for (auto* combo : root->findChildren<QComboBox*>()) {
        if (IsViewOnly(combo))
            continue;
        // An item chosen again is no change.
        auto* start = new GestureStart(combo);
        // E.g. a box on item 2 picked to item 2 again gives activated(2) and no edited().
        connect(combo, &QComboBox::activated, this, [this, start](int index) {
            if (index != start->index)
                emit edited();
        });
    }
    for (auto* picker : root->findChildren<QDateTimeEdit*>())
        connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this, picker] {
            if (picker->hasFocus())
                emit edited();
        });
    for (auto* list : root->findChildren<CListCtrlEx*>())
        connect(list, &CListCtrlEx::cellEdited, this, &CPropertyPage::edited);
}

bool CPropertyPage::OnSetActive()
{
    EnsureInitialized();
    UpdateData(false);
    return true;
}

bool CPropertyPage::OnKillActive()
{
    EnsureInitialized();
    // The page can be left only if its values save and validate.
    return UpdateData(true);
}

void CPropertyPage::OnValuesLoaded()
{
    EnsureInitialized();
    UpdateData(false);
}

} // namespace corvane
