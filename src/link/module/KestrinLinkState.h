#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/module/ConnectMode.h"
#include "link/module/KestrinDeviceInfo.h"
#include "platform/AutoResetEvent.h"

namespace corvane {

// The state of the module link, shared by the link threads and the module page.
struct KestrinLinkState {
    std::atomic<int> g_ConnectMode{0};          // ConnectMode of the next panel session's opening
    std::atomic<uint8_t> g_KestrinLinkUp{0};    // the link is logged in
    std::atomic<uint8_t> g_KestrinAddress{0};   // the module's id, from its call
    std::atomic<uint8_t> g_WaitingForCall{0};   // the opening only waits for the call
    std::atomic<uint8_t> g_CancelWait{0};       // the opening under way is cancelled (g_hCancelOpening)
    std::atomic<uint8_t> g_QuietDisconnect{0};  // the session end is not announced
    std::atomic<uint8_t> g_KestrinHasGprs{0};   // the module uses the whole settings record, else 180 bytes
    std::atomic<int> g_KestrinPgmCount{4};
    std::atomic<uint8_t> g_KestrinHasInputs{1};
    std::atomic<uint8_t> g_KestrinHasTamper{1};
    // A firmware update talks to the module: no other module command may.
    std::atomic<uint8_t> g_FirmwareUpdating{0};

    // Serialises the logout, PGM and settings threads and the firmware update.
    std::mutex g_KestrinLock;

    // ---- The opening under way: every one of its waits also wakes on this ----
    AutoResetEvent g_hCancelOpening;
    // An opening starts: no earlier cancel counts for it, unless the program
    // is closing (then it is cancelled from the start). `cancelsSeen`, the
    // Cancels() count when the user's command started it: a cancel since then
    // (a disconnect before the opening began) cancels it from the start.
    void BeginOpening(std::optional<uint64_t> cancelsSeen = std::nullopt);
    // True when the opening was cancelled.
    bool EndOpening();
    // Cancels the opening under way; false when none runs. Counted either way.
    bool CancelOpening();
    uint64_t Cancels() const;
    // An opening runs (between BeginOpening and EndOpening).
    bool Opening() const;
    // The program is closing: the opening under way and every later one are cancelled.
    void CancelForShutdown();
    bool OpeningCancelled() const { return g_CancelWait.load() != 0; }

    // The module's firmware version, "%d.%d.%d.%d".
    std::string KestrinVersion() const;
    // The device information of the last opening, for the module page.
    std::optional<KestrinDeviceInfo> DeviceInfo() const;
    void SetDeviceInfo(const KestrinDeviceInfo& info);

    // The record of the last settings read (322 or 180 bytes, addresses in
    // the record's order), for the module page; emptied by taking it.
    std::vector<uint8_t> TakeReadSettings();
    void PutReadSettings(std::vector<uint8_t> settings);

private:
    mutable std::mutex m_lock;
    bool m_opening = false; // under m_lock, with m_closing and m_cancels
    uint64_t m_cancels = 0;
    bool m_closing = false;
    std::string m_version;
    std::optional<KestrinDeviceInfo> m_deviceInfo;
    std::vector<uint8_t> m_readSettings;
};

} // namespace corvane
