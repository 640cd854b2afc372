#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

namespace corvane::screens {

// One window state to photograph: the window (shown by the program) and
// what to do once it is on screen (open a drop-down, move the focus...).
struct Screen {
    std::unique_ptr<QWidget> window;
    std::function<void()> whenShown;
    // The window placed itself: it stays there and the whole screen is taken.
    bool placed = false;
};
using ScreenBuilder = std::function<Screen()>;

// Registers a named state; call it from a static initialiser in a
// tests/screens/*.cpp file. Returns true so it can initialise a constant.
bool RegisterScreen(const std::string& name, ScreenBuilder builder);

struct RegisteredScreen {
    std::string name;
    ScreenBuilder build;
};
const std::vector<RegisteredScreen>& Screens();

} // namespace corvane::screens
