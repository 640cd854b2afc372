// Gallery of the shared controls: status panes, input edits.
#include <QFormLayout>
#include <QLabel>
#include <QMainWindow>

#include "ScreenRegistry.h"
#include "widgets/InputEdits.h"
#include "widgets/StatusBarExt.h"

namespace corvane::screens {
namespace {

const bool kStatusPanes = RegisterScreen("status-panes", [] {
    auto frame = std::make_unique<QMainWindow>();
    auto* bar = new StatusBarExt;
    frame->setStatusBar(bar);
    // Five ids give panes 0 to 4. Panes 1 to 3 get yellow, green and red backgrounds, and each of
    // panes 1 to 4 gets a text.
    const uint32_t ids[] = {0, 6000, 6001, 6002, 6003};
    bar->SetIndicatorsEx(ids, 5);
    bar->SetPaneBkColor(1, QColor(255, 255, 0));
    bar->SetPaneBkColor(2, QColor(0, 255, 0));
    bar->SetPaneBkColor(3, QColor(255, 0, 0));
    // Each temporary StatusExtCmdUI sets the text of the pane whose index it is given.
    StatusExtCmdUI(bar, 1).SetText("Conectando...");
    StatusExtCmdUI(bar, 2).SetText("Conectado");
    StatusExtCmdUI(bar, 3).SetText("Disconectado");
    StatusExtCmdUI(bar, 4).SetText("Pronto");
    auto* central = new QWidget;
    auto* form = new QFormLayout(central);
    // One sample of each edit type, shown in a form below the status bar.
    auto* hex = new CHexEdit;
    hex->setText("1A2B");
    auto* phone = new CPhoneEdit;
    phone->setText("0D55123");
    auto* status = new CStatusEdit;
    status->setText("Sistema armado");
    form->addRow("CHexEdit", hex);
    form->addRow("CPhoneEdit", phone);
    form->addRow("CStatusEdit", status);
    frame->setCentralWidget(central);
    frame->resize(560, 180);
    // The QMainWindow owns the bar, the central widget and the edits, so the Screen owns
    // everything through it.
    return Screen{std::move(frame), {}};
});

} // namespace
} // namespace corvane::screens

#include <QApplication>
#include <QVBoxLayout>

#include "widgets/CListCtrlEx.h"
#include "widgets/CListZones.h"
#include "widgets/InPlaceEditors.h"

