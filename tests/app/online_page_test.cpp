// The online page as the main frame renders the panel's status: blocks are
// posted to the main window as the status-frame decoders post them.
#include <netinet/in.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QtTest>

#include "ShellTestSupport.h"
#include "widgets/CListZones.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "document/CUploadDoc.h"
#include "document/RpsFile.h"
#include "document/SafeFile.h"
#include "link/session/ProgramContext.h"
#include "link/session/StatusFrameDecoders.h"
#include "pages/CPageOnline.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

using namespace corvane;
using shelltest::Sandbox;
using P = CPageOnline;

namespace {

// System byte bits (the RAM location table's fixed values).
constexpr uint8_t kArmed = 0x08, kAutoArmRunning = 0x80, kExitTime = 0x40, kChime = 0x10, kStay = 0x01,
                  kInstant = 0x02, kAutoArmEnabled = 0x04, kNotReady = 0x02, kForcedReady = 0x01,
                  kEntryTime = 0x20;

// Looks up a string-table entry by numeric id and turns it into a QString, so expected message
// texts can be compared with what the sandbox recorded.
QString Text(uint32_t id)
{
    return QString::fromStdString(LoadResString(id));
}

// The program, its main window and the online page.
struct Shell {
    // Holds the test sandbox; modelNames reads the last recorded message from its messages list,
    // and otherModelOffersTheModifiedDocumentFirst takes its file path from it.
    Sandbox sandbox;
    CUploadApp app;
    CMainFrame* frame = nullptr;
    CPageOnline* page = nullptr;
    // Stays false when InitInstance fails or the sheet has no online page, and every test stops at
    // its QVERIFY(s.ok) before touching frame or page.
    bool ok = false;

    Shell()
    {
        // Points the program's socket at the loopback address before InitInstance runs.
        app.m_socketAddress = INADDR_LOOPBACK;
        if (!app.InitInstance({QStringLiteral("CorvaneRPS")}))
            return;
        frame = app.MainFrame();
        page = frame->GetSheet()->m_pageOnline;
        // The online page is made the active sheet page before any status block is posted to the
        // frame.
        frame->GetSheet()->SetActivePage(PAGE_ONLINE);
        ok = page != nullptr;
    }

    // Posts a block to the main window as the decoders do, and lets it arrive.
    void Post(StatusUpdate code, std::vector<uint8_t> block)
    {
        // Goes through the same posting function the status-frame decoders use, so the frame gets
        // the block exactly as it would from a live link.
        PostPanelStatusBlock(&frame->Target(), code, block.data(), block.size());
        // Delivers the posted message to the frame at once, so a check on the next line already
        // sees the page rendered from this block.
        QCoreApplication::sendPostedEvents(frame);
    }
    // Posts a status message that has no block; a non-zero wParam replaces the code, as with
    // PostBare(STATUS_CLOCK, kPanelClockParam), and a zero wParam falls back to the code itself.
    void PostBare(StatusUpdate code, uint64_t wParam = 0)
    {
        frame->Target().Post(WM_PANEL_STATUS, wParam ? wParam : uint64_t(code), 0);
        QCoreApplication::sendPostedEvents(frame);
    }
    // Builds the four-byte system block: trouble byte, system byte, partitioned flag, partition
    // number; the defaults describe a panel that is not partitioned.
    void System(uint8_t trouble, uint8_t system, uint8_t partitioned = 0, uint8_t partition = 1)
    {
        Post(STATUS_SYSTEM, {trouble, system, partitioned, partition});
    }
    // Sends a 16-bit zone mask low byte first, then the partition fields; 0x8005 goes out as
    // {0x05, 0x80, ...}, which sets zones 0, 2 and 15.
    void Word(StatusUpdate code, uint16_t mask, uint8_t partitioned = 0, uint8_t partition = 1)
    {
        Post(code, {static_cast<uint8_t>(mask & 0xFF), static_cast<uint8_t>(mask >> 8), partitioned, partition});
    }
    // Splits the type into a byte with 0x20 cleared and a byte holding just 0x20, then adds the
    // partitioned flag; a type of 0xC3 yields {zone, 0xC3, 0x00, partitioned}.
    void Zone(uint8_t zone, uint8_t type, uint8_t partitioned)
    {
        Post(STATUS_ZONE, {zone, static_cast<uint8_t>(type & 0xDF), static_cast<uint8_t>(type & 0x20), partitioned});
    }

    QWidget* Item(int id) const { return page->GetDlgItem(id); }
    // Caption and Shown read the same window text; the two names only separate button and label
    // captions from displayed values.
    QString Caption(int id) const { return GetWindowText(Item(id)); }
    QString Shown(int id) const { return GetWindowText(Item(id)); }
    QTableWidget* Pgms() const { return page->m_listPgm; }
    CListZones* Zones() const { return page->m_listZones; }

