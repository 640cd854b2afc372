/*
 * Declares the installer property page, the numeric ids of its controls, and a global accessor for
 * the sheet's instance. The page binds to caller-owned InstallerValues and ReportValues through
 * references. It keeps four list controls and a slot for a reporting dialog, and stores its own
 * copy of the panel model. In the 2127–2151 block, each partition B control is reached by adding
 * kPartitionBOffset to its partition A id.
 */
#pragma once
#include <QColor>
#include <QPointer>

#include "document/PageValues.h"
#include "model/PanelModel.h"
#include "pages/CPropertyPage.h"

// Only pointers to these types appear below, so forward declarations are enough and their headers
// stay out of every file that includes this one.
class QLabel;
class QVBoxLayout;

namespace corvane {

class CListCtrlEx;
class CReportDlg;

// Control ids of the installer page (each is also the control's objectName).
enum InstallerControl : int {
    // Unscoped with an int base, so each id converts to int without a cast, matching the int
    // listId parameters below; the ids are neither contiguous nor ordered, and 2025, 2040 and 2041
    // are unused.
    IDC_INSTALLER_CODE = 2001,
    IDC_PANEL_ID = 2002,
    IDC_PC_ID = 2003,
    IDC_SWINGER_COUNT = 2004,
    IDC_WRONG_CODES = 2005,
    IDC_LCD_LANGUAGE = 2006,
    IDC_ENTRY_DELAY1 = 2007,
    IDC_ENTRY_DELAY2 = 2008,
    IDC_SIREN_TIME = 2009,
    IDC_FIRE_SIREN_TIME = 2010,
    IDC_AC_LOSS_DELAY = 2011,
    IDC_SMART_ZONE_TIME = 2012,
    IDC_DING_TIME = 2013,
    IDC_DING_PAUSE = 2014,
    IDC_TEST_TIME = 2015,
    IDC_TEST_INTERVAL = 2016,
    IDC_TEST_UNIT = 2017,
    IDC_WELCOME_TEXT = 2018,
    IDC_ZONES = 2019,
    IDC_AUTOARM_TIME_A = 2020,
    IDC_AUTODISARM_TIME_A = 2021,
    IDC_EXIT_DELAY_A = 2022,
    IDC_INACTIVITY_TIME_A = 2023,
    IDC_CODE_DIGITS = 2024,
    IDC_ROUNDS_START = 2026,
    IDC_ROUNDS_END = 2027,
    IDC_ROUNDS_PERIOD = 2028,
    IDC_ROUNDS_WARNING = 2029,
    IDC_DIAL_METHOD = 2030,
    IDC_ANSWER_MODE = 2031,
    IDC_RINGS = 2032,
    IDC_LINE_MONITOR = 2033,
    IDC_DTMF_LEVEL = 2034,
    IDC_DIAL_PREFIX = 2035,
    IDC_CALLBACK_PHONE = 2036,
    IDC_PULSE_RATIO = 2037,
    IDC_CALL_TIME = 2038,
    IDC_DIAL_SEQUENCES = 2039,
    IDC_GROUP_PARTITIONS = 2042,
    IDC_PARTITIONED = 2043,
    IDC_GROUP_IDS = 2044,
    IDC_USERS = 2048,
    IDC_GROUP_USERS = 2049,
    IDC_USER_LEGEND_AD = 2050,
    IDC_USER_LEGEND_EH = 2051,
    IDC_USER_LEGEND_IK = 2052,
    IDC_USER_LEGEND_P = 2053,
    IDC_GROUP_ZONES = 2054,
    IDC_GROUP_ZONE_LEGEND = 2055,
    // The zone legend spans 2056 through 2060, five consecutive ids with no other member in
    // between, so the range can be walked from FIRST to LAST.
    IDC_ZONE_LEGEND_FIRST = 2056,
    IDC_ZONE_LEGEND_LAST = 2060,
    IDC_GROUP_GENERAL = 2062,
    IDC_LABEL_LCD_LANGUAGE = 2086,
    IDC_DELAY_NAMES1 = 2087,
    IDC_DELAY_UNITS1 = 2088,
    IDC_DELAY_NAMES2 = 2092,
    IDC_DELAY_UNITS2 = 2093,
    IDC_GROUP_PGMS = 2095,
    IDC_PGMS = 2096,
    IDC_GROUP_ROUNDS = 2097,
    IDC_GROUP_KEYPADS = 2102,
    IDC_GROUP_LINE = 2103,
    IDC_GROUP_DIALER = 2115,
    IDC_VOICE_MODULE = 2118,
    IDC_LOW_BATTERY_DIALS = 2123,
    // The partition A group already follows the offset rule: 2127 plus 32 gives 2159,
    // IDC_GROUP_PART_B, and the timed arm ids 2134–2137 map to 2166–2169 the same way.
    IDC_GROUP_PART_A = 2127,
    IDC_TIMED_ARM_A = 2134,
    IDC_LABEL_ARM_TIME_A = 2135,
    IDC_LABEL_DISARM_TIME_A = 2136,
    IDC_TIMED_DISARM_A = 2137,
    // These four B ids are not their A twins plus the offset: IDC_AUTOARM_TIME_A is 2020, and 2020
    // plus 32 is 2052, IDC_USER_LEGEND_IK, so they have to be named directly.
    IDC_AUTOARM_TIME_B = 2155,
    IDC_AUTODISARM_TIME_B = 2156,
    IDC_EXIT_DELAY_B = 2157,
    IDC_INACTIVITY_TIME_B = 2158,
    IDC_GROUP_PART_B = 2159,
    IDC_TIMED_ARM_B = 2166,
    IDC_LABEL_ARM_TIME_B = 2167,
    IDC_LABEL_DISARM_TIME_B = 2168,
    IDC_TIMED_DISARM_B = 2169,
    IDC_KEYPADS = 307,
    IDC_LABEL_INSTALLER_CODE = 2045,
    IDC_LABEL_PANEL_ID = 2046,
    IDC_LABEL_PC_ID = 2047,
    IDC_LABEL_SWINGER_COUNT = 2061,
    IDC_LABEL_CODE_DIGITS = 2063,
    IDC_LABEL_DIGITS = 2064,
    IDC_KEYPAD_LOCKOUT = 2065,
    IDC_LABEL_WRONG_CODES = 2066,
    IDC_MASTER_NO_CLOCK = 2067,
    IDC_NO_PANEL_RESET = 2068,
    IDC_TROUBLE_BEEP_CANCEL = 2069,
    IDC_TAMPER_SIREN_DISARMED = 2070,
    IDC_RF_TAMPER = 2071,
    IDC_PGM_EXPANDER_TAMPER = 2072,
    IDC_KEYPAD_AS_ZERO = 2073,
    IDC_NO_CARD_PGM_REPORT = 2074,
    IDC_DING_REMOTE = 2075,
    IDC_DING_ARM = 2076,
    IDC_DING_DISARM = 2077,
    IDC_DING_EXIT = 2078,
    IDC_DING_BEFORE_AUTOARM = 2079,
    IDC_DING_AFTER_EXIT = 2080,
    IDC_SIREN_KEYPAD_BUZZER = 2081,
    IDC_ZONE_EXPANDER_TAMPER = 2082,
    IDC_DURESS_SIREN = 2083,
    IDC_LOCKOUT_SIREN = 2084,
    IDC_ROUNDS_OK_REPORT = 2085,
    IDC_LABEL_TEST_TIME = 2089,
    IDC_LABEL_WELCOME_TEXT = 2091,
    IDC_LABEL_TEST_INTERVAL = 2094,
    IDC_CALLBACK_REQUIRED = 2111,
    IDC_ANSWER_PC = 2112,
    IDC_LABEL_CALLBACK_PHONE = 2113,
    IDC_AUTO_EVENT_UPLOAD = 2114,
    IDC_ANSWER_QUERIES = 2116,
    IDC_LABEL_CALL_TIME = 2117,
    IDC_DOUBLE_REPORT = 2119,
    IDC_ALARMS_DIAL = 2120,
    IDC_AC_LOSS_DIALS = 2121,
    IDC_DURESS_DIALS = 2122,
    IDC_SELECTIVE_DIALER = 2124,
    // Partition A; partition B's twin is the id plus kPartitionBOffset.
    IDC_QUICK_ARM_A = 2128,
    // For example, IDC_QUICK_INSTANT_STAY_A is 2129, so its partition B twin is 2161; the last id
    // of the block, 2151, maps to 2183.
    IDC_QUICK_INSTANT_STAY_A = 2129,
    IDC_QUICK_STAY_A = 2130,
    IDC_QUICK_FORCED_A = 2131,
    IDC_CARD_DISARM_CONFIRM_A = 2132,
    IDC_FORCED_ZONES_A = 2133,
    IDC_INACTIVITY_ARM_A = 2138,
    IDC_STAY_IF_NOT_LEFT_A = 2139,
    IDC_AUTOARM_STAY_A = 2140,
    IDC_AUTOARM_FORCED_A = 2141,
    IDC_EXIT_BEEP_A = 2142,
    IDC_QUIET_STAY_A = 2143,
    IDC_LABEL_EXIT_DELAY_A = 2144,
    IDC_LABEL_EXIT_UNIT_A = 2145,
    IDC_KEY_MEDICAL_A = 2146,
    IDC_KEY_SERVICE_A = 2147,
    IDC_KEY_FIRE_A = 2148,
    IDC_KEY_PANIC_A = 2149,
    IDC_MEDICAL_SIREN_A = 2150,
    IDC_PANIC_SIREN_A = 2151,
    // Labels of our own for controls the template leaves unnamed.
    IDC_LABEL_DIAL_PREFIX = 7434,
};

// Offset from a partition A control to its partition B twin.
inline constexpr int kPartitionBOffset = 32;

// The installer page: identification, the installer's two users, zones,
// general and partition options, PGMs, rounds, keypads, telephone line and
// voice dialer. Its four lists follow the panel model; the zone option
// cells follow the zone type rules.
class CPageInst : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int IDD = 151;
    // Both arguments are bound to the reference members m_values and m_report, so the objects
    // passed in must outlive the page.
    CPageInst(InstallerValues& values, ReportValues& report, QWidget* parent = nullptr);

