// The event-log page inside the running program: its boxes, the list
// chooser, the download's notices, STOP and the exports; end to end against
// the simulated module and panel over 127.0.0.1.
#include <netinet/in.h>

#include <atomic>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QtTest/QtTest>

#include "app/ShellTestSupport.h"
#include "app/CLogView.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "widgets/DialogHelpers.h"
#include "document/AddressMap.h"
#include "document/CUploadDoc.h"
#include "link/operations/EventLists.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageLog.h"
#include "peer/SimulatedModule.h"
#include "peer/SimulatedPanel.h"
#include "platform/Messages.h"
#include "support/SessionRig.h"

using namespace corvane;
using namespace std::chrono_literals;
using shelltest::ModalAnswers;
using shelltest::Sandbox;
using peer::SimulatedPanel;

namespace {

using Lines = CStringArray2;

// What the stand-in exporters were handed.
struct ExportCall {
    // 'P' when RecordPdf made the call, 'X' when RecordXls did; the export test compares it with
    // the button it clicked.
    char kind;
    Lines lines;
    QWidget* parent;
};
// Global because the exporters are plain function pointers that cannot capture; init clears it
// before each test so its size counts this test's exports only.
std::vector<ExportCall> g_exports;
// Installed in CPageLog::m_exporters in place of the library exporters; keeps its own copy of the
// lines so they can be compared after the page moves on.
void RecordPdf(const Lines& lines, QWidget* parent) { g_exports.push_back({'P', lines, parent}); }
void RecordXls(const Lines& lines, QWidget* parent) { g_exports.push_back({'X', lines, parent}); }

// The lines the page reports as listed; tests compare them with CopyEventList of the document to
// check that the screen follows the data.
Lines Shown(const CPageLog* page) { return page->ListedLines(); }

// Entry texts in chooser order, so a comparison checks both the names and their positions.
QStringList ChooserItems(const CPageLog* page)
{
    QStringList items;
    for (int i = 0; i < page->m_listChooser->count(); ++i)
        items << page->m_listChooser->itemText(i);
    return items;
}

void Click(CPageLog* page, int id)
{
    // QVERIFY fails the test and returns here when the page has no button with that ID.
    auto* button = GetDlgItemAs<QAbstractButton>(page, id);
    QVERIFY(button);
    // A check box takes the click on its box.
    const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
    // A real mouse event, so the page's own click handlers run as they would for the user.
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

// The chooser moved to `index` with the keyboard, as the user would.
void Choose(CPageLog* page, int index)
{
    QComboBox* chooser = page->m_listChooser;
    chooser->setFocus();
    // Each Down key moves one item; when the index stops changing the chooser has no further item
    // and the loop returns rather than spinning, leaving the last item chosen.
    while (chooser->currentIndex() < index) {
        const int before = chooser->currentIndex();
        QTest::keyClick(chooser, Qt::Key_Down);
        if (chooser->currentIndex() == before)
            return;
    }
    // Up moves back one item at a time until the wanted index is reached.
    while (chooser->currentIndex() > index)
        QTest::keyClick(chooser, Qt::Key_Up);
}

// pdftotext -layout of a file, lines with their blanks trimmed.
QStringList PdfText(const QString& path)
{
    QProcess p;
    // The "-" output argument makes pdftotext write to stdout; a run over 30 s or a non-zero exit
    // gives an empty list, which makes HoldsEveryLine fail on any non-blank expected line.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        lines << line.simplified();
    return lines;
}

bool HoldsEveryLine(const QStringList& text, const Lines& lines)
{
    // Expected lines are looked for as substrings anywhere in the joined text; their order is not
    // checked.
    const QString all = text.join(QLatin1Char('\n'));
    for (const std::string& line : lines) {
        const QString wanted = QString::fromStdString(line).simplified();
        // Lines that simplify to nothing, such as the " " separator, are skipped; the first
        // missing line is logged and ends the check.
        if (!wanted.isEmpty() && !all.contains(wanted)) {
            qWarning() << "missing:" << wanted;
            return false;
        }
    }
    return true;
}

// Tuesday 5 March 2024, 10:00:00 on the PC.
bool Tuesday(std::tm& t)
{
    // Stands in for the program's local-time hook; it returns true each time. tm_year counts from
    // 1900, so 124 is 2024, and tm_mon counts from 0, so 2 is March.
    t = {};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_wday = 2;
    t.tm_hour = 10;
    return true;
}

// The header a list started at Tuesday's time carries; the tests expect it as the first line of
// each new list.
const std::string kHeader = "Lista de eventos Ter, 05 Mar 2024, 10:00:00";

} // namespace

// init builds a fresh application in a sandbox before each test and cleanup tears it down, so no
// test sees another's lists, sockets or exports.
class EventPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<CUploadApp> m_app;
    std::unique_ptr<peer::SimulatedModule> m_module;
    std::shared_ptr<SimulatedPanel> m_panel;

