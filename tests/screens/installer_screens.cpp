// The installer page with factory programming, as the sheet shows it.
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QtTest/QtTest>

#include "../pages/FactoryPages.h"
#include "ScreenRegistry.h"
#include "app/AppMessageBox.h"
#include "app/CListCtrlEx.h"
#include "app/DialogHelpers.h"
#include "pages/CPageInst.h"

namespace corvane::screens {
namespace {

// Owns the values the page exchanges with, as the sheet does.
struct InstallerWindow : QScrollArea {
    explicit InstallerWindow(uint8_t code)
        : factory(code)
    {
        page = new CPageInst(factory.pages.inst, factory.pages.report);
        page->OnModelChanged(factory.Snap());
        page->OnSetActive();
        setWidget(page);
        setWidgetResizable(true);
        resize(1240, 960);
    }
    testing::FactoryPages factory;
    CPageInst* page;
};

const bool kModel33 = RegisterScreen("installer-model33", [] {
    return Screen{std::make_unique<InstallerWindow>(33), {}};
});

// Partitioned, zone 1 of the first half doubled (its partner shows K to M
// taken over), one zone in partition B only.
const bool kModel36Partitioned = RegisterScreen("installer-model36-partitioned", [] {
    auto w = std::make_unique<InstallerWindow>(36);
    InstallerValues& v = w->factory.pages.inst;
    v.m_bPartitioned = 1;
    v.m_bZoneOption[13][0] = 1; // N: zone doubling
    v.m_bZoneOption[10][0] = 1; // K
    v.m_bZoneOption[kZoneOptionPartA][2] = 0;
    v.m_bZoneOption[kZoneOptionPartB][2] = 1;
    v.m_b2166 = 1;
    v.m_str2155 = "22:00";
    w->page->UpdateData(false);
    return Screen{std::move(w), {}};
});

// Rings "25" refused: the message is shown over the page, the focus on the edit.
const bool kRefusedField = RegisterScreen("installer-refused-field", [] {
    auto w = std::make_unique<InstallerWindow>(36);
    CPageInst* page = w->page;
    QScrollArea* area = w.get();
    return Screen{std::move(w), [page, area] {
        auto* rings = GetDlgItemAs<QLineEdit>(page, IDC_RINGS);
        area->ensureWidgetVisible(rings, 50, 200);
        rings->setText("25");
        QTimer::singleShot(300, [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QMessageBox") && top->isVisible())
                    top->move(top->x(), 200);
        });
        // Leave the box up for the photograph; closed with the window.
        QTimer::singleShot(0, [page] { page->UpdateData(true); });
    }};
});

} // namespace
} // namespace corvane::screens
