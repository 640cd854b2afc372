#pragma once
#include <QRect>

#include "widgets/AppMessageBox.h"

namespace corvane {
class CMainFrame;
class CUploadApp;
} // namespace corvane

namespace corvane::screens {

// From here on message boxes are shown without their own event loop, so a
// state can be photographed with one open; returns the presenter replaced
// (give it back to SetMessagePresenter).
MessagePresenter ShowBoxesWithoutWaiting();

// Starts the program as the user does, with a private profile and
// connection file, on the page given; the program lives until the next
// state starts it again (or the tool ends). Null when start-up failed. The
// window is 900x560 unless `ownPlacement` keeps the one start-up chose
// (from `saved`, the placement a former run left, when it is given).
CMainFrame* StartProgram(int page, bool ownPlacement = false, const QRect& saved = QRect());
// The running program of the last StartProgram.
CUploadApp* Program();

} // namespace corvane::screens
