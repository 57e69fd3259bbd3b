// The rasteriser's entry: table, strip walk, placement, fill rule and hostile input.
#include "simd_isa.h"
#include "sw_test_util.h"
#include "velk/raster/SwTriClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>

using namespace swtest;

namespace {

SwTriInputVertex V(float x, float y, float u = 0, float v = 0, uint32_t c = 0xffffffffu) {
    return {x, y, u, v, c};
}

// One-texel texture: a triangle drawn with it paints its covered pixels 0xFFxxxxxx.
const Texture& Paint() {
    static const Texture t(1, 1, 0xff102030u);
    return t;
}

int Covered(const std::vector<SwTriInputVertex>& tri, Pixels<uint32_t>* out = nullptr) {
    Pixels<uint32_t> img(16, 16, 0);
    Draw(img, tri, &Paint(), kWhite, {0, 0, 16, 16}, 0x8888);
    if (out) {
        *out = img;
    }
    return img.countNot(0);
}

} // namespace

// Runs first in its own process under CTest: nothing has filled the table.
TEST(SwTriangleEntry, DrawsNothingBeforeInit) {
    if (GetSwTriangleFunc(16)) {
        GTEST_SKIP() << "the table was filled by an earlier test of this process";
    }
    Pixels<uint32_t> img(8, 8, 0);
    Draw(img, {V(0, 0), V(8, 0), V(0, 8)}, &Paint(), kWhite, {0, 0, 8, 8}, 0x8888);
    EXPECT_EQ(img.countNot(0), 0);
}

class SwTriangle : public ::testing::Test {
protected:
    void SetUp() override { InitSwTriangleTable(); }
};

TEST_F(SwTriangle, TableContents) {
    InitSwTriangleTable();
    for (int i = 0; i < kSwTriTableSize; ++i) {
        EXPECT_NE(GetSwTriangleFunc(i), nullptr) << i;
    }
    EXPECT_EQ(GetSwTriangleFunc(16), &SwTriangle_Rgb888_T);
    EXPECT_EQ(GetSwTriangleFunc(48), &SwTriangle_Rgb888_T);
    EXPECT_EQ(GetSwTriangleFunc(17), GetSwTriangleFunc(49));
    EXPECT_EQ(GetSwTriangleFunc(0), &SwTriangle_None);
    EXPECT_EQ(GetSwTriangleFunc(11), &SwTriangle_None);
    EXPECT_EQ(GetSwTriangleFunc(13), &SwTriangle_Argb8888_G);
    EXPECT_EQ(GetSwTriangleFunc(0x40 + 15), &SwTriangle_Rgb565_GM);
    EXPECT_EQ(GetSwTriangleFunc(121), &SwTriangle_Rgb555_TAD);
    EXPECT_EQ(GetSwTriangleFunc(94), &SwTriangle_Rgb565_TAGM);
    EXPECT_EQ(GetSwTriangleFunc(56), &SwTriangle_Rgb888_TA);
    // The plain texel runs into 32-bit ARGB have a copy per instruction set.
    simdtest::ForEachIsa([](simdtest::Isa isa) {
        EXPECT_EQ(GetSwTriangleFunc(24), isa == simdtest::Isa::Avx2 ? &SwTriangle_Argb8888_TA_Avx2
                                                                    : &SwTriangle_Argb8888_TA);
        EXPECT_EQ(GetSwTriangleFunc(56), &SwTriangle_Rgb888_TA);
    });
}

TEST_F(SwTriangle, TableIndex) {
    EXPECT_EQ(SwTriTableIndex(true, false, false, false, kWhite, 0x8888), 16);
    EXPECT_EQ(SwTriTableIndex(true, false, true, false, kWhite, 0x555), 121);
    EXPECT_EQ(SwTriTableIndex(true, true, false, true, {4, 1, 2, 3}, 0x565), 94);
    EXPECT_EQ(SwTriTableIndex(false, false, true, false, kWhite, 0x8888), 1);
    EXPECT_EQ(SwTriTableIndex(false, false, false, false, {254, 255, 255, 255}, 0x1234), 2);
    EXPECT_EQ(SwTriTableIndex(true, false, false, false, kWhite, 0x888), 48);
}

TEST_F(SwTriangle, PlacementOfAMatrixBlit) {
    Texture tex(100, 50);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            tex.at(x, y) = 0xff000000u | uint32_t(y << 8 | x);
        }
    }
    const std::vector<SwTriInputVertex> strip = {V(-0.5f, -0.5f, 0, 0), V(99.5f, -0.5f, 1, 0),
                                                 V(-0.5f, 49.5f, 0, 1), V(99.5f, 49.5f, 1, 1)};
    Pixels<uint32_t> img(100, 50, 0x11111111u);
    Draw(img, strip, &tex, kWhite, {0, 0, 100, 50}, 0x8888);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            const uint32_t want = (x < 99 && y < 49) ? tex.at(x, y) : 0x11111111u;
            ASSERT_EQ(img.at(x, y), want) << x << "," << y;
        }
    }
    // Every covered pixel is blended exactly once.
    std::fill(tex.px.begin(), tex.px.end(), 0x80ffffffu);
    Pixels<uint32_t> blended(100, 50, 0xff000000u);
    Draw(blended, strip, &tex, kWhite, {0, 0, 100, 50}, 0x8888);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(blended.at(x, y), (x < 99 && y < 49) ? 0xff808080u : 0xff000000u);
        }
    }
}

