// The master page and the reporting dialog in the program's window, with
// factory programming.
#include <functional>
#include <mutex>

#include <QScrollBar>

#include "ProgramWindow.h"
#include "ScreenRegistry.h"
#include "app/CLogView.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "document/AddressMap.h"
#include "document/CUploadDoc.h"
#include "document/FactoryDefaults.h"
#include "pages/CPageInst.h"
#include "pages/CReportDlg.h"

namespace corvane::screens {
namespace {

using ImageChange = std::function<void(CUploadData&)>;

uint8_t& Entry(CUploadData& data, int entry)
{
    return data.m_image[data.m_eepromMap[entry].address];
}

// The program on `page`, its document holding the factory programming of
// the model with `change` made to the image.
CMainFrame* ProgramWith(int page, uint8_t code, const ImageChange& change = {})
{
    CMainFrame* frame = StartProgram(page);
    if (!frame)
        return nullptr;
    CUploadDoc& doc = Program()->Document();
    {
        std::lock_guard<std::mutex> lock(doc.m_data.m_imageLock);
        doc.Context().g_PanelModel.SetModel(code);
        BuildEepromMap(doc.Context().g_PanelModel, doc.m_data);
        ResetToDefaults(doc.Context().g_PanelModel, doc.m_data);
        if (change)
            change(doc.m_data);
    }
    frame->CheckModelChange();
    ImageToPages(GetMainSheet(), &doc, nullptr);
    frame->resize(1250, 980);
    return frame;
}

Screen MasterScreen(const ImageChange& change = {})
{
    return Screen{std::unique_ptr<QWidget>(ProgramWith(PAGE_MASTER, 36, change)), {}};
}

// The installer page scrolled down to its reporting dialog.
Screen ReportScreen(uint8_t code, const ImageChange& change, int codeMode = 0)
{
    CMainFrame* frame = ProgramWith(PAGE_INSTALLER, code, change);
    if (frame && codeMode) {
        GetMainSheet()->m_values.report.m_nCodeMode = codeMode;
        GetMainSheet()->m_pageInst->m_pReportDlg->UpdateData(false);
    }
    return Screen{std::unique_ptr<QWidget>(frame), [frame] {
                      CLogView* view = frame->GetFormView();
                      QWidget* report = GetMainSheet()->m_pageInst->m_pReportDlg;
                      view->verticalScrollBar()->setValue(report->mapTo(view->widget(), QPoint(0, 0)).y() - 8);
                  }};
}

const bool kMasterNew = RegisterScreen("master-new", [] { return MasterScreen(); });

// Partitioned with timed arming of partition B; PGM 1 and 3 have switching
// times, the others none (shown "--:--" and greyed).
const bool kMasterPartitioned = RegisterScreen("master-partitioned-pgm-times", [] {
    return MasterScreen([](CUploadData& d) {
        Entry(d, 28) |= 0x20; // partitioned
        Entry(d, 31) |= 0x80; // timed arming B at 22:30
        Entry(d, 141) = 22;
        (&Entry(d, 141))[1] = 30;
        Entry(d, 148) = 7; // PGM 1 on at 07:15, off at 18:00
        Entry(d, 156) = 15;
        Entry(d, 164) = 18;
        Entry(d, 172) = 0;
        Entry(d, 150) = 20; // PGM 3 on at 20:45
        Entry(d, 158) = 45;
    });
});

const bool kReportDialerOff = RegisterScreen("report-dialer-off", [] {
    return ReportScreen(36, [](CUploadData& d) { Entry(d, 33) &= 0x7F; });
});

const bool kReportAlternate = RegisterScreen("report-split-alternate", [] {
    return ReportScreen(36, [](CUploadData& d) { Entry(d, 33) |= 0xC0; });
});

// Model 33 editing 4x2 codes (one-digit cells for the locked events); the
// first station's format byte has no item.
const bool kReport4x2 = RegisterScreen("report-4x2-unknown-format", [] {
    return ReportScreen(
        33,
        [](CUploadData& d) {
            Entry(d, 33) |= 0x80;
            Entry(d, 36) = 0x1F;
        },
        1);
});

} // namespace
} // namespace corvane::screens
