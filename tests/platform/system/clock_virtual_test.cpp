// The virtual clock of recorded test runs: time moves only when the thread
// that turned it on sleeps, to the next multiple of the step.
#include <gtest/gtest.h>

#include <thread>

#include "platform/system/clock.h"

TEST(VirtualClock, MovesOnlyWhenItsThreadSleeps) {
    platform::testing::use_virtual_clock(32);
    EXPECT_EQ(platform::tick_count(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(platform::tick_count(), 0u);
    platform::sleep_ms(1);
    EXPECT_EQ(platform::tick_count(), 32u);
    platform::sleep_ms(50); // still one step: to the next multiple
    EXPECT_EQ(platform::tick_count(), 64u);
    EXPECT_EQ(platform::performance_counter(), 64 * 1000000);
    // Another thread's sleep is real and moves nothing.
    std::thread([] { platform::sleep_ms(2); }).join();
    EXPECT_EQ(platform::tick_count(), 64u);
    platform::testing::use_virtual_clock(0);
    EXPECT_GT(platform::performance_counter(), 64 * 1000000);
}
