// Facts about the machine.
#pragma once
#include <cstddef>

namespace platform {

// The memory page size; 4096 when the system reports none.
std::size_t page_size();

} // namespace platform
