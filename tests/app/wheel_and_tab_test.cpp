// The mouse wheel and Tab on the pages, as the user scrolls a long page and
// walks it with the keyboard.
#include <netinet/in.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest/QtTest>
#include <QtTest/qtestspontaneevent.h>

#include "ShellTestSupport.h"
#include "app/CLogView.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "pages/CPageInst.h"
#include "pages/CPageKestrin.h"
#include "pages/CPageOnline.h"
#include "widgets/CListZones.h"

using namespace corvane;
using shelltest::Sandbox;

namespace {

// One notch of the wheel over the middle of `control`, delivered to its
// window as the window system delivers it.
void Wheel(QWidget* control, int notches)
{
    QWidget* window = control->window();
    const QPoint local = control->mapTo(window, control->rect().center());
    QWheelEvent event(local, window->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Straight to notify, as Qt Test sends its key events: sendEvent would
    // make it a synthesized event, which does not travel up.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(window->windowHandle(), &event);
}

// What the control holds, as text.
QString ValueOf(QWidget* control)
{
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    if (auto* picker = qobject_cast<QDateTimeEdit*>(control))
        return picker->text();
    return QString();
}

} // namespace

class WheelAndTabTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<CUploadApp> m_app;

    CMainFrame* Frame() { return m_app->MainFrame(); }

private slots:
    void init()
    {
        m_sandbox = std::make_unique<Sandbox>();
        m_app = std::make_unique<CUploadApp>();
        m_app->m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(m_app->InitInstance({QStringLiteral("CorvaneRPS")}));
        // Smaller than the pages, so they scroll.
        Frame()->resize(760, 420);
        Frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        Frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Frame()));
    }
    void cleanup()
    {
        m_app.reset();
        m_sandbox.reset();
    }

    // The wheel over a list or spin box without the focus scrolls the page
    // and leaves the value; with the focus it changes the value as before.
    void wheelOverAControl_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("focused");
        const struct {
            const char* name;
            int page;
            int id;
        } controls[] = {
            {"code digits", PAGE_INSTALLER, IDC_CODE_DIGITS},
            {"keypad language", PAGE_INSTALLER, IDC_LCD_LANGUAGE},
            {"test time", PAGE_INSTALLER, IDC_TEST_TIME},
            {"module PGM unit", PAGE_KESTRIN, CPageKestrin::IDC_PGM_UNIT},
        };
        for (const auto& c : controls) {
            QTest::addRow("%s, resting", c.name) << c.page << c.id << false;
            QTest::addRow("%s, focused", c.name) << c.page << c.id << true;
        }
    }
    void wheelOverAControl()
    {
        QFETCH(int, page);
        QFETCH(int, id);
        QFETCH(bool, focused);
        Frame()->SwitchPage(page);
        CSheetMain* sheet = Frame()->GetSheet();
        QWidget* pageWidget = page == PAGE_INSTALLER ? static_cast<QWidget*>(sheet->m_pageInst)
                                                     : static_cast<QWidget*>(sheet->m_pageKestrin);
        QWidget* control = GetDlgItem(pageWidget, id);
        QVERIFY(control);
        QVERIFY(control->isEnabled());
        CLogView* view = Frame()->GetFormView();
        QScrollBar* bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // The control in sight with room to scroll down below it.
        view->ensureWidgetVisible(control);
        if (bar->value() == bar->maximum())
            bar->setValue(bar->maximum() - 40);
        view->ensureWidgetVisible(control);
        QVERIFY(bar->value() < bar->maximum());
        // A value the wheel can move from, downwards.
        if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->setCurrentIndex(0);
        else if (auto* picker = qobject_cast<QDateTimeEdit*>(control))
            picker->setTime(QTime(12, 0));
        if (focused)
            control->setFocus(Qt::TabFocusReason);
        else if (QWidget* other = QApplication::focusWidget())
            other->clearFocus();
        const QString before = ValueOf(control);
        const int scrolled = bar->value();
        Wheel(control, -1);
        QCOMPARE(ValueOf(control) != before, focused);
        QCOMPARE(bar->value() != scrolled, !focused);
        QCOMPARE(control->hasFocus(), focused);
    }

    // Tab and Shift+Tab leave the zone list; the PGM list and the notes are
    // reached by keys.
    void tabLeavesTheZoneList()
    {
        Frame()->SwitchPage(PAGE_ONLINE);
        CPageOnline* page = Frame()->GetSheet()->m_pageOnline;
        CListZones* zones = page->m_listZones;
        QWidget* notes = page->GetDlgItem(CPageOnline::IDC_NOTES);
        const QRect cell = zones->visualRect(zones->model()->index(2, 0));
        QTest::mouseClick(zones->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(QApplication::focusWidget(), zones);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), page->m_listPgm);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), notes);

        QTest::mouseClick(zones->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != zones);
        QVERIFY(page->isAncestorOf(QApplication::focusWidget()));
    }
};

QTEST_MAIN(WheelAndTabTest)
#include "wheel_and_tab_test.moc"
