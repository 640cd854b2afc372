#include "link/module/KestrinSettings.h"

namespace corvane {

std::string KestrinSettings::Text(size_t offset, size_t fieldSize) const
{
    std::string text;
    for (size_t i = 0; i < fieldSize && bytes[offset + i] != 0; ++i)
        text += static_cast<char>(bytes[offset + i]);
    return text;
}

} // namespace corvane
