// The connection dialogs: options (defaults, broadcast, own IDs), connect, callback.
#include <QAbstractButton>

#include "ScreenRegistry.h"
#include "app/ConnectionDialogs.h"
#include "widgets/DialogHelpers.h"

namespace corvane::screens {
namespace {

// Each state's settings outlive its dialog.
ConnectionGlobals& Settings(bool ownIds)
{
    // Left default-constructed, for the states that show the default ids.
    static ConnectionGlobals defaults;
    static ConnectionGlobals own = [] {
        ConnectionGlobals g;
        g.g_UseDefaultIds = 0;
        g.g_PanelId = 0x1234;
        g.g_PcId = 0xABCD;
        g.g_CallbackServer = "127.0.0.1";
        return g;
    }();
    // Both objects are function-local statics, so the reference handed to a dialog stays valid
    // after the builder returns.
    return ownIds ? own : defaults;
}

template <class Dlg>
ScreenBuilder Show(bool ownIds, int clickId = 0)
{
    // The dialog is built only when the tool runs the builder, not at registration.
    return [ownIds, clickId] {
        auto dlg = std::make_unique<Dlg>(Settings(ownIds));
        QWidget* raw = dlg.get();
        std::function<void()> whenShown;
        // A clickId of 0 means nothing is clicked; otherwise the button with that id is clicked
        // once the dialog is on screen.
        if (clickId)
            whenShown = [raw, clickId] { GetDlgItemAs<QAbstractButton>(raw, clickId)->click(); };
        return Screen{std::move(dlg), whenShown};
    };
}

const bool kOptionsDefaults = RegisterScreen("options-defaults", Show<CModemDlg>(false));
const bool kOptionsBroadcast =
    RegisterScreen("options-broadcast", Show<CModemDlg>(false, ConnectionDlg::IDC_BROADCAST));
const bool kOptionsOwnIds = RegisterScreen("options-own-ids", Show<CModemDlg>(true));
const bool kConnect = RegisterScreen("connect-dialog", Show<CallMeDlg>(false));
const bool kCallback = RegisterScreen("callback-dialog", Show<CallbackDlg>(true));

} // namespace
} // namespace corvane::screens
