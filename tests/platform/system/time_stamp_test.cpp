// The time-stamp counter, and the calling thread kept to one processor for
// the profiling clock's calibration.
#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

#include "platform/system/clock.h"
#include "platform/system/system.h"

TEST(TimeStamp, CountsUpOnX86Only) {
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_TRUE(platform::time_stamp_usable());
    const uint64_t a = platform::time_stamp();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(platform::time_stamp(), a);
#else
    EXPECT_FALSE(platform::time_stamp_usable());
#endif
}

TEST(RunOnProcessor, RunsThereOrNotAtAll) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    const auto kept_to = [](cpu_set_t& set) {
        return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
    };
    if (first < 32) {
        // The index is taken modulo 32, as a one-bit mask names it.
        for (const int index : {first, first + 32}) {
            int ran_on = -1, processors = 0;
            cpu_set_t during;
            EXPECT_TRUE(platform::run_on_processor(index, [&] {
                ran_on = sched_getcpu();
                processors = kept_to(during);
            }));
            EXPECT_EQ(ran_on, first);
            EXPECT_EQ(processors, 1);
            cpu_set_t after;
            ASSERT_EQ(kept_to(after), CPU_COUNT(&allowed));
            EXPECT_TRUE(CPU_EQUAL(&after, &allowed));
        }
    }
    // A processor the machine lacks, and no processor: the work never runs.
    bool ran = false;
    if (!CPU_ISSET(31, &allowed) && std::thread::hardware_concurrency() < 32) {
        EXPECT_FALSE(platform::run_on_processor(31, [&] { ran = true; }));
    }
    EXPECT_FALSE(platform::run_on_processor(-1, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    cpu_set_t after;
    EXPECT_EQ(kept_to(after), CPU_COUNT(&allowed));
}
