/*
 * Reads text fields of the settings record and converts its five addresses between byte orders.
 */
#include "link/module/KestrinSettings.h"

#include <utility>

namespace corvane {

std::string KestrinSettings::Text(size_t offset, size_t fieldSize) const
{
    std::string text;
    // Stops at the first zero or at the field's end, so the 0xFF filler after a terminator is
    // never read.
    for (size_t i = 0; i < fieldSize && bytes[offset + i] != 0; ++i)
        text += static_cast<char>(bytes[offset + i]);
    return text;
}

void SwapSettingsAddresses(uint8_t* settings)
{
    for (size_t i = 0; i < kKestrinSettingsAddressCount; ++i) {
        uint8_t* a = settings + KestrinSettings::kIpAddress + 4 * i;
        std::swap(a[0], a[3]);
        std::swap(a[1], a[2]);
    }
}

} // namespace corvane
