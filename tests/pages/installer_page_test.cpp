/*
 * Tests the installer page CPageInst over the factory programming of panel models 33 to 41,
 * driving its CListCtrlEx lists, checks and edits with real mouse and key events. Each Rig builds
 * factory values for one model code, optionally edits them, builds the page over those values,
 * hands it the model snapshot before activating it, and shows it so visibility and clicks work.
 * Helpers read option cells back as one character each, so a whole row's rule outcome fits in one
 * string of test data. The page writes into the same InstallerValues the rig holds, so
 * UpdateData(true) results are checked directly on Rig::Values.
 */
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QtTest>

#include "FactoryPages.h"
#include "widgets/AppMessageBox.h"
#include "widgets/CListCtrlEx.h"
#include "widgets/DialogHelpers.h"
#include "widgets/InPlaceEditors.h"
#include "pages/CPageInst.h"

using namespace corvane;

namespace {

// Zone option columns from A (column 4) on.
enum ZoneColumn { ZA = 4, ZK = 14, ZN = 17 };

// The installer page over the factory programming of one model, shown as
// the sheet shows it: lists built for the model, then a loading exchange.
struct Rig {
    // Built from the model code; holds the model and the page values that the page edits in place.
    testing::FactoryPages factory;
    std::unique_ptr<CPageInst> page;

    // edit runs before the page is built, so the page's first exchange already shows the edited
    // values.
    explicit Rig(uint8_t code, const std::function<void(InstallerValues&)>& edit = {})
        : factory(code)
    {
        if (edit)
            edit(factory.pages.inst);
        page = std::make_unique<CPageInst>(factory.pages.inst, factory.pages.report);
        // Lists are built for the model before OnSetActive loads values into them, the order the
        // sheet uses.
        page->OnModelChanged(factory.Snap());
        page->OnSetActive();
        page->show();
    }
    // The very values the page was built over, so a successful UpdateData(true) shows up here.
    InstallerValues& Values() { return factory.pages.inst; }
    CListCtrlEx* Users() { return page->m_listUsers; }
    CListCtrlEx* Zones() { return page->m_listZones; }
    CListCtrlEx* Pgms() { return page->m_listPgms; }
    CListCtrlEx* Keypads() { return page->m_listKeypads; }
    template <class T = QWidget>
    T* Item(int id) { return GetDlgItemAs<T>(page.get(), id); }
    // Both return false when the page has no control with that ID; visibility is judged relative
    // to the page.
    bool Shown(int id) { return Item(id) && Item(id)->isVisibleTo(page.get()); }
    bool Enabled(int id) { return Item(id) && Item(id)->isEnabled(); }
    // Switches the model as the main frame does: lists first, then the
    // decoded image.
    void SwitchModel(uint8_t code)
    {
        factory.model.SetModel(code);
        // OnModelChanged rebuilds the lists for the new model and UpdateData(false) then fills
        // them from the values.
        page->OnModelChanged(factory.Snap());
        page->UpdateData(false);
    }
};

QPoint CellCenter(CListCtrlEx* list, int row, int column)
{
    return list->visualRect(list->model()->index(row, column)).center();
}

void ClickCell(CListCtrlEx* list, int row, int column)
{
    // When the row is not current, a first click makes it current, so the second click acts on the
    // cell of a selected row; otherwise only one click is sent.
    if (list->currentRow() != row)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, row, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, row, column));
}