TEST_F(SwTriangle, FillRule) {
    Pixels<uint32_t> a(16, 16, 0), b(16, 16, 0);
    EXPECT_EQ(Covered({V(2, 2), V(6, 2), V(2, 6)}, &a), 10);
    EXPECT_EQ(Covered({V(6, 2), V(6, 6), V(2, 6)}, &b), 6);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inSquare = x >= 2 && x <= 5 && y >= 2 && y <= 5;
            EXPECT_EQ((a.at(x, y) != 0) + (b.at(x, y) != 0), inSquare ? 1 : 0) << x << "," << y;
        }
    }
    Pixels<uint32_t> unit(16, 16, 0);
    EXPECT_EQ(Covered({V(2, 2), V(3, 2), V(2, 3)}, &unit), 1);
    EXPECT_NE(unit.at(2, 2), 0u);
    EXPECT_EQ(Covered({V(2, 2), V(4, 4), V(8, 8)}), 0);
    EXPECT_EQ(Covered({V(2, 2.25f), V(9, 2.5f), V(4, 2.75f)}), 0);

    // Rows: a vertex on a row starts it, just below starts the next.
    Pixels<uint32_t> img(16, 16, 0);
    Covered({V(1, 5.0f), V(12, 5.0f), V(1, 9)}, &img);
    EXPECT_NE(img.at(1, 5), 0u);
    Covered({V(1, 5.0001f), V(12, 5.0001f), V(1, 9)}, &img);
    EXPECT_EQ(img.at(1, 5), 0u);
    EXPECT_NE(img.at(1, 6), 0u);
    EXPECT_EQ(img.at(1, 9), 0u); // the bottom vertex's own row

    // Columns: left edge at 3.0 starts column 3, at 3.0001 column 4; right edge 7.0 ends at 6.
    Covered({V(3.0f, 2), V(7.0f, 2), V(7.0f, 12), V(3.0f, 12)}, &img);
    Covered({V(3.0f, 2), V(7.0f, 2), V(3.0f, 12)}, &img);
    EXPECT_NE(img.at(3, 4), 0u);
    EXPECT_EQ(img.at(2, 4), 0u);
    Covered({V(3.0001f, 2), V(7.0f, 2), V(3.0001f, 12)}, &img);
    EXPECT_EQ(img.at(3, 4), 0u);
    EXPECT_NE(img.at(4, 4), 0u);
    EXPECT_NE(img.at(6, 2), 0u);
    EXPECT_EQ(img.at(7, 2), 0u);
}

TEST_F(SwTriangle, VertexOrderDoesNotMatter) {
    // Gouraud shading and a texture, so that every interpolant is compared.
    Texture tex(8, 8);
    for (size_t i = 0; i < tex.px.size(); ++i) {
        tex.px[i] = 0xff000000u | uint32_t(i * 0x030507u);
    }
    const SwTriInputVertex p[3] = {V(1.3f, 0.7f, 0.1f, 0.2f, 0xff2040c0u),
                                   V(13.6f, 4.2f, 0.9f, 0.3f, 0x80ff8000u),
                                   V(4.1f, 14.9f, 0.4f, 0.95f, 0xc0103070u)};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (bool textured : {false, true}) {
        Pixels<uint32_t> first(16, 16, 0x40404040u);
        for (int o = 0; o < 6; ++o) {
            Pixels<uint32_t> img(16, 16, 0x40404040u);
            Draw(img, {p[orders[o][0]], p[orders[o][1]], p[orders[o][2]]},
                 textured ? &tex : nullptr, kWhite, {0, 0, 16, 16}, 0x8888, false, true);
            if (o == 0) {
                first = img;
                EXPECT_GT(img.countNot(0x40404040u), 50);
            } else {
                EXPECT_EQ(img.px, first.px) << "order " << o;
            }
        }
    }
}

TEST_F(SwTriangle, EntryDrawsNothing) {
    const std::vector<SwTriInputVertex> tri = {V(0, 0), V(8, 0), V(0, 8)};
    Pixels<uint32_t> img(8, 8, 0);
    Draw(img, tri, &Paint(), kWhite, {0, 0, 8, 8}, 0x8888, false, false, 1);
    Draw(img, {V(0, 0), V(8, 0)}, &Paint(), kWhite, {0, 0, 8, 8}, 0x8888);
    Draw(img, tri, &Paint(), kWhite, {3, 0, 1, 8}, 0x8888);
    Draw(img, tri, &Paint(), kWhite, {0, 3, 8, 1}, 0x8888);
    Draw(img, tri, nullptr, kWhite, {0, 0, 8, 8}, 0x8888, true, false);
    EXPECT_EQ(img.countNot(0), 0);
    Draw(img, tri, nullptr, kWhite, {0, 0, 8, 8}, 0x8888, false, true);
    EXPECT_GT(img.countNot(0), 0);
}

