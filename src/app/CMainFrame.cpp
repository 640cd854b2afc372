/*
 * Builds the main window: actions for every command, the menus, a toolbar whose later buttons
 * change with the page on screen, a page bar, a status bar, and the form view, which may be split
 * with a traffic pane. Session threads post messages, which arrive through customEvent and
 * OnPostedMessage. Each message ends with UpdateCommandUi and LockPagesWhileTransferWaits, so the
 * enables and the page lock follow the session. OnCreate must run after construction: it opens the
 * socket and attaches this frame to the context, and the destructor detaches it. Page switches are
 * checked against the profile's passwords, and closing is refused while link or worker activity
 * runs.
 */
#include "app/CMainFrame.h"

#include <netinet/in.h>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "widgets/AppMessageBox.h"
#include "app/AppSettings.h"
#include "widgets/BalloonTip.h"
#include "app/CLogView.h"
#include "app/CLoginDlg.h"
#include "app/CProgressDlg.h"
#include "app/CSheetMain.h"
#include "pages/CPageLog.h"
#include "app/CUploadApp.h"
#include "app/CUploadView.h"
#include "document/ConfigPath.h"
#include "widgets/DialogHelpers.h"
#include "widgets/StatusBarExt.h"
#include "document/CUploadDoc.h"
#include "document/ConnectionConfig.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageInst.h"
#include "pages/CPageKestrin.h"
#include "pages/CPageMaster.h"
#include "pages/CPageOnline.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace corvane {
namespace {

// A model check is due when the property frame is first shown.
bool g_ModelCheckPending = false;

// The socket could not be bound: the port and the system's reason.
constexpr uint32_t IDS_OPEN_PORT_FAILED = 5098;
// Shown on close instead of message 86 when Stop cannot be given.
constexpr uint32_t IDS_WAIT_LINK_END = 7303;

// The toolbar images by index, as icon-theme names.
const char* const kImageIcons[] = {
    "document-new",           // 0 new
    "document-open",          // 1 open
    "document-save",          // 2 save
    "document-print",         // 3 print
    "network-transmit-receive", // 4 connect
    "go-down",                // 5 read installer
    "go-up",                  // 6 write installer
    "view-sort-descending",   // 7 events
    "process-stop",           // 8 stop
    "appointment-soon",       // 9 wait for callback
    "document-print-preview", // 10 print preview
    "go-down",                // 11 read master
    "go-up",                  // 12 write master
    "call-start",             // 13 call-me
    "go-bottom",              // 14 read module settings
    "go-top",                 // 15 write module settings
    "system-software-update", // 16 firmware update
    "network-wired",          // 17 connect module
    "mail-send-receive",      // 18 call-me module
};

QIcon ToolbarIcon(int image)
{
    // An out-of-range index gets an empty icon instead of reading past the table.
    if (image < 0 || image >= static_cast<int>(std::size(kImageIcons)))
        return {};
    // Looked up in the icon theme the constructor makes sure is set; a name the theme lacks gives
    // an empty icon.
    return QIcon::fromTheme(QString::fromLatin1(kImageIcons[image]));
}

// The main toolbar: command per button (0: separator).
constexpr int kButtonCommands[CMainFrame::kButtonCount] = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_CONNECT, ID_CALLME, ID_WAIT_CALLBACK, ID_ABORT, 0,
    ID_READ_MASTER, ID_WRITE_MASTER, ID_READ_INSTALLER, ID_WRITE_INSTALLER, ID_READ_EVENTS,
    ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT, ID_READ_KESTRIN, ID_WRITE_KESTRIN, ID_FIRMWARE_UPDATE,
};

// Which page buttons each page shows.
bool PageShowsButton(int page, int command)
{
    // Buttons from kFirstPageButton on appear only on their own page. The online page falls to
    // default, so it shows none of them.
    switch (page) {
    case PAGE_MASTER:
        return command == ID_READ_MASTER || command == ID_WRITE_MASTER;
    case PAGE_INSTALLER:
        return command == ID_READ_INSTALLER || command == ID_WRITE_INSTALLER;
    case PAGE_EVENTS:
        return command == ID_READ_EVENTS || command == ID_FILE_PRINT_PREVIEW || command == ID_FILE_PRINT;
    case PAGE_KESTRIN:
        return command == ID_READ_KESTRIN || command == ID_WRITE_KESTRIN || command == ID_FIRMWARE_UPDATE;
    default:
        return false;
    }
}

// The file a recent-file entry opens (none for the empty list's entry).
constexpr char kRecentPath[] = "recentPath";

QString RecentPath(const QAction* action)
{
    // An action without the property gives an empty string, just like the empty-list entry.
    return action->property(kRecentPath).toString();
}

constexpr int kPageCommands[kPageCount] = {ID_PAGE_ONLINE, ID_PAGE_MASTER, ID_PAGE_INSTALLER, ID_PAGE_EVENTS,
                                          ID_PAGE_KESTRIN};

} // namespace

CMainFrame::CMainFrame(ProgramContext& ctx, CUploadDoc& document, QWidget* parent)
    : QMainWindow(parent)
    , m_ctx(ctx)
    , m_document(document)
{
    setObjectName(QStringLiteral("CMainFrame"));
    // With code 0 meaning "no pages built", the first CheckModelChange applies any model whose
    // code is not 0.
    m_pagesModel.m_code = 0; // no pages built yet
    // With no theme, or only the fallback one, Adwaita is set so the names in kImageIcons can be
    // found.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    CreateActions();
}

CMainFrame::~CMainFrame()
{
    // No session thread posts here once the window goes.
    m_ctx.commandEnables.watcher.Detach();
    m_ctx.mainFrame.Detach();
}

// ---- Commands ----

