/*
 * A property page for the Kestrin module. OnInitDialog builds its controls, and DoDataExchange
 * with Exchange moves values between those controls and the byte record m_settings.
 * m_savedSettings holds the record as last loaded or read, and StartWriteSettings compares against
 * it to spot an unchanged write. The link threads post WindowMessageEvents; customEvent and
 * OnWindowMessage turn them into status text, device details, state boxes and refreshed enables.
 * The capability getters read atomics in the ProgramContext given by SetContext and fall back to
 * fixed answers when there is none. Document hooks installed by AttachToDocument reach the record
 * through Serialize.
 */
#include "pages/CPageKestrin.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/AppMessageBox.h"
#include "widgets/BalloonTip.h"
#include "widgets/CIpAddressCtrl.h"
#include "app/CMainFrame.h"
#include "app/CUploadApp.h"
#include "document/ConfigPath.h"
#include "widgets/DialogHelpers.h"
#include "widgets/ExchangeRoutines.h"
#include "widgets/InputEdits.h"
#include "document/Archive.h"
#include "document/ExchangeFormats.h"
#include "document/CUploadDoc.h"
#include "document/KestrinDefFile.h"
#include "link/module/DottedIPv4.h"
#include "link/module/KestrinText.h"
#include "link/module/LinkDown.h"
#include "link/session/ProgramContext.h"
#include "pages/CUpdateDlg.h"
#include "pages/PageWidgets.h"
#include "platform/Messages.h"