TEST_F(SwTriangle, StripWindingAndLaterTriangles) {
    // The first triangle lies left of the clip rectangle; the second, taken as
    // vertices 1, 3, 2, is still drawn.
    Pixels<uint32_t> strip(16, 16, 0), alone(16, 16, 0);
    Draw(strip, {V(-9, 0), V(-8, 0), V(-9, 8), V(8, 8)}, &Paint(), kWhite, {0, 0, 16, 16}, 0x8888);
    Draw(alone, {V(-8, 0), V(8, 8), V(-9, 8)}, &Paint(), kWhite, {0, 0, 16, 16}, 0x8888);
    EXPECT_GT(strip.countNot(0), 5);
    EXPECT_EQ(strip.px, alone.px);
}

TEST_F(SwTriangle, TextureCoordinatesInTexels) {
    Texture tex(100, 50, 0xff000000u);
    tex.at(50, 25) = 0xffabcdefu;
    Pixels<uint32_t> img(4, 4, 0);
    Draw(img, {V(0, 0, 0.5f, 0.5f), V(4, 0, 0.5f, 0.5f), V(0, 4, 0.5f, 0.5f)}, &tex, kWhite,
         {0, 0, 4, 4}, 0x8888);
    EXPECT_EQ(img.at(0, 0), 0xffabcdefu);
    // v = 1.0 is row 50, past the texture: the copy writes opaque black.
    img.at(0, 0) = 0x12345678u;
    Draw(img, {V(0, 0, 0.5f, 1.0f), V(4, 0, 0.5f, 1.0f), V(0, 4, 0.5f, 1.0f)}, &tex, kWhite,
         {0, 0, 4, 4}, 0x8888);
    EXPECT_EQ(img.at(0, 0), 0xff000000u);
}

TEST_F(SwTriangle, FanSharesTheUnscaledFirstVertex) {
    // A clipped quad is drawn as a fan by a GM member; its scaling must not
    // accumulate on the shared first vertex.
    const SwTriColor half{128, 255, 255, 255};
    Pixels<uint32_t> fan(16, 16, 0xff000000u);
    Draw(fan,
         {V(-8, 2, 0, 0, 0xffffffffu), V(12, 2, 0, 0, 0xffffffffu), V(-8, 12, 0, 0, 0xffffffffu)},
         nullptr, half, {0, 0, 16, 16}, 0x8888, false, true);
    EXPECT_EQ(fan.at(0, 2), fan.at(3, 5));
    EXPECT_EQ(fan.at(0, 2), 0xff808080u);
}

