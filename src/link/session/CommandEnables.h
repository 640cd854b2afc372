#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>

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

// One enable byte per communication command (and print, print preview),
// plus the saved copies of the two write enables. The document, the session
// threads and the module code write them; the update handlers read them.
// Each byte stands alone, so plain atomics are enough.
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
        if (i >= 0)
            m_flags[static_cast<size_t>(i)] = value;
    }
    void Set(std::initializer_list<uint16_t> ids, uint8_t value)
    {
        for (uint16_t id : ids)
            Set(id, value);
    }

    std::atomic<uint8_t> savedWriteInstaller{0};
    std::atomic<uint8_t> savedWriteMaster{0};

private:
    static constexpr int IndexOf(uint16_t id)
    {
        for (size_t i = 0; i < kCommands.size(); ++i)
            if (kCommands[i] == id)
                return static_cast<int>(i);
        return -1;
    }

    std::array<std::atomic<uint8_t>, kCommands.size()> m_flags{};
};

} // namespace corvane
