// Guard over a re-entrant lock: entered when made, left when destroyed.
#pragma once
#include <mutex>

namespace Velk {

using ScopedCriticalSection = std::lock_guard<std::recursive_mutex>;

} // namespace Velk
