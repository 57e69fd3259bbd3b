// Frames that draw only what changed: each one must leave the very picture a
// full redraw of the same widgets draws, in the back buffer and in the
// window, while it draws and presents far less than the whole screen.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/window/sdl_window.h"
#include "velk/d3d/renderer_fixture.h"
#include "velk/text/DrawnText.h"
#include "velk/widgets/BlackWidgetsFaderEffect.h"
#include "velk/widgets/DirtyAreas.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/BlackWidgetsFaderEffect.h"
#include "velk/widgets/WidgetManager.h"

namespace {

using namespace Velk;
using platform::d3d9::testing::Frame;

// Draws a picture at a fractional offset (filtered), optionally tinted.
class PictureWidget : public Widget {
public:
    PictureWidget(Image* picture, int x, int y, int w, int h) : picture(picture) { Resize(x, y, w, h); }
    void Draw(Graphics& g) override {
        g.SetColor(tint);
        g.SetTintImages(tint != Color(255, 255, 255, 255));
        g.DrawImageF(picture, fx, fy);
    }
    bool StillWhenShown() override { return true; }
    Image* picture;
    float fx = 0, fy = 0;
    Color tint{255, 255, 255, 255};
};

// A full-screen scene: an opaque background and a translucent sprite that
// drifts by fractions of a pixel; like an animated scene it reports only the
// sprite's old and new boxes as changed.
class SceneWidget : public Widget {
public:
    SceneWidget(Image* back, Image* sprite) : back(back), sprite(sprite) { Resize(0, 0, 800, 600); }
    void Draw(Graphics& g) override {
        g.DrawImage(back, 0, 0);
        g.DrawImageF(sprite, sx, sy);
        drawnX = sx;
        drawnY = sy;
    }
    bool StillWhenShown() override { return true; }
    void MoveSprite(float x, float y) {
        sx = x;
        sy = y;
        MarkDirty();
    }
    void AddChangedAreas(DirtyAreas& areas, int x, int y) override {
        const auto box = [&](float px, float py) {
            return Rect(x + int(px) - 2, y + int(py) - 2, sprite->GetWidth() + 4, sprite->GetHeight() + 4);
        };
        areas.Add(box(drawnX, drawnY));
        areas.Add(box(sx, sy));
    }
    Image* back;
    Image* sprite;
    float sx = 100.25f, sy = 80.5f, drawnX = 0, drawnY = 0;
};

class PartialFramesTest : public qv_test::RendererTest {
protected:
    void SetUp() override {
        Start();
        manager = std::make_unique<WidgetManager>(app.get());
        wm = manager.get();
        wm->width = 800;
        wm->height = 600;
        wm->destImage = screen();
        wm->partialDraws = true;
    }
    Frame BackBuffer() { return platform::d3d9::testing::back_buffer(d3d()); }
    // The window's surface, as the last Present left it.
    Frame Shown() {
        SDL_Surface* s = SDL_GetWindowSurface(platform::sdl_window_of(window->handle()));
        Frame f;
        if (!s)
            return f;
        f.width = UINT(s->w);
        f.height = UINT(s->h);
        f.pitch = UINT(s->w * 4);
        f.pixels.resize(size_t(f.pitch) * f.height);
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                uint8_t r, gr, b;
                Uint32 v;
                std::memcpy(&v, static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch + size_t(x) * 4, 4);
                SDL_GetRGB(v, s->format, &r, &gr, &b);
                const uint32_t word = uint32_t(r) << 16 | uint32_t(gr) << 8 | b;
                std::memcpy(f.pixels.data() + size_t(y) * f.pitch + size_t(x) * 4, &word, 4);
            }
        SDL_UnlockSurface(s);
        return f;
    }
    // The first pixel where two frames differ, as text; empty when equal.
    static std::string FirstDifference(const Frame& a, const Frame& b) {
        if (a.width != b.width || a.height != b.height)
            return "sizes differ";
        for (UINT y = 0; y < a.height; ++y)
            for (UINT x = 0; x < a.width; ++x)
                if (At(a, int(x), int(y)) != At(b, int(x), int(y)))
                    return "at " + std::to_string(x) + "," + std::to_string(y);
        return "";
    }
    // A 48 x 40 sprite whose texels take many alphas.
    auto Sprite() {
        std::vector<uint32_t> half(48 * 40);
        for (size_t i = 0; i < half.size(); ++i)
            half[i] = uint32_t(0x40 + i % 0xB0) << 24 | (0xC02080u + uint32_t(i % 37));
        return Picture(48, 40, half);
    }
    void TearDown() override {
        manager.reset();
        RendererTest::TearDown();
    }
    std::unique_ptr<WidgetManager> manager;
    WidgetManager* wm = nullptr;
};