// Bytes outside the clip rectangle never change, whatever the numbers.
TEST_F(SwTriangle, HostileInputStaysInsideTheClip) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Texture tex(4, 4, 0x80ffffffu);
    const Rect clip{8, 8, 48, 40};
    const std::vector<std::vector<SwTriInputVertex>> strips = {
        {V(nan, 10), V(40, 10), V(10, 40)},
        {V(10, 10, nan, 0), V(40, 10), V(10, 40)},
        {V(inf, 10), V(40, -inf), V(10, 40)},
        {V(-1e9f, -1e9f), V(1e9f, 20), V(30, 1e9f)},
        {V(-1e9f, 30), V(1e9f, 31), V(-1e9f, 31.5f)},
        {V(10, 10, -1e6f, 1e6f), V(40, 10, 1e6f, -1e6f), V(10, 40, 1e6f, 1e6f)},
        {V(3e38f, 10), V(-3e38f, 40), V(20, -3e38f)},
        {V(-30000, 20), V(30000, 20 + 1.0f / 65536), V(-30000, 20 + 2.0f / 65536)},
        {V(0, 0), V(64, 64.001f), V(32, 32)},
    };
    for (int format : {0x8888, 0x888}) {
        for (bool filter : {false, true}) {
            for (bool vc : {false, true}) {
                for (size_t i = 0; i < strips.size(); ++i) {
                    Pixels<uint32_t> img(64, 56, 0x5a5a5a5au);
                    Draw(img, strips[i], &tex, {200, 255, 128, 255}, clip, format, filter, vc);
                    for (int y = 0; y < img.height; ++y) {
                        for (int x = 0; x < img.width; ++x) {
                            const bool inside = x >= clip.x && x < clip.x + clip.width &&
                                                y >= clip.y && y < clip.y + clip.height;
                            if (!inside) {
                                ASSERT_EQ(img.at(x, y), 0x5a5a5a5au)
                                    << "strip " << i << " at " << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
    Pixels<uint16_t> img16(64, 56, 0x5a5a);
    for (const auto& s : strips) {
        SwTriSource src = tex.source();
        DrawTriangleStripSW(s.data(), int(s.size()), &src, kWhite, 0, clip, img16.px.data(),
                            img16.pitch(), 0x565, true, true);
    }
    for (int y = 0; y < img16.height; ++y) {
        for (int x = 0; x < img16.width; ++x) {
            if (x < 8 || x >= 56 || y < 8 || y >= 48) {
                ASSERT_EQ(img16.at(x, y), 0x5a5a);
            }
        }
    }
}

TEST_F(SwTriangle, WideSliverStaysInsideTheClip) {
    // 30,000 pixels wide and 1/65536 pixel tall: the slope products wrap.
    Pixels<uint32_t> img(30064, 12, 0x5a5a5a5au);
    const Rect clip{16, 2, 30032, 8};
    Texture tex(2, 2, 0xffffffffu);
    for (bool vc : {false, true}) {
        Draw(img, {V(20, 5), V(30020, 5 + 1.0f / 65536), V(20, 5 + 2.0f / 65536)}, &tex, kWhite,
             clip, 0x8888, false, vc);
        Draw(img, {V(30020, 5), V(20, 5.5f), V(30020, 5 + 1.0f / 65536)}, &tex, kWhite, clip,
             0x8888, true, vc);
    }
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const bool inside = x >= 20 && x <= 30020 && y >= 2 && y < 10;
            if (!inside) {
                ASSERT_EQ(img.at(x, y), 0x5a5a5a5au) << x << "," << y;
            }
        }
    }
}

TEST_F(SwTriangle, ThreadsDrawIndependently) {
    Texture tex(16, 16);
    for (size_t i = 0; i < tex.px.size(); ++i) {
        tex.px[i] = uint32_t(i * 0x01020304u) | 0x20000000u;
    }
    auto work = [&](Pixels<uint32_t>& img, float shift) {
        for (int i = 0; i < 200; ++i) {
            const float o = float(i % 20) * 0.37f + shift;
            Draw(img,
                 {V(-5 + o, -3, 0, 0, 0xff80ff40u), V(70 - o, 4, 1, 0, 0x80ffffffu),
                  V(3, 70 - o, 0, 1, 0xc0204080u), V(66, 66, 1, 1, 0xffffffffu)},
                 &tex, {200, 255, 200, 255}, {0, 0, 64, 64}, 0x8888, i & 1, true);
        }
    };
    Pixels<uint32_t> a(64, 64, 0), b(64, 64, 0), seqA(64, 64, 0), seqB(64, 64, 0);
    work(seqA, 0.1f);
    work(seqB, 0.6f);
    std::thread ta([&] { work(a, 0.1f); });
    std::thread tb([&] { work(b, 0.6f); });
    ta.join();
    tb.join();
    EXPECT_EQ(a.px, seqA.px);
    EXPECT_EQ(b.px, seqB.px);
}

// An unscaled blit reads whole texel runs (in SIMD groups where it can); each
// pixel still comes out as the pixel-by-pixel member makes it, in every format,
// over plain destinations and over random ones with edge alphas.
TEST_F(SwTriangle, UnscaledBlitMatchesThePixelWalk) {
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        SCOPED_TRACE(simdtest::IsaName(isa));
        // A texture width of a power of two keeps the u step exactly one texel.
        Texture tex(32, 7);
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 214013u + 2531011u;
            return seed;
        };
        const uint32_t alphas[] = {0, 1, 5, 8, 9, 100, 239, 240, 254, 255};
        for (uint32_t& t : tex.px) {
            t = alphas[(next() >> 16) % 10] << 24 | (next() & 0xffffffu);
        }
        // Rows 5 and 6 of the destination read past the texture's last row.
        const std::vector<SwTriInputVertex> strip = {V(0.5f, 0.5f, 0, 0), V(32.5f, 0.5f, 1, 0),
                                                     V(0.5f, 9.5f, 0, 9.0f / 7),
                                                     V(32.5f, 9.5f, 1, 9.0f / 7)};
        // Plain opaque and translucent destinations, then random words (0 for those).
        const uint32_t dests32[] = {0xff336699u, 0x80a0b0c0u, 0};
        for (uint32_t fill : dests32) {
            for (int format : {0x8888, 0x888}) {
                Pixels<uint32_t> img(35, 12, fill);
                for (int round = 0; round < (fill ? 1 : 20); ++round) {
                    if (!fill) {
                        for (uint32_t& p : img.px) {
                            // Mostly opaque, so that whole groups take the SIMD blend.
                            const uint32_t r = next() >> 8;
                            p = (r % 4 ? 255u : alphas[r / 4 % 10]) << 24 | (next() & 0xffffffu);
                        }
                    }
                    const Pixels<uint32_t> before = img;
                    Draw(img, strip, &tex, kWhite, {0, 0, 35, 12}, format);
                    const SwTriangleFunc f =
                        format == 0x888 ? &SwTriangle_Rgb888_TA : &SwTriangle_Argb8888_TA;
                    for (int y = 0; y < 12; ++y) {
                        for (int x = 0; x < 35; ++x) {
                            const bool covered = x >= 1 && x < 33 && y >= 1 && y < 8;
                            const int tx = x - 1, ty = y - 1;
                            const uint32_t dest = before.px[std::size_t(y * 35 + x)];
                            uint32_t want = dest;
                            if (covered && ty < 7) {
                                Texture one(1, 1, tex.at(tx, ty));
                                want = OnePixel<uint32_t>(f, dest, &one, kWhite, 0.5f, 0.5f);
                            }
                            ASSERT_EQ(img.at(x, y), want) << x << "," << y << " format " << format;
                        }
                    }
                }
            }
        }
        Pixels<uint16_t> img(35, 12, 0xabcd);
        SwTriSource src = tex.source();
        DrawTriangleStripSW(strip.data(), 4, &src, kWhite, 0, {0, 0, 35, 12}, img.px.data(),
                            img.pitch(), 0x565, false, false);
        for (int y = 1; y < 8; ++y) {
            for (int x = 1; x < 33; ++x) {
                Texture one(1, 1, tex.at(x - 1, y - 1));
                ASSERT_EQ(img.at(x, y), OnePixel<uint16_t>(&SwTriangle_Rgb565_TA, 0xabcd, &one,
                                                           kWhite, 0.5f, 0.5f));
            }
        }
    });
}

// The entry as memory images call it: the texture's alpha flags pick the
// member, the colour arrives as red, green, blue, alpha.
TEST_F(SwTriangle, MemoryImageTexture) {
    MemoryImage texture;
    const uint32_t opaque[4] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
    texture.SetBits(opaque, 2, 2, true);
    const std::vector<SwTriInputVertex> tri = {V(0, 0, 0, 0), V(4, 0, 1, 0), V(0, 4, 0, 1)};
    Pixels<uint32_t> img(4, 4, 0x12345678u);
    const Color tint(128, 64, 255, 255);
    const Rect clip(0, 0, 4, 4);
    DrawTriangleStripSW(tri.data(), 3, &texture, &tint, 0, &clip, img.px.data(), img.pitch(),
                        0x8888, false, false);
    EXPECT_EQ(img.at(0, 0), 0xff8040ffu); // the TM member: stored opaque
    EXPECT_EQ(img.at(3, 3), 0x12345678u);

    const uint32_t half[4] = {0x80ffffffu, 0x80ffffffu, 0x80ffffffu, 0x80ffffffu};
    texture.SetBits(half, 2, 2, true);
    const Color white(255, 255, 255, 255);
    img.at(0, 0) = 0xff000000u;
    DrawTriangleStripSW(tri.data(), 3, &texture, &white, 0, &clip, img.px.data(), img.pitch(),
                        0x8888, false, false);
    EXPECT_EQ(img.at(0, 0), 0xff808080u); // the TA member: blended
    DrawTriangleStripSW(tri.data(), 3, &texture, &white, 1, &clip, img.px.data(), img.pitch(),
                        0x8888, false, false);
    EXPECT_EQ(img.at(0, 0), 0xff808080u);
}

// A strip's triangles are drawn row by row together; every pixel must come out
// as when the triangles are drawn one after the other.
TEST_F(SwTriangle, StripDrawsAsItsTrianglesOneByOne) {
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        SCOPED_TRACE(simdtest::IsaName(isa));
        Texture tex(37, 9);
        uint32_t seed = 777;
        auto next = [&] {
            seed = seed * 214013u + 2531011u;
            return seed >> 8;
        };
        const uint32_t alphas[] = {0, 8, 9, 128, 239, 240, 255, 255};
        for (uint32_t& t : tex.px) {
            t = alphas[next() % 8] << 24 | (next() & 0xffffffu);
        }
        const float w = 37.0f / 37, h = 9.0f / 9;
        struct Case {
            const char* what;
            std::vector<SwTriInputVertex> strip;
        };
        const Case cases[] = {
            {"unscaled quad, rows of 37",
             {V(2.5f, 1.5f, 0, 0), V(39.5f, 1.5f, w, 0), V(2.5f, 10.5f, 0, h),
              V(39.5f, 10.5f, w, h)}},
            {"clipped on the right",
             {V(20.5f, 3.5f, 0, 0), V(57.5f, 3.5f, w, 0), V(20.5f, 12.5f, 0, h),
              V(57.5f, 12.5f, w, h)}},
            {"folded back over itself",
             {V(0.5f, 0.5f, 0, 0), V(37.5f, 0.5f, w, 0), V(0.5f, 9.5f, 0, h), V(37.5f, 9.5f, w, h),
              V(5.5f, 2.5f, 0, 0), V(30.5f, 4.5f, w, 0.5f)}},
        };
        for (const Case& c : cases) {
            Pixels<uint32_t> whole(48, 14, 0), single(48, 14, 0);
            for (std::size_t i = 0; i < whole.px.size(); ++i) {
                whole.px[i] = single.px[i] =
                    (i % 3 ? 0xff000000u : 0x40000000u) | (next() & 0xffffffu);
            }
            const Rect clip{0, 0, 48, 14};
            Draw(whole, c.strip, &tex, kWhite, clip, 0x8888);
            for (std::size_t k = 0; k + 2 < c.strip.size(); ++k) {
                std::vector<SwTriInputVertex> one = {c.strip[k], c.strip[k + 1], c.strip[k + 2]};
                if (k & 1) {
                    std::swap(one[1], one[2]);
                }
                Draw(single, one, &tex, kWhite, clip, 0x8888);
            }
            EXPECT_EQ(whole.px, single.px) << c.what;
        }

        // A picture drawn into itself: each triangle reads what the ones before it wrote.
        Pixels<uint32_t> self(37, 9, 0), ref(37, 9, 0);
        for (std::size_t i = 0; i < self.px.size(); ++i) {
            self.px[i] = ref.px[i] = tex.px[i];
        }
        // Moved right and up, so that the second triangle's rows read rows the
        // first one writes further down.
        const std::vector<SwTriInputVertex> shifted = {V(16.5f, -3.5f, 0, 0), V(53.5f, -3.5f, 1, 0),
                                                       V(16.5f, 5.5f, 0, 1), V(53.5f, 5.5f, 1, 1)};
        SwTriSource src{self.px.data(), 37, 9, true, true};
        DrawTriangleStripSW(shifted.data(), 4, &src, kWhite, 0, {0, 0, 37, 9}, self.px.data(),
                            self.pitch(), 0x8888, false, false);
        SwTriSource refSrc{ref.px.data(), 37, 9, true, true};
        for (std::size_t k = 0; k < 2; ++k) {
            std::vector<SwTriInputVertex> one = {shifted[k], shifted[k + 1], shifted[k + 2]};
            if (k & 1) {
                std::swap(one[1], one[2]);
            }
            DrawTriangleStripSW(one.data(), 3, &refSrc, kWhite, 0, {0, 0, 37, 9}, ref.px.data(),
                                ref.pitch(), 0x8888, false, false);
        }
        EXPECT_EQ(self.px, ref.px);
    });
}

