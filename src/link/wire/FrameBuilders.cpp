/*
 * Wraps make_packet for frames tied to a RAM location: it refuses the absent location and clamps
 * the byte count to the five bytes passed.
 */
#include "link/wire/FrameBuilders.h"

#include <cstdio>

namespace corvane {

int __build_packet(CCommBuff& buffer, uint8_t location, int count, int b1, int b2, int b3, int b4, int b5,
                   const char* sourceFile, int line, std::string* error)
{
    if (location == kAbsentRamLocation) {
        buffer.Clear();
        if (error) {
            char text[512];
            std::snprintf(text, sizeof text, "__build_packet: invalid EEPROM address 0xff in %s line %d",
                          sourceFile ? sourceFile : "?", line);
            *error = text;
        }
        return -1;
    }
    // Clamping count to 0..5 keeps make_packet from reading past b5, and a negative count builds
    // an empty frame.
    if (count < 0)
        count = 0;
    if (count > 5)
        count = 5;
    return make_packet(buffer, count, b1, b2, b3, b4, b5);
}

} // namespace corvane
