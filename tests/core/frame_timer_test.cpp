#include <gtest/gtest.h>

#include "clock_source.h"
#include "t/FrameTimer.h"

using tavik::FrameTimer;

namespace {

// Moves the scripted clock on by `ms` milliseconds, on the counter or, without
// one, on the tick count.
void advance(ScriptedClock& clock, int64_t ms) {
    if (clock.available)
        clock.now += ms * clock.freq / 1000;
    else
        clock.ticks += static_cast<uint32_t>(ms);
}

// One application tick of `ms` milliseconds, as the loop drives the timer.
void tick(ScriptedClock& clock, FrameTimer& timer, int64_t ms) {
    advance(clock, ms);
    timer.update();
    timer.restart_frame();
}

} // namespace

TEST(FrameTimer, SteadyTicksGiveTheirRateAfterTheFirstHalfSecond) {
    struct Case {
        const char* name;
        bool counter;
    };
    for (const Case c : {Case{"performance counter", true}, Case{"tick count", false}}) {
        ScriptedClock clock;
        clock.available = c.counter;
        clock.ticks = 5000;
        FrameTimer timer;
        // 50 ticks of 10 ms fill the window without passing half a second.
        for (int i = 0; i < 50; ++i) {
            tick(clock, timer, 10);
            ASSERT_EQ(timer.fps(), 0.0f) << c.name << " tick " << i;
        }
        tick(clock, timer, 10); // 51 frames in 510 ms
        EXPECT_FLOAT_EQ(timer.fps(), 100.0f) << c.name;
        // The next window starts from nothing and ends with the same rate.
        for (int i = 0; i < 51; ++i)
            tick(clock, timer, 10);
        EXPECT_FLOAT_EQ(timer.fps(), 100.0f) << c.name;
        // A slower pace shows once its own window ends.
        for (int i = 0; i < 26; ++i)
            tick(clock, timer, 20);
        EXPECT_FLOAT_EQ(timer.fps(), 50.0f) << c.name;
    }
}

TEST(FrameTimer, ALongFrameIsTheLongestForAtMostTwoSeconds) {
    ScriptedClock clock;
    clock.freq = 1000000; // a microsecond counter
    FrameTimer timer;
    EXPECT_EQ(timer.longest_frame(), 0.0f);
    tick(clock, timer, 300);
    EXPECT_FLOAT_EQ(timer.longest_frame(), 0.3f);
    // 170 more ticks of 10 ms bring the extremes window to exactly two seconds.
    for (int i = 0; i < 170; ++i) {
        tick(clock, timer, 10);
        ASSERT_FLOAT_EQ(timer.longest_frame(), 0.3f) << "tick " << i;
    }
    // Past two seconds the window starts again from the frame just measured.
    tick(clock, timer, 10);
    EXPECT_FLOAT_EQ(timer.longest_frame(), 0.01f);
    tick(clock, timer, 40);
    EXPECT_FLOAT_EQ(timer.longest_frame(), 0.04f);
}
