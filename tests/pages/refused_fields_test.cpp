/*
 * Drives each window that owns numeric fields through a table of rows: it retypes one field,
 * clicks the button that stores the fields, and checks what follows. Window builds the chosen host
 * over a fresh ProgramContext and a temporary config path, and records which dialog item stores
 * the fields. A refused row expects exactly one message, from the recorded message boxes or from a
 * BalloonTip child of the field, with the window still shown and the focus back in that field. A
 * taken row expects no message and reads the stored value back through a Stored function given the
 * same Window.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <chrono>
#include <functional>
#include <memory>

#include "MessageRecorder.h"
#include "app/ConnectionDialogs.h"
#include "document/ConfigPath.h"
#include "link/module/KestrinDeviceInfo.h"
#include "link/module/KestrinSettings.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageKestrin.h"
#include "pages/CUpdateDlg.h"
#include "platform/StringTable.h"
#include "widgets/AppMessageBox.h"
#include "widgets/BalloonTip.h"
#include "widgets/DialogHelpers.h"

using namespace corvane;
using namespace std::chrono_literals;
using D = ConnectionDlg;

namespace {

// Chooses which window Window builds; it is also a data column, hence the Q_DECLARE_METATYPE
// below.
enum class Host { Options, CallMe, Callback, Update, Module };

// Loads a resource string by id, so expected messages follow the string table rather than literal
// text.
QString S(uint32_t id) { return QString::fromStdString(LoadResString(id)); }
// Fills the two placeholders of string 61714 with the bounds 0 and 65535; the CallMe and Update
// port rows expect this exact text.
QString Range() { return S(61714).arg(0).arg(65535); }

// The windows with numeric fields, each with what it needs and the button
// that stores its fields.
struct Window {
    // Declared first, so it is destroyed after widget and ctx, and the directory g_ConfigPath
    // points into exists for the window's whole life.
    QTemporaryDir dir;
    ProgramContext ctx;
    std::unique_ptr<QWidget> widget;
    // Dialog item id of the button that stores the fields; the test looks it up in widget and
    // clicks it.
    int storeButton = 0;

    explicit Window(Host host)
    {
        // Points the global config path into the temporary directory, so anything written through
        // g_ConfigPath stays inside it and each Window starts from a new directory.
        g_ConfigPath = dir.filePath("ZoduzARA.cfg").toStdString();
        ConnectionGlobals& g = ctx.connection;
        g.g_UseDefaultIds = 0;
        // The server field starts out as a valid dotted address, so only the field a row retypes
        // can be refused.
        g.g_UpdateServer = "127.0.0.1";
        switch (host) {
        case Host::Options:
            widget = std::make_unique<CModemDlg>(g);
            storeButton = D::IDOK;
            break;
        case Host::CallMe:
            widget = std::make_unique<CallMeDlg>(g);
            storeButton = D::IDC_CONNECT;
            break;
        case Host::Callback:
            widget = std::make_unique<CallbackDlg>(g);
            storeButton = D::IDC_CONNECT;
            break;
        case Host::Update: {
            // A link as after an opening, without a socket: an update started
            // here sends nothing and ends at the acknowledge's time-out.
            KestrinDeviceInfo info;
            info.firmware = {4, 3, 2, 1};
            ctx.kestrin.SetDeviceInfo(info);
            ctx.kestrin.g_KestrinLinkUp = 1;
            // A short acknowledge time-out, so an update begun by a taken Update row ends soon;
            // the destructor's Join waits for it.
            ctx.timeouts.updateAck = 100ms;
            widget = std::make_unique<CUpdateDlg>(ctx);
            storeButton = CUpdateDlg::IDC_START;
            break;
        }
        case Host::Module: {
            auto page = std::make_unique<CPageKestrin>(nullptr);
            // The context is given before OnSetActive, so the page's activation works on this
            // Window's ctx.
            page->SetContext(ctx);
            page->OnSetActive();
            widget = std::move(page);
            storeButton = CPageKestrin::IDC_SAVE_DEFAULTS;
            break;
        }
        }
    }
    ~Window()
    {
        // Waits for a firmware update that an Update row's Start may have begun, before widget and
        // ctx are destroyed.
        ctx.firmwareUpdate.Join();
    }

    // Only meaningful for Host::Options: the static_cast does no type check.
    const CModemDlg& Options() const { return static_cast<const CModemDlg&>(*widget); }
    // Only meaningful for Host::Module; returns the page's settings record that the Module rows
    // read words from.
    const KestrinSettings& Module() const { return static_cast<const CPageKestrin&>(*widget).m_settings; }
};

// Where a taken field's value went.
using Stored = std::function<int(const Window&)>;

} // namespace

// Both column types must be registered metatypes for QTest::addColumn and QFETCH to carry them.
Q_DECLARE_METATYPE(Host)
Q_DECLARE_METATYPE(Stored)

class RefusedFieldsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the host, the field's dialog id and the text to type, then either the
    // expected message or the value that stored must read back.
    void refusedFieldSaysWhyAndTakesTheFocus_data()
    {
        QTest::addColumn<Host>("host");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: taken
        QTest::addColumn<int>("value");       // taken: what `stored` reads afterwards
        QTest::addColumn<Stored>("stored");
        // Refused rows carry a zero value and an empty Stored; the test never reads either for
        // them.
        auto refused = [](const char* name, Host host, int field, const QString& typed, const QString& message) {
            QTest::newRow(name) << host << field << typed << message << 0 << Stored();
        };
        // Taken rows carry an empty message, which is what the test branches on.
        auto taken = [](const char* name, Host host, int field, const QString& typed, int value, Stored stored) {
            QTest::newRow(name) << host << field << typed << QString() << value << stored;
        };

        using K = KestrinSettings;
        const int K_ACCOUNT = CPageKestrin::IDC_ACCOUNT;
        const int K_EVENT_CODE = 2626; // the first local-event code
        const int K_SERVER_PORT = CPageKestrin::IDC_SERVER1_PORT;
        // Fields do not share one message: above-65535 panel ports use string 5097 here, while
        // callback, update and own ports use 5096.
        refused("options: panel port 65536", Host::Options, D::IDC_PANEL_PORT, "65536", S(5097));
        refused("options: panel port no number", Host::Options, D::IDC_PANEL_PORT, "x", S(61712));
        refused("options: callback port 70000", Host::Options, D::IDC_CALLBACK_PORT, "70000", S(5096));
        refused("options: update port 70000", Host::Options, D::IDC_UPDATE_PORT, "70000", S(5096));
        refused("options: own port no number", Host::Options, D::IDC_LOCAL_PORT, "", S(61712));
        refused("options: own port 70000", Host::Options, D::IDC_LOCAL_PORT, "70000", S(5096));
        refused("options: update server 192.168.1", Host::Options, D::IDC_UPDATE_SERVER, "192.168.1", S(7503));
        // OK keeps the account in the dialog's values and hands the IDs over.
        taken("options: account FFFFF keeps four digits", Host::Options, D::IDC_ACCOUNT, "FFFFF", 0xFFFF,
              [](const Window& w) { return w.Options().Values().g_Account; });
        // The digits are read as hexadecimal and the fifth is dropped: 12345 gives 0x1234, not
        // decimal 12345.
        taken("options: PC ID", Host::Options, D::IDC_PC_ID, "12345", 0x1234,
              [](const Window& w) { return w.ctx.connection.g_PcId; });
        // CallMe refuses with Range() rather than the Options messages; the eleven-digit row
        // checks that a value beyond 32 bits is refused, not wrapped into range.
        refused("connect: panel port 65536", Host::CallMe, D::IDC_PANEL_PORT, "65536", Range());
        refused("connect: panel port 99999999999", Host::CallMe, D::IDC_PANEL_PORT, "99999999999", Range());
        refused("connect: panel port no number", Host::CallMe, D::IDC_PANEL_PORT, "x", S(61719));
        taken("connect: panel port 65535", Host::CallMe, D::IDC_PANEL_PORT, "65535", 65535,
              [](const Window& w) { return w.ctx.connection.g_PanelPort; });
        taken("connect: panel ID", Host::CallMe, D::IDC_PANEL_ID, "FFFFF", 0xFFFF,
              [](const Window& w) { return w.ctx.connection.g_PanelId; });
        refused("callback: port 70000", Host::Callback, D::IDC_CALLBACK_PORT, "70000", S(5096));
        refused("callback: port no number", Host::Callback, D::IDC_CALLBACK_PORT, "-", S(61712));
        taken("callback: account", Host::Callback, D::IDC_ACCOUNT, "abcde", 0xABCD,
              [](const Window& w) { return w.ctx.connection.g_Account; });
        refused("update: port 70000", Host::Update, CUpdateDlg::IDC_PORT, "70000", Range());
        refused("update: port no number", Host::Update, CUpdateDlg::IDC_PORT, "porta", S(61719));
        refused("update: server 300", Host::Update, CUpdateDlg::IDC_SERVER, "300", S(7503));
        taken("update: port 65535", Host::Update, CUpdateDlg::IDC_PORT, "65535", 65535,
              [](const Window& w) { return w.ctx.connection.g_UpdatePort; });
        refused("module: server port 70000", Host::Module, K_SERVER_PORT, "70000", S(7501));
        refused("module: server port 99999999999", Host::Module, K_SERVER_PORT, "99999999999", S(7501));
        refused("module: event code no number", Host::Module, K_EVENT_CODE, "", S(61719));
        // Only three characters are kept and read as decimal: 65535 gives 655.
        taken("module: event code 65535 keeps three digits", Host::Module, K_EVENT_CODE, "65535", 655,
              [](const Window& w) { return w.Module().Word(K::kCodeCallbackRequest); });
        // The built-in record's account is FFFF already.
        taken("module: account", Host::Module, K_ACCOUNT, "12345", 0x1234,
              [](const Window& w) { return w.Module().Word(K::kAccount); });
    }

    // Every refusal shows the field's message (a box, or a balloon at the
    // field) and leaves the focus in that field; a taken value shows nothing
    // and is stored.
    void refusedFieldSaysWhyAndTakesTheFocus()
    {
        QFETCH(Host, host);
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, value);
        QFETCH(Stored, stored);
        // Created before the window, so every message box shown during the row is recorded in
        // boxes.texts.
        corvane::testing::MessageRecorder boxes;
        Window w(host);
        QWidget* window = w.widget.get();
        window->show();
        window->activateWindow();
        // Waits for activation so that focus set on the field is real and the final focusWidget
        // comparison means something.
        QVERIFY(QTest::qWaitForWindowActive(window));

        auto* edit = GetDlgItemAs<QLineEdit>(window, field);
        QVERIFY(edit);
        edit->setFocus();
        // Select-all then Delete empties the field as a user would, so the typed text replaces
        // whatever the window filled in.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        auto* store = GetDlgItemAs<QAbstractButton>(window, w.storeButton);
        QVERIFY(store);
        // Clicks inside the button, 6 pixels from its left edge and halfway down.
        QTest::mouseClick(store, Qt::LeftButton, {}, QPoint(6, store->height() / 2));

        // The balloon, if any, is a child of the field; it is null when the refusal used a box or
        // nothing was refused.
        auto* balloon = edit->findChild<BalloonTip*>();
        if (message.isEmpty()) {
            QCOMPARE(boxes.texts, QStringList());
            QVERIFY(!balloon);
            // Update is excluded because its Start begins an update instead of ending the dialog;
            // for the other hosts a taken value must have accepted the dialog.
            if (auto* dialog = qobject_cast<QDialog*>(window); dialog && host != Host::Update)
                QCOMPARE(dialog->result(), int(QDialog::Accepted));
            QCOMPARE(stored(w), value);
            return;
        }
        // Box texts and the balloon text are merged, so a row need not say which one its field
        // uses; exactly one message must appear.
        const QStringList shown = balloon ? boxes.texts + QStringList{balloon->text()} : boxes.texts;
        QCOMPARE(shown, QStringList{message});
        QVERIFY(window->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
    }
};

QTEST_MAIN(RefusedFieldsTest)
#include "refused_fields_test.moc"
