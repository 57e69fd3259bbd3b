// Full screen on screens of every shape: where the 800 x 600 picture shows,
// where the pointer lands in it, and the scaler that draws it part by part.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/d3d9/raster.h"
#include "platform/window/sdl_window.h"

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

} // namespace
