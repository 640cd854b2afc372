// The module page against the simulated module on 127.0.0.1: every command
// goes through the page and every result comes back through its messages.
#include <functional>
#include <thread>

#include <QCheckBox>
#include <QTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include "widgets/AppMessageBox.h"
#include "document/ConfigPath.h"
#include "widgets/DialogHelpers.h"
#include "link/module/KestrinSettings.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageKestrin.h"
#include "pages/CUpdateDlg.h"
#include "peer/PeerWire.h"
#include "peer/UpdateServer.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"
#include "support/ModuleLinkRig.h"

using namespace corvane;
using namespace std::chrono_literals;
using K = KestrinSettings;
namespace wire = corvane::peer::wire;

namespace {

// Upper bound in milliseconds for each QTRY and qWaitFor poll in this file. The fixture cuts the
// module timeouts to 1 s or less, so a lost reply shows up as a failed wait and not as a hang.
constexpr int kWaitMs = 5000;

// Turns a string resource id into the text the page puts in its message boxes, so captured box
// texts can be compared by id instead of by their wording.
QString S(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

// The module's record as it keeps it: addresses in network order.
peer::Bytes OnTheWire(K k)
{
    // The record is taken by value, so the caller's copy keeps host order while this one has its
    // address fields swapped in place.
    SwapSettingsAddresses(k.bytes.data());
    // Copies all K::kSize bytes, including the part past kSizeWithoutGprs, so the simulated module
    // holds the full record.
    return peer::Bytes(k.bytes.begin(), k.bytes.end());
}

// A record the page shows and stores back unchanged.
K ModuleRecord()
{
    // Starts from the defaults, so each field not set below is what the page shows for a fresh
    // record.
    K k = KestrinDefaultSettings;
    k.SetWord(K::kAccount, 0x1234);
    k.SetWord(K::kServer1 + K::kServerPort, 50100);
    // Sets the third PGM time (word at kPgmTimes + 2) to 120 seconds, which the page shows as 2 in
    // control 2652.
    k.SetWord(K::kPgmTimes + 2, 120);
    // Fills each byte past kSizeWithoutGprs with its own index, so a test can tell whether that
    // part came from the module or stayed from the page's previous record.
    for (size_t i = K::kSizeWithoutGprs; i < K::kSize; ++i)
        k.bytes[i] = static_cast<uint8_t>(i);
    return k;
}

// The rig and the page on it (the page goes first), with short waits.
struct PageOnModule {
    // Holds the config file the page may write; the folder is removed together with the fixture.
    QTemporaryDir dir;
    testing::ModuleLinkRig rig;
    // Text of each message box the page raised, in order, as captured by the presenter installed
    // below.
    QStringList boxes;
    // Read when each box is shown, so a test can switch it, for example to No, between steps.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // The presenter that was in force before this fixture; the destructor puts it back.
    MessagePresenter previous;
    // Kept on the heap so the destructor can destroy the page before the presenter is restored and
    // before the members, including the rig, go.
    std::unique_ptr<CPageKestrin> page;

    explicit PageOnModule(peer::SimulatedModule::Options options = {}) : rig(options)
    {
        // Points the config path into the temporary folder, so nothing the page saves lands
        // outside it.
        g_ConfigPath = dir.filePath("ZoduzARA.cfg").toStdString();
        Timeouts& t = ctx().timeouts;
        t.moduleReply = 1000ms;
        t.requestAck = 1000ms;
        t.callDirect = 1000ms;
        t.callCallme = 1000ms;
        // An idle time of 300 ms makes the page probe often, so a module that stops answering is
        // dropped well within kWaitMs.
        t.keepAliveIdle = 300ms;
        t.keepAliveReply = 150ms;
        // Message boxes never block: the replacement records each text and returns the current
        // `answer`.
        previous = SetMessagePresenter(
            [this](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
                boxes << text;
                return answer;
            });
        page = std::make_unique<CPageKestrin>();
        // The context is attached before OnSetActive. Module_page_test builds its page in the same
        // order.
        page->SetContext(ctx());
        page->OnSetActive();
        page->show();
    }
    ~PageOnModule()
    {
        // Resetting the page first means that no page teardown runs after the old presenter is
        // back or after the rig is destroyed.
        page.reset();
        SetMessagePresenter(previous);
    }
    ProgramContext& ctx() { return rig.ctx(); }
    peer::SimulatedModule& module() { return rig.module(); }
    QString Text(int id) { return GetWindowText(GetDlgItem(page.get(), id)); }
    QCheckBox* Box(int id) { return GetDlgItemAs<QCheckBox>(page.get(), id); }
    // Types the way a user would: focus, select all, Delete, then each key, so the edit's own key
    // and edit signals fire.
    void Retype(int id, const QString& text)
    {
        auto* e = GetDlgItemAs<QLineEdit>(page.get(), id);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    // Counts commands of one kind that the simulated module has received so far.
    size_t Sent(uint8_t command) { return module().ReceivedCommands(command).size(); }
    // Returns true only when both sides agree: the page reports IDS_CONNECTED within kWaitMs and
    // the module sees its link up within 5 s.
    bool Connect(int mode)
    {
        page->StartConnect(mode);
        return QTest::qWaitFor([&] { return page->ModuleStatus() == CPageKestrin::IDS_CONNECTED; }, kWaitMs) &&
               module().WaitLinkUp(5s);
    }
};

// An update server whose script offers a new version and reports the
// download in `steps` steps, `stepDelay` apart, then its completion.
std::vector<peer::UpdateStep> DownloadScript(uint32_t steps)
{
    using Step = peer::UpdateStep;
    // Each script opens with a version offer and the start of the download.
    std::vector<Step> script = {{Step::NewVersion, 0x02000000}, {Step::DownloadStart}};
    // Integer percentages. With steps = 2 they are 50 and 100. With steps = 40 they are 2, 5, 7, …
    // 100, because i * 100 / steps truncates and the last step is always 100.
    for (uint32_t i = 1; i <= steps; ++i)
        script.push_back({Step::Progress, i * 100 / steps});
    script.push_back({Step::Completed});
    return script;
}

// Runs the page's firmware update dialog (modal) and, inside its loop,
// clicks Start, then `during(dialog)`, then Close.
void RunUpdateDialog(CPageKestrin& page, const std::function<void(CUpdateDlg&)>& during)
{
    // Stays false if the dialog never becomes the active modal widget within kWaitMs, and the
    // QVERIFY below then fails.
    bool ran = false;
    // RunFirmwareUpdate blocks in the dialog's modal loop, so the clicks are queued with a zero
    // timer and run inside that loop.
    QTimer::singleShot(0, [&] {
        if (!QTest::qWaitFor([] { return qobject_cast<CUpdateDlg*>(QApplication::activeModalWidget()) != nullptr; },
                             kWaitMs))
            return;
        auto* dlg = qobject_cast<CUpdateDlg*>(QApplication::activeModalWidget());
        QTest::mouseClick(GetDlgItemAs<QPushButton>(dlg, CUpdateDlg::IDC_START), Qt::LeftButton);
        during(*dlg);
        ran = true;
        // Close ends the modal loop, which lets RunFirmwareUpdate return.
        QTest::mouseClick(GetDlgItemAs<QPushButton>(dlg, CUpdateDlg::IDC_CLOSE), Qt::LeftButton);
    });
    page.RunFirmwareUpdate();
    QVERIFY(ran);
}

QString StatusOf(CUpdateDlg& dlg) { return GetWindowText(GetDlgItem(&dlg, CUpdateDlg::IDC_STATUS)); }

// The update server on 127.0.0.1 in the settings, and the link opened.
bool ConnectWithUpdateServer(PageOnModule& t, peer::UpdateServer& server)
{
    if (!server.Start())
        return false;
    // Points the page's settings at the local update server and its chosen port before the link
    // opens.
    t.ctx().connection.g_UpdateServer = "127.0.0.1";
    t.ctx().connection.g_UpdatePort = server.Port();
    return t.Connect(CONNECT_DIRECT);
}

} // namespace

class ModulePageLinkTest : public QObject {
    Q_OBJECT
private slots:
    void directOpeningReadEditWriteAndPgm()
    {
        peer::SimulatedModule::Options options;
        options.outputs = 0; // every PGM off until its button
        PageOnModule t(options);
        QVERIFY(t.rig.ok);
        t.ctx().timeouts.keepAliveIdle = 60s; // no probe's states in the way of the PGM answers
        // The module holds the record in its own address order, as OnTheWire produces it.
        t.module().SetSettings(OnTheWire(ModuleRecord()));
        QVERIFY(t.Connect(CONNECT_DIRECT));
        // Control 2601 shows the model, 2604 the address the module was reached from, and 2603 the
        // firmware version.
        QCOMPARE(t.Text(2601), QString("sKestrin-E"));
        QCOMPARE(t.Text(2604), QString("127.0.0.1"));
        QCOMPARE(t.Text(2603), QString("1.2.3.4"));
        QVERIFY(t.ctx().g_KeepAliveThread.Running());
        // Once open, reading is enabled and a second connect is not.
        QCOMPARE(t.ctx().commandEnables.Get(ID_READ_KESTRIN), 1);
        QCOMPARE(t.ctx().commandEnables.Get(ID_CONNECT_KESTRIN), 0);

        // A module without GPRS: 180 bytes come in, the rest of the record stays.
        const K before = t.page->m_settings;
        t.page->StartReadSettings();
        // Waits until the captured boxes are exactly one: the text with id 6100.
        QTRY_COMPARE_WITH_TIMEOUT(t.boxes, QStringList{S(6100)}, kWaitMs);
        const K read = ModuleRecord();
        QVERIFY(std::equal(read.bytes.begin(), read.bytes.begin() + K::kSizeWithoutGprs, t.page->m_settings.bytes.begin()));
        QVERIFY(std::equal(before.bytes.begin() + K::kSizeWithoutGprs, before.bytes.end(),
                           t.page->m_settings.bytes.begin() + K::kSizeWithoutGprs));
        // Account 0x1234 is shown in hex as "1234", the port in decimal, and the 120 seconds of
        // the third PGM time as 2.
        QCOMPARE(t.Text(2613), QString("1234"));
        QCOMPARE(t.Text(2623), QString("50100"));
        QCOMPARE(t.Text(2652), QString("2"));

        // Unchanged: the user is asked, and No sends nothing.
        t.boxes.clear();
        t.answer = QMessageBox::No;
        // Index of the first command that would arrive from here on; the loop below scans only
        // these.
        const size_t before53 = t.module().Received().size();
        t.page->StartWriteSettings();
        // The question is raised inside StartWriteSettings, so it is already captured when the
        // call returns.
        QCOMPARE(t.boxes, QStringList{S(53)});
        // Gives any write that was sent anyway 100 ms to reach the module before the scan.
        QTest::qWait(100);
        for (size_t i = before53; i < t.module().Received().size(); ++i)
            QVERIFY(t.module().Received()[i].header.command != wire::kWriteSettings);

        // Edited: written without a question; the module holds the record.
        t.boxes.clear();
        // Editing the port makes the record differ from the one last read, so the write goes ahead
        // without asking.
        t.Retype(2623, "50999");
        t.page->StartWriteSettings();
        QTRY_COMPARE_WITH_TIMEOUT(t.boxes, QStringList{S(6102)}, kWaitMs);
        const peer::Bytes held = t.module().Settings();
        K expected = ModuleRecord();
        expected.SetWord(K::kServer1 + K::kServerPort, 50999);
        const peer::Bytes wireForm = OnTheWire(expected);
        // Only the first kSizeWithoutGprs bytes are compared: this module takes only that much.
        QVERIFY(std::equal(wireForm.begin(), wireForm.begin() + K::kSizeWithoutGprs, held.begin()));

        // PGM 1-4 from their buttons: each state box shows what the module answered.
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(GetDlgItemAs<QPushButton>(t.page.get(), 2649 + 8 * i), Qt::LeftButton);
        QVERIFY(t.module().WaitCommands(wire::kPgm, 4, 5s));
        // All outputs start off, so every state box ticked means each answer reached its own box.
        QTRY_VERIFY_WITH_TIMEOUT(t.Box(2648)->isChecked() && t.Box(2656)->isChecked() && t.Box(2664)->isChecked() &&
                                     t.Box(2672)->isChecked(),
                                 kWaitMs);
        // The first payload byte is the PGM index. Sorting makes the check independent of the
        // order in which the four commands arrived.
        std::vector<int> indexes;
        for (const auto& d : t.module().ReceivedCommands(wire::kPgm))
            indexes.push_back(d.payload.at(0));
        std::sort(indexes.begin(), indexes.end());
        QCOMPARE(indexes, (std::vector<int>{0, 1, 2, 3}));
        QVERIFY(t.rig.Violations().empty());

        // Stop: the logout, then everything back to disconnected.
        t.page->Disconnect();
        // Disconnect sets IDS_DISCONNECTING synchronously, before the logout is sent.
        QCOMPARE(t.page->ModuleStatus(), CPageKestrin::IDS_DISCONNECTING);
        QTRY_COMPARE_WITH_TIMEOUT(t.page->ModuleStatus(), CPageKestrin::IDS_DISCONNECTED, kWaitMs);
        // Exactly one end of session per Stop.
        QCOMPARE(t.Sent(wire::kEndSession), 1u);
        QVERIFY(!t.ctx().g_KeepAliveThread.Running());
        QCOMPARE(t.ctx().kestrin.g_KestrinLinkUp.load(), 0);
        QCOMPARE(t.ctx().commandEnables.Get(ID_CONNECT_KESTRIN), 1);
        QCOMPARE(t.ctx().commandEnables.Get(ID_READ_KESTRIN), 0);
        QCOMPARE(t.Text(2601), QString());
        // Stop raised no box: only the earlier write's text is still there.
        QCOMPARE(t.boxes, QStringList{S(6102)});
    }

    // A module that numbers its opening and then answers every command with
    // one sequence: each click on PGM 1 shows the state the module answered.
    void pgmClicksFollowAModuleWithOneSequenceAfterItsOpening()
    {
        peer::SimulatedModule::Options options;
        options.outputs = 0;
        PageOnModule t(options);
        QVERIFY(t.rig.ok);
        t.ctx().timeouts.keepAliveIdle = 60s;
        t.module().Behaviour().fixedSequence = peer::ModuleBehaviour::ModuleStream;
        t.module().Behaviour().numberedFirst = 3;
        QVERIFY(t.Connect(CONNECT_DIRECT));
        QPushButton* pgm1 = GetDlgItemAs<QPushButton>(t.page.get(), 2649);
        // Each round waits for the button to be enabled again before clicking, then for that
        // round's command count.
        for (int click = 1; click <= 4; ++click) {
            QTRY_VERIFY_WITH_TIMEOUT(pgm1->isEnabled(), kWaitMs);
            QTest::mouseClick(pgm1, Qt::LeftButton);
            QVERIFY(t.module().WaitCommands(wire::kPgm, static_cast<size_t>(click), 5s));
            // With outputs starting at 0, odd clicks expect PGM 1 on and even clicks expect it
            // off: on, off, on, off.
            QTRY_COMPARE_WITH_TIMEOUT(t.Box(2648)->isChecked(), click % 2 == 1, kWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(pgm1->isEnabled(), kWaitMs);
        QCOMPARE(t.boxes, QStringList{});
        // Four clicks gave four commands and no more.
        QCOMPARE(t.module().ReceivedCommands(wire::kPgm).size(), 4u);
    }

    void callMeOpeningReadsTheWholeRecordOfAGprsModule()
    {
        peer::SimulatedModule::Options options;
        // Device type 5 makes the module report itself as "Kestrin-SG" with control 2708 enabled,
        // which goes with GPRS in the device-type test.
        options.deviceType = 5;
        PageOnModule t(options);
        QVERIFY(t.rig.ok);
        t.module().SetSettings(OnTheWire(ModuleRecord()));
        QVERIFY(t.Connect(CONNECT_CALLME));
        QCOMPARE(t.Text(2601), QString("Kestrin-SG"));
        QVERIFY(GetDlgItem(t.page.get(), 2708)->isEnabled());
        t.page->StartReadSettings();
        QTRY_COMPARE_WITH_TIMEOUT(t.boxes, QStringList{S(6100)}, kWaitMs);
        // With GPRS, the whole record is read, and both the shown and the saved copies equal it,
        // tail included.
        QCOMPARE(t.page->m_settings, ModuleRecord());
        QCOMPARE(t.page->m_savedSettings, ModuleRecord());
        // A change beyond the first 180 bytes counts for a GPRS module.
        t.page->m_settings.bytes[300] ^= 1;
        t.page->m_savedSettings = t.page->m_settings;
        t.boxes.clear();
        t.page->StartWriteSettings();
        QCOMPARE(t.boxes, QStringList{S(53)});
        QTRY_COMPARE_WITH_TIMEOUT(t.boxes, (QStringList{S(53), S(6102)}), kWaitMs);
        QCOMPARE(t.module().Settings().at(300), t.page->m_settings.bytes[300]);
        QVERIFY(t.rig.Violations().empty());
    }

    void keepAliveBringsTheStatesAndLosesASilentModule()
    {
        peer::SimulatedModule::Options options;
        options.inputs = 0x81; // input 1 and jamming
        options.outputs = 23;  // the signal level
        PageOnModule t(options);
        QVERIFY(t.rig.ok);
        QVERIFY(t.Connect(CONNECT_DIRECT));
        // Nothing else in the program starts the keep-alive: the page did.
        QVERIFY(t.module().WaitCommands(wire::kKeepAlive, 1, 5s));
        // Control 2717 shows the signal level the keep-alive brought.
        QTRY_COMPARE_WITH_TIMEOUT(t.Text(2717), QString("23"), kWaitMs);
        // Status byte 0x81 ticks 2680 and 2706 and leaves 2683 clear.
        QVERIFY(t.Box(2680)->isChecked());
        QVERIFY(t.Box(2706)->isChecked());
        QVERIFY(!t.Box(2683)->isChecked());

        // From here on the module stays silent to probes, so the page has to drop the link by
        // itself.
        t.module().Behaviour().answerKeepAlive = false;
        QTRY_COMPARE_WITH_TIMEOUT(t.page->ModuleStatus(), CPageKestrin::IDS_DISCONNECTED, kWaitMs);
        // The loss is reported to the main window as WM_SHOW_MESSAGE 6104, not as a box, which is
        // why boxes stays empty.
        QVERIFY(t.rig.mainWindow.WaitFor(WM_SHOW_MESSAGE, 6104, 1s));
        QCOMPARE(t.ctx().kestrin.g_KestrinLinkUp.load(), 0);
        QCOMPARE(t.ctx().commandEnables.Get(ID_CONNECT_KESTRIN), 1);
        QCOMPARE(t.ctx().commandEnables.Get(ID_WRITE_KESTRIN), 0);
        QCOMPARE(t.Text(2601), QString());
        // The keep-alive thread ends on its own after the loss.
        QTRY_VERIFY_WITH_TIMEOUT(!t.ctx().g_KeepAliveThread.Running(), kWaitMs);
        QVERIFY(t.boxes.isEmpty());
    }

    void stopEndsAnOpeningWithoutALogout_data()
    {
        // The same cancel is checked while the page waits for the module's call and while a direct
        // opening waits for it.
        QTest::addColumn<int>("mode");
        QTest::newRow("waiting for the call") << int(CONNECT_WAIT_CALLBACK);
        QTest::newRow("direct, before the call") << int(CONNECT_DIRECT);
    }
    void stopEndsAnOpeningWithoutALogout()
    {
        QFETCH(int, mode);
        PageOnModule t;
        QVERIFY(t.rig.ok);
        // The module never calls back and both waits are 60 s, so only the cancel can end the
        // opening within kWaitMs.
        t.module().Behaviour().callAfterConnect = false;
        t.ctx().timeouts.callDirect = 60s;
        t.ctx().timeouts.callWaitOnly = 60s;
        t.page->StartConnect(mode);
        QTRY_COMPARE_WITH_TIMEOUT(t.page->ModuleStatus(), CPageKestrin::IDS_CONNECTING, kWaitMs);
        // Direct mode waits until the connect command has reached the module; callback mode waits
        // until the page is waiting for the call.
        if (mode == CONNECT_DIRECT)
            QVERIFY(t.module().WaitCommands(wire::kConnect, 1, 5s));
        else
            QTRY_VERIFY_WITH_TIMEOUT(t.ctx().kestrin.g_WaitingForCall.load() || mode != CONNECT_WAIT_CALLBACK, kWaitMs);
        QTest::qWait(50);
        // Commands the module has received so far; Stop must add none.
        const size_t sent = t.module().Received().size();
        QElapsedTimer clock;
        clock.start();
        t.page->Disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(t.page->ModuleStatus(), CPageKestrin::IDS_DISCONNECTED, kWaitMs);
        QVERIFY(clock.elapsed() < 5000); // the cancel, not a time-out
        // Joining the page's threads first means a late send would already be counted in the
        // comparison below.
        t.ctx().kestrinThreads.JoinAll();
        QCOMPARE(t.module().Received().size(), sent); // no logout, no end of session
        QVERIFY(t.boxes.isEmpty());
        QCOMPARE(t.ctx().commandEnables.Get(ID_CONNECT_KESTRIN), 1);
        QVERIFY(!t.ctx().g_KeepAliveThread.Running());
        QVERIFY(t.rig.Violations().empty());
    }

    void firmwareUpdateSuccessEndsTheModuleSession()
    {
        PageOnModule t;
        QVERIFY(t.rig.ok);
        // Two progress steps: 50 and 100.
        peer::UpdateServer server(DownloadScript(2));
        QVERIFY(ConnectWithUpdateServer(t, server));
        // The keep-alive runs during the update, so the page's end handling must stop it too.
        QVERIFY(t.ctx().g_KeepAliveThread.Running());

        QString status;
        RunUpdateDialog(*t.page, [&](CUpdateDlg& dlg) {
            // The page's own handling of the update's end: the module will restart.
            if (QTest::qWaitFor([&] { return t.boxes.contains(S(69)); }, kWaitMs))
                status = StatusOf(dlg);
        });
        QCOMPARE(status, QString("Atualizado com sucesso. Conexão encerrada"));
        QCOMPARE(t.boxes, QStringList{S(69)});
        // The module first acknowledges the update, then gets the single end of session.
        QVERIFY(t.module().WaitUpdateAcknowledged(5s));
        QVERIFY(t.module().WaitCommands(wire::kEndSession, 1, 5s));
        // Joins the update thread and waits 100 ms, so a second end of session would show up in
        // the count.
        t.ctx().firmwareUpdate.Join();
        QTest::qWait(100);
        QCOMPARE(t.Sent(wire::kEndSession), 1u);
        QCOMPARE(t.page->ModuleStatus(), CPageKestrin::IDS_DISCONNECTED);
        QVERIFY(!t.ctx().g_KeepAliveThread.Running());
        QCOMPARE(t.ctx().kestrin.g_KestrinLinkUp.load(), 0);
        QCOMPARE(t.ctx().commandEnables.Get(ID_CONNECT_KESTRIN), 1);
        QCOMPARE(t.ctx().commandEnables.Get(ID_FIRMWARE_UPDATE), 0);
        QCOMPARE(t.Text(2601), QString());
        const auto v = t.rig.Violations();
        // On failure, prints the first violation the rig recorded.
        QVERIFY2(v.empty(), v.empty() ? "" : v.front().c_str());
    }

    // Stop given after the update has ended but before the page has taken
    // its end: the logout ends the module's session, and only it.
    void stopJustAfterTheUpdateEndedSendsOneEndOfSession()
    {
        PageOnModule t;
        QVERIFY(t.rig.ok);
        peer::UpdateServer server(DownloadScript(2));
        QVERIFY(ConnectWithUpdateServer(t, server));

        bool endedUnseen = false;
        RunUpdateDialog(*t.page, [&](CUpdateDlg&) {
            // The update runs to its end while the window handles nothing.
            QVERIFY(t.ctx().firmwareUpdate.Running());
            // Sleeping blocks the GUI thread, so the page cannot handle the update's end yet. The
            // loop is capped at kWaitMs / 10 rounds of 10 ms, 5 s in all.
            for (int i = 0; i < kWaitMs / 10 && t.ctx().firmwareUpdate.Running(); ++i)
                std::this_thread::sleep_for(10ms);
            // True only if the update thread has finished and the page has not yet raised its box.
            endedUnseen = !t.ctx().firmwareUpdate.Running() && t.boxes.isEmpty();
            // Stop lands in the gap between the update's end and the page handling it.
            t.page->Disconnect();
            QVERIFY(QTest::qWaitFor([&] { return t.boxes.contains(S(69)); }, kWaitMs));
        });
        QVERIFY(endedUnseen);
        QCOMPARE(t.boxes, QStringList{S(69)});
        t.ctx().firmwareUpdate.Join();
        t.ctx().kestrinThreads.JoinAll();
        QVERIFY(t.module().WaitCommands(wire::kEndSession, 1, 5s));
        // Leaves 300 ms for a second end of session to arrive before counting.
        QTest::qWait(300);
        QCOMPARE(t.Sent(wire::kEndSession), 1u);
        QCOMPARE(t.page->ModuleStatus(), CPageKestrin::IDS_DISCONNECTED);
        QCOMPARE(t.ctx().kestrin.g_KestrinLinkUp.load(), 0);
    }

    // What stays open on the page as the link ends sends nothing after the
    // module's end of session: the update dialog's Start is greyed, and a
    // click on it, on a PGM button or a Yes to Upload's question that comes
    // all the same is refused with its message.
    void nothingLeftOpenSendsAfterTheLinkEnds_data()
    {
        QTest::addColumn<int>("what");
        QTest::newRow("update dialog's Start") << 0;
        QTest::newRow("PGM 1 button") << 1;
        QTest::newRow("Upload's question answered after the logout") << 2;
    }
    void nothingLeftOpenSendsAfterTheLinkEnds()
    {
        QFETCH(int, what);
        PageOnModule t;
        QVERIFY(t.rig.ok);
        t.module().SetSettings(OnTheWire(ModuleRecord())); // a record the page stores back unchanged
        QVERIFY(t.Connect(CONNECT_DIRECT));
        // The page's Stop: its logout, and the link is down.
        auto endLink = [&t] {
            t.page->Disconnect();
            return QTest::qWaitFor([&t] { return t.page->ModuleStatus() == CPageKestrin::IDS_DISCONNECTED; },
                                   kWaitMs) &&
                   t.module().WaitCommands(wire::kEndSession, 1, 5s);
        };
        // Message id the main window receives for a refused action.
        const uint64_t refusal = 6107;
        switch (what) {
        case 0: {
            // Starts as a failure text, so each early return leaves a reason; it is cleared only
            // at the very end.
            QString fault = "the dialog did not open";
            QString status;
            QTimer::singleShot(0, [&] {
                if (!QTest::qWaitFor([] { return qobject_cast<CUpdateDlg*>(QApplication::activeModalWidget()); },
                                     kWaitMs))
                    return;
                auto* dlg = qobject_cast<CUpdateDlg*>(QApplication::activeModalWidget());
                // Rejects the dialog on every way out of the lambda, which ends
                // RunFirmwareUpdate's modal loop.
                auto close = qScopeGuard([dlg] { dlg->reject(); });
                QPushButton* start = GetDlgItemAs<QPushButton>(dlg, CUpdateDlg::IDC_START);
                if (!start->isEnabled()) {
                    fault = "Start off with the link up";
                    return;
                }
                if (!endLink()) {
                    fault = "no logout";
                    return;
                }
                if (start->isEnabled()) {
                    fault = "Start on with the link down";
                    return;
                }
                start->setEnabled(true); // a click given before the dialog greyed it
                QTest::mouseClick(start, Qt::LeftButton);
                if (!t.rig.mainWindow.WaitFor(WM_SHOW_MESSAGE, refusal, 5s)) {
                    fault = "not refused";
                    return;
                }
                QTest::qWait(100);
                // The dialog's status after the refused click; below it must differ from the text
                // with id 6200.
                status = StatusOf(*dlg);
                fault = start->isEnabled() ? "Start on after the refusal" : QString();
            });
            // Blocks until the scope guard rejects the dialog.
            t.page->RunFirmwareUpdate();
            QCOMPARE(fault, QString());
            QVERIFY2(status != S(6200), qPrintable(status));
            // The refused click started no update thread.
            QVERIFY(!t.ctx().firmwareUpdate.Running());
            break;
        }
        case 1:
            QVERIFY(endLink());
            QTest::mouseClick(GetDlgItemAs<QPushButton>(t.page.get(), 2649), Qt::LeftButton);
            QVERIFY(t.rig.mainWindow.WaitFor(WM_SHOW_MESSAGE, refusal, 5s));
            break;
        case 2: {
            // Read first, so the record is unchanged and Upload asks.
            t.page->StartReadSettings();
            QTRY_COMPARE_WITH_TIMEOUT(t.boxes, QStringList{S(6100)}, kWaitMs);
            // Set only from inside the question: true if the link ended while the question was
            // still up.
            bool ended = false;
            // Replaces the fixture's presenter for this write only. When question 53 comes, the
            // link is ended, then Yes is returned; the page must refuse to send.
            const MessagePresenter previous =
                SetMessagePresenter([&](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
                    t.boxes << text;
                    if (text == S(53))
                        ended = endLink(); // the question stays up while the link ends
                    return QMessageBox::Yes;
                });
            t.page->StartWriteSettings();
            // Puts the fixture's presenter back, so the fixture's destructor restores the original
            // one as usual.
            SetMessagePresenter(previous);
            QVERIFY2(ended, qPrintable(t.boxes.join('|')));
            QVERIFY(t.rig.mainWindow.WaitFor(WM_SHOW_MESSAGE, refusal, 5s));
            break;
        }
        }
        // Joins both thread groups and waits, so any late send is already in Received before the
        // check.
        t.ctx().kestrinThreads.JoinAll();
        t.ctx().firmwareUpdate.Join();
        QTest::qWait(100);
        // Nothing reached the module after its end of session.
        const auto received = t.module().Received();
        // The last command the module received is the end of session: nothing followed it.
        QCOMPARE(received.back().header.command, wire::kEndSession);
        QCOMPARE(t.Sent(wire::kEndSession), 1u);
        QCOMPARE(t.page->ModuleStatus(), CPageKestrin::IDS_DISCONNECTED);
        const auto v = t.rig.Violations();
        QVERIFY2(v.empty(), v.empty() ? "" : v.front().c_str());
    }

    void stopEndsAFirmwareUpdateAtOnce()
    {
        PageOnModule t;
        QVERIFY(t.rig.ok);
        // A slow download: 40 reports 250 ms apart, ten seconds in all.
        peer::UpdateServer server(DownloadScript(40));
        // 40 steps 250 ms apart, far longer than the 5 s the cancel is allowed.
        server.stepDelay = 250ms;
        QVERIFY(ConnectWithUpdateServer(t, server));

        QString status;
        bool startEnabled = true;
        qint64 cancelShownAfter = -1;
        RunUpdateDialog(*t.page, [&](CUpdateDlg& dlg) {
            // Waits for the first progress report, so Stop lands mid-download.
            if (!QTest::qWaitFor([&] { return dlg.m_progress->value() > 0; }, kWaitMs))
                return;
            QElapsedTimer clock;
            clock.start();
            t.page->Disconnect();
            if (QTest::qWaitFor([&] { return StatusOf(dlg) == QString("Atualização cancelada"); }, kWaitMs))
                cancelShownAfter = clock.elapsed();
            if (!QTest::qWaitFor([&] { return t.page->ModuleStatus() == CPageKestrin::IDS_DISCONNECTED; }, kWaitMs))
                return;
            status = StatusOf(dlg);
            // Read only after the page has fully disconnected.
            startEnabled = GetDlgItem(&dlg, CUpdateDlg::IDC_START)->isEnabled();
        });
        QCOMPARE(status, QString("Atualização cancelada"));
        // Far sooner than the download would have ended on its own.
        QVERIFY(cancelShownAfter >= 0 && cancelShownAfter < 5000);
        QVERIFY(!startEnabled); // the link is gone: nothing to start again
        QCOMPARE(t.page->ModuleStatus(), CPageKestrin::IDS_DISCONNECTED);
        t.ctx().firmwareUpdate.Join();
        t.ctx().kestrinThreads.JoinAll();
        QVERIFY(t.module().WaitCommands(wire::kEndSession, 1, 5s));
        QTest::qWait(300);
        QCOMPARE(t.Sent(wire::kEndSession), 1u);
        // The module's side of the link is down too.
        QVERIFY(!t.module().LinkUp());
        QVERIFY(!t.ctx().g_KeepAliveThread.Running());
        QCOMPARE(t.ctx().kestrin.g_KestrinLinkUp.load(), 0);
        QCOMPARE(t.ctx().commandEnables.Get(ID_CONNECT_KESTRIN), 1);
        QCOMPARE(t.ctx().commandEnables.Get(ID_FIRMWARE_UPDATE), 0);
        QCOMPARE(t.ctx().commandEnables.Get(ID_READ_KESTRIN), 0);
        QVERIFY(t.boxes.isEmpty());
        // Nothing reached the module after its end of session.
        const auto received = t.module().Received();
        QCOMPARE(received.back().header.command, wire::kEndSession);
        const auto v = t.rig.Violations();
        QVERIFY2(v.empty(), v.empty() ? "" : v.front().c_str());
    }
};

// Creates the application object and runs each private slot, each _data slot feeding its rows to
// the test of the same name.
QTEST_MAIN(ModulePageLinkTest)
#include "module_page_link_test.moc"
