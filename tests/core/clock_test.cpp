#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <thread>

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

namespace {

// Calibrates the clock again, for the system, once a test's scripted source
// is gone: later tests find the clock as the program would.
struct CalibratedAgain {
    ~CalibratedAgain() { tavik::calibrate_clock(0, 3); }
};

} // namespace

TEST(ProfileClock, CalibratedOnAScriptedTimeStampCounter) {
    CalibratedAgain again;
    (void)tavik::profile_clock_now(); // the first use's calibration is done
    ScriptedClock clock;
    clock.step = 1000; // 1 microsecond a counter reading
    clock.has_time_stamp = true;
    clock.stamp = 77;
    clock.stamp_step = 3000000; // 3 ms of a 3 GHz counter a pass
    // On the calling thread as it is, and kept to a processor.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    for (const int processor : {-1, first}) {
        SCOPED_TRACE(processor);
        tavik::calibrate_clock(processor, 3);
        // 3000000 stamps over 1000 readings of 1 microsecond.
        EXPECT_EQ(tavik::profile_clock_frequency(), 3000000000u);
        const uint64_t stamp = clock.stamp;
        EXPECT_EQ(tavik::profile_clock_now(), stamp);
        EXPECT_EQ(tavik::global_profile_clock().reading(), stamp + clock.stamp_step);
        EXPECT_EQ(tavik::profile_ticks_to_ms(6000000000u), 2000u);
    }

    // Measured for one source, the counter serves no other.
    {
        ScriptedClock other;
        other.now = 4242;
        EXPECT_EQ(tavik::profile_clock_now(), 4242u);
        EXPECT_EQ(tavik::profile_clock_frequency(), 1000000000u);
    }
}

TEST(ProfileClock, CounterUsedWhereTheTimeStampCannotServe) {
    CalibratedAgain again;
    (void)tavik::profile_clock_now();
    ScriptedClock clock;
    clock.now = 5000;
    clock.freq = 48000000;
    struct Case {
        const char* what;
        bool has_time_stamp;
        int64_t step;
        uint64_t stamp_step;
        bool usable;
        uint64_t frequency; // of the profiling clock
    };
    const Case cases[] = {
        {"no time-stamp counter", false, 1, 100, false, 48000000},
        // A counter that does not move: the measurement's fault value.
        {"the counter stands still", true, 0, 100, true, 100000000},
        // A time-stamp counter that does not move times nothing.
        {"the time stamp stands still", true, 1, 0, false, 48000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.has_time_stamp = c.has_time_stamp;
        clock.step = c.step;
        clock.stamp_step = c.stamp_step;
        tavik::calibrate_clock(-1, 3);
        EXPECT_EQ(tavik::profile_clock_frequency(), c.frequency);
        clock.stamp = 999;
        clock.now = 5000;
        EXPECT_EQ(tavik::profile_clock_now(), c.usable ? 999u : 5000u);
    }
}

TEST(ProfileClock, SystemClockKeepsTime) {
    tavik::calibrate_clock(0, 3);
    // Whichever counter it reads, its ticks at its frequency are the time
    // that passed.
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t a = tavik::profile_clock_now();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const uint64_t b = tavik::profile_clock_now();
    const auto t1 = std::chrono::steady_clock::now();
    ASSERT_GT(b, a);
    const double clock_ms = double(b - a) * 1000.0 / double(tavik::profile_clock_frequency());
    const double steady_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    EXPECT_NEAR(clock_ms, steady_ms, steady_ms * 0.05);
    EXPECT_EQ(tavik::performance_frequency(), 1000000000);
}
