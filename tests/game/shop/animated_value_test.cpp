#include <gtest/gtest.h>

#include "game/shop/AnimatedValue.h"

using tavik::quorvanel::AnimatedValue;

TEST(AnimatedValue, MovesLinearlyAndEndsOnTheTarget) {
    AnimatedValue v;
    v.reset(10.0f);
    EXPECT_FALSE(v.step(0.5f));
    v.start(20.0f, 2.0f);
    EXPECT_TRUE(v.step(0.5f));
    EXPECT_FLOAT_EQ(v.value(), 12.5f);
    // set during a move: the next step interpolates from the move's start.
    v.set(100.0f);
    EXPECT_FLOAT_EQ(v.value(), 100.0f);
    EXPECT_TRUE(v.step(0.5f));
    EXPECT_FLOAT_EQ(v.value(), 15.0f);
    // Reaching the duration exactly ends on the target.
    EXPECT_TRUE(v.step(1.0f));
    EXPECT_EQ(v.value(), 20.0f);
    EXPECT_FALSE(v.active());
    EXPECT_FALSE(v.step(1.0f));
}

TEST(AnimatedValue, ZeroDurationAndFinishWithoutMoveChangeNothing) {
    AnimatedValue v;
    v.reset(3.0f);
    v.start(9.0f, 0.0f);
    EXPECT_FALSE(v.active());
    v.finish();
    EXPECT_EQ(v.value(), 3.0f);

    v.start(7.0f, 4.0f);
    v.start(50.0f, -1.0f); // the running move goes on
    v.step(2.0f);
    EXPECT_FLOAT_EQ(v.value(), 5.0f);
    v.finish();
    EXPECT_EQ(v.value(), 7.0f);
    EXPECT_FALSE(v.active());
}
