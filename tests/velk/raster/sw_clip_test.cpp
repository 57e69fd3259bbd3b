// Clipping of one triangle against the clip rectangle.
#include "velk/raster/SwTriClip.h"

#include <gtest/gtest.h>

using namespace Velk;

namespace {

// Entries of `out` point at the input vertices or at vertices created in the pool, so both must
// outlive the result.
struct Clipped {
    int n;
    SwTriInputVertex* out[kSwClipListSize];
};

Clipped Clip(SwTriInputVertex* a, SwTriInputVertex* b, SwTriInputVertex* c, SwClipPool& pool,
             float left = 0, float right = 99, float top = 0, float bottom = 49) {
    SwTriInputVertex* in[3] = {a, b, c};
    // Clearing the list first lets a test see that entries past `n` were not written.
    Clipped r{};
    r.n = ClipPolygonToRect(in, r.out, left, right, top, bottom, pool);
    return r;
}

} // namespace

TEST(SwTriClip, InsideComesBackAsTheInputPointers) {
    SwClipPool pool;
    // The bounds are inclusive: b lies on the right one and c on the bottom one, and neither edge
    // is cut.
    SwTriInputVertex a{10, 10, 0, 0, 0}, b{99, 10, 0, 0, 0}, c{10, 49, 0, 0, 0};
    const Clipped r = Clip(&a, &b, &c, pool);
    ASSERT_EQ(r.n, 3);
    EXPECT_EQ(r.out[0], &a);
    EXPECT_EQ(r.out[1], &b);
    EXPECT_EQ(r.out[2], &c);
    EXPECT_EQ(r.out[3], nullptr);
    EXPECT_EQ(pool.count, 0);
}

TEST(SwTriClip, OutsideAndOnTheBound) {
    SwClipPool pool;
    SwTriInputVertex a{-5, 10, 0, 0, 0}, b{-1, 10, 0, 0, 0}, c{-3, 40, 0, 0, 0};
    EXPECT_EQ(Clip(&a, &b, &c, pool).n, 0);
    // x = 99.5 lies outside the right bound 99, x = 99 inside.
    SwTriInputVertex d{99.5f, 10, 0, 0, 0}, e{99.5f, 20, 0, 0, 0}, f{99.5f, 30, 0, 0, 0};
    EXPECT_EQ(Clip(&d, &e, &f, pool).n, 0);
    // One vertex exactly on the left bound, two outside: three copies of that point.
    SwTriInputVertex g{0, 10, 0, 0, 0}, h{-4, 5, 0, 0, 0}, i{-4, 15, 0, 0, 0};
    const Clipped r = Clip(&g, &h, &i, pool);
    ASSERT_EQ(r.n, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(r.out[k]->x, 0);
        EXPECT_FLOAT_EQ(r.out[k]->y, 10);
    }
}

TEST(SwTriClip, CornerPastTheRightBoundMakesAQuad) {
    SwClipPool pool;
    SwTriInputVertex a{50, 10, 0, 0, 0}, b{120, 20, 1, 0, 0}, c{50, 30, 0, 1, 0};
    const Clipped r = Clip(&a, &b, &c, pool);
    // The corner at x = 120 is replaced by two created points: 49 / 70 = 0.7 along a-b gives (99,
    // 17), and the same share along c-b gives (99, 23).
    ASSERT_EQ(r.n, 4);
    EXPECT_EQ(r.out[0], &a);
    EXPECT_FLOAT_EQ(r.out[1]->x, 99);
    EXPECT_FLOAT_EQ(r.out[2]->x, 99);
    EXPECT_EQ(r.out[3], &c);
    EXPECT_EQ(pool.count, 2);
}

TEST(SwTriClip, CreatedVerticesInterpolateEveryField) {
    SwTriInputVertex a{-10, 0, 0.2f, 0.4f, 0x00000000u}, b{10, 20, 0.6f, 0.8f, 0xffff8040u};
    SwTriInputVertex r{};
    ClipLerpX(a, b, r, 0);
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.y, 10);
    EXPECT_FLOAT_EQ(r.u, 0.4f);
    EXPECT_FLOAT_EQ(r.v, 0.6f);
    // Halfway between the vertices, and fractions are dropped: alpha 127.5 becomes 0x7f, while
    // 0x80 and 0x40 halve to 0x40 and 0x20.
    EXPECT_EQ(r.colour, 0x7f7f4020u);
    ClipLerpY(a, b, r, 5);
    EXPECT_FLOAT_EQ(r.x, -5);
    // y = 5 lies a quarter of the way from a to b, and 255 / 4 = 63.75 is cut to 63.
    EXPECT_EQ(r.colour >> 24, 63u);
}