QAction* CMainFrame::AddAction(int id, const QString& text, uint32_t toolbarTextId, int image)
{
    auto* action = new QAction(text, this);
    // The command ID is kept both as data and as object name. m_actions maps it back for Action().
    action->setData(id);
    action->setObjectName(QString::number(id));
    // 0 means no toolbar label. A non-negative image also stores its index in the "image"
    // property.
    if (toolbarTextId)
        action->setIconText(LoadResQString(toolbarTextId));
    if (image >= 0) {
        action->setIcon(ToolbarIcon(image));
        action->setProperty("image", image);
    }
    m_actions[id] = action;
    return action;
}

void CMainFrame::CreateActions()
{
    const auto T = [](const char* s) { return QString::fromUtf8(s); };
    AddAction(ID_FILE_NEW, T("&Novo\tCtrl+N"), 1400, 0)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    AddAction(ID_FILE_OPEN, T("&Abrir...\tCtrl+O"), 1401, 1)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    AddAction(ID_FILE_SAVE, T("&Salvar\tCtrl+S"), 1402, 2)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    AddAction(ID_FILE_SAVE_AS, T("Salvar &Como..."));
    AddAction(ID_FILE_PRINT, T("I&mprimir...\tCtrl+P"), 1410, 3)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    AddAction(ID_FILE_PRINT_PREVIEW, T("&Visualizar Impssão"), 1409, 10);
    AddAction(ID_FILE_PRINT_SETUP, T("C&onfigurar Impressora..."));
    AddAction(ID_CHANGE_PASSWORDS, T("A&lterar senhas..."));
    // The first recent slot starts as the disabled "Arquivo Recente" entry. The other slots start
    // without text until UpdateRecentFileMenu fills them.
    AddAction(ID_FILE_MRU_FILE1, T("Arquivo &Recente"))->setEnabled(false);
    for (int i = 1; i < AppSettings::kRecentFileCount; ++i)
        AddAction(ID_FILE_MRU_FILE1 + i, QString());
    AddAction(ID_APP_EXIT, T("Sa&ir"));
    AddAction(ID_CONNECT_KESTRIN, T("C&onectar Kestrin"), 1403, 17);
    AddAction(ID_CALLME_KESTRIN, T("Call&Me! Kestrin"), 1411, 18);
    AddAction(ID_CONNECT, T("&Conectar painel"), 1403, 4);
    AddAction(ID_CALLME, T("Ca&llMe!"), 1411, 13);
    AddAction(ID_WAIT_CALLBACK, T("A&guardar Callback"), 1404, 9);
    AddAction(ID_ABORT, T("&Abortar comunicação"), 1405, 8);
    AddAction(ID_CONNECTION_OPTIONS, T("&Opções de conexão..."));
    AddAction(ID_APP_ABOUT, T("&Sobre..."));
    AddAction(ID_READ_MASTER, LoadResQString(1407), 1407, 11);
    AddAction(ID_WRITE_MASTER, LoadResQString(1406), 1406, 12);
    AddAction(ID_READ_INSTALLER, LoadResQString(1407), 1407, 5);
    AddAction(ID_WRITE_INSTALLER, LoadResQString(1406), 1406, 6);
    AddAction(ID_READ_EVENTS, LoadResQString(1408), 1408, 7);
    AddAction(ID_READ_KESTRIN, LoadResQString(1407), 1407, 14);
    AddAction(ID_WRITE_KESTRIN, LoadResQString(1406), 1406, 15);
    AddAction(ID_FIRMWARE_UPDATE, LoadResQString(1412), 1412, 16);

    m_pageGroup = new QActionGroup(this);
    m_pageGroup->setExclusive(true);
    for (int page = 0; page < kPageCount; ++page) {
        // The page names are consecutive string IDs starting at 5235, one per page in page order.
        QAction* action = AddAction(kPageCommands[page], LoadResQString(5235 + static_cast<uint32_t>(page)));
        action->setCheckable(true);
        m_pageGroup->addAction(action);
        // The group checks the clicked action at once, but SwitchPage may refuse the switch. Its
        // closing UpdateCommandUi then sets each check back from the sheet's active page.
        connect(action, &QAction::triggered, this, [this, page] { SwitchPage(page); });
    }

    connect(Action(ID_APP_EXIT), &QAction::triggered, this, &QWidget::close);

    // The document's commands.
    const std::pair<int, void (CUploadDoc::*)()> commands[] = {
        {ID_CONNECT, &CUploadDoc::OnConnect},
        {ID_CALLME, &CUploadDoc::OnCallMe},
        {ID_WAIT_CALLBACK, &CUploadDoc::OnWaitCallback},
        {ID_ABORT, &CUploadDoc::OnAbort},
        {ID_READ_INSTALLER, &CUploadDoc::OnReadInstaller},
        {ID_WRITE_INSTALLER, &CUploadDoc::OnWriteInstaller},
        {ID_READ_MASTER, &CUploadDoc::OnReadMaster},
        {ID_WRITE_MASTER, &CUploadDoc::OnWriteMaster},
        {ID_READ_EVENTS, &CUploadDoc::OnReadEvents},
        {ID_CONNECT_KESTRIN, &CUploadDoc::OnConnectKestrin},
        {ID_CALLME_KESTRIN, &CUploadDoc::OnCallMeKestrin},
        {ID_READ_KESTRIN, &CUploadDoc::OnReadKestrin},
        {ID_WRITE_KESTRIN, &CUploadDoc::OnWriteKestrin},
        {ID_FIRMWARE_UPDATE, &CUploadDoc::OnFirmwareUpdate},
        {ID_CONNECTION_OPTIONS, &CUploadDoc::OnConnectionOptions},
    };
    // Each handler is captured as a member pointer, so one lambda form serves every document
    // command. OnDocumentCommand refreshes the enables after the command has run.
    for (const auto& command : commands) {
        const auto handler = command.second;
        connect(Action(command.first), &QAction::triggered, this, [this, handler] { OnDocumentCommand(handler); });
    }
}