// Unscaled sprite quads at whole, half and odd fractions of a pixel, clipped
// anywhere, some with a texel offset or more rows than the texture has: the
// strip gives the bytes of its two triangles drawn one after the other, where
// the rows of a quad are drawn as one run and where they are not.
TEST_F(SwTriangle, SpriteQuadsDrawAsTheirTrianglesOneByOne) {
    Texture tex(16, 8);
    std::mt19937 rng(2024);
    const uint32_t alphas[] = {0, 8, 9, 128, 239, 240, 255, 255};
    for (uint32_t& t : tex.px) {
        t = alphas[rng() % 8] << 24 | (rng() & 0xffffffu);
    }
    const float fractions[] = {0.0f, 0.5f, 0.25f, 0.75f, 0.3f, 0.999f};
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        SCOPED_TRACE(simdtest::IsaName(isa));
        std::mt19937 pick(7);
        for (int round = 0; round < 600; ++round) {
            // Half of the quads wholly inside the picture and its clip.
            const bool inside = round % 2 == 0;
            const float x = (inside ? float(pick() % 20) : float(int(pick() % 40) - 12)) +
                            fractions[pick() % 6];
            const float y =
                (inside ? float(pick() % 12) : float(int(pick() % 24) - 8)) + fractions[pick() % 6];
            const float u0 = pick() % 3 == 0 ? 0.5f / 16 : 0.0f;
            const float rows = pick() % 4 == 0 ? 10.0f : 8.0f; // past the last texel row
            // Mostly upright and one texel row a row; also texel rows
            // stretched or squeezed, the texture sheared along the rows, and
            // the quad leaning on the screen.
            const float vScales[] = {1, 1, 1, 0.5f, 2, 0.3f};
            const float v1 = rows / 8 * vScales[pick() % 6];
            const float uShear = pick() % 5 == 0 ? 1.0f / 16 : 0.0f;
            const float xLean = pick() % 5 == 0 ? 3.0f : 0.0f;
            // Also widths that are not whole groups of pixels (one texel a
            // pixel along the rows needs a width that divides exactly).
            const float widths[] = {16, 16, 4, 2};
            const float w = widths[pick() % 4], u1 = u0 + w / 16;
            const std::vector<SwTriInputVertex> quad = {
                V(x, y, u0, 0), V(x + w, y, u1, 0), V(x + xLean, y + rows, u0 + uShear, v1),
                V(x + w + xLean, y + rows, u1 + uShear, v1)};
            const int cx = int(pick() % 12), cy = int(pick() % 8);
            const Rect clip =
                inside ? Rect{0, 0, 40, 24}
                       : Rect{cx, cy, 1 + int(pick() % (40 - cx)), 1 + int(pick() % (24 - cy))};
            Pixels<uint32_t> whole(40, 24, 0), single(40, 24, 0);
            for (std::size_t i = 0; i < whole.px.size(); ++i) {
                whole.px[i] = single.px[i] = (i % 5 ? 0xff000000u : 0x40000000u) | (pick() >> 8);
            }
            Draw(whole, quad, &tex, kWhite, clip, 0x8888);
            Draw(single, {quad[0], quad[1], quad[2]}, &tex, kWhite, clip, 0x8888);
            Draw(single, {quad[1], quad[3], quad[2]}, &tex, kWhite, clip, 0x8888);
            ASSERT_EQ(whole.px, single.px)
                << "quad at " << x << "," << y << " width " << w << " u " << u0 << " rows " << rows
                << " v " << v1 << " shear " << uShear << " lean " << xLean << " round " << round;
        }
    });
}

