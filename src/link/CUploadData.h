#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/CCommBuff.h"
#include "model/AddressRecords.h"

namespace corvane {

enum OperationCode : int {
    OP_NONE = 0,
    OP_IDLE = 1,
    OP_LOGIN = 2,
    OP_READ_INSTALLER = 3,
    OP_WRITE_INSTALLER = 4,
    OP_READ_MASTER = 5,
    OP_WRITE_MASTER = 6,
    OP_READ_EVENTS = 7,
    OP_ARM = 8,
    OP_CANCEL_AUTOARM = 9,
    OP_DISARM = 10,
    OP_SET_DATETIME = 11,
    OP_TOGGLE_CHIME = 12,
    OP_BYPASS_ZONE = 13,
    OP_UNBYPASS_ZONE = 14,
    OP_PGM = 15,
};

// The text lines of one event list.
using CStringArray2 = std::vector<std::string>;

constexpr size_t kImageSize = 65536;
using MemoryImage = std::array<uint8_t, kImageSize>;

constexpr int kUserNameCount = 256;
constexpr int kRamLocationCount = 56;

// The document's session block: programming data, and the state the panel
// session worker shares with the windows.
class CUploadData {
public:
    CUploadData();

    // Programming data.
    EepromMap m_eepromMap;
    std::array<uint8_t, kRamLocationCount> m_ramLocations;
    std::array<std::string, kUserNameCount> m_userNames;
    MemoryImage m_image;      // working image bound to the pages
    MemoryImage m_readImage;  // as last read from the panel
    MemoryImage m_writeImage; // staging for writes
    std::string m_spareText;
    std::string m_notes;

    // Event lists; guarded by m_eventListLock (the worker fills them, the pages show them).
    std::mutex m_eventListLock;
    std::vector<std::string> m_eventListNames;
    std::vector<CStringArray2> m_eventLists;
    int m_eventListCount = 1;
    // Where the next downloaded line goes in list 0; back to 0 whenever the
    // lists are replaced (see link/EventLists.h).
    size_t m_eventInsertPos = 0;

    // Replaces the event lists with one empty list named "Lista atual".
    void ResetEventLists();
};

} // namespace corvane