namespace corvane {

using namespace pagewidgets;
using K = KestrinSettings;

namespace {

// Resource string ids for the unit combo, protocol names and refusal messages.
constexpr uint32_t IDS_SEC = 104;
constexpr uint32_t IDS_MIN = 105;
constexpr uint32_t IDS_PROTOCOL_FIRST = 2792; // "Não Reporta", "KestrinCom", "DC-09"
constexpr uint32_t IDS_WORD_TOO_BIG = 7501;
constexpr uint32_t IDS_PGM_TIME_TOO_BIG = 7502;
constexpr uint32_t IDS_SERVER_ADDRESS_TOO_LONG = 7504;
// The control ids of one PGM row are 8 apart. PGM 3's time edit is IDC_PGM_TIME + 16.
constexpr int kPgmRowStep = 8;
// The longest server address the edit accepts or saving allows: one less than the record field's
// size.
constexpr int kServerAddressChars = static_cast<int>(K::kServerAddressSize) - 1;

// Check boxes that only show a state: never the user's to click.
constexpr int kStateBoxes[] = {2648, 2656, 2664, 2672, 2680, 2683, 2686, 2706};

bool IsStateBox(int id)
{
    // A linear search over the eight ids. The first four are the PGM state boxes IDC_PGM_STATE + 8
    // * i that SetKestrinIoStates addresses.
    for (int s : kStateBoxes)
        if (s == id)
            return true;
    return false;
}

QString Str(uint32_t id) { return LoadResQString(id); }

// A field the page's own rules refuse: the reason at the control, the exchange stops.
[[noreturn]] void Refuse(DataExchange* pDX, int id, uint32_t stringId)
{
    // The balloon is shown at the control, then Fail ends the exchange. Because the function is
    // [[noreturn]], none of the caller's later steps run.
    QWidget* control = pDX->PrepareEditCtrl(id);
    CreateBalloonTip(Str(stringId), control);
    pDX->Fail();
}

// A 16-bit number of the record in a decimal edit; saving multiplies it by
// `scale` and refuses a result above 65535 at the edit.
void ExchangeWord(DataExchange* pDX, int id, uint16_t& value, uint32_t scale = 1, uint32_t tooBig = IDS_WORD_TOO_BIG)
{
    // When saving, the text is parsed first so the product with scale can be checked before
    // DDX_TextWord stores anything. At scale 60, 1092 gives 65520 and passes, while 1093 gives
    // 65580 and is refused.
    if (pDX->m_bSaveAndValidate) {
        const WordParse typed = ParseWord(GetWindowText(GetDlgItem(pDX->Dialog(), id)).toStdString());
        if (typed.error == WordParseError::TooLarge ||
            (typed.error == WordParseError::None && static_cast<uint64_t>(typed.value) * scale > 0xFFFF))
            Refuse(pDX, id, tooBig);
        uint16_t shown = 0;
        DDX_TextWord(pDX, id, shown);
        value = static_cast<uint16_t>(shown * scale);
        return;
    }
    // When loading, the value is shown unscaled.
    DDX_TextWord(pDX, id, value);
}

void ExchangeRecordWord(DataExchange* pDX, int id, K& k, size_t offset)
{
    // The field is copied out, exchanged and copied back. When loading, the record receives the
    // same value again.
    uint16_t v = k.Word(offset);
    ExchangeWord(pDX, id, v);
    k.SetWord(offset, v);
}

QString Dotted(uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

QLineEdit* ReadOnly(int id)
{
    auto* edit = Ctl(new CStatusEdit, id);
    // The width is wide enough for 17 zeros in the edit's font.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(17, QLatin1Char('0'))));
    return edit;
}

QLineEdit* TextEdit(int id, int chars) { return SizedEdit(new QLineEdit, id, chars, QLatin1Char('m')); }

QCheckBox* StateBox(int id)
{
    QCheckBox* box = Check(id);
    box->setEnabled(false);
    return box;
}

// Label of its own string id unless another is given.
QLabel* Text(int id, uint32_t stringId = 0)
{
    QLabel* label = Label(id);
    // With no string id given, the control id doubles as its text's resource id.
    label->setText(Str(stringId ? stringId : static_cast<uint32_t>(id)));
    return label;
}

QCheckBox* TextCheck(int id, uint32_t stringId = 0)
{
    QCheckBox* box = Check(id);
    box->setText(Str(stringId ? stringId : static_cast<uint32_t>(id)));
    return box;
}

QGroupBox* TextGroup(int id, uint32_t stringId = 0)
{
    QGroupBox* group = Group(id);
    group->setTitle(Str(stringId ? stringId : static_cast<uint32_t>(id)));
    return group;
}

} // namespace

CPageKestrin::CPageKestrin(QWidget* parent)
    : CPropertyPage(IDD, parent)
{
    // The record is filled before any control exists, so Serialize and link commands have data
    // from the start.
    LoadKestrinDefaults();
}

CPageKestrin::~CPageKestrin()
{
    // Only a page that was given a context attached its target and may have a keep-alive running.
    if (m_pCtx) {
        m_pCtx->modulePage.Detach();
        StopKeepAlive();
    }
}

void CPageKestrin::SetContext(ProgramContext& ctx)
{
    m_pCtx = &ctx;
    // The page's message target is registered with the context, which is how link results reach
    // customEvent.
    ctx.modulePage.Attach(&m_target);
}

// ---- Capabilities ----

int CPageKestrin::PgmCount() const { return m_pCtx ? m_pCtx->kestrin.g_KestrinPgmCount.load() : 4; }
// With no context the page assumes 4 PGMs, inputs and tamper present, and no GPRS.
bool CPageKestrin::HasInputs() const { return m_pCtx ? m_pCtx->kestrin.g_KestrinHasInputs.load() != 0 : true; }
bool CPageKestrin::HasTamper() const { return m_pCtx ? m_pCtx->kestrin.g_KestrinHasTamper.load() != 0 : true; }
bool CPageKestrin::HasGprs() const { return m_pCtx ? m_pCtx->kestrin.g_KestrinHasGprs.load() != 0 : false; }

// ---- Controls ----

void CPageKestrin::OnInitDialog()
{
    // There are three columns: the device and network on the left, servers and events in the
    // middle, and PGMs, inputs, GPRS and the template buttons on the right.
    DisableThemeTexture(this);
    auto* columns = new QHBoxLayout(this);

    // Device information and the module's own network.
    auto* left = new QVBoxLayout;
    QGroupBox* device = TextGroup(2600);
    auto* deviceGrid = new QGridLayout(device);
    // Eight read-only lines with contiguous ids from IDC_MODEL. OnKestrinDisconnected clears
    // IDC_MODEL to IDC_LINK.
    for (int i = 0; i < 8; ++i) {
        deviceGrid->addWidget(Text(2731 + i), i, 0);
        deviceGrid->addWidget(ReadOnly(IDC_MODEL + i), i, 1);
    }
    left->addWidget(device);

    QGroupBox* settings = TextGroup(2609);
    auto* settingsGrid = new QGridLayout(settings);
    settingsGrid->addWidget(Text(2741), 0, 0);
    settingsGrid->addWidget(SizedEdit(new CHexEdit, IDC_ACCOUNT, 5, QLatin1Char('W')), 0, 1);
    settingsGrid->addWidget(TextCheck(IDC_PASSWORD_CHECK), 1, 0);
    settingsGrid->addWidget(SizedEdit(new QLineEdit, IDC_PASSWORD, 5, QLatin1Char('W')), 1, 1);
    settingsGrid->addWidget(TextCheck(IDC_PORT_CHECK), 2, 0);
    settingsGrid->addWidget(DigitEdit(IDC_LOCAL_PORT, 6), 2, 1);
    settingsGrid->addWidget(TextCheck(IDC_ENCRYPT), 3, 0, 1, 2);
    settingsGrid->addWidget(TextCheck(IDC_CHECK_UPDATES), 4, 0, 1, 2);
    left->addWidget(settings);

    QGroupBox* network = TextGroup(2742);
    auto* networkGrid = new QGridLayout(network);
    networkGrid->addWidget(TextCheck(IDC_DHCP), 0, 0, 1, 2);
    // Five address controls at IDC_IP_ADDRESS + i. Exchange pairs each with a 4-byte field at
    // kIpAddress + 4 * i.
    for (int i = 0; i < 5; ++i) {
        networkGrid->addWidget(Text(2765 + i), i + 1, 0);
        networkGrid->addWidget(Ctl(new CIpAddressCtrl, IDC_IP_ADDRESS + i), i + 1, 1);
    }
    left->addWidget(network);
    left->addStretch(1);
    columns->addLayout(left);

    // The two report servers and the module's local events.
    auto* middle = new QVBoxLayout;
    for (int s = 0; s < 2; ++s) {
        QGroupBox* server = TextGroup(2744 + s);
        auto* grid = new QGridLayout(server);
        // Server 2's labels repeat server 1's texts.
        const int label = s == 0 ? 2746 : 2776;
        const int address = s == 0 ? IDC_SERVER1_ADDRESS : IDC_SERVER2_ADDRESS;
        const int port = s == 0 ? IDC_SERVER1_PORT : IDC_SERVER2_PORT;
        const int keepAlive = s == 0 ? IDC_SERVER1_KEEPALIVE : IDC_SERVER2_KEEPALIVE;
        const int protocol = s == 0 ? IDC_SERVER1_PROTOCOL : IDC_SERVER2_PROTOCOL;
        const int checks = s == 0 ? IDC_SERVER1_ENCRYPT : IDC_SERVER2_ENCRYPT;
        int row = 0;
        if (s == 1)
            grid->addWidget(TextCheck(IDC_SECONDARY_SERVER), row++, 0, 1, 3);
        auto* addressEdit = TextEdit(address, 20);
        addressEdit->setMaxLength(kServerAddressChars);
        grid->addWidget(Text(label, 2746), row, 0);
        grid->addWidget(addressEdit, row++, 1, 1, 2);
        grid->addWidget(Text(label + 1, 2747), row, 0);
        grid->addWidget(DigitEdit(port, 6), row++, 1);
        grid->addWidget(Text(label + 2, 2748), row, 0);
        grid->addWidget(DigitEdit(keepAlive, 4), row, 1);
        grid->addWidget(Text(label + 6, 2752), row++, 2);
        grid->addWidget(Text(label + 3, 2749), row, 0);
        QComboBox* combo = Combo(protocol);
        // The combo is kept so its items can be filled after the layout is built.
        m_comboProtocol[static_cast<size_t>(s)] = combo;
        grid->addWidget(combo, row++, 1, 1, 2);
        grid->addWidget(TextCheck(checks, 2750), row, 0);
        grid->addWidget(TextCheck(checks + 1, 2751), row++, 1, 1, 2);
        middle->addWidget(server);
    }
    QGroupBox* events = TextGroup(2753);
    auto* eventsGrid = new QGridLayout(events);
    // Edits 2626-2631 under labels 2754-2759 (2630 and 2631 swap their labels' order).
    const std::array<std::pair<int, int>, 8> eventRows = {{{2754, 2626},
                                                           {2755, 2627},
                                                           {2756, 2628},
                                                           {2757, 2629},
                                                           {2758, 2630},
                                                           {2759, 2631},
                                                           {2760, IDC_EVENT_PARTITION},
                                                           {2761, IDC_EVENT_USER}}};
    for (size_t i = 0; i < eventRows.size(); ++i) {
        eventsGrid->addWidget(Text(eventRows[i].first), static_cast<int>(i), 0);
        eventsGrid->addWidget(DigitEdit(eventRows[i].second, 4), static_cast<int>(i), 1);
    }
    middle->addWidget(events);
    middle->addStretch(1);
    columns->addLayout(middle);

    // PGMs, inputs, GPRS and the template buttons.
    auto* right = new QVBoxLayout;
    QGroupBox* pgms = TextGroup(2635);
    auto* pgmGrid = new QGridLayout(pgms);
    for (int c = 0; c < 6; ++c)
        pgmGrid->addWidget(Text(2636 + c), 0, c);
    // The PGM button's lambda captures i, so each button starts its own PGM.
    for (int i = 0; i < 4; ++i) {
        const int base = kPgmRowStep * i;
        pgmGrid->addWidget(Check(IDC_PGM_LATCH + base), i + 1, 0);
        pgmGrid->addWidget(DigitEdit(IDC_PGM_TIME + base, 5), i + 1, 1);
        QComboBox* unit = Combo(IDC_PGM_UNIT + base);
        m_comboPgmUnit[static_cast<size_t>(i)] = unit;
        pgmGrid->addWidget(unit, i + 1, 2);
        pgmGrid->addWidget(Combo(IDC_PGM_PURPOSE + base), i + 1, 3);
        pgmGrid->addWidget(DigitEdit(IDC_PGM_EVENT + base, 4), i + 1, 4);
        pgmGrid->addWidget(StateBox(IDC_PGM_STATE + base), i + 1, 5);
        auto* button = Ctl(new QPushButton(Str(static_cast<uint32_t>(IDC_PGM_BUTTON + base))), IDC_PGM_BUTTON + base);
        connect(button, &QPushButton::clicked, this, [this, i] { StartPgm(i); });
        pgmGrid->addWidget(button, i + 1, 6);
    }
    right->addWidget(pgms);

    QGroupBox* inputs = TextGroup(2675);
    auto* inputGrid = new QGridLayout(inputs);
    inputGrid->addWidget(Text(2677), 0, 1);
    inputGrid->addWidget(Text(2678), 0, 2);
    const std::array<std::array<int, 3>, 3> inputRows = {
        {{2676, IDC_INPUT1_EVENT, IDC_INPUT1_STATE}, {2681, IDC_INPUT2_EVENT, IDC_INPUT2_STATE}, {2684, IDC_TAMPER_EVENT, IDC_TAMPER_STATE}}};
    for (size_t i = 0; i < inputRows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        inputGrid->addWidget(Text(inputRows[i][0]), row, 0);
        inputGrid->addWidget(DigitEdit(inputRows[i][1], 4), row, 1);
        inputGrid->addWidget(StateBox(inputRows[i][2]), row, 2);
    }
    inputGrid->setColumnStretch(3, 1);
    right->addWidget(inputs);

    // Shown, not exchanged.
    QGroupBox* gprs = TextGroup(2689);
    auto* gprsGrid = new QGridLayout(gprs);
    QGroupBox* sim1 = TextGroup(2690);
    auto* sim1Grid = new QGridLayout(sim1);
    QGroupBox* sim2 = TextGroup(2718, 2701);
    auto* sim2Grid = new QGridLayout(sim2);
    for (int r = 0; r < 3; ++r) {
        sim1Grid->addWidget(Text(2692 + r), r, 0);
        sim1Grid->addWidget(TextEdit(2695 + r, 10), r, 1);
        sim2Grid->addWidget(Text(2719 + r, static_cast<uint32_t>(r == 0 ? 2719 : 2692 + r)), r, 0);
        sim2Grid->addWidget(TextEdit(2722 + r, 10), r, 1);
    }
    gprsGrid->addWidget(sim1, 0, 0, 1, 3);
    gprsGrid->addWidget(sim2, 0, 3, 1, 3);
    gprsGrid->addWidget(Text(2698), 1, 0);
    gprsGrid->addLayout(Row({DigitEdit(2712, 4), DigitEdit(2713, 4), DigitEdit(2714, 4), DigitEdit(2715, 4),
                             DigitEdit(2716, 4)}),
                        1, 1, 1, 5);
    gprsGrid->addWidget(Text(2699), 2, 0);
    gprsGrid->addWidget(DigitEdit(2708, 4), 2, 1);
    gprsGrid->addWidget(Text(2700), 2, 2);
    QLineEdit* rssi = ReadOnly(IDC_RSSI);
    rssi->setMinimumWidth(0);
    gprsGrid->addWidget(SizedEdit(rssi, IDC_RSSI, 4), 2, 3);
    gprsGrid->addWidget(TextCheck(2702), 3, 0, 1, 3);
    gprsGrid->addWidget(TextCheck(2704), 3, 3, 1, 3);
    gprsGrid->addWidget(TextCheck(2705), 4, 0, 1, 3);
    QCheckBox* jamming = StateBox(IDC_JAMMING_STATE);
    jamming->setText(Str(IDC_JAMMING_STATE));
    gprsGrid->addWidget(jamming, 4, 3, 1, 3);
    gprsGrid->addWidget(Text(2703), 5, 0, 1, 2);
    gprsGrid->addWidget(Ctl(new QPushButton(Str(2707)), 2707), 5, 2);
    right->addWidget(gprs);
    // Nothing stores or sends these, so typing in them changes no document.
    for (QWidget* control : gprs->findChildren<QWidget*>())
        SetViewOnly(control);

    auto* load = Ctl(new QPushButton(Str(IDC_LOAD_DEFAULTS)), IDC_LOAD_DEFAULTS);
    auto* save = Ctl(new QPushButton(Str(IDC_SAVE_DEFAULTS)), IDC_SAVE_DEFAULTS);
    right->addLayout(Row({load, save}));
    right->addStretch(1);
    columns->addLayout(right);

    // Combos, limits, handlers.
    for (QComboBox* unit : m_comboPgmUnit) {
        unit->clear();
        unit->addItem(Str(IDS_SEC));
        unit->addItem(Str(IDS_MIN));
    }
    for (size_t s = 0; s < 2; ++s) {
        m_comboProtocol[s]->clear();
        for (uint32_t p = 0; p < 3; ++p)
            m_comboProtocol[s]->addItem(Str(IDS_PROTOCOL_FIRST + p));
        // The selection comes from the members that DoDataExchange derives from the record.
        m_comboProtocol[s]->setCurrentIndex(m_nServerProtocol[s]);
    }
    auto limit = [this](std::initializer_list<int> ids, int chars) {
        // Ids that are not line edits are skipped silently.
        for (int id : ids)
            if (auto* edit = GetDlgItemAs<QLineEdit>(this, id))
                edit->setMaxLength(chars);
    };
    limit({IDC_ACCOUNT, IDC_PASSWORD}, 4);
    limit({IDC_EVENT_PARTITION}, 2);
    limit({IDC_EVENT_USER, 2626, 2627, 2628, 2629, 2630, 2631}, 3);
    limit({2647, 2655, 2663, 2671, IDC_INPUT1_EVENT, IDC_INPUT2_EVENT, IDC_TAMPER_EVENT}, 3);
    limit({IDC_LOCAL_PORT, IDC_SERVER1_PORT, IDC_SERVER2_PORT, 2644, 2652, 2660, 2668}, 5);

    // This connects any button found by id to a member handler that takes no arguments.
    auto onClick = [this](int id, void (CPageKestrin::*handler)()) {
        if (auto* b = GetDlgItemAs<QAbstractButton>(this, id))
            connect(b, &QAbstractButton::clicked, this, handler);
    };
    onClick(IDC_PASSWORD_CHECK, &CPageKestrin::OnPasswordCheck);
    onClick(IDC_PORT_CHECK, &CPageKestrin::OnPortCheck);
    onClick(IDC_DHCP, &CPageKestrin::OnDhcpCheck);
    onClick(IDC_SECONDARY_SERVER, &CPageKestrin::OnSecondaryServerCheck);
    onClick(IDC_LOAD_DEFAULTS, &CPageKestrin::OnLoadDefaults);
    // Save goes through a lambda because SaveKestrinDefaults returns bool and does not fit
    // onClick's member pointer type.
    connect(save, &QPushButton::clicked, this, [this] { SaveKestrinDefaults(); });

    // Password and local port stay locked until their check boxes are ticked.
    EnableDlgItem(this, IDC_PASSWORD, false);
    EnableDlgItem(this, IDC_LOCAL_PORT, false);
    // They only unlock their edits.
    SetViewOnly(GetDlgItem(IDC_PASSWORD_CHECK));
    SetViewOnly(GetDlgItem(IDC_PORT_CHECK));
    // The controls are filled from m_settings, which also runs the enable rules at the end of the
    // load path.
    UpdateData(false);
}

bool CPageKestrin::OnSetActive()
{
    // The flag is cleared only when the page's own validation lets it go.
    g_KestrinPageActive = true;
    return CPropertyPage::OnSetActive();
}

bool CPageKestrin::OnKillActive()
{
    if (!CPropertyPage::OnKillActive())
        return false; // a refused field keeps the page on screen
    g_KestrinPageActive = false;
    return true;
}

void CPageKestrin::EnableRange(int first, int last, bool enable)
{
    // State boxes are skipped, so enabling a range leaves them disabled.
    for (int id = first; id <= last; ++id)
        if (!IsStateBox(id))
            EnableDlgItem(this, id, enable);
}

void CPageKestrin::OnPasswordCheck()
{
    auto* box = GetDlgItemAs<QCheckBox>(this, IDC_PASSWORD_CHECK);
    EnableDlgItem(this, IDC_PASSWORD, box && box->isChecked());
}

void CPageKestrin::OnPortCheck()
{
    auto* box = GetDlgItemAs<QCheckBox>(this, IDC_PORT_CHECK);
    EnableDlgItem(this, IDC_LOCAL_PORT, box && box->isChecked());
}

void CPageKestrin::OnDhcpCheck()
{
    auto* box = GetDlgItemAs<QCheckBox>(this, IDC_DHCP);
    // A ticked DHCP box turns off the manual address range 2765-2774.
    EnableRange(2765, 2774, !(box && box->isChecked()));
}

void CPageKestrin::OnSecondaryServerCheck()
{
    auto* box = GetDlgItemAs<QCheckBox>(this, IDC_SECONDARY_SERVER);
    // The second server's controls, 2776-2786, follow its in-use box.
    EnableRange(2776, 2786, box && box->isChecked());
}

void CPageKestrin::EnableModelControls()
{
    EnsureInitialized();
    // No PGMs turns off the whole PGM range. Otherwise rows 1-2 (2635-2657) are on, and rows 3-4
    // (2658-2673) need more than two PGMs, so a 2-PGM module shows rows 3-4 disabled.
    const int pgms = PgmCount();
    if (pgms == 0) {
        EnableRange(2635, 2673, false);
    } else {
        EnableRange(2635, 2657, true);
        EnableRange(2658, 2673, pgms > 2);
    }
    // The inputs group stays on if either inputs or tamper exist, and each part follows its own
    // capability.
    if (HasInputs() || HasTamper()) {
        EnableDlgItem(this, 2675, true);
        EnableRange(2676, 2683, HasInputs());
        EnableRange(2684, 2686, HasTamper());
    } else {
        EnableRange(2675, 2686, false);
    }
    UpdateCommandButtons();
    if (HasGprs()) {
        // With GPRS the RSSI is reset to 0 until a status report gives a figure.
        SetWindowText(GetDlgItem(IDC_RSSI), QStringLiteral("0"));
        EnableRange(2689, 2717, true);
        // The second SIM's range is enabled only while bit 0 of kGprsWord1 is clear.
        EnableRange(2718, 2724, (m_settings.Word(K::kGprsWord1) & 1) == 0);
    } else {
        EnableRange(2689, 2724, false);
    }
}

// ---- Data exchange ----

void CPageKestrin::DoDataExchange(DataExchange* pDX)
{
    // When loading, the check and combo members are first derived from the record's bits, then
    // Exchange shows them along with the plain fields.
    if (!pDX->m_bSaveAndValidate) {
        const K& k = m_settings;
        const uint16_t net = k.Word(K::kNetworkFlags);
        // Encryption counts as on if any of network bits 2-4 is set. DHCP is on when bit 1 is
        // clear.
        m_bEncrypt = (net >> 2) & 0x07 ? 1 : 0;
        m_bDhcp = (net & 0x0002) ? 0 : 1;
        m_bCheckUpdates = (k.Byte(K::kOptions) >> 1) & 1;
        for (size_t i = 0; i < 4; ++i)
            m_bPgmLatch[i] = (k.Byte(K::kOptions) >> (4 + i)) & 1;
        for (int s = 0; s < 2; ++s) {
            const size_t base = K::ServerOffset(s);
            const uint16_t flags = k.Word(base + K::kServerFlags);
            const size_t i = static_cast<size_t>(s);
            // Server encryption counts as on only when bits 5-7 read exactly 001. Bit 8 is the
            // static key, and bits 2-4 give the protocol's combo index.
            m_bServerEncrypt[i] = (flags & 0xE0) == 0x20;
            m_bServerStaticKey[i] = (flags >> 8) & 1;
            m_nServerProtocol[i] = (flags >> 2) & 0x07;
            // A dotted address is stored as four bytes and shown as text. Otherwise the field
            // holds the text itself.
            m_strServerAddress[i] = (flags & K::kServerDotted)
                                        ? Dotted(static_cast<uint32_t>(k.Byte(base + K::kServerAddress)) << 24 |
                                                 static_cast<uint32_t>(k.Byte(base + K::kServerAddress + 1)) << 16 |
                                                 static_cast<uint32_t>(k.Byte(base + K::kServerAddress + 2)) << 8 |
                                                 k.Byte(base + K::kServerAddress + 3))
                                              .toStdString()
                                        : k.Text(base + K::kServerAddress, K::kServerAddressSize);
        }
        m_bSecondaryServer = k.Word(K::kServer2 + K::kServerFlags) & K::kServerInUse;
        Exchange(pDX, m_settings);
        // The enable rules depend on the checks just exchanged, so they run after Exchange.
        OnDhcpCheck();
        OnSecondaryServerCheck();
        EnableModelControls();
        return;
    }
    // Every field into a copy: the record changes only when all of them passed.
    K k = m_settings;
    Exchange(pDX, k);
    const uint16_t net = k.Word(K::kNetworkFlags);
    // Bits 5-15 are kept and bits 0-4 rebuilt, with bit 0 always set. 0xFFFF with encryption and
    // DHCP on becomes 0xFFE0 | 0x04 | 0x01 = 0xFFE5.
    k.SetWord(K::kNetworkFlags, static_cast<uint16_t>((net & 0xFFE0) | (m_bEncrypt ? 0x04 : 0) |
                                                      (m_bDhcp ? 0 : 0x02) | 0x01));
    // The mask 0x0D keeps option bits 0, 2 and 3 as they were.
    uint8_t options = k.Byte(K::kOptions) & 0x0D;
    options |= static_cast<uint8_t>((m_bCheckUpdates ? 1 : 0) << 1);
    for (size_t i = 0; i < 4; ++i)
        options |= static_cast<uint8_t>((m_bPgmLatch[i] ? 1 : 0) << (4 + i));
    k.SetByte(K::kOptions, options);
    for (int s = 0; s < 2; ++s) {
        const size_t base = K::ServerOffset(s);
        const size_t i = static_cast<size_t>(s);
        uint16_t flags = k.Word(base + K::kServerFlags);
        // Server 1 is always marked in use. Server 2 follows its check box.
        const bool inUse = s == 0 || m_bSecondaryServer;
        std::array<uint8_t, 4> octets{};
        const bool dotted = IsDottedIPv4(m_strServerAddress[i], &octets);
        if (dotted) {
            for (size_t b = 0; b < K::kServerAddressSize; ++b)
                k.SetByte(base + K::kServerAddress + b, b < 4 ? octets[b] : 0xFF);
        } else {
            k.SetText(base + K::kServerAddress, K::kServerAddressSize, m_strServerAddress[i]);
        }
        // Bit 0 marks the server in use and bit 1 a dotted address.
        flags = static_cast<uint16_t>((flags & ~0x0003) | (inUse ? 0x0001 : 0) | (dotted ? 0x0002 : 0));
        // A protocol the combo cannot show is kept.
        const int protocol = m_nServerProtocol[i] >= 0 ? m_nServerProtocol[i] : (flags >> 2) & 0x07;
        // Protocol 2 with encryption, in use and not dotted gives low = 0x20 | 0x08 | 0x01 = 0x29.
        // Bits 6, 7 and 9 are not carried over.
        const uint16_t low = static_cast<uint16_t>((m_bServerEncrypt[i] ? 0x20 : 0) | (protocol & 0x07) << 2 | (flags & 0x03));
        const uint16_t high = static_cast<uint16_t>((flags & 0xFE00) | (m_bServerStaticKey[i] ? 0x0100 : 0));
        k.SetWord(base + K::kServerFlags, static_cast<uint16_t>(high | low));
    }
    m_settings = k;
}

void CPageKestrin::Exchange(DataExchange* pDX, K& k)
{
    // The four password characters go straight into the record's bytes through a span, with no
    // separate copy.
    DDX_TextFixedA(pDX, IDC_PASSWORD, std::span<char>(reinterpret_cast<char*>(k.bytes.data() + K::kPassword), 4));
    uint16_t account = k.Word(K::kAccount);
    DDX_Hex16(pDX, IDC_ACCOUNT, account);
    k.SetWord(K::kAccount, account);
    DDX_Check(pDX, IDC_ENCRYPT, m_bEncrypt);
    DDX_Check(pDX, IDC_CHECK_UPDATES, m_bCheckUpdates);
    DDX_Check(pDX, IDC_DHCP, m_bDhcp);
    ExchangeRecordWord(pDX, IDC_LOCAL_PORT, k, K::kLocalPort);
    for (int i = 0; i < 5; ++i) {
        const size_t offset = K::kIpAddress + 4 * static_cast<size_t>(i);
        uint32_t address = k.Dword(offset);
        DDX_IPAddress(pDX, IDC_IP_ADDRESS + i, address);
        k.SetDword(offset, address);
    }
    // Read before the servers, because ExchangeServer validates server 2's address only when this
    // box is ticked.
    DDX_Check(pDX, IDC_SECONDARY_SERVER, m_bSecondaryServer);
    ExchangeServer(pDX, k, 0);
    ExchangeServer(pDX, k, 1);
    ExchangeRecordWord(pDX, 2626, k, K::kCodeCallbackRequest);
    ExchangeRecordWord(pDX, 2627, k, K::kCodePcConnected);
    ExchangeRecordWord(pDX, 2628, k, K::kCodeConnectionRefused);
    ExchangeRecordWord(pDX, 2629, k, K::kCodeProgrammingChanged);
    ExchangeRecordWord(pDX, 2630, k, K::kCodeLineSwitched);
    ExchangeRecordWord(pDX, 2631, k, K::kCodePanic);
    ExchangeRecordWord(pDX, IDC_EVENT_PARTITION, k, K::kEventPartition);
    ExchangeRecordWord(pDX, IDC_EVENT_USER, k, K::kEventUser);
    // Input and tamper fields are exchanged only when the module has them, so their edits cannot
    // refuse a save otherwise.
    if (HasInputs()) {
        ExchangeRecordWord(pDX, IDC_INPUT1_EVENT, k, K::kInput1Code);
        ExchangeRecordWord(pDX, IDC_INPUT2_EVENT, k, K::kInput2Code);
    }
    if (HasTamper())
        ExchangeRecordWord(pDX, IDC_TAMPER_EVENT, k, K::kTamperCode);
    const int pgms = PgmCount();
    // At most four PGM rows, and only the module's count.
    for (int i = 0; i < pgms && i < 4; ++i) {
        const int row = kPgmRowStep * i;
        const size_t slot = static_cast<size_t>(i);
        DDX_Check(pDX, IDC_PGM_LATCH + row, m_bPgmLatch[slot]);
        const size_t timeOffset = K::kPgmTimes + 2 * slot;
        const uint16_t seconds = k.Word(timeOffset);
        // Whole minutes show as minutes (0 as "0 min"), anything else in seconds.
        int unit = seconds % 60 == 0 ? 1 : 0;
        DDX_CBIndex(pDX, IDC_PGM_UNIT + row, unit);
        // The record holds seconds. 300 s shows as 5 in minutes, and saving 5 with minutes
        // selected stores 300. 90 s shows as 90 in seconds.
        uint16_t time = unit == 1 && !pDX->m_bSaveAndValidate ? static_cast<uint16_t>(seconds / 60) : seconds;
        ExchangeWord(pDX, IDC_PGM_TIME + row, time, pDX->m_bSaveAndValidate && unit == 1 ? 60 : 1,
                     IDS_PGM_TIME_TOO_BIG);
        // When saving, the unit comes from the combo, and ExchangeWord has already applied the
        // ×60.
        if (pDX->m_bSaveAndValidate)
            k.SetWord(timeOffset, time);
        ExchangeRecordWord(pDX, IDC_PGM_EVENT + row, k, K::kPgmCodes + 2 * slot);
    }
}

void CPageKestrin::ExchangeServer(DataExchange* pDX, K& k, int server)
{
    const size_t base = K::ServerOffset(server);
    const size_t i = static_cast<size_t>(server);
    const int address = server == 0 ? IDC_SERVER1_ADDRESS : IDC_SERVER2_ADDRESS;
    // Only the member string is updated here. DoDataExchange writes it into the record afterwards.
    DDX_TextCStringA(pDX, address, m_strServerAddress[i]);
    // An unused server's address is not the user's to fix (its controls are off).
    if (pDX->m_bSaveAndValidate && (server == 0 || m_bSecondaryServer)) {
        if (m_strServerAddress[i].size() > static_cast<size_t>(kServerAddressChars))
            Refuse(pDX, address, IDS_SERVER_ADDRESS_TOO_LONG);
        if (IsMalformedDottedIPv4(m_strServerAddress[i]))
            Refuse(pDX, address, IDS_BAD_DOTTED_ADDRESS);
    }
    ExchangeRecordWord(pDX, server == 0 ? IDC_SERVER1_PORT : IDC_SERVER2_PORT, k, base + K::kServerPort);
    ExchangeRecordWord(pDX, server == 0 ? IDC_SERVER1_KEEPALIVE : IDC_SERVER2_KEEPALIVE, k,
                       base + K::kServerKeepAlive);
    DDX_Check(pDX, server == 0 ? IDC_SERVER1_ENCRYPT : IDC_SERVER2_ENCRYPT, m_bServerEncrypt[i]);
    DDX_Check(pDX, server == 0 ? IDC_SERVER1_STATIC_KEY : IDC_SERVER2_STATIC_KEY, m_bServerStaticKey[i]);
    DDX_CBIndex(pDX, server == 0 ? IDC_SERVER1_PROTOCOL : IDC_SERVER2_PROTOCOL, m_nServerProtocol[i]);
}

// ---- Templates and the settings file ----

std::filesystem::path CPageKestrin::DefaultsPath()
{
    // The defaults file sits in the folder of the configuration file.
    return g_ConfigPath.parent_path() / kKestrinDefFileName;
}

void CPageKestrin::LoadKestrinDefaults()
{
    // A missing file gives the built-in record.
    ReadKestrinDefFile(ConfigReadPath(kKestrinDefFileName), m_settings);
    // The comparison copy is the built-in record rather than the file's contents.
    m_savedSettings = KestrinDefaultSettings;
}

void CPageKestrin::OnLoadDefaults()
{
    // Reloading the file discards any edits not yet saved.
    LoadKestrinDefaults();
    UpdateData(false);
}

bool CPageKestrin::SaveKestrinDefaults()
{
    // A refused field stops the save before anything is written.
    if (!UpdateData(true))
        return false;
    const std::filesystem::path path = DefaultsPath();
    // The folder is created only when the path names one.
    if (!path.parent_path().empty())
        MakeConfigFolder(path);
    if (!WriteKestrinDefFile(path, m_settings)) {
        AppMessageBox(this, IDS_FILE_SAVE_FAILED, QMessageBox::Critical);
        return false;
    }
    return true;
}

bool CPageKestrin::Serialize(K& record, bool storing)
{
    if (storing) {
        // Never shown yet: the controls hold nothing of the record.
        if (IsInitialized() && !UpdateData(true))
            return false;
        // The record is replaced whole by the page's copy.
        record = m_settings;
        return true;
    }
    // When loading, the page's record is replaced, and the controls are refreshed only once they
    // exist.
    m_settings = record;
    if (IsInitialized())
        UpdateData(false);
    return true;
}

void CPageKestrin::AttachToDocument(CUploadDoc& document)
{
    // The QPointer lets the hooks outlive the page. Once the page is gone, storing returns the
    // document's record and loading just stores it.
    QPointer<CPageKestrin> page(this);
    CUploadDoc* doc = &document;
    document.m_hooks.storeKestrinSettings = [page, doc]() -> std::optional<K> {
        K record = doc->m_kestrinSettings;
        // A field the page refuses makes the store yield nothing.
        if (page && !page->Serialize(record, true))
            return std::nullopt;
        return record;
    };
    document.m_hooks.loadKestrinSettings = [page, doc](const K& record) {
        doc->m_kestrinSettings = record;
        K copy = record;
        if (page)
            page->Serialize(copy, false);
    };
}

// ---- Module commands ----

bool CPageKestrin::StartConnect(int mode)
{
    // One opening at a time: a second is refused, not queued.
    return m_pCtx && m_pCtx->kestrinThreads.StartPageOpening(mode);
}

void CPageKestrin::Disconnect()
{
    // A logout under way already ends the link (whoever started it).
    if (m_pCtx && m_pCtx->kestrinThreads.LoggingOut())
        return;
    // The flag tells OnKestrinDisconnected that this page's logout already ends the module
    // session.
    SetModuleStatus(IDS_DISCONNECTING);
    RefreshActivePageUi();
    m_logoutGiven = true;
    if (m_pCtx)
        m_pCtx->kestrinThreads.Disconnect();
}

bool CPageKestrin::RefusedWithoutLink()
{
    // Without a context this reports false, so callers also test m_pCtx.
    return m_pCtx && m_pCtx->kestrinThreads.RefusedModuleCommand();
}

void CPageKestrin::StartReadSettings()
{
    if (m_pCtx && !RefusedWithoutLink())
        m_pCtx->kestrinThreads.StartReadSettings();
}

void CPageKestrin::StartWriteSettings()
{
    if (RefusedWithoutLink())
        return;
    EnsureInitialized();
    if (!UpdateData(true))
        return; // the refused field shows why; nothing goes out
    // Only the first size bytes are compared, and that size depends on GPRS. The write sends the
    // whole record.
    const size_t size = K::SizeFor(HasGprs());
    // Identical settings need a Yes before they are sent again. Any other answer stops.
    if (std::equal(m_settings.bytes.begin(), m_settings.bytes.begin() + static_cast<long>(size),
                   m_savedSettings.bytes.begin()) &&
        AppMessageBox(this, IDS_UNCHANGED_SETTINGS, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
        return;
    // The link may have ended while the question was up.
    if (m_pCtx && !RefusedWithoutLink())
        m_pCtx->kestrinThreads.StartWriteSettings(std::vector<uint8_t>(m_settings.bytes.begin(), m_settings.bytes.end()));
}

void CPageKestrin::StartPgm(int index)
{
    if (m_pCtx && !RefusedWithoutLink())
        m_pCtx->kestrinThreads.StartPgm(index);
    // The buttons are refreshed at once, so a PGM that is running shows its button disabled.
    UpdateCommandButtons();
}

void CPageKestrin::UpdateCommandButtons()
{
    // The update dialog is refreshed even before the page's own controls exist.
    if (m_updateDialog)
        m_updateDialog->UpdateStart();
    if (!IsInitialized())
        return;
    const int pgms = PgmCount();
    for (int i = 0; i < 4; ++i) {
        // PGMs 1-2 need at least one PGM and 3-4 need more than two. With 2 PGMs only the first
        // two buttons can be enabled.
        const bool present = pgms > 0 && (i < 2 || pgms > 2);
        // Without a context every present button is enabled. Otherwise it waits for no work on
        // that PGM, no logout and no firmware update.
        const bool idle = !m_pCtx || (!m_pCtx->commandEnables.Working(PgmWork(i)) &&
                                      !m_pCtx->kestrinThreads.LoggingOut() &&
                                      !m_pCtx->kestrin.g_FirmwareUpdating.load());
        EnableDlgItem(this, IDC_PGM_BUTTON + kPgmRowStep * i, present && idle);
    }
}

void CPageKestrin::RunFirmwareUpdate()
{
    // Opened again while an update runs, it shows that update.
    if (!m_pCtx || m_pCtx->kestrinThreads.RefusedWithoutLink())
        return;
    CUpdateDlg dialog(*m_pCtx, this);
    // The pointer is valid only while the modal dialog runs, which lets UpdateCommandButtons reach
    // it.
    m_updateDialog = &dialog;
    dialog.exec();
    m_updateDialog = nullptr;
}

// ---- What the link reports ----

void CPageKestrin::SetModuleStatus(uint32_t stringId)
{
    // The status is kept on the page and passed on to the main frame when there is one.
    m_moduleStatus = stringId;
    if (CMainFrame* frame = GetMainFrame())
        frame->SetModuleStatus(stringId);
}

void CPageKestrin::RefreshActivePageUi()
{
    if (CMainFrame* frame = GetMainFrame())
        frame->RefreshActivePageUi();
}

void CPageKestrin::StopKeepAlive()
{
    if (m_pCtx)
        m_pCtx->g_KeepAliveThread.Stop();
}

void CPageKestrin::ShowKestrinDeviceInfo(const KestrinDeviceInfo& info)
{
    EnsureInitialized();
    // Connect and call-me are turned off once a module has answered.
    if (m_pCtx)
        m_pCtx->commandEnables.Set({ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN}, 0);
    // Account and port go into both copies, so these values alone do not make the settings look
    // changed.
    for (K* k : {&m_settings, &m_savedSettings}) {
        k->SetWord(K::kAccount, info.account);
        k->SetWord(K::kLocalPort, info.localPort);
    }
    char text[32];
    // Four hex digits: account 0x12AB shows "12AB".
    std::snprintf(text, sizeof text, "%04X", info.account);
    SetWindowText(GetDlgItem(IDC_ACCOUNT), QString::fromLatin1(text));
    SetWindowText(GetDlgItem(IDC_LOCAL_PORT), QString::number(info.localPort));

    const KestrinModuleType type = info.Type();
    // The capabilities are stored in the shared link state, which the page's getters read from
    // then on.
    if (m_pCtx) {
        KestrinLinkState& k = m_pCtx->kestrin;
        k.g_KestrinPgmCount = type.pgmCount;
        k.g_KestrinHasInputs = type.hasInputs;
        k.g_KestrinHasTamper = type.hasTamper;
        k.g_KestrinHasGprs = type.hasGprs;
    }
    SetWindowText(GetDlgItem(IDC_MODEL), QString::fromLatin1(type.model));
    // A hardware revision is shown only for device class 1 whose model differs from the model
    // KestrinModuleTypeOf gives for type 0xFF.
    const bool known = info.deviceClass == 1 && std::strcmp(type.model, KestrinModuleTypeOf(1, 0xFF).model) != 0;
    SetWindowText(GetDlgItem(IDC_HW_REVISION),
                  known ? QStringLiteral("%1.%2").arg(info.hardwareMajor).arg(info.hardwareMinor) : QString());
    SetWindowText(GetDlgItem(IDC_SW_REVISION), QString::fromStdString(info.FirmwareVersion()));
    SetWindowText(GetDlgItem(IDC_LINK), QString::fromLatin1(info.LinkTypeText()));
    std::snprintf(text, sizeof text, "%08X", info.deviceId);
    SetWindowText(GetDlgItem(IDC_ID), QString::fromLatin1(text));
    // Ten zero-padded decimal digits, where the device id takes eight hex digits.
    std::snprintf(text, sizeof text, "%010u", info.serialNumber);
    SetWindowText(GetDlgItem(IDC_SERIAL), QString::fromLatin1(text));
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", info.mac[0], info.mac[1], info.mac[2], info.mac[3],
                  info.mac[4], info.mac[5]);
    SetWindowText(GetDlgItem(IDC_MAC), QString::fromLatin1(text));
    SetWindowText(GetDlgItem(IDC_IP), Dotted(info.fromAddress));

    if (auto* box = GetDlgItemAs<QCheckBox>(this, IDC_PASSWORD_CHECK))
        box->setChecked(false);
    // The password is read up to 4 characters without needing a terminator.
    SetWindowText(GetDlgItem(IDC_PASSWORD),
                  QString::fromLatin1(info.password.data(), static_cast<qsizetype>(strnlen(info.password.data(), 4))));
    EnableDlgItem(this, IDC_PASSWORD, false);
    if (auto* box = GetDlgItemAs<QCheckBox>(this, IDC_PORT_CHECK))
        box->setChecked(false);
    EnableDlgItem(this, IDC_LOCAL_PORT, false);

    // The enables are redone after the new capabilities are stored above.
    EnableModelControls();
    // PGM state ids step by 8, the same row stride as the other PGM controls.
    const std::array<std::pair<int, uint8_t>, 7> states = {{{IDC_INPUT1_STATE, info.input1},
                                                            {IDC_INPUT2_STATE, info.input2},
                                                            {IDC_TAMPER_STATE, info.tamper},
                                                            {IDC_PGM_STATE, info.pgm[0]},
                                                            {IDC_PGM_STATE + 8, info.pgm[1]},
                                                            {IDC_PGM_STATE + 16, info.pgm[2]},
                                                            {IDC_PGM_STATE + 24, info.pgm[3]}}};
    for (const auto& [id, on] : states)
        if (auto* box = GetDlgItemAs<QCheckBox>(this, id))
            box->setChecked(on != 0);
}

void CPageKestrin::SetKestrinIoStates(uint8_t a, uint8_t b)
{
    EnsureInitialized();
    // Bits 0-7 of a: input 1, input 2, PGM 1-4, tamper, jamming.
    const int ids[8] = {IDC_INPUT1_STATE, IDC_INPUT2_STATE, 2648, 2656, 2664, 2672, IDC_TAMPER_STATE, IDC_JAMMING_STATE};
    for (int bit = 0; bit < 8; ++bit)
        if (auto* box = GetDlgItemAs<QCheckBox>(this, ids[bit]))
            box->setChecked((a >> bit) & 1);
    // The second byte shows as the RSSI number.
    SetWindowText(GetDlgItem(IDC_RSSI), QString::number(b));
}

void CPageKestrin::OnKestrinConnectDone(uint32_t result)
{
    if (result == KESTRIN_LOGGED_IN) {
        // The opening set the link up; a Stop that came too late for it has
        // its logout take it down again, which reports next.
        if (!m_pCtx)
            return;
        if (m_pCtx->kestrinThreads.LoggingOut()) {
            SetModuleStatus(IDS_DISCONNECTING);
            RefreshActivePageUi();
            return;
        }
        if (!m_pCtx->kestrin.g_KestrinLinkUp.load())
            return;
        m_pCtx->kestrin.g_QuietDisconnect = 0;
        SetModuleStatus(IDS_CONNECTED);
        RefreshActivePageUi();
        m_pCtx->g_KeepAliveThread.Start(*m_pCtx);
        return;
    }
    // Any other result runs the disconnect cleanup without messages, then shows the result as an
    // error unless the wait was cancelled.
    SetModuleStatus(IDS_DISCONNECTED);
    OnKestrinDisconnected(0, 0);
    if (result != KESTRIN_WAIT_CANCELLED)
        AppMessageBox(this, result, QMessageBox::Critical);
}

void CPageKestrin::OnKestrinDisconnected(uint32_t error, uint32_t information)
{
    EnsureInitialized();
    // A Stop given before this report came has its logout end the module's
    // session; a second end of session is not sent beside it.
    const bool logoutGiven = std::exchange(m_logoutGiven, false);
    // Whoever took the link down (the update's end included) has cleared its
    // flag, set its enables and ended the panel session over it. Link work
    // that runs now decides the enables; a link opened since this was posted
    // is not touched.
    if (m_pCtx && !m_pCtx->LinkWorkRuns() && !m_pCtx->kestrin.g_KestrinLinkUp.load())
        EnableLinkDownCommands(*m_pCtx);
    RefreshActivePageUi();
    for (int id = IDC_MODEL; id <= IDC_LINK; ++id)
        SetWindowText(GetDlgItem(id), QString());
    if (error)
        AppMessageBox(this, error, QMessageBox::Critical);
    // An information message comes with an end-of-session command, unless this page's own logout
    // already gave one.
    if (information) {
        AppMessageBox(this, information, QMessageBox::Information);
        if (m_pCtx && !logoutGiven)
            m_pCtx->g_Socket.SendCommand(KC_END_SESSION, nullptr, 0);
    }
    // The link is down however it went: nothing is left to watch, and
    // nothing left open offers to send.
    StopKeepAlive();
    UpdateCommandButtons();
    SetModuleStatus(IDS_DISCONNECTED);
    // A changed own port waited for the link.
    if (CMainFrame* frame = GetMainFrame())
        frame->ApplyOwnPort();
}

void CPageKestrin::customEvent(QEvent* event)
{
    // Other event types go to the base page.
    if (event->type() != WindowMessageEvent::EventType()) {
        CPropertyPage::customEvent(event);
        return;
    }
    auto* m = static_cast<WindowMessageEvent*>(event);
    OnWindowMessage(m->message, m->wParam, m->ReleaseBlock());
}

void CPageKestrin::OnWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    // wParam's low 32 bits carry a message string id for most messages.
    const uint32_t id = static_cast<uint32_t>(wParam);
    switch (message) {
    case WM_KESTRIN_READ_DONE:
        AppMessageBox(this, id, QMessageBox::NoIcon);
        // A nonzero lParam means settings were read. Only the full or the non-GPRS size is
        // accepted, and it goes into both copies so the read counts as unchanged.
        if (lParam && m_pCtx) {
            const std::vector<uint8_t> read = m_pCtx->kestrin.TakeReadSettings();
            if (read.size() == K::kSize || read.size() == K::kSizeWithoutGprs) {
                std::copy(read.begin(), read.end(), m_settings.bytes.begin());
                std::copy(read.begin(), read.end(), m_savedSettings.bytes.begin());
                EnsureInitialized();
                UpdateData(false);
                EnableModelControls();
            }
        }
        break;
    case WM_KESTRIN_CONNECTING:
        SetModuleStatus(IDS_CONNECTING);
        RefreshActivePageUi();
        break;
    case WM_KESTRIN_CONNECT_DONE:
        OnKestrinConnectDone(id);
        break;
    case WM_KESTRIN_WRITE_DONE:
        AppMessageBox(this, id, QMessageBox::NoIcon);
        break;
    case WM_KESTRIN_STOP:
        Disconnect();
        break;
    case WM_KESTRIN_DISCONNECTED:
        OnKestrinDisconnected(id, static_cast<uint32_t>(lParam));
        break;
    case WM_KESTRIN_PGM_DONE:
        UpdateCommandButtons();
        if (lParam) {
            // The low 4 bits give the PGM index and bits 8-15 its new state. 0x0102 turns the
            // third PGM's state box on.
            const int index = static_cast<int>(wParam & 0x0F);
            // Only a PGM the module has: any other index is a faulty answer.
            if (index >= PgmCount()) {
                AppMessageBox(this, KTEXT_PGM_FAILED, QMessageBox::Critical);
                break;
            }
            EnsureInitialized();
            if (auto* box = GetDlgItemAs<QCheckBox>(this, IDC_PGM_STATE + kPgmRowStep * index))
                box->setChecked(((wParam >> 8) & 0xFF) != 0);
        } else {
            AppMessageBox(this, id, QMessageBox::Critical);
        }
        break;
    case WM_KESTRIN_STATUS:
        SetKestrinIoStates(static_cast<uint8_t>(wParam), static_cast<uint8_t>(lParam));
        break;
    case WM_KESTRIN_DEVICE_INFO:
        if (m_pCtx)
            if (const auto info = m_pCtx->kestrin.DeviceInfo())
                ShowKestrinDeviceInfo(*info);
        break;
    default:
        // Other messages are passed to TakePostedBlock with their parameters.
        TakePostedBlock(message, wParam, lParam);
        break;
    }
}

} // namespace corvane
