// The program's own window: each page, the module page's toolbar, the
// password and about dialogs, a balloon at a refused control and the print
// preview of a two-page event list.

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QtTest/QtTest>

#include "ProgramWindow.h"
#include "ScreenRegistry.h"
#include "app/AppSettings.h"
#include "app/CLogView.h"
#include "app/CLoginDlg.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "widgets/DialogHelpers.h"
#include "pages/CPageInst.h"
#include "pages/CPageKestrin.h"
#include "pages/CPageLog.h"
#include "link/operations/EventDownload.h"
#include "link/operations/EventLists.h"
#include "link/operations/TextFormat.h"
#include "link/session/ProgramContext.h"
#include "document/CUploadDoc.h"
#include "platform/Messages.h"
#include <QCheckBox>
#include <QComboBox>

namespace corvane::screens {
namespace {

void FillEventList(int lines)
{
    QListWidget* list = GetMainSheet()->m_pageLog->m_eventList;
    for (int i = 0; i < lines; ++i)
        list->addItem(QStringLiteral("%1/12/2026 14:%2  Disparo zona %3")
                          .arg(10 + i % 18)
                          .arg(i % 60, 2, 10, QLatin1Char('0'))
                          .arg(1 + i % 16));
}

Screen PageScreen(int page)
{
    CMainFrame* frame = StartProgram(page);
    if (page == PAGE_EVENTS && frame)
        FillEventList(12);
    return Screen{std::unique_ptr<QWidget>(frame), {}};
}

const bool kOnline = RegisterScreen("shell-page-online", [] { return PageScreen(PAGE_ONLINE); });
const bool kMaster = RegisterScreen("shell-page-master", [] { return PageScreen(PAGE_MASTER); });
const bool kInstaller = RegisterScreen("shell-page-installer", [] { return PageScreen(PAGE_INSTALLER); });
const bool kEvents = RegisterScreen("shell-page-events", [] { return PageScreen(PAGE_EVENTS); });
const bool kModule = RegisterScreen("shell-page-module", [] { return PageScreen(PAGE_KESTRIN); });

// The first start (nothing saved): the window as start-up placed it on the screen.
const bool kFirstStart = RegisterScreen("shell-first-start", [] {
    CMainFrame* frame = StartProgram(PAGE_ONLINE, true);
    return Screen{std::unique_ptr<QWidget>(frame), {}, true};
});

// A placement saved on a larger screen, restored on this one: the whole
// window, status bar included, on the screen.
const bool kRestoredLarge = RegisterScreen("shell-restored-large", [] {
    CMainFrame* frame = StartProgram(PAGE_ONLINE, true, QRect(0, 0, 1900, 1400));
    return Screen{std::unique_ptr<QWidget>(frame), {}, true};
});

// The module page waiting for the module's call: Stop is usable and ends the wait.
const bool kModuleWaits = RegisterScreen("shell-module-waits", [] {
    CMainFrame* frame = StartProgram(PAGE_KESTRIN);
    return Screen{std::unique_ptr<QWidget>(frame), [] { Program()->Document().OnWaitCallback(); }};
});

// Closing while the link ends on its own (Stop off): the message does not
// ask for Stop.
const bool kCloseWaits = RegisterScreen("shell-close-waits", [] {
    CMainFrame* frame = StartProgram(PAGE_ONLINE);
    return Screen{std::unique_ptr<QWidget>(frame), [frame] {
                      ProgramContext& ctx = Program()->Context();
                      ctx.kestrin.g_KestrinLinkUp = 1; // a logout still to answer
                      MessagePresenter previous = ShowBoxesWithoutWaiting();
                      frame->close();
                      SetMessagePresenter(previous);
                      ctx.kestrin.g_KestrinLinkUp = 0;
                  }};
});

// The module page while a logout waits for the module's answer: Stop and
// the module's commands greyed until it ends (nothing is sent here).
const bool kModuleLogout = RegisterScreen("shell-module-logout", [] {
    CMainFrame* frame = StartProgram(PAGE_KESTRIN);
    return Screen{std::unique_ptr<QWidget>(frame), [frame] {
                      CommandEnables& en = Program()->Context().commandEnables;
                      en.Set({ID_ABORT, ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE}, 1);
                      en.BeginWork(WORK_MODULE_LOGOUT);
                      frame->UpdateCommandUi();
                      GetMainSheet()->m_pageKestrin->UpdateCommandButtons();
                  }};
});

const bool kLogin = RegisterScreen("shell-login", [] {
    auto dialog = std::make_unique<CLoginDlg>();
    dialog->m_strPassword = QStringLiteral("1234");
    dialog->UpdateData(false);
    return Screen{std::move(dialog), {}};
});

const bool kPasswords = RegisterScreen("shell-passwords", [] {
    auto dialog = std::make_unique<CNewPassDlg>(PAGE_EVENTS);
    dialog->m_strPassword = {"111111", "", "333333", "444444", ""};
    dialog->UpdateData(false);
    return Screen{std::move(dialog), {}};
});

const bool kAbout = RegisterScreen("shell-about", [] {
    // Start-up fills the version texts; the dialog is shown alone and
    // takes the hidden main window with it when it goes.
    auto dialog = std::make_unique<CAboutDlg>();
    if (CMainFrame* frame = StartProgram(PAGE_ONLINE)) {
        frame->hide();
        frame->setParent(dialog.get(), Qt::Window);
    }
    return Screen{std::move(dialog), {}};
});

const bool kBalloon = RegisterScreen("shell-balloon", [] {
    CMainFrame* frame = StartProgram(PAGE_MASTER);
    CPageInst* page = GetMainSheet()->m_pageInst;
    page->setMinimumSize(700, 1400);
    auto* edit = new QLineEdit(QStringLiteral("25:70"), page);
    SetDlgCtrlID(edit, 2020);
    edit->setGeometry(40, 1200, 120, 24);
    return Screen{std::unique_ptr<QWidget>(frame), [frame, edit] {
                      frame->GoToControl(edit, QStringLiteral("Hora inválida (00:00 a 23:59)"));
                  }};
});

const bool kPreview = RegisterScreen("shell-print-preview", [] {
    CMainFrame* frame = StartProgram(PAGE_EVENTS);
    if (!frame)
        return Screen{};
    CLogView* view = frame->GetFormView();
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    probe.setOutputFileName(QDir::temp().filePath("corvane-probe.pdf"));
    {
        QPainter painter(&probe);
        view->OnBeginPrinting(probe, painter);
    }
    FillEventList(view->Layout().linesPerPage + 1);
    auto* preview = new QPrintPreviewDialog(&view->Printer());
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, view,
                     [view](QPrinter* p) { view->PrintDocument(p); });
    preview->resize(900, 700);
    frame->hide();
    frame->setParent(preview, Qt::Window);
    // Both pages at once.
    auto* previewWidget = preview->findChild<QPrintPreviewWidget*>();
    if (previewWidget)
        previewWidget->setViewMode(QPrintPreviewWidget::AllPagesView);
    return Screen{std::unique_ptr<QWidget>(preview), [previewWidget] {
                      if (previewWidget) {
                          previewWidget->setViewMode(QPrintPreviewWidget::AllPagesView);
                          previewWidget->fitInView();
                      }
                  }};
});

// ---- The event page ----

// A download of `events` (code, w) from a panel whose clock reads 12
// December 2026 14:30, as the worker leaves it: the dated list with its
// numbered lines, each with its notice to the main window.
using EventRecords = std::vector<std::pair<uint8_t, uint16_t>>;

void DownloadEvents(CUploadApp& program, int pcDay, const EventRecords& events)
{
    CUploadData& data = program.Document().m_data;
    ProgramContext& ctx = program.Context();
    std::tm when{};
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = pcDay;
    when.tm_wday = (pcDay + 1) % 7;
    when.tm_hour = 14;
    when.tm_min = 35;
    AddEventListHeader(data, &when);
    ctx.mainFrame.Post(WM_EVENT_LISTS_CHANGED, EVENT_LIST_STARTED, 0);
    EventClock clock{2026, 11, static_cast<uint32_t>((pcDay - 1) * 1440 + 14 * 60 + 30)};
    const EventTextModel model = EventTextModelOf(ctx.g_PanelModel.Snapshot());
    int number = static_cast<int>(events.size());
    auto insert = [&](const std::string& line) {
        const size_t at = InsertEventLine(data, line);
        ctx.mainFrame.Post(WM_EVENT_LISTS_CHANGED, EVENT_LINE_INSERTED, static_cast<int64_t>(at));
    };
    for (auto [code, w] : events) {
        std::string text;
        uint32_t word = w;
        FormatEventRecord(text, clock, word, code, model);
        if (!text.empty())
            insert(StringPrintf("        %03d %s", number, text.c_str()));
        --number;
    }
    insert("Fim");
    QCoreApplication::processEvents();
}

const EventRecords kDownloaded = {
    {5, 0x8010}, {96, 0x1005}, {97, 0x1002}, {16, 0x803C}, {5, 0x8120}, {96, 0x1003},
    {98, 0x1040}, {16, 0x8200}, {5, 0x8015}, {99, 0x1001}, {16, 0x80F0}, {5, 0x8030}};

const bool kEventsAfterDownload = RegisterScreen("events-after-download", [] {
    CMainFrame* frame = StartProgram(PAGE_EVENTS);
    if (frame)
        DownloadEvents(*Program(), 12, kDownloaded);
    return Screen{std::unique_ptr<QWidget>(frame), {}};
});

const bool kEventsReadAll = RegisterScreen("events-read-all", [] {
    CMainFrame* frame = StartProgram(PAGE_EVENTS);
    if (!frame)
        return Screen{};
    DownloadEvents(*Program(), 11, EventRecords{{5, 0x8010}, {96, 0x1005}, {16, 0x803C}});
    DownloadEvents(*Program(), 12, kDownloaded);
    CPageLog* page = GetPageLog();
    page->m_checkReadAll->click();
    return Screen{std::unique_ptr<QWidget>(frame), [page] { page->m_listChooser->showPopup(); }};
});

const bool kEventsPreview = RegisterScreen("events-print-preview", [] {
    CMainFrame* frame = StartProgram(PAGE_EVENTS);
    if (!frame)
        return Screen{};
    DownloadEvents(*Program(), 12, kDownloaded);
    CLogView* view = frame->GetFormView();
    auto* preview = new QPrintPreviewDialog(&view->Printer());
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, view,
                     [view](QPrinter* p) { view->PrintDocument(p); });
    preview->resize(820, 1000);
    frame->hide();
    frame->setParent(preview, Qt::Window);
    auto* previewWidget = preview->findChild<QPrintPreviewWidget*>();
    return Screen{std::unique_ptr<QWidget>(preview), [previewWidget] {
                      if (previewWidget)
                          previewWidget->fitInView();
                  }};
});

} // namespace
} // namespace corvane::screens