namespace {

// The entry's steps done plainly, one triangle at a time through the baseline
// span members: clip, convert every vertex truncated toward zero, fan.
template <class P>
void ReferenceStrip(Pixels<P>& img, const std::vector<SwTriInputVertex>& vs, const Texture* tex,
                    SwTriColor colour, Rect clip, int format, bool filter, bool vertexColours) {
    simdtest::ScopedIsa baseline(simdtest::Isa::Baseline);
    const SwTriSource src = tex ? tex->source() : SwTriSource{};
    const SwTriangleFunc f =
        GetSwTriangleFunc(SwTriTableIndex(tex != nullptr, src.hasTransparent || src.hasTranslucent,
                                          filter, vertexColours, colour, format));
    const SwTriTexture record = tex ? tex->record() : SwTriTexture{nullptr, 0, 0};
    const float left = float(clip.x), right = float(clip.x + clip.width - 1);
    const float top = float(clip.y), bottom = float(clip.y + clip.height - 1);
    for (std::size_t k = 0; k + 2 < vs.size(); ++k) {
        SwTriInputVertex tri[3] = {vs[k], vs[k + 1], vs[k + 2]};
        if (k & 1) {
            std::swap(tri[1], tri[2]);
        }
        SwTriInputVertex* in[3] = {&tri[0], &tri[1], &tri[2]};
        SwTriInputVertex* out[kSwClipListSize];
        SwClipPool pool;
        const int n = ClipPolygonToRect(in, out, left, right, top, bottom, pool);
        SwTriVertex fixed[kSwClipListSize];
        for (int i = 0; i < n; ++i) {
            const SwTriInputVertex& p = *out[i];
            const uint32_t c = p.colour;
            fixed[i] = {int32_t(p.x * 65536.0f),
                        int32_t(p.y * 65536.0f),
                        int32_t((c >> 24) << 16),
                        int32_t(((c >> 16) & 0xff) << 16),
                        int32_t(((c >> 8) & 0xff) << 16),
                        int32_t((c & 0xff) << 16),
                        tex ? int32_t(p.u * float(tex->width) * 65536.0f) : 0,
                        tex ? int32_t(p.v * float(tex->height) * 65536.0f) : 0};
        }
        for (int j = 2; j < n; ++j) {
            const SwTriVertex one[3] = {fixed[0], fixed[j - 1], fixed[j]};
            f(one, img.px.data(), img.pitch(), &record, &colour);
        }
    }
}

} // namespace

