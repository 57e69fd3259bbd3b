/*
 * Pins down how chained geometry steps combine, from reducing a ratio to lowest terms up to
 * mapping points through a 3x3 matrix. A Transform holds scale, rotation and offset in separate
 * fields while the sequence of steps fits that simple form, and raises its general flag once it
 * doesn't. The tests therefore check both the flag and the mapped points.
 */
#include <gtest/gtest.h>

#include "velk/common/Fraction.h"
#include "velk/graphics/Transform.h"

using Velk::Fraction;
using Velk::Matrix3;
using Velk::Transform;

namespace {
void ExpectMaps(Transform& t, float x, float y, float ex, float ey) {
    float ox, oy;
    t.GetMatrix().TransformPoint(x, y, ox, oy);
    EXPECT_NEAR(ox, ex, 1e-5);
    EXPECT_NEAR(oy, ey, 1e-5);
}
} // namespace

TEST(Fraction, SetKeepsLowestTerms) {
    Fraction f;
    EXPECT_EQ(f.numerator, 1);
    EXPECT_EQ(f.denominator, 1);
    f.Set(6, 4);
    EXPECT_EQ(f.numerator, 3);
    EXPECT_EQ(f.denominator, 2);
    Fraction a, b;
    EXPECT_EQ(a.Set(800, 600), b.Set(4, 3));
    EXPECT_EQ(a.numerator, 4);
    EXPECT_EQ(a.denominator, 3);
    // Any nonzero value over zero reduces like other ratios: 5 and 0 share the divisor 5, giving
    // 1/0.
    f.Set(5, 0);
    EXPECT_EQ(f.numerator, 1);
    EXPECT_EQ(f.denominator, 0);
}

// Zero over zero has no lowest terms, so Set keeps the earlier value, whether that is the default
// 1/1 or 4/3.
TEST(Fraction, ZeroByZeroLeavesTheFraction) {
    Fraction f;
    f.Set(0, 0);
    EXPECT_EQ(f, Fraction());
    f.Set(800, 600).Set(0, 0);
    EXPECT_EQ(f.numerator, 4);
    EXPECT_EQ(f.denominator, 3);
}

TEST(Matrix3, StepsApplyAfterEarlierOnes) {
    Matrix3 m;
    // Order matters here: 1 * 2 + 1 = 3 and 1 * 3 + 1 = 4, while translating first would give 4
    // and 6.
    m.Scale(2, 3);
    m.Translate(1, 1);
    float x, y;
    m.TransformPoint(1, 1, x, y);
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_FLOAT_EQ(y, 4);
    float v[3] = {1, 1, 1};
    m.TransformVector(v);
    EXPECT_FLOAT_EQ(v[0], 3);
    EXPECT_FLOAT_EQ(v[1], 4);
    EXPECT_FLOAT_EQ(v[2], 1);
}

TEST(Transform, ResetGivesIdentity) {
    Transform t;
    t.Translate(3, 4);
    t.Reset();
    const Matrix3& m = t.GetMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
}

TEST(Transform, TranslateThenRotateStaysSimple) {
    Transform t;
    t.Translate(5, 0);
    t.Rotate(3.14159265f / 2);
    EXPECT_FALSE(t.general);
    EXPECT_TRUE(t.rotated);
    // A positive quarter turn carries +x onto -y, so the offset (5, 0) ends at (0, -5).
    ExpectMaps(t, 0, 0, 0, -5);
}

TEST(Transform, ScaleTranslateScaleStaysSimple) {
    Transform t;
    t.Scale(2, 2);
    t.Translate(5, 0);
    t.Scale(2, 2);
    EXPECT_FALSE(t.general);
    EXPECT_EQ(t.scaleX, 4);
    EXPECT_EQ(t.scaleY, 4);
    EXPECT_EQ(t.transX2, 5);
    EXPECT_EQ(t.transY2, 0);
    // The second scale multiplies scaleX but leaves transX2 at 5, so x becomes 4 * 1 + 5 = 9.
    ExpectMaps(t, 1, 0, 9, 0);
}

TEST(Transform, TranslateThenScaleGoesGeneral) {
    Transform t;
    t.Translate(1, 0);
    t.Scale(2, 2);
    EXPECT_TRUE(t.general);
    // The offset is scaled too in the general form: (0 + 1) * 2 = 2.
    ExpectMaps(t, 0, 0, 2, 0);
    // Further steps change the matrix directly.
    t.Translate(1, 1);
    ExpectMaps(t, 0, 0, 3, 1);
}

// A mirror stays simple as a first Scale(-1, 1), and a positive stretch may follow it; a second
// mirror, or another negative factor such as -2, goes general.
TEST(Transform, WhichStepsKeepTheSimpleForm) {
    struct Case {
        const char* name;
        void (*apply)(Transform&);
        bool general;
    } cases[] = {
        {"mirror", [](Transform& t) { t.Scale(-1, 1); }, false},
        {"mirror undone", [](Transform& t) { t.Scale(-1, 1), t.Scale(-1, 1); }, true},
        {"stretch a mirror", [](Transform& t) { t.Scale(-1, 1), t.Scale(2, 1); }, false},
        {"negative x", [](Transform& t) { t.Scale(-2, 1); }, true},
        {"negative y", [](Transform& t) { t.Scale(1, -1); }, true},
        {"rotate after scale", [](Transform& t) { t.Scale(2, 2), t.Rotate(1); }, true},
        {"scale after rotate", [](Transform& t) { t.Rotate(1), t.Scale(2, 2); }, true},
        {"rotate twice", [](Transform& t) { t.Rotate(1), t.Rotate(1); }, false},
    };
    for (const Case& c : cases) {
        Transform t;
        c.apply(t);
        EXPECT_EQ(t.general, c.general) << c.name;
    }
}

TEST(Transform, GeneralFormKeepsEarlierSteps) {
    Transform t;
    t.Scale(2, 2);
    t.Rotate(3.14159265f / 2); // general: scale, then rotate
    ExpectMaps(t, 1, 0, 0, -2);
}

TEST(Transform, RotateDegUsesSinglePrecisionPi) {
    Transform a, b;
    a.RotateDeg(180);
    b.Rotate(3.1415927f);
    // Exact comparison, so the degree conversion must land on the same float as 3.1415927f.
    EXPECT_EQ(a.angle, b.angle);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(a.GetMatrix().m[r][c], b.GetMatrix().m[r][c]);
}
