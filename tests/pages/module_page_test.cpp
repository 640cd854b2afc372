/*
 * Tests the module page with no module attached. Each case builds a CPageKestrin on its own
 * ProgramContext, with an empty temporary config folder and a presenter that records each message
 * box's text and icon. The cases then type into controls, post page messages through
 * ctx.modulePage, or call ShowKestrinDeviceInfo directly, and check the record bytes, control
 * texts and enables, and the context's command enables. UpdateData(false) shows m_settings in the
 * controls. UpdateData(true) reads the controls back and, when a field is refused, returns false
 * and leaves the record as it was. Template and settings-file cases touch only files under the
 * temporary folder.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include "widgets/AppMessageBox.h"
#include "widgets/CIpAddressCtrl.h"
#include "document/ConfigPath.h"
#include "widgets/DialogHelpers.h"
#include "document/CUploadDoc.h"
#include "document/KestrinDefFile.h"
#include "link/module/KestrinDeviceInfo.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageKestrin.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

using namespace corvane;
using K = KestrinSettings;

namespace {

// Message boxes as texts; each answers `answer`.
struct Boxes {
    // Parallel lists: texts[i] was shown with icons[i].
    QStringList texts;
    QList<QMessageBox::Icon> icons;
    // Every box is answered with this; Ok unless a test changes it.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    MessagePresenter previous;
    Boxes()
    {
        previous = SetMessagePresenter([this](QWidget*, const QString& text, QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons) {
            texts << text;
            icons << icon;
            return answer;
        });
    }
    ~Boxes() { SetMessagePresenter(previous); }
};

QString S(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

// A page with its own context and an empty config folder (no "Kestrin.def").
struct Page {
    // Member order matters: the folder, context and presenter exist before the page is built, and
    // the page is destroyed before the presenter is restored.
    QTemporaryDir dir;
    ProgramContext ctx;
    Boxes boxes;
    CPageKestrin page;

    // The comma expression sets g_ConfigPath before the page's constructor runs, so a page that
    // reads a template at construction looks only in the empty folder; the page gets nullptr as
    // its parent.
    Page() : page((g_ConfigPath = dir.filePath("ZoduzARA.cfg").toStdString(), nullptr))
    {
        page.SetContext(ctx);
        page.OnSetActive();
        page.show();
    }
    QString Text(int id) { return GetWindowText(GetDlgItem(&page, id)); }
    QLineEdit* Edit(int id) { return GetDlgItemAs<QLineEdit>(&page, id); }
    QComboBox* Combo(int id) { return GetDlgItemAs<QComboBox>(&page, id); }
    QCheckBox* Box(int id) { return GetDlgItemAs<QCheckBox>(&page, id); }
    bool Enabled(int id) { return GetDlgItem(&page, id)->isEnabled(); }
    void Retype(int id, const QString& text)
    {
        QLineEdit* e = Edit(id);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    // Replaces the record and shows it without reading the controls back.
    void Load(const K& k)
    {
        page.m_settings = k;
        page.UpdateData(false);
    }
    // Writes the capability flags straight into the context, bypassing device info, so one
    // capability can be varied on its own.
    void Capabilities(int pgms, bool inputs, bool tamper, bool gprs)
    {
        ctx.kestrin.g_KestrinPgmCount = pgms;
        ctx.kestrin.g_KestrinHasInputs = inputs;
        ctx.kestrin.g_KestrinHasTamper = tamper;
        ctx.kestrin.g_KestrinHasGprs = gprs;
    }
    // Posts through the context's module-page channel, then processes events so the message is
    // handled before the checks that follow.
    void Post(uint32_t message, uint64_t w, int64_t l)
    {
        ctx.modulePage.Post(message, w, l);
        QCoreApplication::processEvents();
    }
};

// Copies n bytes of the record starting at offset, for comparison with a field's expected bytes.
std::vector<uint8_t> Range(const K& k, size_t offset, size_t n)
{
    return std::vector<uint8_t>(k.bytes.begin() + static_cast<long>(offset),
                                k.bytes.begin() + static_cast<long>(offset + n));
}

KestrinDeviceInfo Info(uint8_t deviceClass, uint8_t type)
{
    KestrinDeviceInfo info;
    info.deviceClass = deviceClass;
    info.typeCode = type;
    info.hardwareMajor = 3;
    info.hardwareMinor = 2;
    info.firmware = {4, 3, 2, 1};
    info.account = 0x0ABC;
    info.localPort = 4000;
    // Shown as the text "4321" in control 2615.
    info.password = {'4', '3', '2', '1'};
    info.deviceId = 0xBEEF;
    info.serialNumber = 42;
    info.mac = {1, 2, 3, 0xAA, 0xBB, 0xCC};
    // Ticks box 2683 in the device-type test.
    info.input2 = 1;
    // Only PGM 2 is on, which ticks box 2656.
    info.pgm = {0, 1, 0, 0};
    info.linkType = KestrinDeviceInfo::kLinkGprs;
    info.fromAddress = 0x7F000001;
    return info;
}

} // namespace

class ModulePageTest : public QObject {
    Q_OBJECT
private slots:
    void pgmTimesShowInMinutesOrSeconds_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("unit");
        // 120 s is a whole number of minutes, so it is shown as 2 min. 90 s is not, so it stays 90
        // sec. 0 is shown in minutes.
        QTest::newRow("120 s") << 120 << "2" << "min";
        QTest::newRow("90 s") << 90 << "90" << "sec";
        QTest::newRow("0 s") << 0 << "0" << "min";
        // 65520 = 1092 × 60, the largest whole-minute value a 16-bit word holds; 1093 minutes is
        // refused in the refused-field test.
        QTest::newRow("65520 s") << 65520 << "1092" << "min";
    }
    void pgmTimesShowInMinutesOrSeconds()
    {
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        QFETCH(QString, unit);
        Page p;
        K k = KestrinDefaultSettings;
        k.SetWord(K::kPgmTimes + 2, static_cast<uint16_t>(seconds));
        p.Load(k);
        // Showing a record must not alter it.
        QCOMPARE(p.page.m_settings, k); // showing changes nothing of the record
        QCOMPARE(p.Text(2652), shown);
        QCOMPARE(p.Combo(2653)->currentText(), unit);
        // Stored back unchanged.
        QVERIFY(p.page.UpdateData(true));
        QCOMPARE(p.page.m_settings.Word(K::kPgmTimes + 2), seconds);
    }

    void storesWhatWasTyped_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        // The server address field is 30 bytes: a dotted address fills 4 and the remaining 26 stay
        // 0xFF, while "srv.exemplo" and its terminator fill 12, leaving 18.
        const QByteArray fill(26, '\xFF');
        // 3 minutes with the unit set to minutes is 180 s, 0xB4, stored low byte first.
        QTest::newRow("3 min") << 2644 << "3" << int(K::kPgmTimes) << QByteArray("\xB4\x00", 2);
        QTest::newRow("dotted server") << 2622 << "10.0.0.5" << int(K::kServer1 + K::kServerAddress)
                                       << QByteArray("\x0A\x00\x00\x05", 4) + fill;
        QTest::newRow("host name") << 2622 << "srv.exemplo" << int(K::kServer1 + K::kServerAddress)
                                   << QByteArray("srv.exemplo\0", 12) + QByteArray(18, '\xFF');
        QTest::newRow("server 2 dotted") << 2783 << "255.0.10.1" << int(K::kServer2 + K::kServerAddress)
                                         << QByteArray("\xFF\x00\x0A\x01", 4) + fill;
        // The account is typed in hex: 0xBEEF is stored as EF BE.
        QTest::newRow("account") << 2613 << "BEEF" << int(K::kAccount) << QByteArray("\xEF\xBE", 2);
        // 999 decimal is 0x03E7, stored as E7 03.
        QTest::newRow("panic code") << 2631 << "999" << int(K::kCodePanic) << QByteArray("\xE7\x03", 2);
    }
    void storesWhatWasTyped()
    {
        QFETCH(int, edit);
        QFETCH(QString, typed);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        Page p;
        // Index 1 selects minutes for PGM 1, which is how "3" becomes 180.
        if (edit == 2644)
            p.Combo(2645)->setCurrentIndex(1);
        // Clicks near the left edge so the box itself toggles, which enables server 2's edit.
        if (edit == 2783)
            QTest::mouseClick(p.Box(2620), Qt::LeftButton, {}, QPoint(5, p.Box(2620)->height() / 2));
        p.Retype(edit, typed);
        QVERIFY(p.page.UpdateData(true));
        const auto stored = Range(p.page.m_settings, static_cast<size_t>(offset), static_cast<size_t>(bytes.size()));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(stored.data()), static_cast<int>(stored.size())), bytes);
    }

    // Each of the five address controls takes an address typed over the
    // one it shows, dots after three digits and all.
    void typedAddressesReachTheRecord()
    {
        Page p;
        K k = KestrinDefaultSettings;
        // Bit 1 of the network flags set keeps the address controls enabled.
        k.SetWord(K::kNetworkFlags, static_cast<uint16_t>(k.Word(K::kNetworkFlags) | 0x0002)); // fixed address
        p.Load(k);
        // Keys below go to the widget that has the focus, so the window has to be active.
        p.page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.page));
        const QString typed[] = {"192.168.1.10", "255.255.255.0", "192.168.1.1", "1.1.1.1", "9.9.9.9"};
        const uint32_t expected[] = {0xC0A8010A, 0xFFFFFF00, 0xC0A80101, 0x01010101, 0x09090909};
        for (int i = 0; i < 5; ++i) {
            auto* control = GetDlgItemAs<CIpAddressCtrl>(&p.page, CPageKestrin::IDC_IP_ADDRESS + i);
            QVERIFY(control && control->isEnabled());
            QLineEdit* first = control->Field(0);
            // A double click selects the first octet's text, so the first digit typed replaces it.
            QTest::mouseDClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, first->height() / 2));
            QVERIFY(first->hasSelectedText());
            for (QChar c : typed[i]) // each key to the field that has the focus then
                QTest::keyClicks(QApplication::focusWidget(), QString(c));
        }
        QVERIFY(p.page.UpdateData(true));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(p.page.m_settings.Dword(K::kIpAddress + 4 * static_cast<size_t>(i)), expected[i]);
    }

    void serverFlagsFollowTheAddressAndChecks()
    {
        Page p;
        p.Retype(2622, "10.0.0.5");
        // Index 2 becomes the 2 << 2 in bits 2–4 below.
        p.Combo(2625)->setCurrentIndex(2);
        p.Box(2750)->setChecked(true);
        p.Box(2751)->setChecked(true);
        QVERIFY(p.page.UpdateData(true));
        // In use, dotted, DC-09, encrypted, static key.
        QCOMPARE(p.page.m_settings.Word(K::kServer1), 0x0100 | 0x20 | 2 << 2 | 0x03);
        // Server 2 stays unused; a host name clears the dotted bit.
        QCOMPARE(p.page.m_settings.Word(K::kServer2) & 0x0001, 0);
        p.Retype(2622, "servidor");
        QVERIFY(p.page.UpdateData(true));
        // Of bits 0–1, only bit 0 (in use) stays once the address is a host name.
        QCOMPARE(p.page.m_settings.Word(K::kServer1) & 0x0003, 0x0001);
        // 29 characters plus a terminator fill the 30-byte field.
        QCOMPARE(p.Edit(2622)->maxLength(), 29);
    }

    void encryptionBitsTickTheBoxAndStoreOne()
    {
        Page p;
        K k = KestrinDefaultSettings;
        k.SetWord(K::kNetworkFlags, 0x80 | 3 << 2 | 0x02); // bit 7 kept, bits 2-4 = 3, fixed address
        p.Load(k);
        QVERIFY(p.Box(2739)->isChecked());
        QVERIFY(!p.Box(2743)->isChecked());
        // The value stored back is 0x87: bit 7 kept, bits 2–4 brought down to 1, bits 0 and 1 set.
        QVERIFY(p.page.UpdateData(true));
        QCOMPARE(p.page.m_settings.Word(K::kNetworkFlags), 0x80 | 1 << 2 | 0x02 | 0x01);
        // Clicks near the left edge of box 2743 so the box itself toggles.
        QTest::mouseClick(p.Box(2743), Qt::LeftButton, {}, QPoint(5, p.Box(2743)->height() / 2));
        QVERIFY(!p.Enabled(2770)); // DHCP: the fixed address is not the user's
        QVERIFY(p.page.UpdateData(true));
        // With DHCP the fixed-address bit is cleared.
        QCOMPARE(p.page.m_settings.Word(K::kNetworkFlags) & 0x02, 0);
    }

    void refusedFieldLeavesTheRecordAndSendsNothing_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("minutes");
        // 1093 × 60 = 65580, above the 16-bit maximum of 65535. 70000 is above it as a port too.
        QTest::newRow("1093 min") << 2644 << "1093" << true;
        QTest::newRow("port 70000") << 2623 << "70000" << false;
        QTest::newRow("octet 256") << 2622 << "10.0.0.256" << false;
        QTest::newRow("three numbers") << 2622 << "10.0.5" << false;
        QTest::newRow("trailing dot") << 2783 << "10.0.0.5." << false;
        QTest::newRow("no number") << 2626 << "" << false;
    }
    void refusedFieldLeavesTheRecordAndSendsNothing()
    {
        QFETCH(int, edit);
        QFETCH(QString, typed);
        QFETCH(bool, minutes);
        Page p;
        // Fields before the refused one changed too: none of them may land.
        p.Retype(2613, "0042");
        p.Retype(2615, "9999");
        if (minutes)
            p.Combo(2645)->setCurrentIndex(1);
        // setChecked is followed by a direct call to the handler, so server 2's edit takes part in
        // the parse.
        p.Box(2620)->setChecked(true);
        p.page.OnSecondaryServerCheck();
        p.Retype(edit, typed);
        const K before = p.page.m_settings;
        // The parse is all or nothing: the earlier account and password edits did not land.
        QVERIFY(!p.page.UpdateData(true));
        QCOMPARE(p.page.m_settings, before);
        // The page remembers which control refused, here the edit typed last.
        QCOMPARE(p.page.LastFailedControl(), GetDlgItem(&p.page, edit));
        // Saving the template refuses the same way and leaves no file behind.
        QVERIFY(!p.page.SaveKestrinDefaults());
        QVERIFY(!QFile::exists(QString::fromStdString(CPageKestrin::DefaultsPath().string())));
        K record = KestrinDefaultSettings;
        // Serialize with true refuses as well.
        QVERIFY(!p.page.Serialize(record, true));
        p.page.StartWriteSettings(); // no thread: the module link stays silent
        QCOMPARE(p.page.m_settings, before);
    }

    void deviceTypesSetTextsAndEnables_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("pgms");
        QTest::addColumn<bool>("inputs");
        QTest::addColumn<bool>("tamper");
        QTest::addColumn<bool>("gprs");
        // Unknown type 99 and class 2 both fall back to four PGMs with inputs and tamper enabled.
        QTest::newRow("type 0") << 1 << 0 << "sKestrin-E" << 4 << false << true << false;
        QTest::newRow("type 8") << 1 << 8 << "Kestrin-F" << 2 << true << true << false;
        QTest::newRow("type 12") << 1 << 12 << "Kestrin-FG" << 2 << true << true << true;
        QTest::newRow("type 17") << 1 << 17 << "Kestrin-SP" << 0 << false << false << false;
        QTest::newRow("type 99") << 1 << 99 << "Unknown!" << 4 << true << true << false;
        QTest::newRow("class 2") << 2 << 0 << "Unknown Device!" << 4 << true << true << false;
    }
    void deviceTypesSetTextsAndEnables()
    {
        QFETCH(int, deviceClass);
        QFETCH(int, type);
        QFETCH(QString, model);
        QFETCH(int, pgms);
        QFETCH(bool, inputs);
        QFETCH(bool, tamper);
        QFETCH(bool, gprs);
        Page p;
        p.page.ShowKestrinDeviceInfo(Info(static_cast<uint8_t>(deviceClass), static_cast<uint8_t>(type)));
        QCOMPARE(p.Text(2601), model);
        // Hardware version 3.2 is shown only for models the page recognises.
        const bool known = model.startsWith("Kestrin") || model.startsWith("sKestrin");
        QCOMPARE(p.Text(2602), known ? QString("3.2") : QString());
        QCOMPARE(p.Text(2603), QString("1.2.3.4"));
        QCOMPARE(p.Text(2604), QString("127.0.0.1"));
        QCOMPARE(p.Text(2605), QString("01:02:03:AA:BB:CC"));
        QCOMPARE(p.Text(2606), QString("0000BEEF"));
        QCOMPARE(p.Text(2607), QString("0000000042"));
        QCOMPARE(p.Text(2608), QString("GPRS"));
        QCOMPARE(p.Text(2613), QString("0ABC"));
        QCOMPARE(p.Text(2616), QString("4000"));
        QCOMPARE(p.Text(2615), QString("4321"));
        // Password and local port come from the module and are not editable.
        QVERIFY(!p.Enabled(2615) && !p.Enabled(2616));
        QCOMPARE(p.page.m_settings.Word(K::kAccount), 0x0ABC);
        QCOMPARE(p.page.m_savedSettings.Word(K::kLocalPort), 4000);
        // Once a device is shown, connect is disabled.
        QCOMPARE(p.ctx.commandEnables.Get(ID_CONNECT_KESTRIN), 0);
        // PGM buttons (2649 + 8i) and time edits (2644 + 8i) are enabled only up to the model's
        // PGM count.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(p.Enabled(2649 + 8 * i), i < pgms);
            QCOMPARE(p.Enabled(2644 + 8 * i), i < pgms);
            QVERIFY(!p.Enabled(2648 + 8 * i)); // state boxes only show
        }
        QCOMPARE(p.Enabled(2679), inputs);
        QCOMPARE(p.Enabled(2685), tamper);
        QCOMPARE(p.Enabled(2675), inputs || tamper);
        QCOMPARE(p.Enabled(2708), gprs);
        QCOMPARE(p.Enabled(2722), gprs);
        QVERIFY(p.Box(2683)->isChecked() && p.Box(2656)->isChecked());
        QVERIFY(!p.Box(2680)->isChecked() && !p.Box(2648)->isChecked());
    }

    void ioStatesFollowTheStatusByte()
    {
        Page p;
        // Every box starts ticked, so the status message has to clear those its byte does not set.
        for (int id : {2680, 2683, 2648, 2656, 2664, 2672, 2686, 2706})
            p.Box(id)->setChecked(true);
        // 0x81 ticks 2680 and 2706 and clears the rest; 17 goes to control 2717.
        p.Post(WM_KESTRIN_STATUS, 0x81, 17);
        QVERIFY(p.Box(2680)->isChecked());
        QVERIFY(p.Box(2706)->isChecked());
        for (int id : {2683, 2648, 2656, 2664, 2672, 2686})
            QVERIFY2(!p.Box(id)->isChecked(), qPrintable(QString::number(id)));
        QCOMPARE(p.Text(2717), QString("17"));
    }

    void pgmDoneTicksOnlyAPgmTheModuleHas()
    {
        Page p;
        // With l = 1, the low byte of w is the PGM index and the high byte its state: 0x0102 turns
        // PGM 3, box 2664, on.
        p.Post(WM_KESTRIN_PGM_DONE, 0x0102, 1);
        QVERIFY(p.Box(2664)->isChecked());
        QVERIFY(p.boxes.texts.isEmpty());
        p.Post(WM_KESTRIN_PGM_DONE, 0x0002, 1);
        QVERIFY(!p.Box(2664)->isChecked());
        // Index 5 is no PGM: a box with text 6105 and nothing ticked.
        p.Post(WM_KESTRIN_PGM_DONE, 0x0105, 1);
        QCOMPARE(p.boxes.texts, QStringList{S(6105)});
        for (int i = 0; i < 4; ++i)
            QVERIFY(!p.Box(2648 + 8 * i)->isChecked());
        // A two-PGM module: index 2 is no PGM of it either.
        p.Capabilities(2, true, true, false);
        p.Post(WM_KESTRIN_PGM_DONE, 0x0102, 1);
        QVERIFY(!p.Box(2664)->isChecked());
        // With l = 0, w is a message id, shown as a box.
        p.Post(WM_KESTRIN_PGM_DONE, 6104, 0);
        QCOMPARE(p.boxes.texts, (QStringList{S(6105), S(6105), S(6104)}));
    }

    void failedOpeningsGoBackToDisconnected_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("box");
        QTest::newRow("cancelled") << 1 << QString();
        // Rows 54–57 each expect a box with the same id as the result; result 1 expects none.
        for (int r = 54; r <= 57; ++r)
            QTest::newRow(qPrintable(QString::number(r))) << r << S(static_cast<uint32_t>(r));
    }
    void failedOpeningsGoBackToDisconnected()
    {
        QFETCH(int, result);
        QFETCH(QString, box);
        Page p;
        p.page.ShowKestrinDeviceInfo(Info(1, 0));
        // Enables read and abort, so the test can see the failure clear them.
        p.ctx.commandEnables.Set({ID_READ_KESTRIN, ID_ABORT}, 1);
        p.Post(WM_KESTRIN_CONNECTING, 0, 0);
        // The status while connecting is 16, and after any failed result it is 84.
        QCOMPARE(p.page.ModuleStatus(), 16u);
        p.Post(WM_KESTRIN_CONNECT_DONE, static_cast<uint64_t>(result), 0);
        QCOMPARE(p.page.ModuleStatus(), 84u);
        QCOMPARE(p.boxes.texts, box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(p.Text(2601), QString());
        QCOMPARE(p.ctx.commandEnables.Get(ID_CONNECT_KESTRIN), 1);
        QCOMPARE(p.ctx.commandEnables.Get(ID_CALLME_KESTRIN), 1);
        QCOMPARE(p.ctx.commandEnables.Get(ID_READ_KESTRIN), 0);
        QCOMPARE(p.ctx.commandEnables.Get(ID_ABORT), 0);
        QVERIFY(!p.ctx.g_KeepAliveThread.Running());
    }

    void disconnectedShowsItsTexts_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("information");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("logged out") << 0 << 0 << QStringList();
        QTest::newRow("logout failed") << 58 << 0 << QStringList{S(58)};
        QTest::newRow("updated") << 0 << 69 << QStringList{S(69)};
    }
    void disconnectedShowsItsTexts()
    {
        QFETCH(int, error);
        QFETCH(int, information);
        QFETCH(QStringList, boxes);
        Page p;
        p.page.ShowKestrinDeviceInfo(Info(1, 0));
        // The thread that reports has taken the link down.
        p.Post(WM_KESTRIN_DISCONNECTED, static_cast<uint64_t>(error), information);
        QCOMPARE(p.boxes.texts, boxes);
        // An information text is shown with the Information icon.
        if (information)
            QCOMPARE(p.boxes.icons.front(), QMessageBox::Information);
        QCOMPARE(p.page.ModuleStatus(), 84u);
        QCOMPARE(p.Text(2606), QString());
        QCOMPARE(p.ctx.commandEnables.Get(ID_CALLME_KESTRIN), 1);
    }

    void templateSavedAndLoadedComesBackByteForByte()
    {
        Page p;
        p.Retype(2613, "1A2B");
        p.Retype(2622, "monitor.exemplo");
        p.Retype(2783, "10.1.2.3");
        p.Retype(2644, "3");
        p.Combo(2645)->setCurrentIndex(1);
        p.Box(2651)->setChecked(true);
        p.Box(2740)->setChecked(true);
        // Button 2763 saves the template. It raises no box and creates Kestrin.def holding the
        // typed fields, the PGM time as 180 s.
        QTest::mouseClick(GetDlgItemAs<QPushButton>(&p.page, 2763), Qt::LeftButton);
        QVERIFY(p.boxes.texts.isEmpty());
        const K saved = p.page.m_settings;
        QCOMPARE(saved.Word(K::kPgmTimes), 180);
        QVERIFY(QFile::exists(p.dir.filePath("Kestrin.def")));

        // Changes and stores fields, so the template load has something to undo.
        p.Retype(2613, "FFFF");
        p.Retype(2622, "outro");
        QVERIFY(p.page.UpdateData(true));
        // Button 2762 loads the template back into the record and the controls; m_savedSettings is
        // left at the defaults.
        QTest::mouseClick(GetDlgItemAs<QPushButton>(&p.page, 2762), Qt::LeftButton);
        QCOMPARE(p.page.m_settings, saved);
        QCOMPARE(p.page.m_savedSettings, KestrinDefaultSettings);
        QCOMPARE(p.Text(2613), QString("1A2B"));
        QCOMPARE(p.Text(2622), QString("monitor.exemplo"));
        QCOMPARE(p.Text(2644), QString("3"));
        // A new page starts from the template.
        CPageKestrin second;
        QCOMPARE(second.m_settings, saved);
    }

    void templateThatCannotBeWrittenIsReported()
    {
        Page p;
        QFile blocker(p.dir.filePath("arquivo"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The config path's folder is a file, so the template cannot be written and text 7106 is
        // reported.
        g_ConfigPath = p.dir.filePath("arquivo/ZoduzARA.cfg").toStdString(); // its folder is a file
        QTest::mouseClick(GetDlgItemAs<QPushButton>(&p.page, 2763), Qt::LeftButton);
        QCOMPARE(p.boxes.texts, QStringList{S(7106)});
    }

    void settingsFileKeepsTheWholeRecordForA180ByteModule()
    {
        QTemporaryDir dir;
        const std::filesystem::path path = dir.filePath("modulo.rps").toStdString();
        K record = KestrinDefaultSettings;
        // Fills the part past kSizeWithoutGprs with i × 7, truncated to a byte, so it can be
        // recognised after the round trip.
        for (size_t i = K::kSizeWithoutGprs; i < K::kSize; ++i)
            record.bytes[i] = static_cast<uint8_t>(i * 7);
        {
            Page p;
            // Four PGMs, tamper, no inputs and no GPRS: a 180-byte module.
            p.Capabilities(4, false, true, false);
            CUploadDoc doc(p.ctx);
            doc.OnNewDocument();
            // With the page attached, saving and opening the document go through the page's
            // record.
            p.page.AttachToDocument(doc);
            p.Load(record);
            p.Retype(2624, "120");
            // 0 means saved. The keep-alive typed as 120 is stored, so the expected record takes
            // it too.
            QCOMPARE(doc.OnSaveDocument(path), 0u);
            record.SetWord(K::kServer1 + K::kServerKeepAlive, 120);
            // A refused field writes nothing.
            p.Retype(2624, "x1");
            // The last value typed, 70000, is out of range, so the save is refused and no file is
            // created.
            p.Retype(2624, "70000");
            QCOMPARE(doc.OnSaveDocument(dir.filePath("recusado.rps").toStdString()), DOC_SAVE_REFUSED);
            QVERIFY(!QFile::exists(dir.filePath("recusado.rps")));
        }
        Page p;
        p.Capabilities(4, false, true, false);
        CUploadDoc doc(p.ctx);
        doc.OnNewDocument();
        p.page.AttachToDocument(doc);
        // A fresh page and document reopen the file, and the whole record comes back, the part
        // past 180 bytes included.
        QCOMPARE(doc.OnOpenDocument(path), 0u);
        QCOMPARE(p.page.m_settings, record);
        QCOMPARE(p.Text(2624), QString("120"));
    }
};

// Creates the application object and runs each private slot in turn.
QTEST_MAIN(ModulePageTest)
#include "module_page_test.moc"
