/*
 * Builds three connection dialogs in code on a shared base. ConnectionDlg stacks groups of label
 * and field rows inside a scroll area and gives every control a dialog id; once the rows exist,
 * SetTexts names them from the string table and lines up the label columns. Each derived
 * constructor adds its groups and buttons, connects the buttons, then calls OnInitDialog, which
 * fills the controls with UpdateData(false) before SetTexts. Confirming runs UpdateData(true),
 * whose DoDataExchange reads and checks every field into the dialog's own copies; CModemDlg holds
 * a whole ConnectionGlobals copy, the other two single members, and the globals change only when
 * that exchange succeeds.
 */
#include "app/ConnectionDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/AppMessageBox.h"
#include "widgets/CIpAddressCtrl.h"
#include "document/ConfigPath.h"
#include "widgets/DialogHelpers.h"
#include "widgets/ExchangeRoutines.h"
#include "widgets/InputEdits.h"
#include "document/Archive.h"
#include "document/ConnectionConfig.h"

namespace corvane {
namespace {

// Four hex digits hold any 16-bit ID, 0 to FFFF.
constexpr int kIdLength = 4;
constexpr int kPasswordLength = 4;
// Field widths in characters.
constexpr int kShortField = 7;  // ports, IDs, account, password
constexpr int kHostField = 28;  // host names

void SetWidthInChars(QLineEdit* edit, int chars)
{
    // Width of `chars` zeros in the edit's own font plus a fixed 12 pixels; kShortField fits seven
    // zeros, kHostField twenty-eight.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(chars, u'0')) + 12);
}

QString PrintableAscii()
{
    // Codes 0x20 (space) through 0x7E, 95 characters: the only ones the password field accepts.
    QString chars;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        chars += QChar(c);
    return chars;
}

// Shows its whole content when there is room; on a low screen it may be
// as low as a few lines, with a scroll bar that covers no field.
class FieldsArea : public QScrollArea {
public:
    // Content plus the frame on both sides and, in width, a vertical scroll bar's breadth, so a
    // bar that appears takes that room instead of covering a field.
    QSize sizeHint() const override { return Around(widget()->sizeHint()); }
    QSize minimumSizeHint() const override
    {
        // At least four text lines high, so on a low screen the dialog can shrink and scroll
        // rather than be cut off.
        return QSize(Around(widget()->minimumSizeHint()).width(), fontMetrics().height() * 4);
    }

private:
    QSize Around(const QSize& content) const
    {
        const int frame = 2 * frameWidth();
        return content + QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
    }
};

} // namespace

// --- shared rows ---------------------------------------------------------

ConnectionDlg::ConnectionDlg(ConnectionGlobals& globals, QWidget* parent)
    : DialogExt(parent), m_globals(globals)
{
    // The dialog's column holds the scroll area; AddButtons later appends its row to this same
    // column, below the area, so the buttons stay in view while the fields scroll.
    auto* column = new QVBoxLayout(this);
    auto* fields = new QWidget;
    m_fields = new QVBoxLayout(fields);
    m_fields->setContentsMargins(0, 0, 0, 0);
    auto* area = new FieldsArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the area's width, and with the horizontal bar off only vertical
    // scrolling remains.
    area->setWidgetResizable(true);
    area->setWidget(fields);
    column->addWidget(area);
}

void ConnectionDlg::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, such as a restore after minimising; fitting
    // only on shows the program asks for leaves the size alone then.
    if (!event->spontaneous())
        FitWindowToScreen(this);
    DialogExt::showEvent(event); // centred over the owner, inside the screen
}

QGridLayout* ConnectionDlg::AddGroup(int groupId)
{
    QWidget* holder;
    // A non-zero id gives a group box whose title SetTexts fills later; 0 gives a plain untitled
    // holder.
    if (groupId) {
        auto* group = new QGroupBox;
        SetDlgCtrlID(group, groupId);
        holder = group;
    } else {
        holder = new QWidget;
    }
    auto* grid = new QGridLayout(holder);
    // Columns 0 to 2 hold label, field and extra; the empty column 3 takes the spare width, so the
    // fields keep to the left.
    grid->setColumnStretch(3, 1);
    // Kept so SetTexts can give every group the same label column width.
    m_grids.push_back(grid);
    m_fields->addWidget(holder);
    return grid;
}

