/*
 * Tests CListZones, a table with a zone-number column, a name column and six state columns whose
 * picture index comes from flag bits, with kZoneFlagGroups giving each state column its own bits.
 * init builds a new list with 12 zones before every test and cleanup destroys it, so no test sees
 * another's flags or names. Display data is read through OnGetDispInfo and the model, and
 * QSignalSpy counts dataChanged and modelReset to check which changes redraw.
 */
#include <QSignalSpy>
#include <QtTest/QtTest>

#include "widgets/CListZones.h"

using namespace corvane;

namespace {
// State columns run from 2 to 7, and column col + 2 uses kZoneFlagGroups[col]; Open is group 0,
// shown in column 2.
constexpr int kOpenColumn = 2;
const ZoneFlagGroup& Open = kZoneFlagGroups[0];
} // namespace

class ZonesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CListZones> zones;

private slots:
    // Qt Test calls init before each test slot and cleanup after it.
    void init()
    {
        zones = std::make_unique<CListZones>();
        QVERIFY(zones->Init());
        zones->SetZoneCount(12);
    }
    void cleanup() { zones.reset(); }

    void pictureRule_data()
    {
        // p, r, a and b switch the group's bits of the same names on or off; image is the picture
        // index expected for that mix.
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("image");
        // With p clear and r set, only a counts (image 1 or 0) whatever b is; the next loop covers
        // r clear, where only b counts (image 2 or 0) whatever a is.
        for (int b : {0, 1}) {
            QTest::addRow("plain received A, B=%d", b) << 0 << 1 << 1 << b << 1;
            QTest::addRow("plain received, B=%d", b) << 0 << 1 << 0 << b << 0;
        }
        for (int a : {0, 1}) {
            QTest::addRow("plain not received B, A=%d", a) << 0 << 0 << a << 1 << 2;
            QTest::addRow("plain not received, A=%d", a) << 0 << 0 << a << 0 << 0;
        }
        // With p set, a and b both count: r set gives 3, 4 and 5 for a only, both and b only, r
        // clear gives 6, 7 and 8, and neither bit gives 0.
        QTest::newRow("red A") << 1 << 1 << 1 << 0 << 3;
        QTest::newRow("red A and B") << 1 << 1 << 1 << 1 << 4;
        QTest::newRow("red B") << 1 << 1 << 0 << 1 << 5;
        QTest::newRow("grey A") << 1 << 0 << 1 << 0 << 6;
        QTest::newRow("grey A and B") << 1 << 0 << 1 << 1 << 7;
        QTest::newRow("grey B") << 1 << 0 << 0 << 1 << 8;
        QTest::newRow("partitioned received, none") << 1 << 1 << 0 << 0 << 0;
        QTest::newRow("partitioned, none") << 1 << 0 << 0 << 0 << 0;
    }
    void pictureRule()
    {
        QFETCH(int, p);
        QFETCH(int, r);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, image);
        // every state column follows the rule through its own bits
        for (int col = 0; col < 6; ++col) {
            const ZoneFlagGroup& g = kZoneFlagGroups[static_cast<size_t>(col)];
            ZoneFlags flags = (p ? g.p : 0) | (r ? g.r : 0) | (a ? g.a : 0) | (b ? g.b : 0);
            // Passing false clears the given bits, so every bit of row 4 is cleared before the
            // row's mix is set.
            zones->SetZoneFlag(4, 0xFFFFFFFFu, false);
            zones->SetZoneFlag(4, flags);
            QCOMPARE(zones->OnGetDispInfo(4, col + 2).image, image);
            // The cell has a decoration even when the picture index is 0.
            QCOMPARE(zones->model()->data(zones->model()->index(4, col + 2), Qt::DecorationRole).isValid(), true);
            // Every other state column stays at 0, so one group's bits never change another
            // column's picture.
            for (int other = 2; other < 8; ++other)
                if (other != col + 2)
                    QCOMPARE(zones->OnGetDispInfo(4, other).image, 0);
        }
    }

    void clearAllEmptiesEveryStateColumn()
    {
        // p, r and b of the Open group give image 5, the same as the "red B" row.
        zones->SetZoneFlag(3, Open.p | Open.r | Open.b);
        QCOMPARE(zones->OnGetDispInfo(3, kOpenColumn).image, 5);
        // Row 7 gets the low 24 flag bits at once, and a name that ClearAll must keep.
        zones->SetZoneFlag(7, 0x00FFFFFFu);
        zones->SetZoneName(7, "Part. A / Imediata");
        QSignalSpy redraws(zones->model(), &QAbstractItemModel::dataChanged);
        zones->ClearAll();
        QCOMPARE(redraws.count(), 2); // only the rows that had flags
        for (int row = 0; row < 12; ++row)
            for (int col = 2; col < 8; ++col)
                QCOMPARE(zones->OnGetDispInfo(row, col).image, 0);
        QCOMPARE(zones->GetZoneName(7), QString("Part. A / Imediata"));
    }

    void sameNameOrFlagsRedrawOnceOrNotAtAll()
    {
        QSignalSpy redraws(zones->model(), &QAbstractItemModel::dataChanged);
        zones->SetZoneName(2, "Sala");
        // Setting the name it already has emits no dataChanged, so the count stays at 1.
        zones->SetZoneName(2, "Sala");
        QCOMPARE(redraws.count(), 1);
        QCOMPARE(zones->model()->data(zones->model()->index(2, 1)).toString(), QString("Sala"));
        zones->SetZoneFlag(2, Open.a);
        zones->SetZoneFlag(2, Open.a);
        // Setting a bit that is already set, or clearing one that was never set, changes nothing
        // and emits nothing.
        zones->SetZoneFlag(2, Open.b, false);
        QCOMPARE(redraws.count(), 2);
        // Setting an action emits no dataChanged.
        zones->SetZoneAction(2, "Inibe", 1);
        QCOMPARE(redraws.count(), 2);
    }

    void zoneCountRebuildsRowsAndIsLimited()
    {
        zones->SetZoneFlag(0, Open.a | Open.r);
        zones->SetZoneName(0, "x");
        // Changing the count rebuilds every row, dropping row 0's flags and name; numbers restart
        // as "Z01", "Z02" and onward.
        zones->SetZoneCount(16);
        QCOMPARE(zones->model()->rowCount(), 16);
        for (int row = 0; row < 16; ++row) {
            QCOMPARE(zones->OnGetDispInfo(row, 0).text, QString::asprintf("Z%02d", row + 1));
            QCOMPARE(zones->OnGetDispInfo(row, 1).text, QString());
            QCOMPARE(zones->GetZoneFlag(row, 0xFFFFFFFFu), 0u);
        }
        QSignalSpy resets(zones->model(), &QAbstractItemModel::modelReset);
        // The same count again does not reset the model.
        zones->SetZoneCount(16);
        QCOMPARE(resets.count(), 0);
        // 20 is capped at 16, which equals the current count, so there is still no reset.
        zones->SetZoneCount(20);
        QCOMPARE(zones->GetZoneCount(), 16);
        QCOMPARE(resets.count(), 0);
        // A negative count leaves no rows.
        zones->SetZoneCount(-3);
        QCOMPARE(zones->GetZoneCount(), 0);
        QCOMPARE(zones->model()->rowCount(), 0);
    }

    void outsideTheListSettersDoNothing()
    {
        // With 12 zones, rows run from 0 to 11, so 12 and -1 are outside the list and are ignored.
        zones->SetZoneFlag(12, Open.a);
        zones->SetZoneName(-1, "x");
        QCOMPARE(zones->GetZoneFlag(12, Open.a), 0u);
        QCOMPARE(zones->GetZoneName(-1), QString());
        QCOMPARE(zones->OnGetDispInfo(12, 0).text, QString());
        zones->SetZoneFlag(5, kZoneBypassedB);
        QVERIFY(zones->IsZoneBypassedB(5));
        QVERIFY(!zones->IsZoneBypassedA(5));
    }

    void zoneActions()
    {
        // 7 marks the out-argument so the test can see whether the call wrote it.
        int enabled = 7;
        // Outside the list the default text comes back and the out-argument is left untouched; for
        // a zone with no action it is set to 0.
        QCOMPARE(zones->GetZoneAction(-1, enabled), QString("Habilita / Inibe"));
        QCOMPARE(enabled, 7);
        QCOMPARE(zones->GetZoneAction(3, enabled), QString("Habilita / Inibe"));
        QCOMPARE(enabled, 0);
        zones->SetZoneAction(3, "Inibe", 1);
        QCOMPARE(zones->GetZoneAction(3, enabled), QString("Inibe"));
        QCOMPARE(enabled, 1);
    }

    void columnsAndPictures()
    {
        const char* headings[] = {"Nr", "Tipo", "Abertas", "Tp aberto", "Memoria", "Tp alarme", "Inibidas", "Stay"};
        const int widths[] = {70, 150, 70, 70, 70, 70, 50, 50};
        for (int c = 0; c < 8; ++c) {
            QCOMPARE(zones->model()->headerData(c, Qt::Horizontal).toString(), QString(headings[c]));
            QCOMPARE(zones->columnWidth(c), widths[c]);
        }
        QSet<QByteArray> seen;
        for (int i = 0; i < 9; ++i) {
            // Pictures 0 to 8 are converted to one pixel format so that their raw bytes can be
            // compared; the set must end up with nine distinct images.
            QImage img = CListZones::Picture(i).toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(img.size(), QSize(41, 19));
            seen.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));
        }
        QCOMPARE(seen.size(), 9);
    }
};

QTEST_MAIN(ZonesTest)
#include "zones_test.moc"
