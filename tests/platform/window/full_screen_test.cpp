// Full screen on screens of every shape: where the 800 x 600 picture shows,
// where the pointer lands in it, and the scaler that draws it part by part.
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/d3d9/raster.h"
#include "platform/window/sdl_window.h"
#include "simd_isa.h"

namespace {

using platform::d3d9::ClipRect;
using platform::d3d9::Image;
using platform::d3d9::PictureScaler;

struct Screen {
    const char* name;
    int w, h;
    SDL_Rect picture; // where 800 x 600 shows
};

// Worked by hand: the scale is the smaller of the two quotients, each side
// rounded, the bars split evenly (the odd pixel to the right or below).
const Screen kScreens[] = {
    {"16:9 1920 x 1080, bars left and right", 1920, 1080, {240, 0, 1440, 1080}},
    {"5:4 1280 x 1024, bars above and below", 1280, 1024, {0, 32, 1280, 960}},
    {"16:9 2560 x 1440", 2560, 1440, {320, 0, 1920, 1440}},
    {"1366 x 768, an odd bar width", 1366, 768, {171, 0, 1024, 768}},
    {"4:3 1024 x 768, no bars", 1024, 768, {0, 0, 1024, 768}},
    {"the game's own size", 800, 600, {0, 0, 800, 600}},
    {"a portrait screen", 768, 1366, {0, 395, 768, 576}},
    {"16:10 1680 x 1050", 1680, 1050, {140, 0, 1400, 1050}},
};

TEST(FullScreen, ThePictureIsTheLargestOfItsShapeCentred) {
    for (const Screen& s : kScreens) {
        const SDL_Rect r = platform::picture_rect(s.w, s.h, 800, 600);
        EXPECT_EQ(r.x, s.picture.x) << s.name;
        EXPECT_EQ(r.y, s.picture.y) << s.name;
        EXPECT_EQ(r.w, s.picture.w) << s.name;
        EXPECT_EQ(r.h, s.picture.h) << s.name;
    }
    const SDL_Rect none = platform::picture_rect(0, 1080, 800, 600);
    EXPECT_EQ(none.w, 0);
    EXPECT_EQ(platform::picture_rect(1920, 1080, 0, 600).h, 0);
}

// The pointer on the screen lands on the picture's pixel under it; on a bar
// it lands on the picture's nearest edge.
TEST(FullScreen, ThePointerMapsThroughTheSameRectangle) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    struct Point {
        int x, y, gx, gy;
    };
    struct Case {
        int w, h;
        std::vector<Point> points;
    };
    const Case cases[] = {
        {1920, 1080, {{0, 0, 0, 0}, {239, 500, 0, 277}, {240, 0, 0, 0}, {960, 540, 400, 300},
                      {1679, 1079, 799, 599}, {1680, 10, 799, 5}, {1919, 1079, 799, 599}}},
        {1280, 1024, {{640, 10, 400, 0}, {640, 32, 400, 0}, {640, 512, 400, 300}, {1279, 991, 799, 599},
                      {0, 1023, 0, 599}}},
        {1366, 768, {{683, 384, 400, 300}, {171, 0, 0, 0}, {1194, 767, 799, 599}, {1365, 0, 799, 0}}},
        {2560, 1440, {{1280, 720, 400, 300}, {320 + 3, 3, 1, 1}}},
    };
    for (const Case& c : cases) {
        SDL_SetWindowSize(window, c.w, c.h);
        platform::set_fullscreen_client_size(window, 800, 600);
        for (const Point& p : c.points) {
            int x = p.x, y = p.y;
            platform::window_to_client(window, &x, &y);
            EXPECT_EQ(x, p.gx) << c.w << "x" << c.h << " at " << p.x << "," << p.y;
            EXPECT_EQ(y, p.gy) << c.w << "x" << c.h << " at " << p.x << "," << p.y;
        }
    }
    // In a window the point is the client's own.
    platform::set_fullscreen_client_size(window, 0, 0);
    int x = 1500, y = 900;
    platform::window_to_client(window, &x, &y);
    EXPECT_EQ(x, 1500);
    EXPECT_EQ(y, 900);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

struct Picture {
    std::vector<uint32_t> words;
    Image image;
    Picture(uint32_t w, uint32_t h) : words(size_t(w) * h) {
        image.format = D3DFMT_X8R8G8B8;
        image.width = w;
        image.height = h;
        image.pitch = w * 4;
        image.bits = reinterpret_cast<uint8_t*>(words.data());
    }
};

// Bilinear with texel centres at +0.5: a black and a white texel over four
// pixels give black, a quarter, three quarters, white (in 1/256 steps).
TEST(FullScreen, TheScalerBlendsNeighbouringTexels) {
    Picture src(2, 1);
    src.words = {0xFF000000u, 0xFFFFFFFFu};
    std::vector<uint32_t> out(4, 0);
    PictureScaler scaler;
    const ClipRect drawn = scaler.scale(src.image, reinterpret_cast<uint8_t*>(out.data()), 16,
                                        {0, 0, 4, 1}, {0, 0, 2, 1});
    EXPECT_EQ(drawn.x0, 0);
    EXPECT_EQ(drawn.x1, 4);
    EXPECT_EQ(out, (std::vector<uint32_t>{0xFF000000u, 0xFF3F3F3Fu, 0xFFBFBFBFu, 0xFFFFFFFFu}));
}

// Scaling a frame part by part gives the pixels of scaling it whole, on
// every screen shape; a part leaves the pixels that do not take it alone.
TEST(FullScreen, ScalingInPartsGivesTheWholePicturesPixels) {
    std::mt19937 random(7);
    Picture src(800, 600);
    for (uint32_t& w : src.words)
        w = 0xFF000000u | (random() & 0xFFFFFFu);
    for (const Screen& s : kScreens) {
        const SDL_Rect r = platform::picture_rect(s.w, s.h, 800, 600);
        const ClipRect to{r.x, r.y, r.x + r.w, r.y + r.h};
        const uint32_t pitch = uint32_t(s.w) * 4;
        std::vector<uint32_t> whole(size_t(s.w) * s.h, 0), parts(whole.size(), 0);
        PictureScaler a, b;
        a.scale(src.image, reinterpret_cast<uint8_t*>(whole.data()), pitch, to, {0, 0, 800, 600});
        // Tiles of odd sizes, in an odd order, cover the frame.
        std::vector<ClipRect> tiles;
        for (int y = 0; y < 600; y += 37)
            for (int x = 0; x < 800; x += 53)
                tiles.push_back({x, y, std::min(x + 53, 800), std::min(y + 37, 600)});
        std::shuffle(tiles.begin(), tiles.end(), random);
        for (const ClipRect& t : tiles)
            b.scale(src.image, reinterpret_cast<uint8_t*>(parts.data()), pitch, to, t);
        EXPECT_TRUE(parts == whole) << s.name;
        // One changed texel redraws only pixels near it.
        std::vector<uint32_t> before = whole;
        Picture changed = src;
        changed.image.bits = reinterpret_cast<uint8_t*>(changed.words.data());
        changed.words[300 * 800 + 400] ^= 0x00FFFFFFu;
        const ClipRect d = b.scale(changed.image, reinterpret_cast<uint8_t*>(parts.data()), pitch, to,
                                   {400, 300, 401, 301});
        a.scale(changed.image, reinterpret_cast<uint8_t*>(whole.data()), pitch, to, {0, 0, 800, 600});
        EXPECT_TRUE(parts == whole) << s.name;
        EXPECT_LE(d.x1 - d.x0, 2 * r.w / 800 + 3) << s.name;
        EXPECT_LE(d.y1 - d.y0, 2 * r.h / 600 + 3) << s.name;
        EXPECT_NE(before, whole) << s.name;
    }
}

// The scaler's rule written out pixel by pixel: destination pixel X of n
// reads the source position u = (2X + 1) * src * 256 / (2n) - 128 (whole
// division), texels floor(u / 256) and the next, clamped, weight u mod 256;
// the two source rows are blended first, then the row's two texels, each
// channel truncated, alpha 255.
uint32_t RuleLerp(uint32_t a, uint32_t b, uint32_t f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = a >> shift & 255, cb = b >> shift & 255;
        out |= ((ca * (256 - f) + cb * f) >> 8) << shift;
    }
    return out;
}
void RuleTap(int x, int src, int n, int* t0, int* t1, uint32_t* f) {
    const int64_t u = int64_t(2 * x + 1) * src * 256 / (int64_t(2) * n) - 128;
    const int t = int(u >> 8);
    *t0 = std::clamp(t, 0, src - 1);
    *t1 = std::clamp(t + 1, 0, src - 1);
    *f = uint32_t(u & 255);
}
uint32_t RulePixel(const Picture& src, int x, int y, int w, int h) {
    int x0, x1, y0, y1;
    uint32_t fx, fy;
    RuleTap(x, int(src.image.width), w, &x0, &x1, &fx);
    RuleTap(y, int(src.image.height), h, &y0, &y1, &fy);
    auto row = [&](int tx) {
        return RuleLerp(src.image.word(uint32_t(tx), uint32_t(y0)),
                        src.image.word(uint32_t(tx), uint32_t(y1)), fy);
    };
    return RuleLerp(row(x0), row(x1), fx) | 0xFF000000u;
}