    CMainFrame* Frame() { return m_app->MainFrame(); }
    CUploadDoc& Doc() { return m_app->Document(); }
    CUploadData& Data() { return Doc().m_data; }
    ProgramContext& Ctx() { return m_app->Context(); }
    CPageLog* Page() { return GetPageLog(); }

    // Two lists in the document, shown as after opening a file.
    void TwoLists()
    {
        // Afterwards list 0 holds the current lines and list 1 an older list named by its date;
        // OnInitialUpdate refreshes the form view so the chooser and list show the new data.
        ReplaceEventLists(Data(), {"Lista atual", "Lista 04 Março 2024 09:00:00"},
                          {{"atual 1", "atual 2"}, {"antiga 1", "antiga 2", "antiga 3"}});
        Frame()->GetFormView()->OnInitialUpdate();
    }

    // A worker's line into list 0 with its notice through the main window.
    void WorkerInserts(const std::string& line)
    {
        // The document is changed at once but the notice is only posted, so the page sees it when
        // the event loop next runs, as with the real worker thread; callers therefore wait with
        // QTRY before comparing.
        const size_t at = InsertEventLine(Data(), line);
        Ctx().mainFrame.Post(WM_EVENT_LISTS_CHANGED, EVENT_LINE_INSERTED, static_cast<int64_t>(at));
    }
    void WorkerStartsList()
    {
        std::tm t{};
        Tuesday(t);
        // The header is stamped with the fixed Tuesday time, so it comes out equal to kHeader.
        AddEventListHeader(Data(), &t);
        Ctx().mainFrame.Post(WM_EVENT_LISTS_CHANGED, EVENT_LIST_STARTED, 0);
    }

    // The simulated module and panel behind the program's socket; the
    // module link counts as open, the IDs are the defaults.
    void AttachPanel()
    {
        // The module listens on loopback; the program's socket is pointed at the module's port and
        // the module is told the program's local port, so frames flow both ways.
        m_panel = std::make_shared<SimulatedPanel>();
        m_module = std::make_unique<peer::SimulatedModule>(peer::SimulatedModule::Options{});
        m_module->SetPanel(m_panel);
        QVERIFY(m_module->Start());
        ProgramContext& c = Ctx();
        c.g_Socket.SetPeer(INADDR_LOOPBACK, m_module->Port());
        m_module->SetProgramPort(c.g_Socket.LocalPort());
        // Shortened session timeouts from the rig's default divisor keep the connect and download
        // waits short.
        c.timeouts = testing::SessionTimeouts(testing::SessionRig::kDefaultDivisor);
        // Downloaded lists then take their header time from Tuesday, which is why their first line
        // equals kHeader.
        c.eventDownload.localTime = Tuesday;
        ConnectionGlobals& s = c.connection;
        s.g_PanelAddress = INADDR_LOOPBACK;
        s.g_PanelPort = m_module->Port();
        s.g_UseDefaultIds = true;
        // The panel and PC IDs are copied from the simulated panel's identity, so the IDs the
        // program sends are the ones the panel holds.
        s.g_PanelId = m_panel->GetIdentity().panelId;
        s.g_PcId = m_panel->GetIdentity().pcId;
        c.kestrin.g_KestrinLinkUp = 1;
        c.kestrin.g_KestrinAddress = m_module->options().moduleId;
        Data().m_ramLocations = RamLocationTable;
        SimulatedPanel::Status status;
        status.clock = {24, 2, 0x18, 0xD8}; // 2024, March, day 5 10:00
        m_panel->SetStatus(status);
    }