void ClickHeader(CListCtrlEx* list, int column)
{
    QHeaderView* header = list->horizontalHeader();
    // The section's viewport position plus half its width gives its centre, at mid-height of the
    // header.
    QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Picks a zone type from the type cell's drop-down.
void ChooseType(CListCtrlEx* list, int row, int index)
{
    // Column 2 is the zone type; the click must open a CInPlaceList editor, and the wait ends once
    // the cell reports the chosen index.
    ClickCell(list, row, 2);
    auto* drop = qobject_cast<CInPlaceList*>(list->OpenEditor());
    QVERIFY(drop);
    QTRY_VERIFY(drop->view()->isVisible());
    drop->view()->setCurrentIndex(drop->model()->index(index, 0));
    QTest::keyClick(drop->view(), Qt::Key_Return);
    QTRY_COMPARE(list->GetCellComboIndex(row, 2), index);
}

// One character per option cell from column A on: '.' enabled, 'x'
// enabled and ticked, '-' disabled, '#' disabled and ticked.
QString CellStates(CListCtrlEx* list, int row, int firstColumn = ZA)
{
    QString s;
    // One character per column from firstColumn to the last, so model 36's 23 zone columns from A
    // give 19 characters and model 33's 21 give 17.
    for (int c = firstColumn; c < list->columnCount(); ++c) {
        const bool off = list->IsCellDisabled(row, c);
        const bool ticked = list->GetCellCheck(row, c);
        s += off ? (ticked ? '#' : '-') : (ticked ? 'x' : '.');
    }
    return s;
}

QString Header(CListCtrlEx* list, int column)
{
    QTableWidgetItem* h = list->horizontalHeaderItem(column);
    // An empty string when the column has no header item.
    return h ? h->text() : QString();
}

QString ZoneLegend(CPageInst* page)
{
    QStringList texts;
    // The legend labels joined by newlines, so a test can look for one entry with contains().
    for (int id = IDC_ZONE_LEGEND_FIRST; id <= IDC_ZONE_LEGEND_LAST; ++id)
        texts << GetWindowText(GetDlgItem(page, id));
    return texts.join('\n');
}

struct MessageRecorder {
    QStringList texts;
    // The presenter in place before, put back by the destructor, so recording lasts exactly as
    // long as the recorder.
    MessagePresenter previous;
    MessageRecorder()
    {
        // Each message is recorded and answered Ok at once, so no box blocks the test.
        previous = SetMessagePresenter([this](QWidget*, const QString& t, QMessageBox::Icon, QMessageBox::StandardButtons) {
            texts << t;
            return QMessageBox::Ok;
        });
    }
    ~MessageRecorder() { SetMessagePresenter(previous); }
};

// Zones 1 and its partner cleared of every option, partition A only.
std::function<void(InstallerValues&)> PlainPair(int zone, int partner, int partnerType, bool partitioned)
{
    // zone and partner are 0-based rows; every option of both is cleared, then partition A is set
    // for both, and only the partner's type changes.
    return [=](InstallerValues& v) {
        v.m_bPartitioned = partitioned ? 1 : 0;
        for (auto& option : v.m_bZoneOption) {
            option[static_cast<size_t>(zone)] = 0;
            option[static_cast<size_t>(partner)] = 0;
        }
        v.m_bZoneOption[kZoneOptionPartA][static_cast<size_t>(zone)] = 1;
        v.m_bZoneOption[kZoneOptionPartA][static_cast<size_t>(partner)] = 1;
        v.m_nZoneType[static_cast<size_t>(partner)] = partnerType;
    };
}

} // namespace

