#pragma once

namespace corvane {
class CMainFrame;
class CUploadApp;
} // namespace corvane

namespace corvane::screens {

// Starts the program as the user does, with a private profile and
// connection file, on the page given; the program lives until the next
// state starts it again (or the tool ends). Null when start-up failed.
CMainFrame* StartProgram(int page);
// The running program of the last StartProgram.
CUploadApp* Program();

} // namespace corvane::screens
