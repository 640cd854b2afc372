#pragma once
#include <cstdint>

namespace corvane {

// Window message numbers shared by the worker threads and the windows.
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_REFRESH_PAGES = WM_USER + 2;
constexpr uint32_t WM_SHOW_MESSAGE = WM_USER + 3;
constexpr uint32_t WM_PANEL_STATUS = WM_USER + 4;
constexpr uint32_t WM_PROGRESS = WM_USER + 7;
constexpr uint32_t WM_REFRESH_TOOLBAR = WM_USER + 8;
// Our own, to the main frame: the panel status pane shows string wParam.
constexpr uint32_t WM_SET_PANEL_STATUS = WM_USER + 12;
// Our own, to the main frame: the panel status pane shows a text; lParam is
// a std::string* (UTF-8) from new, which the receiver deletes.
constexpr uint32_t WM_SET_PANEL_STATUS_TEXT = WM_USER + 13;
// Our own, to the main frame for the event page: the event lists changed
// (EventListChange in wParam); the page reads them again through the
// locked copies (CopyEventList, EventListChooserNames).
constexpr uint32_t WM_EVENT_LISTS_CHANGED = WM_USER + 14;
// Our own, to the main frame: a thread that used the socket (panel session,
// module link thread, firmware update) has ended; 0, 0.
constexpr uint32_t WM_LINK_THREAD_ENDED = WM_USER + 15;
// Our own, to the main frame: a command enable (or work a command started)
// changed; the frame reads them all again.
constexpr uint32_t WM_COMMANDS_CHANGED = WM_USER + 16;

// To the communicator-module page, from the module link threads.
constexpr uint32_t WM_KESTRIN_READ_DONE = WM_USER + 1;       // sent: string id, 1 = settings read
constexpr uint32_t WM_KESTRIN_CONNECTING = WM_USER + 3;      // 0, 0
constexpr uint32_t WM_KESTRIN_CONNECT_DONE = WM_USER + 4;    // result, 0
constexpr uint32_t WM_KESTRIN_WRITE_DONE = WM_USER + 5;      // string id, 1 = written
constexpr uint32_t WM_KESTRIN_STOP = WM_USER + 6;            // 0, 0
constexpr uint32_t WM_KESTRIN_DISCONNECTED = WM_USER + 7;    // error id or 0, information id or 0
constexpr uint32_t WM_KESTRIN_PGM_DONE = WM_USER + 8;        // state word, 1; or string id, 0
constexpr uint32_t WM_KESTRIN_STATUS = WM_USER + 9;          // I/O byte a, I/O byte b
constexpr uint32_t WM_KESTRIN_DEVICE_INFO = WM_USER + 10;    // 0, 0: new device information to show

// To the firmware-update dialog, from the update thread.
constexpr uint32_t WM_UPDATE_PROGRESS = WM_USER + 20; // position 0-100
constexpr uint32_t WM_UPDATE_VERSION = WM_USER + 21;  // the new version, 32 bits
constexpr uint32_t WM_UPDATE_STATUS = WM_USER + 22;   // string id
constexpr uint32_t WM_UPDATE_TEXT_ON = WM_USER + 23;  // 0: the bar starts drawing its text
// Our own: the update thread has ended (its final status went before); wParam the status id.
constexpr uint32_t WM_UPDATE_ENDED = WM_USER + 24;

// WM_PANEL_STATUS codes (low four bits of wParam).
enum StatusUpdate : uint32_t {
    STATUS_SYSTEM = 1,
    STATUS_CLOCK = 3,
    STATUS_OFFLINE = 4,
    STATUS_BUSY = 5,
    STATUS_ZONES_OPEN = 6,
    STATUS_ZONES_MEMORY = 7,
    STATUS_ZONES_STAY = 8,
    STATUS_ZONES_BYPASSED = 9,
    STATUS_ZONES_TAMPER = 10,
    STATUS_ZONES_TAMPER_ALARM = 11,
    STATUS_PGMS = 12,
    STATUS_MODEL = 13,
    STATUS_ZONE = 14,
};

// WM_PANEL_STATUS: bit 15 of wParam says lParam is a heap block of
// (wParam >> 8) & 0x7F bytes allocated with new uint8_t[]; the receiver frees it.
constexpr uint64_t PANEL_STATUS_HAS_BLOCK = 0x8000;

// WM_EVENT_LISTS_CHANGED codes (wParam).
enum EventListChange : uint32_t {
    EVENT_LINE_INSERTED = 0, // lParam: where the line went in list 0
    EVENT_LIST_STARTED = 1,  // a download started a new current list: older lists moved down,
                             // the chooser's names changed, item 0 is to be selected
};

// WM_PROGRESS codes (wParam).
enum ProgressUpdate : uint32_t {
    PROGRESS_TEXT = 0,   // lParam: string id
    PROGRESS_START = 1,
    PROGRESS_POS = 2,
    PROGRESS_DONE = 3,
    PROGRESS_STATUS = 4, // lParam: std::string* (UTF-8) from new; the receiver deletes it
};

} // namespace corvane