void CMainFrame::OnDocumentCommand(void (CUploadDoc::*handler)())
{
    (m_document.*handler)();
    // Refreshed right after the command, since the command may start or stop session work that
    // changes what is usable.
    UpdateCommandUi();
}

QAction* CMainFrame::Action(int id) const
{
    auto it = m_actions.find(id);
    // An unknown ID gives nullptr.
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateMenu()
{
    QMenuBar* bar = menuBar();
    // Each inner list is one block of actions; separators go only between blocks, never before the
    // first.
    auto group = [&](QMenu* menu, std::initializer_list<std::initializer_list<int>> rows) {
        bool first = true;
        for (const auto& row : rows) {
            if (!first)
                menu->addSeparator();
            first = false;
            for (int id : row)
                menu->addAction(Action(id));
        }
    };
    group(bar->addMenu(QStringLiteral("&Arquivo")),
          {{ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS},
           {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP},
           {ID_CHANGE_PASSWORDS},
           {ID_FILE_MRU_FILE1, ID_APP_EXIT}});
    // The first menu in the bar is the file menu. It is kept so UpdateRecentFileMenu can reorder
    // the recent entries in it.
    m_fileMenu = bar->actions().value(0) ? bar->actions().value(0)->menu() : nullptr;
    group(bar->addMenu(QString::fromUtf8("&Comunicação")),
          {{ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN}, {ID_CONNECT, ID_CALLME}, {ID_WAIT_CALLBACK}, {ID_ABORT}});
    group(bar->addMenu(QString::fromUtf8("&Configuração")), {{ID_CONNECTION_OPTIONS}});
    group(bar->addMenu(QStringLiteral("&Ajuda")), {{ID_APP_ABOUT}});
}

void CMainFrame::CreateToolBar()
{
    m_wndToolBar = addToolBar(QStringLiteral("Main"));
    m_wndToolBar->setObjectName(QStringLiteral("128"));
    m_wndToolBar->setMovable(false);
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_wndToolBar->setIconSize(QSize(32, 32));
    for (int i = 0; i < kButtonCount; ++i) {
        // A 0 command becomes a 6-pixel gap widget with no button, so m_buttons stays null at that
        // index.
        if (kButtonCommands[i] == 0) {
            auto* gap = new QWidget;
            gap->setFixedWidth(6);
            m_buttonItems[static_cast<size_t>(i)] = m_wndToolBar->addWidget(gap);
            continue;
        }
        auto* button = new QToolButton;
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setDefaultAction(Action(kButtonCommands[i]));
        button->setMinimumWidth(64);
        m_buttons[static_cast<size_t>(i)] = button;
        m_buttonItems[static_cast<size_t>(i)] = m_wndToolBar->addWidget(button);
        // Page buttons start hidden. SetToolbarForPage below applies the online page, which shows
        // none of them.
        if (i >= kFirstPageButton)
            m_buttonItems[static_cast<size_t>(i)]->setVisible(false);
    }
    SetToolbarForPage(PAGE_ONLINE);

    // The page bar gets its own row below the main toolbar.
    addToolBarBreak();
    m_wndPageBar = addToolBar(QStringLiteral("Pages"));
    m_wndPageBar->setObjectName(QStringLiteral("PageBar"));
    m_wndPageBar->setMovable(false);
    m_wndPageBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    CreatePageSwitchBar();
}

void CMainFrame::CreatePageSwitchBar()
{
    // Cleared first, so a second call does not add the page actions twice.
    m_wndPageBar->clear();
    for (int page = 0; page < kPageCount; ++page)
        m_wndPageBar->addAction(Action(kPageCommands[page]));
    m_wndPageBar->update();
}

QToolButton* CMainFrame::ToolbarButton(int index) const
{
    // Null for an out-of-range index and for gap slots.
    return index >= 0 && index < kButtonCount ? m_buttons[static_cast<size_t>(index)] : nullptr;
}

bool CMainFrame::IsToolbarButtonVisible(int index) const
{
    return index >= 0 && index < kButtonCount && m_buttonItems[static_cast<size_t>(index)] &&
           m_buttonItems[static_cast<size_t>(index)]->isVisible();
}

void CMainFrame::SetButtonCommand(int index, int command)
{
    QToolButton* button = m_buttons[static_cast<size_t>(index)];
    // The button keeps one action, so it offers no menu of the others.
    for (QAction* old : button->actions())
        button->removeAction(old);
    button->setDefaultAction(Action(command));
}

void CMainFrame::SetToolbarForPage(int page)
{
    // Does nothing for -1 (no sheet), for an out-of-range page, or before CreateToolBar has run.
    if (page < 0 || page >= kPageCount || !m_wndToolBar)
        return;
    // On the Kestrin page, the connect and call-me buttons give the module commands; on every
    // other page they give the panel ones.
    const bool module = page == PAGE_KESTRIN;
    SetButtonCommand(kConnectButton, module ? ID_CONNECT_KESTRIN : ID_CONNECT);
    SetButtonCommand(kCallMeButton, module ? ID_CALLME_KESTRIN : ID_CALLME);
    for (int i = kFirstPageButton; i < kButtonCount; ++i)
        m_buttonItems[static_cast<size_t>(i)]->setVisible(PageShowsButton(page, kButtonCommands[i]));
    m_wndToolBar->update();
    // The enables are refreshed because a button may now carry a different command.
    UpdateCommandUi();
}

void CMainFrame::RefreshActivePageUi()
{
    SetToolbarForPage(GetActivePageIndex());
}

void CMainFrame::UpdateCommandUi()
{
    CommandEnables& enables = m_ctx.commandEnables;
    // A change from here on is told again.
    enables.Acknowledge();
    // Without a socket nothing can connect, for the whole run; while link
    // work runs a connect would start nothing. The work's end is posted here
    // (WM_LINK_THREAD_ENDED), so the commands come back with it.
    const bool connectable = m_bSocketOpen && !m_ctx.LinkWorkRuns();
    // Each command starts from what CommandEnables reports, and then the five connect-type
    // commands are forced off. For example, ID_CONNECT reported usable but with no socket, or
    // while link work runs, ends disabled.
    for (CommandId id : CommandEnables::kCommands) {
        bool on = enables.Usable(id);
        if (!connectable && (id == ID_CONNECT || id == ID_CALLME || id == ID_WAIT_CALLBACK ||
                             id == ID_CONNECT_KESTRIN || id == ID_CALLME_KESTRIN))
            on = false;
        if (QAction* action = Action(id))
            action->setEnabled(on);
    }
    // The page buttons follow only the sheet, not CommandEnables.
    for (int page = 0; page < kPageCount; ++page)
        UpdatePageButton(page);
    // Another file (another model, perhaps) must not change the document
    // under a running session.
    const bool idle = !m_document.m_data.m_workerRunning.load();
    // These actions are always made in CreateActions, so Action() is never null here.
    for (int id : {int(ID_FILE_NEW), int(ID_FILE_OPEN)})
        Action(id)->setEnabled(idle);
    // Only visible slots with a path follow the idle state, so the empty-list entry stays
    // disabled.
    for (int i = 0; i < AppSettings::kRecentFileCount; ++i)
        if (QAction* recent = Action(ID_FILE_MRU_FILE1 + i); recent->isVisible() && !RecentPath(recent).isEmpty())
            recent->setEnabled(idle);
    // A toolbar item shown again enables its button whatever its command
    // says: each item carries its command's state.
    for (int i = 0; i < kButtonCount; ++i)
        if (QToolButton* button = m_buttons[static_cast<size_t>(i)])
            m_buttonItems[static_cast<size_t>(i)]->setEnabled(button->defaultAction()->isEnabled());
    if (CSheetMain* sheet = GetSheet(); sheet && sheet->m_pageKestrin)
        sheet->m_pageKestrin->UpdateCommandButtons();
}

void CMainFrame::LockPagesWhileTransferWaits()
{
    // The pages were stored when the transfer was given, and its end puts
    // the image back on them: an edit meanwhile would be lost, so none is
    // taken until the transfer has ended.
    if (m_document.m_data.TransferWaits()) {
        // The lock is applied again on each message while the transfer waits. It only disables
        // widgets, so repeating it changes nothing.
        SetPagesEditable(false);
        return;
    }
    // If the pages are already open, or a reopen is already queued, nothing is done, so at most
    // one reopen waits at a time.
    if (m_pagesEditable || m_pagesOpening)
        return;
    // What the session posted before the transfer ended (the refresh of the
    // pages) is handled first: only then do the pages open again.
    m_pagesOpening = true;
    // Queued, so it runs after every message posted before this call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pagesOpening = false;
            // Checked again because a new transfer may be waiting by the time the queue gets here.
            if (!m_document.m_data.TransferWaits())
                SetPagesEditable(true);
        },
        Qt::QueuedConnection);
}

