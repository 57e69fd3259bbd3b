/*
 * Supplies tick counts, a nanosecond counter and sleeping from the steady clock, so that setting
 * the system time does not disturb them.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {
using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();
} // namespace

// Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction still gives short intervals
// correctly.
uint32_t tick_count() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_start);
    return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

int64_t performance_counter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Must match the nanosecond unit of performance_counter.
int64_t performance_frequency() { return 1000000000; }

void sleep_ms(uint32_t ms) {
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace platform