// A vertex the clipper leaves within a pixel of the bounds keeps its value:
// it is not moved onto the bound.
TEST_F(SwTriangle, ClippedVerticesKeepTheirCoordinates) {
    Texture tex(16, 16);
    for (std::size_t i = 0; i < tex.px.size(); ++i) {
        tex.px[i] = 0xff000000u | uint32_t(i);
    }
    const std::vector<SwTriInputVertex> tri = {V(59.5f, -3.5f, .3125f, .875f),
                                               V(-1.5f, 4.5f, .3125f, .0625f),
                                               V(48.5f, 59.5f, .9375f, .5625f)};
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        Pixels<uint32_t> img(64, 64, 0);
        Draw(img, tri, &tex, kWhite, {4, 4, 40, 30}, 0x8888);
        EXPECT_EQ(img.at(34, 6), 0xff000086u) << simdtest::IsaName(isa);
    });
}

// Random strips in every format and flag set come out as the plain steps make
// them, with either instruction set.
TEST_F(SwTriangle, RandomStripsMatchThePlainSteps) {
    std::mt19937 rng(24);
    std::uniform_real_distribution<float> pos(-20.0f, 80.0f), uv(-0.25f, 1.25f);
    const uint32_t alphas[] = {0, 8, 9, 128, 239, 240, 255, 255};
    const Texture* none = nullptr;
    for (int trial = 0; trial < 1500; ++trial) {
        const int tw = 1 << (rng() % 5), th = 1 + int(rng() % 16);
        Texture tex(tw, th);
        const bool alpha = rng() % 2;
        for (uint32_t& t : tex.px) {
            t = (alpha ? alphas[rng() % 8] : 255u) << 24 | (rng() & 0xffffffu);
        }
        std::vector<SwTriInputVertex> strip(3 + rng() % 4);
        const bool unscaled = rng() % 3 == 0;
        for (std::size_t i = 0; i < strip.size(); ++i) {
            const uint32_t c = rng() % 3 ? 0xffffffffu : uint32_t(rng());
            if (unscaled) {
                // Texel runs: one texel a pixel along rows.
                const float x = float(i % 2) * float(tw), y = float(i / 2) * float(th) / 2;
                strip[i] = {x + 3.5f, y + 2.5f, x / float(tw), y / float(th), c};
            } else {
                strip[i] = {pos(rng), pos(rng), uv(rng), uv(rng), c};
            }
        }
        const SwTriColor colour = rng() % 2 ? kWhite
                                            : SwTriColor{int(rng() % 256), int(rng() % 256),
                                                         int(rng() % 256), int(rng() % 256)};
        const Rect clip{int(rng() % 8), int(rng() % 8), 20 + int(rng() % 40), 20 + int(rng() % 40)};
        const bool filter = rng() % 3 == 0, vc = rng() % 3 == 0;
        const Texture* t = rng() % 8 ? &tex : none;
        const int format = std::array{0x8888, 0x888, 0x565, 0x555}[rng() % 4];
        const uint32_t fill = uint32_t(rng()) | (rng() % 2 ? 0xff000000u : 0);
        auto check = [&](auto pixel) {
            using P = decltype(pixel);
            Pixels<P> want(72, 72, P(fill));
            ReferenceStrip(want, strip, t, colour, clip, format, filter, vc);
            simdtest::ForEachIsa([&](simdtest::Isa isa) {
                Pixels<P> got(72, 72, P(fill));
                Draw(got, strip, t, colour, clip, format, filter, vc);
                ASSERT_EQ(got.px, want.px) << "trial " << trial << " " << simdtest::IsaName(isa);
            });
        };
        if (format == 0x8888 || format == 0x888) {
            check(uint32_t{});
        } else {
            check(uint16_t{});
        }
        if (HasFailure()) {
            return;
        }
    }
}

