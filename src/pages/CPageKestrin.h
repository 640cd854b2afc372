#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "widgets/WindowMessageTarget.h"
#include "link/module/KestrinSettings.h"
#include "pages/CPropertyPage.h"

class QComboBox;

namespace corvane {

struct ProgramContext;
struct KestrinDeviceInfo;
class CUploadDoc;
class CUpdateDlg;

// The communicator-module page: the module's link, its settings and its
// firmware. Created by start-up before the sheet, which shows it as its
// fifth page; the module link threads post their results to it.
class CPageKestrin : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int IDD = 168;

    // Device information (read-only edits).
    static constexpr int IDC_MODEL = 2601;
    static constexpr int IDC_HW_REVISION = 2602;
    static constexpr int IDC_SW_REVISION = 2603;
    static constexpr int IDC_IP = 2604;
    static constexpr int IDC_MAC = 2605;
    static constexpr int IDC_ID = 2606;
    static constexpr int IDC_SERIAL = 2607;
    static constexpr int IDC_LINK = 2608;
    // Settings.
    static constexpr int IDC_ACCOUNT = 2613;
    static constexpr int IDC_PASSWORD_CHECK = 2614;
    static constexpr int IDC_PASSWORD = 2615;
    static constexpr int IDC_LOCAL_PORT = 2616;
    static constexpr int IDC_PORT_CHECK = 2617;
    static constexpr int IDC_SECONDARY_SERVER = 2620;
    static constexpr int IDC_SERVER1_ADDRESS = 2622;
    static constexpr int IDC_SERVER1_PORT = 2623;
    static constexpr int IDC_SERVER1_KEEPALIVE = 2624;
    static constexpr int IDC_SERVER1_PROTOCOL = 2625;
    static constexpr int IDC_EVENT_PARTITION = 2632;
    static constexpr int IDC_EVENT_USER = 2633;
    // PGM row i: control + 8 * i.
    static constexpr int IDC_PGM_LATCH = 2643;
    static constexpr int IDC_PGM_TIME = 2644;
    static constexpr int IDC_PGM_UNIT = 2645;
    static constexpr int IDC_PGM_PURPOSE = 2646;
    static constexpr int IDC_PGM_EVENT = 2647;
    static constexpr int IDC_PGM_STATE = 2648;
    static constexpr int IDC_PGM_BUTTON = 2649;
    static constexpr int IDC_INPUT1_EVENT = 2679;
    static constexpr int IDC_INPUT1_STATE = 2680;
    static constexpr int IDC_INPUT2_EVENT = 2682;
    static constexpr int IDC_INPUT2_STATE = 2683;
    static constexpr int IDC_TAMPER_EVENT = 2685;
    static constexpr int IDC_TAMPER_STATE = 2686;
    static constexpr int IDC_JAMMING_STATE = 2706;
    static constexpr int IDC_RSSI = 2717;
    static constexpr int IDC_ENCRYPT = 2739;
    static constexpr int IDC_CHECK_UPDATES = 2740;
    static constexpr int IDC_DHCP = 2743;
    static constexpr int IDC_SERVER1_ENCRYPT = 2750;
    static constexpr int IDC_SERVER1_STATIC_KEY = 2751;
    static constexpr int IDC_LOAD_DEFAULTS = 2762;
    static constexpr int IDC_SAVE_DEFAULTS = 2763;
    static constexpr int IDC_IP_ADDRESS = 2770; // 2770-2774: address, mask, gateway, DNS 1, DNS 2
    static constexpr int IDC_SERVER2_ENCRYPT = 2780;
    static constexpr int IDC_SERVER2_STATIC_KEY = 2781;
    static constexpr int IDC_SERVER2_ADDRESS = 2783;
    static constexpr int IDC_SERVER2_PORT = 2784;
    static constexpr int IDC_SERVER2_KEEPALIVE = 2785;
    static constexpr int IDC_SERVER2_PROTOCOL = 2786;

    // Texts the page shows.
    static constexpr uint32_t IDS_UNCHANGED_SETTINGS = 53;
    static constexpr uint32_t IDS_CONNECTING = 16;
    static constexpr uint32_t IDS_CONNECTED = 19;
    static constexpr uint32_t IDS_DISCONNECTING = 21;
    static constexpr uint32_t IDS_DISCONNECTED = 84;

    explicit CPageKestrin(QWidget* parent = nullptr);
    ~CPageKestrin() override;

    KestrinSettings m_settings = KestrinDefaultSettings;      // as edited
    KestrinSettings m_savedSettings = KestrinDefaultSettings; // as last read from the module

