// The online page as the panel's status draws it: between sessions, an idle
// panel, a partitioned one, and while a command runs.
#include <QCoreApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <vector>

#include "ProgramWindow.h"
#include "ScreenRegistry.h"
#include "widgets/CListZones.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "widgets/DialogHelpers.h"
#include "document/CUploadDoc.h"
#include "link/module/LinkDown.h"
#include "link/operations/OperationFinish.h"
#include "link/session/ProgramContext.h"
#include "link/session/StatusFrameDecoders.h"
#include "pages/CPageOnline.h"
#include "platform/Messages.h"

namespace corvane::screens {
namespace {

void Post(CMainFrame* frame, StatusUpdate code, std::vector<uint8_t> block)
{
    // Sends the bytes through PostPanelStatusBlock to the frame's message target, as a status
    // frame with a data block.
    PostPanelStatusBlock(&frame->Target(), code, block.data(), block.size());
}

void PostBare(CMainFrame* frame, uint64_t wParam)
{
    // A status with no block: the lParam is 0.
    frame->Target().Post(WM_PANEL_STATUS, wParam, 0);
}

void Word(CMainFrame* frame, StatusUpdate code, uint16_t mask, uint8_t partitioned, uint8_t partition)
{
    // The mask goes low byte first, followed by the partitioned flag and the partition number;
    // 0x0012 becomes {0x12, 0x00, p, partition}.
    Post(frame, code, {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8), partitioned, partition});
}

// The status a panel reports while idle: zones 2 and 5 open, zone 7
// bypassed, zone 9 in alarm memory; low battery and AUX short; PGM 1 on.
// The commands stand as an idle online session leaves them.
CMainFrame* OnlineProgram(bool partitioned)
{
    CMainFrame* frame = StartProgram(PAGE_ONLINE);
    if (!frame)
        return nullptr;
    EnableOnlineIdleCommands(Program()->Context().commandEnables);
    frame->resize(1150, 950);
    frame->SetModuleStatus(IDS_CONNECTED);
    frame->SetPanelStatus(IDS_CONNECTED);
    // The PC clock is fixed so that every run draws the same time.
    frame->m_pcClock = [] { return QDateTime(QDate(2026, 12, 12), QTime(14, 31)); };
    frame->GetDocument().m_data.SetPanelClock({26, 11, 0x41, 0x46}); // 12 Dez, 14:30
    const uint8_t p = partitioned ? 1 : 0;
    PostBare(frame, STATUS_MODEL);
    PostBare(frame, kPanelClockParam);
    Post(frame, STATUS_PGMS, {8, 0x80, 0x20, 0x47, 0x49, 0x48, 0x00, 0x00, 0x00, 0x00});
    for (uint8_t zone = 0; zone < 16; ++zone) {
        // Without partitions every zone is marked 0x80. With them, zones 0 to 5 get 0x80, zones 6
        // to 11 get 0x40 and zones 12 to 15 get 0xC0. The low bits cycle from 1 to 4 (zone 7 gives
        // 0x40 | 4 = 0x44).
        const uint8_t mark = !partitioned ? 0x80 : zone < 6 ? 0x80 : zone < 12 ? 0x40 : 0xC0;
        Post(frame, STATUS_ZONE, {zone, static_cast<uint8_t>(mark | (zone % 4 + 1)), 0, p});
    }
    // The second system block, for partition 2, is sent only when the panel is partitioned.
    Post(frame, STATUS_SYSTEM, {0x81, 0x10, p, 1});
    if (partitioned)
        Post(frame, STATUS_SYSTEM, {0x81, 0x08, p, 2});
    // Bits 1 and 4 of 0x0012 are zones 2 and 5, bit 8 of 0x0100 is zone 9, and bit 6 of 0x0040 is
    // zone 7. In partition 2, 0x0800 opens zone 12.
    Word(frame, STATUS_ZONES_OPEN, 0x0012, p, 1);
    Word(frame, STATUS_ZONES_MEMORY, 0x0100, p, 1);
    Word(frame, STATUS_ZONES_BYPASSED, 0x0040, p, 1);
    Word(frame, STATUS_ZONES_TAMPER, 0, p, 1);
    Word(frame, STATUS_ZONES_TAMPER_ALARM, 0, p, 1);
    Word(frame, STATUS_ZONES_STAY, 0, p, 1);
    if (partitioned) {
        Word(frame, STATUS_ZONES_OPEN, 0x0800, p, 2);
        Word(frame, STATUS_ZONES_BYPASSED, 0, p, 2);
    }
    // Delivers the queued status messages to the frame now, so the page shows them before the
    // notes and selections are applied.
    QCoreApplication::sendPostedEvents(frame);
    CPageOnline* page = frame->GetSheet()->m_pageOnline;
    SetWindowText(page->GetDlgItem(CPageOnline::IDC_NOTES), QStringLiteral("Cliente: portão com sensor 5 a revisar."));
    // PGM row 0 and zone row 6 are selected, so the shot shows a selected row in each list.
    page->m_listPgm->selectRow(0);
    page->m_listZones->selectRow(6);
    return frame;
}

const bool kOffline = RegisterScreen("online-offline", [] {
    CMainFrame* frame = OnlineProgram(false);
    if (frame) {
        // Builds on the idle state: the offline status and the link-down command enables are
        // applied and flushed, and then both status texts are set to disconnected.
        PostBare(frame, STATUS_OFFLINE);
        EnableLinkDownCommands(Program()->Context());
        QCoreApplication::sendPostedEvents(frame);
        frame->SetModuleStatus(IDS_DISCONNECTED);
        frame->SetPanelStatus(IDS_DISCONNECTED);
    }
    return Screen{std::unique_ptr<QWidget>(frame), {}};
});

const bool kIdle = RegisterScreen("online-idle", [] {
    return Screen{std::unique_ptr<QWidget>(OnlineProgram(false)), {}};
});

const bool kPartitioned = RegisterScreen("online-partitioned", [] {
    return Screen{std::unique_ptr<QWidget>(OnlineProgram(true)), {}};
});

const bool kBusy = RegisterScreen("online-busy", [] {
    CMainFrame* frame = OnlineProgram(false);
    if (frame) {
        // The busy status is posted over the idle state and delivered at once, before the window
        // is shown.
        PostBare(frame, STATUS_BUSY);
        QCoreApplication::sendPostedEvents(frame);
    }
    return Screen{std::unique_ptr<QWidget>(frame), {}};
});

} // namespace
} // namespace corvane::screens
