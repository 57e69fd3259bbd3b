#include "platform/system/syserror.h"

#include <cerrno>
#include <cstring>

namespace platform {

uint32_t last_error() { return static_cast<uint32_t>(errno); }

void set_last_error(uint32_t code) { errno = static_cast<int>(code); }

std::string system_error_text(uint32_t code) {
    if (code == 0)
        return std::string();
    char buffer[512];
    buffer[0] = '\0';
    // The GNU form returns a pointer that may or may not be the buffer.
    const char* text = ::strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    std::string out = text ? text : "";
    if (out.rfind("Unknown error", 0) == 0)
        return std::string();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace platform
