#pragma once
#include <QColor>

#include "document/PageValues.h"
#include "model/PanelModel.h"
#include "pages/CPropertyPage.h"

namespace corvane {

class CListCtrlEx;

// Control ids of the master page (each is also the control's objectName).
enum MasterControl : int {
    IDC_AMBUSH_DIGIT = kIdcAmbushDigit,
    IDC_FOLLOW_ME1 = 2202, // to 2205
    IDC_M_CALL_TIME = 2206,
    IDC_M_DIAL_SEQUENCES = 2207,
    IDC_M_ROUNDS_START = 2208,
    IDC_M_ROUNDS_END = 2209,
    IDC_M_ROUNDS_PERIOD = 2210,
    IDC_M_ROUNDS_WARNING = 2211,
    IDC_M_AUTOARM_TIME_A = 2212,
    IDC_M_AUTODISARM_TIME_A = 2213,
    IDC_M_INACTIVITY_TIME_A = 2214,
    IDC_LABEL_AMBUSH = 2218,
    IDC_MASTER_USERS = kIdcMasterUserList,
    IDC_LEGEND_AD = 2221,
    IDC_LEGEND_EH = 2222,
    IDC_LEGEND_IK = 2223,
    IDC_LEGEND_P = 2224,
    IDC_GROUP_VOICE = 2225,
    IDC_LABEL_FOLLOW_ME1 = 2226, // to 2229
    IDC_M_ANSWERS_CALLS = 2230,
    IDC_LABEL_M_CALL_TIME = 2231,
    IDC_M_VOICE_MODULE = 2232,
    IDC_M_DOUBLE_REPORT = 2233,
    IDC_M_ALARMS_DIAL = 2234,
    IDC_M_AC_LOSS_DIALS = 2235,
    IDC_M_DURESS_DIALS = 2236,
    IDC_M_LOW_BATTERY_DIALS = 2237,
    IDC_M_SELECTIVE_DIALER = 2238,
    IDC_GROUP_M_ROUNDS = 2239,
    IDC_LABEL_M_ROUNDS_START = 2240, // to 2243
    IDC_LABEL_M_DIAL_SEQUENCES = 2244,
    IDC_MASTER_PGMS = 2245,
    IDC_GROUP_M_PGMS = 2246,
    IDC_GROUP_M_PART_A = 2248,
    IDC_LABEL_M_ARM_TIME_A = 2249, // to 2252
    IDC_M_AUTOARM_TIME_B = 2256,
    IDC_M_AUTODISARM_TIME_B = 2257,
    IDC_M_INACTIVITY_TIME_B = 2258,
    IDC_GROUP_M_PART_B = 2259,
    IDC_LABEL_M_ARM_TIME_B = 2260, // to 2263
};

// Offset from a partition A label to its partition B twin.
inline constexpr int kMasterPartitionBOffset = 11;

// The master page: what the panel's master user may program: the duress
// digit, the users' codes, names and permissions (row 0 is the master user),
// the voice dialer's numbers and options, the rounds, the timed arming of
// both partitions and the PGM switching times. Most of these also live on
// the installer page; each page's saving exchange hands them to the other.
class CPageMaster : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int IDD = 111;
    // User list columns.
    static constexpr int kColumnLabel = 1;
    static constexpr int kColumnCode = 2;
    static constexpr int kColumnName = 3;
    static constexpr int kColumnFirstLetter = 4;
    static constexpr int kColumnFirstPgm = 15;
    static constexpr int kUserNameChars = 20; // the settings file keeps 20 bytes

    explicit CPageMaster(MasterValues& values, QWidget* parent = nullptr);

    void OnInitDialog() override;
    void DoDataExchange(DataExchange* pDX) override;
    void OnModelChanged(const PanelModelData& model) override;

    void SetupUserColumns();
    void SetupPgmList();
    void RebuildMasterLists();
    // A click on a permission or PGM column heading: clears the column's
    // enabled ticked cells, or ticks them all when none was ticked.
    void OnUsersColumnClick(int column);
    // Rows at and beyond the panel's user count are not stored: their cells
    // are locked; the master user's permissions are edited on the installer
    // page: row 0's check cells are disabled.
    void UpdateUserRowLocks();

    const PanelModelData& Model() const { return m_model; }

    MasterValues& m_values;
    CListCtrlEx* m_listUsers = nullptr;
    CListCtrlEx* m_listPgms = nullptr;
    uint8_t m_nListsModel = 0;

    static const QColor kLegendRed;
    static const QColor kLegendGreen;
    static const QColor kLegendBlue;

private:
    void BuildControls();
    void Exchange(DataExchange* pDX, MasterValues& v);

    PanelModelData m_model;
};

// The sheet's master page; null before the program's window exists.
CPageMaster* GetPageMaster();

} // namespace corvane
