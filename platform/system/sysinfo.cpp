/*
 * Wraps sysconf's page-size query, turning its -1 on failure into 4096.
 */
#include "platform/system/sysinfo.h"

#include <unistd.h>

namespace platform {

std::size_t page_size() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

} // namespace platform
