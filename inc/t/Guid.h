// GUIDs: new ones from std::random_device, and their registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters, upper case).
#pragma once
#include <cstdint>
#include <ostream>

namespace tavik {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

// A random (version 4) GUID.
Guid new_guid();
std::ostream& write_guid(std::ostream& out, const Guid& guid);

} // namespace tavik
