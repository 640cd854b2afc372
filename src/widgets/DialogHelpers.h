#pragma once
#include <cstdint>
#include <initializer_list>

#include <QMargins>
#include <QString>
#include <QWidget>

class QScreen;
class QTableWidget;

namespace corvane {

// Controls are found by their id: every control carries its id, in decimal,
// as its objectName.
void SetDlgCtrlID(QWidget* control, int id);
int GetDlgCtrlID(const QWidget* control); // 0 when the widget has no id
QWidget* GetDlgItem(const QWidget* dialog, int id);
template <class T>
T* GetDlgItemAs(const QWidget* dialog, int id)
{
    return qobject_cast<T*>(GetDlgItem(dialog, id));
}

// The text a control shows: line and text edits, labels, buttons, editable
// combo boxes and group boxes; any other widget's window title.
QString GetWindowText(const QWidget* control);
void SetWindowText(QWidget* control, const QString& text);

// String-table text as a QString; the empty text for an unknown id.
QString LoadResQString(uint32_t id);

// Shows or hides the child; returns whether it was shown before (false when
// there is no such child).
bool ShowDlgItem(const QWidget* dialog, int id, bool show);
// Enables or disables the child; returns whether it was disabled before
// (false when there is no such child).
bool EnableDlgItem(const QWidget* dialog, int id, bool enable);
void EnableDlgItems(const QWidget* dialog, const int* ids, int count, bool enable);
void EnableDlgItems(const QWidget* dialog, std::initializer_list<int> ids, bool enable);

void SetWindowTextFromId(QWidget* window, uint32_t id);

// Dialog backgrounds have no themed texture here: nothing to switch off.
void DisableThemeTexture(QWidget* window);

// Deletes every column (last first); DeleteColumns deletes last down to
// first and nothing when last < first.
void DeleteAllColumns(QTableWidget* list);
void DeleteColumns(QTableWidget* list, int first, int last);

// The frame the window manager puts around a top-level window: the real one
// once it is known, else an allowance for a title bar and borders.
inline constexpr int kTitleAllowance = 40;
inline constexpr int kFrameAllowance = 8;
QMargins WindowFrameMargins(const QWidget* window, bool allowance = true);
// The screen a window opens on: its parent window's, else its own.
QScreen* WindowScreen(const QWidget* window);
// Sized to its size hint within the available area of its screen, its
// frame included (never below its minimum size): a dialog taller than a
// small screen opens with its buttons on it.
void FitWindowToScreen(QWidget* window);

// The wheel over a drop-down list or spin box under `root` that does not
// have the focus goes on to what holds it (a scrolled page scrolls) and
// gives it no focus; a focused one takes the wheel as before.
void LeaveWheelUnlessFocused(QWidget* root);

} // namespace corvane
