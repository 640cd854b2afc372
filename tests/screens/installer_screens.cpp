// The installer page in the program's window, with factory programming.
#include <mutex>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "ProgramWindow.h"
#include "ScreenRegistry.h"
#include "widgets/AppMessageBox.h"
#include "app/CLogView.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "widgets/DialogHelpers.h"
#include "document/AddressMap.h"
#include "document/CUploadDoc.h"
#include "document/FactoryDefaults.h"
#include "pages/CPageInst.h"

namespace corvane::screens {
namespace {

// The program on the installer page, its document holding the factory
// programming of the model.
CMainFrame* InstallerWindow(uint8_t code)
{
    CMainFrame* frame = StartProgram(PAGE_INSTALLER);
    if (!frame)
        return nullptr;
    CUploadDoc& doc = Program()->Document();
    {
        std::lock_guard<std::mutex> lock(doc.m_data.m_imageLock);
        doc.Context().g_PanelModel.SetModel(code);
        BuildEepromMap(doc.Context().g_PanelModel, doc.m_data);
        ResetToDefaults(doc.Context().g_PanelModel, doc.m_data);
    }
    frame->CheckModelChange();
    ImageToPages(GetMainSheet(), &doc, nullptr);
    frame->resize(1250, 980);
    return frame;
}

CPageInst* Page()
{
    return GetMainSheet()->m_pageInst;
}

const bool kModel33 = RegisterScreen("installer-model33", [] {
    return Screen{std::unique_ptr<QWidget>(InstallerWindow(33)), {}};
});

// Partitioned, zone 1 doubled (its partner shows K to M taken over), zone 3
// in partition B only, timed arming of partition B on.
const bool kModel36Partitioned = RegisterScreen("installer-model36-partitioned", [] {
    CMainFrame* frame = InstallerWindow(36);
    if (frame) {
        InstallerValues& v = GetMainSheet()->m_values.inst;
        v.m_bPartitioned = 1;
        v.m_bZoneOption[13][0] = 1; // N: zone doubling
        v.m_bZoneOption[10][0] = 1; // K
        v.m_nZoneType[8] = 4;       // the partner: 04/instantanea
        v.m_bZoneOption[kZoneOptionPartA][2] = 0;
        v.m_bZoneOption[kZoneOptionPartB][2] = 1;
        v.m_b2166 = 1;
        v.m_str2155 = "22:00";
        Page()->UpdateData(false);
    }
    return Screen{std::unique_ptr<QWidget>(frame), {}};
});

// A Verkast edition (no LCD language, welcome text off) scrolled to the
// general and partition options.
const bool kVerkastOptions = RegisterScreen("installer-model41-options", [] {
    CMainFrame* frame = InstallerWindow(41);
    return Screen{std::unique_ptr<QWidget>(frame), [frame] {
        frame->GetFormView()->verticalScrollBar()->setValue(GetDlgItem(Page(), IDC_GROUP_GENERAL)->y() - 10);
    }};
});

// Rings "25" refused: the message over the page, the focus on the edit.
// The box is shown without its own event loop so it can be photographed.
const bool kRefusedField = RegisterScreen("installer-refused-field", [] {
    CMainFrame* frame = InstallerWindow(36);
    return Screen{std::unique_ptr<QWidget>(frame), [frame] {
        auto* rings = GetDlgItemAs<QLineEdit>(Page(), IDC_RINGS);
        frame->GetFormView()->ensureWidgetVisible(rings, 50, 300);
        rings->setText("25");
        MessagePresenter previous = ShowBoxesWithoutWaiting();
        Page()->UpdateData(true);
        SetMessagePresenter(previous);
    }};
});

// "Escrever" given offline, the write waiting for the panel: the page
// takes no edit until the write has ended.
const bool kTransferWaits = RegisterScreen("installer-transfer-waits", [] {
    CMainFrame* frame = InstallerWindow(36);
    if (frame) {
        CUploadDoc& doc = Program()->Document();
        doc.DisableCommands();
        doc.m_data.BeginSession(OP_WRITE_INSTALLER); // no session runs: the write stays queued
        Program()->Context().commandEnables.Set(ID_ABORT, 1); // as a session's start sets it: Stop ends the wait
        frame->UpdateCommandUi();
        frame->LockPagesWhileTransferWaits();
        frame->SetPanelStatus(IDS_CONNECTING);
    }
    return Screen{std::unique_ptr<QWidget>(frame), {}};
});

} // namespace
} // namespace corvane::screens
