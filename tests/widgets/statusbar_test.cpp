/*
 * Tests StatusBarExt panes: texts looked up from the ids passed to SetIndicatorsEx, per-pane back
 * colours painted only behind the text, widths refitted by StatusExtCmdUI::SetText, and update
 * handlers looked up by pane id. ColourBox and CountColour scan a grabbed image for one exact
 * colour, and VerifyColouredBehindText combines them with the font metrics. PaintCounter counts
 * Paint events through an event filter to show that setting the same text again causes no repaint.
 */
#include <QMainWindow>
#include <QtTest/QtTest>

#include "widgets/StatusBarExt.h"

using namespace corvane;

namespace {

// Pane indices follow array order, so id 6000 is pane 2 and id 6002 is pane 3.
const uint32_t kPanes[] = {0, 5025, 6000, 6002};

// Pixels are compared with ==, so blended edge shades of the colour are not counted.
int CountColour(const QImage& img, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y) == colour;
    return n;
}

// The smallest rectangle holding every pixel of `colour`.
QRect ColourBox(const QImage& img, const QColor& colour)
{
    // A default QRect is null, and uniting a null rect with another gives the other one, so the
    // first matching pixel starts the box; with no match the box stays empty.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The comparison adds 1 for a Paint event and 0 for any other.
        paints += e->type() == QEvent::Paint;
        // Returning false lets every event, paints included, reach the widget as usual.
        return false;
    }
};

int TextWidth(QLabel* pane, const QString& text)
{
    return QFontMetrics(pane->font()).horizontalAdvance(text);
}

// Only the area behind the pane's text takes its back colour: a box of the
// text's width and the font's height, mostly of that colour (the rest is
// the characters), inside a pane that keeps the bar's background around it.
void VerifyColouredBehindText(QLabel* pane, const QString& text, const QColor& colour)
{
    const QImage img = pane->grab().toImage();
    const QRect box = ColourBox(img, colour);
    QVERIFY2(!box.isEmpty(), "no pixel of the back colour");
    QCOMPARE(box.width(), TextWidth(pane, text));
    QCOMPARE(box.height(), QFontMetrics(pane->font()).height());
    const int coloured = CountColour(img, colour);
    QVERIFY(coloured > box.width() * box.height() / 2); // behind the characters
    QVERIFY(coloured < box.width() * box.height());     // and the characters show
    QVERIFY(img.width() > box.width());                 // room around the text
    // The top-left pixel must show the parent's window colour, so the pane is not filled all the
    // way to its corner.
    QCOMPARE(img.pixelColor(0, 0), pane->parentWidget()->palette().color(QPalette::Window));
}

} // namespace

class StatusBarTest : public QObject {
    Q_OBJECT
private slots:
    void paneColouredBeforeAnyTextShowsItsTableText()
    {
        QMainWindow frame;
        auto* bar = new StatusBarExt;
        frame.setStatusBar(bar);
        QVERIFY(bar->SetIndicatorsEx(kPanes, 4));
        // The colour is set before any text is given, so the pane must still paint behind the text
        // it took from the string table.
        bar->SetPaneBkColor(1, QColor(255, 0, 0));
        frame.resize(600, 200);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(bar->GetPaneText(1), QString("Habilita / Inibe"));
        QCOMPARE(bar->Pane(1)->text(), QString("Habilita / Inibe"));
        VerifyColouredBehindText(bar->Pane(1), "Habilita / Inibe", QColor(255, 0, 0));
        // A QCOMPARE failing inside the helper only returns from the helper, so the test checks
        // here whether it failed and stops.
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(bar->Pane(1)->width() >= TextWidth(bar->Pane(1), "Habilita / Inibe"));
    }

