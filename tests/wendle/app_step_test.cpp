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

// The step the application updates by: as a replayed recording's step, 1 to
// 1000 ms; a configured "99999999999" no longer makes a step of 24 days.
TEST(AppStep, TheUpdateStepIsBoundedAsARecordedStepIs) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float seconds;
        int64_t ms;
    } cases[] = {
        {0.032f, 32},
        {0.001f, 1},
        {0.0004f, 1},
        {0.0f, 1},
        {-5.0f, 1},
        {std::numeric_limits<float>::quiet_NaN(), 1},
        {inf, 1},
        {1.0f, 1000},
        {1.0006f, 1000},
        {99999999999.0f, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tavik::wendle::update_step_ms(c.seconds), c.ms) << c.seconds;
}

} // namespace
