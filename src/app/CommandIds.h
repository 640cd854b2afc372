#pragma once
#include <cstdint>

#include "link/session/CommandEnables.h"

namespace corvane {

// Command ids of the menus and toolbars besides the communication commands
// (link/session/CommandEnables.h). Each is a QAction of the main frame with
// its id as the action's data.
enum AppCommandId : uint16_t {
    ID_CONNECTION_OPTIONS = 32786,
    ID_CHANGE_PASSWORDS = 32788,
    ID_PAGE_ONLINE = 32850,
    ID_PAGE_MASTER = 32851,
    ID_PAGE_INSTALLER = 32852,
    ID_PAGE_EVENTS = 32853,
    ID_PAGE_KESTRIN = 32854,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_MRU_FILE1 = 57616,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
};

// Status bar pane ids.
enum IndicatorId : uint16_t {
    ID_INDICATOR_PANEL_STATUS = 59142,
    ID_INDICATOR_MODULE_STATUS = 59143,
    ID_INDICATOR_KESTRIN_LABEL = 59144,
    ID_INDICATOR_PANEL_LABEL = 59145,
};

// The pages of the sheet, in the order they are added; also the numbers of
// the page passwords and of the toolbar layouts.
enum SheetPage : int {
    PAGE_ONLINE = 0,
    PAGE_MASTER = 1,
    PAGE_INSTALLER = 2,
    PAGE_EVENTS = 3,
    PAGE_KESTRIN = 4,
};
inline constexpr int kPageCount = 5;

// Status texts that colour the status panes.
inline constexpr uint32_t IDS_CONNECTING = 16;
inline constexpr uint32_t IDS_CONNECTED = 19;
inline constexpr uint32_t IDS_DISCONNECTING = 21;
inline constexpr uint32_t IDS_DISCONNECTED = 84;

} // namespace corvane
