#pragma once
#include <array>
#include <cstdint>

namespace corvane {

// One parameter's place in the 64 KiB panel image: page * 256 + offset, and
// its length. Address 0xFFFF means the parameter does not exist.
struct eeloc_t {
    uint16_t address = 0xFFFF;
    uint16_t length = 1;

    bool IsAbsent() const { return address == 0xFFFF; }
    // Places this record right behind `source`, with the given length.
    void PlaceAfter(const eeloc_t& source, uint16_t newLength)
    {
        address = source.IsAbsent() ? uint16_t{0xFFFF}
                                    : static_cast<uint16_t>(source.address + source.length);
        length = newLength;
    }
};
static_assert(sizeof(eeloc_t) == 4);

constexpr int kEepromMapEntries = 215;

// A model's parameter layout: entries 0 to 214, all absent when new.
struct EepromMap {
    std::array<eeloc_t, kEepromMapEntries> entries;
    EepromMap() { Clear(); }
    void Clear() { entries.fill(eeloc_t{0xFFFF, 0xFFFF}); }
    eeloc_t& operator[](int i) { return entries.at(static_cast<size_t>(i)); }
    const eeloc_t& operator[](int i) const { return entries.at(static_cast<size_t>(i)); }
};
static_assert(sizeof(EepromMap) == 860);

// Fixed addresses of the identification and code area in memory page 4.
inline constexpr eeloc_t ee_page4_base{0x400, 1};
inline constexpr eeloc_t ee_account1{0x402, 1};
inline constexpr eeloc_t ee_account2{0x404, 1};
inline constexpr eeloc_t ee_panel_id{0x406, 1};
inline constexpr eeloc_t ee_pc_id{0x408, 1};
inline constexpr eeloc_t ee_installer_code{0x40A, 1};
inline constexpr eeloc_t ee_installer_users{0x410, 1};
inline constexpr eeloc_t ee_user_codes{0x416, 1};
inline constexpr eeloc_t ee_page4_end{0x41C, 1};

} // namespace corvane