void CMainFrame::SetPagesEditable(bool editable)
{
    // The state is recorded even without a sheet. The only widgets switched are the installer
    // page, the master page and the online page's notes field.
    m_pagesEditable = editable;
    if (CSheetMain* sheet = GetSheet())
        for (QWidget* w : {static_cast<QWidget*>(sheet->m_pageInst), static_cast<QWidget*>(sheet->m_pageMaster),
                           sheet->m_pageOnline->GetDlgItem(CPageOnline::IDC_NOTES)})
            if (w)
                w->setEnabled(editable);
}

void CMainFrame::UpdateRecentFileMenu(const QStringList& files)
{
    const bool idle = !m_document.m_data.m_workerRunning.load();
    for (int i = 0; i < AppSettings::kRecentFileCount; ++i) {
        QAction* action = Action(ID_FILE_MRU_FILE1 + i);
        // A filled slot gets a numbered label. For example, "/x/a&b.cfg" in slot 0 becomes "&1
        // a&&b.cfg", shown as "1 a&b.cfg" with 1 as the mnemonic.
        if (i < files.size()) {
            // An ampersand in the name is shown, not taken as a shortcut mark.
            QString name = QFileInfo(files[i]).fileName();
            name.replace(QLatin1Char('&'), QStringLiteral("&&"));
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
            action->setToolTip(files[i]);
            action->setProperty(kRecentPath, files[i]);
            action->setVisible(true);
            action->setEnabled(idle);
        } else if (i == 0) {
            action->setText(QString::fromUtf8("Arquivo &Recente"));
            action->setToolTip(QString());
            action->setProperty(kRecentPath, QString());
            action->setVisible(true);
            action->setEnabled(false);
        } else {
            action->setVisible(false);
        }
        // The menu holds only the entries in use, above Exit.
        if (m_fileMenu && i > 0) {
            m_fileMenu->removeAction(action);
            if (i < files.size())
                m_fileMenu->insertAction(Action(ID_APP_EXIT), action);
        }
    }
}

void CMainFrame::UpdatePageButton(int page)
{
    QAction* action = Action(kPageCommands[page]);
    const CSheetMain* sheet = GetSheet();
    const bool active = sheet && sheet->GetActiveIndex() == page;
    // Every page button stays usable while the sheet exists; the one on
    // screen is shown pressed.
    action->setEnabled(sheet != nullptr);
    action->setChecked(active);
}

// ---- Status panes ----

void CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new StatusBarExt(this);
    setStatusBar(m_wndStatusBar);
    // 0 entries are panes without a name. Minimum widths are set for panes 1 to 5 only; pane 0
    // gets none.
    static const uint32_t kIndicators[] = {0, ID_INDICATOR_KESTRIN_LABEL, ID_INDICATOR_MODULE_STATUS, 0,
                                           ID_INDICATOR_PANEL_LABEL, ID_INDICATOR_PANEL_STATUS};
    static const int kWidths[] = {0, 40, 80, 10, 30, 180};
    m_wndStatusBar->SetIndicatorsEx(kIndicators, 6);
    for (int i = 1; i < 6; ++i)
        if (QLabel* pane = m_wndStatusBar->Pane(i))
            pane->setMinimumWidth(kWidths[i]);
    // The handlers read the stored strings whenever the bar refreshes, so setting a string and
    // calling OnUpdateCmdUI is enough.
    m_wndStatusBar->SetUpdateHandler(ID_INDICATOR_PANEL_STATUS, [this](StatusExtCmdUI& ui) {
        ui.Enable(true);
        ui.SetText(m_strPanelStatus);
    });
    m_wndStatusBar->SetUpdateHandler(ID_INDICATOR_MODULE_STATUS, [this](StatusExtCmdUI& ui) {
        ui.Enable(true);
        ui.SetText(m_strModuleStatus);
    });
}

void CMainFrame::SetPaneStatus(int pane, uint32_t stringId)
{
    (pane == kPanelStatusPane ? m_strPanelStatus : m_strModuleStatus) = LoadResQString(stringId);
    QColor colour;
    // Connecting and disconnecting show yellow, connected shows green, and disconnected shows red.
    // Any other text leaves the pane's current colour.
    switch (stringId) {
    case IDS_CONNECTING:
    case IDS_DISCONNECTING:
        colour = QColor(255, 255, 0);
        break;
    case IDS_CONNECTED:
        colour = QColor(0, 255, 0);
        break;
    case IDS_DISCONNECTED:
        colour = QColor(255, 0, 0);
        break;
    default:
        break;
    }
    if (m_wndStatusBar) {
        // An invalid colour leaves the background as it is.
        if (colour.isValid())
            m_wndStatusBar->SetPaneBkColor(pane, colour);
        m_wndStatusBar->OnUpdateCmdUI();
    }
}

void CMainFrame::SetPanelStatus(uint32_t stringId)
{
    SetPaneStatus(kPanelStatusPane, stringId);
}

void CMainFrame::SetModuleStatus(uint32_t stringId)
{
    SetPaneStatus(kModuleStatusPane, stringId);
}

void CMainFrame::SetPanelStatusText(const QString& text)
{
    // A free text only replaces the panel string; the pane's colour stays.
    m_strPanelStatus = text;
    if (m_wndStatusBar)
        m_wndStatusBar->OnUpdateCmdUI();
}

bool CMainFrame::OnPostedMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    bool known = true;
    switch (message) {
    case WM_SET_PANEL_STATUS:
        SetPanelStatus(static_cast<uint32_t>(wParam));
        break;
    case WM_SET_PANEL_STATUS_TEXT: {
        // The posted block is taken out of the message, and its bytes are read as UTF-8 with the
        // block's own length.
        const std::vector<uint8_t> text = TakePostedBlock(message, wParam, lParam);
        SetPanelStatusText(QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                                             static_cast<qsizetype>(text.size())));
        break;
    }
    case WM_REFRESH_PAGES:
        OnRefreshPages();
        break;
    case WM_SHOW_MESSAGE:
        OnShowMessage(static_cast<uint32_t>(wParam), lParam);
        break;
    case WM_PROGRESS:
        OnProgress(wParam, lParam);
        break;
    case WM_REFRESH_TOOLBAR:
        OnRefreshToolbar();
        break;
    case WM_LINK_THREAD_ENDED:
        ApplyOwnPort();
        break;
    case WM_PANEL_STATUS:
        OnPanelStatus(wParam, lParam);
        break;
    case WM_EVENT_LISTS_CHANGED:
        if (CSheetMain* sheet = GetSheet())
            sheet->m_pageLog->OnEventListsChanged(wParam, lParam);
        break;
    case WM_COMMANDS_CHANGED:
        break; // the command states follow below
    default:
        // An unknown message still has any attached block taken and dropped, and is reported as
        // not known.
        TakePostedBlock(message, wParam, lParam);
        known = false;
        break;
    }
    // The session changes the enables with what it reports.
    UpdateCommandUi();
    // Runs after every message, so the page lock follows each change in whether a transfer waits.
    LockPagesWhileTransferWaits();
    return known;
}

void CMainFrame::customEvent(QEvent* event)
{
    // Other custom events go to QMainWindow.
    if (event->type() != WindowMessageEvent::EventType()) {
        QMainWindow::customEvent(event);
        return;
    }
    auto* m = static_cast<WindowMessageEvent*>(event);
    // ReleaseBlock moves the attached block out of the event and passes it on as lParam, for a
    // handler to take.
    const int64_t lParam = m->ReleaseBlock();
    OnPostedMessage(m->message, m->wParam, lParam);
}

// ---- Worker messages ----

void CMainFrame::OnRefreshPages()
{
    // Does nothing until the property frame exists. ShowPropertyFrame fills the pages itself when
    // it first shows the frame.
    if (m_pFormView && m_pFormView->m_pPropFrame)
        ImageToPages(m_pFormView->GetSheet(), &m_document, m_pFormView);
}

void CMainFrame::OnShowMessage(uint32_t stringId, int64_t number)
{
    const QString text = LoadResQString(stringId);
    // A number goes into the text's one field; a text without one shows as it is.
    const QString shown = number != 0 && text.contains(QLatin1Char('%'))
        ? QString::asprintf(text.toUtf8().constData(), static_cast<int>(number))
        : text;
    AppMessageBox(this, shown, QMessageBox::NoIcon);
}

CProgressDlg* CMainFrame::OpenProgressDialog() const
{
    // Null unless the dialog exists and is on screen, so progress steps reach only an open dialog.
    return m_progressDlg && m_progressDlg->isVisible() ? m_progressDlg : nullptr;
}

