#pragma once

namespace corvane {
class CMainFrame;
}

namespace corvane::screens {

// Starts the program as the user does, with a private profile and
// connection file (the one before is ended), on `page`; null when it did
// not start. The window belongs to the caller's Screen.
CMainFrame* StartProgram(int page);

} // namespace corvane::screens
