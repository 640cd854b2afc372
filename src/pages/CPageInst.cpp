/*
 * Builds and fills the installer options page, whose Qt widgets are found again by their dialog
 * control ids. OnInitDialog runs BuildControls, which creates every group, list and edit and wires
 * their signals; it then loads label texts, combo items and edit limits by id. DoDataExchange
 * moves InstallerValues between those controls and a copy, in either direction, and on saving
 * hands the shared values to the parent sheet. The zone, user, PGM and keypad lists are exchanged
 * cell by cell, and the zone columns shift with the model held in m_model. The reporting dialog
 * embedded in the page works on the separate ReportValues.
 */
#include "pages/CPageInst.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "widgets/CListCtrlEx.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "widgets/DialogHelpers.h"
#include "widgets/InputEdits.h"
#include "pages/CReportDlg.h"
#include "pages/PageExchange.h"

namespace corvane {

// Background colours of the user legend labels: red for the first two legends, green for the third
// and blue for the last.
const QColor CPageInst::kLegendRed(255, 192, 192);
const QColor CPageInst::kLegendGreen(192, 255, 192);
const QColor CPageInst::kLegendBlue(192, 192, 255);

namespace {

// Labels of our own (texts in the string table under the same ids).
enum : int {
    // OnInitDialog loads these texts by looping from 7430 to 7442 and skipping ids that have no
    // widget, so 7434 needs no label. Any new label needs an id inside that range, or its text
    // must be set on its own.
    IDC_LABEL_DIAL_METHOD = 7430,
    IDC_LABEL_ANSWER_MODE = 7431,
    IDC_LABEL_RINGS = 7432,
    IDC_LABEL_LINE_MONITOR = 7433,
    IDC_LABEL_PULSE_RATIO = 7435,
    IDC_LABEL_DTMF_LEVEL = 7436,
    IDC_LABEL_DIAL_SEQUENCES = 7437,
    IDC_LABEL_ROUNDS_START = 7438,
    IDC_LABEL_ROUNDS_END = 7439,
    IDC_LABEL_ROUNDS_PERIOD = 7440,
    IDC_LABEL_ROUNDS_WARNING = 7441,
    IDC_LABEL_INACTIVITY_A = 7442,
};

// The edit limits the page starts with (control, characters).
constexpr std::pair<int, int> kEditLimits[] = {
    {IDC_INSTALLER_CODE, 6}, {IDC_PANEL_ID, 4}, {IDC_PC_ID, 4}, {IDC_SWINGER_COUNT, 2}, {IDC_WRONG_CODES, 2}, {IDC_INACTIVITY_TIME_A, 5}, {IDC_INACTIVITY_TIME_B, 5}, {IDC_AUTOARM_TIME_A, 5}, {IDC_AUTOARM_TIME_B, 5},
    {IDC_AUTODISARM_TIME_A, 5}, {IDC_AUTODISARM_TIME_B, 5}, {IDC_EXIT_DELAY_A, 3}, {IDC_EXIT_DELAY_B, 3}, {IDC_ENTRY_DELAY1, 3}, {IDC_ENTRY_DELAY2, 3}, {IDC_AC_LOSS_DELAY, 2}, {IDC_SIREN_TIME, 2}, {IDC_FIRE_SIREN_TIME, 2},
    {IDC_SMART_ZONE_TIME, 3}, {IDC_DING_TIME, 1}, {IDC_DING_PAUSE, 1}, {IDC_WELCOME_TEXT, 16}, {IDC_ROUNDS_END, 5}, {IDC_ROUNDS_START, 5}, {IDC_ROUNDS_PERIOD, 3}, {IDC_ROUNDS_WARNING, 3}, {IDC_RINGS, 2},
    {IDC_CALLBACK_PHONE, 16}, {IDC_DIAL_SEQUENCES, 2}, {IDC_CALL_TIME, 2},
};

// Combo items from the string table: control, first and last string.
constexpr int kComboItems[][3] = {
    {IDC_LCD_LANGUAGE, 2185, 2186}, {IDC_TEST_UNIT, 98, 99}, {IDC_DIAL_METHOD, 2187, 2188}, {IDC_ANSWER_MODE, 2189, 2190},
    {IDC_LINE_MONITOR, 2191, 2194}, {IDC_DTMF_LEVEL, 2195, 2196}, {IDC_DIAL_PREFIX, 2197, 2199},
};

// A multi-line static naming a column of edits: line i is drawn level with
// the i-th of the widgets it is given, so names and units stay beside their
// edits whatever the layout makes of the rows.
class AlignedLinesLabel : public QLabel {
public:
    // The label keeps the widgets only as pointers to read while painting and deletes none of
    // them.
    void AlignTo(std::vector<QWidget*> widgets) { m_rows = std::move(widgets); }
    QSize sizeHint() const override
    {
        // Width is the widest line plus 6 pixels, and height is a single text line. The label
        // spans the grid rows of its edits and places each line against them, so it does not stack
        // its lines itself.
        int width = 0;
        for (const QString& line : text().split('\n'))
            width = std::max(width, fontMetrics().horizontalAdvance(line));
        return {width + 6, fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Draws in the disabled text colour while the label is disabled.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        const QStringList lines = text().split('\n');
        // Stops at whichever runs out first, so extra lines or extra widgets are left out.
        for (int i = 0; i < lines.size() && i < static_cast<int>(m_rows.size()); ++i) {
            QWidget* row = m_rows[static_cast<size_t>(i)];
            // The row's top in the parent's coordinates, minus the label's own position, gives
            // that row's y inside the label. mapTo needs the label's parent to be an ancestor of
            // every row widget.
            QPoint top = row->mapTo(parentWidget(), QPoint(0, 0)) - pos();
            QRect band(0, top.y(), width(), row->height());
            // Each line is centred vertically in its edit's height, so it sits level with the
            // edit's text.
            p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        }
    }

private:
    std::vector<QWidget*> m_rows;
};

template <class W>
W* Ctl(W* widget, int id)
{
    // Gives the widget its control id so GetDlgItem and the DDX helpers can find it later. It
    // returns the same pointer so calls can be chained.
    SetDlgCtrlID(widget, id);
    return widget;
}

QLineEdit* DigitEdit(int id, int chars)
{
    // Width fits `chars` zeros plus 14 pixels: a 3-digit delay edit is three zero widths plus 14.
    auto* edit = Ctl(new FilterEdit(kDecimalDigits, false), id);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(chars, '0')) + 14);
    return edit;
}

QLineEdit* TextEdit(QLineEdit* edit, int id, int chars)
{
    Ctl(edit, id);
    // Width is 70 percent of a W per character plus 16, so 16 characters give 16 * W * 7 / 10 + 16
    // pixels.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(chars, 'W')) * 7 / 10 + 16);
    return edit;
}

// The callback number: digits and D, shown upper case.
QLineEdit* PhoneEdit(int id)
{
    auto* edit = TextEdit(new CPhoneEdit, id, 16);
    // The validator is parented to the edit, so Qt deletes it along with the edit.
    edit->setValidator(new CharFilterValidator(kPhoneCharacters, true, edit));
    return edit;
}

QGroupBox* Group(int id)
{
    return Ctl(new QGroupBox, id);
}

QLabel* Label(int id)
{
    return Ctl(new QLabel, id);
}

QCheckBox* Check(int id)
{
    return Ctl(new QCheckBox, id);
}

QComboBox* Combo(int id)
{
    auto* combo = Ctl(new QComboBox, id);
    // Lets the combo widen to its longest item. Most items only arrive later from the string table
    // in OnInitDialog.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// The trailing stretch takes the spare width so the widgets keep their sizes at the left. Pass
// false when more items are added after them, as the page's top row does.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    if (stretch)
        row->addStretch(1);
    return row;
}

void Colour(QLabel* label, const QColor& back)
{
    // A label paints its Window colour only with autofill on. The text is set to black so it shows
    // on the pale legend colours whatever the palette is.
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    label->setMargin(3);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

CListCtrlEx* List(int id)
{
    // Both scroll bars are switched off, so these lists never show scroll bars.
    auto* list = Ctl(new CListCtrlEx, id);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

// One partition's options; partition B's controls are partition A's ids
// plus 32, except the edits, which have ids of their own.
QGroupBox* PartitionGroup(int groupId, int offset, int armTime, int disarmTime, int inactivityTime, int exitDelay)
{
    // The loops walk id ranges, so three runs of check ids must stay contiguous: IDC_QUICK_ARM_A
    // to IDC_FORCED_ZONES_A, IDC_STAY_IF_NOT_LEFT_A to IDC_QUIET_STAY_A, and IDC_KEY_MEDICAL_A to
    // IDC_PANIC_SIREN_A. Offset 0 builds partition A and kPartitionBOffset builds partition B.
    auto* group = Group(groupId);
    auto* lay = new QVBoxLayout(group);
    lay->setSpacing(2);
    for (int id = IDC_QUICK_ARM_A; id <= IDC_FORCED_ZONES_A; ++id)
        lay->addWidget(Check(id + offset));
    // The time edits take the ids passed in as they are, with no offset added.
    lay->addLayout(Row({Check(IDC_TIMED_ARM_A + offset), TextEdit(new QLineEdit, armTime, 5), Label(IDC_LABEL_ARM_TIME_A + offset)}));
    lay->addLayout(Row({Check(IDC_TIMED_DISARM_A + offset), TextEdit(new QLineEdit, disarmTime, 5), Label(IDC_LABEL_DISARM_TIME_A + offset)}));
    lay->addWidget(Check(IDC_INACTIVITY_ARM_A + offset));
    // This label's text for partition B is set separately in OnInitDialog.
    lay->addLayout(Row({Label(IDC_LABEL_INACTIVITY_A + offset), TextEdit(new QLineEdit, inactivityTime, 5)}));
    for (int id = IDC_STAY_IF_NOT_LEFT_A; id <= IDC_QUIET_STAY_A; ++id)
        lay->addWidget(Check(id + offset));
    lay->addLayout(Row({Label(IDC_LABEL_EXIT_DELAY_A + offset), DigitEdit(exitDelay, 3), Label(IDC_LABEL_EXIT_UNIT_A + offset)}));
    for (int id = IDC_KEY_MEDICAL_A; id <= IDC_PANIC_SIREN_A; ++id)
        lay->addWidget(Check(id + offset));
    lay->addStretch(1);
    return group;
}

} // namespace

CPageInst* GetPageInst()
{
    CSheetMain* sheet = GetMainSheet();
    // Null when there is no main sheet, so callers must check the result.
    return sheet ? sheet->m_pageInst : nullptr;
}

// Only stores the two value references, which must outlive the page. No control exists until
// OnInitDialog runs BuildControls.
CPageInst::CPageInst(InstallerValues& values, ReportValues& report, QWidget* parent)
    : CPropertyPage(IDD, parent)
    , m_values(values)
    , m_report(report)
{
}

// ---- template 151 ----------------------------------------------------------------

void CPageInst::BuildControls()
{
    auto* page = new QVBoxLayout(this);
    // Keeps the page at least as large as its layout's minimum, so the fixed-width edits and lists
    // are not squeezed.
    page->setSizeConstraint(QLayout::SetMinimumSize);

    // Identification, partitioned mode and the installer's two users.
    auto* ids = Group(IDC_GROUP_IDS);
    auto* idGrid = new QGridLayout(ids);
    idGrid->addWidget(Label(IDC_LABEL_INSTALLER_CODE), 0, 0);
    idGrid->addWidget(DigitEdit(IDC_INSTALLER_CODE, 6), 0, 1);
    idGrid->addWidget(Label(IDC_LABEL_PANEL_ID), 1, 0);
    // The hex edit is five characters wide, while kEditLimits caps its input at four.
    idGrid->addWidget(TextEdit(new FilterEdit(kHexDigits, true), IDC_PANEL_ID, 5), 1, 1);
    idGrid->addWidget(Label(IDC_LABEL_PC_ID), 2, 0);
    idGrid->addWidget(TextEdit(new FilterEdit(kHexDigits, true), IDC_PC_ID, 5), 2, 1);
    auto* partitions = Group(IDC_GROUP_PARTITIONS);
    auto* partLay = new QVBoxLayout(partitions);
    auto* partitioned = Check(IDC_PARTITIONED);
    partLay->addWidget(partitioned);
    auto* left = new QVBoxLayout;
    left->addWidget(ids);
    left->addWidget(partitions);
    left->addStretch(1);

    auto* users = Group(IDC_GROUP_USERS);
    auto* usersLay = new QVBoxLayout(users);
    m_listUsers = List(IDC_USERS);
    usersLay->addWidget(m_listUsers);
    auto* legend = new QHBoxLayout;
    const std::pair<int, QColor> userLegend[] = {{IDC_USER_LEGEND_AD, kLegendRed}, {IDC_USER_LEGEND_EH, kLegendRed},
        {IDC_USER_LEGEND_IK, kLegendGreen}, {IDC_USER_LEGEND_P, kLegendBlue}};
    for (const auto& [id, colour] : userLegend) {
        auto* l = Label(id);
        Colour(l, colour);
        legend->addWidget(l, 0, Qt::AlignTop);
    }
    legend->addStretch(1);
    usersLay->addLayout(legend);
    // An empty row without stretch is added first and fetched back as item 0, so the left column
    // and the users group land at the top. This holds only while nothing is added to the page
    // before it.
    page->addLayout(Row({}, false));
    auto* top = qobject_cast<QHBoxLayout*>(page->itemAt(0)->layout());
    top->addLayout(left);
    top->addWidget(users);
    top->addStretch(1);

    // Zones with their legend.
    auto* zones = Group(IDC_GROUP_ZONES);
    auto* zonesLay = new QHBoxLayout(zones);
    m_listZones = List(IDC_ZONES);
    zonesLay->addWidget(m_listZones, 0, Qt::AlignTop);
    auto* zoneLegend = Group(IDC_GROUP_ZONE_LEGEND);
    auto* zoneLegendLay = new QVBoxLayout(zoneLegend);
    zoneLegendLay->setSpacing(0);
    for (int id = IDC_ZONE_LEGEND_FIRST; id <= IDC_ZONE_LEGEND_LAST; ++id)
        zoneLegendLay->addWidget(Label(id));
    zoneLegendLay->addStretch(1);
    zonesLay->addWidget(zoneLegend, 0, Qt::AlignTop);
    zonesLay->addStretch(1);
    page->addWidget(zones);

    // General options.
    auto* general = Group(IDC_GROUP_GENERAL);
    auto* genLay = new QVBoxLayout(general);
    auto* codeDigits = Combo(IDC_CODE_DIGITS);
    // Index 0 means 6 digits and index 1 means 4; DDX_CBIndex stores the index in m_n2024.
    codeDigits->addItems({"6", "4"});
    genLay->addLayout(Row({Label(IDC_LABEL_SWINGER_COUNT), DigitEdit(IDC_SWINGER_COUNT, 2), Check(IDC_KEYPAD_LOCKOUT), DigitEdit(IDC_WRONG_CODES, 2),
        Label(IDC_LABEL_WRONG_CODES), Label(IDC_LABEL_CODE_DIGITS), codeDigits, Label(IDC_LABEL_DIGITS)}));
    auto* checks = new QGridLayout;
    checks->setVerticalSpacing(2);
    const int generalChecks[] = {IDC_MASTER_NO_CLOCK, IDC_NO_PANEL_RESET, IDC_TROUBLE_BEEP_CANCEL, IDC_RF_TAMPER,
        IDC_PGM_EXPANDER_TAMPER, IDC_ZONE_EXPANDER_TAMPER, IDC_TAMPER_SIREN_DISARMED, IDC_DURESS_SIREN,
        IDC_LOCKOUT_SIREN, IDC_KEYPAD_AS_ZERO, IDC_SIREN_KEYPAD_BUZZER, IDC_NO_CARD_PGM_REPORT, IDC_ROUNDS_OK_REPORT,
        IDC_DING_REMOTE, IDC_DING_ARM, IDC_DING_DISARM, IDC_DING_EXIT, IDC_DING_BEFORE_AUTOARM, IDC_DING_AFTER_EXIT};
    int n = 0;
    for (int id : generalChecks) {
        // Ten checks per column: the first ten fill column 0 and the other nine take rows 0 to 8
        // of column 1. That leaves row 9 of column 1 free for the language combo.
        checks->addWidget(Check(id), n % 10, n / 10);
        ++n;
    }
    checks->addLayout(Row({Label(IDC_LABEL_LCD_LANGUAGE), Combo(IDC_LCD_LANGUAGE)}), 9, 1);
    genLay->addLayout(checks);

    auto* delays = new QGridLayout;
    delays->setVerticalSpacing(2);
    // Each call puts the edits in column + 1, one per row. The names label spans those rows in
    // column and the units label in column + 2. The first call takes columns 0 to 2, column 3 is a
    // 30-pixel gap, the second call takes 4 to 6, and column 7 absorbs the spare width.
    auto delayColumn = [&](int namesId, int unitsId, std::initializer_list<std::pair<int, int>> edits, int column) {
        auto* names = Ctl(new AlignedLinesLabel, namesId);
        auto* units = Ctl(new AlignedLinesLabel, unitsId);
        std::vector<QWidget*> rows;
        int r = 0;
        for (auto [id, chars] : edits) {
            // The two ding edits are hex edits two characters wide, whatever their chars value of
            // 1; kEditLimits still caps each at one character.
            QLineEdit* e = id == IDC_DING_TIME || id == IDC_DING_PAUSE ? TextEdit(new CHexEdit, id, 2) : DigitEdit(id, chars);
            delays->addWidget(e, r++, column + 1);
            rows.push_back(e);
        }
        // The labels follow the edits only through this call, so the rows vector must be complete
        // before it.
        names->AlignTo(rows);
        units->AlignTo(rows);
        delays->addWidget(names, 0, column, r, 1);
        delays->addWidget(units, 0, column + 2, r, 1);
    };
    delayColumn(IDC_DELAY_NAMES1, IDC_DELAY_UNITS1, {{IDC_ENTRY_DELAY1, 3}, {IDC_ENTRY_DELAY2, 3}, {IDC_AC_LOSS_DELAY, 2}, {IDC_SIREN_TIME, 2}}, 0);
    delays->setColumnMinimumWidth(3, 30);
    delayColumn(IDC_DELAY_NAMES2, IDC_DELAY_UNITS2, {{IDC_FIRE_SIREN_TIME, 2}, {IDC_SMART_ZONE_TIME, 3}, {IDC_DING_TIME, 1}, {IDC_DING_PAUSE, 1}}, 4);
    delays->setColumnStretch(7, 1);
    genLay->addLayout(delays);
    auto* testTime = Ctl(new QTimeEdit, IDC_TEST_TIME);
    testTime->setDisplayFormat("HH:mm");
    genLay->addLayout(Row({Label(IDC_LABEL_TEST_TIME), testTime, Label(IDC_LABEL_TEST_INTERVAL), DigitEdit(IDC_TEST_INTERVAL, 5), Combo(IDC_TEST_UNIT)}));
    genLay->addLayout(Row({Label(IDC_LABEL_WELCOME_TEXT), TextEdit(new QLineEdit, IDC_WELCOME_TEXT, 16)}));

    // Partitions A and B.
    auto* options = new QHBoxLayout;
    options->addWidget(general, 0, Qt::AlignTop);
    page->addLayout(options);
    auto* partitionsAB = new QHBoxLayout;
    partitionsAB->addWidget(PartitionGroup(IDC_GROUP_PART_A, 0, IDC_AUTOARM_TIME_A, IDC_AUTODISARM_TIME_A,
        IDC_INACTIVITY_TIME_A, IDC_EXIT_DELAY_A));
    partitionsAB->addWidget(PartitionGroup(IDC_GROUP_PART_B, kPartitionBOffset, IDC_AUTOARM_TIME_B,
        IDC_AUTODISARM_TIME_B, IDC_INACTIVITY_TIME_B, IDC_EXIT_DELAY_B));
    partitionsAB->addStretch(1);
    page->addLayout(partitionsAB);

    // PGMs and keypads.
    auto* pgms = Group(IDC_GROUP_PGMS);
    m_listPgms = List(IDC_PGMS);
    (new QVBoxLayout(pgms))->addWidget(m_listPgms);
    auto* keypads = Group(IDC_GROUP_KEYPADS);
    m_listKeypads = List(IDC_KEYPADS);
    (new QVBoxLayout(keypads))->addWidget(m_listKeypads);
    auto* lists = new QHBoxLayout;
    lists->addWidget(pgms, 0, Qt::AlignTop);
    lists->addWidget(keypads, 0, Qt::AlignTop);
    lists->addStretch(1);
    page->addLayout(lists);

    // Rounds, telephone line, voice dialer.
    auto* rounds = Group(IDC_GROUP_ROUNDS);
    auto* roundsGrid = new QGridLayout(rounds);
    const std::pair<int, QLineEdit*> roundRows[] = {
        {IDC_LABEL_ROUNDS_START, TextEdit(new QLineEdit, IDC_ROUNDS_START, 5)},
        {IDC_LABEL_ROUNDS_END, TextEdit(new QLineEdit, IDC_ROUNDS_END, 5)},
        {IDC_LABEL_ROUNDS_PERIOD, DigitEdit(IDC_ROUNDS_PERIOD, 3)},
        {IDC_LABEL_ROUNDS_WARNING, DigitEdit(IDC_ROUNDS_WARNING, 3)},
    };
    int r = 0;
    for (auto [label, edit] : roundRows) {
        roundsGrid->addWidget(Label(label), r, 0);
        roundsGrid->addWidget(edit, r++, 1);
    }
    // A stretch row after the last edit keeps the four rows packed at the top.
    roundsGrid->setRowStretch(r, 1);

    auto* line = Group(IDC_GROUP_LINE);
    auto* lineGrid = new QGridLayout(line);
    auto* pulseRatio = Combo(IDC_PULSE_RATIO);
    // These two items are fixed texts and are not in kComboItems, so OnInitDialog neither clears
    // nor reloads them.
    pulseRatio->addItems({"1:1,5", "1:2"});
    const std::pair<int, QWidget*> lineRows[] = {
        {IDC_LABEL_DIAL_METHOD, Combo(IDC_DIAL_METHOD)},
        {IDC_LABEL_ANSWER_MODE, Combo(IDC_ANSWER_MODE)},
        {IDC_LABEL_RINGS, DigitEdit(IDC_RINGS, 2)},
        {IDC_LABEL_LINE_MONITOR, Combo(IDC_LINE_MONITOR)},
        {IDC_LABEL_DIAL_PREFIX, Combo(IDC_DIAL_PREFIX)},
        {IDC_LABEL_PULSE_RATIO, pulseRatio},
        {IDC_LABEL_DTMF_LEVEL, Combo(IDC_DTMF_LEVEL)},
        {IDC_LABEL_CALLBACK_PHONE, PhoneEdit(IDC_CALLBACK_PHONE)},
    };
    r = 0;
    for (auto [label, control] : lineRows) {
        lineGrid->addWidget(Label(label), r, 0);
        lineGrid->addWidget(control, r++, 1, Qt::AlignLeft);
    }
    // The three checks continue below the eight labelled rows, in rows 8 to 10, each spanning both
    // columns.
    for (int id : {IDC_CALLBACK_REQUIRED, IDC_ANSWER_PC, IDC_AUTO_EVENT_UPLOAD})
        lineGrid->addWidget(Check(id), r++, 0, 1, 2);

    auto* dialer = Group(IDC_GROUP_DIALER);
    auto* dialerLay = new QVBoxLayout(dialer);
    dialerLay->setSpacing(2);
    for (int id : {IDC_ALARMS_DIAL, IDC_AC_LOSS_DIALS, IDC_ANSWER_QUERIES, IDC_DURESS_DIALS, IDC_VOICE_MODULE,
             IDC_LOW_BATTERY_DIALS, IDC_SELECTIVE_DIALER, IDC_DOUBLE_REPORT})
        dialerLay->addWidget(Check(id));
    // Selective dialling and double reporting are exchanged but not shown.
    corvane::GetDlgItem(dialer, IDC_SELECTIVE_DIALER)->hide();
    corvane::GetDlgItem(dialer, IDC_DOUBLE_REPORT)->hide();
    dialerLay->addLayout(Row({Label(IDC_LABEL_CALL_TIME), DigitEdit(IDC_CALL_TIME, 2)}));
    dialerLay->addLayout(Row({Label(IDC_LABEL_DIAL_SEQUENCES), DigitEdit(IDC_DIAL_SEQUENCES, 2)}));
    dialerLay->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(rounds, 0, Qt::AlignTop);
    bottom->addWidget(line, 0, Qt::AlignTop);
    bottom->addWidget(dialer, 0, Qt::AlignTop);
    bottom->addStretch(1);
    page->addLayout(bottom);

    // The reporting dialog goes here.
    m_reportSlot = new QVBoxLayout;
    page->addLayout(m_reportSlot);
    // The report dialog gets the page's ReportValues and is given the model before its own
    // OnInitDialog runs.
    m_pReportDlg = new CReportDlg(m_report);
    m_reportSlot->addWidget(m_pReportDlg);
    m_pReportDlg->OnModelChanged(m_model);
    m_pReportDlg->OnInitDialog();
    page->addStretch(1);

    // Only user clicks trigger this update; after a load, Exchange calls UpdatePartitionControls
    // itself.
    connect(partitioned, &QCheckBox::clicked, this, [this] { UpdatePartitionControls(); });
    for (int id : {IDC_TIMED_ARM_A, IDC_TIMED_DISARM_A, IDC_TIMED_ARM_B, IDC_TIMED_DISARM_B})
        connect(GetDlgItemAs<QCheckBox>(this, id), &QCheckBox::clicked, this, [this] { UpdateAutoArmControls(); });
    m_listUsers->horizontalHeader()->setSectionsClickable(true);
    connect(m_listUsers->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int column) { OnUsersColumnClick(column); });
    m_listZones->horizontalHeader()->setSectionsClickable(true);
    connect(m_listZones->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int column) { OnZonesColumnClick(column); });
    for (CListCtrlEx* list : {m_listUsers, m_listZones, m_listPgms, m_listKeypads}) {
        // The column goes into the high 16 bits and the row into the low 16: column 3, row 5 gives
        // 0x30005, so rows must stay below 65536.
        connect(list, &CListCtrlEx::LVN_EX_CHECKCLICK, this,
            [this](int id, int column, int row) { OnListCheckClick(id, column << 16 | row); });
        connect(list, &CListCtrlEx::LVN_EX_CBSELCHANGE, this,
            [this](int id, int column, int row) { OnListComboSelChange(id, column << 16 | row); });
    }
}