TEST_F(PartialFramesTest, PartialFramesLeaveThePictureOfAFullRedraw) {
    auto back = Picture(800, 600, Gradient(800, 600));
    auto sprite = Sprite();
    auto badge = Picture(30, 20, Gradient(30, 20, 0x99000000u));

    SceneWidget scene(back.get(), sprite.get());
    Widget panel;
    panel.Resize(500, 350, 250, 200);
    PictureWidget mover(badge.get(), 10, 10, 30, 20);
    PictureWidget blinker(badge.get(), 120, 60, 30, 20);
    PictureWidget leaver(badge.get(), 60, 120, 30, 20);
    PictureWidget recolored(sprite.get(), 150, 120, 48, 40);
    wm->AddWidget(&scene);
    wm->AddWidget(&panel);
    panel.AddWidget(&mover);
    panel.AddWidget(&blinker);
    panel.AddWidget(&leaver);
    panel.AddWidget(&recolored);
    ASSERT_TRUE(wm->DrawToScreen(true));
    EXPECT_TRUE(wm->DrawnAreas().Whole()) << "the first frame draws everything";
    r().Present();

    for (int step = 1; step <= 12; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        scene.MoveSprite(100.25f + float(step) * 13.37f, 80.5f + float(step) * 5.61f);
        mover.Move(10 + step * 7, 10 + step * 3);
        mover.fx = float(step) * 0.3f;
        if (step % 3 == 0)
            blinker.SetVisible(!blinker.visible);
        if (step == 5)
            panel.RemoveWidget(&leaver);
        if (step % 4 == 1) {
            recolored.tint = Color(255, 128 + step * 8, 64, 200);
            recolored.MarkDirty();
        }
        ASSERT_TRUE(wm->DrawToScreen(true));
        ASSERT_FALSE(wm->DrawnAreas().Whole());
        EXPECT_LT(wm->DrawnAreas().Area(), 800 * 600 / 4) << "only the changed parts are drawn";
        r().Present();
        const Frame partial = BackBuffer();
        const Frame shown = Shown();

        wm->MarkAllDirty();
        ASSERT_TRUE(wm->DrawToScreen(false));
        ASSERT_TRUE(wm->DrawnAreas().Whole());
        r().Present();
        const Frame full = BackBuffer();
        EXPECT_EQ(FirstDifference(partial, full), "") << "back buffer of the partial frame";
        EXPECT_EQ(FirstDifference(shown, full), "") << "window after the partial present";
    }
    // Nothing changed: no frame is drawn.
    EXPECT_FALSE(wm->DrawToScreen(true));
}

// A popup's veil leaves with the popup: the frames after it are partial
// again, and a still screen draws none.
TEST_F(PartialFramesTest, TheVeilOfAClosedPopupLeavesNoWholeFrames) {
    auto badge = Picture(30, 20, Gradient(30, 20, 0x99000000u));
    Widget panel;
    panel.Resize(0, 0, 200, 100);
    PictureWidget mover(badge.get(), 10, 10, 30, 20);
    Widget popup;
    popup.Resize(300, 200, 200, 100);
    wm->AddWidget(&panel);
    panel.AddWidget(&mover);
    wm->AddWidget(&popup);
    wm->SetFader(&popup, std::make_shared<BlackWidgetsFaderEffect>());
    ASSERT_TRUE(wm->DrawToScreen(true));
    r().Present();
    wm->RemoveWidget(&popup);
    ASSERT_TRUE(wm->DrawToScreen(true));
    EXPECT_TRUE(wm->DrawnAreas().Whole()) << "the veil lifted from the whole screen";
    r().Present();
    EXPECT_FALSE(wm->DrawToScreen(true)) << "nothing changed";
    mover.Move(40, 20);
    ASSERT_TRUE(wm->DrawToScreen(true));
    EXPECT_FALSE(wm->DrawnAreas().Whole());
    EXPECT_LT(wm->DrawnAreas().Area(), 800 * 600 / 4);
}

