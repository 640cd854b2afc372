#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include <QMainWindow>
#include <QPointer>
#include <QDateTime>
#include <QRect>

#include "app/CommandIds.h"
#include "widgets/WindowMessageTarget.h"
#include "model/PanelModel.h"

class QSplitter;
class QToolBar;
class QToolButton;
class QActionGroup;
class QMenu;
class QScreen;

namespace corvane {

struct ProgramContext;
class CUploadDoc;
class CLogView;
class CUploadView;
class CSheetMain;
class CPageKestrin;
class StatusBarExt;
class BalloonTip;
class CPageOnline;
class CProgressDlg;
struct ZoneFlagGroup;

// The program's main window: menu, main toolbar, page-switch toolbar,
// status bar with the module and panel panes, the form view with the sheet
// (and the traffic pane above it when "Split" is set). It stays open while
// a panel session or the module link runs.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Main toolbar button indexes.
    static constexpr int kButtonCount = 19;
    static constexpr int kConnectButton = 4;
    static constexpr int kCallMeButton = 5;
    static constexpr int kFirstPageButton = 9;
    // Status bar panes.
    static constexpr int kModuleStatusPane = 2;
    static constexpr int kPanelStatusPane = 5;

    CMainFrame(ProgramContext& ctx, CUploadDoc& document, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The window's parts: views, bars, status panes, connection file and
    // socket. False when a part that the window cannot do without fails.
    bool OnCreate();

    ProgramContext& Context() const { return m_ctx; }
    CUploadDoc& GetDocument() const { return m_document; }

    // The command's action (menu, toolbar and accelerator share it); null for an unknown id.
    QAction* Action(int id) const;
    QToolBar* ToolBar() const { return m_wndToolBar; }
    QToolBar* PageBar() const { return m_wndPageBar; }
    QToolButton* ToolbarButton(int index) const;
    bool IsToolbarButtonVisible(int index) const;
    StatusBarExt* StatusBar() const { return m_wndStatusBar; }

    // Shows the page buttons of `page` and the connect commands of its kind
    // (the module page: the module's), then refreshes the enabled states.
    void SetToolbarForPage(int page);
    void CreatePageSwitchBar();
    void RefreshActivePageUi();
    // Enables each command (menu item, toolbar button, page button) from the
    // session's enables, marks the page on screen. Runs whenever the enables
    // tell the window they changed, and after each command and posted message.
    void UpdateCommandUi();
    // The programming pages (and the notes) take no edit while a transfer
    // given by the user waits or runs.
    void LockPagesWhileTransferWaits();
    void UpdatePageButton(int page);
    // The recent files under the file menu, most recent first.
    void UpdateRecentFileMenu(const QStringList& files);

    // Status panes: string id and its colour (16 and 21 yellow, 19 green,
    // 84 red, any other id keeps the colour).
    void SetPaneStatus(int pane, uint32_t stringId);
    void SetPanelStatus(uint32_t stringId);
    void SetModuleStatus(uint32_t stringId);
    void SetPanelStatusText(const QString& text);
    QString PanelStatusText() const { return m_strPanelStatus; }
    QString ModuleStatusText() const { return m_strModuleStatus; }
    // Handles one message the session threads posted (or the document
    // sent); the handler owns lParam's block and frees it. The command
    // states follow each one. False for a message this window does not know
    // (its block is freed all the same).
    bool OnPostedMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    // Where the session threads post to this window (in order, on the UI thread).
    MessageTarget& Target() { return m_target; }

    // The worker messages.
    void OnRefreshPages();
    void OnShowMessage(uint32_t stringId, int64_t number);
    // Drives the progress dialog; `arg` of PROGRESS_STATUS is its text block.
    void OnProgress(uint64_t code, int64_t arg);
    void OnRefreshToolbar();
    // The progress dialog while it is open, else null.
    CProgressDlg* OpenProgressDialog() const;
    // The progress dialog, made on first use (not shown).
    CProgressDlg& ProgressDialog();
    CProgressDlg* m_progressDlg = nullptr;

    // ---- Online status display ----
    // WM_PANEL_STATUS: frees the message's block first, then renders it on
    // the online page by its code. A block of the wrong length is ignored.
    void OnPanelStatus(uint64_t wParam, int64_t lParam);
    void ShowSystemStatus(uint8_t trouble, uint8_t system, uint8_t partitioned, uint8_t partition);
    void ShowPanelTime();
    void ShowZoneColumn(const ZoneFlagGroup& group, uint16_t mask, uint8_t partitioned, uint8_t partition);
    void ShowBypassColumn(uint16_t mask, uint8_t partitioned, uint8_t partition);
    void ShowPgmList(const std::vector<uint8_t>& block);
    void ShowOffline();
    void ShowBusy();
    // STATUS_MODEL: the pages follow the panel's model (a changed document
    // offered for saving first), or, refused, the document keeps its own
    // and the session ends.
    void ShowModel();
    void ShowZone(uint8_t zone, uint8_t type, uint8_t partitioned);
    // The PC clock shown beside the panel's; the local time when empty.
    std::function<QDateTime()> m_pcClock;
    // The online page shows its partition B controls.
    uint8_t g_PartitionViewShown = 0;

    CLogView* GetFormView() const { return m_pFormView; }
    CUploadView* GetTrafficView() const { return m_pTrafficView; }
    CSheetMain* GetSheet() const;
    int GetActivePageIndex() const;

    // Rebuilds the pages' model-dependent lists when the panel model is not
    // the one they were built for; true when it did.
    bool CheckModelChange();
    static void CheckModelChangeOrDefer();
    // Creates the property frame with the sheet once, lets each page make
    // its controls, and fills the pages from the document.
    void ShowPropertyFrame(CPageKestrin* pageKestrin);

    // Brings the page holding `control` forward (not a password-guarded
    // master or installer page: message 275 or 276 instead), scrolls the
    // control into view, focuses it and shows `text` in a balloon at it.
    void GoToControl(QWidget* control, const QString& text);
    BalloonTip* LastBalloonTip() const;

    // Page switch behind the page passwords.
    void SwitchPage(int page);
    bool CheckPagePassword(const QString& stored);

    // "<name> - Corvane RPS".
    void UpdateTitle();

    // Whether the program may end now: no panel session online, no module
    // link up, opening or logging out and no session worker running
    // (message 86, or 7303 while Stop cannot be given, otherwise).
    bool CanClose();
    // The window's rectangle taken at the last accepted close.
    QRect m_windowRect;
    bool m_bClosedByUser = false;

    // Places the window inside the available screen, at least the minimum
    // size. Once the window manager's frame is known the whole window, frame
    // included, is kept inside; a placement that fits stays as it was.
    void RestorePlacement(const QRect& stored);
    // Without a saved placement: large enough to show the page on screen
    // whole, within the screen's available area (the primary screen when
    // none is given) and centred there, the title bar included.
    void PlaceForFirstStart(QScreen* screen = nullptr);
    static constexpr int kMinWidth = 320;
    static constexpr int kMinHeight = 240;

    bool HasSocket() const { return m_bSocketOpen; }
    // The own port of the connection settings changed: the socket is bound
    // to it again at once while no link or session runs, else when the last
    // one ends (WM_LINK_THREAD_ENDED, the module link going down).
    void ApplyOwnPort();
    // The local address the socket binds to (host order); any address by default.
    uint32_t m_socketAddress = 0;

signals:
    // A page switch was made (index of the new page).
    void pageSwitched(int page);
    // WM_PANEL_STATUS was rendered: its code (wParam's low four bits), wParam
    // whole and its block's bytes.
    void panelStatus(int code, quint64 wParam, const QByteArray& block);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void CreateActions();
    // A document command, then the command states it changed.
    void OnDocumentCommand(void (CUploadDoc::*handler)());
    void CreateMenu();
    void CreateToolBar();
    void CreateStatusBar();
    void SetButtonCommand(int index, int command);
    QAction* AddAction(int id, const QString& text, uint32_t toolbarTextId = 0, int image = -1);

    ProgramContext& m_ctx;
    CUploadDoc& m_document;

    QString m_strPanelStatus;
    QString m_strModuleStatus;
    StatusBarExt* m_wndStatusBar = nullptr;
    // A restored placement waits for the window manager's frame to be known.
    bool m_fitFramePending = false;
    // Moves and shrinks the window so that it, frame included, lies inside
    // the available area of `screen`.
    void FitInside(QScreen* screen, const QMargins& frame);
    QToolBar* m_wndToolBar = nullptr;
    QToolBar* m_wndPageBar = nullptr;
    QActionGroup* m_pageGroup = nullptr;
    QMenu* m_fileMenu = nullptr;
    // The model the pages were built for (code 0 before the first build).
    PanelModelData m_pagesModel;
    void SetPagesEditable(bool editable);
    bool m_pagesEditable = true;
    bool m_pagesOpening = false; // a check to open them again is queued
    void FollowPanelModel();
    void KeepDocumentModel();
    // Once the session of a refused panel has ended: the document's model
    // is the program's again, and the module is logged out.
    void EndKeptModelSession();
    bool m_modelReportRunning = false;
    bool m_modelReportWaiting = false;
    bool m_keptModel = false;
    bool m_offlineSinceModelReport = false;
    CPageOnline* OnlinePage() const;
    // Whether the system byte has the bit at `position` of the document's
    // RAM location table (copied into m_systemBits for each system status).
    bool SystemBit(uint8_t system, size_t position) const;
    std::array<uint8_t, 56> m_systemBits{};
    QSplitter* m_wndSplitter = nullptr;
    CLogView* m_pFormView = nullptr;
    CUploadView* m_pTrafficView = nullptr;
    QPointer<QWidget> m_pTipControl;
    QPointer<BalloonTip> m_pBalloonTip;

    std::map<int, QAction*> m_actions;
    std::array<QToolButton*, kButtonCount> m_buttons{};
    std::array<QAction*, kButtonCount> m_buttonItems{}; // the toolbar's items (their visibility)
    bool m_bSocketOpen = false;
    int m_boundPort = 0; // the own port the socket was last created for
    // Creates the socket on `port`; a failure is shown with the port.
    void OpenSocket(int port);
    WindowMessageTarget m_target{this};
};

// Append `t` to `s`, with ", " (or "\r\n") between when `s` is not empty.
void JoinWithComma(QString& s, const QString& t);
void JoinWithNewline(QString& s, const QString& t);

} // namespace corvane