class InstallerPageTest : public QObject {
    Q_OBJECT
private slots:
    void factoryDefaultsShowAndSaveUnchanged_data()
    {
        QTest::addColumn<int>("code");
        // One row per model code, 33 through 41.
        for (int code = 33; code <= 41; ++code)
            QTest::newRow(qPrintable(QString("model %1").arg(code))) << code;
    }
    void factoryDefaultsShowAndSaveUnchanged()
    {
        QFETCH(int, code);
        Rig rig(static_cast<uint8_t>(code));
        const PanelModelData model = rig.factory.Snap();
        // A copy taken before any exchange, compared with the values after saving.
        const InstallerValues loaded = rig.Values();
        const bool sixteen = model.IsSixteenZoneModel();
        const bool verkast = model.IsVerkastEdition();

        QCOMPARE(rig.Item<QLineEdit>(IDC_INSTALLER_CODE)->text(), QString("9090"));
        QCOMPARE(rig.Item<QLineEdit>(IDC_PANEL_ID)->text(), QString("8264"));
        QCOMPARE(rig.Item<QLineEdit>(IDC_PC_ID)->text(), QString("8264"));
        QCOMPARE(rig.Users()->GetItemText(1, 2), QString("1234"));
        for (int row = 0; row < 2; ++row)
            QCOMPARE(rig.Users()->GetItemText(row, 2), QString::fromStdString(loaded.m_strUserCode[size_t(row)]));
        QCOMPARE(rig.Item<QComboBox>(IDC_LINE_MONITOR)->currentIndex(), loaded.m_n2033);
        QCOMPARE(rig.Item<QLineEdit>(IDC_EXIT_DELAY_A)->text(), QString("060"));
        QCOMPARE(rig.Item<QLineEdit>(IDC_EXIT_DELAY_A)->maxLength(), 3);
        QCOMPARE(rig.Item<QLineEdit>(IDC_EXIT_DELAY_B)->maxLength(), 3);

        // Zones: rows, columns up to Q, R or S, types and names.
        const auto zoneTypes = ZoneTypeComboStrings(model);
        QCOMPARE(rig.Zones()->GetItemCount(), sixteen ? 16 : 12);
        // 21 columns end at Q for model 33, 23 at S for sixteen-zone models, 22 at R otherwise.
        QCOMPARE(rig.Zones()->columnCount(), code == 33 ? 21 : sixteen ? 23 : 22);
        QCOMPARE(Header(rig.Zones(), rig.Zones()->columnCount() - 1), QString(code == 33 ? "Q" : sixteen ? "S" : "R"));
        QCOMPARE(rig.Zones()->GetItemText(11, 1), QString("Z12"));
        for (int z = 0; z < rig.Zones()->GetItemCount(); ++z) {
            QCOMPARE(rig.Zones()->GetItemText(z, 2),
                QString::fromStdString(zoneTypes.at(size_t(loaded.m_nZoneType[size_t(z)]))));
            QCOMPARE(rig.Zones()->GetItemText(z, 3), QString::fromStdString(loaded.m_strZoneName[size_t(z)]));
        }

        // Users: A to K and one P column per PGM.
        QCOMPARE(rig.Users()->columnCount(), 14 + model.m_nPgms);
        QCOMPARE(Header(rig.Users(), 13), QString("K"));
        QCOMPARE(Header(rig.Users(), 13 + model.m_nPgms), QString("P%1").arg(model.m_nPgms));
        QCOMPARE(rig.Users()->GetItemText(0, 1), QString("Manutenção"));

        // PGMs with the model's type names; eight keypads.
        const auto pgmTypes = PgmTypeComboStrings(model);
        QCOMPARE(rig.Pgms()->GetItemCount(), model.m_nPgms);
        QVERIFY(model.m_nPgms == 6 || model.m_nPgms == 8);
        for (int p = 0; p < model.m_nPgms; ++p) {
            QCOMPARE(rig.Pgms()->GetItemText(p, 1), QString("PGM%1").arg(p + 1));
            QCOMPARE(rig.Pgms()->GetItemText(p, 2),
                QString::fromStdString(pgmTypes.at(size_t(loaded.m_nPgmType[size_t(p)]))));
        }
        QCOMPARE(rig.Keypads()->GetItemCount(), 8);
        QCOMPARE(rig.Keypads()->GetItemText(7, 1), QString("Teclado8"));

        // What the model shows and allows.
        QCOMPARE(rig.Shown(IDC_DIAL_PREFIX), code > 33);
        for (int id : {IDC_VOICE_MODULE, IDC_LOW_BATTERY_DIALS, IDC_LCD_LANGUAGE, IDC_LABEL_LCD_LANGUAGE})
            QCOMPARE(rig.Shown(id), !verkast);
        QCOMPARE(rig.Enabled(IDC_WELCOME_TEXT), code > 33 && !verkast);

        // Saving what was loaded gives the same values.
        QVERIFY(rig.page->UpdateData(true));
        QVERIFY(rig.Values() == loaded);
    }