    void sameTextRefitsWidthWithoutRepaint()
    {
        QMainWindow frame;
        auto* bar = new StatusBarExt;
        frame.setStatusBar(bar);
        bar->SetIndicatorsEx(kPanes, 4);
        bar->SetPaneBkColor(2, QColor(0, 255, 0));
        frame.resize(600, 200);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Pane 2 has a back colour and pane 3 does not; both must behave the same way.
        for (int pane : {2, 3}) { // coloured and plain
            StatusExtCmdUI ui(bar, pane);
            ui.SetText("Conectado");
            QCOMPARE(bar->GetPaneText(pane), QString("Conectado"));
            int fitted = bar->Pane(pane)->width();
            QVERIFY(fitted >= TextWidth(bar->Pane(pane), "Conectado"));
            // The wait lets the paints caused by the first SetText finish before any paints are
            // counted.
            QTest::qWait(50);

            PaintCounter counter;
            bar->installEventFilter(&counter);
            bar->Pane(pane)->installEventFilter(&counter);
            // The same text a second time must cause no Paint event on either the bar or the pane.
            ui.SetText("Conectado");
            QTest::qWait(50);
            QCOMPARE(counter.paints, 0);

            // After the width is forced to 3, setting the unchanged text must still bring the pane
            // back to its fitted width.
            ui.SetWidth(3);
            QCOMPARE(bar->Pane(pane)->width(), 3);
            ui.SetText("Conectado");
            QCOMPARE(bar->Pane(pane)->width(), fitted);
            bar->removeEventFilter(&counter);
            bar->Pane(pane)->removeEventFilter(&counter);
        }
    }

    void coloursSurviveResizeAndRecolouring()
    {
        QMainWindow frame;
        auto* bar = new StatusBarExt;
        frame.setStatusBar(bar);
        bar->SetIndicatorsEx(kPanes, 4);
        bar->SetPaneBkColor(3, QColor(255, 255, 0));
        // A temporary StatusExtCmdUI is enough for a single SetText.
        StatusExtCmdUI(bar, 3).SetText("Conectando...");
        frame.resize(500, 200);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Growing and then shrinking the window, waiting after each step, lets layout and paint
        // run before the check.
        frame.resize(800, 300);
        QTest::qWait(50);
        frame.resize(450, 150);
        QTest::qWait(50);
        VerifyColouredBehindText(bar->Pane(3), "Conectando...", QColor(255, 255, 0));
        QVERIFY(!QTest::currentTestFailed());
        // Changing the colour keeps the pane's recorded text, and none of the old yellow may
        // remain once it repaints.
        bar->SetPaneBkColor(3, QColor(255, 0, 0));
        QCOMPARE(bar->Record(3)->text, QString("Conectando..."));
        VerifyColouredBehindText(bar->Pane(3), "Conectando...", QColor(255, 0, 0));
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(CountColour(bar->Pane(3)->grab().toImage(), QColor(255, 255, 0)), 0);
    }

    void updateHandlersRunByPaneId()
    {
        // The bar is never shown; handlers run without any window.
        StatusBarExt bar;
        bar.SetIndicatorsEx(kPanes, 4);
        QString panel = "Disconectado";
        // The handler is registered by id 6002, which is pane 3, as m_nIndex must show.
        bar.SetUpdateHandler(6002, [&](StatusExtCmdUI& ui) {
            QCOMPARE(ui.m_nIndex, 3);
            ui.Enable(true);
            ui.SetText(panel);
        });
        // The pane is disabled first so the handler's Enable(true) has a visible effect.
        bar.Pane(3)->setEnabled(false);
        bar.OnUpdateCmdUI();
        QCOMPARE(bar.GetPaneText(3), panel);
        QVERIFY(bar.Pane(3)->isEnabled());
        QCOMPARE(bar.CommandToIndex(6000), 2);
        // Pane 2 has no handler, so it keeps its table text.
        QCOMPARE(bar.GetPaneText(2), QString("Nr"));
    }
};

QTEST_MAIN(StatusBarTest)
#include "statusbar_test.moc"