    void SelectZone(int row)
    {
        // Scrolls the row into view first so its visual rect lies inside the viewport and the
        // click lands on that row.
        Zones()->scrollTo(Zones()->model()->index(row, 0));
        const QRect cell = Zones()->visualRect(Zones()->model()->index(row, 0));
        QTest::mouseClick(Zones()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void SelectPgm(int row)
    {
        // Unlike SelectZone this does not scroll; it expects every PGM row to be visible already.
        const QRect cell = Pgms()->visualItemRect(Pgms()->item(row, 0));
        QTest::mouseClick(Pgms()->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

} // namespace

// Drives the online page through status blocks and bare status messages and checks the texts,
// captions and enabled states it renders.
class OnlinePageTest : public QObject {
    Q_OBJECT
private slots:
    void initialControls()
    {
        Shell s;
        QVERIFY(s.ok);
        // Before any status arrives, every action button and every value field starts disabled;
        // the id is printed when one is not.
        for (int id : {P::IDC_SYNC_TIME, P::IDC_CHIME_BUTTON, P::IDC_ARM_A, P::IDC_BYPASS, P::IDC_PGM_BUTTON,
                       P::IDC_PANEL_TIME, P::IDC_PC_TIME, P::IDC_CHIME, P::IDC_SYSTEM_STATE, P::IDC_TROUBLES})
            QVERIFY2(!s.Item(id)->isEnabled(), qPrintable(QString::number(id)));
        // Partition B's label, arm button and state field start hidden, and the next two checks
        // show they are also disabled.
        for (int id : {P::IDC_LABEL_PART_B, P::IDC_ARM_B, P::IDC_PART_B_STATE})
            QVERIFY(s.Item(id)->isHidden());
        QVERIFY(!s.Item(P::IDC_ARM_B)->isEnabled());
        QVERIFY(!s.Item(P::IDC_PART_B_STATE)->isEnabled());
        QCOMPARE(s.Caption(P::IDC_LABEL_STATE), QString::fromUtf8("Sistema está:"));
        QCOMPARE(s.Caption(P::IDC_SYNC_TIME), QStringLiteral("< Sincronizar <"));
        QCOMPARE(s.Caption(P::IDC_GROUP_NOTES), QString::fromUtf8("Anotações"));
        // With no model reported yet, the zone list holds 16 rows.
        QCOMPARE(s.Zones()->GetZoneCount(), 16);
        QCOMPARE(s.Pgms()->horizontalHeaderItem(1)->text(), QStringLiteral("Tipo"));
        QVERIFY(s.Item(P::IDC_MODEL)->font().bold());
    }

    // Each row gives a system byte, the state text expected from it and the caption the arm A
    // button should then carry.
    void systemStates_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("caption");
        const auto u = [](const char* t) { return QString::fromUtf8(t); };
        QTest::newRow("armed, stay") << int(kArmed | kStay) << u("ARMADO, STAY ") << u("Desarma");
        QTest::newRow("armed, stay, instant, entry")
            << int(kArmed | kStay | kInstant | kEntryTime) << u("ARMADO, STAY , INSTANTANEA , TEMPO DE ENTRADA")
            << u("Desarma");
        QTest::newRow("armed, exit time") << int(kArmed | kExitTime) << u("ARMADO, TEMPO DE SAÍDA") << u("Desarma");
        // With auto-arm running, exit time is shown without the word DESARMADO, and the button
        // offers to cancel auto-arm.
        QTest::newRow("autoarm running, exit time")
            << int(kAutoArmRunning | kExitTime) << u("TEMPO DE SAÍDA") << u("Cancela Autoarma");
        QTest::newRow("autoarm running") << int(kAutoArmRunning) << u("DESARMADO") << u("Cancela Autoarma");
        QTest::newRow("exit time alone") << int(kExitTime) << u("DESARMADO, TEMPO DE SAÍDA") << u("Desarma");
        QTest::newRow("disarmed") << 0 << u("DESARMADO") << u("Arma");
        QTest::newRow("autoarm enabled") << int(kAutoArmEnabled) << u("DESARMADO, AUTOARMA") << u("Arma");
        QTest::newRow("not ready") << int(kNotReady) << u("DESARMADO, NÃO PRONTO") << u("Arma");
        QTest::newRow("forced ready") << int(kForcedReady) << u("DESARMADO, PRONTO FORÇADO") << u("Arma");
        QTest::newRow("entry time") << int(kEntryTime) << u("DESARMADO, TEMPO DE ENTRADA") << u("Arma");
    }
    void systemStates()
    {
        QFETCH(int, system);
        QFETCH(QString, state);
        QFETCH(QString, caption);
        Shell s;
        QVERIFY(s.ok);
        // Trouble byte 0 on an unpartitioned panel, so only the system byte changes the state.
        s.System(0, static_cast<uint8_t>(system));
        QCOMPARE(s.page->m_strSystemState, state);
        QCOMPARE(s.Shown(P::IDC_SYSTEM_STATE), state);
        QCOMPARE(s.Caption(P::IDC_ARM_A), caption);
        QVERIFY(s.Item(P::IDC_ARM_A)->isEnabled());
        QVERIFY(s.Item(P::IDC_SYSTEM_STATE)->isEnabled());
        QCOMPARE(s.page->m_strChime, QStringLiteral("OFF"));
        QCOMPARE(s.Caption(P::IDC_CHIME_BUTTON), QStringLiteral("Ativa chime"));
        // The same system byte with the chime bit added must flip the chime field to ON and the
        // button to its turn-off caption, whatever the other bits are.
        s.System(0, static_cast<uint8_t>(system | kChime));
        QCOMPARE(s.Shown(P::IDC_CHIME), QStringLiteral("ON"));
        QCOMPARE(s.Caption(P::IDC_CHIME_BUTTON), QStringLiteral("Desativa chime"));
        QVERIFY(s.Item(P::IDC_CHIME_BUTTON)->isEnabled());
    }

    // Each trouble byte maps to one line per set bit; 0x81 has two bits set and gives two lines,
    // and 0x78 has four and gives four.
    void troubles_data()
    {
        QTest::addColumn<int>("trouble");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QStringLiteral("Sem problemas!");
        QTest::newRow("battery and aux") << 0x81 << QStringLiteral("Bateria fraca\r\nCurto no AUX");
        QTest::newRow("line and tamper")
            << 0x06 << QString::fromUtf8("Problemas na linha telefônica\r\nTamper trouble");
        QTest::newRow("ac, communication, clock, siren")
            << 0x78 << QString::fromUtf8("Queda de AC\r\nFalha de comunicação\r\nPerdeu data e hora\r\nProblemas na sirene");
    }
    void troubles()
    {
        QFETCH(int, trouble);
        QFETCH(QString, text);
        Shell s;
        QVERIFY(s.ok);
        // The trouble byte is sent with a system byte of 0, so only the trouble text is under
        // test.
        s.System(static_cast<uint8_t>(trouble), 0);
        QCOMPARE(s.page->m_strTroubles, text);
        const QString lines = qobject_cast<QPlainTextEdit*>(s.Item(P::IDC_TROUBLES))->toPlainText();
        // The edit may hold line breaks differently from the stored "\r\n", so both sides are
        // split on runs of CR and LF and compared line by line.
        QCOMPARE(lines.split(QRegularExpression("[\r\n]+")), text.split(QStringLiteral("\r\n")));
        QVERIFY(s.Item(P::IDC_TROUBLES)->isEnabled());
    }

    // Partitioned: partition B's controls come up and take partition 2's
    // state; back to one system they go and are emptied.
    void partitionView()
    {
        Shell s;
        QVERIFY(s.ok);
        // Partition 1 armed; the next block puts auto-arm running on partition 2, which should
        // show as DESARMADO with a cancel-auto-arm caption on button B.
        s.System(0, kArmed, 1, 1);
        s.System(0, kAutoArmRunning, 1, 2);
        for (int id : {P::IDC_LABEL_PART_B, P::IDC_ARM_B, P::IDC_PART_B_STATE})
            QVERIFY(!s.Item(id)->isHidden());
        QCOMPARE(s.Caption(P::IDC_LABEL_STATE), QString::fromUtf8("Partição A está:"));
        QCOMPARE(s.Shown(P::IDC_SYSTEM_STATE), QStringLiteral("ARMADO"));
        QCOMPARE(s.Shown(P::IDC_PART_B_STATE), QStringLiteral("DESARMADO"));
        QCOMPARE(s.Caption(P::IDC_ARM_A), QStringLiteral("Desarma"));
        QCOMPARE(s.Caption(P::IDC_ARM_B), QStringLiteral("Cancela Autoarma"));
        QVERIFY(s.Item(P::IDC_ARM_B)->isEnabled());
        // The frame keeps its own mark that the partition view is on; it drops back to 0 below.
        QCOMPARE(s.frame->g_PartitionViewShown, uint8_t(1));

        // One unpartitioned block for partition 1 is enough to hide B's controls, disable them and
        // clear its stored state text.
        s.System(0, 0, 0, 1);
        for (int id : {P::IDC_LABEL_PART_B, P::IDC_ARM_B, P::IDC_PART_B_STATE})
            QVERIFY(s.Item(id)->isHidden());
        QVERIFY(!s.Item(P::IDC_ARM_B)->isEnabled());
        QVERIFY(!s.Item(P::IDC_PART_B_STATE)->isEnabled());
        QCOMPARE(s.page->m_strPartBState, QString());
        QCOMPARE(s.Shown(P::IDC_PART_B_STATE), QString());
        QCOMPARE(s.Caption(P::IDC_LABEL_STATE), QString::fromUtf8("Sistema está:"));
        QCOMPARE(s.frame->g_PartitionViewShown, uint8_t(0));
    }

    // Each row gives the four clock bytes stored in the document and the text the panel-time field
    // should show.
    void panelClock_data()
    {
        QTest::addColumn<QList<int>>("clock");
        QTest::addColumn<QString>("text");
        // Going by the expected texts, the second byte picks the month counting from 0 (1 gives
        // Fev, 11 gives Dez) and the first byte is the year after 2000.
        QTest::newRow("february") << QList<int>{24, 1, 0x05, 0xDC} << QStringLiteral(" 01:00, 02 Fev 2024");
        QTest::newRow("december end") << QList<int>{9, 11, 0xAE, 0x5F} << QStringLiteral(" 23:59, 31 Dez 2009");
        QTest::newRow("month 12") << QList<int>{24, 12, 0, 0} << QStringLiteral(" 00:00, 01 ??? 2024");
    }
    void panelClock()
    {
        QFETCH(QList<int>, clock);
        QFETCH(QString, text);
        Shell s;
        QVERIFY(s.ok);
        // Replaces the frame's PC clock with a fixed time so the PC-time field always reads 05:06,
        // 04 Mar 2025.
        s.frame->m_pcClock = [] { return QDateTime(QDate(2025, 3, 4), QTime(5, 6)); };
        s.frame->GetDocument().m_data.SetPanelClock(
            {uint8_t(clock[0]), uint8_t(clock[1]), uint8_t(clock[2]), uint8_t(clock[3])});
        // The clock bytes are not in the message; the bare message with kPanelClockParam makes the
        // frame render from the bytes just stored in the document.
        s.PostBare(STATUS_CLOCK, kPanelClockParam);
        QCOMPARE(s.Shown(P::IDC_PANEL_TIME), text);
        QCOMPARE(s.Shown(P::IDC_PC_TIME), QStringLiteral(" 05:06, 04 Mar 2025"));
        for (int id : {P::IDC_PANEL_TIME, P::IDC_PC_TIME, P::IDC_SYNC_TIME})
            QVERIFY(s.Item(id)->isEnabled());
    }

    // Each zone column sets its A bits, or its B bits for partition 2 of a
    // partitioned panel, with the partitioned and received marks.
    void zoneColumns()
    {
        Shell s;
        QVERIFY(s.ok);
        // Pairs each zone-mask status code with its index into kZoneFlagGroups, where that
        // column's A, B, partitioned and received flags are defined.
        const std::pair<StatusUpdate, int> columns[] = {
            {STATUS_ZONES_OPEN, 0},  {STATUS_ZONES_TAMPER, 1}, {STATUS_ZONES_MEMORY, 2},
            {STATUS_ZONES_TAMPER_ALARM, 3}, {STATUS_ZONES_BYPASSED, 4}, {STATUS_ZONES_STAY, 5},
        };
        struct Case {
            uint8_t partitioned, partition;
            bool a, b;
        };
        // Three cases: unpartitioned and partition 1 both land in the A bits, and partition 2 of a
        // partitioned panel lands only in the B bits.
        for (const Case c : {Case{0, 1, true, false}, Case{1, 1, true, false}, Case{1, 2, false, true}}) {
            for (const auto& [code, column] : columns) {
                const ZoneFlagGroup& g = kZoneFlagGroups[static_cast<size_t>(column)];
                // Clears every flag before each code, so bits left by the previous column or case
                // cannot make a check pass.
                s.Zones()->ClearAll();
                s.Word(code, 0x8005, c.partitioned, c.partition);
                for (int zone = 0; zone < 16; ++zone) {
                    // Matches the 0x8005 mask sent on the line above: bits 0, 2 and 15.
                    const bool set = zone == 0 || zone == 2 || zone == 15;
                    const QString where = QStringLiteral("code %1 zone %2 partition %3/%4")
                                              .arg(code).arg(zone).arg(c.partitioned).arg(c.partition);
                    QVERIFY2(bool(s.Zones()->GetZoneFlag(zone, g.a)) == (set && c.a), qPrintable(where));
                    QVERIFY2(bool(s.Zones()->GetZoneFlag(zone, g.b)) == (set && c.b), qPrintable(where));
                    // The partitioned mark follows the block's partitioned flag on all 16 zones,
                    // not only on zones whose bit is set.
                    QVERIFY2(bool(s.Zones()->GetZoneFlag(zone, g.p)) == (c.partitioned != 0), qPrintable(where));
                    // The received mark must be set on every zone after any mask, set or clear, in
                    // every case.
                    QVERIFY2(s.Zones()->GetZoneFlag(zone, g.r), qPrintable(where));
                }
            }
        }
    }

    void zoneNames()
    {
        Shell s;
        QVERIFY(s.ok);
        // Gets the string id of zone type 3's name; the low bits 0x03 of every type sent below
        // select that type.
        const int nameId = s.app.Context().g_PanelModel.GetZoneTypeName(3);
        QVERIFY(nameId >= 0);
        const QString name = Text(static_cast<uint32_t>(nameId));
        // Going by the expected names, 0x80 marks partition A and 0x40 marks B, so 0xC3, 0x83,
        // 0x43 and 0x03 give A&B, A__, __B and ___.
        s.Zone(0, 0xC3, 1);
        s.Zone(1, 0x83, 1);
        s.Zone(2, 0x43, 1);
        s.Zone(3, 0x03, 1);
        // The same type on an unpartitioned block shows the name with no partition column at all.
        s.Zone(4, 0xC3, 0);
        s.Zone(5, 0x1F, 0);
        QCOMPARE(s.Zones()->GetZoneName(0), " A&B  " + name);
        QCOMPARE(s.Zones()->GetZoneName(1), " A__  " + name);
        QCOMPARE(s.Zones()->GetZoneName(2), " __B  " + name);
        QCOMPARE(s.Zones()->GetZoneName(3), " ___  " + name);
        QCOMPARE(s.Zones()->GetZoneName(4), " " + name);
        // Type 0x1F is shown as three marks and the number 31 (0x1F) with no name.
        QCOMPARE(s.Zones()->GetZoneName(5), QStringLiteral(" !!! 31"));
    }

    // The action each zone row offers, by partition mark and which
    // partitions are disarmed.
    void bypassActions()
    {
        Shell s;
        QVERIFY(s.ok);
        const QString inibe = QStringLiteral("Inibe"), habilita = QStringLiteral("Habilita"),
                      both = QStringLiteral("Habilita / Inibe");

        // One system: disarmed offers both ways, armed none.
        s.System(0, 0);
        // Zone 0 is bypassed and zone 1 is not, so while disarmed they offer Habilita and Inibe,
        // each enabled.
        s.Word(STATUS_ZONES_BYPASSED, 0x0001);
        int enabled = -1;
        QCOMPARE(s.Zones()->GetZoneAction(0, enabled), habilita);
        QCOMPARE(enabled, 1);
        QCOMPARE(s.Zones()->GetZoneAction(1, enabled), inibe);
        QCOMPARE(enabled, 1);
        s.System(0, kArmed);
        // The bypass mask is sent again after arming, and zone 0 then offers both ways with
        // enabled at 0.
        s.Word(STATUS_ZONES_BYPASSED, 0x0001);
        QCOMPARE(s.Zones()->GetZoneAction(0, enabled), both);
        QCOMPARE(enabled, 0);

        // Partitioned: zones 0-3 marked A&B, A__, __B, ___; zones 4-7 the
        // same, bypassed in A (zones 4-7) and zones 0-3 not bypassed.
        const uint8_t marks[] = {0xC0, 0x80, 0x40, 0x00};
        // Zones z and z+4 get the same mark from marks[z % 4]; the low bits 0x03 keep a named zone
        // type.
        for (uint8_t z = 0; z < 8; ++z)
            s.Zone(z, marks[z % 4] | 0x03, 1);
        struct Case {
            bool aDisarmed, bDisarmed;
            const char* expected[4]; // by mark: A&B, A__, __B, ___ ("" = none possible)
        };
        const Case cases[] = {
            {true, true, {"x", "x", "x", ""}},
            {true, false, {"x", "x", "", ""}},
            {false, true, {"x", "", "x", ""}},
            {false, false, {"", "", "", ""}},
        };
        // For each case partition 1 and 2 are armed or disarmed, then zones 4-7 are marked
        // bypassed in A and nothing is bypassed in B.
        for (const Case& c : cases) {
            s.System(0, c.aDisarmed ? 0 : kArmed, 1, 1);
            s.System(0, c.bDisarmed ? 0 : kArmed, 1, 2);
            s.Word(STATUS_ZONES_BYPASSED, 0x00F0, 1, 1);
            s.Word(STATUS_ZONES_BYPASSED, 0x0000, 1, 2);
            for (int zone = 0; zone < 8; ++zone) {
                // An empty expected string means no action is possible; for example with A
                // disarmed and B armed, zone 6 (__B) expects the two-way caption with enabled 0,
                // while zone 5 (A__) expects Habilita with enabled 1.
                const bool possible = *c.expected[zone % 4] != 0;
                // Zones 4-7 are bypassed in A; __B looks at B only.
                const bool bypassed = zone >= 4 && zone % 4 != 2;
                // An impossible row shows the two-way caption; a possible one offers Habilita if
                // bypassed and Inibe otherwise.
                const QString want = !possible ? both : bypassed ? habilita : inibe;
                const QString got = s.Zones()->GetZoneAction(zone, enabled);
                QVERIFY2(got == want && enabled == int(possible),
                         qPrintable(QStringLiteral("A %1 B %2 zone %3: %4 (%5)")
                                        .arg(c.aDisarmed).arg(c.bDisarmed).arg(zone).arg(got).arg(enabled)));
            }
        }
    }

    // The bypass button shows the selected row's action and follows it when
    // a bypass column changes it, so a click always does what it says.
    void bypassButtonFollowsTheSelectedRow()
    {
        Shell s;
        QVERIFY(s.ok);
        // The frame is shown so the mouse click in SelectZone reaches a visible viewport.
        s.frame->show();
        s.System(0, 0);
        s.Word(STATUS_ZONES_BYPASSED, 0x0000);
        // Row 2 is selected while nothing is bypassed and the panel is disarmed, so the button
        // offers Inibe.
        s.SelectZone(2);
        QCOMPARE(s.Caption(P::IDC_BYPASS), QStringLiteral("Inibe"));
        QVERIFY(s.Item(P::IDC_BYPASS)->isEnabled());
        // Another keypad bypassed zone 3 meanwhile.
        s.Word(STATUS_ZONES_BYPASSED, 0x0004);
        QCOMPARE(s.Caption(P::IDC_BYPASS), QStringLiteral("Habilita"));
        QVERIFY(s.Item(P::IDC_BYPASS)->isEnabled());
        // Armed: nothing is possible, the button says so and is off.
        s.System(0, kArmed);
        // The bypass mask is resent after the arming block, and the button then shows the two-way
        // caption and goes off.
        s.Word(STATUS_ZONES_BYPASSED, 0x0004);
        QCOMPARE(s.Caption(P::IDC_BYPASS), QStringLiteral("Habilita / Inibe"));
        QVERIFY(!s.Item(P::IDC_BYPASS)->isEnabled());
    }

    void pgmRows()
    {
        Shell s;
        QVERIFY(s.ok);
        s.frame->show();
        struct Row {
            uint8_t code;
            bool on;
            QString text;
            int caption;
        };
        // Each row gives a PGM type code, its on bit, the expected text of column 1 and the string
        // id of the action the button should show.
        const QString ativa = QStringLiteral("Ativa PGM%1"), desativa = QStringLiteral("Desativa PGM%1");
        const Row rows[] = {
            {0x20, true, QStringLiteral(" 20/temporizador = ON"), 5010},
            {0x20, false, QStringLiteral(" 20/temporizador = OFF"), 5009},
            {0x49, true, QString::fromUtf8(" 49/retenção = ON"), 5010},
            {0x47, true, QStringLiteral(" 47/pulso = ON"), 5011},
            {0x48, true, QString::fromUtf8(" 48/pulso resetável = ON"), 5012},
            {0x48, false, QString::fromUtf8(" 48/pulso resetável = OFF"), 5011},
            {0x00, false, QStringLiteral(" 00/desligado = OFF"), 5008},
            {0x21, true, QString::fromUtf8(" !!! 21/PGM inválido = ON"), 5008},
        };
        // The block is count, on-bits, then one type code per PGM; row i's on bit is 0x80 >> i, so
        // rows 0, 2, 3, 4 and 7 give an on byte of 0xB9.
        std::vector<uint8_t> block{8, 0};
        for (size_t i = 0; i < 8; ++i) {
            if (rows[i].on)
                block[1] = static_cast<uint8_t>(block[1] | (0x80 >> i));
            block.push_back(rows[i].code);
        }
        s.Post(STATUS_PGMS, block);
        QCOMPARE(s.Pgms()->rowCount(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(s.Pgms()->item(i, 0)->text(), QString::number(i + 1));
            QCOMPARE(s.Pgms()->item(i, 1)->text(), rows[i].text);
            // The row's item data holds the caption's string id, and the button caption is that
            // string formatted with the PGM number.
            QCOMPARE(s.page->GetPgmItemData(i), rows[i].caption);
            s.SelectPgm(i);
            QCOMPARE(s.Caption(P::IDC_PGM_BUTTON), QString::asprintf(qPrintable(Text(rows[i].caption)), i + 1));
            // A row whose id is 5008 leaves the button disabled; every other id enables it.
            QCOMPARE(s.Item(P::IDC_PGM_BUTTON)->isEnabled(), rows[i].caption != 5008);
        }
        // Busy: the PGM button goes off until the next PGM status.
        s.SelectPgm(0);
        // A busy status disables the PGM button with a row still selected; the next PGM block
        // enables it again.
        s.PostBare(STATUS_BUSY);
        QVERIFY(!s.Item(P::IDC_PGM_BUTTON)->isEnabled());
        s.Post(STATUS_PGMS, block);
        QVERIFY(s.Item(P::IDC_PGM_BUTTON)->isEnabled());
        // Fewer PGMs: fewer rows.
        s.Post(STATUS_PGMS, {6, 0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20});
        QCOMPARE(s.Pgms()->rowCount(), 6);
    }

    // Model 33 numbers its PGM types differently: found by code, 18 (hex)
    // and up are named rightly.
    void pgmNamesOfModel33()
    {
        Shell s;
        QVERIFY(s.ok);
        // Switching the panel model to 33 and letting the frame check the change makes the PGM
        // names come from that model's table.
        s.app.Context().g_PanelModel.SetModel(33);
        s.frame->CheckModelChange();
        // On byte 0x80 sets only PGM 1, so the second row reads OFF.
        s.Post(STATUS_PGMS, {2, 0x80, 0x18, 0x49});
        QCOMPARE(s.Pgms()->item(0, 1)->text(), QString::fromUtf8(" 18/problemas na linha telefônica = ON"));
        QCOMPARE(s.Pgms()->item(1, 1)->text(), QString::fromUtf8(" 49/retenção = OFF"));
    }

    // Each row pairs a model code with the name the model field should show.
    void modelNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("33") << 33 << QStringLiteral("Panel v2.1 ");
        QTest::newRow("34") << 34 << QStringLiteral("Talvo (8 PGMs, 12 zonas)");
        QTest::newRow("35") << 35 << QStringLiteral("Talvo (8 PGMs, 12 zonas, Verkast)");
        QTest::newRow("36") << 36 << QStringLiteral("Miravo (8 PGMs, 16 zonas, wireless)");
        QTest::newRow("37") << 37 << QStringLiteral("Miravo (8 PGMs, 16 zonas, wireless, Verkast)");
        QTest::newRow("38") << 38 << QStringLiteral("Corvane 12IP");
        QTest::newRow("39") << 39 << QStringLiteral("Corvane 12IP (8 PGMs, 12 zonas, Verkast)");
        QTest::newRow("40") << 40 << QStringLiteral("Corvane 16IP");
        QTest::newRow("41") << 41 << QStringLiteral("Corvane 16IP (8 PGMs, 16 zonas, wireless, Verkast)");
    }
    void modelNames()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        Shell s;
        QVERIFY(s.ok);
        // Starts from an empty model text, so the field shows only what this STATUS_MODEL renders.
        s.page->m_strModel.clear();
        s.app.Context().g_PanelModel.SetModel(static_cast<uint8_t>(code));
        s.PostBare(STATUS_MODEL);
        QCOMPARE(s.Shown(P::IDC_MODEL), name);
        QVERIFY(s.Item(P::IDC_MODEL)->isEnabled());
        // Model 36 matches the document's model; for every other code the document is reset and
        // message 5186 is recorded.
        if (code != 36) // another model than the document's: reset and said so
            QCOMPARE(s.sandbox.messages.last(), Text(5186));
        // The zone list is resized to the zone count of the model just set.
        QCOMPARE(s.Zones()->GetZoneCount(), s.app.Context().g_PanelModel.Zones());
    }
    void unknownModelName()
    {
        // An unknown code is shown in upper-case hex after the unknown-panel text, so 0x2A appears
        // as 2A.
        QCOMPARE(QString::fromStdString(PanelModel::GetModelName(0x2A)), QStringLiteral("Painel desconhecido: 2A"));
    }

    void offlineAndBusy()
    {
        Shell s;
        QVERIFY(s.ok);
        s.frame->show();
        // Fills every part of the page so all six action buttons end up enabled before busy and
        // offline are sent.
        s.frame->GetDocument().m_data.SetPanelClock({24, 1, 0, 0});
        s.PostBare(STATUS_CLOCK, kPanelClockParam);
        s.System(0x81, kChime, 1, 1);
        s.System(0, kArmed, 1, 2);
        s.PostBare(STATUS_MODEL);
        s.Zone(0, 0xC3, 1);
        s.Word(STATUS_ZONES_OPEN, 0x0001, 1, 1);
        s.Post(STATUS_PGMS, {8, 0x80, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20});
        s.Word(STATUS_ZONES_BYPASSED, 0, 1, 1);
        s.SelectZone(0);
        s.SelectPgm(0);
        for (int id : {P::IDC_SYNC_TIME, P::IDC_ARM_A, P::IDC_ARM_B, P::IDC_CHIME_BUTTON, P::IDC_BYPASS,
                       P::IDC_PGM_BUTTON})
            QVERIFY2(s.Item(id)->isEnabled(), qPrintable(QString::number(id)));

        // Busy disables the action buttons and clears m_bControlsEnabled, but the displayed texts
        // stay.
        s.PostBare(STATUS_BUSY);
        for (int id : {P::IDC_SYNC_TIME, P::IDC_ARM_A, P::IDC_ARM_B, P::IDC_CHIME_BUTTON, P::IDC_BYPASS,
                       P::IDC_PGM_BUTTON})
            QVERIFY2(!s.Item(id)->isEnabled(), qPrintable(QString::number(id)));
        QCOMPARE(s.page->m_bControlsEnabled, uint8_t(0));
        QCOMPARE(s.Shown(P::IDC_SYSTEM_STATE), QStringLiteral("DESARMADO")); // the texts stay

        // Offline clears every value field, zone name and flag, and PGM text, puts the neutral
        // two-way captions on the buttons and hides partition B.
        s.PostBare(STATUS_OFFLINE);
        for (int id : {P::IDC_PANEL_TIME, P::IDC_PC_TIME, P::IDC_CHIME, P::IDC_SYSTEM_STATE, P::IDC_PART_B_STATE,
                       P::IDC_TROUBLES, P::IDC_MODEL})
            QVERIFY2(s.Shown(id).isEmpty(), qPrintable(QString::number(id)));
        QCOMPARE(s.Zones()->GetZoneName(0), QString());
        QCOMPARE(s.Zones()->GetZoneFlag(0, 0xFFFFFFFF), ZoneFlags(0));
        QCOMPARE(s.Pgms()->item(0, 1)->text(), QString());
        // An emptied PGM row is left holding string id 5008, the id that keeps the button
        // disabled.
        QCOMPARE(s.page->GetPgmItemData(0), 5008);
        QCOMPARE(s.Caption(P::IDC_ARM_A), QStringLiteral("Arma / Desarma"));
        QCOMPARE(s.Caption(P::IDC_ARM_B), QStringLiteral("Arma / Desarma"));
        QCOMPARE(s.Caption(P::IDC_CHIME_BUTTON), QStringLiteral("Chime on / off"));
        QCOMPARE(s.Caption(P::IDC_BYPASS), QStringLiteral("Habilita / Inibe"));
        QCOMPARE(s.Caption(P::IDC_PGM_BUTTON), QStringLiteral("PGM1 on / off"));
        QCOMPARE(s.Caption(P::IDC_LABEL_STATE), QString::fromUtf8("Sistema está:"));
        for (int id : {P::IDC_LABEL_PART_B, P::IDC_ARM_B, P::IDC_PART_B_STATE})
            QVERIFY(s.Item(id)->isHidden());
        QCOMPARE(s.frame->g_PartitionViewShown, uint8_t(0));
    }

    // A status render never writes the notes edit: what is typed while the
    // panel is online stays, and is what the document gets.
    void notesTypedWhileStatusArrives()
    {
        Shell s;
        QVERIFY(s.ok);
        s.frame->show();
        auto* notes = qobject_cast<QPlainTextEdit*>(s.Item(P::IDC_NOTES));
        // Clicking the viewport gives the edit focus so the typed keys go into it.
        QTest::mouseClick(notes->viewport(), Qt::LeftButton);
        QTest::keyClicks(notes, "Cliente pede");
        // Several status renders come between the two pieces of typing; none of them may replace
        // the text in the edit.
        s.System(0x81, kArmed);
        s.frame->GetDocument().m_data.SetPanelClock({24, 1, 0, 0});
        s.PostBare(STATUS_CLOCK, kPanelClockParam);
        s.Post(STATUS_PGMS, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        s.PostBare(STATUS_MODEL);
        QTest::keyClicks(notes, " revisar zona 3");
        s.System(0, 0);
        QCOMPARE(notes->toPlainText(), QStringLiteral("Cliente pede revisar zona 3"));
        // UpdateData(true) copies the controls into m_values, so the document side must hold
        // exactly the text typed.
        QVERIFY(s.page->UpdateData(true));
        QCOMPARE(s.page->m_values.m_strNotes, std::string("Cliente pede revisar zona 3"));
    }

    // A block is used only at the length its code needs; any other is freed
    // and changes nothing.
    void shortAndLongBlocks()
    {
        Shell s;
        QVERIFY(s.ok);
        s.System(0, kArmed);
        // Sets a known good state first: armed, no troubles, two PGMs with PGM 1 on.
        s.Post(STATUS_PGMS, {2, 0x80, 0x20, 0x20});
        const QString state = s.Shown(P::IDC_SYSTEM_STATE);
        const struct {
            StatusUpdate code;
            // System and zone-mask blocks must be four bytes and a zone block four; a PGM block
            // with count n must be 2 + n bytes and n at most 8, so {8, 0xFF, 0x20} at 3 bytes is
            // short of the 10 it needs.
            std::vector<uint8_t> block;
        } bad[] = {
            {STATUS_SYSTEM, {0x81, 0}},
            {STATUS_SYSTEM, {0x81, 0, 0, 1, 0}},
            {STATUS_ZONES_OPEN, {0xFF}},
            {STATUS_ZONES_BYPASSED, {0xFF, 0xFF, 0, 1, 9}},
            {STATUS_ZONE, {0, 0xC3, 0}},
            {STATUS_PGMS, {8, 0xFF, 0x20}},                                  // short for 8
            {STATUS_PGMS, {2, 0xFF, 0x20, 0x20, 0x20}},                      // long for 2
            {STATUS_PGMS, {9, 0xFF, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}}, // over 8
        };
        for (const auto& b : bad)
            s.Post(b.code, b.block);
        // After every bad block, state, troubles, zone 0 and both PGM rows still show what the
        // good blocks set.
        QCOMPARE(s.Shown(P::IDC_SYSTEM_STATE), state);
        QCOMPARE(s.page->m_strTroubles, QStringLiteral("Sem problemas!"));
        QCOMPARE(s.Zones()->GetZoneFlag(0, 0xFFFFFFFF), ZoneFlags(0));
        QCOMPARE(s.Zones()->GetZoneName(0), QString());
        QCOMPARE(s.Pgms()->rowCount(), 2);
        QCOMPARE(s.Pgms()->item(1, 1)->text(), QStringLiteral(" 20/temporizador = OFF"));
    }

    // A modified model-36 document meets a model-34 panel: it is offered for
    // saving first and saved as it was (model 36, with the edits), then the
    // pages take model 34's defaults.
    void otherModelOffersTheModifiedDocumentFirst()
    {
        // Declared before the shell so it is still alive while the presenter lambda, which
        // captures it by reference, can be called.
        QStringList asked; // outlives the shell, whose boxes it records
        Shell s;
        QVERIFY(s.ok);
        const QString path = s.sandbox.Path("cliente.rps");
        CUploadDoc& doc = s.frame->GetDocument();
        s.page->m_values.m_strNotes = "antes da troca";
        // Pushes the notes from m_values into the controls before the document is saved as the
        // model-36 file.
        s.page->OnValuesLoaded();
        QVERIFY(s.app.DoSave(path));
        auto* notes = qobject_cast<QPlainTextEdit*>(s.Item(P::IDC_NOTES));
        notes->setPlainText(QStringLiteral("editado"));
        // The document is marked modified after the save, so meeting another model triggers a save
        // prompt.
        doc.SetModifiedFlag(true);

        // Records each message box text and answers Save to the prompt that starts with Salvar and
        // Ok to every other box.
        SetMessagePresenter([&](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            asked << text;
            return text.startsWith(QString::fromUtf8("Salvar")) ? QMessageBox::Save : QMessageBox::Ok;
        });
        // The panel now reports model 34 with 12 zones.
        s.app.Context().g_PanelModel.SetReportedModel(34, 46, 12, 8);
        s.PostBare(STATUS_MODEL);
        // Exactly two boxes, in order: the save prompt before the model switch, then message 5186.
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked[0].startsWith(QString::fromUtf8("Salvar alterações")));
        QCOMPARE(asked[1], Text(5186));
        QCOMPARE(s.Zones()->GetZoneCount(), 12);
        // The notes edit is emptied by model 34's defaults, after the edited text was saved.
        QCOMPARE(notes->toPlainText(), QString()); // defaults

        // The file holds the document as it was.
        const auto bytes = ReadWholeFile(path.toStdString());
        QVERIFY(bytes);
        auto saved = std::make_unique<RpsContent>();
        LoadRps(bytes->data(), bytes->size(), *saved);
        // The file still holds model 36 and the edited notes, so the save ran before the switch to
        // model 34.
        QCOMPARE(saved->modelCode, uint8_t(36));
        QCOMPARE(saved->notes, std::string("editado"));
        // The document is no longer marked modified after the save and the switch.
        QVERIFY(!doc.IsModified());
    }
};

QTEST_MAIN(OnlinePageTest)
#include "online_page_test.moc"
