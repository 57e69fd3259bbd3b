/*
 * Checks that each of two threads gets an alternate signal stack that is enabled, large enough,
 * kept by a second call and not shared with the other.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <latch>
#include <thread>

#include "platform/crash/signal_stack.h"

namespace {

struct Seen {
    bool ok = false, again = false;
    stack_t first{}, second{};
};

Seen prepare_twice() {
    Seen s;
    s.ok = platform::use_signal_stack();
    // With a null first argument sigaltstack changes nothing and reports the calling thread's
    // stack.
    sigaltstack(nullptr, &s.first);
    s.again = platform::use_signal_stack();
    sigaltstack(nullptr, &s.second);
    return s;
}

TEST(SignalStack, EachThreadGetsOneOfTheAskedSizeOnce) {
    Seen a, b;
    // Both threads live until both have their stacks.
    std::latch both(2);
    std::thread ta([&] {
        a = prepare_twice();
        both.arrive_and_wait();
    });
    std::thread tb([&] {
        b = prepare_twice();
        both.arrive_and_wait();
    });
    // Had one thread ended early, its memory could be given to the other and the addresses be
    // equal.
    ta.join();
    tb.join();
    for (const Seen* s : {&a, &b}) {
        EXPECT_TRUE(s->ok && s->again);
        EXPECT_FALSE(s->first.ss_flags & SS_DISABLE);
        EXPECT_GE(s->first.ss_size, platform::kCrashSignalStackSize);
        EXPECT_EQ(s->second.ss_sp, s->first.ss_sp) << "a second call keeps the stack";
    }
    EXPECT_NE(a.first.ss_sp, b.first.ss_sp) << "one stack per thread";
}

} // namespace
