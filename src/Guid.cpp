/*
 * Makes random version 4 GUIDs and prints them in braces with upper-case hexadecimal digits.
 */
#include "t/Guid.h"

#include <cstdio>
#include <random>

namespace tavik {

Guid new_guid() {
    std::random_device device;
    Guid g;
    g.data1 = device();
    uint32_t w = device();
    g.data2 = uint16_t(w);
    // The top four bits become the version: an upper half of 0xABCD gives 0x4BCD.
    g.data3 = uint16_t(((w >> 16) & 0x0FFF) | 0x4000);
    uint32_t a = device(), b = device();
    for (int i = 0; i < 4; ++i) {
        g.data4[i] = uint8_t(a >> (8 * i));
        g.data4[4 + i] = uint8_t(b >> (8 * i));
    }
    // The top two bits become the variant, binary 10, so 0xFF turns into 0xBF.
    g.data4[0] = uint8_t((g.data4[0] & 0x3F) | 0x80);
    return g;
}

std::ostream& write_guid(std::ostream& out, const Guid& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(g.data1), unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1],
                  g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return out << text;
}

} // namespace tavik
