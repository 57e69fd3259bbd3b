/*
 * Builds the triangle table, then expects a function for the argument 16.
 */
#include "velk/SwTriangle.h"
#include <gtest/gtest.h>
TEST(SwTriangle, Builds) { Velk::InitSwTriangleTable(); EXPECT_NE(Velk::GetSwTriangleFunc(16), nullptr); }
