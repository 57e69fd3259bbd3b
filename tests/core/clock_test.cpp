#include <gtest/gtest.h>

#include "clock_source.h"
#include "t/Clock.h"

using tavik::Stopwatch;

TEST(Stopwatch, TickCountWithoutCounter) {
    ScriptedClock clock;
    clock.available = false;
    clock.ticks = 5000;
    EXPECT_EQ(tavik::performance_frequency(), 1000);
    Stopwatch w;
    clock.ticks = 5437;
    EXPECT_EQ(w.elapsed_ms(), 437u);
    EXPECT_EQ(tavik::read_performance_counter(), 5437);
    // The profiling clock falls back the same way.
    EXPECT_EQ(tavik::profile_clock_now(), 5437u);
    EXPECT_EQ(tavik::profile_clock_frequency(), 1000u);
}

TEST(Stopwatch, StopResumeAndRestart) {
    ScriptedClock clock;
    clock.now = 1000000000;
    Stopwatch w;
    clock.now = 1250000000;
    EXPECT_EQ(w.elapsed_ms(), 250u);
    w.stop();
    clock.now = 3000000000;
    EXPECT_EQ(w.elapsed_ms(), 250u);
    w.stop(); // already stopped: keeps the stored value
    EXPECT_EQ(w.elapsed_ms(), 250u);
    w.resume();
    clock.now = 3100000000;
    EXPECT_EQ(w.elapsed_ms(), 350u);
    w.resume(); // already running: nothing
    EXPECT_EQ(w.elapsed_ms(), 350u);

    // A count larger than the counter sets the start to 0.
    clock.now = 50000000000;
    w.restart(200000000000);
    EXPECT_EQ(w.elapsed_ms(), 50000u);
    // An ordinary restart, and a stopped stopwatch reports the count it got.
    w.restart();
    clock.now += 20000000;
    EXPECT_EQ(w.elapsed_ms(), 20u);
    w.stop();
    w.restart(7000000);
    EXPECT_TRUE(w.stopped());
    clock.now += 900000000;
    EXPECT_EQ(w.elapsed_ms(), 7u);
}

TEST(ProfileClock, TicksToMsWithoutOverflow) {
    // 300 days of nanoseconds: ticks * 1000 would overflow 64 bits.
    const uint64_t ns = 300ull * 86400 * 1000000000;
    EXPECT_EQ(tavik::ticks_to_ms(ns, 1000000000), 300ull * 86400 * 1000);
    EXPECT_EQ(tavik::ticks_to_ms(1999999, 1000000000), 1u);
    EXPECT_EQ(tavik::ticks_to_ms(7, 3), 2333u);
    EXPECT_EQ(tavik::ticks_to_ms(5, 0), 0u);

    ScriptedClock clock;
    clock.freq = 48000000;
    EXPECT_EQ(tavik::profile_ticks_to_ms(96000000), 2000u);
    clock.now = 12345;
    EXPECT_EQ(tavik::global_profile_clock().reading(), 12345u);
}

TEST(ProfileClock, SystemCounterIsTheProfilingClock) {
    EXPECT_EQ(tavik::profile_clock_frequency(), 1000000000u);
    EXPECT_EQ(tavik::performance_frequency(), 1000000000);
    const uint64_t a = tavik::profile_clock_now();
    const uint64_t b = tavik::profile_clock_now();
    EXPECT_GE(b, a);
    EXPECT_GT(a, 0u);
}