void ConnectionDlg::AddRow(QGridLayout* grid, int labelId, QWidget* field, int fieldId, QWidget* extra)
{
    // Each call appends a row below the last one in the grid.
    const int row = grid->rowCount();
    auto* label = new QLabel;
    SetDlgCtrlID(label, labelId);
    grid->addWidget(label, row, 0);
    SetDlgCtrlID(field, fieldId);
    // A mnemonic in the label's text moves focus to the field.
    label->setBuddy(field);
    grid->addWidget(field, row, 1, Qt::AlignLeft);
    if (extra)
        grid->addWidget(extra, row, 2, Qt::AlignLeft);
}

QLineEdit* ConnectionDlg::AddEdit(QGridLayout* grid, int labelId, int editId, bool host)
{
    auto* edit = new QLineEdit;
    SetWidthInChars(edit, host ? kHostField : kShortField);
    AddRow(grid, labelId, edit, editId);
    return edit;
}

QLineEdit* ConnectionDlg::AddHexEdit(QGridLayout* grid, int labelId, int editId)
{
    auto* edit = new CHexEdit;
    edit->setMaxLength(kIdLength);
    SetWidthInChars(edit, kShortField);
    AddRow(grid, labelId, edit, editId);
    return edit;
}

QLineEdit* ConnectionDlg::AddPasswordEdit(QGridLayout* grid)
{
    auto* edit = new QLineEdit;
    // Only the printable ASCII set passes the validator; the next line caps the length at four.
    edit->setValidator(new CharFilterValidator(PrintableAscii(), false, edit));
    edit->setMaxLength(kPasswordLength);
    SetWidthInChars(edit, kShortField);
    AddRow(grid, IDC_PASSWORD_LABEL, edit, IDC_PASSWORD);
    return edit;
}

CIpAddressCtrl* ConnectionDlg::AddAddressRow(QGridLayout* grid)
{
    auto* address = new CIpAddressCtrl;
    auto* broadcast = new QCheckBox;
    // The broadcast box sits in the row's extra column, beside the address.
    SetDlgCtrlID(broadcast, IDC_BROADCAST);
    AddRow(grid, IDC_ADDRESS_LABEL, address, IDC_PANEL_ADDRESS, broadcast);
    return address;
}

void ConnectionDlg::AddButtons(std::initializer_list<int> ids, int defaultId)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (int id : ids) {
        auto* button = new QPushButton(this);
        SetDlgCtrlID(button, id);
        // Only the chosen button is default or auto-default, so Enter clicks it even when another
        // button has focus.
        button->setDefault(id == defaultId);
        button->setAutoDefault(id == defaultId);
        row->addWidget(button);
    }
    // Relies on the dialog's layout being the column made in the constructor.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void ConnectionDlg::SetTexts(uint32_t captionId, std::initializer_list<int> ids)
{
    setWindowTitle(LoadResQString(captionId));
    // Ids without a control in this dialog are skipped.
    for (int id : ids)
        if (QWidget* control = GetDlgItem(id))
            SetWindowTextFromId(control, static_cast<uint32_t>(id));
    // One label column for every group, so the fields line up.
    int labelWidth = 0;
    // findChildren searches every group, and widths are measured only now because sizeHint depends
    // on the texts just set; labels 80 and 120 pixels wide give every grid a 120-pixel column 0.
    for (QLabel* label : findChildren<QLabel*>())
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QGridLayout* grid : m_grids)
        grid->setColumnMinimumWidth(0, labelWidth);
}

void ConnectionDlg::EnableIdFields(bool enable)
{
    EnableDlgItems(this, {IDC_PANEL_ID_LABEL, IDC_PC_ID_LABEL, IDC_PANEL_ID, IDC_PC_ID}, enable);
}

