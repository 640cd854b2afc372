// Windows on small logical screens: laptop screens with the desktop's
// scaling on. The options dialog and a restored main window stay inside
// the screen's available area, buttons and status panes included.
#include <netinet/in.h>

#include <utility>

#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include "ShellTestSupport.h"
#include "app/CMainFrame.h"
#include "app/CUploadApp.h"
#include "app/ConnectionDialogs.h"
#include "widgets/StatusBarExt.h"

using namespace corvane;
using shelltest::Sandbox;

namespace {

// The screens of main() below, by name.
QScreen* ScreenNamed(const QString& name)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

QString Describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect GlobalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The screen of the current row.
QScreen* RowScreen()
{
    QFETCH(QString, screen);
    return ScreenNamed(screen);
}

bool Start(CUploadApp& app)
{
    app.m_socketAddress = INADDR_LOOPBACK;
    return app.InitInstance({QStringLiteral("CorvaneRPS")});
}

// The screens of main() below: row label and name.
const std::pair<const char*, const char*> kScreens[] = {
    {"1920x1080 at 200 %", "hd200"},
    {"1366x768 at 150 %", "wxga150"},
    {"1280x720 at 150 %", "hd150"},
    {"1280x1024 at 100 %", "sxga100"},
};

void AddScreenRows()
{
    QTest::addColumn<QString>("screen");
    for (const auto& [label, name] : kScreens)
        QTest::newRow(label) << name;
}

} // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT
private slots:
    void screensAreScaled()
    {
        QCOMPARE(ScreenNamed("hd200")->geometry().size(), QSize(960, 540));
        QCOMPARE(ScreenNamed("hd150")->geometry().size(), QSize(853, 480));
    }

    // "Configurações IP" opens inside the screen with Salvar, OK and
    // Cancelar on it.
    void optionsDialogFits_data() { AddScreenRows(); }
    void optionsDialogFits()
    {
        QScreen* target = RowScreen();
        QVERIFY(target);
        const QRect avail = target->availableGeometry();
        Sandbox sandbox;
        QWidget owner;
        owner.setGeometry(QRect(avail.topLeft() + QPoint(10, 30), QSize(300, 200)));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QCOMPARE(owner.screen(), target);
        ConnectionGlobals globals;
        CModemDlg dialog(globals, &owner);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY2(avail.contains(dialog.frameGeometry()),
                 qPrintable(Describe(dialog.frameGeometry()) + " outside " + Describe(avail)));
        for (int id : {ConnectionDlg::IDC_SAVE, ConnectionDlg::IDOK, ConnectionDlg::IDCANCEL}) {
            auto* button = GetDlgItemAs<QPushButton>(&dialog, id);
            QVERIFY(button);
            QVERIFY(button->isVisible());
            QVERIFY2(avail.contains(GlobalRect(button)), qPrintable(Describe(GlobalRect(button))));
        }
        // Every field can still be reached: Tab brings the last one into sight.
        QWidget* last = GetDlgItem(&dialog, ConnectionDlg::IDC_UPDATE_PORT);
        GetDlgItem(&dialog, ConnectionDlg::IDC_PANEL_PORT)->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 20 && QApplication::focusWidget() != last; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), last);
        const QRect shown(last->mapTo(&dialog, QPoint(0, 0)), last->size());
        QVERIFY2(dialog.rect().contains(shown), qPrintable(Describe(shown)));
        QVERIFY(last->visibleRegion().boundingRect() == last->rect());
    }

    // A placement saved on a larger screen, or one flush with the screen's
    // bottom-right corner (its width and height those of the whole window):
    // the whole window, frame and status bar included, is kept inside the
    // screen, moved no further than needed.
    void placementIsKeptInsideFrameIncluded_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("corner");
        for (const auto& [label, name] : kScreens) {
            QTest::addRow("%s, larger, top-left", label) << name << false;
            QTest::addRow("%s, flush with the bottom-right corner", label) << name << true;
        }
    }
    void placementIsKeptInsideFrameIncluded()
    {
        QFETCH(bool, corner);
        QScreen* target = RowScreen();
        QVERIFY(target);
        const QRect avail = target->availableGeometry();
        Sandbox sandbox;
        const QSize size = corner ? QSize(600, 380) : QSize(1900, 1400);
        const QPoint at = corner ? avail.bottomRight() + QPoint(1, 1) - QPoint(size.width(), size.height())
                                 : avail.topLeft();
        AppSettings::SetPlacement(QRect(at, size));
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QCOMPARE(frame->screen(), target);
        QTRY_VERIFY2(avail.contains(frame->frameGeometry()),
                     qPrintable(Describe(frame->frameGeometry()) + " outside " + Describe(avail)));
        QVERIFY(frame->frameGeometry() != frame->geometry()); // the frame is there to count
        for (int pane : {2, 3}) {
            QLabel* label = frame->StatusBar()->Pane(pane);
            QVERIFY(label);
            QVERIFY2(avail.contains(GlobalRect(label)), qPrintable(Describe(GlobalRect(label))));
        }
        if (corner) {
            QCOMPARE(frame->size(), size);
            QCOMPARE(frame->frameGeometry().bottomRight(), avail.bottomRight());
        }
    }

    // A placement that fits comes back exactly.
    void fittingPlacementIsRestored_data() { AddScreenRows(); }
    void fittingPlacementIsRestored()
    {
        const QRect avail = RowScreen()->availableGeometry();
        Sandbox sandbox;
        const QRect saved(avail.topLeft() + QPoint(40, 30), QSize(avail.width() - 80, avail.height() - 60));
        AppSettings::SetPlacement(saved);
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QCOMPARE(QRect(frame->pos(), frame->size()), saved);
    }
};

int main(int argc, char** argv)
{
    // Four screens side by side; logicalDpi over logicalBaseDpi is the scale.
    return shelltest::RunOnScreens<ScreenFitTest>(argc, argv, R"(
        {"name": "sxga100", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "hd200", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 192, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "wxga150", "x": 3200, "y": 0, "width": 1366, "height": 768, "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "hd150", "x": 4566, "y": 0, "width": 1280, "height": 720, "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1})");
}

#include "screen_fit_test.moc"
