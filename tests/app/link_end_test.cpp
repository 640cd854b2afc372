// How the module link ends during a firmware update, seen on the window:
// the update's success, the module's own end of session, a module that
// abandons the update and falls silent; on the link an online panel session
// opened and on the module page's own. However it ends the link is down at
// once: nothing more but one end of session reaches the module, the panel
// session over it ends, the connect commands come back and the window may
// close. While an update runs its dialog may close, and the module page's
// commands still say why they do nothing.
#include <QCheckBox>
#include <QPushButton>
#include <QtTest/QtTest>

#include "PeerProgram.h"
#include "pages/CPageKestrin.h"
#include "pages/CUpdateDlg.h"
#include "peer/PeerWire.h"
#include "peer/UpdateServer.h"
#include "platform/StringTable.h"

using namespace corvane;
using shelltest::OfflineFault;
using shelltest::ClickButton;
using shelltest::PeerProgram;
namespace wire = corvane::peer::wire;

namespace {

constexpr int kWait = shelltest::kPeerWaitMs;

QString Text(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

enum class Link { Online, ModulePage };
enum class End { Success, ModuleEnds, ModuleFallsSilent };

// The update server's script: a new version and its download, to the end or
// stalled after its first report.
std::vector<peer::UpdateStep> Script(bool completes, uint32_t reports = 2)
{
    using Step = peer::UpdateStep;
    std::vector<Step> script = {{Step::NewVersion, 0x02000000}, {Step::DownloadStart}};
    for (uint32_t i = 1; i <= (completes ? reports : 1); ++i)
        script.push_back({Step::Progress, i * 100 / reports});
    script.push_back({completes ? Step::Completed : Step::Stall});
    return script;
}

QPushButton* Pgm(PeerProgram& p, int index)
{
    return GetDlgItemAs<QPushButton>(p.sheet()->m_pageKestrin, CPageKestrin::IDC_PGM_BUTTON + 8 * index);
}

// The link up (online panel session's or the module page's), the update
// server on 127.0.0.1 in the settings, the module page on screen.
bool LinkUp(PeerProgram& p, Link link, peer::UpdateServer& server)
{
    if (!server.Start())
        return false;
    p.ctx().connection.g_UpdateServer = "127.0.0.1";
    p.ctx().connection.g_UpdatePort = server.Port();
    if (link == Link::Online ? !p.GoOnline() : !p.OpenModuleLink())
        return false;
    p.ClickPage(PAGE_KESTRIN);
    return QTest::qWaitFor([&p] { return p.Button(ID_FIRMWARE_UPDATE)->isEnabled(); }, kWait);
}


} // namespace

class LinkEndTest : public QObject {
    Q_OBJECT
private slots:
    // The update ends the link, its dialog is closed: a PGM click sends
    // nothing and says why, the connect commands are back, the window may
    // close, and the module got one end of session at most, the last thing
    // it got. The panel session over the link ended without telling the
    // user to press Stop again.
    void theLinkEndsEverywhere_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<int>("end");
        const std::pair<Link, const char*> links[] = {{Link::Online, "online session's link"},
                                                      {Link::ModulePage, "module page's link"}};
        const std::pair<End, const char*> ends[] = {{End::Success, "update succeeds"},
                                                    {End::ModuleEnds, "module ends its session"},
                                                    {End::ModuleFallsSilent, "module abandons, falls silent"}};
        for (const auto& [link, linkName] : links)
            for (const auto& [end, endName] : ends)
                QTest::newRow(qPrintable(QString("%1, %2").arg(endName, linkName))) << int(link) << int(end);
    }
    void theLinkEndsEverywhere()
    {
        QFETCH(int, link);
        QFETCH(int, end);
        const End e = static_cast<End>(end);
        PeerProgram p;
        QVERIFY(p.ok);
        peer::UpdateServer server(Script(e == End::Success));
        QVERIFY(LinkUp(p, static_cast<Link>(link), server));
        // The module that abandons tells the program so, then hears nothing more.
        p.module.Behaviour().updateWatchdogMs = 300;

        QString fault = "the dialog did not open";
        p.answers.AddFor<CUpdateDlg>([&](CUpdateDlg* dlg) {
            auto close = qScopeGuard([dlg] { ClickButton(dlg, CUpdateDlg::IDC_CLOSE); });
            ClickButton(dlg, CUpdateDlg::IDC_START);
            if (e != End::Success) {
                if (!QTest::qWaitFor([dlg] { return dlg->m_progress->value() > 0; }, kWait)) {
                    fault = "no download";
                    return;
                }
                if (e == End::ModuleEnds)
                    p.module.EndSession();
                else
                    p.module.Faults().dropIncoming = 1 << 30;
            }
            fault = QTest::qWaitFor([&] { return p.ctx().kestrin.g_KestrinLinkUp.load() == 0; }, kWait)
                        ? QString()
                        : "the link is still taken for up";
        });
        p.Click(ID_FIRMWARE_UPDATE);
        QCOMPARE(fault, QString());
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        QVERIFY(!p.ctx().sessionWorker.Running());
        const QStringList shown = p.sandbox.messages;
        QVERIFY2(!shown.contains(Text(24)), qPrintable(shown.join('|')));
        if (e == End::Success)
            QVERIFY2(shown.contains(Text(69)), qPrintable(shown.join('|')));
        if (e == End::ModuleFallsSilent)
            QVERIFY2(shown.contains(Text(6104)), qPrintable(shown.join('|')));

        const size_t received = p.module.Received().size();
        p.sandbox.messages.clear();
        QVERIFY(Pgm(p, 0)->isEnabled());
        QTest::mouseClick(Pgm(p, 0), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(p.sandbox.messages, QStringList{Text(6107)}, kWait);
        QTest::qWait(100);
        QCOMPARE(p.module.Received().size(), received);
        QVERIFY(p.module.ReceivedCommands(wire::kPgm).empty());
        const size_t ends = e == End::Success ? 1 : 0;
        QCOMPARE(p.module.ReceivedCommands(wire::kEndSession).size(), ends);
        if (ends)
            QCOMPARE(p.module.Received().back().header.command, wire::kEndSession);
        const auto v = p.module.Violations();
        QVERIFY2(v.empty(), v.empty() ? "" : v.front().c_str());
    }

    // An update runs with its dialog closed: the PGM buttons are greyed, like
    // Download, Upload and Update; a click that still comes is refused with
    // its message and sends nothing. Stop ends the update and the link.
    void pgmWhileAnUpdateRunsWithItsDialogClosed()
    {
        PeerProgram p;
        QVERIFY(p.ok);
        peer::UpdateServer server(Script(true, 40));
        server.stepDelay = std::chrono::milliseconds(250); // ten seconds of download
        QVERIFY(LinkUp(p, Link::ModulePage, server));
        QCOMPARE(shelltest::StartUpdateFromItsDialog(p), QString());
        QVERIFY(p.ctx().firmwareUpdate.Running());
        QCoreApplication::sendPostedEvents();
        for (int id : {int(ID_READ_KESTRIN), int(ID_WRITE_KESTRIN), int(ID_FIRMWARE_UPDATE)})
            QVERIFY2(!p.frame->Action(id)->isEnabled(), qPrintable(QString::number(id)));
        for (int i = 0; i < 4; ++i)
            QVERIFY2(!Pgm(p, i)->isEnabled(), qPrintable(QString("PGM %1 on").arg(i + 1)));

        p.sandbox.messages.clear();
        Pgm(p, 1)->setEnabled(true); // a click given before the page greyed it
        QTest::mouseClick(Pgm(p, 1), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(p.sandbox.messages, QStringList{Text(6108)}, kWait);
        QVERIFY(p.ctx().firmwareUpdate.Running());
        QVERIFY(p.module.ReceivedCommands(wire::kPgm).empty());

        p.Click(ID_ABORT);
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        QVERIFY(!p.ctx().firmwareUpdate.Running());
        QCOMPARE(p.module.ReceivedCommands(wire::kEndSession).size(), size_t{1});
        QVERIFY(p.module.ReceivedCommands(wire::kPgm).empty());
        QVERIFY(p.module.Violations().empty());
    }

    // The update dialog opened and closed without starting leaves nothing of
    // itself on the page: Stop (which refreshes the page's commands, and so
    // would reach a dialog that is gone) logs out as always.
    void stopAfterTheUpdateDialogClosedUnstarted()
    {
        PeerProgram p;
        QVERIFY(p.ok);
        QVERIFY(p.OpenModuleLink());
        p.answers.AddFor<CUpdateDlg>([](CUpdateDlg* dlg) { ClickButton(dlg, CUpdateDlg::IDC_CLOSE); });
        p.Click(ID_FIRMWARE_UPDATE);
        QCOMPARE(p.answers.Pending(), 0);
        QVERIFY(!p.ctx().firmwareUpdate.Running());
        p.Click(ID_ABORT);
        QTRY_COMPARE_WITH_TIMEOUT(OfflineFault(p), QString(), kWait);
        QVERIFY(p.module.WaitCommands(wire::kEndSession, 1, std::chrono::seconds(5)));
        QCOMPARE(p.module.ReceivedCommands(wire::kEndSession).size(), size_t{1});
        QVERIFY(p.module.ReceivedCommands(wire::kFirmwareUpdate).empty());
        QVERIFY(p.module.Violations().empty());
    }
};

QTEST_MAIN(LinkEndTest)
#include "link_end_test.moc"
