#pragma once
#include <array>
#include <optional>

#include <QFont>
#include <QString>

#include "document/PageValues.h"
#include "pages/CPropertyPage.h"

class QTableView;
class QTableWidget;
class QPushButton;

namespace corvane {

class CListZones;
class CUploadDoc;

// The online page: the panel's state during an online session, its
// commands and the panel notes. The main frame's status renderers write the
// status strings, captions and lists; the buttons start the online commands.
class CPageOnline : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int IDD = 153;
    // Status edits.
    static constexpr int IDC_PANEL_TIME = 2401;
    static constexpr int IDC_PC_TIME = 2402;
    static constexpr int IDC_CHIME = 2403;
    static constexpr int IDC_SYSTEM_STATE = 2404;
    static constexpr int IDC_PART_B_STATE = 2405;
    static constexpr int IDC_MODEL = 2406;
    static constexpr int IDC_TROUBLES = 2407;
    static constexpr int IDC_NOTES = 2408;
    // Labels and groups (texts 2412 to 2419, 2428).
    static constexpr int IDC_GROUP_STATUS = 2412;
    static constexpr int IDC_LABEL_PANEL_TIME = 2413;
    static constexpr int IDC_LABEL_PC_TIME = 2414;
    static constexpr int IDC_LABEL_CHIME = 2415;
    static constexpr int IDC_LABEL_STATE = 2416;
    static constexpr int IDC_LABEL_PART_B = 2417;
    static constexpr int IDC_LABEL_MODEL = 2418;
    static constexpr int IDC_LABEL_TROUBLES = 2419;
    static constexpr int IDC_GROUP_NOTES = 2428;
    // Commands and lists.
    static constexpr int IDC_SYNC_TIME = 2420;
    static constexpr int IDC_CHIME_BUTTON = 2421;
    static constexpr int IDC_ARM_A = 2422;
    static constexpr int IDC_ARM_B = 2423;
    static constexpr int IDC_ZONE_LIST = 2424;
    static constexpr int IDC_BYPASS = 2425;
    static constexpr int IDC_PGM_LIST = 2426;
    static constexpr int IDC_PGM_BUTTON = 2427;

    // PGM button captions, kept as each PGM row's item data.
    static constexpr int IDS_PGM_NO_COMMAND = 5008;

    explicit CPageOnline(OnlineValues& values, QWidget* parent = nullptr);
    ~CPageOnline() override;

    void OnInitDialog() override;
    void DoDataExchange(DataExchange* pDX) override;
    // The panel model changed: the zone list gets its zone count.
    void OnModelChanged(const PanelModelData& model) override;

    // Loads the seven status strings into their edits; the notes edit is
    // left as typed.
    void ShowStatusStrings();

    // PGM rows: number, type text, and the string id of the button caption.
    void SetPgmCount(int n);
    void SetPgmRowText(int row, const QString& text);
    void SetPgmItemData(int row, int stringId);
    int GetPgmItemData(int row) const;
    void UpdatePgmButton(int row);
    void UpdateSelectedPgmButton();

    // Commands.
    void OnSyncTime();
    void OnArmSystem();
    void OnArmPartitionB();
    void OnChime();
    void OnBypass();
    void OnPgmToggle();
    void OnZoneItemChanged(int row);
    void OnPgmItemChanged(int row);

    OnlineValues& m_values;
    uint8_t m_bControlsEnabled = 0;
    QFont m_fontBold;
    CListZones* m_listZones = nullptr;
    QTableWidget* m_listPgm = nullptr;

    QString m_strSystemState;
    QString m_strTroubles;
    QString m_strChime;
    QString m_strPanelTime;
    QString m_strPcTime;
    QString m_strModel;
    QString m_strPartBState;

private:
    static constexpr size_t kStatusStrings = 7;
    // What each status edit shows now (empty before its first exchange).
    std::array<std::optional<QString>, kStatusStrings> m_shownStatus;

    void BuildControls();
    void ExchangeStatusStrings(DataExchange* pDX);
    // Arm, cancel the automatic arming or disarm, as the button's caption says.
    void ArmByCaption(int buttonId, int partition);
    static int SelectedRow(const QTableView* list);
};

// The online page of the main sheet.
CPageOnline* GetPageOnline();
// The document the page's commands act on (the main window's), or null.
CUploadDoc* GetOnlineDocument();

} // namespace corvane
