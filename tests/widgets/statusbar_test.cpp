#include <QMainWindow>
#include <QtTest/QtTest>

#include "widgets/StatusBarExt.h"

using namespace corvane;

namespace {

const uint32_t kPanes[] = {0, 5025, 6000, 6002};

int CountColour(const QImage& img, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y) == colour;
    return n;
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

int TextWidth(QLabel* pane, const QString& text)
{
    return QFontMetrics(pane->font()).horizontalAdvance(text);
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
        bar->SetPaneBkColor(1, QColor(255, 0, 0));
        frame.resize(600, 200);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(bar->GetPaneText(1), QString("Habilita / Inibe"));
        QCOMPARE(bar->Pane(1)->text(), QString("Habilita / Inibe"));
        QImage img = bar->Pane(1)->grab().toImage();
        int red = CountColour(img, QColor(255, 0, 0));
        QVERIFY(red > img.width() * img.height() / 2); // the pane is red
        QVERIFY(red < img.width() * img.height());     // and shows its text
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
        for (int pane : {2, 3}) { // coloured and plain
            StatusExtCmdUI ui(bar, pane);
            ui.SetText("Conectado");
            QCOMPARE(bar->GetPaneText(pane), QString("Conectado"));
            int fitted = bar->Pane(pane)->width();
            QVERIFY(fitted >= TextWidth(bar->Pane(pane), "Conectado"));
            QTest::qWait(50);

            PaintCounter counter;
            bar->installEventFilter(&counter);
            bar->Pane(pane)->installEventFilter(&counter);
            ui.SetText("Conectado");
            QTest::qWait(50);
            QCOMPARE(counter.paints, 0);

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
        StatusExtCmdUI(bar, 3).SetText("Conectando...");
        frame.resize(500, 200);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.resize(800, 300);
        QTest::qWait(50);
        frame.resize(450, 150);
        QTest::qWait(50);
        QImage img = bar->Pane(3)->grab().toImage();
        QVERIFY(CountColour(img, QColor(255, 255, 0)) > img.width() * img.height() / 2);
        bar->SetPaneBkColor(3, QColor(255, 0, 0));
        QCOMPARE(bar->Record(3)->text, QString("Conectando..."));
        img = bar->Pane(3)->grab().toImage();
        QVERIFY(CountColour(img, QColor(255, 0, 0)) > img.width() * img.height() / 2);
        QCOMPARE(CountColour(img, QColor(255, 255, 0)), 0);
    }

    void updateHandlersRunByPaneId()
    {
        StatusBarExt bar;
        bar.SetIndicatorsEx(kPanes, 4);
        QString panel = "Disconectado";
        bar.SetUpdateHandler(6002, [&](StatusExtCmdUI& ui) {
            QCOMPARE(ui.m_nIndex, 3);
            ui.Enable(true);
            ui.SetText(panel);
        });
        bar.Pane(3)->setEnabled(false);
        bar.OnUpdateCmdUI();
        QCOMPARE(bar.GetPaneText(3), panel);
        QVERIFY(bar.Pane(3)->isEnabled());
        QCOMPARE(bar.CommandToIndex(6000), 2);
        QCOMPARE(bar.GetPaneText(2), QString("Nr"));
    }
};

QTEST_MAIN(StatusBarTest)
#include "statusbar_test.moc"