// Every instruction set's kernels give the rule's bytes: enlargements of the
// full-screen shapes and odd ones, 1:1 and reductions (whose texels lie too
// far apart for one load of eight), parts at the picture's edges and of odd
// widths; the pixels outside the part's rectangle keep what they held.
TEST(FullScreen, TheScalerFollowsItsRuleOnEveryInstructionSet) {
    struct Case {
        uint32_t sw, sh;
        int w, h;
        ClipRect part;
    };
    const Case cases[] = {
        {800, 600, 1440, 1080, {0, 0, 800, 600}},   // 16:9's scale, whole
        {800, 600, 1440, 1080, {3, 470, 800, 603}}, // a band to the right edge
        {800, 600, 1024, 768, {0, 0, 13, 600}},     // a narrow column at the left edge
        {800, 600, 1366, 1025, {101, 7, 700, 9}},   // odd scales, a thin part
        {37, 23, 37, 23, {0, 0, 37, 23}},           // 1:1
        {37, 23, 20, 11, {0, 0, 37, 23}},           // reduced
        {37, 23, 67, 41, {36, 22, 37, 23}},         // the last texel alone
        {5, 3, 9, 7, {0, 0, 5, 3}},                 // narrower than a group
        {61, 29, 1100, 500, {20, 10, 41, 19}},      // a large enlargement
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        Picture src(c.sw, c.sh);
        for (uint32_t& word : src.words)
            word = random(); // alpha too: the scaler ignores it
        // Drawn at (5, 3) of a wider surface.
        const int pitch_words = c.w + 13;
        const ClipRect to{5, 3, 5 + c.w, 3 + c.h};
        simdtest::ForEachIsa([&](simdtest::Isa isa) {
            std::vector<uint32_t> out(size_t(pitch_words) * size_t(c.h + 6), 0x12345678u);
            PictureScaler scaler;
            const ClipRect d = scaler.scale(src.image, reinterpret_cast<uint8_t*>(out.data()),
                                            uint32_t(pitch_words) * 4, to, c.part);
            ASSERT_FALSE(d.empty()) << simdtest::IsaName(isa);
            int wrong = 0;
            for (int y = 0; y < c.h + 6; ++y)
                for (int x = 0; x < pitch_words; ++x) {
                    const bool inside = x >= d.x0 && x < d.x1 && y >= d.y0 && y < d.y1;
                    const uint32_t want =
                        inside ? RulePixel(src, x - to.x0, y - to.y0, c.w, c.h) : 0x12345678u;
                    if (out[size_t(y * pitch_words + x)] != want && ++wrong <= 3)
                        ADD_FAILURE()
                            << simdtest::IsaName(isa) << " " << c.sw << "x" << c.sh << " onto "
                            << c.w << "x" << c.h << ": pixel " << x << "," << y;
                }
            EXPECT_EQ(wrong, 0) << simdtest::IsaName(isa) << " " << c.sw << "x" << c.sh << " onto "
                                << c.w << "x" << c.h;
        });
    }
}

} // namespace
