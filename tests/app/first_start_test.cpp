// The main window's placement on the first start (nothing saved) and after
// it, on a 1280x1024 screen and a small one beside it.
#include <netinet/in.h>

#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include "ShellTestSupport.h"
#include "app/CLogView.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"

using namespace corvane;
using shelltest::Sandbox;

namespace {

bool Start(CUploadApp& app)
{
    app.m_socketAddress = INADDR_LOOPBACK;
    return app.InitInstance({QStringLiteral("CorvaneRPS")});
}

// Neither scroll bar of the form view shows once the window is laid out.
bool ShowsPageWhole(CMainFrame* frame)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    CLogView* view = frame->GetFormView();
    return !view->horizontalScrollBar()->isVisible() && !view->verticalScrollBar()->isVisible();
}

} // namespace

class FirstStartTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartShowsTheStartPageWhole_data()
    {
        QTest::addColumn<int>("page"); // the page the start opens on
        QTest::newRow("online") << int(PAGE_ONLINE);
        QTest::newRow("events") << int(PAGE_EVENTS);
        QTest::newRow("module") << int(PAGE_KESTRIN);
    }
    void firstStartShowsTheStartPageWhole()
    {
        QFETCH(int, page);
        Sandbox sandbox;
        QStringList passwords{"111111", "222222", "333333", "444444", "555555"};
        passwords[page] = QString();
        Sandbox::SetPasswords(passwords);
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        QCOMPARE(frame->GetActivePageIndex(), page);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTRY_VERIFY(ShowsPageWhole(frame));
        // Inside the available area, with room above for the title bar.
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(avail.contains(frame->frameGeometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                        .arg(frame->x())
                                                                        .arg(frame->y())
                                                                        .arg(frame->width())
                                                                        .arg(frame->height())));
        QVERIFY(frame->geometry().top() > avail.top());
        QVERIFY(qAbs(frame->geometry().center().x() - avail.center().x()) <= 1);
        sandbox.messages.clear();
    }

    // A screen smaller than the page: the window fills what it can and scrolls.
    void firstStartOnASmallScreenStaysInside()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QScreen* small = screens[1];
        Sandbox sandbox;
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        frame->PlaceForFirstStart(small);
        const QRect avail = small->availableGeometry();
        QVERIFY(avail.contains(frame->geometry()));
        QVERIFY(frame->geometry().top() > avail.top());
        QVERIFY(frame->width() >= avail.width() * 3 / 4);
        QVERIFY(frame->height() >= avail.height() * 3 / 4);
    }

    // A placement saved at a close is what the next start restores.
    void savedPlacementIsRestored()
    {
        Sandbox sandbox;
        const QRect saved(100, 120, 700, 500);
        AppSettings::SetPlacement(saved);
        CUploadApp app;
        QVERIFY(Start(app));
        CMainFrame* frame = app.MainFrame();
        QCOMPARE(QRect(frame->pos(), frame->size()), saved);
    }
};

int main(int argc, char** argv)
{
    // The screens the test needs: 1280x1024 first, 800x600 to its right.
    return shelltest::RunOnScreens<FirstStartTest>(argc, argv, R"(
        {"name": "large", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "small", "x": 1280, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})");
}

#include "first_start_test.moc"