CProgressDlg& CMainFrame::ProgressDialog()
{
    if (!m_progressDlg) {
        // Cancel drops the operation the session still runs, never the
        // session: an operation that has already ended is left alone.
        m_progressDlg = new CProgressDlg([this] { m_ctx.sessionWorker.DropOperation(m_document.m_data); }, this);
        m_progressDlg->setWindowModality(Qt::ApplicationModal);
    }
    return *m_progressDlg;
}

void CMainFrame::OnProgress(uint64_t code, int64_t arg)
{
    // Made on the first progress message and then kept as a child of the frame.
    ProgressDialog();
    CProgressDlg* dlg = OpenProgressDialog();
    switch (code) {
    case PROGRESS_TEXT:
    case PROGRESS_STATUS:
        // STATUS carries a text block. TEXT carries a string ID, and an ID of 0 keeps the current
        // status.
        if (code == PROGRESS_STATUS) {
            const std::vector<uint8_t> text = TakePostedBlock(WM_PROGRESS, code, arg);
            m_progressDlg->m_strStatus = QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                                                           static_cast<qsizetype>(text.size()));
        } else if (arg != 0) {
            m_progressDlg->m_strStatus = LoadResQString(static_cast<uint32_t>(arg));
        }
        // An open dialog just refreshes its text; a closed one is opened. So only TEXT or STATUS
        // ever opens the dialog.
        if (dlg)
            dlg->UpdateData(false);
        else
            m_progressDlg->Open();
        break;
    // START, POS and DONE reach only an open dialog and are dropped otherwise.
    case PROGRESS_START:
        if (dlg)
            dlg->OnStart(arg != 0);
        break;
    case PROGRESS_POS:
        if (dlg)
            dlg->OnPosition(static_cast<int>(arg));
        break;
    case PROGRESS_DONE:
        if (dlg)
            dlg->CloseDone();
        break;
    default:
        break;
    }
}

void CMainFrame::OnRefreshToolbar()
{
    if (const CSheetMain* sheet = GetMainSheet())
        SetToolbarForPage(sheet->GetActiveIndex());
}

// ---- Creation ----

bool CMainFrame::OnCreate()
{
    m_pFormView = new CLogView(m_document);
    // A non-zero Split setting puts the traffic pane above the form, sized 80 over 400, with the
    // form taking any extra height.
    if (AppSettings::Split() != 0) {
        m_wndSplitter = new QSplitter(Qt::Vertical, this);
        m_wndSplitter->setObjectName(QStringLiteral("59648"));
        m_pTrafficView = new CUploadView(m_document.m_data);
        m_wndSplitter->addWidget(m_pTrafficView);
        m_wndSplitter->addWidget(m_pFormView);
        m_wndSplitter->setSizes({80, 400});
        m_wndSplitter->setStretchFactor(1, 1);
        setCentralWidget(m_wndSplitter);
        // The pane shows the traffic, so the session keeps it.
        m_document.m_data.m_trafficOn = 1;
    } else {
        setCentralWidget(m_pFormView);
    }

    CreateMenu();
    CreateToolBar();
    CreateStatusBar();
    SetModuleStatus(IDS_DISCONNECTED);
    SetPanelStatus(IDS_DISCONNECTED);

    // A non-zero result is a message ID, which is shown. Start-up then goes on.
    if (const uint32_t message = LoadConnectionConfig(ConfigReadPath(kConnectionConfigFileName), m_ctx.connection))
        AppMessageBox(this, message);

    // Bound to the configured local port. If binding fails, the message is shown and the connect
    // commands stay off for the whole run.
    OpenSocket(m_ctx.connection.g_LocalPort);
    m_ctx.mainFrame.Attach(&m_target);
    // The threads change the enables: each change is posted here, and the
    // status texts come as posted messages too, so nothing is polled.
    m_ctx.commandEnables.watcher.Attach(&m_target);
    // Called once the watcher is attached, so the first enables match the state the context holds
    // now.
    UpdateCommandUi();
    UpdateTitle();
    return true;
}

void CMainFrame::OpenSocket(int port)
{
    std::string error;
    // The port is recorded even when binding fails, so ApplyOwnPort does not try the same port
    // again after every link end.
    m_boundPort = port;
    m_bSocketOpen = m_ctx.g_Socket.Create(m_socketAddress, static_cast<uint16_t>(port), &error);
    if (!m_bSocketOpen)
        AppMessageBox(this, QString::fromStdString(FormatResString(IDS_OPEN_PORT_FAILED, port, error.c_str())),
                      QMessageBox::NoIcon);
    else if (!m_ctx.crypto.m_dhReady)
        m_ctx.crypto.DrawPrivateValue();
}

void CMainFrame::ApplyOwnPort()
{
    // Rebinds only when the configured port differs from the one tried last and nothing is using
    // the socket. For example, options set to 5001 while bound to 5000 rebind when the next link
    // work ends.
    if (m_ctx.connection.g_LocalPort == m_boundPort || SocketInUse(m_ctx))
        return;
    OpenSocket(m_ctx.connection.g_LocalPort);
    UpdateCommandUi();
}

// ---- Sheet ----

CSheetMain* CMainFrame::GetSheet() const
{
    return m_pFormView ? m_pFormView->GetSheet() : nullptr;
}

int CMainFrame::GetActivePageIndex() const
{
    const CSheetMain* sheet = GetSheet();
    return sheet ? sheet->GetActiveIndex() : -1;
}

bool CMainFrame::CheckModelChange()
{
    // Models are compared only by code. An equal code returns false and leaves the pages as they
    // are.
    const PanelModelData model = m_ctx.g_PanelModel.Snapshot();
    if (m_pagesModel.m_code == model.m_code)
        return false;
    if (CSheetMain* sheet = GetSheet()) {
        sheet->m_pageInst->OnModelChanged(model);
        sheet->m_pageMaster->OnModelChanged(model);
        sheet->m_pageOnline->OnModelChanged(model);
    }
    m_pagesModel = model;
    return true;
}

