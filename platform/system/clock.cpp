/*
 * Serves time from the steady clock or, while g_virtual_step is not zero, from a millisecond count
 * that sleep_ms advances on the owning thread. The tick count and the performance counter both
 * read that count, so they agree in virtual time; in real time they count from different origins.
 */
#include "platform/system/clock.h"

#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define PLATFORM_TIME_STAMP 1
#endif

namespace platform {
namespace {
using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();

// Virtual time in milliseconds, read by every thread.
std::atomic<uint32_t> g_virtual_step{0};
std::atomic<uint64_t> g_virtual_ms{0};
std::thread::id g_virtual_owner;
std::atomic<std::thread::id> g_skipping_owner{};
} // namespace

namespace testing {
void use_virtual_clock(uint32_t step_ms) {
    // The owner is a plain variable, so it is written before the atomic step; sleep_ms reads it
    // only after seeing a step that is not zero.
    g_virtual_owner = std::this_thread::get_id();
    g_virtual_ms = 0;
    g_virtual_step = step_ms;
}

void skip_own_sleeps() { g_skipping_owner = std::this_thread::get_id(); }
} // namespace testing

uint32_t tick_count() {
    if (g_virtual_step.load() != 0)
        return static_cast<uint32_t>(g_virtual_ms.load());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_start);
    return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

int64_t performance_counter() {
    if (g_virtual_step.load() != 0)
        return static_cast<int64_t>(g_virtual_ms.load()) * 1000000;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

int64_t performance_frequency() { return 1000000000; }

bool time_stamp_usable() {
#ifdef PLATFORM_TIME_STAMP
    // A process may have asked for the read to fault (PR_TSC_SIGSEGV).
    int mode = 0;
    // A failed query counts as usable.
    return ::prctl(PR_GET_TSC, &mode, 0, 0, 0) != 0 || mode != PR_TSC_SIGSEGV;
#else
    return false;
#endif
}

uint64_t time_stamp() {
#ifdef PLATFORM_TIME_STAMP
    return __rdtsc();
#else
    return 0;
#endif
}

void sleep_ms(uint32_t ms) {
    // Tested first, so a thread that also owns the virtual clock does not advance it here.
    if (std::this_thread::get_id() == g_skipping_owner.load()) {
        std::this_thread::yield();
        return;
    }
    if (const uint32_t step = g_virtual_step.load();
        step != 0 && std::this_thread::get_id() == g_virtual_owner) {
        const uint64_t now = g_virtual_ms.load();
        // The requested ms plays no part: with a step of 16, a count of 32 becomes 48, and so does
        // 40.
        g_virtual_ms = (now / step + 1) * step;
        std::this_thread::yield();
        return;
    }
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace platform
