/*
 * Drives the three connection dialogs and the IP address control with simulated keys and clicks,
 * then checks the ConnectionGlobals they leave behind, the file that Salvar writes and the message
 * boxes they raise. Make builds a dialog of each kind over a caller's globals. CallMeDlg and
 * CallbackDlg write into those globals when accepted. CModemDlg hands its fields over through
 * ApplyTo, except for the default-ID box and the IDs, which reach the globals on OK. Before each
 * test, init points g_ConfigPath into an emptied folder of a temporary directory. MessageRecorder
 * captures message texts, and Dump turns the globals into one string, so any change shows in a
 * comparison.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "widgets/AppMessageBox.h"
#include "widgets/CIpAddressCtrl.h"
#include "document/ConfigPath.h"
#include "app/ConnectionDialogs.h"
#include "widgets/DialogHelpers.h"
#include "document/ConnectionConfig.h"
#include "platform/StringTable.h"

using namespace corvane;
namespace fs = std::filesystem;
using D = ConnectionDlg;

namespace {

// Selects which dialog Make builds. The data-driven tests pass it as a column, which is why it is
// declared as a metatype.
enum class Kind { Options, CallMe, Callback };

std::unique_ptr<ConnectionDlg> Make(Kind kind, ConnectionGlobals& g)
{
    switch (kind) {
    case Kind::Options:
        return std::make_unique<CModemDlg>(g);
    case Kind::CallMe:
        return std::make_unique<CallMeDlg>(g);
    case Kind::Callback:
        return std::make_unique<CallbackDlg>(g);
    }
    // Reached only for a value outside the three enumerators.
    return nullptr;
}

// Every value of the globals, for comparisons.
std::string Dump(const ConnectionGlobals& g)
{
    // The default update server and port are appended, so a change to them also shows when two
    // dumps are compared.
    return FormatConnectionConfig(g) + "|" + g.g_DefaultUpdateServer + "|" + std::to_string(g.g_DefaultUpdatePort);
}

// Globals unlike the built-in defaults in every field.
ConnectionGlobals Sample()
{
    ConnectionGlobals g;
    g.g_LocalPort = 4000;
    g.g_CallbackServer = "cb.example";
    g.g_CallbackPort = 4001;
    g.g_UpdateServer = "up.example";
    g.g_UpdatePort = 4002;
    g.g_PanelPort = 4003;
    // Shown as 10.0.0.1. This is the address the broadcast test expects back, and its first field
    // "10" is what the typed-address test selects.
    g.g_PanelAddress = 0x0A000001;
    g.g_Password = "pw12";
    g.g_Account = 0x00A5;
    g.g_UseDefaultIds = 0;
    g.g_PanelId = 0x1111;
    g.g_PcId = 0x2222;
    // Kept equal to the update values, so ApplyTo in saveWritesWhatLoadGivesBack can be seen
    // leaving them alone.
    g.g_DefaultUpdateServer = g.g_UpdateServer;
    g.g_DefaultUpdatePort = g.g_UpdatePort;
    return g;
}

// Installs a presenter that records each text and answers Ok, keeping the presenter it replaced.
// The destructor puts that one back, so a recorder covers exactly its own scope.
struct MessageRecorder {
    QStringList texts;
    MessagePresenter previous;
    MessageRecorder()
    {
        previous = SetMessagePresenter([this](QWidget*, const QString& t, QMessageBox::Icon, QMessageBox::StandardButtons) {
            texts << t;
            return QMessageBox::Ok;
        });
    }
    ~MessageRecorder() { SetMessagePresenter(previous); }
};

QString Res(uint32_t id)
{
    return QString::fromStdString(LoadResString(id));
}

QLineEdit* Edit(QWidget* d, int id)
{
    return GetDlgItemAs<QLineEdit>(d, id);
}

CIpAddressCtrl* Address(QWidget* d)
{
    return GetDlgItemAs<CIpAddressCtrl>(d, D::IDC_PANEL_ADDRESS);
}

bool Show(QWidget* w)
{
    // Key clicks go to the focused widget, which needs an active window; the return value tells
    // whether activation happened.
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// Replaces the field's text by typing.
void Type(QWidget* d, int id, const QString& text)
{
    QLineEdit* e = Edit(d, id);
    e->setFocus();
    e->selectAll();
    // The selection is erased with Backspace before typing, so the field is empty when the first
    // new key arrives.
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

// Types into the address control as a user would, field after field.
void TypeAddress(CIpAddressCtrl* c, const QString& text)
{
    c->ClearAddress();
    c->Field(0)->setFocus();
    // With a null widget the keys go to whichever widget has focus, so the control's own focus
    // moves between fields decide where each digit lands.
    QTest::keyClicks(nullptr, text);
}

void Click(QWidget* d, int id)
{
    auto* b = GetDlgItemAs<QAbstractButton>(d, id);
    QVERIFY(b);
    // Clicks 6 pixels in from the left edge at half height, not at the widget's centre.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

int ConfirmButton(Kind kind)
{
    // The options dialog accepts with OK; both connect dialogs accept with Connect.
    return kind == Kind::Options ? D::IDOK : D::IDC_CONNECT;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class ConnectionDialogsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

private slots:
    void init()
    {
        // g_ConfigPath is global, and one test redirects it. Resetting it here and removing the
        // cfg folder means each test starts with no config file.
        g_ConfigPath = fs::path(m_tmp.path().toStdString()) / "cfg" / "ZoduzARA.cfg";
        fs::remove_all(g_ConfigPath.parent_path());
    }

    void addressControlTakesFourOctets_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<uint>("address");
        QTest::newRow("dotted") << "192.168.1.2" << "192.168.1.2" << 0xC0A80102u;
        QTest::newRow("three digits move on") << "100200030040" << "100.200.030.040" << 0x64C81E28u;
        QTest::newRow("256 refused") << "256" << "25..." << 0x19000000u;
        QTest::newRow("fifth octet refused") << "10.20.30.40.50" << "10.20.30.40" << 0x0A141E28u;
        QTest::newRow("blank fields are 0") << "1.2" << "1.2.." << 0x01020000u;
    }
    void addressControlTakesFourOctets()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(uint, address);
        CIpAddressCtrl c;
        QVERIFY(Show(&c));
        TypeAddress(&c, typed);
        QCOMPARE(c.Text(), shown);
        QCOMPARE(c.Address(), uint32_t(address));
    }

    void addressControlShowsFirstOctetFromHighByte()
    {
        CIpAddressCtrl c;
        // The high byte is the first octet: 0x09, 0x00, 0xA0 and 0xC0 show as 9.0.160.192.
        // GetAddress returns 4 here, with every field set.
        c.SetAddress(0x0900A0C0);
        QCOMPARE(c.Text(), QString("9.0.160.192"));
        uint32_t back = 0;
        QCOMPARE(c.GetAddress(back), 4);
        QCOMPARE(back, 0x0900A0C0u);
    }

    void textsComeFromTheStringTable_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<uint>("caption");
        QTest::addColumn<QList<int>>("ids");
        // Each control's id doubles as its string id, so the text shown must equal the string of
        // the same number. The caption is the window title's string.
        QTest::newRow("options") << Kind::Options << 900u
                                 << QList<int>{113, 1, 2, 903, 904, 905, 906, 907, 908, 909, 910, 911, 912, 913,
                                               914, 915, 916, 917, 918, 919};
        QTest::newRow("connect") << Kind::CallMe << 902u << QList<int>{114, 2, 903, 904, 905, 906, 912, 913, 914};
        QTest::newRow("callback") << Kind::Callback << 901u
                                  << QList<int>{114, 2, 907, 908, 909, 910, 911, 912, 913, 914};
    }
    void textsComeFromTheStringTable()
    {
        QFETCH(Kind, kind);
        QFETCH(uint, caption);
        QFETCH(QList<int>, ids);
        ConnectionGlobals g;
        auto dlg = Make(kind, g);
        QCOMPARE(dlg->windowTitle(), Res(caption));
        for (int id : ids) {
            QWidget* w = dlg->GetDlgItem(id);
            // A missing control fails with its id as the message.
            QVERIFY2(w, qPrintable(QString::number(id)));
            QCOMPARE(GetWindowText(w), Res(uint32_t(id)));
        }
    }

    void builtInDefaultsAsShown()
    {
        // A default-constructed ConnectionGlobals gives these values. The account shows as four
        // hex digits, the default-ID box is ticked and broadcast is not.
        ConnectionGlobals g;
        CModemDlg dlg(g);
        QCOMPARE(Address(&dlg)->Text(), QString("9.0.160.192"));
        QCOMPARE(Edit(&dlg, D::IDC_PANEL_PORT)->text(), QString("51069"));
        QCOMPARE(Edit(&dlg, D::IDC_ACCOUNT)->text(), QString("0001"));
        QCOMPARE(Edit(&dlg, D::IDC_PANEL_ID)->text(), QString("8264"));
        QVERIFY(GetDlgItemAs<QCheckBox>(&dlg, D::IDC_DEFAULT_IDS)->isChecked());
        QVERIFY(!GetDlgItemAs<QCheckBox>(&dlg, D::IDC_BROADCAST)->isChecked());
    }

    void broadcastShowsAllOnesThenTheStoredAddress_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("options") << Kind::Options;
        QTest::newRow("connect") << Kind::CallMe;
    }
    void broadcastShowsAllOnesThenTheStoredAddress()
    {
        QFETCH(Kind, kind);
        ConnectionGlobals g = Sample();
        auto dlg = Make(kind, g);
        QVERIFY(Show(dlg.get()));
        TypeAddress(Address(dlg.get()), "192.168.7.7");
        Click(dlg.get(), D::IDC_BROADCAST);
        QCOMPARE(Address(dlg.get())->Text(), QString("255.255.255.255"));
        Click(dlg.get(), D::IDC_BROADCAST);
        QCOMPARE(Address(dlg.get())->Text(), QString("10.0.0.1"));
        Click(dlg.get(), D::IDC_BROADCAST);
        Click(dlg.get(), ConfirmButton(kind));
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        if (kind == Kind::Options) {
            // The options dialog leaves g unchanged until ApplyTo, while the connect dialog has
            // already written g on accept.
            static_cast<CModemDlg*>(dlg.get())->ApplyTo(g);
        }
        QCOMPARE(g.g_PanelAddress, 0xFFFFFFFFu);
    }

    // The panel address as typed into a dialog that shows the stored one:
    // the user selects the first field and types on.
    void typedAddressIsTheAddressTaken_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<uint>("address");
        for (Kind kind : {Kind::Options, Kind::CallMe}) {
            const char* name = kind == Kind::Options ? "options" : "connect";
            QTest::addRow("%s, dots after three digits", name) << kind << "192.168.1.10" << 0xC0A8010Au;
            // Without dots, each third digit moves on, so "192168001010" gives the same 0xC0A8010A
            // as the dotted form.
            QTest::addRow("%s, no dots after three digits", name) << kind << "192168001010" << 0xC0A8010Au;
            QTest::addRow("%s, short fields", name) << kind << "10.0.0.25" << 0x0A000019u;
            // '<' stands for Backspace. After the backspaces the first octet ends as 172 and the
            // rest follow, giving 0xAC060504.
            QTest::addRow("%s, backspace back", name) << kind << "172.1<<<2.6.5.4" << 0xAC060504u;
        }
    }
    void typedAddressIsTheAddressTaken()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, keys);
        QFETCH(uint, address);
        ConnectionGlobals g = Sample();
        auto dlg = Make(kind, g);
        QVERIFY(Show(dlg.get()));
        QLineEdit* first = Address(dlg.get())->Field(0);
        QTest::mouseDClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, first->height() / 2));
        QCOMPARE(first->selectedText(), QString("10"));
        // Each key goes to the current focus widget, because the control moves focus to the next
        // field while typing.
        for (QChar c : keys) { // '<' is Backspace
            if (c == u'<')
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
            else
                QTest::keyClicks(QApplication::focusWidget(), QString(c));
        }
        Click(dlg.get(), ConfirmButton(kind));
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        if (kind == Kind::Options)
            static_cast<CModemDlg*>(dlg.get())->ApplyTo(g);
        QCOMPARE(g.g_PanelAddress, uint32_t(address));
    }

    // With the default IDs the connect dialogs leave the ID fields alone;
    // without them they take what was typed.
    void connectDialogsExchangeIdsOnlyWithoutDefaults_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("useDefaults");
        QTest::newRow("connect, defaults") << Kind::CallMe << 1;
        QTest::newRow("connect, own") << Kind::CallMe << 0;
        QTest::newRow("callback, defaults") << Kind::Callback << 1;
        QTest::newRow("callback, own") << Kind::Callback << 0;
    }
    void connectDialogsExchangeIdsOnlyWithoutDefaults()
    {
        QFETCH(Kind, kind);
        QFETCH(int, useDefaults);
        ConnectionGlobals g = Sample();
        g.g_UseDefaultIds = useDefaults;
        auto dlg = Make(kind, g);
        QVERIFY(Show(dlg.get()));
        for (int id : {D::IDC_PANEL_ID, D::IDC_PC_ID, D::IDC_PANEL_ID_LABEL, D::IDC_PC_ID_LABEL})
            QCOMPARE(dlg->GetDlgItem(id)->isEnabled(), !useDefaults);
        // With defaults, the panel ID is left empty. Otherwise it shows Sample's 0x1111 as "1111".
        QCOMPARE(Edit(dlg.get(), D::IDC_PANEL_ID)->text(), useDefaults ? QString() : QString("1111"));
        // A field the exchange skips keeps whatever it holds.
        Edit(dlg.get(), D::IDC_PANEL_ID)->setText("ABCD");
        Edit(dlg.get(), D::IDC_PC_ID)->setText("0C0D");
        Click(dlg.get(), D::IDC_CONNECT);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        // With defaults, the globals keep Sample's 0x1111 and 0x2222; otherwise they take 0xABCD
        // and 0x0C0D from the fields.
        QCOMPARE(g.g_PanelId, uint16_t(useDefaults ? 0x1111 : 0xABCD));
        QCOMPARE(g.g_PcId, uint16_t(useDefaults ? 0x2222 : 0x0C0D));
    }

    void optionsIdsFollowTheDefaultsBox_data()
    {
        QTest::addColumn<int>("startDefaults");
        QTest::addColumn<bool>("click");
        QTest::addColumn<int>("useDefaults");
        QTest::addColumn<uint>("panelId");
        QTest::addColumn<uint>("pcId");
        // Ticking the box, or keeping it ticked, gives the default ID 0x8264 for both. Unticking
        // it enables the fields, where lower-case "abcd" and short "c0d" become 0xABCD and 0x0C0D.
        QTest::newRow("defaults kept") << 1 << false << 1 << 0x8264u << 0x8264u;
        QTest::newRow("defaults ticked") << 0 << true << 1 << 0x8264u << 0x8264u;
        QTest::newRow("own IDs") << 1 << true << 0 << 0xABCDu << 0x0C0Du;
    }
    void optionsIdsFollowTheDefaultsBox()
    {
        QFETCH(int, startDefaults);
        QFETCH(bool, click);
        QFETCH(int, useDefaults);
        QFETCH(uint, panelId);
        QFETCH(uint, pcId);
        ConnectionGlobals g = Sample();
        g.g_UseDefaultIds = startDefaults;
        CModemDlg dlg(g);
        QVERIFY(Show(&dlg));
        if (click)
            Click(&dlg, D::IDC_DEFAULT_IDS);
        for (int id : {D::IDC_PANEL_ID, D::IDC_PC_ID, D::IDC_PANEL_ID_LABEL, D::IDC_PC_ID_LABEL})
            QCOMPARE(dlg.GetDlgItem(id)->isEnabled(), !useDefaults);
        if (!useDefaults) {
            Type(&dlg, D::IDC_PANEL_ID, "abcd");
            Type(&dlg, D::IDC_PC_ID, "c0d");
        }
        Click(&dlg, D::IDOK);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The box's IDs reach the globals on OK, before the caller applies anything.
        QCOMPARE(g.g_UseDefaultIds, useDefaults);
        QCOMPARE(g.g_PanelId, uint16_t(panelId));
        QCOMPARE(g.g_PcId, uint16_t(pcId));
    }

    // Every port is checked at its field on OK and on Salvar alike; a refused
    // one stores and writes nothing.
    void portsAtTheirLimits_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        // Otherwise the column holds the string id of the one expected message.
        QTest::addColumn<int>("message"); // 0: taken
        struct Port {
            const char* name;
            int field;
        };
        for (Port p : {Port{"callback", D::IDC_CALLBACK_PORT}, Port{"update", D::IDC_UPDATE_PORT},
                       Port{"own", D::IDC_LOCAL_PORT}}) {
            // Callback, update and own ports take 0 to 65535. Both -1 and 65536 raise string 5096.
            QTest::addRow("%s -1", p.name) << Kind::Options << p.field << "-1" << 5096;
            QTest::addRow("%s 0", p.name) << Kind::Options << p.field << "0" << 0;
            QTest::addRow("%s 65535", p.name) << Kind::Options << p.field << "65535" << 0;
            QTest::addRow("%s 65536", p.name) << Kind::Options << p.field << "65536" << 5096;
        }
        // The panel port's lower limit is 10, and it refuses with its own string. The connect
        // dialog refuses 65536 with a string formatted with the range 0 to 65535.
        QTest::newRow("panel 9") << Kind::Options << int(D::IDC_PANEL_PORT) << "9" << 5097;
        QTest::newRow("panel 10") << Kind::Options << int(D::IDC_PANEL_PORT) << "10" << 0;
        QTest::newRow("panel 65535") << Kind::Options << int(D::IDC_PANEL_PORT) << "65535" << 0;
        QTest::newRow("panel 65536") << Kind::Options << int(D::IDC_PANEL_PORT) << "65536" << 5097;
        QTest::newRow("connect 65535") << Kind::CallMe << int(D::IDC_PANEL_PORT) << "65535" << 0;
        QTest::newRow("connect 65536") << Kind::CallMe << int(D::IDC_PANEL_PORT) << "65536" << 61714;
        QTest::newRow("callback 0") << Kind::Callback << int(D::IDC_CALLBACK_PORT) << "0" << 0;
        QTest::newRow("callback 65535") << Kind::Callback << int(D::IDC_CALLBACK_PORT) << "65535" << 0;
        QTest::newRow("callback 70000") << Kind::Callback << int(D::IDC_CALLBACK_PORT) << "70000" << 5096;
    }
    void portsAtTheirLimits()
    {
        QFETCH(Kind, kind);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(int, message);
        // The options dialog is checked with both Salvar and OK; the connect dialogs only have
        // Connect.
        const QList<int> buttons = kind == Kind::Options ? QList<int>{D::IDC_SAVE, D::IDOK}
                                                         : QList<int>{D::IDC_CONNECT};
        for (int button : buttons) {
            // Recorder, globals and dialog are fresh for every button, so one click's outcome
            // cannot affect the next.
            MessageRecorder rec;
            ConnectionGlobals g = Sample();
            const std::string before = Dump(g);
            auto dlg = Make(kind, g);
            QVERIFY(Show(dlg.get()));
            Type(dlg.get(), field, text);
            Click(dlg.get(), button);
            // An accepted value raises no message and writes a file only on Salvar. The file is
            // removed so that the next button starts without one.
            if (message == 0) {
                QVERIFY(rec.texts.isEmpty());
                QCOMPARE(button == D::IDC_SAVE, fs::exists(g_ConfigPath));
                if (button != D::IDC_SAVE)
                    QCOMPARE(dlg->result(), int(QDialog::Accepted));
                fs::remove(g_ConfigPath);
                continue;
            }
            // String 61714 is a format, filled with 0 and 65535 before the comparison.
            const QString text = message == 61714 ? Res(61714).arg(0).arg(65535) : Res(uint32_t(message));
            QCOMPARE(rec.texts, QStringList{text});
            // A refusal leaves the dialog open, focus on the refused field, the globals as they
            // were and no file written.
            QVERIFY(dlg->isVisible());
            QCOMPARE(QApplication::focusWidget(), dlg->GetDlgItem(field));
            QCOMPARE(Dump(g), before);
            QVERIFY(!fs::exists(g_ConfigPath));
        }
    }

    void saveWritesWhatLoadGivesBack()
    {
        ConnectionGlobals g; // empty callback server, account 1
        const std::string before = Dump(g);
        CModemDlg dlg(g);
        QVERIFY(Show(&dlg));
        Type(&dlg, D::IDC_PANEL_PORT, "4003");
        TypeAddress(Address(&dlg), "10.1.2.3");
        Type(&dlg, D::IDC_CALLBACK_PORT, "4001");
        Type(&dlg, D::IDC_PASSWORD, "Ab1!");
        Type(&dlg, D::IDC_UPDATE_SERVER, "new.example");
        Type(&dlg, D::IDC_UPDATE_PORT, "4002");
        Type(&dlg, D::IDC_LOCAL_PORT, "4000");
        Click(&dlg, D::IDC_SAVE);
        // Salvar keeps the dialog open.
        QVERIFY(dlg.isVisible());

        // Loading into Sample's values shows that every checked field comes from the file, not
        // from what back held before.
        ConnectionGlobals back = Sample();
        QCOMPARE(LoadConnectionConfig(g_ConfigPath, back), 0u);
        QCOMPARE(back.g_CallbackServer, std::string());
        QCOMPARE(back.g_Account, uint16_t(1));
        QCOMPARE(back.g_PanelAddress, 0x0A010203u);
        QCOMPARE(back.g_Password, std::string("Ab1!"));
        QCOMPARE(back.g_UpdateServer, std::string("new.example"));
        // The loaded settings format the same as the dialog's Values(), so everything shown was
        // saved and read back.
        QCOMPARE(FormatConnectionConfig(back), FormatConnectionConfig(dlg.Values()));
        std::ifstream in(g_ConfigPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The account, the default-ID flag and both IDs appear as consecutive CRLF-terminated
        // lines: "0001", "1", "8264", "8264".
        QVERIFY(text.str().find("\r\n0001\r\n1\r\n8264\r\n8264\r\n") != std::string::npos);
        // The file may be read and written only by its owner, and its folder is owner-only.
        QCOMPARE(fs::status(g_ConfigPath).permissions() & fs::perms::all,
                 fs::perms::owner_read | fs::perms::owner_write);
        QCOMPARE(fs::status(g_ConfigPath.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

        // Saving changes no setting of this run but the update Defaults.
        ConnectionGlobals expected;
        expected.g_DefaultUpdateServer = "new.example";
        expected.g_DefaultUpdatePort = 4002;
        QCOMPARE(Dump(g), Dump(expected));
        QVERIFY(Dump(g) != before);

        // OK hands every field to the caller.
        Click(&dlg, D::IDOK);
        ConnectionGlobals applied = Sample();
        // ApplyTo copies the fields as saved but leaves applied's default update server as Sample
        // set it.
        dlg.ApplyTo(applied);
        QCOMPARE(FormatConnectionConfig(applied), FormatConnectionConfig(back));
        QCOMPARE(applied.g_DefaultUpdateServer, std::string("up.example")); // as Sample() had
    }

    // Ticking the default IDs and saving writes the IDs OK would set, so the
    // next start logs in with the IDs the box promises.
    void saveWithDefaultIdsWritesTheDefaultIds()
    {
        ConnectionGlobals g = Sample();
        CModemDlg dlg(g);
        QVERIFY(Show(&dlg));
        Click(&dlg, D::IDC_DEFAULT_IDS);
        Click(&dlg, D::IDC_SAVE);
        ConnectionGlobals back = Sample();
        QCOMPARE(LoadConnectionConfig(g_ConfigPath, back), 0u);
        QCOMPARE(back.g_UseDefaultIds, 1);
        // Once the box is ticked, the file gets kDefaultId for both IDs, whatever Sample held.
        QCOMPARE(back.g_PanelId, D::kDefaultId);
        QCOMPARE(back.g_PcId, D::kDefaultId);
    }

    void saveToAFolderThatIsAFileKeepsTheDialog()
    {
        MessageRecorder rec;
        const fs::path blocker = fs::path(m_tmp.path().toStdString()) / "blocker";
        // blocker is a regular file, so a config path below it cannot be created. Saving then
        // raises string 7106, the dialog stays open and g is unchanged.
        std::ofstream(blocker) << "x";
        g_ConfigPath = blocker / "ZoduzARA.cfg";
        ConnectionGlobals g = Sample();
        const std::string before = Dump(g);
        CModemDlg dlg(g);
        QVERIFY(Show(&dlg));
        Click(&dlg, D::IDC_SAVE);
        QCOMPARE(rec.texts, QStringList{Res(7106)});
        QVERIFY(dlg.isVisible());
        QCOMPARE(Dump(g), before);
    }

    void passwordTakesFourPrintableCharacters_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("options") << Kind::Options;
        QTest::newRow("connect") << Kind::CallMe;
        QTest::newRow("callback") << Kind::Callback;
    }
    void passwordTakesFourPrintableCharacters()
    {
        QFETCH(Kind, kind);
        ConnectionGlobals g = Sample();
        auto dlg = Make(kind, g);
        QVERIFY(Show(dlg.get()));
        Type(dlg.get(), D::IDC_PASSWORD, "A");
        // An é key is sent as one event with its text, and the field refuses it. Of "b1!x", the x
        // would be a fifth character and is refused, which leaves "Ab1!".
        QTest::sendKeyEvent(QTest::Click, Edit(dlg.get(), D::IDC_PASSWORD), Qt::Key_Eacute,
                            QString::fromUtf8("\xC3\xA9"), Qt::NoModifier);
        QTest::keyClicks(Edit(dlg.get(), D::IDC_PASSWORD), "b1!x");
        QCOMPARE(Edit(dlg.get(), D::IDC_PASSWORD)->text(), QString("Ab1!"));
        Click(dlg.get(), ConfirmButton(kind));
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        if (kind == Kind::Options)
            static_cast<CModemDlg*>(dlg.get())->ApplyTo(g);
        QCOMPARE(g.g_Password, std::string("Ab1!"));
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("options") << Kind::Options;
        QTest::newRow("connect") << Kind::CallMe;
        QTest::newRow("callback") << Kind::Callback;
    }
    void cancelChangesNothing()
    {
        QFETCH(Kind, kind);
        ConnectionGlobals g = Sample();
        const std::string before = Dump(g);
        auto dlg = Make(kind, g);
        QVERIFY(Show(dlg.get()));
        // Each enabled line edit outside the address control gets "12". Address fields are
        // recognised by their parent and skipped.
        for (QLineEdit* e : dlg->findChildren<QLineEdit*>())
            if (e->isEnabled() && !qobject_cast<CIpAddressCtrl*>(e->parentWidget())) {
                e->selectAll();
                QTest::keyClicks(e, "12");
            }
        // Broadcast exists only in the options and connect dialogs, and the default-ID box only in
        // options.
        if (kind != Kind::Callback)
            Click(dlg.get(), D::IDC_BROADCAST);
        if (kind == Kind::Options)
            Click(dlg.get(), D::IDC_DEFAULT_IDS);
        Click(dlg.get(), D::IDCANCEL);
        // Cancel must give Rejected, leave the globals as Dump recorded them and write no file.
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QCOMPARE(Dump(g), before);
        QVERIFY(!fs::exists(g_ConfigPath));
    }
};

// Supplies main(), which creates the QApplication the dialogs need and runs each private slot as a
// test, with init before each one.
QTEST_MAIN(ConnectionDialogsTest)
#include "connection_dialogs_test.moc"
