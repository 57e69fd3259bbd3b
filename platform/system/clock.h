// Clocks: the tick count, the performance counter and sleeping.
#pragma once
#include <cstdint>

namespace platform {

// Milliseconds since the process started its clock; 32 bits, wraps.
uint32_t tick_count();
// Monotonic counter in nanoseconds.
int64_t performance_counter();
// Counts per second of performance_counter(): 1e9.
int64_t performance_frequency();
// Sleeps the calling thread; 0 yields.
void sleep_ms(uint32_t ms);
// Whether the processor has a time-stamp counter this process may read (an
// x86 processor, the read not made to fault for this process).
bool time_stamp_usable();
// The time-stamp counter; only where time_stamp_usable().
uint64_t time_stamp();

namespace testing {
// The virtual clock: time moves only when the thread that turned it on
// sleeps, and then jumps to the next multiple of step_ms. Sleeps on other
// threads stay real. 0 turns it off.
void use_virtual_clock(uint32_t step_ms);
// Sleeps of the calling thread only yield from now on; the clock stays real.
// For replays whose steps all come from a recording.
void skip_own_sleeps();
} // namespace testing

} // namespace platform
