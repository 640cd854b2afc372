/*
 * Builds and runs the firmware-update dialog. The constructor lays out the controls, each found
 * later by its id, and loads the server and port from the connection globals. It then attaches the
 * dialog's message target to the program's firmware update, so reports from the update thread
 * arrive here as window-message events. Start validates the fields, writes them back to the
 * globals and starts the update. customEvent then turns progress, version, status and end reports
 * into control changes and works out again whether Start is offered.
 */
#include "pages/CUpdateDlg.h"

#include <algorithm>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/DialogHelpers.h"
#include "widgets/ExchangeRoutines.h"
#include "link/module/FirmwareUpdate.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"

namespace corvane {

namespace {

constexpr uint32_t IDS_COMPLETED = 52; // the bar's caption while the update runs

// Gives a new widget its control id and hands it back, so a control can be made, named and placed
// in one expression.
template <class W>
W* WithId(W* widget, int id)
{
    SetDlgCtrlID(widget, id);
    return widget;
}

// The version boxes only show values: they are read-only, and with no focus policy the Tab order
// passes over them.
QLineEdit* ReadOnlyEdit(int id)
{
    auto* edit = WithId(new QLineEdit, id);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

} // namespace

CUpdateDlg::CUpdateDlg(ProgramContext& ctx, QWidget* parent)
    : DialogExt(parent),
      m_strServer(ctx.connection.g_UpdateServer),
      m_nPort(static_cast<uint16_t>(ctx.connection.g_UpdatePort)),
      m_ctx(ctx)
{
    auto* server = new QGridLayout;
    server->addWidget(WithId(new QLabel, IDC_SERVER_LABEL), 0, 0);
    auto* serverEdit = WithId(new QLineEdit, IDC_SERVER);
    serverEdit->setMinimumWidth(220);
    server->addWidget(serverEdit, 0, 1, 1, 3);
    server->addWidget(WithId(new QLabel, IDC_PORT_LABEL), 1, 0);
    auto* portEdit = WithId(new QLineEdit, IDC_PORT);
    portEdit->setMaximumWidth(80);
    server->addWidget(portEdit, 1, 1);
    server->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(WithId(new QPushButton, IDC_START));
    buttons->addWidget(WithId(new QPushButton, IDC_DEFAULTS));
    server->addLayout(buttons, 1, 3);

    auto* versionGroup = WithId(new QGroupBox, IDC_VERSION_GROUP);
    auto* versions = new QGridLayout(versionGroup);
    versions->addWidget(WithId(new QLabel, IDC_CURRENT_LABEL), 0, 0);
    versions->addWidget(ReadOnlyEdit(IDC_CURRENT_VERSION), 0, 1);
    versions->addWidget(WithId(new QLabel, IDC_NEW_LABEL), 1, 0);
    versions->addWidget(ReadOnlyEdit(IDC_NEW_VERSION), 1, 1);

    auto* statusGroup = WithId(new QGroupBox, IDC_STATUS_GROUP);
    auto* status = new QVBoxLayout(statusGroup);
    auto* statusText = WithId(new QLabel, IDC_STATUS);
    statusText->setWordWrap(true);
    statusText->setMinimumHeight(statusText->fontMetrics().height() * 2);
    status->addWidget(statusText);
    m_progress = WithId(new CTextProgressCtrl, IDC_PROGRESS);
    m_progress->setMinimumHeight(22);
    status->addWidget(m_progress);

    auto* close = WithId(new QPushButton(QStringLiteral("Close")), IDC_CLOSE);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(server);
    layout->addWidget(versionGroup);
    layout->addWidget(statusGroup);
    layout->addLayout(bottom);

    connect(GetDlgItemAs<QPushButton>(this, IDC_START), &QPushButton::clicked, this, &CUpdateDlg::OnStart);
    connect(GetDlgItemAs<QPushButton>(this, IDC_DEFAULTS), &QPushButton::clicked, this, &CUpdateDlg::OnDefaults);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Pushbuttons in a dialog are auto-default, so Enter in the server or port edit could press
    // one of them. Turning this off keeps Enter from starting an update or restoring defaults.
    for (auto* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    OnInitDialog();
    // From here the update's reports reach this dialog; the destructor ends that.
    m_ctx.firmwareUpdate.Attach(&m_target);
}

CUpdateDlg::~CUpdateDlg()
{
    // Before the window goes: no report is posted to it any more.
    m_ctx.firmwareUpdate.Detach(&m_target);
}

void CUpdateDlg::OnInitDialog()
{
    // Loads the server and port edits from the members the constructor set.
    UpdateData(false);
    SetWindowTextFromId(this, IDD);
    // Captions every control whose id lies from IDC_SERVER_LABEL to IDC_STATUS with the string
    // resource of the same number, and skips an id with no control. The status label is in this
    // range, so it also starts with its resource text.
    for (int id = IDC_SERVER_LABEL; id <= IDC_STATUS; ++id)
        if (QWidget* w = GetDlgItem(id))
            SetWindowText(w, LoadResQString(static_cast<uint32_t>(id)));
    SetItemTextA(IDC_CURRENT_VERSION, m_ctx.kestrin.KestrinVersion());
    m_progress->m_bShowPercent = 1;
    // Opened again while an update still runs: it reports here, but no second one starts.
    UpdateStart();
}

void CUpdateDlg::UpdateStart()
{
    // Once m_moduleGone is set, Start stays disabled whatever the link does later.
    EnableDlgItem(this, IDC_START,
                  !m_moduleGone && m_ctx.kestrin.g_KestrinLinkUp.load() && !m_ctx.kestrinThreads.LoggingOut() &&
                      !m_ctx.firmwareUpdate.Running());
}

void CUpdateDlg::DoDataExchange(DataExchange* pDX)
{
    DDX_TextCStringA(pDX, IDC_SERVER, m_strServer);
    DDV_ServerText(pDX, m_strServer);
    DDX_TextWord(pDX, IDC_PORT, m_nPort);
}

void CUpdateDlg::SetItemTextA(int id, const std::string& text)
{
    if (QWidget* w = GetDlgItem(id))
        SetWindowText(w, QString::fromStdString(text));
}

void CUpdateDlg::OnDefaults()
{
    // The defaults go into the connection globals first and are then copied into the members and
    // reloaded into the edits, so they persist even if the dialog closes without Start.
    ConnectionGlobals& c = m_ctx.connection;
    c.g_UpdatePort = c.g_DefaultUpdatePort;
    c.g_UpdateServer = c.g_DefaultUpdateServer;
    m_nPort = static_cast<uint16_t>(c.g_UpdatePort);
    m_strServer = c.g_UpdateServer;
    UpdateData(false);
}

void CUpdateDlg::OnStart()
{
    // A click that came as the link ended is refused with its message.
    if (m_ctx.kestrinThreads.RefusedWithoutLink()) {
        UpdateStart();
        return;
    }
    // A refused field stops here, at that field.
    if (!UpdateData(true))
        return;
    // The checked values become the globals before the start is tried, so they are kept even when
    // Start refuses.
    ConnectionGlobals& c = m_ctx.connection;
    c.g_UpdatePort = m_nPort;
    c.g_UpdateServer = m_strServer;
    // The name is resolved on the update's thread; its reports come after this.
    if (m_ctx.firmwareUpdate.Start({m_strServer, m_nPort, {}}))
        m_progress->SetProgressId(IDS_COMPLETED, 0, 100, 1);
    // Runs whatever Start returned, so a running update greys out the Start button.
    UpdateStart();
}

void CUpdateDlg::customEvent(QEvent* event)
{
    // Events that are not window messages go to the base class unchanged.
    if (event->type() != WindowMessageEvent::EventType()) {
        DialogExt::customEvent(event);
        return;
    }
    const auto* m = static_cast<WindowMessageEvent*>(event);
    switch (m->message) {
    // Progress is clamped to the bar's maximum of 100, so a report of 250 shows as 100.
    case WM_UPDATE_PROGRESS: m_progress->SetPos(static_cast<int>(std::min<uint64_t>(m->wParam, 100))); break;
    // The version arrives packed in wParam and is formatted for display.
    case WM_UPDATE_VERSION: SetItemTextA(IDC_NEW_VERSION, FormatFirmwareVersion(static_cast<uint32_t>(m->wParam))); break;
    // wParam is the number of the status text's string resource.
    case WM_UPDATE_STATUS: SetWindowText(GetDlgItem(IDC_STATUS), LoadResQString(static_cast<uint32_t>(m->wParam))); break;
    case WM_UPDATE_TEXT_ON: m_progress->SetTextMode(); break;
    case WM_UPDATE_ENDED:
        // After a success the module restarts, after a Stop the link is
        // logged out: either way it is gone and nothing can start again.
        m_moduleGone = m_moduleGone || m->wParam == UTEXT_UPDATED || m->wParam == UTEXT_STOPPED;
        UpdateStart();
        break;
    default: break;
    }
}

} // namespace corvane
