// Gallery of the shared controls: status panes, input edits.
#include <QFormLayout>
#include <QLabel>
#include <QMainWindow>

#include "ScreenRegistry.h"
#include "app/InputEdits.h"
#include "app/StatusBarExt.h"

namespace corvane::screens {
namespace {

const bool kStatusPanes = RegisterScreen("status-panes", [] {
    auto frame = std::make_unique<QMainWindow>();
    auto* bar = new StatusBarExt;
    frame->setStatusBar(bar);
    const uint32_t ids[] = {0, 6000, 6001, 6002, 6003};
    bar->SetIndicatorsEx(ids, 5);
    bar->SetPaneBkColor(1, QColor(255, 255, 0));
    bar->SetPaneBkColor(2, QColor(0, 255, 0));
    bar->SetPaneBkColor(3, QColor(255, 0, 0));
    StatusExtCmdUI(bar, 1).SetText("Conectando...");
    StatusExtCmdUI(bar, 2).SetText("Conectado");
    StatusExtCmdUI(bar, 3).SetText("Disconectado");
    StatusExtCmdUI(bar, 4).SetText("Pronto");
    auto* central = new QWidget;
    auto* form = new QFormLayout(central);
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
    return Screen{std::move(frame), {}};
});

} // namespace
} // namespace corvane::screens
