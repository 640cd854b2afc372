#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <ranges>
#include <span>
#include <type_traits>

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
    friend bool operator==(const eeloc_t&, const eeloc_t&) = default;
};
static_assert(sizeof(eeloc_t) == 4);

// The `length` bytes at `address` of an image (an array, vector or span of
// bytes). Empty when the address is the absent mark, the length is 0 or the
// range does not lie wholly inside the image, so an absent or damaged record
// never becomes a byte range.
template <class Image>
auto ImageBytes(Image&& image, uint16_t address, size_t length)
{
    static_assert(std::is_lvalue_reference_v<Image> || std::ranges::borrowed_range<Image>,
                  "the bytes must outlive the call");
    std::span whole{image};
    using Byte = typename decltype(whole)::element_type;
    std::span<Byte> bytes{whole};
    if (address == 0xFFFF || length == 0 || address >= bytes.size() ||
        length > bytes.size() - address)
        return std::span<Byte>{};
    return bytes.subspan(address, length);
}

// The bytes a record covers (see ImageBytes).
template <class Image>
auto LocationBytes(Image&& image, const eeloc_t& loc)
{
    return ImageBytes(image, loc.address, loc.length);
}

constexpr int kEepromMapEntries = 215;

// A model's parameter layout: entries 0 to 214, all absent when new.
struct EepromMap {
    std::array<eeloc_t, kEepromMapEntries> entries;
    EepromMap() { Clear(); }
    void Clear() { entries.fill(eeloc_t{0xFFFF, 0xFFFF}); }
    eeloc_t& operator[](int i) { return entries.at(static_cast<size_t>(i)); }
    const eeloc_t& operator[](int i) const { return entries.at(static_cast<size_t>(i)); }

    // Entry n, or an absent record when n is not an entry number.
    eeloc_t Entry(int n) const
    {
        return n >= 0 && n < kEepromMapEntries ? entries[static_cast<size_t>(n)]
                                               : eeloc_t{0xFFFF, 0xFFFF};
    }
    bool IsPresent(int n) const { return !Entry(n).IsAbsent(); }

    // The image bytes of entry n; empty when the entry is absent or its
    // range does not fit the image. Every user of the map goes through here.
    template <class Image>
    auto EntryBytes(Image&& image, int n) const
    {
        return LocationBytes(image, Entry(n));
    }

    // A two-byte report-code entry holds the address of its pair's second
    // byte; this gives the pair (address - 1, address). Empty unless the
    // entry is present, two bytes long and not at address 0.
    template <class Image>
    auto PairBytes(Image&& image, int n) const
    {
        const eeloc_t e = Entry(n);
        const bool usable = !e.IsAbsent() && e.length == 2 && e.address != 0;
        return ImageBytes(image, usable ? static_cast<uint16_t>(e.address - 1) : uint16_t{0xFFFF},
                          2);
    }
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

inline constexpr std::array<eeloc_t, 9> ee_page4_locations{
    ee_page4_base, ee_account1, ee_account2, ee_panel_id, ee_pc_id,
    ee_installer_code, ee_installer_users, ee_user_codes, ee_page4_end};

} // namespace corvane