    void newPageShowsTheConstructionDefaults()
    {
        // Default-constructed values with no factory programming, so the page shows its
        // construction defaults.
        PageValues values;
        CPageInst page(values.inst, values.report);
        PanelModel model;
        page.OnModelChanged(model.Snapshot());
        page.OnSetActive();
        for (int id : {IDC_INSTALLER_CODE, IDC_PANEL_ID, IDC_PC_ID})
            QCOMPARE(GetDlgItemAs<QLineEdit>(&page, id)->text(), QString("8264"));
        QCOMPARE(page.m_listUsers->GetItemText(0, 2), QString("0000"));
        QCOMPARE(page.m_listUsers->GetItemText(1, 2), QString("0001"));
        QCOMPARE(GetDlgItemAs<QComboBox>(&page, IDC_LINE_MONITOR)->currentText(),
            QString("Gera alarme se painel estiver armado"));
        QCOMPARE(GetDlgItemAs<QLineEdit>(&page, IDC_ROUNDS_PERIOD)->text(), QString("0"));
        // Texts from the string table; partition B shows partition A's.
        QCOMPARE(GetWindowText(GetDlgItem(&page, IDC_PARTITIONED)), QString("Habilitar Partições"));
        // The control at 2128 plus kPartitionBOffset carries the same text as the one at 2128.
        QCOMPARE(GetWindowText(GetDlgItem(&page, 2128 + kPartitionBOffset)), GetWindowText(GetDlgItem(&page, 2128)));
        QCOMPARE(GetWindowText(GetDlgItem(&page, IDC_GROUP_PART_B)), QString("Partição B"));
        // Every exchange labels the PGM rows again.
        page.m_listPgms->SetItemText(0, 1, "edited");
        page.UpdateData(false);
        QCOMPARE(page.m_listPgms->GetItemText(0, 1), QString("PGM1"));
    }

