#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "platform/MessageTarget.h"
#include "platform/Messages.h"

namespace corvane {

// Ids of the commands whose availability the session threads decide.
enum CommandId : uint16_t {
    ID_CONNECT = 32774,
    ID_WAIT_CALLBACK = 32775,
    ID_ABORT = 32776,
    ID_WRITE_MASTER = 32777,
    ID_READ_MASTER = 32778,
    ID_WRITE_INSTALLER = 32779,
    ID_READ_INSTALLER = 32780,
    ID_READ_EVENTS = 32781,
    ID_WRITE_KESTRIN = 32782,
    ID_READ_KESTRIN = 32783,
    ID_FIRMWARE_UPDATE = 32785,
    ID_CALLME = 32818,
    ID_CONNECT_KESTRIN = 32819,
    ID_CALLME_KESTRIN = 32820,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
};

// Work a command started on a thread, from the click until it ends: the
// command stays unusable meanwhile and a second start is refused.
enum CommandWork : uint8_t {
    WORK_MODULE_OPENING, // the module page's connect, CallMe or wait
    WORK_MODULE_SETTINGS, // the module settings read or write
    WORK_MODULE_PGM1,     // PGM 1 to 4, one each
    WORK_MODULE_PGM2,
    WORK_MODULE_PGM3,
    WORK_MODULE_PGM4,
    WORK_MODULE_LOGOUT,   // a logout, whoever started it
};

// The work of PGM `index`, 0 to 3.
constexpr CommandWork PgmWork(int index)
{
    return static_cast<CommandWork>(WORK_MODULE_PGM1 + index);
}
constexpr bool IsPgmIndex(int index) { return index >= 0 && index <= 3; }

// One enable byte per communication command (and print, print preview),
// plus the saved copies of the two write enables. The document, the session
// threads and the module code write them; the update handlers read them.
// Each byte stands alone, so plain atomics are enough. The window that shows
// the commands is told when one changes (WM_COMMANDS_CHANGED, once until it
// reads them again), so it follows them without polling.
class CommandEnables {
public:
    static constexpr std::array<CommandId, 16> kCommands = {
        ID_CONNECT,        ID_CALLME,          ID_WAIT_CALLBACK, ID_ABORT,
        ID_READ_INSTALLER, ID_WRITE_INSTALLER, ID_READ_MASTER,   ID_WRITE_MASTER,
        ID_READ_EVENTS,    ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN, ID_READ_KESTRIN,
        ID_WRITE_KESTRIN,  ID_FIRMWARE_UPDATE, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT,
    };

    // The values a new document starts with.
    CommandEnables() { Reset(); }
    CommandEnables(const CommandEnables&) = delete;
    CommandEnables& operator=(const CommandEnables&) = delete;

    void Reset()
    {
        for (CommandId id : kCommands)
            Set(id, 0);
        Set({ID_CONNECT, ID_CALLME, ID_WAIT_CALLBACK, ID_CONNECT_KESTRIN, ID_CALLME_KESTRIN,
             ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT},
            1);
        savedWriteInstaller = 0;
        savedWriteMaster = 0;
    }

    // 0 for an id that is not one of these commands.
    uint8_t Get(uint16_t id) const
    {
        const int i = IndexOf(id);
        return i < 0 ? 0 : m_flags[static_cast<size_t>(i)].load();
    }
    bool IsEnabled(uint16_t id) const { return Get(id) != 0; }

    // An id that is not one of these commands is ignored.
    void Set(uint16_t id, uint8_t value)
    {
        const int i = IndexOf(id);
        if (i >= 0 && m_flags[static_cast<size_t>(i)].exchange(value) != value)
            Changed();
    }
    void Set(std::initializer_list<uint16_t> ids, uint8_t value)
    {
        for (uint16_t id : ids)
            Set(id, value);
    }

    std::atomic<uint8_t> savedWriteInstaller{0};
    std::atomic<uint8_t> savedWriteMaster{0};

    // ---- Work under way ----
    // False (nothing changes) while that work already runs.
    bool BeginWork(CommandWork work)
    {
        const uint32_t bit = 1u << work;
        if (m_work.fetch_or(bit) & bit)
            return false;
        Changed();
        return true;
    }
    void EndWork(CommandWork work)
    {
        const uint32_t bit = 1u << work;
        if (m_work.fetch_and(~bit) & bit)
            Changed();
    }
    bool Working(CommandWork work) const { return (m_work.load() & (1u << work)) != 0; }
    // The command may be given now: its flag is set and no work of its kind runs.
    bool Usable(uint16_t id) const
    {
        if (!IsEnabled(id))
            return false;
        switch (id) {
        case ID_CONNECT_KESTRIN:
        case ID_CALLME_KESTRIN:
            return !Working(WORK_MODULE_OPENING);
        case ID_ABORT:
            // A logout under way already ends the link: a Stop would only cut it.
            return !Working(WORK_MODULE_LOGOUT);
        case ID_READ_KESTRIN:
        case ID_WRITE_KESTRIN:
        case ID_FIRMWARE_UPDATE:
            return !Working(WORK_MODULE_SETTINGS) && !Working(WORK_MODULE_LOGOUT);
        default:
            return true;
        }
    }

    // ---- The window that shows them ----
    MessageTargetSlot watcher;
    // Something the commands' states depend on changed: the watcher learns it.
    void Changed()
    {
        if (!m_notifyPending.exchange(true))
            watcher.Post(WM_COMMANDS_CHANGED, 0, 0);
    }
    // The watcher is about to read the states: the next change tells it again.
    void Acknowledge() { m_notifyPending = false; }

private:
    static constexpr int IndexOf(uint16_t id)
    {
        for (size_t i = 0; i < kCommands.size(); ++i)
            if (kCommands[i] == id)
                return static_cast<int>(i);
        return -1;
    }

    std::array<std::atomic<uint8_t>, kCommands.size()> m_flags{};
    std::atomic<uint32_t> m_work{0};
    std::atomic<bool> m_notifyPending{false};
};

} // namespace corvane