    void Connect()
    {
        // The connect command is triggered as the menu would; the wait allows up to 10 s for the
        // program to be online and idle, then for the read-events command to become enabled, since
        // downloads start through it.
        AttachPanel();
        Frame()->Action(ID_CONNECT)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Ctx().g_Online.load() == 1 && Data().Operation() == OP_IDLE, 10000);
        QTRY_VERIFY(Frame()->Action(ID_READ_EVENTS)->isEnabled());
    }

    // The read-events command with the boxes as given (clicked as the user would).
    void Download(bool markRead, bool readAll)
    {
        Frame()->SwitchPage(PAGE_EVENTS);
        // Each box is clicked only when its state differs from the one wanted; mark-read is
        // skipped when disabled, which happens while read-all is ticked.
        if (Page()->m_checkReadAll->isChecked() != readAll)
            Click(Page(), CPageLog::IDC_READ_ALL);
        if (Page()->m_checkMarkRead->isEnabled() && Page()->m_checkMarkRead->isChecked() != markRead)
            Click(Page(), CPageLog::IDC_MARK_READ);
        // The count of event-log closings before the command; the download counts as finished once
        // it has risen by one and the operation is idle again, and a download that never closes
        // the log fails after 10 s.
        const int closings = m_panel->EventLogClosings();
        Frame()->Action(ID_READ_EVENTS)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->EventLogClosings() == closings + 1 && Data().Operation() == OP_IDLE,
                                 10000);
        QTRY_COMPARE(Frame()->PanelStatusText(), QStringLiteral("Conectado"));
        // The worker posted everything before it went idle; the pane may have
        // read "Conectado" already, so deliver what is still queued.
        QCoreApplication::sendPostedEvents();
    }