    void OnInitDialog() override;
    void DoDataExchange(DataExchange* pDX) override;
    void OnModelChanged(const PanelModelData& model) override;

    // Lists and rules.
    void RebuildInstallerLists();
    void SetupUserColumns();
    void UpdateUserPartitionColumns();
    void SetupZoneColumns();
    void SetZoneRowCount(int rows);
    void UpdateZonePartitionColumns();
    void SetupPgmList();
    void UpdatePgmPartitionColumns();
    void SetupKeypadList();
    void UpdateKeypadPartitionColumns();
    void UpdateZoneRowOptions(int row);
    void UpdatePartitionControls();
    void UpdateAutoArmControls();
    // `cell` holds the column in its high 16 bits and the row in its low 16.
    int OnListCheckClick(int listId, int cell);
    int OnListComboSelChange(int listId, int cell);
    void OnUsersColumnClick(int column);
    void OnZonesColumnClick(int column);

    // The model the lists were built for.
    const PanelModelData& Model() const { return m_model; }

    InstallerValues& m_values;
    ReportValues& m_report;

    // Each list pointer, like m_pReportDlg, starts null, so any code that runs before the lists
    // exist must tolerate nullptr.
    CListCtrlEx* m_listUsers = nullptr;
    CListCtrlEx* m_listZones = nullptr;
    CListCtrlEx* m_listPgms = nullptr;
    CListCtrlEx* m_listKeypads = nullptr;
    // Where the reporting dialog (m_reportDlg) sits, below the voice dialer.
    QVBoxLayout* m_reportSlot = nullptr;
    CReportDlg* m_pReportDlg = nullptr;

    uint8_t m_nListsModel = 0;

    // Static, so every page shares a single instance of each legend colour.
    static const QColor kLegendRed;
    static const QColor kLegendGreen;
    static const QColor kLegendBlue;

private:
    void BuildControls();
    void Exchange(DataExchange* pDX, InstallerValues& v);
    void UpdateZoneLegend();
    bool IsPartitioned() const;
    void ToggleColumn(CListCtrlEx* list, int column, int firstRow, int rowEnd);
    void FitList(CListCtrlEx* list);

    // Held by value, so the reference that Model() returns lives as long as the page and reflects
    // any later assignment to this copy.
    PanelModelData m_model;
};

// The program sheet's installer page (null while there is no sheet).
CPageInst* GetPageInst();

} // namespace corvane