void ConnectionDlg::ShowBroadcast(bool on, uint32_t& address)
{
    // Clearing the box restores the globals' stored panel address, not what the field showed
    // before the box was ticked.
    address = on ? 0xFFFFFFFFu : m_globals.g_PanelAddress;
    if (auto* control = GetDlgItemAs<CIpAddressCtrl>(this, IDC_PANEL_ADDRESS))
        control->SetAddress(address);
}

void ConnectionDlg::DDV_Port(DataExchange* pDX, int port, int min, uint32_t messageId)
{
    // Checked only when saving, with both ends allowed: for the panel port, with min 10, 9 and
    // 65536 fail while 10 and 65535 pass.
    if (pDX->m_bSaveAndValidate && (port < min || port > 0xFFFF)) {
        AppMessageBox(pDX->Dialog(), messageId);
        pDX->Fail();
    }
}

// --- options -------------------------------------------------------------

CModemDlg::CModemDlg(ConnectionGlobals& globals, QWidget* parent)
    : ConnectionDlg(globals, parent), m_values(globals), m_panelPort(globals.g_PanelPort)
{
    // Any true value becomes 1, the form the check box exchange uses.
    m_values.g_UseDefaultIds = globals.g_UseDefaultIds ? 1 : 0;

    QGridLayout* panel = AddGroup(IDC_CONNECT_TO);
    AddAddressRow(panel);
    AddEdit(panel, IDC_PORT_LABEL, IDC_PANEL_PORT, false);

    QGridLayout* callback = AddGroup(IDC_CALLBACK_GROUP);
    AddEdit(callback, IDC_CALLBACK_ADDRESS_LABEL, IDC_CALLBACK_SERVER, true);
    AddEdit(callback, IDC_CALLBACK_PORT_LABEL, IDC_CALLBACK_PORT, false);

    QGridLayout* client = AddGroup(IDC_CLIENT_GROUP);
    AddHexEdit(client, IDC_ACCOUNT_LABEL, IDC_ACCOUNT);
    AddPasswordEdit(client);
    auto* defaults = new QCheckBox;
    SetDlgCtrlID(defaults, IDC_DEFAULT_IDS);
    // The defaults box has a row of its own, spanning label, field and extra columns, between the
    // password and the ID rows.
    client->addWidget(defaults, client->rowCount(), 0, 1, 3);
    AddHexEdit(client, IDC_PANEL_ID_LABEL, IDC_PANEL_ID);
    AddHexEdit(client, IDC_PC_ID_LABEL, IDC_PC_ID);

    QGridLayout* own = AddGroup(0);
    AddEdit(own, IDC_LOCAL_PORT_LABEL, IDC_LOCAL_PORT, false);

    QGridLayout* update = AddGroup(IDC_UPDATE_GROUP);
    AddEdit(update, IDC_UPDATE_ADDRESS_LABEL, IDC_UPDATE_SERVER, true);
    AddEdit(update, IDC_UPDATE_PORT_LABEL, IDC_UPDATE_PORT, false);

    AddButtons({IDC_SAVE, IDOK, IDCANCEL}, IDOK);
    connect(GetDlgItemAs<QPushButton>(this, IDOK), &QPushButton::clicked, this, &CModemDlg::OnOK);
    connect(GetDlgItemAs<QPushButton>(this, IDC_SAVE), &QPushButton::clicked, this, &CModemDlg::OnSave);
    connect(GetDlgItemAs<QPushButton>(this, IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    connect(GetDlgItemAs<QCheckBox>(this, IDC_BROADCAST), &QCheckBox::clicked, this, &CModemDlg::OnBroadcast);
    connect(defaults, &QCheckBox::clicked, this, &CModemDlg::OnDefaultIds);

    OnInitDialog();
}

void CModemDlg::OnInitDialog()
{
    // m_bBroadcast starts at 0, so the broadcast box always opens clear whatever address is
    // stored.
    UpdateData(false);
    SetTexts(900, {IDC_SAVE, IDCANCEL, IDOK, IDC_CONNECT_TO, IDC_ADDRESS_LABEL, IDC_PORT_LABEL, IDC_BROADCAST,
                      IDC_CALLBACK_GROUP, IDC_CALLBACK_ADDRESS_LABEL, IDC_CALLBACK_PORT_LABEL, IDC_CLIENT_GROUP,
                      IDC_ACCOUNT_LABEL, IDC_PASSWORD_LABEL, IDC_PANEL_ID_LABEL, IDC_PC_ID_LABEL,
                      IDC_DEFAULT_IDS, IDC_LOCAL_PORT_LABEL, IDC_UPDATE_GROUP, IDC_UPDATE_ADDRESS_LABEL,
                      IDC_UPDATE_PORT_LABEL});
    // The ID fields start enabled or not by the copied setting; OnDefaultIds keeps them in step
    // with the box.
    EnableIdFields(!m_values.g_UseDefaultIds);
}

void CModemDlg::DoDataExchange(DataExchange* pDX)
{
    // Every field goes to or from the copy m_values; the globals themselves are touched only by
    // OnOK and OnSave.
    ConnectionGlobals& v = m_values;
    DDX_IPAddress(pDX, IDC_PANEL_ADDRESS, v.g_PanelAddress);
    DDX_Check(pDX, IDC_BROADCAST, m_bBroadcast);
    DDX_Text(pDX, IDC_PANEL_PORT, m_panelPort);
    // The panel port alone has a floor of 10 and its own message; the other ports accept 0 to
    // 65535.
    DDV_Port(pDX, m_panelPort, 10, IDS_PORT_OUT_OF_RANGE);
    DDX_TextCStringA(pDX, IDC_CALLBACK_SERVER, v.g_CallbackServer);
    DDX_Text(pDX, IDC_CALLBACK_PORT, v.g_CallbackPort);
    DDV_Port(pDX, v.g_CallbackPort, 0, IDS_PORT_RANGE_ANY);
    DDX_Hex16(pDX, IDC_ACCOUNT, v.g_Account);
    DDX_TextCStringA(pDX, IDC_PASSWORD, v.g_Password);
    DDX_Check(pDX, IDC_DEFAULT_IDS, v.g_UseDefaultIds);
    DDX_Hex16(pDX, IDC_PANEL_ID, v.g_PanelId);
    DDX_Hex16(pDX, IDC_PC_ID, v.g_PcId);
    DDX_TextCStringA(pDX, IDC_UPDATE_SERVER, v.g_UpdateServer);
    DDV_ServerText(pDX, v.g_UpdateServer);
    DDX_Text(pDX, IDC_UPDATE_PORT, v.g_UpdatePort);
    DDV_Port(pDX, v.g_UpdatePort, 0, IDS_PORT_RANGE_ANY);
    DDX_Text(pDX, IDC_LOCAL_PORT, v.g_LocalPort);
    DDV_Port(pDX, v.g_LocalPort, 0, IDS_PORT_RANGE_ANY);
    // The checked int goes back to the 16-bit field only when saving.
    if (pDX->m_bSaveAndValidate)
        v.g_PanelPort = static_cast<uint16_t>(m_panelPort);
}

bool CModemDlg::Collect()
{
    if (!UpdateData(true))
        return false;
    // With default IDs, whatever the ID fields held is replaced by kDefaultId for both, and the
    // flag is made exactly 1.
    if (m_values.g_UseDefaultIds) {
        m_values.g_UseDefaultIds = 1;
        m_values.g_PanelId = m_values.g_PcId = kDefaultId;
    }
    return true;
}

void CModemDlg::OnOK()
{
    if (!Collect())
        return;
    // OK copies only the ID settings into the globals; the other values reach the caller through
    // Values() or ApplyTo.
    m_globals.g_UseDefaultIds = m_values.g_UseDefaultIds;
    m_globals.g_PanelId = m_values.g_PanelId;
    m_globals.g_PcId = m_values.g_PcId;
    accept();
}

void CModemDlg::OnSave()
{
    if (!Collect())
        return;
    // The folder is made first and its failure gives IDS_FILE_SAVE_FAILED; a non-zero result of
    // SaveConnectionConfig is likewise shown as a message id. The dialog stays open either way.
    const uint32_t error = MakeConfigFolder(g_ConfigPath) ? SaveConnectionConfig(g_ConfigPath, m_values)
                                                          : IDS_FILE_SAVE_FAILED;
    if (error) {
        AppMessageBox(this, error);
        return;
    }
    // The update dialog's Defaults stand for the file's values.
    m_globals.g_DefaultUpdateServer = m_values.g_UpdateServer;
    m_globals.g_DefaultUpdatePort = m_values.g_UpdatePort;
}

void CModemDlg::OnBroadcast()
{
    // The box is read directly, as no exchange has run, and the address field switches at once.
    m_bBroadcast = GetDlgItemAs<QCheckBox>(this, IDC_BROADCAST)->isChecked() ? 1 : 0;
    ShowBroadcast(m_bBroadcast, m_values.g_PanelAddress);
}

void CModemDlg::OnDefaultIds()
{
    m_values.g_UseDefaultIds = GetDlgItemAs<QCheckBox>(this, IDC_DEFAULT_IDS)->isChecked() ? 1 : 0;
    EnableIdFields(!m_values.g_UseDefaultIds);
}

void CModemDlg::ApplyTo(ConnectionGlobals& globals) const
{
    ApplyConnectionOptions(globals, m_values);
}

// --- connect -------------------------------------------------------------

CallMeDlg::CallMeDlg(ConnectionGlobals& globals, QWidget* parent)
    : ConnectionDlg(globals, parent)
    , m_panelAddress(globals.g_PanelAddress)
    , m_panelPort(globals.g_PanelPort)
    , m_password(globals.g_Password)
    , m_panelId(globals.g_PanelId)
    , m_pcId(globals.g_PcId)
{
    QGridLayout* panel = AddGroup(IDC_CONNECT_TO);
    AddAddressRow(panel);
    AddEdit(panel, IDC_PORT_LABEL, IDC_PANEL_PORT, false);
    QGridLayout* login = AddGroup(0);
    AddPasswordEdit(login);
    AddHexEdit(login, IDC_PANEL_ID_LABEL, IDC_PANEL_ID);
    AddHexEdit(login, IDC_PC_ID_LABEL, IDC_PC_ID);
    AddButtons({IDC_CONNECT, IDCANCEL}, IDC_CONNECT);
    connect(GetDlgItemAs<QPushButton>(this, IDC_CONNECT), &QPushButton::clicked, this, &CallMeDlg::OnConnect);
    connect(GetDlgItemAs<QPushButton>(this, IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    connect(GetDlgItemAs<QCheckBox>(this, IDC_BROADCAST), &QCheckBox::clicked, this, &CallMeDlg::OnBroadcast);
    OnInitDialog();
}

void CallMeDlg::OnInitDialog()
{
    UpdateData(false);
    SetTexts(902, {IDC_CONNECT, IDCANCEL, IDC_CONNECT_TO, IDC_ADDRESS_LABEL, IDC_PORT_LABEL, IDC_BROADCAST,
                      IDC_PASSWORD_LABEL, IDC_PANEL_ID_LABEL, IDC_PC_ID_LABEL});
    // This dialog has no defaults box: the globals' setting alone decides whether the IDs can be
    // edited.
    EnableIdFields(!m_globals.g_UseDefaultIds);
}

void CallMeDlg::DoDataExchange(DataExchange* pDX)
{
    DDX_IPAddress(pDX, IDC_PANEL_ADDRESS, m_panelAddress);
    DDX_Check(pDX, IDC_BROADCAST, m_bBroadcast);
    // The port is exchanged straight into the 16-bit member, with no DDV_Port check here.
    DDX_TextWord(pDX, IDC_PANEL_PORT, m_panelPort);
    DDX_TextCStringA(pDX, IDC_PASSWORD, m_password);
    // With default IDs the ID fields are neither read nor written, so while disabled they stay
    // empty and the members keep the globals' IDs.
    if (!m_globals.g_UseDefaultIds) {
        DDX_Hex16(pDX, IDC_PANEL_ID, m_panelId);
        DDX_Hex16(pDX, IDC_PC_ID, m_pcId);
    }
}

void CallMeDlg::OnBroadcast()
{
    m_bBroadcast = GetDlgItemAs<QCheckBox>(this, IDC_BROADCAST)->isChecked() ? 1 : 0;
    ShowBroadcast(m_bBroadcast, m_panelAddress);
}

void CallMeDlg::OnConnect()
{
    if (!UpdateData(true))
        return;
    // The globals change only after a successful exchange; Cancel leaves them as they were.
    m_globals.g_PanelAddress = m_panelAddress;
    m_globals.g_PanelPort = m_panelPort;
    m_globals.g_Password = m_password;
    if (!m_globals.g_UseDefaultIds) {
        m_globals.g_PanelId = m_panelId;
        m_globals.g_PcId = m_pcId;
    }
    accept();
}

// --- callback ------------------------------------------------------------

CallbackDlg::CallbackDlg(ConnectionGlobals& globals, QWidget* parent)
    : ConnectionDlg(globals, parent)
    , m_callbackServer(globals.g_CallbackServer)
    , m_callbackPort(globals.g_CallbackPort)
    , m_account(globals.g_Account)
    , m_password(globals.g_Password)
    , m_panelId(globals.g_PanelId)
    , m_pcId(globals.g_PcId)
{
    QGridLayout* server = AddGroup(IDC_CALLBACK_GROUP);
    AddEdit(server, IDC_CALLBACK_ADDRESS_LABEL, IDC_CALLBACK_SERVER, true);
    AddEdit(server, IDC_CALLBACK_PORT_LABEL, IDC_CALLBACK_PORT, false);
    QGridLayout* client = AddGroup(IDC_CLIENT_GROUP);
    AddHexEdit(client, IDC_ACCOUNT_LABEL, IDC_ACCOUNT);
    AddPasswordEdit(client);
    AddHexEdit(client, IDC_PANEL_ID_LABEL, IDC_PANEL_ID);
    AddHexEdit(client, IDC_PC_ID_LABEL, IDC_PC_ID);
    AddButtons({IDC_CONNECT, IDCANCEL}, IDC_CONNECT);
    connect(GetDlgItemAs<QPushButton>(this, IDC_CONNECT), &QPushButton::clicked, this, &CallbackDlg::OnConnect);
    connect(GetDlgItemAs<QPushButton>(this, IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

void CallbackDlg::OnInitDialog()
{
    UpdateData(false);
    SetTexts(901, {IDC_CONNECT, IDCANCEL, IDC_CALLBACK_GROUP, IDC_CALLBACK_ADDRESS_LABEL,
                      IDC_CALLBACK_PORT_LABEL, IDC_CLIENT_GROUP, IDC_ACCOUNT_LABEL, IDC_PASSWORD_LABEL,
                      IDC_PANEL_ID_LABEL, IDC_PC_ID_LABEL});
    // As in CallMeDlg, the globals' setting decides whether the IDs are editable.
    EnableIdFields(!m_globals.g_UseDefaultIds);
}

void CallbackDlg::DoDataExchange(DataExchange* pDX)
{
    DDX_TextCStringA(pDX, IDC_CALLBACK_SERVER, m_callbackServer);
    DDX_Text(pDX, IDC_CALLBACK_PORT, m_callbackPort);
    // Any port from 0 to 65535; the member is int, so 65536 fails rather than wraps.
    DDV_Port(pDX, m_callbackPort, 0, IDS_PORT_RANGE_ANY);
    DDX_Hex16(pDX, IDC_ACCOUNT, m_account);
    DDX_TextCStringA(pDX, IDC_PASSWORD, m_password);
    if (!m_globals.g_UseDefaultIds) {
        DDX_Hex16(pDX, IDC_PANEL_ID, m_panelId);
        DDX_Hex16(pDX, IDC_PC_ID, m_pcId);
    }
}

void CallbackDlg::OnConnect()
{
    if (!UpdateData(true))
        return;
    // Written back only after a successful exchange; the panel address and port are left as they
    // were.
    m_globals.g_CallbackServer = m_callbackServer;
    m_globals.g_CallbackPort = m_callbackPort;
    m_globals.g_Account = m_account;
    m_globals.g_Password = m_password;
    if (!m_globals.g_UseDefaultIds) {
        m_globals.g_PanelId = m_panelId;
        m_globals.g_PcId = m_pcId;
    }
    accept();
}

} // namespace corvane
