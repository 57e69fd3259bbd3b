// Pixel checks of the drawing tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

namespace tavik::test {

// Within three steps per channel: pictures that pass through the skin's
// files and the blitters' colour modulation may lose a step or two.
inline ::testing::AssertionResult near_colour(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16, 24}) {
        const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (a - b > 3 || b - a > 3)
            return ::testing::AssertionFailure() << std::hex << got << " is not " << want;
    }
    return ::testing::AssertionSuccess();
}

} // namespace tavik::test