    // Row 0 and its partner after choosing a type, ticking K and N as
    // asked, by clicks.
    void zoneRules_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("doubled");
        QTest::addColumn<bool>("partitioned");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("partner");
        // Columns A..O, then P (option), Q, R (partitions), S (wireless) for 36.
        QTest::newRow("36 04 plain") << 36 << 4 << false << false << "..............-.#-." << ".............--.#-.";
        QTest::newRow("36 04 doubled") << 36 << 4 << true << false << "..........x..x..#-." << "..........#----.#-.";
        QTest::newRow("36 10 doubled") << 36 << 7 << true << false << "....---...x--x.-#-." << "..........#----.#-.";
        QTest::newRow("36 14 doubled") << 36 << 11 << true << false << "..-..--.--x--x.-#-." << "..........#----.#-.";
        QTest::newRow("36 16 doubled") << 36 << 13 << true << false << ".#.-#--.--x--x.-##." << "..........#----.#-.";
        QTest::newRow("36 04 partitioned") << 36 << 4 << false << true << "..............-.x.." << ".............--.x..";
        QTest::newRow("36 00 partitioned") << 36 << 0 << false << true << "----------------#--" << ".............--.x..";
        // Model 33: A..O, then P and Q are the partitions.
        QTest::newRow("33 04 plain") << 33 << 4 << false << false << "..............-#-" << ".............--#-";
        QTest::newRow("33 10 doubled") << 33 << 7 << true << false << "....---...x--x.#-" << "..........#----#-";
        QTest::newRow("33 00 partitioned") << 33 << 0 << false << true << "---------------#-" << ".............--x.";
    }
    void zoneRules()
    {
        QFETCH(int, code);
        QFETCH(int, type);
        QFETCH(bool, doubled);
        QFETCH(bool, partitioned);
        QFETCH(QString, row);
        QFETCH(QString, partner);
        // The partner row lies half the zone count further on: 8 of model 36's 16 zones, 6 of
        // model 33's 12.
        const int half = code == 36 ? 8 : 6;
        Rig rig(static_cast<uint8_t>(code), PlainPair(0, half, 4, partitioned));
        CListCtrlEx* zones = rig.Zones();
        ChooseType(zones, 0, type);
        if (doubled) {
            ClickCell(zones, 0, ZK);
            ClickCell(zones, 0, ZN);
        }
        // In "36 04 doubled" row 0 shows K and N ticked; the partner shows K ticked but disabled
        // and L to O disabled, and Q, partition A, ticked and disabled outside partitioned mode.
        QCOMPARE(CellStates(zones, 0), row);
        QCOMPARE(CellStates(zones, half), partner);
        // The interlock leaves a zone without a type out of both partitions.
        if (partitioned) {
            // Partitioned mode is switched off and on again; row 0 must come back as before.
            QTest::mouseClick(rig.Item(IDC_PARTITIONED), Qt::LeftButton);
            QTest::mouseClick(rig.Item(IDC_PARTITIONED), Qt::LeftButton);
            QCOMPARE(CellStates(zones, 0), row);
        }
    }

    void zoneWithoutTypeIsClearedAndItsPartnerKeepsItsRules()
    {
        Rig rig(36, [](InstallerValues& v) {
            PlainPair(0, 8, 4, false)(v);
            // A type of -1 shows an empty type cell even with every option set on that zone.
            v.m_nZoneType[0] = -1;
            for (auto& option : v.m_bZoneOption)
                option[0] = 1;
        });
        QCOMPARE(rig.Zones()->GetItemText(0, 2), QString());
        // Every cell disabled, only Q shown ticked; the partner keeps the plain rules.
        QCOMPARE(CellStates(rig.Zones(), 0), QString("----------------#--"));
        QCOMPARE(CellStates(rig.Zones(), 8), QString(".............--.#-."));
    }

    void modelSwitchesRebuildColumnsAndTheirMeaning()
    {
        Rig rig(33);
        CListCtrlEx* zones = rig.Zones();
        auto columnEditable = [&](int c) {
            // Column 19 is P; editability comes from the COLUMN_EDITABLE flag of its column
            // record.
            const auto* rec = zones->FindColumnRecord(c);
            return rec && (rec->flags & CListCtrlEx::COLUMN_EDITABLE);
        };
        QVERIFY(!columnEditable(19)); // P is partition A, not partitioned
        QVERIFY(ZoneLegend(rig.page.get()).contains("P - Pertence a partição A"));
        QVERIFY(ZoneLegend(rig.page.get()).contains("Q - Pertence a partição B"));
        QVERIFY(!ZoneLegend(rig.page.get()).contains("R -"));

        rig.SwitchModel(36);
        QCOMPARE(zones->columnCount(), 23);
        QCOMPARE(Header(zones, 21), QString("R"));
        QCOMPARE(Header(zones, 22), QString("S"));
        QCOMPARE(zones->GetItemCount(), 16);
        QVERIFY(columnEditable(19)); // P is an option again
        QCOMPARE(zones->GetItemText(2, 2), QString("04/instantanea"));
        // Row 2 has P enabled and Q disabled after the switch.
        QVERIFY(!zones->IsCellDisabled(2, 19));
        QVERIFY(zones->IsCellDisabled(2, 20));
        QVERIFY(ZoneLegend(rig.page.get()).contains("P - Alarme somente no teclado"));
        QVERIFY(ZoneLegend(rig.page.get()).contains("S - Sensor sem fios"));
        QCOMPARE(rig.Users()->columnCount(), 22);
        QCOMPARE(rig.Pgms()->GetItemCount(), 8);
        QVERIFY(rig.Shown(IDC_DIAL_PREFIX));

        rig.SwitchModel(34);
        QCOMPARE(zones->columnCount(), 22);
        QCOMPARE(zones->GetItemCount(), 12);
        QVERIFY(columnEditable(19));
        QVERIFY(ZoneLegend(rig.page.get()).contains("R - Pertence a partição B"));
        QVERIFY(!ZoneLegend(rig.page.get()).contains("S -"));

        rig.SwitchModel(33);
        QCOMPARE(zones->columnCount(), 21);
        QCOMPARE(Header(zones, 20), QString("Q"));
        QVERIFY(!columnEditable(19));
        QVERIFY(zones->IsCellDisabled(0, 19));
        // On model 33 column 19 is partition A, disabled and ticked.
        QVERIFY(zones->GetCellCheck(0, 19)); // every zone in partition A
        QVERIFY(!rig.Shown(IDC_DIAL_PREFIX));

        // The same model again changes nothing, even after edits.
        zones->SetItemText(0, 1, "edited");
        // The same model snapshot again leaves the lists as they are, so the edited text stays.
        rig.page->OnModelChanged(rig.factory.Snap());
        QCOMPARE(zones->GetItemText(0, 1), QString("edited"));
    }

    void partitionedModeDrivesEveryPartitionControl()
    {
        Rig rig(36, [](InstallerValues& v) { v.m_bPartitioned = 1; });
        // The partition B controls, which follow partitioned mode together.
        const int partitionB[] = {2160, 2161, 2162, 2163, 2164, 2165, 2166, 2169, 2170, 2171, 2172, 2173, 2174, 2175,
            2176, 2177, IDC_EXIT_DELAY_B, IDC_INACTIVITY_TIME_B, 2178, 2179, 2180, 2181, 2182, 2183, IDC_GROUP_PART_B};
        struct Cells {
            CListCtrlEx* list;
            std::vector<int> columns;
            int rows;
        };
        // Per list, its two partition columns and the number of rows checked.
        const Cells cells[] = {{rig.Users(), {8, 9}, 2}, {rig.Zones(), {20, 21}, 8},
            {rig.Pgms(), {7, 8}, 8}, {rig.Keypads(), {5, 6}, 8}};
        auto expectAll = [&](bool on) {
            for (int id : partitionB)
                QVERIFY2(rig.Enabled(id) == on, qPrintable(QString::number(id)));
            for (const Cells& c : cells)
                for (int column : c.columns)
                    for (int row = 0; row < c.rows; ++row)
                        QVERIFY2(bool(c.list->IsCellDisabled(row, column)) == !on,
                            qPrintable(QString("list %1 cell %2,%3").arg(GetDlgCtrlID(c.list)).arg(row).arg(column)));
        };
        // Zone 3 in partition B only (into B first: its last partition cannot be left).
        ClickCell(rig.Zones(), 2, 21);
        ClickCell(rig.Zones(), 2, 20);
        // From column 20: partition A enabled and clear, partition B ticked.
        QCOMPARE(CellStates(rig.Zones(), 2, 20).left(2), QString(".x"));
        expectAll(true);

        QTest::mouseClick(rig.Item(IDC_PARTITIONED), Qt::LeftButton);
        // Leaving partitioned mode disables every partition control and cell; each of the 8 zone
        // rows then shows A ticked and disabled, B clear and disabled, zone 3 included.
        expectAll(false);
        for (int row = 0; row < 8; ++row)
            QCOMPARE(CellStates(rig.Zones(), row, 20).left(2), QString("#-"));
    }

    void autoArmControls_data()
    {
        QTest::addColumn<int>("partitioned");
        QTest::addColumn<int>("armA");
        QTest::addColumn<int>("disarmA");
        QTest::addColumn<int>("armB");
        QTest::addColumn<int>("disarmB");
        // Enabled: 2020, 2021, 2155, 2156, 2166, 2169 as '1'/'0'.
        QTest::addColumn<QString>("enabled");
        QTest::newRow("single, all ticked") << 0 << 1 << 1 << 1 << 1 << "110000";
        QTest::newRow("partitioned, none") << 1 << 0 << 0 << 0 << 0 << "000011";
        QTest::newRow("partitioned, disarm A, arm B") << 1 << 0 << 1 << 1 << 0 << "011011";
        QTest::newRow("partitioned, arm A, disarm B") << 1 << 1 << 0 << 0 << 1 << "100111";
    }
    void autoArmControls()
    {
        QFETCH(int, partitioned);
        QFETCH(int, armA);
        QFETCH(int, disarmA);
        QFETCH(int, armB);
        QFETCH(int, disarmB);
        QFETCH(QString, enabled);
        Rig rig(36, [&](InstallerValues& v) {
            v.m_bPartitioned = partitioned;
            v.m_b2134 = armA;
            v.m_b2137 = disarmA;
            v.m_b2166 = armB;
            v.m_b2169 = disarmB;
        });
        // Each edit with its label, 0 for none; a label must be enabled exactly when its edit is.
        const std::pair<int, int> edits[] = {{2020, 2135}, {2021, 2136}, {2155, 2167}, {2156, 2168}, {2166, 0}, {2169, 0}};
        QString got;
        for (auto [edit, label] : edits) {
            got += rig.Enabled(edit) ? '1' : '0';
            if (label)
                QCOMPARE(rig.Enabled(label), rig.Enabled(edit));
        }
        QCOMPARE(got, enabled);
        // A click on the check moves its edit at once.
        const bool before = rig.Enabled(IDC_AUTOARM_TIME_A);
        QTest::mouseClick(rig.Item(IDC_TIMED_ARM_A), Qt::LeftButton);
        // The edit's state changes on the click itself, with no exchange.
        QCOMPARE(rig.Enabled(IDC_AUTOARM_TIME_A), !before);
    }

    void columnClicksToggleTheEnabledCells()
    {
        Rig rig(36, [](InstallerValues& v) {
            // Option arrays are indexed by user row, 0 then 1.
            v.m_bUserOption[kLetterA] = {0, 1};
            v.m_bUserOption[kLetterB] = {0, 0};
            v.m_bUserOption[kLetterF] = {1, 0};
        });
        CListCtrlEx* users = rig.Users();
        // A header click clears every enabled cell when any is ticked, and ticks them all when
        // none is.
        ClickHeader(users, 3); // A: one ticked -> both clear
        QCOMPARE(CellStates(users, 0, 3).left(1) + CellStates(users, 1, 3).left(1), QString(".."));
        ClickHeader(users, 3); // none ticked -> both ticked
        QCOMPARE(CellStates(users, 0, 3).left(1) + CellStates(users, 1, 3).left(1), QString("xx"));
        ClickHeader(users, 4); // B
        QCOMPARE(CellStates(users, 0, 4).left(1) + CellStates(users, 1, 4).left(1), QString("xx"));
        ClickHeader(users, 8); // F: disabled outside partitioned mode, untouched
        // Disabled cells keep their state through the header click.
        QCOMPARE(CellStates(users, 0, 8).left(1) + CellStates(users, 1, 8).left(1), QString("#-"));
        ClickHeader(users, 1); // not a check column
        QCOMPARE(users->GetItemText(0, 1), QString("Manutenção"));

        // Zones: N on every enabled zone doubles rows 1 to 8; their partners
        // (type 00) take K to M over and keep N disabled.
        CListCtrlEx* zones = rig.Zones();
        ClickHeader(zones, ZN);
        for (int row = 0; row < 8; ++row) {
            QCOMPARE(CellStates(zones, row, ZN).left(2), QString("x."));
            // Four characters from K: the partner's fourth, N, stays disabled while K copies row
            // K's tick and is disabled.
            QCOMPARE(CellStates(zones, row + 8, ZK).left(4).right(1), QString("-"));
            QCOMPARE(zones->GetCellCheck(row + 8, ZK), zones->GetCellCheck(row, ZK));
            QVERIFY(zones->IsCellDisabled(row + 8, ZK));
        }
        ClickHeader(zones, ZN);
        for (int row = 0; row < 8; ++row)
            QCOMPARE(CellStates(zones, row, ZN).left(2), QString(".-"));
    }

    void refusedFieldsChangeNothing_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("rings 25") << int(IDC_RINGS) << "25" << "Enter an integer between 0 and 20.";
        QTest::newRow("test interval empty") << int(IDC_TEST_INTERVAL) << "" << "Enter an integer.";
        QTest::newRow("call time empty") << int(IDC_CALL_TIME) << "" << "Enter an integer.";
    }
    void refusedFieldsChangeNothing()
    {
        QFETCH(int, control);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Rig rig(36);
        // The page must be the active window so the focus check after the refusal means something.
        rig.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.page.get()));
        const InstallerValues before = rig.Values();
        // Fields exchanged before the refused one are edited too.
        rig.Item<QLineEdit>(IDC_INSTALLER_CODE)->setText("1111");
        QTest::mouseClick(rig.Item(IDC_PARTITIONED), Qt::LeftButton);
        ClickCell(rig.Zones(), 0, ZA);
        auto* edit = rig.Item<QLineEdit>(control);
        edit->setText(text);
        MessageRecorder messages;
        QVERIFY(!rig.page->UpdateData(true));
        QCOMPARE(messages.texts, QStringList{message});
        // Focus moves to the refused edit, which the page also reports as its last failed control.
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(rig.page->LastFailedControl(), edit);
        QVERIFY(rig.Values() == before);
    }

    void idAndPhoneEditsFilterAndShowUpperCase()
    {
        Rig rig(36);
        for (int id : {IDC_PANEL_ID, IDC_PC_ID}) {
            auto* edit = rig.Item<QLineEdit>(id);
            edit->clear();
            QTest::keyClicks(edit, "8a2fg");
            // Characters outside the hex digits are dropped and letters shown in upper case:
            // "8a2fg" becomes "8A2F".
            QCOMPARE(edit->text(), QString("8A2F"));
        }
        auto* phone = rig.Item<QLineEdit>(IDC_CALLBACK_PHONE);
        QTest::keyClicks(phone, "0d5x5");
        QCOMPARE(phone->text(), QString("0D55"));
        QVERIFY(rig.page->UpdateData(true));
        // What is shown is what is saved.
        QCOMPARE(rig.Values().m_strPanelId, std::string("8A2F"));
        QCOMPARE(rig.Values().m_str2036, std::string("0D55"));
    }
};

QTEST_MAIN(InstallerPageTest)
#include "installer_page_test.moc"