private slots:
    void init()
    {
        m_sandbox = std::make_unique<Sandbox>();
        // Saved before the application starts, so InitInstance reads these settings from the
        // sandbox; local port 0 lets the system choose the program's port, and connecting tests
        // point it at the module in AttachPanel.
        ConnectionGlobals settings;
        settings.g_LocalPort = 0;
        settings.g_PanelAddress = INADDR_LOOPBACK;
        settings.g_PanelPort = 9;
        SaveConnectionConfig(g_ConfigPath, settings);
        m_app = std::make_unique<CUploadApp>();
        m_app->m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(m_app->InitInstance({QStringLiteral("CorvaneRPS")}));
        Frame()->SwitchPage(PAGE_EVENTS);
        QCOMPARE(GetMainSheet()->GetActiveIndex(), int(PAGE_EVENTS));
        g_exports.clear();
    }
    void cleanup()
    {
        // The session worker is halted first so nothing still talks to the module while it stops;
        // the application, module, panel and sandbox are then released in that order.
        Ctx().sessionWorker.Halt();
        if (m_module)
            m_module->Stop();
        m_app.reset();
        m_module.reset();
        m_panel.reset();
        m_sandbox.reset();
    }

    void readAllDisablesMarkRead()
    {
        CPageLog* page = Page();
        QVERIFY(page->m_checkMarkRead->isEnabled());
        Click(page, CPageLog::IDC_MARK_READ);
        QVERIFY(page->m_checkMarkRead->isChecked());
        // Ticking read-all clears mark-read and disables it; unticking re-enables it but leaves it
        // clear.
        Click(page, CPageLog::IDC_READ_ALL);
        QVERIFY(!page->m_checkMarkRead->isChecked());
        QVERIFY(!page->m_checkMarkRead->isEnabled());
        Click(page, CPageLog::IDC_READ_ALL);
        QVERIFY(page->m_checkMarkRead->isEnabled());
        QVERIFY(!page->m_checkMarkRead->isChecked());
        QCOMPARE(GetWindowText(GetDlgItem(page, CPageLog::IDC_STOP)), QStringLiteral("STOP"));
    }

    // Choosing a list or how the next download runs edits nothing the
    // document keeps: no save prompt follows.
    void viewChoicesLeaveTheDocumentUnchanged()
    {
        TwoLists();
        // A clean flag before the clicks, so IsModified afterwards reflects only the chooser and
        // the two boxes.
        Doc().SetModifiedFlag(false);
        Choose(Page(), 1);
        Click(Page(), CPageLog::IDC_MARK_READ);
        Click(Page(), CPageLog::IDC_READ_ALL);
        QCOMPARE(Shown(Page()), (Lines{"antiga 1", "antiga 2", "antiga 3"}));
        QVERIFY(Page()->m_checkReadAll->isChecked());
        QVERIFY(!Doc().IsModified());
    }

    void newDocumentShowsOnlyTheCurrentList()
    {
        TwoLists();
        QCOMPARE(ChooserItems(Page()), (QStringList{"Lista atual", "Lista 04 Março 2024 09:00:00"}));
        QCOMPARE(Shown(Page()), (Lines{"atual 1", "atual 2"}));
        // A new document keeps the single "Lista atual" entry with no lines under it.
        Frame()->Action(ID_FILE_NEW)->trigger();
        QCOMPARE(ChooserItems(Page()), QStringList{"Lista atual"});
        QCOMPARE(Page()->m_eventList->count(), 0);
    }

    void choosingAListShowsItsLines()
    {
        TwoLists();
        Choose(Page(), 1);
        QCOMPARE(Shown(Page()), (Lines{"antiga 1", "antiga 2", "antiga 3"}));
        Choose(Page(), 0);
        QCOMPARE(Shown(Page()), (Lines{"atual 1", "atual 2"}));

        // The lists were replaced behind the chooser's back: item 1 names no list.
        Choose(Page(), 1);
        ReplaceEventLists(Data(), {"Lista atual"}, {{"nova"}});
        Choose(Page(), 0);
        QCOMPARE(Shown(Page()), Lines{"nova"});
        Choose(Page(), 1);
        // With only one list left, the chooser keeps item 1 selected while the page falls back to
        // list 0's line.
        QCOMPARE(Page()->m_listChooser->currentIndex(), 1);
        QCOMPARE(Shown(Page()), Lines{"nova"});
    }

    // The download's notices, delivered behind the worker (which may have
    // gone on meanwhile): list 0 on screen follows line by line, never a
    // line twice; another list on screen stays until a new list starts.
    void insertionNotices()
    {
        TwoLists();
        // The header goes on top of list 0's existing lines; the chooser keeps its two entries.
        WorkerStartsList();
        WorkerInserts("        002 primeiro");
        QTRY_COMPARE(Shown(Page()), CopyEventList(Data(), 0));
        WorkerInserts("        001 segundo");
        WorkerInserts("Fim");
        QTRY_COMPARE(Shown(Page()), CopyEventList(Data(), 0));
        // Traced: kHeader, the two events in insertion order, "Fim", the " " separator, then the
        // lines list 0 held before.
        QCOMPARE(Shown(Page()), (Lines{kHeader, "        002 primeiro", "        001 segundo", "Fim", " ",
                                       "atual 1", "atual 2"}));
        QCOMPARE(ChooserItems(Page()), (QStringList{"Lista atual", "Lista 04 Março 2024 09:00:00"}));

        Choose(Page(), 1);
        const Lines older = Shown(Page());
        WorkerInserts("depois");
        // Time for any queued notice to arrive, so the unchanged screen shows that insertions into
        // list 0 leave list 1 on screen.
        QTest::qWait(20);
        QCOMPARE(Shown(Page()), older);
        QCOMPARE(Page()->m_listChooser->currentIndex(), 1);

        // A second download moves the first list down: item 0 again, its lines.
        WorkerStartsList();
        WorkerInserts("        001 terceiro");
        QTRY_COMPARE(Page()->m_listChooser->currentIndex(), 0);
        // The second start sends the chooser back to item 0, whose lines are now only the new
        // header, one event and the separator.
        QTRY_COMPARE(Shown(Page()), (Lines{kHeader, "        001 terceiro", " "}));
        // The earlier download becomes an entry named by its header time, with a double space,
        // ahead of the older dated list.
        QCOMPARE(ChooserItems(Page()), (QStringList{"Lista atual", "Lista  05 Março 2024 10:00:00",
                                                    "Lista 04 Março 2024 09:00:00"}));
    }

    void exportsHandTheShownLines_data()
    {
        // button is the export control clicked, list the chooser index shown at the time.
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("list");
        QTest::newRow("PDF, list 0") << int(CPageLog::IDC_EXPORT_PDF) << 0;
        QTest::newRow("XLS, list 1") << int(CPageLog::IDC_EXPORT_XLS) << 1;
        QTest::newRow("PDF, list 1") << int(CPageLog::IDC_EXPORT_PDF) << 1;
    }
    void exportsHandTheShownLines()
    {
        QFETCH(int, button);
        QFETCH(int, list);
        TwoLists();
        // The pair order is PDF then XLS; recording functions replace the library, so no dialog
        // opens and no file is written.
        Page()->m_exporters = {&RecordPdf, &RecordXls};
        Choose(Page(), list);
        Click(Page(), button);
        QCOMPARE(g_exports.size(), size_t(1));
        QCOMPARE(g_exports[0].kind, button == CPageLog::IDC_EXPORT_PDF ? 'P' : 'X');
        QCOMPARE(g_exports[0].lines, CopyEventList(Data(), static_cast<size_t>(list)));
        // The exporters are handed the page as parent for any window they open.
        QCOMPARE(g_exports[0].parent, static_cast<QWidget*>(Page()));
    }

    // ---- Against the simulated panel ----

    // The panel holds 5 events, 3 of them unread.
    void downloadsFillThePage_data()
    {
        QTest::addColumn<bool>("markRead");
        QTest::addColumn<bool>("readAll");
        QTest::addColumn<int>("events");
        // Unread events on the panel after the download: marking read clears all 3, reading all
        // without marking leaves 3.
        QTest::addColumn<int>("unreadAfter");
        QTest::newRow("unread") << false << false << 3 << 3;
        QTest::newRow("unread, marked as read") << true << false << 3 << 0;
        QTest::newRow("all") << false << true << 5 << 3;
    }
    void downloadsFillThePage()
    {
        QFETCH(bool, markRead);
        QFETCH(bool, readAll);
        QFETCH(int, events);
        QFETCH(int, unreadAfter);
        Connect();
        // Five logged events with 3 given as the unread count; the pairs are used as given.
        m_panel->SetEventLog({{5, 0x8010}, {96, 0x1000}, {96, 0x1000}, {0, 0x6000}, {1, 0x0000}}, 3);
        Download(markRead, readAll);

        const Lines lines = Shown(Page());
        QCOMPARE(lines, CopyEventList(Data(), 0));
        QCOMPARE(lines.front(), kHeader);
        QCOMPARE(lines.back(), std::string(" "));
        QCOMPARE(lines[lines.size() - 2], std::string("Fim"));
        for (int i = 0; i < events; ++i)
            QVERIFY2(lines[static_cast<size_t>(i + 1)].rfind(QString::asprintf("        %03d ", events - i).toStdString(), 0) == 0,
                     lines[static_cast<size_t>(i + 1)].c_str());
        // Traced: one header, the events, "Fim" and the trailing " ", so 3 events give 6 lines.
        QCOMPARE(lines.size(), static_cast<size_t>(events + 3));
        QCOMPARE(m_panel->UnreadEvents(), static_cast<size_t>(unreadAfter));
        QCOMPARE(ChooserItems(Page()), QStringList{"Lista atual"});

        // The next download keeps this one as list 1 under its date.
        Download(false, true);
        // The first download is kept as the dated list 1 while list 0 holds the new one.
        QCOMPARE(ChooserItems(Page()), (QStringList{"Lista atual", "Lista  05 Março 2024 10:00:00"}));
        QCOMPARE(Page()->m_listChooser->currentIndex(), 0);
        QCOMPARE(Shown(Page()), CopyEventList(Data(), 0));
        Choose(Page(), 1);
        QCOMPARE(Shown(Page()), lines);
    }

    void stopDuringADownloadKeepsTheSession()
    {
        Connect();
        // 200 identical events, all unread, so the download runs long enough to be stopped part
        // way.
        std::vector<SimulatedPanel::LoggedEvent> log(200, {96, 0x1001});
        m_panel->SetEventLog(log, log.size());
        std::atomic<int> eventRequests{0};
        m_panel->SetObserver([&](const peer::Bytes& f) {
            // Frames whose first two bytes match are counted and each held 15 ms, slowing the
            // panel so the download is still running when STOP is clicked after 5 lines appear.
            if (f.size() >= 2 && f[0] == 0xD3 && (f[1] == 0x08 || f[1] == 0x0C)) {
                ++eventRequests;
                std::this_thread::sleep_for(15ms); // a slow panel
            }
        });
        Frame()->Action(ID_READ_EVENTS)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Page()->m_eventList->count() >= 5, 10000);
        // The command stays disabled while its download runs.
        QVERIFY(!Frame()->Action(ID_READ_EVENTS)->isEnabled());
        Click(Page(), CPageLog::IDC_STOP);
        QTRY_COMPARE_WITH_TIMEOUT(Data().Operation(), int(OP_IDLE), 2000);
        const int statusFrames = m_panel->StatusFramesSent();
        // At least two more status frames after the stop show the session polling the panel again
        // rather than being closed.
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->StatusFramesSent() >= statusFrames + 2, 5000); // polling again
        QTRY_COMPARE(Frame()->PanelStatusText(), QStringLiteral("Conectado"));
        QCOMPARE(Ctx().g_Online.load(), uint8_t(1));
        QVERIFY(Frame()->Action(ID_READ_EVENTS)->isEnabled());
        // No ending frames reached the panel, so STOP ended only the download, not the session.
        QCOMPARE(m_panel->EndingFrames(), 0);

        const Lines lines = Shown(Page());
        QCOMPARE(lines, CopyEventList(Data(), 0));
        // Only part of the log arrived: at least the 5 lines waited for, fewer than 200 events
        // plus header and separator.
        QVERIFY(lines.size() >= 5 && lines.size() < log.size() + 2);
        QCOMPARE(lines.front(), kHeader);
        QCOMPARE(lines.back(), std::string(" "));
        // The stopped list has no "Fim" yet still ends with the " " separator.
        QVERIFY(std::find(lines.begin(), lines.end(), "Fim") == lines.end());
        // No message box was shown for the stop.
        QVERIFY(m_sandbox->messages.isEmpty());
    }

    void stopWhileIdleChangesNothing()
    {
        Connect();
        TwoLists();
        const Lines before = Shown(Page());
        Click(Page(), CPageLog::IDC_STOP);
        const int statusFrames = m_panel->StatusFramesSent();
        // Three more status frames give any effect of the idle STOP time to reach the panel before
        // the checks.
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->StatusFramesSent() >= statusFrames + 3, 5000);
        QCOMPARE(Data().Operation(), int(OP_IDLE));
        QCOMPARE(Ctx().g_Online.load(), uint8_t(1));
        QCOMPARE(m_panel->EndingFrames(), 0);
        QCOMPARE(Frame()->PanelStatusText(), QStringLiteral("Conectado"));
        QCOMPARE(Shown(Page()), before);
        QVERIFY(m_sandbox->messages.isEmpty());

        // Offline too: nothing to stop, nothing shown.
        Ctx().sessionWorker.Halt();
        Click(Page(), CPageLog::IDC_STOP);
        QCOMPARE(Shown(Page()), before);
    }

    // The library itself: its save dialog answered, Text2PDF writing the file
    // (the offscreen platform opens no viewer).
    void realPdfExportHoldsEveryLine()
    {
        Connect();
        m_panel->SetEventLog({{5, 0x8010}, {96, 0x1000}, {0, 0x6000}, {1, 0x0000}}, 4);
        Download(false, false);
        const Lines lines = Shown(Page());
        QVERIFY(lines.size() > 4);

        const QString target = m_sandbox->Path("eventos.pdf");
        ModalAnswers answers;
        // Runs on the next modal dialog: it must be a file dialog parented to the page; the
        // directory is set and the base name typed without ".pdf", and the file is then expected
        // at the target path with its suffix.
        answers.Add([&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            QCOMPARE(dialog->parentWidget(), static_cast<QWidget*>(Page()));
            files->setDirectory(QFileInfo(target).absolutePath());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->clear();
            QTest::keyClicks(name, QFileInfo(target).completeBaseName());
            // Return is queued with a zero timer so it is delivered once the dialog's own event
            // loop runs, after this handler returns.
            QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
        });
        Page()->m_exporters = CPageLog::LibraryExporters();
        Click(Page(), CPageLog::IDC_EXPORT_PDF);

        // Exactly one modal dialog came up and was answered.
        QCOMPARE(answers.Answered(), 1);
        QVERIFY(QFile::exists(target));
        QVERIFY(HoldsEveryLine(PdfText(target), lines));
    }

    // The shell's print job takes the list on screen: list 1 here.
    void printingTheChosenList()
    {
        TwoLists();
        Choose(Page(), 1);
        const QString path = m_sandbox->Path("impresso.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // The shell's print path renders onto a PDF printer, whose text is then read back with
        // pdftotext.
        Frame()->GetFormView()->PrintDocument(&printer);
        const QStringList text = PdfText(path);
        QVERIFY(HoldsEveryLine(text, CopyEventList(Data(), 1)));
        // List 0's lines must be absent, so the print took the chosen list only.
        QVERIFY(!text.join(QLatin1Char('\n')).contains(QStringLiteral("atual 1")));
    }
};

QTEST_MAIN(EventPageTest)
#include "event_page_test.moc"