void CPageInst::OnInitDialog()
{
    DisableThemeTexture(this);
    // The controls must exist before any text, item or limit below is looked up by id.
    BuildControls();

    // Each id in this range that has a widget gets the string with the same id; list controls and
    // missing ids are skipped.
    for (int id = IDC_GROUP_PARTITIONS; id <= IDC_SELECTIVE_DIALER; ++id)
        if (QWidget* w = GetDlgItem(id); w && !qobject_cast<CListCtrlEx*>(w))
            SetWindowTextFromId(w, static_cast<uint32_t>(id));
    for (int id : {IDC_GROUP_PART_A, IDC_GROUP_PART_B})
        SetWindowTextFromId(GetDlgItem(id), static_cast<uint32_t>(id));
    // Partition B's checks get partition A's texts, at the A id plus kPartitionBOffset.
    for (int id = IDC_QUICK_ARM_A; id <= IDC_PANIC_SIREN_A; ++id) {
        SetWindowTextFromId(GetDlgItem(id), static_cast<uint32_t>(id));
        SetWindowTextFromId(GetDlgItem(id + kPartitionBOffset), static_cast<uint32_t>(id));
    }
    // Labels of our own.
    for (int id = IDC_LABEL_DIAL_METHOD; id <= IDC_LABEL_INACTIVITY_A; ++id)
        if (QWidget* w = GetDlgItem(id))
            SetWindowTextFromId(w, static_cast<uint32_t>(id));
    // Partition B's inactivity label lies outside the loop's range, so it gets partition A's text
    // here.
    SetWindowTextFromId(GetDlgItem(IDC_LABEL_INACTIVITY_A + kPartitionBOffset), IDC_LABEL_INACTIVITY_A);

    for (const auto& [id, first, last] : kComboItems) {
        auto* combo = GetDlgItemAs<QComboBox>(this, id);
        // Clearing first means a second run replaces the items rather than adding them twice. For
        // example, IDC_LINE_MONITOR gets strings 2191 to 2194, which is four items.
        combo->clear();
        for (int s = first; s <= last; ++s)
            combo->addItem(LoadResQString(static_cast<uint32_t>(s)));
    }

    for (const auto& [id, chars] : kEditLimits)
        GetDlgItemAs<QLineEdit>(this, id)->setMaxLength(chars);

    // Zone rows are set up for the zone count in m_model.
    for (int row = 0; row < m_model.m_nZones; ++row)
        UpdateZoneRowOptions(row);
    m_listPgms->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listPgms->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ---- exchange ----------------------------------------------------------------------

void CPageInst::DoDataExchange(DataExchange* pDX)
{
    // A saving exchange works on a copy, so a refused field leaves every
    // member as it was.
    InstallerValues values = m_values;
    Exchange(pDX, values);
    m_values = values;
    // Only a saving exchange hands the values on, and only when the page's parent is a CSheetMain.
    if (pDX->m_bSaveAndValidate)
        if (auto* sheet = qobject_cast<CSheetMain*>(parentWidget()))
            sheet->HandSharedValues(this);
}

void CPageInst::Exchange(DataExchange* pDX, InstallerValues& v)
{
    const bool saving = pDX->m_bSaveAndValidate;
    // Bounds the PGM count to 0 to kMaxPgms, so the user PGM columns never index past kMaxPgms
    // entries.
    const int pgms = std::clamp(m_model.m_nPgms, 0, kMaxPgms);

    DDX_Check(pDX, IDC_PARTITIONED, v.m_bPartitioned);
    DDX_Text(pDX, IDC_INSTALLER_CODE, v.m_strInstallerCode);
    // Each length check follows its DDX_Text, so it tests the value just read from the control.
    DDV_MaxChars(pDX, v.m_strInstallerCode, 6);
    DDX_Text(pDX, IDC_PANEL_ID, v.m_strPanelId);
    DDV_MaxChars(pDX, v.m_strPanelId, 4);
    DDX_Text(pDX, IDC_PC_ID, v.m_strPcId);
    DDV_MaxChars(pDX, v.m_strPcId, 4);

    // The installer's users: always both rows.
    for (int row = 0; row < 2; ++row) {
        const auto r = static_cast<size_t>(row);
        DDX_CellText(pDX, IDC_USERS, row, 2, v.m_strUserCode[r]);
        for (int letter = 0; letter < kUserLetters; ++letter)
            DDX_CellCheck(pDX, IDC_USERS, row, 3 + letter, v.m_bUserOption[static_cast<size_t>(letter)][r]);
        for (int p = 0; p < pgms; ++p)
            DDX_CellCheck(pDX, IDC_USERS, row, 14 + p, v.m_bUserPgm[r][static_cast<size_t>(p)]);
    }

    // Rows are bounded by both the list's row count and kMaxZones, so neither a short list nor
    // extra rows index past 16 entries.
    const int zoneRows = std::min(m_listZones->GetItemCount(), kMaxZones);
    for (int row = 0; row < zoneRows; ++row) {
        const auto z = static_cast<size_t>(row);
        auto option = [&](int column, int index) {
            DDX_CellCheck(pDX, IDC_ZONES, row, column, v.m_bZoneOption[static_cast<size_t>(index)][z]);
        };
        DDX_CellCombo(pDX, IDC_ZONES, row, 2, v.m_nZoneType[z]);
        DDX_CellText(pDX, IDC_ZONES, row, 3, v.m_strZoneName[z]);
        // Columns 4 to 18 carry zone options 0 to 14.
        for (int k = 0; k <= 14; ++k)
            option(4 + k, k);
        // The columns after 18 shift with the model. Model 33 has partition A at 19 and B at 20. A
        // later twelve-zone model has P at 19, A at 20 and B at 21. A sixteen-zone model adds
        // wireless at 22.
        int c = 19;
        if (m_model.m_code > 33)
            option(c++, kZoneOptionP);
        option(c, kZoneOptionPartA);
        option(c + 1, kZoneOptionPartB);
        if (m_model.IsSixteenZoneModel())
            option(c + 2, kZoneOptionWireless);
    }
    // Runs after loading and after saving alike, refreshing each zone row's option cells.
    for (int row = 0; row < zoneRows; ++row)
        UpdateZoneRowOptions(row);

    DDX_Text(pDX, IDC_SWINGER_COUNT, v.m_str2004);
    DDV_MaxChars(pDX, v.m_str2004, 2);
    DDX_Check(pDX, IDC_KEYPAD_LOCKOUT, v.m_b2065);
    DDX_Text(pDX, IDC_WRONG_CODES, v.m_str2005);
    DDV_MaxChars(pDX, v.m_str2005, 2);
    DDX_CBIndex(pDX, IDC_CODE_DIGITS, v.m_n2024);
    DDX_Check(pDX, IDC_MASTER_NO_CLOCK, v.m_b2067);
    DDX_Check(pDX, IDC_NO_PANEL_RESET, v.m_b2068);
    DDX_Check(pDX, IDC_TROUBLE_BEEP_CANCEL, v.m_b2069);
    DDX_Check(pDX, IDC_RF_TAMPER, v.m_b2071);
    DDX_Check(pDX, IDC_PGM_EXPANDER_TAMPER, v.m_b2072);
    DDX_Check(pDX, IDC_ZONE_EXPANDER_TAMPER, v.m_b2082);
    DDX_Check(pDX, IDC_TAMPER_SIREN_DISARMED, v.m_b2070);
    DDX_Check(pDX, IDC_DURESS_SIREN, v.m_b2083);
    DDX_Check(pDX, IDC_LOCKOUT_SIREN, v.m_b2084);
    DDX_Check(pDX, IDC_KEYPAD_AS_ZERO, v.m_b2073);
    DDX_Check(pDX, IDC_SIREN_KEYPAD_BUZZER, v.m_b2081);
    DDX_CBIndex(pDX, IDC_LCD_LANGUAGE, v.m_n2006);
    DDX_Check(pDX, IDC_NO_CARD_PGM_REPORT, v.m_b2074);
    DDX_Check(pDX, IDC_ROUNDS_OK_REPORT, v.m_b2085);
    DDX_Check(pDX, IDC_DING_REMOTE, v.m_b2075);
    DDX_Check(pDX, IDC_DING_ARM, v.m_b2076);
    DDX_Check(pDX, IDC_DING_DISARM, v.m_b2077);
    DDX_Check(pDX, IDC_DING_EXIT, v.m_b2078);
    DDX_Check(pDX, IDC_DING_BEFORE_AUTOARM, v.m_b2079);
    DDX_Check(pDX, IDC_DING_AFTER_EXIT, v.m_b2080);
    // delays and delayMax run in parallel. Entry delays 1 and 2 allow 3 characters; AC loss, siren
    // and fire siren allow 2; smart zone allows 3; ding time and ding pause allow 1. Adding a
    // field means adding it to both arrays in the same place.
    const std::pair<int, std::string*> delays[] = {{IDC_ENTRY_DELAY1, &v.m_str2007}, {IDC_ENTRY_DELAY2, &v.m_str2008}, {IDC_AC_LOSS_DELAY, &v.m_str2011},
        {IDC_SIREN_TIME, &v.m_str2009}, {IDC_FIRE_SIREN_TIME, &v.m_str2010}, {IDC_SMART_ZONE_TIME, &v.m_str2012}, {IDC_DING_TIME, &v.m_str2013}, {IDC_DING_PAUSE, &v.m_str2014}};
    const int delayMax[] = {3, 3, 2, 2, 2, 3, 1, 1};
    for (size_t i = 0; i < std::size(delays); ++i) {
        DDX_Text(pDX, delays[i].first, *delays[i].second);
        DDV_MaxChars(pDX, *delays[i].second, delayMax[i]);
    }
    DDX_DateTimeCtrl(pDX, IDC_TEST_TIME, v.m_time2015);
    DDX_Text(pDX, IDC_TEST_INTERVAL, v.m_n2016);
    DDX_CBIndex(pDX, IDC_TEST_UNIT, v.m_n2017);
    DDX_Text(pDX, IDC_WELCOME_TEXT, v.m_str2018);

    // Partition A.
    DDX_Check(pDX, IDC_QUICK_ARM_A, v.m_b2128);
    DDX_Check(pDX, IDC_QUICK_INSTANT_STAY_A, v.m_b2129);
    DDX_Check(pDX, IDC_QUICK_STAY_A, v.m_b2130);
    DDX_Check(pDX, IDC_QUICK_FORCED_A, v.m_b2131);
    DDX_Check(pDX, IDC_CARD_DISARM_CONFIRM_A, v.m_b2132);
    DDX_Check(pDX, IDC_FORCED_ZONES_A, v.m_b2133);
    DDX_Check(pDX, IDC_TIMED_ARM_A, v.m_b2134);
    DDX_Text(pDX, IDC_AUTOARM_TIME_A, v.m_str2020);
    DDX_Check(pDX, IDC_TIMED_DISARM_A, v.m_b2137);
    DDX_Text(pDX, IDC_AUTODISARM_TIME_A, v.m_str2021);
    DDX_Check(pDX, IDC_INACTIVITY_ARM_A, v.m_b2138);
    DDX_Check(pDX, IDC_STAY_IF_NOT_LEFT_A, v.m_b2139);
    DDX_Check(pDX, IDC_AUTOARM_STAY_A, v.m_b2140);
    DDX_Check(pDX, IDC_AUTOARM_FORCED_A, v.m_b2141);
    DDX_Check(pDX, IDC_EXIT_BEEP_A, v.m_b2142);
    DDX_Check(pDX, IDC_QUIET_STAY_A, v.m_b2143);
    DDX_Text(pDX, IDC_INACTIVITY_TIME_A, v.m_str2023);
    DDX_Text(pDX, IDC_EXIT_DELAY_A, v.m_str2022);
    DDV_MaxChars(pDX, v.m_str2022, 3);
    DDX_Check(pDX, IDC_KEY_MEDICAL_A, v.m_b2146);
    DDX_Check(pDX, IDC_KEY_SERVICE_A, v.m_b2147);
    DDX_Check(pDX, IDC_KEY_FIRE_A, v.m_b2148);
    DDX_Check(pDX, IDC_KEY_PANIC_A, v.m_b2149);
    DDX_Check(pDX, IDC_MEDICAL_SIREN_A, v.m_b2150);
    DDX_Check(pDX, IDC_PANIC_SIREN_A, v.m_b2151);

    // Partition B.
    DDX_Check(pDX, IDC_QUICK_ARM_A + kPartitionBOffset, v.m_b2160);
    DDX_Check(pDX, IDC_QUICK_INSTANT_STAY_A + kPartitionBOffset, v.m_b2161);
    DDX_Check(pDX, IDC_QUICK_STAY_A + kPartitionBOffset, v.m_b2162);
    DDX_Check(pDX, IDC_QUICK_FORCED_A + kPartitionBOffset, v.m_b2163);
    DDX_Check(pDX, IDC_CARD_DISARM_CONFIRM_A + kPartitionBOffset, v.m_b2164);
    DDX_Check(pDX, IDC_FORCED_ZONES_A + kPartitionBOffset, v.m_b2165);
    DDX_Check(pDX, IDC_TIMED_ARM_B, v.m_b2166);
    DDX_Text(pDX, IDC_AUTOARM_TIME_B, v.m_str2155);
    DDX_Check(pDX, IDC_TIMED_DISARM_B, v.m_b2169);
    DDX_Text(pDX, IDC_AUTODISARM_TIME_B, v.m_str2156);
    DDX_Check(pDX, IDC_INACTIVITY_ARM_A + kPartitionBOffset, v.m_b2170);
    DDX_Check(pDX, IDC_STAY_IF_NOT_LEFT_A + kPartitionBOffset, v.m_b2171);
    DDX_Check(pDX, IDC_AUTOARM_STAY_A + kPartitionBOffset, v.m_b2172);
    DDX_Check(pDX, IDC_AUTOARM_FORCED_A + kPartitionBOffset, v.m_b2173);
    DDX_Check(pDX, IDC_EXIT_BEEP_A + kPartitionBOffset, v.m_b2174);
    DDX_Check(pDX, IDC_QUIET_STAY_A + kPartitionBOffset, v.m_b2175);
    DDX_Text(pDX, IDC_INACTIVITY_TIME_B, v.m_str2158);
    DDX_Text(pDX, IDC_EXIT_DELAY_B, v.m_str2157);
    DDV_MaxChars(pDX, v.m_str2157, 3);
    DDX_Check(pDX, IDC_KEY_MEDICAL_A + kPartitionBOffset, v.m_b2178);
    DDX_Check(pDX, IDC_KEY_SERVICE_A + kPartitionBOffset, v.m_b2179);
    DDX_Check(pDX, IDC_KEY_FIRE_A + kPartitionBOffset, v.m_b2180);
    DDX_Check(pDX, IDC_KEY_PANIC_A + kPartitionBOffset, v.m_b2181);
    DDX_Check(pDX, IDC_MEDICAL_SIREN_A + kPartitionBOffset, v.m_b2182);
    DDX_Check(pDX, IDC_PANIC_SIREN_A + kPartitionBOffset, v.m_b2183);

    // PGM columns: 2 is the type, 3 and 4 are the on and off times each with a set flag, 5 is the
    // pulse, 6 its unit, and 7 and 8 the partitions.
    const int pgmRows = std::min(m_listPgms->GetItemCount(), kMaxPgms);
    for (int row = 0; row < pgmRows; ++row) {
        const auto p = static_cast<size_t>(row);
        DDX_CellCombo(pDX, IDC_PGMS, row, 2, v.m_nPgmType[p]);
        DDX_CellTime(pDX, IDC_PGMS, row, 3, v.m_timePgmOn[p], v.m_bPgmOnSet[p]);
        DDX_CellTime(pDX, IDC_PGMS, row, 4, v.m_timePgmOff[p], v.m_bPgmOffSet[p]);
        DDX_CellInt(pDX, IDC_PGMS, row, 5, v.m_nPgmPulse[p]);
        DDX_CellCombo(pDX, IDC_PGMS, row, 6, v.m_nPgmPulseUnit[p]);
        DDX_CellCheck(pDX, IDC_PGMS, row, 7, v.m_bPgmPartA[p]);
        DDX_CellCheck(pDX, IDC_PGMS, row, 8, v.m_bPgmPartB[p]);
    }

    DDX_Text(pDX, IDC_ROUNDS_START, v.m_str2026);
    DDX_Text(pDX, IDC_ROUNDS_END, v.m_str2027);
    DDX_Text(pDX, IDC_ROUNDS_PERIOD, v.m_str2028);
    DDV_MaxChars(pDX, v.m_str2028, 3);
    DDX_Text(pDX, IDC_ROUNDS_WARNING, v.m_str2029);
    DDV_MaxChars(pDX, v.m_str2029, 3);

    // Keypad columns 2 to 6 are tamper, zone 1, zone 2, partition A and partition B.
    const int keypadRows = std::min(m_listKeypads->GetItemCount(), kMaxKeypads);
    for (int row = 0; row < keypadRows; ++row) {
        const auto k = static_cast<size_t>(row);
        DDX_CellCheck(pDX, IDC_KEYPADS, row, 2, v.m_bKeypadHasTamper[k]);
        DDX_CellCheck(pDX, IDC_KEYPADS, row, 3, v.m_bKeypadZone1[k]);
        DDX_CellCheck(pDX, IDC_KEYPADS, row, 4, v.m_bKeypadZone2[k]);
        DDX_CellCheck(pDX, IDC_KEYPADS, row, 5, v.m_bKeypadPartA[k]);
        DDX_CellCheck(pDX, IDC_KEYPADS, row, 6, v.m_bKeypadPartB[k]);
    }

    DDX_CBIndex(pDX, IDC_DIAL_METHOD, v.m_n2030);
    DDX_CBIndex(pDX, IDC_ANSWER_MODE, v.m_n2031);
    DDX_Text(pDX, IDC_RINGS, v.m_n2032);
    // Rings must lie between 0 and 20; the call time and dial sequences below allow 0 to 99.
    DDV_MinMaxInt(pDX, v.m_n2032, 0, 20);
    DDX_CBIndex(pDX, IDC_LINE_MONITOR, v.m_n2033);
    DDX_CBIndex(pDX, IDC_DIAL_PREFIX, v.m_n2035);
    DDX_CBIndex(pDX, IDC_DTMF_LEVEL, v.m_n2034);
    DDX_CBIndex(pDX, IDC_PULSE_RATIO, v.m_n2037);
    DDX_Check(pDX, IDC_CALLBACK_REQUIRED, v.m_b2111);
    DDX_Check(pDX, IDC_ANSWER_PC, v.m_b2112);
    DDX_Text(pDX, IDC_CALLBACK_PHONE, v.m_str2036);
    DDV_MaxChars(pDX, v.m_str2036, 16);
    DDX_Check(pDX, IDC_AUTO_EVENT_UPLOAD, v.m_b2114);

    DDX_Check(pDX, IDC_ALARMS_DIAL, v.m_b2120);
    DDX_Check(pDX, IDC_AC_LOSS_DIALS, v.m_b2121);
    DDX_Check(pDX, IDC_DURESS_DIALS, v.m_b2122);
    DDX_Check(pDX, IDC_ANSWER_QUERIES, v.m_b2116);
    DDX_Check(pDX, IDC_VOICE_MODULE, v.m_b2118);
    DDX_Text(pDX, IDC_CALL_TIME, v.m_n2038);
    DDV_MinMaxInt(pDX, v.m_n2038, 0, 99);
    DDX_Text(pDX, IDC_DIAL_SEQUENCES, v.m_n2039);
    DDV_MinMaxInt(pDX, v.m_n2039, 0, 99);
    DDX_Check(pDX, IDC_LOW_BATTERY_DIALS, v.m_b2123);
    DDX_Check(pDX, IDC_SELECTIVE_DIALER, v.m_b2124);
    DDX_Check(pDX, IDC_DOUBLE_REPORT, v.m_b2119);
    // Runs only on loading, so the partition controls follow the freshly loaded partitioned flag.
    if (!saving)
        UpdatePartitionControls();

    // Column 1 gets PGM1, PGM2 and so on, for rows up to the smaller of the PGM count and the
    // list's row count, on loading and saving alike.
    for (int p = 0; p < std::min(pgms, m_listPgms->GetItemCount()); ++p)
        m_listPgms->SetItemText(p, 1, QString::asprintf("PGM%d", p + 1));
}

} // namespace corvane