void CMainFrame::CheckModelChangeOrDefer()
{
    // With no main frame yet, the check is remembered; ShowPropertyFrame runs it when it first
    // shows the frame.
    if (CMainFrame* frame = GetMainFrame())
        frame->CheckModelChange();
    else
        g_ModelCheckPending = true;
}

void CMainFrame::ShowPropertyFrame(CPageKestrin* pageKestrin)
{
    if (!m_pFormView)
        return;
    if (!m_pFormView->m_pPropFrame && !m_pFormView->CreatePropertyFrame(pageKestrin))
        return;
    CPropertyFrame* frame = m_pFormView->m_pPropFrame;
    // Already on screen: nothing is done again.
    if (frame->isVisible())
        return;
    CSheetMain* sheet = frame->m_pSheet;
    // Every page is initialised before the frame is shown, so ImageToPages below can fill all of
    // them.
    for (int page = 0; page < kPageCount; ++page)
        sheet->GetPage(page)->EnsureInitialized();
    // The frame always opens on the Kestrin page.
    sheet->SetActivePage(PAGE_KESTRIN);
    frame->show();
    if (g_ModelCheckPending) {
        CheckModelChange();
        g_ModelCheckPending = false;
    }
    ImageToPages(sheet, &m_document, m_pFormView);
    UpdateCommandUi();
}

// ---- Page switch ----

bool CMainFrame::CheckPagePassword(const QString& stored)
{
    // An empty stored password opens the page without a prompt.
    if (stored.isEmpty())
        return true;
    CLoginDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Length is checked first, so a short entry gets message 49 and a wrong six-digit one gets
    // message 50.
    if (dialog.m_strPassword.size() != 6) {
        AppMessageBox(this, 49, QMessageBox::NoIcon);
        return false;
    }
    if (dialog.m_strPassword != stored) {
        AppMessageBox(this, 50, QMessageBox::NoIcon);
        return false;
    }
    return true;
}

void CMainFrame::SwitchPage(int page)
{
    CSheetMain* sheet = GetSheet();
    if (!sheet || !m_pFormView || page < 0 || page >= kPageCount) {
        UpdateCommandUi();
        return;
    }
    // The page on screen asks nothing; a password that cannot be read opens nothing.
    std::optional<QString> password;
    // Only a switch to another page reads the profile. If the profile cannot be read, this is
    // reported and `password` stays empty, so the switch is refused. Choosing the page already on
    // screen also leaves it empty and switches nothing.
    if (page != sheet->GetActiveIndex() && !(password = AppSettings::PagePassword(page)))
        AppSettings::Report(this, AppSettings::IDS_PROFILE_UNREADABLE);
    if (password && CheckPagePassword(*password)) {
        CPropertyPage* current = sheet->GetActivePage();
        const QPoint scroll = m_pFormView->GetScrollPosition();
        // The old page's scroll position is saved only if the switch succeeds.
        if (sheet->SetActivePage(page)) {
            if (current)
                current->m_ptScroll = scroll;
            // The new page's size sets the scroll range before its position is restored.
            m_pFormView->widget()->adjustSize();
            // Layout requests posted by adjustSize are handled now, so the scroll bars have the
            // new range before the position is set.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            m_pFormView->ScrollToPosition(sheet->GetPage(page)->m_ptScroll);
            SetToolbarForPage(page);
            emit pageSwitched(page);
        }
    }
    // Always runs, so after a refusal the page buttons are checked again from the page still on
    // screen.
    UpdateCommandUi();
}

// ---- Invalid input ----

