/*
 * Checks the matrix and vector helpers against results small enough to work out by hand. The tests
 * of order push points through transform_point instead of reading elements, which fixes the
 * sequence of the steps as well as the numbers. The inverse test compares whole matrices through
 * expect_near.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "g/Matrix4x4.h"

using tavik::g::Matrix4x4;
using tavik::math::Vector3;

namespace {
void expect_near(const Matrix4x4& a, const Matrix4x4& b, float tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
}
} // namespace

TEST(Matrix4x4, BuildersWorkOnRowVectors) {
    Matrix4x4 m;
    EXPECT_TRUE(m.is_identity());
    // The later call applies later: x is 1 * 2 + 10 = 12, where translating first would give (1 +
    // 10) * 2 = 22.
    m.scale(2, 3, 4).translate(10, 20, 30);
    EXPECT_FALSE(m.is_identity());
    EXPECT_EQ(m.transform_point({1, 1, 1}), Vector3<float>(12, 23, 34));
    // A quarter turn about +Z in row-vector form takes +X to +Y.
    Matrix4x4 r;
    r.rotate(Matrix4x4::axis_angle({0, 0, 2}, 1.5707964f));
    const auto p = r.transform_point({1, 0, 0});
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    EXPECT_TRUE(Matrix4x4().rotate(Matrix4x4::axis_angle({0, 0, 0}, 1)).is_identity());
}

TEST(Matrix4x4, ProductAppliesTheLeftFirstEvenInPlace) {
    Matrix4x4 t;
    t.translate(5, 0, 0);
    Matrix4x4 s;
    s.scale(2, 2, 2);
    EXPECT_EQ((t * s).transform_point({1, 0, 0}).x, 12);
    EXPECT_EQ((s * t).transform_point({1, 0, 0}).x, 7);
    Matrix4x4 a = t;
    // Both operands are also the destination, so the product must not read elements it has already
    // overwritten; two shifts of 5 give 10.
    a *= a;
    EXPECT_EQ(a.transform_point({0, 0, 0}).x, 10);
}

TEST(Matrix4x4, InverseUndoesAndSingularGivesNoError) {
    Matrix4x4 m;
    m.scale(2, -3, 0.5f).rotate(Matrix4x4::axis_angle({1, 2, 3}, 0.7f)).translate(4, -5, 6);
    expect_near(m * tavik::g::inverse_matrix(m), Matrix4x4(), 1e-5f);
    // Rows out of pivot order.
    Matrix4x4 swap;
    // With 0 at m[0][0] the elimination needs a row exchange. A swap is its own inverse, so the
    // match can be exact.
    swap.m[0][0] = 0, swap.m[0][1] = 1, swap.m[1][0] = 1, swap.m[1][1] = 0;
    expect_near(swap.inverse(), swap, 0);
    Matrix4x4 zero;
    zero.scale(0, 1, 1);
    const Matrix4x4 huge = tavik::g::inverse_matrix(zero);
    // Infinity passes this test as well, but NaN fails it.
    EXPECT_GT(std::fabs(huge.m[0][0]), 1e10f);
}

TEST(Matrix4x4, FromTwoDimensionalTransform) {
    // Column-vector 2-D: x' = 2x + 7, y' = 3y - 1.
    const float t[3][3] = {{2, 0, 7}, {0, 3, -1}, {0, 0, 1}};
    const Matrix4x4 m = Matrix4x4::from_2d(t);
    EXPECT_EQ(m.transform_point({1, 1, 5}), Vector3<float>(9, 2, 5));
}

TEST(Vector3, NormaliseAndPerpendicular) {
    using tavik::math::perpendicular;
    EXPECT_EQ(Vector3<float>(3, 0, 4).normalise(), Vector3<float>(0.6f, 0, 0.8f));
    EXPECT_EQ(perpendicular(Vector3<float>(0, 2, 5)), Vector3<float>(1, 0, 0));
    EXPECT_EQ(perpendicular(Vector3<float>(0, 0, -3)), Vector3<float>(0, -1, 0));
    EXPECT_EQ(perpendicular(Vector3<float>()), Vector3<float>());
}
