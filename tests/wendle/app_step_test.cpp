// The frame step the application reads from "app/@dt" (seconds).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "wendle/App.h"

namespace {

TEST(AppStep, SecondsBecomeWholeMillisecondsWithinTheInt32Range) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float seconds;
        int64_t ms;
    } cases[] = {
        {0.032f, 32},
        {0.0166f, 17},
        {0.0004f, 0},
        {0.0f, 0},
        {-1.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-inf, 0},
        {inf, 0},
        {1e30f, std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tavik::wendle::rounded_step_ms(c.seconds), c.ms) << c.seconds;
}

} // namespace