void CMainFrame::GoToControl(QWidget* control, const QString& text)
{
    CSheetMain* sheet = GetSheet();
    if (!control || !sheet)
        return;
    int page = -1;
    // Walks up from the control's parent until it reaches a sheet page; page stays -1 if none is
    // found before the frame.
    for (QWidget* w = control->parentWidget(); w && w != this; w = w->parentWidget()) {
        page = sheet->GetPageIndex(w);
        if (page >= 0)
            break;
    }
    if (page >= 0 && page != sheet->GetActiveIndex()) {
        // A guarded master or installer page is not opened to reach a field; message 275 or 276 is
        // posted instead. Other pages switch without asking for a password.
        uint32_t guarded = 0;
        if (page == PAGE_MASTER && AppSettings::PageGuarded(PAGE_MASTER))
            guarded = 275;
        else if (page == PAGE_INSTALLER && AppSettings::PageGuarded(PAGE_INSTALLER))
            guarded = 276;
        if (guarded) {
            // Shown once the caller has returned, as every posted message.
            m_ctx.mainFrame.Post(WM_SHOW_MESSAGE, guarded, 0);
            return;
        }
        // If the sheet refuses the switch, no focus or tip is set.
        if (!sheet->SetActivePage(page))
            return;
        SetToolbarForPage(page);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // The form scrolls until the control is in view, and then the control gets the focus.
    m_pFormView->ensureWidgetVisible(control);
    control->setFocus(Qt::OtherFocusReason);
    // Only one tip at a time: the previous one is closed before the new one is made.
    if (m_pBalloonTip)
        m_pBalloonTip->Close();
    m_pTipControl = control;
    m_pBalloonTip = CreateBalloonTip(text, control);
}

BalloonTip* CMainFrame::LastBalloonTip() const
{
    // m_pBalloonTip is a QPointer, so this gives null once the tip has been deleted.
    return m_pBalloonTip.data();
}

// ---- Window ----

void CMainFrame::UpdateTitle()
{
    setWindowTitle(GetDocumentTitle(m_document) + QStringLiteral(" - Corvane RPS"));
}

bool CMainFrame::CanClose()
{
    // A link still opening counts: the module would keep a half-open
    // session; so does a logout, which waits for the module's answer.
    return !m_ctx.g_Online.load() && !m_ctx.kestrin.g_KestrinLinkUp.load() && !m_ctx.LinkWorkRuns() &&
           !m_document.m_data.m_workerRunning.load();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The message names Stop only while Stop can be given; otherwise the
    // link is ending on its own.
    auto refuse = [this, event] {
        event->ignore();
        AppMessageBox(this, m_ctx.commandEnables.Usable(ID_ABORT) ? 86 : IDS_WAIT_LINK_END, QMessageBox::Information);
    };
    // Checked before and after the save question, since a link may start while the question's
    // event loop runs.
    if (!CanClose())
        return refuse();
    // Only the application's main frame asks about saving. If the question fails or is cancelled,
    // the window stays open.
    if (CUploadApp* app = GetApp(); app && app->MainFrame() == this && !app->SaveModified()) {
        event->ignore();
        return;
    }
    // The question let other work run: a link begun meanwhile keeps the window too.
    if (!CanClose())
        return refuse();
    // The placement is saved only on an accepted close. A failed write is reported but does not
    // stop the close.
    m_windowRect = QRect(pos(), size());
    m_bClosedByUser = true;
    if (!AppSettings::SetPlacement(m_windowRect))
        AppSettings::Report(this, AppSettings::IDS_PROFILE_NOT_SAVED);
    event->accept();
}

void CMainFrame::RestorePlacement(const QRect& stored)
{
    // The screen is found from the centre, then the top-left, then the primary screen, so a
    // rectangle on a screen that is gone lands on the primary one.
    QScreen* screen = QGuiApplication::screenAt(stored.center());
    if (!screen)
        screen = QGuiApplication::screenAt(stored.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The frame margins may not be known yet. m_fitFramePending makes event() fit the window again
    // once the window manager supplies them.
    resize(stored.size());
    move(stored.topLeft());
    if (screen)
        FitInside(screen, WindowFrameMargins(this, false));
    m_fitFramePending = true;
}

void CMainFrame::FitInside(QScreen* screen, const QMargins& frame)
{
    const QRect avail = screen->availableGeometry();
    const QRect room = avail.marginsRemoved(frame);
    QRect rect(pos(), size());
    // The size is clamped between the minimum and the room inside the frame; the minimum wins on a
    // smaller screen. For example, room 1000 wide with a stored width of 1200 gives 1000.
    rect.setWidth(std::clamp(rect.width(), kMinWidth, std::max(kMinWidth, room.width())));
    rect.setHeight(std::clamp(rect.height(), kMinHeight, std::max(kMinHeight, room.height())));
    // The frame's top-left is the window's position.
    const QSize outer = rect.size().grownBy(frame);
    // The position is clamped so the whole outer frame stays inside the available area. For
    // example, with an area from 0 to 1919 and an outer width of 700, left ends between 0 and
    // 1220.
    rect.moveLeft(std::clamp(rect.left(), avail.left(), std::max(avail.left(), avail.right() + 1 - outer.width())));
    rect.moveTop(std::clamp(rect.top(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - outer.height())));
    // Only values that differ are applied.
    if (rect.size() != size())
        resize(rect.size());
    if (rect.topLeft() != pos())
        move(rect.topLeft());
}

bool CMainFrame::event(QEvent* event)
{
    // The frame comes with the window manager, after the window is shown.
    const QEvent::Type type = event->type();
    // While a fit is pending, each show, move, resize or activation checks the frame margins. The
    // first non-null margins trigger one fit and clear the flag.
    if (m_fitFramePending && isVisible() &&
        (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate)) {
        const QMargins frame = WindowFrameMargins(this, false);
        if (!frame.isNull()) {
            m_fitFramePending = false;
            if (QScreen* shown = screen())
                FitInside(shown, frame);
        }
    }
    return QMainWindow::event(event);
}

void CMainFrame::PlaceForFirstStart(QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || !m_pFormView)
        return;
    // What surrounds the view (bars, traffic pane) keeps its size; the view
    // takes its page's whole size without scroll bars.
    if (QLayout* frameLayout = layout())
        frameLayout->activate();
    QWidget* form = m_pFormView->widget();
    const QSize page = form->sizeHint().expandedTo(form->minimumSizeHint());
    const int border = 2 * m_pFormView->frameWidth();
    // Window size minus view size is what surrounds the view; the page's hint and the view's
    // borders are added to it. For example, window 800x600, view 600x400, page 700x500 and frame
    // width 1 give 902x702.
    QSize wanted = size() - m_pFormView->size() + page + QSize(border, border);
    wanted = wanted.expandedTo(minimumSizeHint()).expandedTo(QSize(kMinWidth, kMinHeight));
    // Room for the window manager's frame, known once the window was shown.
    const QRect room = screen->availableGeometry().marginsRemoved(WindowFrameMargins(this));
    // Bounded by the room and centred in it.
    QRect rect(QPoint(0, 0), wanted.boundedTo(room.size()));
    rect.moveCenter(room.center());
    setGeometry(rect);
}

void CMainFrame::keyPressEvent(QKeyEvent* event)
{
    // Escape that no editor took is Stop.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape triggers Stop only when Stop is enabled, but it is used up either way.
        if (QAction* abort = Action(ID_ABORT); abort && abort->isEnabled())
            abort->trigger();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// ---- Text helpers ----

void JoinWithComma(QString& s, const QString& t)
{
    // No separator before the first item: joining "a" and then "b" onto an empty string gives "a,
    // b".
    if (!s.isEmpty())
        s += QStringLiteral(", ");
    s += t;
}

void JoinWithNewline(QString& s, const QString& t)
{
    // CR LF goes between items, never before the first one.
    if (!s.isEmpty())
        s += QStringLiteral("\r\n");
    s += t;
}

} // namespace corvane