// Under a veil that stands still, a frame draws only what changed below it,
// veiled as the whole frame would veil it, away from the popup too.
TEST_F(PartialFramesTest, UnderAStillVeilOnlyTheChangedPartsAreDrawn) {
    auto back = Picture(800, 600, Gradient(800, 600));
    auto sprite = Sprite();
    auto badge = Picture(30, 20, Gradient(30, 20, 0x99000000u));
    SceneWidget scene(back.get(), sprite.get());
    Widget popup;
    popup.Resize(500, 350, 250, 200);
    popup.clip = true;
    PictureWidget inside(badge.get(), 20, 20, 30, 20);
    wm->AddWidget(&scene);
    wm->AddWidget(&popup);
    popup.AddWidget(&inside);
    wm->SetFader(&popup, std::make_shared<BlackWidgetsFaderEffect>());
    ASSERT_TRUE(wm->DrawToScreen(true));
    r().Present();
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Away from the popup, then across it.
        scene.MoveSprite(100.25f + float(step) * 67.3f, 80.5f + float(step) * 55.1f);
        ASSERT_TRUE(wm->DrawToScreen(true));
        EXPECT_FALSE(wm->DrawnAreas().Whole()) << "the veil stands as it was";
        r().Present();
        const Frame partial = BackBuffer();
        wm->MarkAllDirty();
        ASSERT_TRUE(wm->DrawToScreen(false));
        r().Present();
        EXPECT_EQ(FirstDifference(partial, BackBuffer()), "");
    }
}

// Changes all over the screen make a whole frame, not one part as large.
TEST_F(PartialFramesTest, ChangesAllOverTheScreenMakeAWholeFrame) {
    auto back = Picture(800, 600, Gradient(800, 600));
    PictureWidget backdrop(back.get(), 0, 0, 800, 600);
    wm->AddWidget(&backdrop);
    ASSERT_TRUE(wm->DrawToScreen(true));
    r().Present();
    backdrop.MarkDirty();
    ASSERT_TRUE(wm->DrawToScreen(true));
    EXPECT_TRUE(wm->DrawnAreas().Whole());
}

// A widget that clips to itself away from every part of a partial frame is
// passed over (its Draw is not called), unless texts are being noted.
TEST_F(PartialFramesTest, WidgetsAwayFromEveryPartAreNotDrawn) {
    struct Counting : Widget {
        Counting() { Resize(600, 400, 50, 50); }
        void Draw(Graphics& g) override {
            ++draws;
            g.SetColor(Color(20, 200, 90, 255));
            g.FillRect(0, 0, width, height);
        }
        bool StillWhenShown() override { return true; }
        int draws = 0;
    };
    auto badge = Picture(30, 20, Gradient(30, 20, 0x99000000u));
    Widget panel;
    panel.Resize(0, 0, 200, 100);
    PictureWidget mover(badge.get(), 10, 10, 30, 20);
    Counting away;
    wm->AddWidget(&panel);
    panel.AddWidget(&mover);
    wm->AddWidget(&away);
    ASSERT_TRUE(wm->DrawToScreen(true));
    r().Present();
    ASSERT_EQ(away.draws, 1);
    for (bool noting : {false, true}) {
        SCOPED_TRACE(noting ? "noting texts" : "not noting");
        drawn_text::SetHook(noting ? +[](const DrawnText&) {} : nullptr);
        const int before = away.draws;
        mover.Move(mover.x + 9, 12);
        ASSERT_TRUE(wm->DrawToScreen(true));
        ASSERT_FALSE(wm->DrawnAreas().Whole());
        r().Present();
        EXPECT_EQ(away.draws, before + (noting ? 1 : 0));
        const Frame partial = BackBuffer();
        wm->MarkAllDirty();
        ASSERT_TRUE(wm->DrawToScreen(false));
        r().Present();
        EXPECT_EQ(FirstDifference(partial, BackBuffer()), "");
        EXPECT_FALSE(wm->DrawToScreen(true)) << "nothing is left marked";
    }
    drawn_text::SetHook(nullptr);
}

