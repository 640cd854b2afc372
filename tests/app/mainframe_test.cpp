#include <QApplication>
#include <QtTest/QtTest>

#include "app/CMainFrame.h"
#include "app/CUploadApp.h"

class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    void startsTitledAndCloses()
    {
        corvane::CUploadApp app;
        QVERIFY(app.InitInstance());
        QVERIFY(app.MainFrame()->isVisible());
        QCOMPARE(app.MainFrame()->windowTitle(), QString("Upload/Download"));
        QVERIFY(app.MainFrame()->close());
    }
};

QTEST_MAIN(MainFrameTest)
#include "mainframe_test.moc"