namespace corvane::screens {
namespace {

// A grid with every column type, a locked cell, disabled checks and a
// coloured column; rows 0 and 1 partly filled.
std::unique_ptr<QWidget> GridWindow(CListCtrlEx** out)
{
    auto window = std::make_unique<QWidget>();
    auto* lay = new QVBoxLayout(window.get());
    auto* list = new CListCtrlEx;
    lay->addWidget(list);
    const QStringList items{"Desabilitada", "Imediata", "Temporizada", "24 horas"};
    const char* headings[] = {"Zona", "Tipo", "Tempo", "Código", "Chime", "Início", "Fim", "Fixo"};
    const int widths[] = {70, 110, 60, 70, 60, 60, 60, 60};
    // Eight columns; only column 2 ("Tempo") is right-aligned.
    for (int c = 0; c < 8; ++c)
        list->InsertColumn(c, headings[c], c == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT, widths[c]);
    // Each column gets a different editor kind; column 7 is an edit column made read-only.
    list->SetColumnEdit(0, 10);
    list->SetColumnCombo(1, items);
    list->SetColumnNumber(2, 3);
    list->SetColumnHex(3, 4);
    list->SetColumnCheck(4);
    list->SetColumnTimeText(5);
    list->SetColumnTimeTextRaw(6);
    list->SetColumnEdit(7);
    list->SetColumnEditable(7, false);
    list->SetColumnBkColor(2, QColor(220, 255, 220));
    // Six rows; row r shows combo item r % 4 (row 5 gives "Imediata"), tempo 10*r, hex 0x1A2B + r
    // in four digits (row 1 gives "1A2C"), and a check on odd rows. The start time is 6 + r hours
    // and 5r minutes (row 2 gives "08:10"), except row 3, which shows "--:--".
    for (int r = 0; r < 6; ++r) {
        list->InsertItem(r, QString("Zona %1").arg(r + 1));
        list->SetItemText(r, 1, items[r % items.size()]);
        list->SetItemText(r, 2, QString::number(10 * r));
        list->SetItemText(r, 3, QString::asprintf("%04X", 0x1A2B + r));
        list->SetCellCheck(r, 4, r % 2);
        list->SetItemText(r, 5, r == 3 ? "--:--" : QString::asprintf("%02d:%02d", 6 + r, 5 * r));
        list->SetItemText(r, 6, "18:30");
        list->SetItemText(r, 7, "fixo");
    }
    // The checks of rows 2 and 3 are disabled, and those of rows 0 and 2 are locked, so row 2 has
    // both.
    list->EnableCell(2, 4, false);
    list->EnableCell(3, 4, false);
    list->GetCellInfo(0, 4).locked = true;
    list->GetCellInfo(2, 4).locked = true;
    window->resize(600, 230);
    *out = list;
    return window;
}

const bool kGridColumns = RegisterScreen("grid-columns", [] {
    CListCtrlEx* list = nullptr;
    auto window = GridWindow(&list);
    return Screen{std::move(window), {}};
});

const bool kGridDropDown = RegisterScreen("grid-dropdown", [] {
    CListCtrlEx* list = nullptr;
    auto window = GridWindow(&list);
    return Screen{std::move(window), [list] {
        // The current cell is set first, then the drop-down opens with the column's items,
        // preselecting the index the cell holds.
        list->setCurrentCell(1, 1);
        const auto& rec = *list->FindColumnRecord(1);
        list->OpenCellList(1, 1, rec.items, list->GetCellComboIndex(1, 1));
    }};
});

const bool kGridHexEditor = RegisterScreen("grid-hex-editor", [] {
    CListCtrlEx* list = nullptr;
    auto window = GridWindow(&list);
    return Screen{std::move(window), [list] {
        list->setCurrentCell(1, 3);
        // Opens a four-digit editor on the hex cell, then types "c0de" into it when the open
        // editor is a CInPlaceEdit.
        list->OpenCellEdit(1, 3, 4, true, true, true, "");
        if (auto* edit = qobject_cast<CInPlaceEdit*>(list->OpenEditor()))
            edit->insert("c0de");
    }};
});

std::unique_ptr<QWidget> ZonesWindow(bool partitioned)
{
    auto window = std::make_unique<QWidget>();
    auto* lay = new QVBoxLayout(window.get());
    auto* zones = new CListZones;
    zones->Init();
    zones->SetZoneCount(8);
    lay->addWidget(zones);
    // For each zone and flag group, partitioned views add the group's p bits and zones 0 to 5 add
    // its r bits. Bit a is added when (z + g) % 3 == 0 and bit b when (z + g) % 2 == 0; for
    // example z = 1, g = 2 gives a but not b.
    for (int z = 0; z < 8; ++z) {
        // Odd zones are named partition B and even zones partition A.
        zones->SetZoneName(z, partitioned ? QString("Part. %1 / Imediata").arg(z % 2 ? "B" : "A") : "Imediata");
        for (size_t g = 0; g < kZoneFlagGroups.size(); ++g) {
            const ZoneFlagGroup& grp = kZoneFlagGroups[g];
            ZoneFlags f = (partitioned ? grp.p : 0) | (z < 6 ? grp.r : 0);
            if ((z + static_cast<int>(g)) % 3 == 0)
                f |= grp.a;
            if ((z + static_cast<int>(g)) % 2 == 0)
                f |= grp.b;
            zones->SetZoneFlag(z, f);
        }
    }
    window->resize(640, 260);
    return window;
}

const bool kZonesPartitioned = RegisterScreen("zones-partitioned", [] { return Screen{ZonesWindow(true), {}}; });
const bool kZonesPlain = RegisterScreen("zones-plain", [] { return Screen{ZonesWindow(false), {}}; });

} // namespace
} // namespace corvane::screens