TEST(DirtyAreasTest, SeparatedRectanglesCoverTheSamePixelsOnce) {
    DirtyAreas a;
    a.SetBounds(Rect(0, 0, 800, 600));
    const Rect added[] = {Rect(0, 0, 100, 50), Rect(50, 20, 100, 200), Rect(60, 30, 10, 10),
                          Rect(300, 300, 40, 40)};
    for (const Rect& r : added)
        a.Add(r);
    ASSERT_EQ(a.Rects().size(), 3u) << "the small one inside joins, the others stay apart";
    a.Separate();
    // 100 x 50 and 100 x 200 sharing 50 x 30, and 40 x 40 apart.
    EXPECT_EQ(a.Area(), 5000 + 20000 - 1500 + 1600);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            int holding = 0;
            for (const Rect& r : a.Rects())
                holding += x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
            bool wanted = false;
            for (const Rect& r : added)
                wanted = wanted || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
            ASSERT_EQ(holding, wanted ? 1 : 0) << x << "," << y;
        }
}

TEST(DirtyAreasTest, JoinsNearRectanglesKeepsFarOnesAndCutsToTheBounds) {
    DirtyAreas a;
    a.SetBounds(Rect(0, 0, 800, 600));
    a.Add(Rect(10, 10, 20, 20));
    a.Add(Rect(12, 12, 20, 20)); // mostly over the first: one box
    ASSERT_EQ(a.Rects().size(), 1u);
    EXPECT_EQ(a.Rects()[0], Rect(10, 10, 22, 22));
    a.Add(Rect(600, 400, 10, 10)); // far away: kept apart
    EXPECT_EQ(a.Rects().size(), 2u);
    // Two sprites of 37 x 24 flying a little apart: one part of 87 x 54
    // draws less than two passes would cost.
    DirtyAreas birds;
    birds.SetBounds(Rect(0, 0, 800, 600));
    birds.Add(Rect(100, 100, 37, 24));
    birds.Add(Rect(150, 130, 37, 24));
    ASSERT_EQ(birds.Rects().size(), 1u);
    EXPECT_EQ(birds.Rects()[0], Rect(100, 100, 87, 54));
    a.Add(Rect(790, 590, 50, 50)); // cut to the screen, then near the second
    a.Add(Rect(-5, -5, 0, 10));    // empty
    long long area = 0;
    for (const Rect& r : a.Rects()) {
        EXPECT_GE(r.x, 0);
        EXPECT_LE(r.x + r.width, 800);
        EXPECT_LE(r.y + r.height, 600);
        area += (long long)r.width * r.height;
    }
    EXPECT_EQ(area, a.Area());
    // Many far-apart rectangles end as at most kMaxRects that still hold
    // every one of them.
    DirtyAreas many;
    many.SetBounds(Rect(0, 0, 800, 600));
    std::vector<Rect> added;
    for (int i = 0; i < 20; ++i) {
        added.push_back(Rect((i * 97) % 760, (i * 61) % 560, 8, 8));
        many.Add(added.back());
    }
    EXPECT_LE(many.Rects().size(), DirtyAreas::kMaxRects);
    for (const Rect& r : added) {
        bool held = false;
        for (const Rect& m : many.Rects())
            held = held || (r.Intersection(m) == r);
        EXPECT_TRUE(held) << r.x << "," << r.y;
    }
    many.AddWhole();
    EXPECT_TRUE(many.Whole());
    EXPECT_EQ(many.Area(), 800LL * 600);
}

} // namespace
