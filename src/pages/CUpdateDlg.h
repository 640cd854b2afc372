#pragma once
#include <cstdint>
#include <string>

#include "widgets/CTextProgressCtrl.h"
#include "widgets/DialogExt.h"
#include "widgets/WindowMessageTarget.h"

namespace corvane {

struct ProgramContext;

// The firmware-update dialog: the update server's address and port, Start
// and Defaults, the module's version and the one being installed, the
// update's status and progress. The update runs on its own thread and
// reports through the program's firmware update, which passes the reports
// to this dialog while it is open; closing it does not stop the update.
// The module page runs it modally (exec).
class CUpdateDlg : public DialogExt {
    Q_OBJECT
public:
    enum {
        IDD = 428,
        IDC_SERVER = 951,
        IDC_PORT = 952,
        IDC_CURRENT_VERSION = 953,
        IDC_NEW_VERSION = 954,
        IDC_PROGRESS = 955,
        IDC_SERVER_LABEL = 958,
        IDC_PORT_LABEL = 959,
        IDC_START = 960,
        IDC_DEFAULTS = 961,
        IDC_VERSION_GROUP = 962,
        IDC_CURRENT_LABEL = 963,
        IDC_NEW_LABEL = 964,
        IDC_STATUS_GROUP = 965,
        IDC_STATUS = 966,
        IDC_CLOSE = 1,
    };

    explicit CUpdateDlg(ProgramContext& ctx, QWidget* parent = nullptr);
    ~CUpdateDlg() override;

    void DoDataExchange(DataExchange* pDX) override;
    // Start is offered only when an update can start: the module link up, no
    // logout and no update under way. The module page calls it whenever the
    // command states change, as the link may end while the dialog is open.
    void UpdateStart();
    // Puts an 8-bit (UTF-8) text into one of the dialog's controls.
    void SetItemTextA(int id, const std::string& text);

    std::string m_strServer; // dotted IPv4 address or host name
    uint16_t m_nPort = 0;
    CTextProgressCtrl* m_progress = nullptr;

protected:
    void OnInitDialog();
    void OnDefaults();
    void OnStart();
    void customEvent(QEvent* event) override;

private:
    ProgramContext& m_ctx;
    WindowMessageTarget m_target{this};
    bool m_moduleGone = false; // an update ended in the module's restart or a Stop
};

} // namespace corvane