// Upright one-texel-a-pixel quads, drawn as a rectangle of texel rows where
// every row reads inside the texture: each pixel comes out as the plain
// per-pixel rule makes it, where the quad's rows are cut by the clip or the
// picture, reach past the texture, have widths that are no whole groups, lie
// over translucent pixels, and where the texture is inside the picture drawn.
TEST_F(SwTriangle, UprightQuadsMatchThePerPixelRule) {
    // Powers of two keep u and v one texel a pixel exactly.
    constexpr int kTexW = 32, kTexH = 16, kW = 80, kH = 48;
    std::mt19937 rng(99);
    const uint32_t alphas[] = {0, 8, 9, 128, 239, 240, 254, 255};
    Texture tex(kTexW, kTexH);
    for (uint32_t& t : tex.px) {
        t = alphas[rng() % 8] << 24 | (rng() & 0xffffffu);
    }
    // Each texel's index plus one, opaque: drawn plainly one triangle at a
    // time, it tells which texel each pixel reads (0 past the texture).
    Texture index(kTexW, kTexH);
    for (std::size_t i = 0; i < index.px.size(); ++i) {
        index.px[i] = 0xff000000u | uint32_t(i + 1);
    }
    struct Case {
        const char* name;
        int x, y, u, v, w, h; // top-left pixel, first texel, size in texels
        Rect clip;
        bool self;         // the texture lies in the picture's last rows
        bool flip = false; // the texture's rows bottom up
    };
    const Case cases[] = {
        {"whole groups", 10, 5, 0, 0, 32, 16, {0, 0, kW, kH}, false},
        {"odd width, texel offset", 7, 3, 5, 2, 13, 11, {0, 0, kW, kH}, false},
        {"narrower than a group", 20, 9, 1, 1, 3, 7, {0, 0, kW, kH}, false},
        {"one pixel", 2, 2, 31, 15, 1, 1, {0, 0, kW, kH}, false},
        {"clip cuts rows and columns", 10, 5, 0, 0, 32, 16, {13, 8, 21, 9}, false},
        {"clip two columns", 10, 5, 0, 0, 32, 16, {17, 0, 2, kH}, false},
        {"past the picture's edges", -6, -3, 0, 0, 32, 16, {0, 0, kW, kH}, false},
        {"past the right and bottom", 60, 38, 0, 0, 32, 16, {0, 0, kW, kH}, false},
        {"rows past the texture", 30, 4, 0, 8, 16, 12, {0, 0, kW, kH}, false},
        {"whole groups past the texture", 10, 5, 0, 8, 32, 16, {0, 0, kW, kH}, false},
        {"texture in the picture", 10, 5, 0, 0, 32, 16, {0, 0, kW, kH}, true},
        {"rows bottom up", 10, 5, 0, 0, 32, 16, {0, 0, kW, kH}, false, true},
    };
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + simdtest::IsaName(isa));
            const float x0 = float(c.x) - 0.5f, y0 = float(c.y) - 0.5f;
            float u0 = float(c.u) / kTexW, v0 = float(c.v) / kTexH;
            float u1 = float(c.u + c.w) / kTexW, v1 = float(c.v + c.h) / kTexH;
            if (c.flip) {
                std::swap(v0, v1);
            }
            const std::vector<SwTriInputVertex> quad = {
                V(x0, y0, u0, v0), V(x0 + float(c.w), y0, u1, v0), V(x0, y0 + float(c.h), u0, v1),
                V(x0 + float(c.w), y0 + float(c.h), u1, v1)};
            Pixels<uint32_t> reads(kW, kH, 0);
            ReferenceStrip(reads, quad, &index, kWhite, c.clip, 0x8888, false, false);

            Pixels<uint32_t> img(kW, kH);
            for (uint32_t& p : img.px) {
                const uint32_t r = rng();
                const uint32_t a = r % 4 ? 255u : std::array{0u, 0x40u, 0xfeu}[r / 4 % 3];
                p = a << 24 | (rng() & 0xffffffu);
            }
            SwTriSource src = tex.source();
            if (c.self) {
                // The texture as the picture's last words, below the quad.
                std::copy(tex.px.begin(), tex.px.end(), img.px.end() - kTexW * kTexH);
                src.bits = img.px.data() + (img.px.size() - std::size_t(kTexW * kTexH));
            }
            const Pixels<uint32_t> before = img;
            DrawTriangleStripSW(quad.data(), 4, &src, kWhite, 0, c.clip, img.px.data(), img.pitch(),
                                0x8888, false, false);
            int drawn = 0;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    const uint32_t read = reads.at(x, y), dest = before.px[std::size_t(y * kW + x)];
                    uint32_t want = dest;
                    if ((read & 0xffffffu) != 0) {
                        Texture one(1, 1, tex.px[(read & 0xffffffu) - 1]);
                        want = OnePixel<uint32_t>(&SwTriangle_Argb8888_TA, dest, &one, kWhite, 0.5f,
                                                  0.5f);
                        ++drawn;
                    }
                    ASSERT_EQ(img.at(x, y), want) << x << "," << y;
                }
            }
            EXPECT_GT(drawn, 0);
        }
    });
}
