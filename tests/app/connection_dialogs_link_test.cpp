// The connect dialogs' values open the module link over the loopback.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

#include "widgets/CIpAddressCtrl.h"
#include "app/ConnectionDialogs.h"
#include "widgets/DialogHelpers.h"
#include "link/module/KestrinConnect.h"
#include "support/ModuleLinkRig.h"

using namespace corvane;
using D = ConnectionDlg;

namespace {

void Type(QWidget* d, int id, const QString& text)
{
    auto* e = GetDlgItemAs<QLineEdit>(d, id);
    e->selectAll();
    QTest::keyClicks(e, text);
}

void Click(QWidget* d, int id)
{
    QTest::mouseClick(GetDlgItemAs<QPushButton>(d, id), Qt::LeftButton);
}

QString Hex(uint16_t v)
{
    return QString::asprintf("%04X", v);
}

} // namespace

class ConnectionDialogsLinkTest : public QObject {
    Q_OBJECT
private slots:
    void connectDialogOpensTheLinkToTheTypedAddress()
    {
        testing::ModuleLinkRig r;
        QVERIFY(r.ok);
        ConnectionGlobals& g = r.ctx().connection;
        // Nothing of the way to the module is known before the dialog.
        g.g_PanelAddress = 0x0900A0C0;
        g.g_PanelPort = 1;
        g.g_Password = "0000";

        CallMeDlg dlg(g);
        dlg.show();
        auto* address = GetDlgItemAs<CIpAddressCtrl>(&dlg, D::IDC_PANEL_ADDRESS);
        address->ClearAddress();
        address->Field(0)->setFocus();
        QTest::keyClicks(address->Field(0), "127");
        QTest::keyClicks(address->Field(1), "0");
        QTest::keyClicks(address->Field(2), "0");
        QTest::keyClicks(address->Field(3), "1");
        Type(&dlg, D::IDC_PANEL_PORT, QString::number(r.module().Port()));
        Type(&dlg, D::IDC_PASSWORD, QString::fromStdString(r.module().options().password));
        Click(&dlg, D::IDC_CONNECT);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        QCOMPARE(KestrinConnectThread(r.ctx(), CONNECT_DIRECT, r.ctx().connection), int(KESTRIN_LOGGED_IN));
        QVERIFY(r.module().WaitLinkUp(std::chrono::seconds(5)));
        QVERIFY(r.Violations().empty());
    }

    void callbackDialogOpensTheLinkThroughTheNamedServer()
    {
        testing::ModuleLinkRig r;
        QVERIFY(r.ok);
        ConnectionGlobals& g = r.ctx().connection;
        g.g_CallbackServer.clear();
        g.g_CallbackPort = 1;
        g.g_Account = 0;
        g.g_Password = "0000";

        CallbackDlg dlg(g);
        dlg.show();
        Type(&dlg, D::IDC_CALLBACK_SERVER, "localhost");
        Type(&dlg, D::IDC_CALLBACK_PORT, QString::number(r.callback.Port()));
        Type(&dlg, D::IDC_ACCOUNT, Hex(r.module().options().account));
        Type(&dlg, D::IDC_PASSWORD, QString::fromStdString(r.module().options().password));
        Click(&dlg, D::IDC_CONNECT);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        QCOMPARE(KestrinConnectThread(r.ctx(), CONNECT_CALLME, r.ctx().connection), int(KESTRIN_LOGGED_IN));
        QVERIFY(r.module().WaitLinkUp(std::chrono::seconds(5)));
        QCOMPARE(r.callback.Requests(), size_t(1));
        QVERIFY(r.Violations().empty());
    }
};

QTEST_MAIN(ConnectionDialogsLinkTest)
#include "connection_dialogs_link_test.moc"
