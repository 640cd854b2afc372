// The master page and the reporting dialog with factory programming.
#include <QComboBox>
#include <QScrollArea>

#include "../pages/FactoryPages.h"
#include "ScreenRegistry.h"
#include "app/DialogHelpers.h"
#include "pages/CPageMaster.h"
#include "pages/CReportDlg.h"

namespace corvane::screens {
namespace {

// Owns the values the page exchanges with, as the sheet does. `change`
// edits the image before it is decoded.
template <class Page>
struct PageWindow : QScrollArea {
    explicit PageWindow(uint8_t code, const std::function<void(testing::FactoryPages&)>& change = {})
        : factory(code)
    {
        if (change) {
            change(factory);
            ImageToPages(*factory.data, factory.Snap(), factory.pages);
        }
        setWidgetResizable(true);
    }
    testing::FactoryPages factory;
    Page* page = nullptr;
};

struct MasterWindow : PageWindow<CPageMaster> {
    explicit MasterWindow(uint8_t code, const std::function<void(testing::FactoryPages&)>& change = {})
        : PageWindow(code, change)
    {
        page = new CPageMaster(factory.pages.master);
        page->OnModelChanged(factory.Snap());
        page->OnSetActive();
        setWidget(page);
        resize(1000, 960);
    }
};

struct ReportWindow : PageWindow<CReportDlg> {
    explicit ReportWindow(uint8_t code, const std::function<void(testing::FactoryPages&)>& change = {})
        : PageWindow(code, change)
    {
        page = new CReportDlg(factory.pages.report);
        page->OnModelChanged(factory.Snap());
        page->OnInitDialog();
        setWidget(page);
        resize(900, 860);
    }
};

uint8_t& Entry(testing::FactoryPages& f, int entry)
{
    return f.data->m_image[f.data->m_eepromMap[entry].address];
}

const bool kMasterNew = RegisterScreen("master-new", [] {
    return Screen{std::make_unique<MasterWindow>(36), {}};
});

// Partitioned with timed arming of partition B; PGM 1 and 3 have switching
// times, the others none (shown "--:--" and greyed).
const bool kMasterPartitioned = RegisterScreen("master-partitioned-pgm-times", [] {
    return Screen{std::make_unique<MasterWindow>(36,
                                                 [](testing::FactoryPages& f) {
                                                     Entry(f, 28) |= 0x20; // partitioned
                                                     Entry(f, 31) |= 0x80; // timed arming B
                                                     Entry(f, 141) = 22;
                                                     (&Entry(f, 141))[1] = 30;
                                                     Entry(f, 148) = 7; // PGM 1 on 07:15
                                                     Entry(f, 156) = 15;
                                                     Entry(f, 164) = 18; // PGM 1 off 18:00
                                                     Entry(f, 172) = 0;
                                                     Entry(f, 150) = 20; // PGM 3 on 20:45
                                                     Entry(f, 158) = 45;
                                                 }),
                  {}};
});

const bool kReportDialerOff = RegisterScreen("report-dialer-off", [] {
    return Screen{std::make_unique<ReportWindow>(36, [](testing::FactoryPages& f) { Entry(f, 33) &= 0x7F; }), {}};
});

const bool kReportAlternate = RegisterScreen("report-split-alternate", [] {
    return Screen{std::make_unique<ReportWindow>(36, [](testing::FactoryPages& f) { Entry(f, 33) |= 0xC0; }), {}};
});

// Model 33 editing 4x2 codes (one-digit cells for the locked events); the
// first station's format byte has no item.
const bool kReport4x2 = RegisterScreen("report-4x2-unknown-format", [] {
    auto w = std::make_unique<ReportWindow>(33, [](testing::FactoryPages& f) {
        Entry(f, 33) |= 0x80;
        Entry(f, 36) = 0x1F;
    });
    w->factory.pages.report.m_nCodeMode = 1;
    w->page->UpdateData(false);
    return Screen{std::move(w), {}};
});

} // namespace
} // namespace corvane::screens
