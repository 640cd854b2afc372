// Photographs registered window states: corvane_screens --out DIR [state...]
// (all states when none are named); --list prints the names; --check FILE
// fails on an image that is missing or of a single colour.
#include <cstdio>
#include <map>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QtTest/QtTest>

#include "ScreenRegistry.h"

namespace corvane::screens {

namespace {
// A function-local static is built on first use, so registrations made from other files' static
// initialisers never meet an unconstructed vector.
std::vector<RegisteredScreen>& Registry()
{
    static std::vector<RegisteredScreen> r;
    return r;
}
} // namespace

bool RegisterScreen(const std::string& name, ScreenBuilder builder)
{
    // Registration order is the photographing order; names are not checked, so a repeated name is
    // kept twice.
    Registry().push_back({name, std::move(builder)});
    return true;
}

const std::vector<RegisteredScreen>& Screens()
{
    return Registry();
}

} // namespace corvane::screens

using namespace corvane::screens;

namespace {

bool HasSeveralColours(const QImage& image)
{
    // A null image counts as failed. Otherwise every pixel is compared with the top-left one, and
    // the first difference returns true.
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// The screen area of every visible window (popups included).
QRect ShownArea()
{
    // Uniting with an empty QRect yields the other rectangle, so the first visible window sets the
    // start.
    QRect area;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            area = area.united(w->frameGeometry());
    return area;
}

bool Photograph(const RegisteredScreen& state, const QString& outDir)
{
    Screen screen = state.build();
    if (!screen.window)
        return false;
    // Windows that did not place themselves are moved to (20, 20). Placed ones keep their
    // position, and the whole primary screen is taken.
    if (!screen.placed)
        screen.window->move(20, 20);
    screen.window->show();
    if (!QTest::qWaitForWindowExposed(screen.window.get()))
        return false;
    screen.window->activateWindow();
    // The pauses let the window settle before whenShown runs, and let popups it opens appear
    // before the grab.
    QTest::qWait(150);
    if (screen.whenShown)
        screen.whenShown();
    QTest::qWait(250);
    QRect area = screen.placed ? QGuiApplication::primaryScreen()->geometry() : ShownArea();
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    // When the screen grab is null or a single colour, the window is rendered directly instead;
    // popups are not in that image.
    if (shot.isNull() || !HasSeveralColours(shot.toImage()))
        shot = screen.window->grab();
    QString file = QDir(outDir).filePath(QString::fromStdString(state.name) + ".png");
    bool saved = shot.save(file, "PNG");
    // Other visible top-levels, such as popups and message boxes, are hidden so they cannot appear
    // in the next state.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != screen.window.get())
            w->hide();
    screen.window.reset();
    QApplication::processEvents();
    // Success needs both the save and a re-read file with more than one colour.
    return saved && HasSeveralColours(QImage(file));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // --list and --check exit before any window is built.
    if (args.value(0) == "--list") {
        for (const auto& s : Screens())
            std::printf("%s\n", s.name.c_str());
        return 0;
    }
    if (args.value(0) == "--check") {
        bool ok = HasSeveralColours(QImage(args.value(1)));
        if (!ok)
            std::fprintf(stderr, "missing or single-colour image: %s\n", qPrintable(args.value(1)));
        return ok ? 0 : 1;
    }
    QString outDir = "build/screenshots";
    // --out must be the first argument; the arguments after its directory are state names.
    if (args.value(0) == "--out") {
        outDir = args.value(1);
        args = args.mid(2);
    }
    QDir().mkpath(outDir);
    int failures = 0;
    for (const auto& s : Screens()) {
        // With no names given every state is taken; otherwise only the states named.
        if (!args.isEmpty() && !args.contains(QString::fromStdString(s.name)))
            continue;
        bool ok = Photograph(s, outDir);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", s.name.c_str());
        failures += ok ? 0 : 1;
    }
    // The exit code is 1 if any state failed.
    return failures == 0 ? 0 : 1;
}
