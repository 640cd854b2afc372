#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "widgets/DialogExt.h"
#include "link/module/ConnectionGlobals.h"

class QGridLayout;
class QLineEdit;
class QVBoxLayout;

namespace corvane {

class CIpAddressCtrl;

// What the connection dialogs share: their control ids and the builders of
// their rows. Each dialog takes its values from the connection globals when
// it is made and puts them back only after a successful exchange.
class ConnectionDlg : public DialogExt {
    Q_OBJECT
public:
    enum ControlId : int {
        IDOK = 1,
        IDCANCEL = 2,
        IDC_SAVE = 113,
        IDC_CONNECT = 114,
        IDC_CONNECT_TO = 903,     // group "Conectar em:"
        IDC_ADDRESS_LABEL = 904,
        IDC_PORT_LABEL = 905,
        IDC_BROADCAST = 906,
        IDC_CALLBACK_GROUP = 907,
        IDC_CALLBACK_ADDRESS_LABEL = 908,
        IDC_CALLBACK_PORT_LABEL = 909,
        IDC_CLIENT_GROUP = 910,
        IDC_ACCOUNT_LABEL = 911,
        IDC_PASSWORD_LABEL = 912,
        IDC_PANEL_ID_LABEL = 913,
        IDC_PC_ID_LABEL = 914,
        IDC_DEFAULT_IDS = 915,
        IDC_LOCAL_PORT_LABEL = 916,
        IDC_UPDATE_GROUP = 917,
        IDC_UPDATE_ADDRESS_LABEL = 918,
        IDC_UPDATE_PORT_LABEL = 919,
        IDC_PANEL_ADDRESS = 925,
        IDC_PANEL_PORT = 926,
        IDC_CALLBACK_SERVER = 927,
        IDC_CALLBACK_PORT = 928,
        IDC_ACCOUNT = 929,
        IDC_PASSWORD = 930,
        IDC_PANEL_ID = 931,
        IDC_PC_ID = 932,
        IDC_UPDATE_SERVER = 933,
        IDC_UPDATE_PORT = 934,
        IDC_LOCAL_PORT = 935,
    };

    // The message a port outside 0 to 65535 gets (the panel port has 5097).
    static constexpr uint32_t IDS_PORT_RANGE_ANY = 5096;
    // Panel ID and PC ID with the default IDs.
    static constexpr uint16_t kDefaultId = kDefaultConnectionId;

    ConnectionDlg(ConnectionGlobals& globals, QWidget* parent);

    ConnectionGlobals& Globals() const { return m_globals; }

protected:
    // A titled group of label and field rows, added to the dialog's column.
    QGridLayout* AddGroup(int groupId);
    // A row: the label `labelId` and `field` with id `fieldId`.
    void AddRow(QGridLayout* grid, int labelId, QWidget* field, int fieldId, QWidget* extra = nullptr);
    // A host name (wide) or a number (narrow).
    QLineEdit* AddEdit(QGridLayout* grid, int labelId, int editId, bool host);
    // Hexadecimal digits, at most four.
    QLineEdit* AddHexEdit(QGridLayout* grid, int labelId, int editId);
    // The module password: four printable ASCII characters.
    QLineEdit* AddPasswordEdit(QGridLayout* grid);
    CIpAddressCtrl* AddAddressRow(QGridLayout* grid);
    // Buttons at the bottom; Enter clicks `defaultId`.
    void AddButtons(std::initializer_list<int> ids, int defaultId);
    // Caption and texts of the listed controls from the string table.
    void SetTexts(uint32_t captionId, std::initializer_list<int> ids);
    // Labels 913, 914 and edits 931, 932.
    void EnableIdFields(bool enable);
    // Broadcast ticked: the address control shows 255.255.255.255; cleared:
    // the stored panel address. `address` follows.
    void ShowBroadcast(bool on, uint32_t& address);

    // Saving only: a port outside min to 65535 shows `messageId` and fails
    // the exchange at its field.
    static void DDV_Port(DataExchange* pDX, int port, int min, uint32_t messageId);

    // Sized to fit the screen it opens on.
    void showEvent(QShowEvent* event) override;

    ConnectionGlobals& m_globals;

private:
    std::vector<QGridLayout*> m_grids;
    // The column of groups, scrolled when the screen is too low for it.
    QVBoxLayout* m_fields = nullptr;
};

// "Configurações IP": every connection setting; "Salvar" writes the
// connection file, OK hands the values to the caller.
class CModemDlg : public ConnectionDlg {
    Q_OBJECT
public:
    explicit CModemDlg(ConnectionGlobals& globals, QWidget* parent = nullptr);

    void DoDataExchange(DataExchange* pDX) override;

    // The dialog's values after OK (IDs 8264 with the default IDs).
    const ConnectionGlobals& Values() const { return m_values; }
    // Copies every value into `globals`: panel address and port, callback
    // server and port, update server and port, own port, account, module
    // password and the ID settings (the update Defaults stay).
    void ApplyTo(ConnectionGlobals& globals) const;

    int m_bBroadcast = 0;

protected:
    void OnInitDialog();
    void OnOK();
    void OnSave();
    void OnBroadcast();
    void OnDefaultIds();

private:
    // After a successful exchange: the default IDs replace the ID fields.
    bool Collect();

    ConnectionGlobals m_values;
    int m_panelPort; // wider than the global, so 65536 is refused and not wrapped
};

// "Conectar": the panel's address, port and module password (and the IDs
// when the default IDs are not used) for the next direct connection.
class CallMeDlg : public ConnectionDlg {
    Q_OBJECT
public:
    explicit CallMeDlg(ConnectionGlobals& globals, QWidget* parent = nullptr);

    void DoDataExchange(DataExchange* pDX) override;

    uint32_t m_panelAddress;
    int m_bBroadcast = 0;
    uint16_t m_panelPort;
    std::string m_password;
    uint16_t m_panelId;
    uint16_t m_pcId;

protected:
    void OnInitDialog();
    void OnBroadcast();
    void OnConnect();
};

// "Callback": the callback server and the account, module password (and
// IDs) the module calls back with.
class CallbackDlg : public ConnectionDlg {
    Q_OBJECT
public:
    explicit CallbackDlg(ConnectionGlobals& globals, QWidget* parent = nullptr);

    void DoDataExchange(DataExchange* pDX) override;

    std::string m_callbackServer;
    int m_callbackPort;
    uint16_t m_account;
    std::string m_password;
    uint16_t m_panelId;
    uint16_t m_pcId;

protected:
    void OnInitDialog();
    void OnConnect();
};

} // namespace corvane