    // Unpacked bits of the settings (see DoDataExchange).
    int m_bEncrypt = 0;
    int m_bCheckUpdates = 0;
    int m_bDhcp = 0;
    int m_bSecondaryServer = 0;
    std::array<int, 2> m_bServerEncrypt{};
    std::array<int, 2> m_bServerStaticKey{};
    std::array<int, 2> m_nServerProtocol{};
    std::array<int, 4> m_bPgmLatch{};
    std::array<std::string, 2> m_strServerAddress; // 8-bit texts (ASCII host names or dotted addresses)
    std::array<QComboBox*, 4> m_comboPgmUnit{};
    std::array<QComboBox*, 2> m_comboProtocol{};

    // The module page is the sheet's page on screen.
    bool g_KestrinPageActive = false;

    // The program's context: the module link threads post to this page from now on.
    void SetContext(ProgramContext& ctx);

    // The module commands the document forwards here.
    bool StartConnect(int mode);
    // Nothing while a logout runs: that one ends the link.
    void Disconnect();
    void StartReadSettings();
    // Takes the controls into the record (nothing is sent when a field is
    // refused); an unchanged record is sent only after the user confirms.
    void StartWriteSettings();
    // Refused while that PGM's last command runs; its button is off until it ends.
    void StartPgm(int index);
    void RunFirmwareUpdate();
    // The page's command buttons follow the work under way (a PGM button is
    // off from its click until its answer, every one while a logout or a
    // firmware update runs)
    // and the module's PGM count; so does the Start of an open update dialog.
    void UpdateCommandButtons();

    // What the link threads report, handled on the user-interface thread.
    void ShowKestrinDeviceInfo(const KestrinDeviceInfo& info);
    void SetKestrinIoStates(uint8_t a, uint8_t b);
    void EnableModelControls();
    void OnKestrinConnectDone(uint32_t result);
    void OnKestrinDisconnected(uint32_t error, uint32_t information);

    // Own buttons.
    void OnPasswordCheck();
    void OnPortCheck();
    void OnDhcpCheck();
    void OnSecondaryServerCheck();
    void OnPgm1() { StartPgm(0); }
    void OnPgm2() { StartPgm(1); }
    void OnPgm3() { StartPgm(2); }
    void OnPgm4() { StartPgm(3); }
    void OnLoadDefaults();

    // Where "Kestrin.def" is saved: the folder "Salvar" writes the connection file to.
    static std::filesystem::path DefaultsPath();
    // m_settings from "Kestrin.def" where ConfigReadPath finds it (the built-in record when it cannot be
    // read); m_savedSettings := the built-in record.
    void LoadKestrinDefaults();
    // Takes the controls and writes the record to "Kestrin.def"; false when
    // a field was refused or the file could not be written (7106 shown).
    bool SaveKestrinDefaults();

    // The record in the settings file. Storing takes the controls first:
    // false (record untouched) when a field was refused. Loading shows it.
    bool Serialize(KestrinSettings& record, bool storing);
    // The document's file steps go through Serialize while this page lives.
    void AttachToDocument(CUploadDoc& document);

    // The last module status text shown (string id).
    uint32_t ModuleStatus() const { return m_moduleStatus; }

    void OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void DoDataExchange(DataExchange* pDX) override;

protected:
    void customEvent(QEvent* event) override;
    // A message the module link threads posted; the handler owns lParam's block.
    virtual void OnWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam);

private:
    // The module's capabilities as the last device information gave them.
    int PgmCount() const;
    bool HasInputs() const;
    bool HasTamper() const;
    bool HasGprs() const;
    // Both directions on `k` (the record itself when loading, a copy when storing).
    void Exchange(DataExchange* pDX, KestrinSettings& k);
    void ExchangeServer(DataExchange* pDX, KestrinSettings& k, int server);
    void SetModuleStatus(uint32_t stringId);
    void RefreshActivePageUi();
    void StopKeepAlive();
    // A module command given while a logout or a firmware update runs or
    // the link is down: refused, with a message.
    bool RefusedWithoutLink();
    void EnableRange(int first, int last, bool enable);

    ProgramContext* m_pCtx = nullptr;
    CUpdateDlg* m_updateDialog = nullptr; // while RunFirmwareUpdate shows it
    WindowMessageTarget m_target{this};
    uint32_t m_moduleStatus = IDS_DISCONNECTED;
    bool m_logoutGiven = false; // Stop given since the last link-down report
};

} // namespace corvane
