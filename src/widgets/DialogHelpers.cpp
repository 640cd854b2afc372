/*
 * Lets dialogs reach their controls by a numeric id, stored in decimal as the objectName, and read
 * or write the text each kind of control shows. GetDlgItem underlies the show and enable helpers.
 * Other helpers delete table columns, size a window to fit its screen with its frame, and stop the
 * wheel from changing drop-down lists and spin boxes that lack the focus.
 */
#include "widgets/DialogHelpers.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTextEdit>

#include "platform/StringTable.h"

namespace corvane {

void SetDlgCtrlID(QWidget* control, int id)
{
    control->setObjectName(QString::number(id));
}

int GetDlgCtrlID(const QWidget* control)
{
    bool ok = false;
    // A name that is not a whole decimal number gives 0, and so does a null widget.
    int id = control ? control->objectName().toInt(&ok) : 0;
    return ok ? id : 0;
}

QWidget* GetDlgItem(const QWidget* dialog, int id)
{
    if (!dialog)
        return nullptr;
    // The search goes through all descendants, not only the direct children.
    return dialog->findChild<QWidget*>(QString::number(id));
}

QString GetWindowText(const QWidget* control)
{
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return e->text();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(control))
        return e->toPlainText();
    if (auto* e = qobject_cast<const QTextEdit*>(control))
        return e->toPlainText();
    if (auto* l = qobject_cast<const QLabel*>(control))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(control))
        return b->text();
    if (auto* c = qobject_cast<const QComboBox*>(control))
        return c->currentText();
    if (auto* g = qobject_cast<const QGroupBox*>(control))
        return g->title();
    // Any other widget gives its window title; a null one gives the empty text.
    return control ? control->windowTitle() : QString();
}

void SetWindowText(QWidget* control, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(control))
        e->setText(text);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(control))
        e->setPlainText(text);
    else if (auto* e = qobject_cast<QTextEdit*>(control))
        e->setPlainText(text);
    else if (auto* l = qobject_cast<QLabel*>(control))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(control))
        b->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(control)) {
        // A fixed list selects the item whose text matches exactly; when none does, the index
        // becomes -1 and nothing is selected.
        if (c->isEditable())
            c->setEditText(text);
        else
            c->setCurrentIndex(c->findText(text, Qt::MatchExactly));
    } else if (auto* g = qobject_cast<QGroupBox*>(control))
        g->setTitle(text);
    else if (control)
        control->setWindowTitle(text);
}

QString LoadResQString(uint32_t id)
{
    return QString::fromStdString(LoadResString(id));
}

bool ShowDlgItem(const QWidget* dialog, int id, bool show)
{
    QWidget* w = GetDlgItem(dialog, id);
    if (!w)
        return false;
    // isHidden is the widget's own hidden state, so a child inside a hidden parent still counts as
    // shown.
    bool wasShown = !w->isHidden();
    w->setVisible(show);
    return wasShown;
}

bool EnableDlgItem(const QWidget* dialog, int id, bool enable)
{
    QWidget* w = GetDlgItem(dialog, id);
    if (!w)
        return false;
    // WA_ForceDisabled marks a widget that was disabled itself, so one disabled only through its
    // parent reports false.
    bool wasDisabled = w->testAttribute(Qt::WA_ForceDisabled);
    w->setEnabled(enable);
    return wasDisabled;
}

void EnableDlgItems(const QWidget* dialog, const int* ids, int count, bool enable)
{
    for (int i = 0; i < count; ++i)
        EnableDlgItem(dialog, ids[i], enable);
}

void EnableDlgItems(const QWidget* dialog, std::initializer_list<int> ids, bool enable)
{
    for (int id : ids)
        EnableDlgItem(dialog, id, enable);
}

void SetWindowTextFromId(QWidget* window, uint32_t id)
{
    SetWindowText(window, LoadResQString(id));
}

void DisableThemeTexture(QWidget*) {}

void DeleteAllColumns(QTableWidget* list)
{
    // Removing from the end keeps the indexes of the columns still to be removed valid.
    for (int c = list->columnCount() - 1; c >= 0; --c)
        list->removeColumn(c);
}

void DeleteColumns(QTableWidget* list, int first, int last)
{
    // Indexes outside the current columns are skipped.
    for (int c = last; c >= first; --c)
        if (c >= 0 && c < list->columnCount())
            list->removeColumn(c);
}

QMargins WindowFrameMargins(const QWidget* window, bool allowance)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // Before a window is shown, both rectangles match, because no frame is known yet.
    if (outer != inner)
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    return allowance ? QMargins(kFrameAllowance, kTitleAllowance, kFrameAllowance, kFrameAllowance) : QMargins();
}

QScreen* WindowScreen(const QWidget* window)
{
    // A child dialog follows its parent's top-level window; a window not yet on a screen falls
    // back to the primary one.
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : window;
    QScreen* screen = owner->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

void FitWindowToScreen(QWidget* window)
{
    QScreen* screen = WindowScreen(window);
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().marginsRemoved(WindowFrameMargins(window)).size();
    // Example: an available area of 1366x728 with the allowance gives room of 1350x680, so a hint
    // of 800x900 becomes 800x680, unless the minimum size hint is larger.
    window->resize(window->sizeHint().boundedTo(room).expandedTo(window->minimumSizeHint()));
}

namespace {

class WheelUnlessFocused : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        // The control, or the edit inside a spin box.
        auto* control = qobject_cast<QWidget*>(watched);
        // A watched line edit belongs to a spin box, so the focus checked is that of its parent.
        if (control && !qobject_cast<QAbstractSpinBox*>(control) && !qobject_cast<QComboBox*>(control))
            control = control->parentWidget();
        if (!control || control->hasFocus())
            return false;
        // Ignored and filtered, the event never reaches the control, and Qt passes it on to the
        // parent.
        event->ignore();
        return true;
    }
};

} // namespace

void LeaveWheelUnlessFocused(QWidget* root)
{
    // One filter, owned by root, serves all the controls and is deleted along with root.
    auto* filter = new WheelUnlessFocused(root);
    QList<QWidget*> controls;
    for (QComboBox* combo : root->findChildren<QComboBox*>())
        controls << combo;
    for (QAbstractSpinBox* spin : root->findChildren<QAbstractSpinBox*>()) {
        controls << spin;
        // The spin box's own edit may receive the wheel, so it is watched too.
        for (QLineEdit* edit : spin->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
            controls << edit;
    }
    for (QWidget* control : controls) {
        // Without wheel focus, turning the wheel over a control no longer focuses it.
        if (control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(filter);
    }
}

} // namespace corvane
